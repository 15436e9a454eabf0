/*
 * Runs one group of tabbed views: it sets up the tabs and toolbars, inserts, moves and closes
 * views, and writes and reads the group as a byte record. The pages of the tab group's stacked
 * widget are the only list of views, so counts, indexes and the current view are read from there.
 * A tab change leads to tabActivated, which loads and focuses the view and then updates the
 * address bars. A committed address goes the other way, into a blank current view or to the
 * window's openUrl.
 */
#include "kit/KitGroup.h"

#include "kit/MenuBuilder.h"
#include "kit/CKitConfig.h"
#include "kit/KitFactories.h"
#include "kit/KitGroupCrumbs.h"
#include "kit/KitLaunch.h"
#include "kit/KitView.h"
#include "kit/KitWindow.h"
#include "services/Orsk.h"
#include "widgets/WindowHost.h"
#include "widgets/AddressBar.h"
#include "widgets/BreadEdit.h"
#include "widgets/TabBar.h"
#include "widgets/TabGroup.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCollator>
#include <QContextMenuEvent>
#include <QDataStream>
#include <QMenu>
#include <QPointer>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>

#include <algorithm>
#include <memory>

namespace {

// The kit's "Tab Popup" menu for the tab at pos of the group's tab bar, after making that tab
// current, so that the menu's actions act on its view; false when no tab is there.
bool showTabMenu(KitGroup* group, const QPoint& pos, const QPoint& globalPos)
{
    TabBar* bar = group->tabGroup()->tabBar();
    // tabAt answers from the laid-out tab rectangles, so the layout is brought up to date first.
    bar->ensureTabLayout();
    const int index = bar->tabAt(pos);
    KitWindow* window = group->kitWindow();
    if (index < 0 || !window || !group->setCurrentTab(index))
        return false;
    // The menu is built anew for each request. exec blocks until it closes, so the unique_ptr can
    // free it on return.
    std::unique_ptr<QMenu> menu(MenuBuilder(window->kitConfig()).menu("Tab Popup", group));
    if (!menu || menu->isEmpty())
        return false;
    menu->exec(globalPos);
    return true;
}

} // namespace

KitGroup::KitGroup(KitWindow* window, bool shareViews)
    : QMainWindow(window)
    , m_shareViews(shareViews)
{
    // A QMainWindow makes itself a top-level window by default; plain widget flags let it be
    // embedded in the kit window.
    setWindowFlags(Qt::Widget);
    setFocusPolicy(Qt::NoFocus);
    m_tabGroup = new TabGroup(this);
    m_tabGroup->setObjectName(QStringLiteral("ViewGroup"));
    m_tabGroup->addButton("TabAddButton");
    m_tabGroup->addButton("TabListButton");
    // The tabs take the menu bar's place and the pages the central area, which puts the toolbars
    // between them.
    setMenuWidget(m_tabGroup);
    setCentralWidget(m_tabGroup->stackedWidget());
    // buildToolBars finds the window through parent(), which the base constructor has already set.
    if (window)
        buildToolBars();

    // Queued delivery lets the code that changed the tab finish before a view is loaded and takes
    // the focus.
    const auto unique = Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection);
    connect(m_tabGroup, &TabGroup::tabChanged, this, [this](int index) {
        // The zero timer waits one more turn of the event loop. With the group as its context, the
        // call is dropped if the group is destroyed first.
        QTimer::singleShot(0, this, [this, index] { tabActivated(index); });
    }, unique);
    connect(m_tabGroup, &TabGroup::tabActivated, this, &KitGroup::tabActivated, unique);
    connect(m_tabGroup, &TabGroup::tabListRequested, this, &KitGroup::showTabList);
    m_tabGroup->tabBar()->installEventFilter(this);
    // The group only reports these requests, turning the tab index into a view. createKitGroup
    // connects them to what adding and closing really do.
    connect(m_tabGroup, &TabGroup::tabAddRequested, this, [this] { emit tabAddRequested(this); });
    connect(m_tabGroup, &TabGroup::tabCloseRequested, this, [this](int index) { emit tabCloseRequested(viewAt(index)); });

    if (window) {
        // The window's signals carry views of any group, so the others are filtered out here.
        auto refreshFor = [this](KitView* view) {
            if (view && view->group() == this)
                refreshAddressBars();
        };
        connect(window, QOverload<KitView*>::of(&KitWindow::viewClosed), this, refreshFor);
        connect(window, QOverload<KitView*>::of(&KitWindow::viewGotFocus), this, refreshFor);
    }

    CKitConfig* config = window ? window->kitConfig() : nullptr;
    // The settings are stored as integers and cast to the Qt enums. Without a stored value, 0
    // selects the tab to the left of a removed one and 2 elides in the middle of the text.
    const int behaviour = config ? config->sharedConfig().value("selectionBehaviorOnRemove", 0).toInt() : 0;
    const int elide = config ? config->sharedConfig().value("textElideMode", 2).toInt() : 2;
    m_tabGroup->tabBar()->setSelectionBehaviorOnRemove(QTabBar::SelectionBehavior(behaviour));
    m_tabGroup->tabBar()->setElideMode(Qt::TextElideMode(elide));
}

