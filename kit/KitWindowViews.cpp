// The kit window's views: look-ups, opening and reopening, the current view and the focus.
#include "kit/KitWindow.h"

#include "services/Orsk.h"
#include "services/OptionChanges.h"
#include "kit/CKitConfig.h"
#include "kit/KitFactories.h"
#include "kit/KitGroup.h"
#include "kit/KitView.h"
#include "kit/ScriptConversions.h"
#include "platform/PathIdentity.h"
#include "widgets/AddressBar.h"
#include "widgets/BreadEdit.h"
#include "widgets/TabBar.h"
#include "widgets/TabGroup.h"

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>

namespace {

// The nearest view among widget and its ancestors; null when none.
KitView* viewAround(QWidget* widget)
{
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (KitView* view = kitViewOf(w))
            return view;
    }
    return nullptr;
}

// The address a name gives: the name as it stands, since blanks around a file name are part of
// it; a name of blanks alone names no file and asks for an untitled view, like an empty one.
QString addressOf(const QString& name)
{
    return name.trimmed().isEmpty() ? QString() : name;
}

} // namespace

// To be called once per window, since a second call would double every connection. The casts on
// the application matter because focusChanged exists only in QApplication.
void KitWindow::connectWindowSlots()
{
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        connect(app, &QApplication::focusChanged, this, &KitWindow::focusChanged);
    connect(OptionChanges::instance(), &OptionChanges::optionChanged, this, &KitWindow::optionChanged);
    // The view's group is known only until the view leaves it.
    auto closingGroup = std::make_shared<QPointer<KitGroup>>();
    // Both lambdas share this holder, which lives as long as their connections. The QPointer
    // inside turns null if the group is deleted between the two signals.
    connect(this, QOverload<KitView*>::of(&KitWindow::viewClosing), this, [closingGroup](KitView* view) {
        *closingGroup = view ? view->group() : nullptr;
    });
    connect(this, QOverload<KitView*>::of(&KitWindow::viewClosed), this, [this, closingGroup](KitView*) {
        // Taken out and cleared before closeGroup, so that a signal raised while closing doesn't
        // find the same group again.
        KitGroup* group = *closingGroup;
        *closingGroup = nullptr;
        if (group && group->count() == 0)
            closeGroup(group);
        // Also needed when the group stays, because closing a view can make another one current.
        checkCurrentView();
    });
}

// A group being refreshed takes precedence over the focus. Otherwise the splitter's remembered
// focus child decides, so a group stays current while a pane in a dock has the focus. With no
// match the first group serves, and null means that there are no groups.
KitGroup* KitWindow::currentGroup() const
{
    if (m_refreshingGroup)
        return m_refreshingGroup;
    const QList<KitGroup*> all = groups();
    QWidget* focus = m_groupArea ? m_groupArea->focusWidget() : nullptr;
    if (focus) {
        for (KitGroup* group : all) {
            if (group->isAncestorOf(focus))
                return group;
        }
    }
    return all.isEmpty() ? nullptr : all.first();
}

KitView* KitWindow::currentView(bool load)
{
    KitGroup* group = currentGroup();
    return group ? group->currentView(load) : nullptr;
}

void KitWindow::focusCurrentView()
{
    KitGroup* group = currentGroup();
    KitView* view = group ? group->currentView(true) : nullptr;
    if (!view)
        return;
    view->viewWidget()->activateWindow();
    group->focusCurrentView();
}

KitGroup* KitWindow::groupAt(const QPoint& global) const
{
    for (KitGroup* group : groups()) {
        if (group->rect().contains(group->mapFromGlobal(global)))
            return group;
    }
    return nullptr;
}

QList<KitView*> KitWindow::views(const QString& typeName, bool load)
{
    QList<KitView*> list;
    for (KitGroup* group : groups())
        list += group->views(typeName, load);
    return list;
}

// Compares the address a view is bound to and skips views without one; viewsByPath compares the
// widget's file path instead. Neither asks for views to be loaded.
QList<KitView*> KitWindow::findViews(const QString& typeName, const QString& url)
{
    QList<KitView*> list;
    const QString& wanted = url;
    for (KitView* view : views(typeName, false)) {
        if (view->hasUrl() && samePath(view->url(), wanted))
            list.append(view);
    }
    return list;
}

