#pragma once
// How kit windows, groups, docks, panes and views travel between C++ and scripts: as QVariants
// holding typed object pointers, which the script engine shows as the objects themselves.
// Values coming back from a script hold a plain QObject pointer, so every reader accepts any
// pointer to a QObject and checks the object's class.

#include <QVariant>

class KitGroup;
class KitPane;
class KitView;
class KitWindow;

// Registers, once per process, the frame's pointer and enumeration types that scripts receive and
// pass. Each kit, view and pane class outside the frame registers its own pointer type where it
// registers its maker.
void registerScriptTypes();

// A KitGroup* value (holding null for a null group).
QVariant kitGroupToVariant(KitGroup* group);
// The group a value holds; null for anything else.
KitGroup* kitGroupFromVariant(const QVariant& value);
// The kit window as a pointer of its own class (EditorWindow* for an editor kit), or of the
// nearest registered base class; invalid for null.
QVariant kitWindowToVariant(KitWindow* kit);
// The kit window a value holds; null for anything else.
KitWindow* kitWindowFromVariant(const QVariant& value);
// The pane as a pointer of its own class (OutputPane* for the output pane), or of the nearest
// registered base class; invalid for null.
QVariant kitPaneToVariant(KitPane* pane);
// The pane a value holds; null for anything else.
KitPane* kitPaneFromVariant(const QVariant& value);
// The view's widget as a pointer of its own class, or of the nearest base class below QWidget
// whose pointer type is registered (EditorView* for an editor view); invalid for null or when
// no such class has a registered pointer type.
QVariant kitViewToVariant(KitView* view);
// The view whose widget a value holds; null for anything else.
KitView* kitViewFromVariant(const QVariant& value);