KitGroup::~KitGroup() = default;

// Walks up the parents on each call instead of storing the window, so the answer stays right when
// the group is placed under another parent. Callers must expect null.
KitWindow* KitGroup::kitWindow() const
{
    for (QObject* o = parent(); o; o = o->parent()) {
        if (auto* window = qobject_cast<KitWindow*>(o))
            return window;
    }
    return nullptr;
}

void KitGroup::buildToolBars()
{
    KitWindow* window = kitWindow();
    CKitConfig* config = window ? window->kitConfig() : nullptr;
    if (!config)
        return;
    const bool editor = config->kitName() == QLatin1String("Editor");
    for (QToolBar* bar : MenuBuilder(config).toolBars("Kit", this)) {
        addToolBar(bar);
        for (BreadCrumb* crumb : bar->findChildren<BreadCrumb*>()) {
            if (editor) {
                crumb->showKitButton(BreadCrumb::TerminalButton, false);
                crumb->showKitButton(BreadCrumb::FilerButton, true);
            } else {
                crumb->showKitButton(BreadCrumb::EditorButton, true);
            }
        }
        for (QWidget* widget : bar->findChildren<QWidget*>())
            widget->installEventFilter(this);
    }
    const auto unique = Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection);
    // This must follow the loop above, because addressBars() finds the bars among the group's
    // children and they are there only once their toolbars are added.
    for (BreadCrumb* crumb : addressBars()) {
        connect(crumb, &BreadCrumb::buttonClicked, this,
                [this](QObject* button, BreadCrumb::ButtonType type, const QString& text) {
                    addressButtonClicked(button, type, text);
                });
        connectCrumbMenus(this, crumb);
        connect(crumb, &BreadCrumb::committed, this, &KitGroup::addressCommitted, unique);
        connect(crumb, &BreadCrumb::textEdited, this, [this, crumb] {
            if (auto* address = qobject_cast<AddressBar*>(crumb))
                address->popupCompleter();
            updateActionButton(crumb);
        }, unique);
        if (auto* address = qobject_cast<AddressBar*>(crumb)) {
            connect(address, &AddressBar::focusViewRequest, this, [this] {
                if (KitView* view = currentView(false))
                    view->activate();
            }, unique);
        }
    }
}

