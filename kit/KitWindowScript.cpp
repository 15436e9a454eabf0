// The shorter forms of the kit window's script methods: each calls the longest with its defaults.
#include "kit/KitWindow.h"

#include "kit/KitDock.h"
#include "kit/KitGroup.h"
#include "kit/KitView.h"
#include "kit/ScriptConversions.h"

#include <QMetaType>

#include <utility>

namespace {

// Scripts hand groups, docks and windows back to these methods; the engine converts a script
// object to such a parameter only for registered pointer types.
void registerKitScriptTypes()
{
    qRegisterMetaType<KitWindow*>();
    qRegisterMetaType<KitGroup*>();
    qRegisterMetaType<KitDock*>();
    // Not a pointer, but splitGroup and splitView take it as a parameter too.
    qRegisterMetaType<Qt::Orientation>();
}
// Runs the registration while the program or library is being loaded, so no window has to call it
// before scripts use these methods.
Q_CONSTRUCTOR_FUNCTION(registerKitScriptTypes)

} // namespace

// The number isn't checked here: addPaneTo finds no splitter for one that names no area and gives
// up. A rowDock of -1 asks for a new dock.
void KitWindow::addPane(const QString& name, int dockArea, int rowDock)
{
    addPaneTo(name, DockArea(dockArea), rowDock);
}

void KitWindow::addPane(const QString& name, int dockArea)
{
    addPane(name, dockArea, -1);
}

// A null dock stands for the one with the focus. Unlike the forms with an area, this makes no
// dock, and nothing happens when the focus is in none.
void KitWindow::addPane(const QString& name)
{
    addPane(name, static_cast<KitDock*>(nullptr));
}

void KitWindow::removePane(const QString& name)
{
    removePane(name, nullptr);
}

void KitWindow::togglePane(const QString& name)
{
    togglePane(name, nullptr);
}

void KitWindow::closeGroup()
{
    closeGroup(nullptr);
}

bool KitWindow::canCloseGroup() const
{
    return canCloseGroup(nullptr);
}

KitGroup* KitWindow::splitGroup(Qt::Orientation orientation, KitGroup* group)
{
    return splitGroup(orientation, group, true);
}

KitGroup* KitWindow::splitGroup(Qt::Orientation orientation)
{
    return splitGroup(orientation, nullptr, true);
}

// An empty pattern means the current view. Otherwise the first match is returned, but
// views(pattern) loads every match on the way, so a broad pattern can be costly. An invalid
// QVariant says that nothing matched.
QVariant KitWindow::view(const QString& pattern)
{
    if (pattern.isEmpty())
        return kitViewToVariant(currentView(true));
    const QVariantList found = views(pattern);
    return found.isEmpty() ? QVariant() : found.first();
}

QVariant KitWindow::view()
{
    return view(QString());
}

// An empty pattern lets every view of the kit's own type through, and each one is loaded.
QVariantList KitWindow::views()
{
    return views(QString());
}

QVariant KitWindow::splitView(Qt::Orientation orientation)
{
    return splitView(orientation, nullptr);
}

void KitWindow::closeView(KitView* view)
{
    closeView(view, false);
}

void KitWindow::closeView()
{
    closeView(nullptr, false);
}

QVariant KitWindow::open(const QString& url, bool active, const QString& index)
{
    return open(url, active, index, nullptr);
}

QVariant KitWindow::open(const QString& url, bool active)
{
    return open(url, active, QStringLiteral("Last"), nullptr);
}

QVariant KitWindow::open(const QString& url)
{
    return open(url, true, QStringLiteral("Last"), nullptr);
}

// An empty address asks for an untitled view, so every call makes a new one, even when views are
// shared.
QVariant KitWindow::open()
{
    return open(QString(), true, QStringLiteral("Last"), nullptr);
}

// Needs an existing group: without one nothing opens, whereas the single-address forms create a
// group.
void KitWindow::open(const QStringList& urls)
{
    open(urls, nullptr);
}

QVariant KitWindow::reopen(const QString& url)
{
    return reopen(url, true);
}

// An empty address takes the first entry out of the history, so repeated calls walk back through
// it.
QVariant KitWindow::reopen()
{
    return reopen(QString(), true);
}

// Repeats each view signal through its overload of the same name that carries a script value. Call
// it once per window, since every call adds another set of connections and scripts would hear each
// signal again.
void KitWindow::forwardViewSignalsToScripts()
{
    using Signal = void (KitWindow::*)(KitView*);
    using ScriptSignal = void (KitWindow::*)(const QVariant&);
    // The declared pair type selects the overload on each side; with auto the names would be
    // ambiguous.
    const std::pair<Signal, ScriptSignal> pairs[] = {
        {&KitWindow::viewClosing, &KitWindow::viewClosing},
        {&KitWindow::viewClosed, &KitWindow::viewClosed},
        {&KitWindow::viewActivated, &KitWindow::viewActivated},
        {&KitWindow::viewGotFocus, &KitWindow::viewGotFocus},
        {&KitWindow::viewLostFocus, &KitWindow::viewLostFocus},
    };
    for (const auto& pair : pairs) {
        // Copied so that the lambda owns the member pointer; the table is gone when the signals
        // arrive.
        const ScriptSignal scriptSignal = pair.second;
        connect(this, pair.first, this, [this, scriptSignal](KitView* view) {
            emit(this->*scriptSignal)(kitViewToVariant(view));
        });
    }
}
