#pragma once
#include "services/Key.h"

#include <QByteArray>
#include <QString>

class KitPane;
class MainWindow;
class QAction;
class QMenu;
class QObject;
class QWidget;

// How the actions of a main window's registry are shown in menus, toolbars and popups.

// Before a menu of window opens: placeholders expand into their entries (inserted before the
// placeholder), variable references in texts are expanded, each entry's key binding is shown
// after a tab, and states are refreshed. Texts changed here are kept in "oldText".
void prepareMenuToShow(MainWindow* window, QMenu* menu);
// After the menu closed: the entries made from placeholders go, changed texts come back.
void restoreMenuAfterHide(QMenu* menu);

// Stores text as the action's "oldText" unless it has one already.
void rememberOldText(QAction* action, const QString& text);

// The key pattern of the tool behind a tool-list entry: the "shortcut" of the first tool whose
// name (without its mnemonic marker) equals the entry's text and whose scheme is scheme.
KeyCodes toolKeySequence(QAction* entry, const QString& scheme);

// Re-evaluates the state of every action below widget (and the default action of every tool
// button) through the registry of widget's main window.
void refreshActionStates(QWidget* widget);
// The nearest pane at or above object; null when none.
KitPane* findKitPane(QObject* object);
// Installs filter as event filter on every tool button below widget.
void installToolButtonEventFilters(QObject* filter, QWidget* widget);
