/*
 * Fills and labels menus just before they show and puts them back after they hide.
 * prepareMenuToShow adds the entries of each placeholder action in front of it, expands variables
 * and appends key texts; restoreMenuAfterHide takes those entries out and resets the texts. The
 * two share state through action properties: "oldText" holds the text to go back to, and "dynamic"
 * is true on a placeholder but holds the placeholder's pointer on an entry made for it. The other
 * functions refresh action states, look up a tool's keys, find a pane and install event filters.
 */
#include "kit/ActionPresentation.h"

#include "services/CGlobalConfig.h"
#include "base/Mnemonic.h"
#include "services/Orsk.h"
#include "services/SuperAction.h"
#include "services/SuperKeymap.h"
#include "services/Tools.h"
#include "services/VariableExpander.h"
#include "kit/KitGroup.h"
#include "kit/KitPane.h"
#include "kit/KitView.h"
#include "kit/KitWindow.h"
#include "kit/MainWindow.h"
#include "view/TextView.h"

#include <QAction>
#include <QHash>
#include <QMenu>
#include <QToolButton>
#include <QWidgetAction>

namespace {

const char* const oldTextProperty = "oldText";
const char* const dynamicProperty = "dynamic";

bool isPlaceholder(QAction* action)
{
    const QVariant dynamic = action->property(dynamicProperty);
    return dynamic.type() == QVariant::Bool && dynamic.toBool();
}

QAction* placeholderOf(QAction* entry)
{
    const QVariant dynamic = entry->property(dynamicProperty);
    return dynamic.canConvert<QAction*>() && dynamic.type() != QVariant::Bool ? dynamic.value<QAction*>() : nullptr;
}

// Both steps may remember a text, and the first wins: if "A" expands to "B" and the key is F5, the
// entry reads "B", a tab and "F5", while "A" is remembered. QMenu draws what follows the tab as
// the shortcut.
void decorate(MainWindow* window, QAction* entry, const KeyCodes& keys)
{
    const QString text = entry->text();
    const QString expanded = VariableExpander(window).expand(text);
    if (expanded != text) {
        entry->setText(expanded);
        rememberOldText(entry, text);
    }
    const QString keyText = keySequenceDisplayText(keys);
    if (!keyText.isEmpty()) {
        const QString plain = entry->text();
        entry->setText(QStringLiteral("%1\t%2").arg(plain, keyText));
        rememberOldText(entry, plain);
    }
}

QMenu* outermostMenu(QMenu* menu)
{
    QMenu* outermost = menu;
    // Goes on past widgets that are not menus, up to the last parent, so a menu nested in another
    // menu's widget still finds the outer one.
    for (QWidget* w = menu; w; w = w->parentWidget()) {
        if (auto* m = qobject_cast<QMenu*>(w))
            outermost = m;
    }
    return outermost;
}

} // namespace

void rememberOldText(QAction* action, const QString& text)
{
    if (!action->property(oldTextProperty).isValid())
        action->setProperty(oldTextProperty, text);
}

KeyCodes toolKeySequence(QAction* entry, const QString& scheme)
{
    CGlobalConfig* config = CGlobalConfig::instance();
    if (!entry || !config || !config->tools())
        return KeyCodes();
    const QString entryName = withoutMnemonic(entry->text());
    // The first tool with this name and scheme decides, even if its shortcut is empty. Names are
    // compared without mnemonics.
    for (const ToolPtr& tool : *config->tools()) {
        if (withoutMnemonic(tool->name()) == entryName && tool->string("scheme") == scheme)
            return parseKeySequence(tool->string("shortcut"), false);
    }
    return KeyCodes();
}

