/*
 * Places, repaints and sets the cursor of a widget owned elsewhere, checking each time that it
 * still exists. Positions are turned into global coordinates through a widget's origin and held
 * against the available area of one screen, picked by screenAtOrPrimary() from a global point. The
 * cursor kind is the only state kept beside the widget pointer.
 */
#include "view/Window.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

QScreen* screenAtOrPrimary(const QPoint& global)
{
    // screenAt() gives null for a point on no screen, such as a gap between monitors. The primary
    // screen can be null too, so callers still test the result.
    QScreen* screen = QGuiApplication::screenAt(global);
    return screen ? screen : QGuiApplication::primaryScreen();
}

void Window::setFont(const QFont& font)
{
    if (m_widget)
        m_widget->setFont(font);
}

void Window::setPositionRelative(const Window& relativeTo, const QRectF& rectangle)
{
    if (!m_widget)
        return;
    // Without a reference widget the rectangle is taken as global already. move() below takes
    // screen coordinates only for a top-level widget, so this window's widget has to be one.
    const QPoint origin = relativeTo.widget() ? relativeTo.widget()->mapToGlobal(QPoint(0, 0)) : QPoint(0, 0);
    int x = int(origin.x() + rectangle.left());
    int y = int(origin.y() + rectangle.top());
    const int width = int(rectangle.width());
    const int height = int(rectangle.height());
    if (QScreen* screen = screenAtOrPrimary(QPoint(x, y))) {
        const QRect area = screen->availableGeometry();
        x = std::max(x, area.left());
        // A window wider than the area is aligned left, so its start stays visible. Otherwise it
        // shifts left: with an area of 0 to 1919, x 1800 and width 300 give x 1619.
        if (width > area.width())
            x = area.left();
        else if (x + width > area.right())
            x = area.right() - width;
        // Only the bottom edge is corrected: a tip placed above its line may leave at the top.
        if (y + height > area.bottom())
            y = area.bottom() - height;
    }
    m_widget->move(x, y);
    m_widget->resize(width, height);
}

void Window::invalidateRectangle(const QRectF& rectangle)
{
    if (m_widget)
        m_widget->update(QRect(int(rectangle.left()), int(rectangle.top()), int(rectangle.width()),
                               int(rectangle.height())));
}

void Window::invalidateAll()
{
    if (m_widget)
        m_widget->update();
}

void Window::setCursor(int kind)
{
    // The remembered kind starts at 0, so asking for kind 0 first leaves the widget's cursor as it
    // is.
    if (!m_widget || kind == m_cursorKind)
        return;
    m_cursorKind = kind;
    Qt::CursorShape shape = Qt::ArrowCursor;
    switch (kind) {
    case 1: shape = Qt::IBeamCursor; break;
    case 3: shape = Qt::UpArrowCursor; break;
    case 4: shape = Qt::WaitCursor; break;
    case 5: shape = Qt::SizeHorCursor; break;
    case 6: shape = Qt::SizeVerCursor; break;
    case 8: shape = Qt::PointingHandCursor; break;
    default: break;
    }
    m_widget->setCursor(shape);
}

QRectF Window::screenRectangle(double x, double y) const
{
    if (!m_widget)
        return QRectF();
    const QPoint origin = m_widget->mapToGlobal(QPoint(0, 0));
    QScreen* screen = screenAtOrPrimary(m_widget->mapToGlobal(QPoint(int(x), int(y))));
    if (!screen)
        return QRectF();
    const QRect area = screen->availableGeometry();
    // Subtracting the origin makes edges left of or above the widget negative: a widget at global
    // x 300 on a screen starting at 0 gets left -300.
    return QRectF(QPointF(area.left() - origin.x(), area.top() - origin.y()),
                  QPointF(area.right() - origin.x(), area.bottom() - origin.y()));
}