QList<KitView*> KitWindow::viewsByPath(const QString& type, const QString& path)
{
    QList<KitView*> list;
    const QString& wanted = path;
    for (KitView* view : views(type, false)) {
        if (samePath(view->viewWidget()->windowFilePath(), wanted))
            list.append(view);
    }
    return list;
}

KitView* KitWindow::viewByPath(const QString& type, const QString& path)
{
    const QList<KitView*> list = viewsByPath(type, path);
    return list.isEmpty() ? nullptr : list.first();
}

// The expression may match anywhere in the file path: "main" also finds "domain.cpp". Views are
// listed without loading and only the matches are loaded. An invalid expression gives an empty
// list.
QVariantList KitWindow::views(const QString& pattern)
{
    QVariantList list;
    const QRegularExpression expression(pattern);
    if (!expression.isValid())
        return list;
    for (KitView* view : views(kitName(), false)) {
        if (!pattern.isEmpty() && !expression.match(view->viewWidget()->windowFilePath()).hasMatch())
            continue;
        view->ensureLoaded();
        list.append(kitViewToVariant(view));
    }
    return list;
}

KitGroup* KitWindow::adjacentGroup(bool forward) const
{
    const QList<KitGroup*> all = groups();
    if (all.isEmpty())
        return nullptr;
    const int at = all.indexOf(currentGroup());
    if (at < 0)
        return forward ? all.first() : all.last();
    const int n = all.size();
    // Adding n keeps the left side of % from going negative: with three groups, one step back from
    // 0 gives (0 - 1 + 3) % 3 = 2.
    return all.at((at + (forward ? 1 : -1) + n) % n);
}

// Moves inside the current group first, then on to the next group that has a view, wrapping around
// at the ends.
KitView* KitWindow::adjacentView(bool forward)
{
    KitGroup* group = currentGroup();
    if (!group)
        return nullptr;
    const int step = forward ? 1 : -1;
    const int tab = group->tabGroup()->stackedWidget()->currentIndex();
    // Going back from the first tab gives -1, and the second condition rejects whatever viewAt
    // returns for it.
    if (KitView* view = group->viewAt(tab + step); view && tab + step >= 0)
        return view;
    // The other groups in turn, the current one last, so a lone group wraps onto itself.
    const QList<KitGroup*> all = groups();
    const int n = all.size();
    const int at = qMax(all.indexOf(group), 0);
    for (int k = 1; k <= n; ++k) {
        // In C++ % keeps the sign, hence the second step. With n = 3, at = 0 and step = -1, k = 1,
        // 2, 3 visits 2, 1, 0.
        KitGroup* next = all.at(((at + k * step) % n + n) % n);
        if (next->count() == 0)
            continue;
        // Going forward enters a group at its first tab, going back at its last.
        if (KitView* view = next->viewAt(forward ? 0 : next->count() - 1))
            return view;
    }
    return nullptr;
}

// An internal address is its own view type; everything else gets the kit's type. A failed bind
// still returns the view, in the "Error" state, so null means only that no view could be made. The
// caller has to insert it into a group.
KitView* KitWindow::createBoundView(const QString& url)
{
    const QString type = isInternalViewUrl(url) ? url : kitName();
    KitView* view = createKitView(type, this);
    if (!view)
        return nullptr;
    view->setMayShare(m_shareViews);
    if (!view->bindUrl(url))
        view->setState(QStringLiteral("Error"));
    return view;
}

// Prefers the given group, then the current one, and creates one only when the window has none.
// Null is possible when there is no group area or creation fails.
KitGroup* KitWindow::groupForNewView(KitGroup* group)
{
    if (group)
        return group;
    if ((group = currentGroup()))
        return group;
    if (!m_groupArea)
        return nullptr;
    group = createKitGroup(this, m_shareViews);
    if (group)
        m_groupArea->addWidget(group);
    return group;
}

