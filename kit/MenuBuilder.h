#pragma once
#include <QByteArray>
#include <QList>
#include <QSet>

class CKitConfig;
class KitWindow;
class QMenu;
class QMenuBar;
class QToolBar;
class QWidget;
class StatusBar;
struct ActionItem;
struct ActionNode;

// The top-level tree of that name (names compared byte for byte), or null.
const ActionNode* findActionTree(const ActionNode& forest, const QByteArray& name);

// Builds menus and toolbars from a kit's menu and toolbar trees. Menus show the shared actions
// of the main window's registry; toolbars and grid popups show copies that run them. Every
// widget is owned by the parent it was built for.
class MenuBuilder
{
public:
    explicit MenuBuilder(CKitConfig* config);

    // A menu from a tree node; null when parent is in no main window or there is no
    // configuration. A submenu node without children stands for the top-level menu tree of
    // its name (without mnemonic marker and a trailing "...").
    QMenu* buildMenu(const ActionNode& node, QWidget* parent);
    // The menu of the top-level menu tree of that name; an empty menu titled name when there is
    // none; null for an empty name.
    QMenu* menu(const QByteArray& name, QWidget* parent);
    // The toolbars of the top-level toolbar tree of that name; nested toolbars come before the
    // toolbar that names them, and a toolbar left empty is dropped.
    QList<QToolBar*> toolBars(const QByteArray& name, QWidget* parent);
    // The kit window's menu bar "MenuBar": the submenus of the menu tree "Kit".
    QMenuBar* buildMenuBar(KitWindow* window);

private:
    // referenced: the top-level trees whose items are being added, so a tree that refers back
    // to one of them stays empty instead of recursing for ever.
    QMenu* buildMenu(const ActionNode& node, QWidget* parent, QSet<QByteArray>& referenced);
    void addGridPopupButton(QToolBar* toolBar, const ActionItem& item, QWidget* parent);

    CKitConfig* m_config = nullptr;
    // Toolbar trees being built, so a tree that names itself is not built again.
    QSet<QByteArray> m_toolBarsInProgress;
};

// Fills the status bar from the kit's status-bar configuration on the next turn of the event
// loop.
void populateStatusBarLater(StatusBar* statusBar, CKitConfig* config);
