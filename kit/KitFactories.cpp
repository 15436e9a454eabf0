/*
 * Keeps three process-wide tables of maker functions, for windows, views and panes, and builds
 * objects by looking a maker up by name. Registering fills or clears an entry; creating returns
 * null when no maker is found. Groups and docks are constructed directly, and a new group's tab
 * requests are wired to its window here. Cloning uses the same view lookup, then lets the copy
 * share the source's document or wait to share it.
 */
#include "kit/KitFactories.h"

#include "kit/KitDock.h"
#include "kit/KitGroup.h"
#include "kit/KitPane.h"
#include "kit/KitView.h"
#include "kit/KitWindow.h"

#include <QHash>
#include <QWidget>

namespace {

struct PaneEntry
{
    KitPaneMaker maker;
    QString kitName; // empty: every kit
};

QHash<QString, KitWindowMaker>& windowMakers()
{
    // Built on first use, so a registration that runs during static initialisation elsewhere still
    // finds a constructed table.
    static QHash<QString, KitWindowMaker> makers;
    return makers;
}

QHash<QString, KitViewMaker>& viewMakers()
{
    static QHash<QString, KitViewMaker> makers;
    return makers;
}

QHash<QString, PaneEntry>& paneMakers()
{
    static QHash<QString, PaneEntry> makers;
    return makers;
}

} // namespace

void registerKitWindow(const QString& name, KitWindowMaker maker)
{
    if (maker)
        windowMakers().insert(name, std::move(maker));
    else
        windowMakers().remove(name);
}

KitWindow* createKitWindow(const QString& name, MainWindow* window)
{
    if (!window)
        return nullptr;
    // An unknown name yields an empty std::function, which tests false below. Calling a copy keeps
    // the maker alive even if the table changes while it runs.
    const KitWindowMaker maker = windowMakers().value(name);
    return maker ? maker(window) : nullptr;
}

void registerKitView(const QString& type, KitViewMaker maker)
{
    if (maker)
        viewMakers().insert(type, std::move(maker));
    else
        viewMakers().remove(type);
}

void registerKitPane(const QString& objectName, KitPaneMaker maker, const QString& kitName)
{
    if (maker)
        paneMakers().insert(objectName, {std::move(maker), kitName});
    else
        paneMakers().remove(objectName);
}

KitGroup* createKitGroup(KitWindow* window, bool shareViews)
{
    if (!window)
        return nullptr;
    auto* group = new KitGroup(window, shareViews);
    // The window is the context object of both connections, so they end with it and the captured
    // pointer is not used after that.
    QObject::connect(group, &KitGroup::tabAddRequested, window,
                     [window](KitGroup* g) { window->openUrl(QString(), g, true, QStringLiteral("Last")); });
    QObject::connect(group, &KitGroup::tabCloseRequested, window, [window](KitView* view) {
        // The group sends null when the tab's page is no view; the current view is closed instead.
        if (!view)
            view = window->currentView(true);
        if (view)
            view->close(false);
    });
    return group;
}

KitView* createKitView(const QString& type, KitWindow* window)
{
    if (!window)
        return nullptr;
    // All "::" types share one entry, but the maker gets the full type: "::Find Result" is looked
    // up as "::" and passed on unchanged.
    const QString key = type.startsWith(QLatin1String("::")) ? QStringLiteral("::") : type;
    const KitViewMaker maker = viewMakers().value(key);
    return maker ? maker(type, window) : nullptr;
}

KitView* cloneKitView(KitView* view, KitWindow* window)
{
    if (!view || !window)
        return nullptr;
    const QString type = isInternalViewUrl(view->url()) ? QStringLiteral("::Find Result") : view->typeName();
    KitView* clone = createKitView(type, window);
    if (!clone)
        return nullptr;
    if (view->isLazy()) {
        // The source holds no document yet: the clone waits as well, and whichever of them is
        // shown first reads the file and the other shares that document when it is shown.
        clone->setMayShare(view->mayShare());
        if (!clone->bindUrl(view->url()))
            clone->setState(QStringLiteral("Error"));
    } else {
        // Not lazy while it attaches: a lazy view would not take the document it shares.
        clone->setLazy(false);
        clone->shareWith(view);
    }
    clone->viewWidget()->setWindowIcon(view->viewWidget()->windowIcon());
    clone->viewWidget()->setWindowFilePath(view->viewWidget()->windowFilePath());
    return clone;
}

KitDock* createKitDock(KitWindow* window)
{
    return window ? new KitDock(window) : nullptr;
}

KitPane* createKitPane(KitWindow* window, const QString& name)
{
    if (!window)
        return nullptr;
    const QString objectName = paneObjectName(name);
    // Asking twice gives the same pane, provided the maker placed it below window, where findChild
    // looks.
    if (auto* existing = window->findChild<KitPane*>(objectName))
        return existing;
    const auto it = paneMakers().constFind(objectName);
    if (it == paneMakers().constEnd() || (!it->kitName.isEmpty() && it->kitName != window->kitName()))
        return nullptr;
    KitPane* pane = it->maker(window);
    if (!pane)
        return nullptr;
    pane->setObjectName(objectName);
    pane->setLazy(true);
    pane->hide();
    pane->setupTitle();
    QObject::connect(pane, &KitPane::hideRequest, window, [window, objectName] { window->setPaneVisible(objectName, false); });
    QObject::connect(pane, &KitPane::focusViewRequest, window, [window] { window->focusCurrentView(); });
    return pane;
}

QString paneObjectName(const QString& name)
{
    // The suffix test is case-sensitive: "searchPane" becomes "SearchPane", but "searchpane"
    // becomes "SearchpanePane". An empty name becomes "Pane".
    QString objectName = name.endsWith(QLatin1String("Pane")) ? name : name + QStringLiteral("Pane");
    if (!objectName.isEmpty())
        objectName[0] = objectName.at(0).toUpper();
    return objectName;
}