// Unlike openUrl, this neither looks for a view that already shows the address nor asks acceptUrl.
KitView* KitWindow::addView(const QString& url, KitGroup* group, bool active, bool load)
{
    group = groupForNewView(group);
    KitView* view = group ? createBoundView(url) : nullptr;
    if (!view)
        return nullptr;
    group->insertView(view, -1, active);
    if (active && load)
        view->ensureLoaded();
    return view;
}

// With shared views, an address already on display returns its present view, wherever it is; group
// and position then have no effect. Null means that the address was refused or no view could be
// made.
KitView* KitWindow::openUrl(const QString& url, KitGroup* group, bool active, const QString& position)
{
    const QString address = addressOf(url);
    // An untitled address names no file: every request for one gets a new view.
    if (m_shareViews && !address.isEmpty()) {
        if (KitView* showing = viewByPath(kitName(), address)) {
            if (active)
                showing->activate();
            return showing;
        }
    }
    if (!acceptUrl(address))
        return nullptr;
    // Chosen only after the address is accepted, so a refusal doesn't leave a new empty group
    // behind.
    group = groupForNewView(group);
    KitView* view = group ? createBoundView(address) : nullptr;
    if (!view)
        return nullptr;
    group->insertView(view, group->tabGroup()->insertIndex(position), active);
    // An inactive view isn't loaded here, which keeps opening in the background cheap.
    if (active) {
        view->ensureLoaded();
        group->focusCurrentView();
    }
    return view;
}

QVariant KitWindow::open(const QString& url, bool active, const QString& index, KitGroup* group)
{
    return kitViewToVariant(openUrl(url, group, active, index));
}

void KitWindow::open(const QStringList& urls, KitGroup* group)
{
    if (urls.isEmpty())
        return;
    if (!group)
        group = currentGroup();
    if (!group)
        return;
    QStringList addresses;
    for (const QString& url : urls) {
        const QString address = QDir::toNativeSeparators(addressOf(url));
        // Blank names drop out, so a list can't open untitled views.
        if (!address.isEmpty())
            addresses.append(address);
    }
    if (addresses.isEmpty())
        return;

    // The new tabs start right behind the current one: if that is 2, the first address goes to 3
    // and further new ones to 4, 5 and so on.
    int position = group->tabGroup()->stackedWidget()->currentIndex() + 1;
    // Hidden while the tabs go in, so the group lays itself out once; the tabs' state buttons
    // are placed together at the end of the batch.
    group->hide();
    KitView* first = nullptr;
    {
        // The enclosing braces end the batch before the group is shown again.
        const TabBatch batch(group->tabGroup()->tabBar());
        first = openUrl(addresses.first(), group, false, QString::number(position));
        if (addresses.size() > 1) {
            QSet<QString> open;
            // Collected after the first address was opened, so that one counts as open too.
            for (KitView* view : views(kitName(), false))
                open.insert(view->url());
            for (int i = 1; i < addresses.size(); ++i) {
                const QString& address = addresses.at(i);
                if (open.contains(address))
                    continue;
                // A list that names a file twice still opens it once.
                open.insert(address);
                KitView* view = createBoundView(address);
                if (view)
                    group->insertView(view, ++position, false);
            }
        }
    }
    group->show();
    if (first)
        group->setCurrentTab(group->indexOf(first));
}

// Works only for the two kits named below. Without an address the first history entry is used up,
// even if opening then fails; with one, the matching entry stays in the history.
QVariant KitWindow::reopen(const QString& url, bool active)
{
    CKitConfig* config = kitConfig();
    const QString kit = config ? config->kitName() : QString();
    if (kit != QLatin1String("Editor") && kit != QLatin1String("Terminal"))
        return QVariant();
    // A reference, so takeFirst below changes the stored history itself.
    QList<QVariantMap>& entries = config->historyRecord("recent").entries;
    if (entries.isEmpty())
        return QVariant();
    QVariantMap entry;
    if (url.isEmpty()) {
        entry = entries.takeFirst();
    } else {
        // Addresses are stored as UTF-8 bytes and must match exactly; samePath isn't used here.
        const QByteArray wanted = url.toUtf8();
        auto it = std::find_if(entries.cbegin(), entries.cend(), [&](const QVariantMap& e) {
            return e.value(QStringLiteral("url")).toByteArray() == wanted;
        });
        if (it == entries.cend())
            return QVariant();
        entry = *it;
    }
    const QString address = QString::fromUtf8(entry.value(QStringLiteral("url")).toByteArray());
    const QVariant tab = entry.value(QStringLiteral("tab"));
    KitView* view = openUrl(address, nullptr, active, QString::number(tab.isValid() ? tab.toInt() : -1));
    if (!view)
        return QVariant();
    view->viewWidget()->setProperty("History", entry.value(QStringLiteral("data")).toByteArray());
    return kitViewToVariant(view);
}

