#pragma once
// The vertical scroll bar of an editor widget: a 64-bit bar that paints the engine's picture of
// marks (search hits, changed lines, markers) over its groove. The picture is fetched from the
// engine when the bar paints without one, and dropped by the marks timer, which the engine
// restarts whenever its marks change and a resize restarts too.

#include "widgets/ScrollBar.h"

#include <QPixmap>

class EngineEditBase;
class QTimer;

class SciScrollbar : public ScrollBar
{
    Q_OBJECT

public:
    static constexpr int MarksDelay = 250; // ms

    explicit SciScrollbar(QWidget* parent = nullptr);
    ~SciScrollbar() override;

    // (Re)starts the single-shot timer after which the marks picture is fetched again.
    void restartMarksTimer();
    QTimer* marksTimer() const { return m_marksTimer; }
    const QPixmap& marks() const { return m_marks; }
    // The groove between the arrows, in the bar's coordinates.
    QRectF grooveRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private slots:
    void dropMarks();

private:
    EngineEditBase* m_editor = nullptr;
    QTimer* m_marksTimer = nullptr;
    QPixmap m_marks;
};
