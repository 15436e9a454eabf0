/*
 * Turns the action trees of the kit configuration into menus, a menu bar, toolbars and grid
 * popups, and fills the status bar. Trees are looked up by name and walked recursively, with each
 * node's kind deciding which widget or action it becomes. As trees may refer to each other by
 * name, menus and toolbars both remember the names being expanded, which ends cycles. The builders
 * find the main window and its action registry through the parent widget, so that parent must
 * already sit below a main window. Grid popups are built when their button is checked, and status
 * bar items are added once control is back in the event loop.
 */
#include "kit/MenuBuilder.h"

#include "base/Mnemonic.h"
#include "services/SuperAction.h"
#include "theme/ThemeChangeEvent.h"
#include "theme/ThemeIcons.h"
#include "kit/ActionPresentation.h"
#include "kit/CKitConfig.h"
#include "kit/KitWindow.h"
#include "kit/MainWindow.h"
#include "widgets/AddressBar.h"
#include "widgets/FilterEdit.h"
#include "widgets/PopupWidget.h"
#include "widgets/StatusBar.h"

#include <QAction>
#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QToolBar>
#include <QLayout>
#include <QToolButton>

namespace {

// Where a tool-bar popup balloon goes: above its button, right edges aligned.
constexpr int popupAlignRight = 0;
constexpr int popupAbove = 3;

// Config text is looked up at run time in the QObject translation context; text without a
// translation comes back unchanged.
QString translated(const QByteArray& text)
{
    return QObject::tr(text.constData());
}

QLabel* menuFontLabel(const QByteArray& text, QWidget* parent)
{
    auto* label = new QLabel(translated(text), parent);
    label->setFont(QApplication::font("QMenu"));
    return label;
}

// Builds the grid popup of a checked popup button (see MenuBuilder::toolBars).
void showGridPopup(CKitConfig* config, QToolButton* button, QAction* action)
{
    KitWindow* kit = findKitWindow(button);
    MainWindow* window = findMainWindow(button);
    SuperAction* registry = window ? window->actions() : nullptr;
    if (!kit || !registry || !config)
        return;
    // Popup and Columns are the properties that addGridPopupButton set on the action. An unknown
    // tree name opens nothing.
    const ActionNode* tree = findActionTree(config->toolBarTree(), action->property("Popup").toByteArray());
    if (!tree)
        return;
    const int columns = int(action->property("Columns").toUInt());

    // Built inside the popup from the start, so the buttons' menus find the main window.
    auto* popup = new PopupWidget(button);
    popup->setObjectName(QStringLiteral("ToolBarPopup"));
    auto* container = new QWidget(popup);
    auto* grid = new QGridLayout(container);
    int row = 0;
    int column = 0;
    int placed = 0;
    for (const ActionNode& child : tree->children) {
        const ActionItem& item = child.item;
        const int span = item.columns();
        const bool separator = item.kind() == ActionItem::Separator;
        // An action or spacer wraps when its span no longer fits, and a separator wraps when the
        // row has been started. With 4 columns and column at 3, a span of 2 needs 5 and moves to
        // the next row.
        if ((separator && column != 0) || (!separator && columns < span + column)) {
            ++row;
            column = 0;
        }
        QWidget* cell = nullptr;
        int cellSpan = span;
        switch (item.kind()) {
        case ActionItem::Separator:
            if (!item.name.isEmpty()) {
                cell = menuFontLabel(item.name, container);
            } else {
                auto* line = new QFrame(container);
                line->setFrameShape(QFrame::HLine);
                line->setFrameShadow(QFrame::Sunken);
                cell = line;
            }
            // Filling the whole row leaves column equal to columns, so a following item with a
            // span of at least 1 starts a new row.
            cellSpan = columns;
            break;
        case ActionItem::Spacer:
            cell = new QWidget(container);
            cellSpan = 1;
            break;
        case ActionItem::Action: {
            QAction* copy = registry->toolBarAction(item.name);
            if (!copy)
                break;
            auto* cellButton = new QToolButton(container);
            // The button owns its copy of the action, so deleting the popup deletes the copies
            // too.
            copy->setParent(cellButton);
            cellButton->setAutoRaise(true);
            // A click on a cell does not take the keyboard focus for the button, which matters to
            // actions that work on the focused widget.
            cellButton->setFocusPolicy(Qt::NoFocus);
            cellButton->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
            cellButton->setToolButtonStyle(Qt::ToolButtonStyle(item.buttonStyle()));
            cellButton->setDefaultAction(copy);
            if (item.hasMenu()) {
                // The cell button is the menu's parent, and through the popup it leads up to the
                // main window that the builder looks for.
                if (QMenu* menu = MenuBuilder(config).menu(item.menu, cellButton)) {
                    cellButton->setMenu(menu);
                    cellButton->setPopupMode(QToolButton::MenuButtonPopup);
                }
            }
            cell = cellButton;
            // An item wider than the grid is cut to what is left of the row: with 3 columns, a
            // span of 5 at column 0 takes 3.
            cellSpan = qMin(columns - column, span);
            break;
        }
        default:
            break;
        }
        // An unknown action or an unsupported kind takes up no cell.
        if (!cell)
            continue;
        grid->addWidget(cell, row, column, 1, cellSpan);
        column += cellSpan;
        ++placed;
    }
    // With nothing placed, the popup has not been shown or connected yet, so it can be deleted
    // directly.
    if (placed == 0) {
        delete popup;
        return;
    }
    popup->setWidget(container);
    refreshActionStates(popup);
    installToolButtonEventFilters(kit, popup);
    // A choice made in the popup closes it.
    const QPointer<PopupWidget> guard(popup);
    // The deletion is deferred because the triggered action belongs to a button inside the popup;
    // deleting at once would destroy the sender during its own signal.
    const auto close = [guard] {
        if (guard)
            guard->deleteLater();
    };
    for (QToolButton* cellButton : container->findChildren<QToolButton*>()) {
        // Checkable actions leave the popup open, so several can be switched in a row.
        if (QAction* cellAction = cellButton->defaultAction(); cellAction && !cellAction->isCheckable())
            QObject::connect(cellAction, &QAction::triggered, popup, close);
        if (QMenu* menu = cellButton->menu())
            QObject::connect(menu, &QMenu::triggered, popup, close);
    }
    popup->popup(popupAlignRight, popupAbove);
}

} // namespace

