/*
 * Shows kit panes as tabs and moves the dock between a splitter of its window and a floating
 * window of its own. The pages of the tab group's stacked widget are the record of which panes it
 * holds; counting, lookup and saving all read them. Panes are only borrowed: when removed, or when
 * a dock with a window is destroyed, they go back to that window as hidden children. Tab signals
 * reach paneTabChanged through the event loop, and setFloating remembers area, index and geometry
 * so the dock can change places and return.
 */
#include "kit/KitDock.h"

#include "kit/MenuBuilder.h"
#include "kit/CKitConfig.h"
#include "kit/KitFactories.h"
#include "kit/KitPane.h"
#include "kit/KitWindow.h"
#include "widgets/TabBar.h"
#include "widgets/TabGroup.h"

#include <QDataStream>
#include <QEvent>
#include <QMenu>
#include <QPointer>
#include <QRegularExpression>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

KitDock::KitDock(KitWindow* window)
    : QWidget(window)
    , m_window(window)
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_StaticContents);
    m_tabGroup = new TabGroup(this);
    m_tabGroup->setObjectName(QStringLiteral("PaneGroup"));
    m_tabGroup->addButton("ConfigButton");
    m_tabGroup->addButton("CloseButton");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_tabGroup);
    layout->addWidget(m_tabGroup->stackedWidget());

    CKitConfig* config = window ? window->kitConfig() : nullptr;
    const int behaviour = config ? config->sharedConfig().value("selectionBehaviorOnRemove", 0).toInt() : 0;
    m_tabGroup->tabBar()->setSelectionBehaviorOnRemove(QTabBar::SelectionBehavior(behaviour));
    // Queued, so paneTabChanged runs after the tab group has finished its own change; by then the
    // index may no longer exist, which paneTabChanged checks.
    const auto unique = Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection);
    connect(m_tabGroup, &TabGroup::tabChanged, this, &KitDock::paneTabChanged, unique);
    connect(m_tabGroup, &TabGroup::tabActivated, this, &KitDock::paneTabChanged, unique);
    connect(m_tabGroup, &TabGroup::closeRequested, this, &KitDock::closeDock);
    connect(m_tabGroup, &TabGroup::configRequested, this, &KitDock::showPaneMenu);
    if (window)
        connect(this, &KitDock::floated, window, &KitWindow::dockFloated);
}

KitDock::~KitDock()
{
    // Panes belong to the window, not to the dock that shows them.
    QStackedWidget* pages = m_tabGroup->stackedWidget();
    // removeWidget neither deletes a page nor changes its parent, so without the new parent the
    // pages would be destroyed along with the stacked widget.
    while (pages->count() > 0) {
        QWidget* page = pages->widget(0);
        pages->removeWidget(page);
        if (m_window) {
            page->hide();
            page->setParent(m_window);
        }
    }
}

KitDock* findKitDock(QObject* object)
{
    for (QObject* o = object; o; o = o->parent()) {
        if (auto* dock = qobject_cast<KitDock*>(o))
            return dock;
    }
    return nullptr;
}

int KitDock::count() const
{
    return m_tabGroup->stackedWidget()->count();
}

KitPane* KitDock::paneAt(int index) const
{
    return qobject_cast<KitPane*>(m_tabGroup->stackedWidget()->widget(index));
}

void KitDock::paneTabChanged(int index)
{
    KitPane* pane = paneAt(index);
    if (!pane)
        return;
    pane->setFocus(Qt::OtherFocusReason);
    // The dock takes over the current pane's icon and title, which become those of its window
    // while it floats.
    setWindowIcon(pane->windowIcon());
    setWindowTitle(pane->windowTitle());
}

