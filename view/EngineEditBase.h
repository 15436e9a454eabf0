#pragma once
// The widget one editing engine lives in. Its viewport is the text area the engine paints; its
// vertical bar shows the engine's marks. It is the single entry for numbered editor messages
// (send), hands every Qt input and window event to the engine, and drains the engine's event
// queue on the GUI thread into the watcher (the widget that contains it).

#include "editor/EngineMessages.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QVariant>

class EngineEditWatcher;
class EngineQt;
class QMimeData;
class SciScrollbar;
class ScrollBar;

class EngineEditBase : public QAbstractScrollArea
{
    Q_OBJECT

public:
    explicit EngineEditBase(QWidget* parent = nullptr);
    ~EngineEditBase() override;

    // Runs a numbered message on the engine, synchronously. Not a slot and not invokable: GUI
    // thread only, and scripts reach the engine through the text widget's own methods.
    virtual QVariant send(int message, const QVariant& wParam = QVariant(), const QVariant& lParam = QVariant());
    // The same message by name, as the program's own code sends it; the number form stays for
    // scripts and recorded macros.
    QVariant send(Message message, const QVariant& wParam = QVariant(), const QVariant& lParam = QVariant())
    {
        return send(int(message), wParam, lParam);
    }

    EngineQt* engine() const { return m_engine; }
    EngineEditWatcher* watcher() const { return m_watcher; }
    SciScrollbar* verticalBar() const { return m_verticalBar; }
    ScrollBar* horizontalBar() const { return m_horizontalBar; }
    // Milliseconds since construction, handed to the engine with every button press and release.
    int clickTime() const { return int(m_clickClock.elapsed()); }

signals:
    void horizontalScrolled(qlonglong value, qlonglong oldValue);
    void verticalScrolled(qlonglong value, qlonglong oldValue);
    void horizontalRangeChanged(qlonglong max, int page);
    void verticalRangeChanged(qlonglong max, int page);
    void aboutToCopy(QMimeData* data);
    void aboutToPaste(QByteArray text);
    void aboutToDrop(QByteArray text);
    void buttonPressed(QMouseEvent* event);
    void buttonReleased(QMouseEvent* event);
    void keyPressed(QKeyEvent* event);

public slots:
    // Drains the engine's event queue into the watcher.
    void onSciEventAdded();
    void onWindowMoved();

protected:
    using EngineFactory = EngineQt* (*)(EngineEditBase* widget);
    // For widgets whose engine is a subclass of EngineQt.
    EngineEditBase(QWidget* parent, EngineFactory makeEngine);

    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // The viewport narrows and widens without the widget when a scroll bar comes or goes: wrapped
    // rows then follow the viewport's width.
    bool viewportEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    // Hands the preedit text, its underlines and its cursor to the engine's preedit.
    void showPreedit(const QInputMethodEvent* event);
    void scrollContentsBy(int dx, int dy) override;

private:
    void build(EngineFactory makeEngine);
    void onVerticalValueChanged(qlonglong value, qlonglong oldValue);
    void dispatch(QEvent* event);
    // Runs an engine operation from an event handler: a failure is kept as the engine's
    // failure status, as the message entry keeps it, instead of leaving the handler.
    template <typename Operation>
    void guarded(Operation operation);
    QByteArray encode(const QString& text) const;

    EngineQt* m_engine = nullptr;
    EngineEditWatcher* m_watcher = nullptr;
    SciScrollbar* m_verticalBar = nullptr;
    ScrollBar* m_horizontalBar = nullptr;
    QElapsedTimer m_clickClock;
};
