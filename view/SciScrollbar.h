#pragma once
// The vertical scroll bar of an editor widget: a 64-bit bar that paints the engine's picture of
// marks (search hits, changed lines, markers) over its groove. The picture is fetched from the
// engine when the bar paints without one, and dropped by the marks timer, which the engine
// restarts whenever its marks change and a resize restarts too. A click on the groove jumps to
// that place of the document; resting the pointer on the groove shows a preview of the text
// there beside the bar.

#include "widgets/ScrollBar.h"

#include <QFrame>
#include <QPixmap>
#include <QPointer>
#include <QTimer>

class EngineEditBase;

// The floating picture of the text at a place of the document.
class SciPreview : public QFrame
{
    Q_OBJECT

public:
    explicit SciPreview(EngineEditBase* editor);
    ~SciPreview() override;

    // Fetches the picture at a fraction of the document and sizes the frame around it.
    QSize setFraction(double fraction);
    const QPixmap& pixmap() const { return m_pixmap; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    EngineEditBase* m_editor;
    QPixmap m_pixmap;
};

class SciScrollbar : public ScrollBar
{
    Q_OBJECT

public:
    static constexpr int MarksDelay = 250;   // ms
    static constexpr int PreviewDelay = 250; // ms

    explicit SciScrollbar(QWidget* parent = nullptr);
    ~SciScrollbar() override;

    // (Re)starts the single-shot timer after which the marks picture is fetched again.
    void restartMarksTimer();
    QTimer* marksTimer() const { return m_marksTimer; }
    const QPixmap& marks() const { return m_marks; }
    // The groove between the arrows, in the bar's coordinates.
    QRectF grooveRect() const;
    // On the groove but not on the handle.
    bool isInMarksArea(double x, double y) const;
    SciPreview* preview() const { return m_preview; }
    QTimer* hoverTimer() const { return m_hoverTimer; }

public slots:
    void closePreview();
    void showPreview();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private slots:
    void dropMarks();

private:
    QRect handleRect() const;

    EngineEditBase* m_editor = nullptr;
    QPointer<SciPreview> m_preview;
    QTimer* m_marksTimer = nullptr;
    QPixmap m_marks;
    QPointer<QTimer> m_hoverTimer;
};