// Looks at the direct children only and needs the exact name; the first of several equal names
// wins. The result points into the forest, so it is valid only as long as that tree is unchanged.
const ActionNode* findActionTree(const ActionNode& forest, const QByteArray& name)
{
    for (const ActionNode& tree : forest.children) {
        if (tree.item.name == name)
            return &tree;
    }
    return nullptr;
}

// The config may be null. Then buildMenu returns null, menu gives an empty titled menu,
// buildMenuBar an empty bar and toolBars an empty list.
MenuBuilder::MenuBuilder(CKitConfig* config)
    : m_config(config)
{
}

QMenu* MenuBuilder::buildMenu(const ActionNode& node, QWidget* parent)
{
    QSet<QByteArray> referenced;
    return buildMenu(node, parent, referenced);
}

// The set holds the names of the trees being followed on the path down to this node. A null result
// means that there is no main window above the parent or no config.
QMenu* MenuBuilder::buildMenu(const ActionNode& node, QWidget* parent, QSet<QByteArray>& referenced)
{
    MainWindow* window = findMainWindow(parent);
    if (!window || !m_config)
        return nullptr;
    auto* menu = new QMenu(translated(node.item.name), parent);
    // Submenus pass through here as well, so the window hears of each level that opens or closes.
    QObject::connect(menu, &QMenu::aboutToShow, window, &MainWindow::menuAboutToShow);
    QObject::connect(menu, &QMenu::aboutToHide, window, &MainWindow::menuAboutToHide);

    const ActionNode* items = &node;
    QByteArray followed;
    // A menu node without children is a reference: its items come from the top-level tree of the
    // same name. The name is cleaned first, so that "Recent ..." loses its dots and then the
    // space, and finds the tree Recent.
    if (node.item.kind() == ActionItem::Menu && node.children.empty()) {
        QByteArray target = node.item.name;
        stripMnemonic(target);
        if (target.endsWith("..."))
            target.chop(3);
        target = target.trimmed();
        const ActionNode* tree = findActionTree(m_config->menuTree(), target);
        // A reference that leads nowhere, or back to a tree already being followed, ends as an
        // empty menu with its title. This is what stops trees that refer to each other.
        if (!tree || tree->children.empty() || referenced.contains(target))
            return menu;
        followed = target;
        referenced.insert(followed);
        items = tree;
    }

    SuperAction* registry = window->actions();
    for (const ActionNode& child : items->children) {
        switch (child.item.kind()) {
        case ActionItem::Separator:
            menu->addSeparator();
            break;
        case ActionItem::Menu:
            if (QMenu* submenu = buildMenu(child, menu, referenced))
                menu->addMenu(submenu);
            break;
        case ActionItem::Action:
            if (registry)
                menu->addAction(registry->actionFor(child.item.name));
            break;
        default:
            break;
        }
    }
    // Taken out again on the way back, so that a sibling may refer to the same tree; only nesting
    // is a cycle.
    if (!followed.isEmpty())
        referenced.remove(followed);
    return menu;
}

