#pragma once
// A widget the engine draws in or places: its own viewport, the completion list, the call tip.
// Held without ownership (the widget may go first); every operation does nothing without one.
// GUI thread only.

#include <QPointer>
#include <QRectF>
#include <QWidget>

class QFont;
class QScreen;

class Window
{
public:
    Window() = default;
    explicit Window(QWidget* widget) : m_widget(widget) {}
    virtual ~Window() = default;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    virtual void setFont(const QFont& font);

    QWidget* widget() const { return m_widget; }
    void setWidget(QWidget* widget) { m_widget = widget; }
    bool exists() const { return !m_widget.isNull(); }

    // Moves and resizes this window to the rectangle given in relativeTo's coordinates, kept
    // inside the available area of the screen it starts on, except at the top.
    void setPositionRelative(const Window& relativeTo, const QRectF& rectangle);
    void invalidateRectangle(const QRectF& rectangle);
    void invalidateAll();
    // Cursor kinds: 1 I-beam, 3 up arrow, 4 wait, 5 horizontal resize, 6 vertical resize,
    // 8 pointing hand, any other the arrow. The widget is touched only when the kind changes.
    void setCursor(int kind);
    int cursorKind() const { return m_cursorKind; }
    // The available area of the screen under a widget point, in the widget's coordinates
    // (right and bottom are the screen's inclusive edges); empty without a widget.
    QRectF screenRectangle(double x, double y) const;

private:
    QPointer<QWidget> m_widget;
    int m_cursorKind = 0;
};

// The screen at a global point, the primary screen when the point is on none.
QScreen* screenAtOrPrimary(const QPoint& global);
