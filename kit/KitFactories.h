#pragma once
// The one place that knows view and pane classes by name. View and pane classes register a
// maker once (at start-up, or in a test); the kit window asks for them by type or name only.

#include <QString>

#include <functional>

class KitDock;
class MainWindow;
class KitGroup;
class KitPane;
class KitView;
class KitWindow;

// Makes the kit window of a kit tab in window (its parent until the tab takes it).
using KitWindowMaker = std::function<KitWindow*(MainWindow* window)>;
// Makes a view for type in window (its parent until a group takes it); null when it cannot.
using KitViewMaker = std::function<KitView*(const QString& type, KitWindow* window)>;
// Makes a pane with the given object name for window; null when it cannot.
using KitPaneMaker = std::function<KitPane*(KitWindow* window)>;

// name is a kit name as the main window's tabs and reopen histories spell it ("Editor"), compared
// exactly. A second registration replaces the first; a null maker removes it. The kits register
// themselves at start-up, so the frame never names a kit class.
void registerKitWindow(const QString& name, KitWindowMaker maker);
// A new kit window of a registered name; null for a null window or a name nobody registered.
KitWindow* createKitWindow(const QString& name, MainWindow* window);

// type is a view type ("Editor", compared exactly) or, when it is "::", every type that begins
// with "::". A second registration of a type replaces the first; a null maker removes it.
void registerKitView(const QString& type, KitViewMaker maker);
// objectName is a pane object name ("SearchPane"); with a kit name ("Editor") the pane is made
// only in windows of that kit, without one in every kit's window. A null maker removes the name.
void registerKitPane(const QString& objectName, KitPaneMaker maker, const QString& kitName = QString());

// Each gives null for a null window.
KitGroup* createKitGroup(KitWindow* window, bool shareViews);
// A new lazy view of a registered type, on a configuration of its own; null for other types.
KitView* createKitView(const QString& type, KitWindow* window);
// A new view of view's kind that shares its document (a split view), with its icon and path;
// the clone of a lazy view is lazy too and shares the document once either of them is shown.
KitView* cloneKitView(KitView* view, KitWindow* window);
KitDock* createKitDock(KitWindow* window);
// The window's pane of that name when it has one, else a new lazy, hidden pane of a registered
// name; null for names nobody registered.
KitPane* createKitPane(KitWindow* window, const QString& name);

// "Pane" appended unless already there, first letter upper-cased: "search" gives "SearchPane".
QString paneObjectName(const QString& name);