bool KitGroup::eventFilter(QObject* watched, QEvent* event)
{
    // A menu that was shown consumes the event. When the click hit no tab, or the kit has no
    // entries for the menu, the event goes on as usual.
    if (event->type() == QEvent::ContextMenu && watched == m_tabGroup->tabBar()) {
        auto* menuEvent = static_cast<QContextMenuEvent*>(event);
        if (showTabMenu(this, menuEvent->pos(), menuEvent->globalPos()))
            return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

QWidget* KitGroup::viewArea() const
{
    return m_tabGroup->stackedWidget();
}

QString KitGroup::currentViewUrl(bool load)
{
    KitView* view = currentView(load);
    return view ? view->url() : QString();
}

int KitGroup::count() const
{
    return m_tabGroup->stackedWidget()->count();
}

KitView* KitGroup::viewAt(int index) const
{
    return kitViewOf(m_tabGroup->stackedWidget()->widget(index));
}

// Gives -1 for a view that sits in another group as well as for null; closeView and restoreState
// use this to tell whether a view is here.
int KitGroup::indexOf(const KitView* view) const
{
    return view ? m_tabGroup->stackedWidget()->indexOf(view->viewWidget()) : -1;
}

QList<KitView*> KitGroup::views(const QString& typeName, bool load)
{
    QList<KitView*> list;
    for (int i = 0; i < count(); ++i) {
        KitView* view = viewAt(i);
        if (!view || (!typeName.isEmpty() && view->typeName().compare(typeName, Qt::CaseInsensitive) != 0))
            continue;
        if (load)
            view->ensureLoaded();
        list.append(view);
    }
    return list;
}

KitView* KitGroup::currentView(bool load)
{
    KitView* view = kitViewOf(m_tabGroup->stackedWidget()->currentWidget());
    if (view && load)
        view->ensureLoaded();
    return view;
}

void KitGroup::focusCurrentView()
{
    // The group takes the focus first, so it arrives here even when there is no current view to
    // pass it on to.
    setFocus(Qt::ActiveWindowFocusReason);
    if (KitView* view = currentView(true))
        view->viewWidget()->setFocus(Qt::ActiveWindowFocusReason);
}

bool KitGroup::setCurrentTab(int index)
{
    if (index < 0 || index >= count())
        return false;
    m_tabGroup->tabBar()->setCurrentIndex(index);
    // The reaction to the tab change is queued, so the view is loaded and focused here at once for
    // callers that go on to use it, such as the tab menu.
    focusCurrentView();
    return true;
}

int KitGroup::insertView(KitView* view, int index, bool activate)
{
    if (!view)
        return -1;
    QWidget* widget = view->viewWidget();
    // index may be -1 for appending, so the steps below use the position insertTab really gave.
    const int at = m_tabGroup->insertTab(index, widget, view->title(), widget->windowIcon(), widget->windowFilePath());
    if (at < 0)
        return -1;
    m_tabGroup->setTabState(at, view->tabState());
    if (activate)
        m_tabGroup->tabBar()->setCurrentIndex(at);
    return at;
}

namespace {

// A view that shares its document, or whose twin of a split waits to share it once shown (a split
// restored and not yet shown), leaves the document open when it closes.
bool isOneOfASplit(KitView* view, KitWindow* window)
{
    if (view->isShared())
        return true;
    // A loaded view that is not shared has a document of its own. The empty url is ruled out
    // because two untitled views would otherwise count as twins.
    if (!window || !view->isLazy() || view->url().isEmpty())
        return false;
    // Passing false keeps this search from loading the lazy views it looks through.
    for (KitView* other : window->views(view->typeName(), false)) {
        if (other != view && other->url() == view->url())
            return true;
    }
    return false;
}

} // namespace

bool KitGroup::closeView(KitView* view, bool force)
{
    const int index = indexOf(view);
    if (index < 0 || !view->canClose(force))
        return false;
    KitWindow* window = kitWindow();
    CKitConfig* config = view->kitConfig();
    HistoryRecord* recent = nullptr;
    QList<QVariantMap> before;
    // Only a view whose document really goes away is recorded: the other half of a split keeps it
    // open, and internal views are left out. The whole list is copied first because adding an
    // entry may also move or drop others, so a refused close puts back the copy.
    if (!isOneOfASplit(view, window) && !isInternalViewUrl(view->url()) && config) {
        recent = &config->historyRecord("recent");
        before = recent->entries;
        recent->addRecent(view->url(), {{QStringLiteral("tab"), index}, {QStringLiteral("data"), view->history()}});
    }
    if (window)
        emit window->viewClosing(view);
    QWidget* widget = view->viewWidget();
    if (!widget->close()) {
        // The page refused after all: nothing closed, so nothing is recorded.
        if (recent)
            recent->entries = before;
        return false;
    }
    m_tabGroup->stackedWidget()->removeWidget(widget);
    // removeWidget leaves the page a child of the stacked widget, so it is handed to the window
    // until it is deleted.
    widget->setParent(window ? static_cast<QWidget*>(window) : nullptr);
    widget->hide();
    // Deletion waits for the event loop, so handlers of viewClosed below and callers further up
    // can still use the view.
    widget->deleteLater();
    if (window)
        emit window->viewClosed(view);
    return true;
}

int KitGroup::takeViewsFrom(KitGroup* other)
{
    if (!other)
        return -1;
    if (other == this)
        return 0;
    const int total = other->count();
    if (total == 0)
        return -1;
    // Read before the loop, since taking pages out changes which one is current in other.
    KitView* current = other->currentView(false);
    // Signals are held back for all but the current view, so background tabs do not trigger
    // loading. Moving three views into an empty group gives 3 > 1: two go in silently and one
    // signals.
    const bool block = count() + total > 1;
    int currentIndex = -1;
    // The first page is removed before it is checked, so even a page that is no view brings the
    // loop nearer its end.
    while (other->count() > 0) {
        KitView* view = other->viewAt(0);
        QWidget* widget = other->m_tabGroup->stackedWidget()->widget(0);
        other->m_tabGroup->stackedWidget()->removeWidget(widget);
        if (!view)
            continue;
        const bool isCurrent = view == current;
        const bool wasBlocked = m_tabGroup->signalsBlocked();
        if (block && !isCurrent)
            m_tabGroup->blockSignals(true);
        const int at = insertView(view, -1, isCurrent);
        m_tabGroup->blockSignals(wasBlocked);
        // Later views are appended behind this one, so the index stays right until the end.
        if (isCurrent)
            currentIndex = at;
    }
    return currentIndex;
}

QByteArray KitGroup::saveState() const
{
    const int currentTab = m_tabGroup->tabBar()->currentIndex();
    QList<QPair<QString, QByteArray>> records;
    int current = 0;
    for (int i = 0; i < count(); ++i) {
        KitView* view = viewAt(i);
        const QString url = view ? view->url() : QString();
        if (url.isEmpty() || isInternalViewUrl(url))
            continue;
        // Counts the recorded views before the current tab, because skipped views shift the
        // positions. With tabs a, untitled and b, and b current at 2, only a is counted, so b is
        // recorded as current 1 of two records.
        if (i < currentTab)
            ++current;
        records.append({url, view->history()});
    }
    // Needed when the current tab is itself skipped and nothing recorded follows it: with a and a
    // current untitled tab, current is 1 but there is one record, so it becomes 0.
    if (current >= records.size())
        current = records.isEmpty() ? 0 : records.size() - 1;
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // readGroupRecord sets the same version. Both must change together, or stored records no
    // longer read back; fixing it also keeps them independent of the Qt version in use.
    out.setVersion(QDataStream::Qt_5_12);
    out << qint32(current) << qint32(records.size());
    for (const auto& record : records)
        out << record.first << record.second;
    return bytes;
}

namespace {

struct GroupRecord
{
    qint32 current = 0;
    QList<QPair<QString, QByteArray>> views;
};

bool readGroupRecord(const QByteArray& state, GroupRecord& record)
{
    QDataStream in(state);
    in.setVersion(QDataStream::Qt_5_12);
    // The count comes from the bytes, so it is checked before the loop trusts it: three views need
    // at least 24 more bytes, two 4-byte lengths each. The product is taken in 64 bits so that a
    // huge count cannot overflow.
    qint32 total = 0;
    in >> record.current >> total;
    // Every recorded view holds at least two lengths; a count beyond the bytes is damage.
    if (in.status() != QDataStream::Ok || total < 0 || qint64(total) * 8 > in.device()->bytesAvailable())
        return false;
    for (qint32 i = 0; i < total; ++i) {
        QString url;
        QByteArray bytes;
        in >> url >> bytes;
        // On failure the record may already hold some views; both callers discard it then.
        if (in.status() != QDataStream::Ok)
            return false;
        record.views.append({url, bytes});
    }
    return true;
}

} // namespace

bool KitGroup::isValidState(const QByteArray& state)
{
    GroupRecord record;
    return state.isEmpty() || readGroupRecord(state, record);
}

bool KitGroup::restoreState(const QByteArray& state, QHash<QString, KitView*>& opened)
{
    GroupRecord record;
    // The whole record is read before the first tab is made, so damage near its end cannot leave a
    // half-restored group.
    if (state.isEmpty() || !readGroupRecord(state, record))
        return false;
    const qint32 current = record.current;
    const int total = record.views.size();
    const QList<QPair<QString, QByteArray>>& records = record.views;
    KitWindow* window = kitWindow();
    // The bytes were valid, so the answer is true although nothing can be added without a window.
    if (!window)
        return true;
    const bool wasBlocked = m_tabGroup->signalsBlocked();
    for (int i = 0; i < records.size(); ++i) {
        const QString& url = records.at(i).first;
        const bool active = i == current;
        // Only the active view, or a lone one, may signal, so the rest stay unloaded. With three
        // records and current 1, views 0 and 2 go in silently. A block set by the caller stays in
        // force throughout.
        m_tabGroup->blockSignals(wasBlocked || !(total < 2 || active));
        KitView* view = nullptr;
        // A group that does not share views gets a separate view for each record, even for a url
        // already opened.
        KitView* source = m_shareViews ? opened.value(url) : nullptr;
        if (source) {
            view = cloneKitView(source, window);
            if (view) {
                // A clone goes right after its source when that is in this group; if the source is
                // in another one, it is appended.
                const int sourceIndex = indexOf(source);
                insertView(view, sourceIndex >= 0 ? sourceIndex + 1 : -1, active);
            }
        } else {
            view = window->addView(url, this, active, false);
        }
        if (view) {
            // Replaces the earlier entry for the url, so a third record of it is cloned from the
            // second view and placed behind that.
            opened.insert(url, view);
            view->viewWidget()->setProperty("History", records.at(i).second);
        }
    }
    m_tabGroup->blockSignals(wasBlocked);
    // A valid but empty record still gives the group a tab, opened with an empty url.
    if (total == 0)
        window->addView(QString(), this, false, false);
    return true;
}

QList<BreadCrumb*> KitGroup::addressBars() const
{
    return findChildren<BreadCrumb*>();
}

void KitGroup::refreshAddressBars()
{
    // Treats a run of colons and slashes as one separator, so the ":/" in "C:/dir" splits once. It
    // is static so that the pattern is built only once.
    static const QRegularExpression separators(QStringLiteral("[:/\\\\]+"));
    KitView* view = currentView(false);
    for (BreadCrumb* bar : addressBars()) {
        // Text being typed must not be overwritten. The bar's button is skipped too; the
        // textEdited connection keeps that up to date.
        if (bar->hasFocus() || bar->isAncestorOf(QApplication::focusWidget()))
            continue;
        if (view) {
            bar->edit()->setPath(view->url(), separators);
        } else {
            bar->edit()->setPath(QString(), separators);
            // With no view there is no path to show as crumbs, so the bar is switched to editing.
            bar->edit()->setEditMode(true);
        }
        updateActionButton(bar);
    }
}

void KitGroup::refreshActionButtons()
{
    for (BreadCrumb* bar : addressBars())
        updateActionButton(bar);
}

void KitGroup::updateActionButton(BreadCrumb* bar)
{
    KitView* view = currentView(false);
    int state = BreadCrumb::ReloadState;
    if (view) {
        // Text that differs from the view's url means there is somewhere to go. When they match,
        // an unloaded view shows stop and a loaded one reload; with no view it stays reload.
        if (bar->edit()->text() != view->url())
            state = BreadCrumb::GotoState;
        else
            state = view->isLoaded() ? BreadCrumb::ReloadState : BreadCrumb::StopState;
    }
    bar->edit()->setMagicButtonState(state);
}

void KitGroup::tabActivated(int index)
{
    if (KitView* view = viewAt(index)) {
        view->ensureLoaded();
        // The focus moves to the page before the refresh, because refreshAddressBars passes over a
        // bar that still has it.
        view->viewWidget()->setFocus(Qt::ActiveWindowFocusReason);
    }
    refreshAddressBars();
}

void KitGroup::showTabList()
{
    TabBar* bar = m_tabGroup->tabBar();
    // Tab indexes are sorted, not the tabs. Numeric mode puts "file2" before "file10", and the
    // stable sort keeps equal titles in tab order.
    QList<int> order;
    for (int i = 0; i < bar->count(); ++i)
        order.append(i);
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return collator.compare(bar->tabText(a), bar->tabText(b)) < 0; });
    QMenu menu(this);
    for (int i : order) {
        QAction* action = menu.addAction(bar->tabIcon(i), bar->tabText(i));
        // Each action carries its tab's real index, since its place in the sorted menu says
        // nothing about it.
        action->setData(i);
        if (i == bar->currentIndex())
            menu.setDefaultAction(action);
    }
    connect(&menu, &QMenu::triggered, this, [this](QAction* action) { setCurrentTab(action->data().toInt()); });
    // The menu lives on the stack, so this call must not return before the menu is done with.
    m_tabGroup->execButtonMenu(QStringLiteral("TabListButton"), &menu);
}