QMenu* MenuBuilder::menu(const QByteArray& name, QWidget* parent)
{
    if (name.isEmpty())
        return nullptr;
    if (m_config) {
        if (const ActionNode* tree = findActionTree(m_config->menuTree(), name))
            return buildMenu(*tree, parent);
    }
    // An unknown name still gives an empty menu with that title, so a caller has something to
    // attach or fill.
    return new QMenu(translated(name), parent);
}

QMenuBar* MenuBuilder::buildMenuBar(KitWindow* window)
{
    auto* menuBar = new QMenuBar(window);
    menuBar->setObjectName(QStringLiteral("MenuBar"));
    window->setMenuBar(menuBar);
    if (!m_config)
        return menuBar;
    // The bar comes from the tree named Kit. Only its menu nodes count, since actions and
    // separators at that level are skipped.
    if (const ActionNode* kit = findActionTree(m_config->menuTree(), "Kit")) {
        for (const ActionNode& child : kit->children) {
            if (child.item.kind() != ActionItem::Menu)
                continue;
            if (QMenu* menu = buildMenu(child, window))
                menuBar->addMenu(menu);
        }
    }
    return menuBar;
}

namespace {

const char* const kMoreToolsIcon = "velm::moreTools";

// Lays a toolbar out again from its buttons' present sizes. A theme's style sheet changes the
// size of every button, and the overflow button ("»") keeps the layout it had when its popup
// opened; laid out again, every button that fits shows whole and the rest go behind "»".
void relayoutToolBar(QToolBar* toolBar)
{
    // The toolbar may have been deleted between the request and the deferred call, which leaves
    // the caller's QPointer null.
    if (!toolBar)
        return;
    if (QLayout* layout = toolBar->layout())
        layout->invalidate();
    toolBar->updateGeometry();
    // The widget around the toolbar has a layout of its own, which must also drop its cached sizes
    // before the toolbar can get a new width.
    if (QWidget* holder = toolBar->parentWidget()) {
        if (QLayout* layout = holder->layout())
            layout->invalidate();
    }
    toolBar->update();
}

// Keeps the overflow button of a toolbar in step with the theme: draws it again from the icon
// sheet of each theme that is loaded, and lays the toolbar out again after a theme change and
// after the overflow popup closes.
class ThemeIconKeeper : public QObject
{
public:
    // Being a child of the button, the keeper goes away with it, and its event filter too. The
    // toolbar is held weakly.
    ThemeIconKeeper(QToolButton* button, QToolBar* toolBar)
        : QObject(button)
        , m_toolBar(toolBar)
    {
        connect(button, &QToolButton::toggled, this, [this](bool open) {
            if (!open)
                relayoutLater();
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == ThemeChangeEvent::kType) {
            if (auto* button = qobject_cast<QToolButton*>(watched)) {
                button->setIcon(iconByName(QString::fromLatin1(kMoreToolsIcon)));
                // An overflow left open under a theme switch would keep its old layout.
                if (button->isChecked() && m_toolBar && !m_toolBar->underMouse())
                    button->click();
            }
            relayoutLater();
        }
        // The event is only observed; the button still handles it itself.
        return false;
    }

private:
    // After the style sheet has reached every button.
    void relayoutLater()
    {
        // The keeper is the timer's context object, so a pending call is dropped when the button
        // and its keeper are deleted.
        QTimer::singleShot(0, this, [this] { relayoutToolBar(m_toolBar); });
    }

    QPointer<QToolBar> m_toolBar;
};

// The button that opens the items a narrow toolbar cannot show. The style draws its chevron
// in a dark colour that a dark theme's bar swallows, hiding the way to those items; the theme's
// icon sheet draws it in the theme's colours.
void themeExtensionButton(QToolBar* toolBar)
{
    // Qt gives its overflow button this internal object name. If it is not found, the toolbar
    // keeps the button as the style draws it.
    auto* button = toolBar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
    if (!button)
        return;
    button->setIcon(iconByName(QString::fromLatin1(kMoreToolsIcon)));
    button->setToolTip(QCoreApplication::translate("MenuBuilder", "More tools"));
    button->installEventFilter(new ThemeIconKeeper(button, toolBar));
}

} // namespace

// Builds the named toolbar and those its tree refers to. Nested toolbars come before the one that
// names them: if A holds an action and a reference to B, the list is B, A.
QList<QToolBar*> MenuBuilder::toolBars(const QByteArray& name, QWidget* parent)
{
    QList<QToolBar*> result;
    MainWindow* window = findMainWindow(parent);
    // A name still being built gives an empty list here, which ends toolbars that refer to each
    // other in a circle.
    if (!window || !m_config || m_toolBarsInProgress.contains(name))
        return result;
    const ActionNode* tree = findActionTree(m_config->toolBarTree(), name);
    if (!tree)
        return result;
    // Nothing between here and the matching remove returns early; an exit added in the loop would
    // have to take the name out, or this builder could not build that toolbar again.
    m_toolBarsInProgress.insert(name);

    auto* toolBar = new QToolBar(parent);
    const int iconSide = int(dpiScaled(16));
    toolBar->setIconSize(QSize(iconSide, iconSide));
    toolBar->setWindowTitle(translated(name).replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" ")));
    toolBar->setObjectName(QStringLiteral("ToolBar"));
    themeExtensionButton(toolBar);
    // While a toolbar area animates, its toolbars keep the layout they had: a resize or a theme
    // switch during the collapse of an overflow was lost, and "»" stayed over the last buttons
    // at every width. Toolbars here do not move, so nothing is lost without the animation.
    if (auto* area = qobject_cast<QMainWindow*>(parent))
        area->setAnimated(false);

    SuperAction* registry = window->actions();
    for (const ActionNode& child : tree->children) {
        const ActionItem& item = child.item;
        switch (item.kind()) {
        case ActionItem::Separator:
            toolBar->addSeparator();
            break;
        case ActionItem::Spacer: {
            auto* spacer = new QWidget(toolBar);
            // The spacer takes up the free width and so pushes the items after it towards the far
            // end.
            spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            toolBar->addWidget(spacer);
            break;
        }
        case ActionItem::Menu:
            // In a toolbar tree a menu node names another toolbar, which becomes a bar of its own
            // beside this one, not a part of it.
            result += toolBars(item.name, parent);
            break;
        case ActionItem::Action: {
            if (!registry)
                break;
            // A menu name on an item for which hasMenu is false refers to a grid popup, which is a
            // tree among the toolbars, not the menus.
            if (!item.hasMenu() && !item.menu.isEmpty()) {
                addGridPopupButton(toolBar, item, parent);
                break;
            }
            QAction* copy = registry->toolBarAction(item.name);
            if (!copy)
                break;
            // The copy belongs to the parent, not to the toolbar, and may therefore outlive the
            // toolbar and its button.
            copy->setParent(parent);
            if (item.hasMenu()) {
                auto* button = new QToolButton(toolBar);
                button->setDefaultAction(copy);
                button->setMenu(menu(item.menu, parent));
                // An action with a script keeps its click, and the arrow beside it opens the menu.
                // Without a script the whole button opens the menu.
                button->setPopupMode(SuperAction::hasScript(copy) ? QToolButton::MenuButtonPopup
                                                                  : QToolButton::InstantPopup);
                toolBar->addWidget(button);
            } else {
                toolBar->addAction(copy);
            }
            break;
        }
        case ActionItem::Label:
            toolBar->addWidget(menuFontLabel(item.name, toolBar));
            break;
        case ActionItem::AddressBar: {
            auto* addressBar = new AddressBar;
            // Only the horizontal policy changes, so the bar grows with the toolbar but keeps its
            // own height rule.
            addressBar->setSizePolicy(QSizePolicy::Expanding, addressBar->sizePolicy().verticalPolicy());
            toolBar->addWidget(addressBar);
            break;
        }
        case ActionItem::FilterEdit: {
            auto* filter = new FilterEdit(toolBar);
            filter->setSizePolicy(QSizePolicy::Expanding, filter->sizePolicy().verticalPolicy());
            toolBar->addWidget(filter);
            break;
        }
        default:
            break;
        }
    }
    m_toolBarsInProgress.remove(name);

    // A tree that holds only references to other toolbars has no items itself. Its empty bar is
    // dropped, while the nested bars stay in the result.
    if (toolBar->actions().isEmpty())
        delete toolBar;
    else
        result.append(toolBar);
    return result;
}