void prepareMenuToShow(MainWindow* window, QMenu* menu)
{
    if (!window || !menu)
        return;
    // Without a kit window the menu is still filled, with normal mode, no key filter and an empty
    // kit name.
    KitWindow* kit = window->activeKit().value<KitWindow*>();
    const int mode = kit ? kit->keyMode() : int(Orsk::NormalMode);
    SuperAction* registry = window->actions();
    SuperKeymap* keymap = window->keymap();
    // Tools of a scheme show their keys only while a view of that scheme is active.
    KitView* view = kit ? kit->currentView(false) : nullptr;
    auto* text = view ? qobject_cast<TextView*>(view->viewWidget()) : nullptr;
    const QString activeScheme = text ? text->scheme() : QString();
    SuperKeymap::KeyFilter usableKeys;
    if (kit)
        usableKeys = [kit](int code) { return kit->keyReachesCommands(code); };
    const QString kitName = kit ? kit->kitName() : QString();
    // actions() returns a copy of the list, so entries inserted during the loop are not visited
    // and not decorated twice.
    for (QAction* action : menu->actions()) {
        if (isPlaceholder(action)) {
            if (!registry)
                continue;
            const QByteArray id = registry->idOf(action);
            const QList<QAction*> entries = registry->dynamicActions(action);
            QHash<QString, QMenu*> submenus;
            for (QAction* entry : entries) {
                if (auto* widgetAction = qobject_cast<QWidgetAction*>(entry)) {
                    QObject::connect(widgetAction, &QAction::triggered, outermostMenu(menu), &QMenu::close);
                } else {
                    // A tool's key shows only where it starts the tool: the keymap's own
                    // bindings come first.
                    KeyCodes keys;
                    // Read before decorate() changes it, since the keymap is asked for the tool by
                    // this text.
                    const QString tool = entry->text();
                    if (keymap && id == "Tool.ExternalToolList")
                        keys = keymap->keysForTool(tool, QString(), mode, usableKeys, kitName);
                    else if (keymap && id == "Tool.SchemeToolList" && !activeScheme.isNull())
                        keys = keymap->keysForTool(tool, activeScheme, mode, usableKeys, kitName);
                    decorate(window, entry, keys);
                }
                const QString submenuTitle = entry->property("submenu").toString();
                if (submenuTitle.isEmpty()) {
                    menu->insertAction(action, entry);
                    continue;
                }
                // One submenu per title: the hash gives a null pointer for a new title, which is
                // filled in here.
                QMenu*& submenu = submenus[submenuTitle];
                if (!submenu) {
                    submenu = new QMenu(submenuTitle, menu);
                    QAction* opener = submenu->menuAction();
                    // Goes as the other entries go when the menu hides, and takes its entries along.
                    opener->setProperty("dynamic", QVariant::fromValue(action));
                    QObject::connect(opener, &QObject::destroyed, submenu, &QObject::deleteLater);
                    menu->insertAction(action, opener);
                }
                // As a child of the submenu the entry is deleted with it; restoreMenuAfterHide
                // meets only the opener in the outer menu.
                entry->setParent(submenu);
                submenu->addAction(entry);
            }
            continue;
        }
        if (placeholderOf(action))
            continue; // an entry left from an earlier opening is on its way out
        decorate(window, action, keymap ? keymap->keysForAction(action, mode, usableKeys, kitName) : KeyCodes());
        if (registry)
            registry->updateState(action);
    }
}

void restoreMenuAfterHide(QMenu* menu)
{
    if (!menu)
        return;
    for (QAction* action : menu->actions()) {
        if (placeholderOf(action)) {
            // Taken out at once, so opening the menu again before it is deleted shows no copy.
            menu->removeAction(action);
            // Deleted later because a QMenu hides before it triggers the chosen action, which may
            // be this one.
            action->deleteLater();
            continue;
        }
        const QVariant oldText = action->property(oldTextProperty);
        if (oldText.isValid())
            action->setText(oldText.toString());
    }
}

void refreshActionStates(QWidget* widget)
{
    MainWindow* window = findMainWindow(widget);
    SuperAction* registry = window ? window->actions() : nullptr;
    if (!registry)
        return;
    // A popup of a group's toolbar is evaluated with that group as the current one.
    KitWindow* kit = findKitWindow(widget);
    KitGroup* group = nullptr;
    for (QObject* o = widget; o && !group; o = o->parent())
        group = qobject_cast<KitGroup*>(o);
    if (kit && group)
        kit->setRefreshingGroup(group);
    for (QAction* action : widget->findChildren<QAction*>())
        registry->updateState(action);
    // findChildren finds only objects owned below the widget, while a button's default action may
    // belong to something else, so the buttons are asked too.
    for (QToolButton* button : widget->findChildren<QToolButton*>()) {
        if (QAction* action = button->defaultAction())
            registry->updateState(action);
    }
    // Clears the group set above, so later evaluations do not take it for the current one.
    if (kit && group)
        kit->setRefreshingGroup(nullptr);
}

KitPane* findKitPane(QObject* object)
{
    // The object itself counts, and a null object gives null.
    for (QObject* o = object; o; o = o->parent()) {
        if (auto* pane = qobject_cast<KitPane*>(o))
            return pane;
    }
    return nullptr;
}

void installToolButtonEventFilters(QObject* filter, QWidget* widget)
{
    if (!filter || !widget)
        return;
    // Only buttons present now get the filter. A second call with the same filter does not make it
    // run twice, since Qt moves it to the front instead.
    for (QToolButton* button : widget->findChildren<QToolButton*>())
        button->installEventFilter(filter);
}
