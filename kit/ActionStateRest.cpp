/*
 * Ties a timer to the window's state: the event filter marks it stale, refreshed() clears the
 * mark, and restIfSettled() stops the timer only when the mark is clear and the window inactive.
 */
#include "kit/ActionStateRest.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

ActionStateRest::ActionStateRest(QWidget* window, QTimer* timer)
    : QObject(timer), m_window(window), m_timer(timer)
{
    window->installEventFilter(this);
}

ActionStateRest* ActionStateRest::of(QTimer* timer)
{
    return timer ? timer->findChild<ActionStateRest*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

bool ActionStateRest::restIfSettled()
{
    if (m_stale || m_window->isActiveWindow())
        return false;
    m_timer->stop();
    return true;
}

bool ActionStateRest::eventFilter(QObject* watched, QEvent* event)
{
    // A repaint of any widget in the window reaches the window itself as an update request.
    if (watched == m_window && (event->type() == QEvent::WindowActivate || event->type() == QEvent::UpdateRequest)) {
        // Set even while the timer runs, so that the next restIfSettled() does not stop it.
        m_stale = true;
        if (!m_timer->isActive())
            m_timer->start();
    }
    return false;
}