void MenuBuilder::addGridPopupButton(QToolBar* toolBar, const ActionItem& item, QWidget* parent)
{
    MainWindow* window = findMainWindow(parent);
    QAction* copy = window && window->actions() ? window->actions()->toolBarAction(item.name) : nullptr;
    if (!copy)
        return;
    copy->setParent(parent);
    auto* button = new QToolButton(toolBar);
    button->setDefaultAction(copy);
    // The checked state stands for the popup: the click that checks the action opens it, and the
    // click that unchecks it takes it away.
    copy->setCheckable(true);
    copy->setProperty("Popup", item.menu);
    copy->setProperty("Columns", uint(item.columns()));
    toolBar->addWidget(button);

    // The action is owned by the parent and may outlive the button, so the button is held weakly.
    // The config is captured as a plain pointer and must stay alive as long as the action can be
    // triggered.
    const QPointer<QToolButton> weakButton(button);
    CKitConfig* config = m_config;
    QObject::connect(copy, &QAction::triggered, copy, [config, weakButton, copy](bool checked) {
        if (!weakButton)
            return;
        if (checked) {
            showGridPopup(config, weakButton, copy);
            return;
        }
        // showGridPopup makes the popup a child of the button, which is how it is found again
        // here.
        for (PopupWidget* popup : weakButton->findChildren<PopupWidget*>())
            popup->deleteLater();
    });
}

void populateStatusBarLater(StatusBar* statusBar, CKitConfig* config)
{
    const QPointer<StatusBar> bar(statusBar);
    // The zero timer lets the caller finish before items are added. With the status bar as
    // context, the call is dropped if the bar is deleted first; the config has no such guard and
    // must still exist by then.
    QTimer::singleShot(0, statusBar, [bar, config] {
        if (!bar || !config)
            return;
        const QVariantList items = config->statusBarConfig().toList();
        // Updates are off while the items go in, so the bar is painted once at the end and not
        // after each item.
        bar->setUpdatesEnabled(false);
        for (const QVariant& item : items)
            bar->addItem(item.toMap(), -1);
        bar->setUpdatesEnabled(true);
    });
}