int KitDock::addPane(const QString& name, bool active)
{
    KitPane* pane = createKitPane(m_window, name);
    if (!pane)
        return -1;
    // The factory may return a pane that is already a tab here; it then gets no second tab and no
    // second icon connection.
    int index = m_tabGroup->stackedWidget()->indexOf(pane);
    if (index < 0) {
        index = m_tabGroup->insertTab(-1, pane, pane->windowTitle(), pane->windowIcon(), pane->windowTitle());
        const QPointer<KitPane> guard(pane);
        connect(pane, &QWidget::windowIconChanged, this, [this, guard](const QIcon& icon) {
            // The position is looked up when the icon changes, since tabs may have shifted since;
            // a pane that was deleted or has left this dock is ignored.
            const int at = guard ? m_tabGroup->stackedWidget()->indexOf(guard) : -1;
            if (at >= 0)
                m_tabGroup->tabBar()->setTabIcon(at, icon);
        });
    }
    if (active)
        m_tabGroup->tabBar()->setCurrentIndex(index);
    return index;
}

int KitDock::addPanes(const QStringList& names, int activeIndex)
{
    // With several panes, only the active one may announce its tab, so the focus does not run
    // through all of them. Adding three names with activeIndex 1 mutes the first and the third. A
    // lone pane in an empty dock is not muted.
    const bool block = count() + names.size() > 1;
    int result = -1;
    for (int i = 0; i < names.size(); ++i) {
        const bool active = i == activeIndex;
        const bool wasBlocked = m_tabGroup->signalsBlocked();
        if (block && !active)
            m_tabGroup->blockSignals(true);
        const int index = addPane(names.at(i), active);
        m_tabGroup->blockSignals(wasBlocked);
        if (active)
            result = index;
    }
    return result;
}

void KitDock::removePane(const QString& name)
{
    // For an unknown name indexOf gives -1, for which the stacked widget has no page, so nothing
    // happens.
    removePane(indexOf(name));
}

void KitDock::removePane(int index)
{
    QWidget* page = m_tabGroup->stackedWidget()->widget(index);
    if (!page)
        return;
    m_tabGroup->stackedWidget()->removeWidget(page);
    page->hide();
    // The page is still a child of the stacked widget after removeWidget; the window takes it over
    // so that it outlives this dock.
    page->setParent(m_window);
    if (auto* pane = qobject_cast<KitPane*>(page))
        pane->paneClosed();
}

void KitDock::togglePane(const QString& name)
{
    const int index = indexOf(name);
    if (index >= 0)
        removePane(index);
    else
        addPane(name, true);
}

int KitDock::indexOf(const QString& name) const
{
    const QString objectName = paneObjectName(name);
    for (int i = 0; i < count(); ++i) {
        if (m_tabGroup->stackedWidget()->widget(i)->objectName() == objectName)
            return i;
    }
    return -1;
}

KitDock* KitDock::split()
{
    auto* splitter = qobject_cast<QSplitter*>(parentWidget());
    if (!splitter || m_floating)
        return nullptr;
    KitDock* dock = createKitDock(m_window);
    if (!dock)
        return nullptr;
    splitter->insertWidget(splitter->indexOf(this) + 1, dock);
    const int extent = splitter->orientation() == Qt::Horizontal ? splitter->width() : splitter->height();
    QList<int> sizes;
    // QSplitter shares out its room by the ratio of the sizes, so equal numbers give equal parts:
    // three docks in a width of 900 each ask for 900 and get about 300. The minimum of 1 avoids
    // zeros, which would collapse the docks.
    for (int i = 0; i < splitter->count(); ++i)
        sizes.append(qMax(extent, 1));
    splitter->setSizes(sizes);
    return dock;
}

void KitDock::closeDock()
{
    // The panes are told but stay in the dock: the destructor hands them to the window, or they
    // remain in the hidden area.
    for (int i = 0; i < count(); ++i) {
        if (KitPane* pane = paneAt(i))
            pane->paneClosed();
    }
    KitWindow* window = m_window;
    auto* splitter = qobject_cast<QSplitter*>(parentWidget());
    if (m_floating || !splitter) {
        // Deferred because this slot can be running from a signal of m_tabGroup, a child that
        // would be destroyed in the middle of emitting it.
        deleteLater();
    } else if (splitter->count() > 1) {
        hide();
        deleteLater();
    } else if (window) {
        window->setDockAreaVisible(KitWindow::DockArea(window->dockAreaOf(splitter)), false);
    }
    if (window)
        window->focusCurrentView();
}

