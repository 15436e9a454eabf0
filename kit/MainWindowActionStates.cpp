// The periodic refresh of the enabled and checked states of the active kit's actions.
#include "kit/MainWindow.h"

#include "services/SuperAction.h"
#include "kit/ActionStateRest.h"
#include "kit/KitGroup.h"
#include "kit/KitPane.h"
#include "kit/KitWindow.h"

#include <QAction>
#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QPointer>

namespace {

void refreshActionsBelow(SuperAction* registry, QWidget* widget)
{
    // A state script may close the very widget being walked.
    const QPointer<QWidget> guard(widget);
    QList<QPointer<QAction>> actions;
    for (QAction* action : widget->findChildren<QAction*>())
        actions.append(action);
    for (const QPointer<QAction>& action : actions) {
        if (!guard)
            return;
        if (action)
            registry->updateState(action);
    }
}

} // namespace

void MainWindow::refreshKitActions()
{
    ActionStateRest* rest = ActionStateRest::of(m_actionStateTimer);
    if (rest && rest->restIfSettled())
        return;
    if (!activeKit().isValid() || !m_actions) {
        if (rest)
            rest->refreshed();
        return;
    }
    const qint64 start = QDateTime::currentMSecsSinceEpoch();
    // A clock that went back waits until the stored time has passed again.
    if (m_lastActionRefresh != 0 && start < m_lastActionRefresh + 500)
        return;
    const QPointer<MainWindow> self(this);
    const QPointer<ActionStateRest> guard(rest);
    refreshActiveKitActions();
    if (self)
        m_lastActionRefresh = start;
    if (guard)
        guard->refreshed();
}

void MainWindow::refreshActiveKitActions()
{
    const QPointer<KitWindow> kit = activeKit().value<KitWindow*>();
    if (!kit || !m_actions)
        return;
    const QPointer<MainWindow> self(this);

    QList<QPointer<KitGroup>> groups;
    for (KitGroup* group : kit->groups())
        groups.append(group);
    for (const QPointer<KitGroup>& group : groups) {
        if (!kit)
            return;
        if (!group)
            continue;
        // Scripts asking for the current group or view see this group while it is refreshed.
        kit->setRefreshingGroup(group);
        if (group->isVisible())
            refreshActionsBelow(m_actions, group);
        if (kit)
            kit->setRefreshingGroup(nullptr);
    }
    // Paint and timers go on during a long refresh; keys and clicks wait for its end.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (!self || !kit || !m_actions)
        return;

    QList<QPointer<KitPane>> panes;
    for (KitPane* pane : kit->findChildren<KitPane*>())
        panes.append(pane);
    for (const QPointer<KitPane>& pane : panes) {
        if (!kit || !m_actions)
            return;
        if (pane && pane->isVisible())
            refreshActionsBelow(m_actions, pane);
    }
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
