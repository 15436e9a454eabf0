// The kit window's groups and views: look-ups, opening and the focus.
#include "kit/KitWindow.h"

#include "kit/KitFactories.h"
#include "kit/KitGroup.h"
#include "kit/KitView.h"
#include "platform/PathIdentity.h"
#include "widgets/TabGroup.h"

#include <QApplication>
#include <QSplitter>

KitGroup* KitWindow::currentGroup() const
{
    if (m_refreshingGroup)
        return m_refreshingGroup;
    const QList<KitGroup*> all = groups();
    QWidget* focus = QApplication::focusWidget();
    for (KitGroup* group : all) {
        if (focus && group->isAncestorOf(focus))
            return group;
    }
    for (KitGroup* group : all) {
        if (m_lastActiveView && group->isAncestorOf(m_lastActiveView))
            return group;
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
    if (KitGroup* group = currentGroup())
        group->focusCurrentView();
}

QList<KitView*> KitWindow::views(const QString& typeName, bool load)
{
    QList<KitView*> list;
    for (KitGroup* group : groups())
        list += group->views(typeName, load);
    return list;
}

QList<KitView*> KitWindow::findViews(const QString& typeName, const QString& url)
{
    QList<KitView*> list;
    const QString wanted = url.trimmed();
    for (KitView* view : views(typeName, false)) {
        if (view->hasUrl() && samePath(view->url(), wanted))
            list.append(view);
    }
    return list;
}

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

KitView* KitWindow::addView(const QString& url, KitGroup* group, bool active, bool load)
{
    KitView* view = group ? createBoundView(url) : nullptr;
    if (!view)
        return nullptr;
    group->insertView(view, -1, active);
    if (active && load)
        view->ensureLoaded();
    return view;
}

KitView* KitWindow::openUrl(const QString& url, KitGroup* group, bool active, const QString& position)
{
    if (!group)
        group = currentGroup();
    if (!group)
        return nullptr;
    const QString address = url.trimmed();
    if (m_shareViews && !address.isEmpty()) {
        const QList<KitView*> showing = findViews(QString(), address);
        if (!showing.isEmpty()) {
            if (active)
                showing.first()->activate();
            return showing.first();
        }
    }
    KitView* view = acceptUrl(address) ? createBoundView(address) : nullptr;
    if (!view)
        return nullptr;
    group->insertView(view, group->tabGroup()->insertIndex(position), active);
    if (active) {
        view->ensureLoaded();
        group->focusCurrentView();
    }
    return view;
}

void KitWindow::open(const QStringList& urls, KitGroup* group)
{
    for (int i = 0; i < urls.size(); ++i)
        openUrl(urls.at(i), group, i == urls.size() - 1, QStringLiteral("Last"));
}

void KitWindow::focusChanged(QWidget* old, QWidget* now)
{
    auto viewAround = [this](QWidget* widget) -> KitView* {
        for (QWidget* w = widget; w && w != this; w = w->parentWidget()) {
            if (KitView* view = kitViewOf(w))
                return view;
        }
        return nullptr;
    };
    KitView* lost = old && isAncestorOf(old) ? viewAround(old) : nullptr;
    KitView* got = now && isAncestorOf(now) ? viewAround(now) : nullptr;
    if (lost == got)
        return;
    if (lost)
        emit viewLostFocus(lost);
    if (got) {
        m_lastActiveView = got->viewWidget();
        emit viewGotFocus(got);
    }
}