void KitDock::setFloating(bool floating)
{
    if (floating == m_floating)
        return;
    if (floating) {
        auto* splitter = qobject_cast<QSplitter*>(parentWidget());
        if (splitter) {
            // Only the first float starts from the docked position; later ones reuse the rectangle
            // saved when the dock last returned to its area.
            if (!m_floatGeometry.isValid())
                m_floatGeometry = QRect(mapToGlobal(QPoint(0, 0)), size());
            m_dockArea = m_window ? m_window->dockAreaOf(splitter) : -1;
            m_dockIndex = splitter->indexOf(this);
            auto* outer = qobject_cast<QSplitter*>(splitter->parentWidget());
            // The last dock leaves an empty area behind, so its room goes to a neighbour, the
            // previous one if there is one. With sizes 200, 800, 300 and this area first, the
            // result is 0, 1000, 300.
            if (splitter->count() == 1 && outer) {
                QList<int> sizes = outer->sizes();
                const int at = outer->indexOf(splitter);
                const int neighbour = at > 0 ? at - 1 : at + 1;
                if (at >= 0 && neighbour < sizes.size()) {
                    sizes[neighbour] += sizes[at];
                    sizes[at] = 0;
                    outer->setSizes(sizes);
                }
            }
        }
        setParent(m_window, windowFlags() | Qt::Window);
        // Needed because setParent hides the widget, even if it was visible before.
        show();
        const QPointer<KitDock> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self && self->m_floatGeometry.isValid())
                self->setGeometry(self->m_floatGeometry);
        });
    } else {
        QSplitter* area = m_window ? m_window->dockAreaSplitter(m_dockArea) : nullptr;
        if (area) {
            area->show();
            // Taken before the flags change, while the dock still has its floating position on the
            // screen.
            m_floatGeometry = QRect(mapToGlobal(QPoint(0, 0)), size());
            setWindowFlags(Qt::Widget);
            area->insertWidget(m_dockIndex, this);
            show();
        }
    }
    m_floating = floating;
    // Sent after m_floating is updated, so that receivers reading isFloating() see the new state.
    emit floated(floating);
}

void KitDock::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && m_floating && (windowState() & Qt::WindowMinimized)) {
        // Minimizing a floating dock puts it back into its area instead. Clearing the bit first
        // means the state change this causes does not match the test again. The docking waits for
        // the event loop, so the widget is not given a new parent while it handles this event.
        setWindowState(windowState() & ~Qt::WindowMinimized);
        QTimer::singleShot(0, this, [this] { setFloating(false); });
    }
}

QByteArray KitDock::saveState() const
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_5_12);
    out << qint32(m_tabGroup->tabBar()->currentIndex()) << qint32(count());
    for (int i = 0; i < count(); ++i) {
        QWidget* page = m_tabGroup->stackedWidget()->widget(i);
        auto* pane = qobject_cast<KitPane*>(page);
        // A page that is no KitPane still writes empty bytes, so the number of pairs matches the
        // count written before.
        out << page->objectName() << (pane ? pane->history() : QByteArray());
    }
    return bytes;
}

void KitDock::showPaneMenu()
{
    if (!m_window)
        return;
    QMenu* menu = MenuBuilder(m_window->kitConfig()).menu("Dock", this);
    if (!menu)
        return;
    static const QRegularExpression named(QStringLiteral("name=(\\w+)"));
    for (QAction* action : menu->actions()) {
        // Finds the pane name inside the action's data: "name=Outline" yields "Outline". Entries
        // without such a part stay as the builder made them.
        const QRegularExpressionMatch match = named.match(action->data().toString());
        if (!match.hasMatch())
            continue;
        const QString objectName = match.captured(1);
        const int index = indexOf(objectName);
        action->setCheckable(true);
        action->setChecked(index >= 0);
        if (index >= 0 && !m_tabGroup->tabBar()->tabIcon(index).isNull())
            action->setIcon(m_tabGroup->tabBar()->tabIcon(index));
    }
    m_tabGroup->execButtonMenu(QStringLiteral("ConfigButton"), menu);
    // The menu serves this one showing only; the next call builds another, with check marks and
    // icons taken from the panes present then.
    delete menu;
}
