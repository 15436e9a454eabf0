// The kit window's panes: finding, adding, removing and showing them with their dock areas.
#include "kit/KitWindow.h"

#include "kit/KitDock.h"
#include "kit/KitFactories.h"
#include "kit/KitPane.h"
#include "kit/ScriptConversions.h"
#include "widgets/TabBar.h"
#include "widgets/TabGroup.h"

#include <QApplication>
#include <QSplitter>

namespace {

// The dock that holds the application's focus widget; null when the focus is in no dock.
KitDock* focusedDock()
{
    return findKitDock(QApplication::focusWidget());
}

} // namespace

KitPane* KitWindow::findPane(const QString& name) const
{
    return findChild<KitPane*>(paneObjectName(name));
}

QVariant KitWindow::pane(const QString& name) const
{
    return kitPaneToVariant(findPane(name));
}

void KitWindow::addPaneTo(const QString& name, DockArea area, int rowDock)
{
    const bool existed = findPane(name) != nullptr;
    KitPane* pane = createKitPane(this, name);
    if (!pane)
        return;
    if (area == PreferredArea)
        area = DockArea(pane->preferredDockArea());
    QSplitter* splitter = dockAreaSplitter(area);
    if (!splitter) {
        // A pane made for an area that does not exist has no place to go.
        if (!existed)
            pane->deleteLater();
        return;
    }
    splitter->show();
    auto* dock = rowDock != -1 ? qobject_cast<KitDock*>(splitter->widget(rowDock)) : nullptr;
    if (!dock) {
        dock = createKitDock(this);
        if (!dock)
            return;
        splitter->addWidget(dock);
    }
    dock->addPane(pane->objectName(), true);
}

void KitWindow::addPane(const QString& name, KitDock* dock)
{
    if (!dock)
        dock = focusedDock();
    if (dock)
        dock->addPane(name, true);
}

void KitWindow::removePane(const QString& name, KitDock* dock)
{
    if (!dock)
        dock = focusedDock();
    if (dock)
        dock->removePane(name);
}

void KitWindow::togglePane(const QString& name, KitDock* dock)
{
    if (!dock)
        dock = focusedDock();
    if (dock)
        dock->togglePane(name);
}

void KitWindow::showPane(const QString& name)
{
    setPaneVisible(name, true);
}

void KitWindow::hidePane(const QString& name)
{
    setPaneVisible(name, false);
}

bool KitWindow::isPaneVisible(const QString& name)
{
    KitPane* found = findPane(name);
    return found && found->isShownInWindow();
}

void KitWindow::setPaneVisible(const QString& name, bool visible)
{
    KitPane* found = findPane(name);
    KitDock* dock = found ? findKitDock(found) : nullptr;
    // A pane taken out of its dock lives on as a hidden child of the window; showing it again
    // puts it back into the dock it left, while that dock exists.
    if (found && !dock && visible)
        dock = m_paneDocks.value(found->objectName());
    if (found && dock) {
        if (visible) {
            if (auto* area = qobject_cast<QSplitter*>(dock->parentWidget())) {
                setDockAreaVisible(DockArea(dockAreaOf(area)), true);
            } else {
                dock->show();
                dock->activateWindow();
            }
            const int index = dock->indexOf(found->objectName());
            if (index >= 0) {
                dock->tabGroup()->tabBar()->setCurrentIndex(index);
                dock->setFocus(Qt::ActiveWindowFocusReason);
            } else {
                dock->addPane(found->objectName(), true);
            }
        } else if (dock->indexOf(found->objectName()) >= 0) {
            m_paneDocks.insert(found->objectName(), dock);
            dock->removePane(found->objectName());
        }
    } else if (found && !visible) {
        found->hide();
    } else if (visible) {
        // No pane yet, or one that never had a dock: it goes to its own area, revealed.
        addPaneTo(name, PreferredArea, -1);
        KitDock* made = findKitDock(findPane(name));
        if (auto* area = made ? qobject_cast<QSplitter*>(made->parentWidget()) : nullptr)
            setDockAreaVisible(DockArea(dockAreaOf(area)), true);
    }

    if (visible) {
        if (KitPane* shown = findPane(name))
            shown->setFocus(Qt::ActiveWindowFocusReason);
    } else {
        focusCurrentView();
    }
}
