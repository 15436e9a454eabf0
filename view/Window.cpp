#include "view/Window.h"

#include <QGuiApplication>
#include <QScreen>

void Window::invalidateAll()
{
    if (m_widget)
        m_widget->update();
}

void Window::invalidate(const QRectF& rectangle)
{
    if (m_widget)
        m_widget->update(rectangle.toAlignedRect());
}

void Window::setCursor(int kind)
{
    if (!m_widget)
        return;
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

void Window::setPositionRelative(const QRect& rectangle, QWidget* relativeTo)
{
    if (!m_widget)
        return;
    QRect target = rectangle;
    if (relativeTo)
        target.moveTopLeft(relativeTo->mapToGlobal(rectangle.topLeft()));
    // The screen where the popup starts; a popup that hangs past every screen stays on the main one.
    QScreen* screen = QGuiApplication::screenAt(target.topLeft());
    if (!screen)
        screen = relativeTo ? relativeTo->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        if (target.right() > area.right())
            target.moveRight(area.right());
        if (target.bottom() > area.bottom())
            target.moveBottom(area.bottom());
        if (target.left() < area.left())
            target.moveLeft(area.left());
        if (target.top() < area.top())
            target.moveTop(area.top());
    }
    m_widget->setGeometry(target);
}

QRect Window::monitorRect(const QPoint& point) const
{
    if (!m_widget)
        return QRect();
    const QPoint global = m_widget->mapToGlobal(point);
    QScreen* screen = QGuiApplication::screenAt(global);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QRect();
    QRect area = screen->availableGeometry();
    area.moveTopLeft(m_widget->mapFromGlobal(area.topLeft()));
    return area;
}