QStringList KitWindow::recentUrls() const
{
    // kitConfig() can't be called on a const window, hence the cast.
    CKitConfig* config = const_cast<KitWindow*>(this)->kitConfig();
    return config ? config->recentUrls() : QStringList();
}

void KitWindow::clearRecentUrls()
{
    if (CKitConfig* config = kitConfig())
        config->historyRecord("recent").entries.clear();
}

// Follows the order of groups() and then the tabs; an address open in two views appears twice.
QStringList KitWindow::openedUrls() const
{
    QStringList urls;
    for (KitGroup* group : groups()) {
        for (int i = 0; i < group->count(); ++i) {
            if (KitView* view = group->viewAt(i))
                urls.append(view->url());
        }
    }
    return urls;
}

void KitWindow::activateNextView()
{
    if (KitView* view = adjacentView(true))
        view->activate();
}

void KitWindow::activatePreviousView()
{
    if (KitView* view = adjacentView(false))
        view->activate();
}

void KitWindow::closeView(KitView* view, bool force)
{
    if (!view)
        view = currentView(true);
    if (view)
        view->close(force);
}

void KitWindow::closeAllViews()
{
    // The list is complete before the first view closes, so closing doesn't disturb the walk.
    for (KitView* view : views(kitName(), false))
        view->close(false);
}

void KitWindow::closeAllViewsButActive()
{
    // If there is no current view this is null, and all listed views are closed.
    KitView* active = currentView(true);
    for (KitView* view : views(kitName(), false)) {
        if (view != active)
            view->close(false);
    }
}

void KitWindow::gotoAddressBar()
{
    KitGroup* group = currentGroup();
    auto* bar = group ? group->findChild<AddressBar*>() : nullptr;
    if (!bar)
        return;
    bar->edit()->setEditMode(true);
    bar->edit()->setFocus(Qt::OtherFocusReason);
}

// Reports a change of the current view just once, however many events lead here. When the last
// view goes, viewActivated is sent with null, so receivers have to cope with that.
void KitWindow::checkCurrentView()
{
    KitGroup* group = currentGroup();
    KitView* view = group ? group->currentView(true) : nullptr;
    QWidget* widget = view ? view->viewWidget() : nullptr;
    if (widget == m_lastActiveView)
        return;
    // Stored before the signal, so a receiver that causes another check doesn't trigger a second
    // report.
    m_lastActiveView = widget;
    emit viewActivated(view);
}

// Moving the focus between two widgets of one view sends nothing. Between two views, the loss is
// reported before the gain.
void KitWindow::focusChanged(QWidget* old, QWidget* now)
{
    // Only this window's views: each kit window reports its own.
    KitView* lost = old && isAncestorOf(old) ? viewAround(old) : nullptr;
    KitView* got = now && isAncestorOf(now) ? viewAround(now) : nullptr;
    if (lost && lost != got)
        emit viewLostFocus(lost);
    if (got && got != lost)
        emit viewGotFocus(got);
    const QPointer<QWidget> guard(now);
    // Put off until control returns to the event loop, when the focus change is complete. The
    // guard turns null if the widget is deleted by then, and the status message is refreshed only
    // for a widget inside this window.
    QTimer::singleShot(0, this, [this, guard] {
        checkCurrentView();
        if (guard && isAncestorOf(guard))
            refreshStatusMessage(QString(), Orsk::NormalMessage);
    });
}
