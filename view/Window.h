#pragma once
// The widget an editor paints into, held without ownership: the widget may go first.

#include <QPointer>
#include <QRect>
#include <QWidget>

class Window
{
public:
    Window() = default;
    explicit Window(QWidget* widget) : m_widget(widget) {}

    QWidget* widget() const { return m_widget; }
    void setWidget(QWidget* widget) { m_widget = widget; }
    bool exists() const { return !m_widget.isNull(); }

    void invalidateAll();
    void invalidate(const QRectF& rectangle);
    // Cursor kinds: 1 I-beam, 3 up arrow, 4 wait, 5 horizontal resize, 6 vertical resize,
    // 8 pointing hand, any other the arrow.
    void setCursor(int kind);
    // Moves and resizes a popup relative to a widget, kept inside the screen's available area.
    void setPositionRelative(const QRect& rectangle, QWidget* relativeTo);
    // The available screen geometry at a point, relative to the widget.
    QRect monitorRect(const QPoint& point) const;

private:
    QPointer<QWidget> m_widget;
};