void KitGroup::addressCommitted(const QString& text)
{
    KitWindow* window = kitWindow();
    CKitConfig* config = window ? window->kitConfig() : nullptr;
    if (!config || config->kitName() != QLatin1String("Editor") || text.trimmed().isEmpty())
        return;
    // The current view is reused only if it is blank and no view of its type already has this
    // address; otherwise openUrl decides. Addresses chosen from a crumb's menu arrive here too,
    // through the same signal.
    KitView* view = currentView(true);
    if (view && view->isBlank() && window->findViews(view->typeName(), text).isEmpty()) {
        view->load(text);
        view->activate();
        return;
    }
    window->openUrl(text, this, true, QStringLiteral("After"));
}

void KitGroup::addressButtonClicked(QObject* button, int type, const QString&)
{
    KitView* view = currentView(false);
    const QString address = view ? view->url() : QString();
    KitWindow* window = kitWindow();
    // A button that could not do what its tooltip says tells why.
    auto fail = [window](const QString& message) {
        if (window)
            window->setStatusMessage(message, Orsk::WarningMessage, 5000);
    };
    switch (type) {
    case BreadCrumb::EditorButton:
        if (WindowHost* host = WindowHost::of(this))
            host->activateKit(QStringLiteral("Editor"));
        break;
    case BreadCrumb::TerminalButton:
        if (!openTerminalAt(address))
            fail(address.isEmpty() ? tr("The view has no file whose folder a terminal could open in")
                                   : tr("No terminal could be started in the folder of %1").arg(address));
        break;
    case BreadCrumb::FilerButton:
        if (!showInFileManager(address))
            fail(address.isEmpty() ? tr("The view has no file to show") : tr("%1 could not be shown").arg(address));
        break;
    case BreadCrumb::MagicButton: {
        // A view that fills itself from a running job (the find results) ends it on stop.
        QWidget* widget = view ? view->viewWidget() : nullptr;
        // Does nothing unless the button shows stop and the widget has the method. The lookup
        // needs the full signature with parentheses, while invokeMethod takes the bare name and
        // would warn if it were missing.
        if (widget && BreadCrumb::magicState(button) == BreadCrumb::StopState
            && widget->metaObject()->indexOfMethod("stopLoading()") >= 0)
            QMetaObject::invokeMethod(widget, "stopLoading");
        break;
    }
    case BreadCrumb::PropertyButton: {
        auto* anchor = qobject_cast<QWidget*>(button);
        if (!anchor)
            return;
        if (!view || !view->isLoaded()) {
            // The button stays up: there is nothing to show yet.
            if (auto* checkable = qobject_cast<QAbstractButton*>(anchor))
                checkable->setChecked(false);
            fail(tr("The view has no properties to show yet"));
            return;
        }
        showPropertiesPopup(anchor, view->createPropertiesWidget());
        break;
    }
    default:
        break;
    }
}
