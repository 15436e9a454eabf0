/*
 * Checks how JSON descriptions of menus, toolbars and status bars turn into live Qt widgets. The
 * fixture writes action, keymap, variable and tree files into a profile, loads the trees into a
 * config and opens a main window with one kit. The tests then ask the builder for a named tree and
 * compare the resulting actions, widgets and layout with the JSON. Menus are matched by pointer
 * against the window's action registry, while signals, triggers and event loop turns are driven by
 * hand to reach behaviour that depends on opening, closing or delay. The profile files have to be
 * written before the load calls that read them.
 */
#include "kit/MenuBuilder.h"
#include "services/SuperAction.h"
#include "app/SuperApplication.h"
#include "services/SuperKeymap.h"
#include "theme/ThemeChangeEvent.h"
#include "theme/ThemeIcons.h"
#include "kit/CKitConfig.h"
#include "kit/KitWindow.h"
#include "kit/MainWindow.h"
#include "support/AppWindowsFixture.h"
#include "support/QtPrinters.h"
#include "widgets/AddressBar.h"
#include "widgets/FilterEdit.h"
#include "widgets/PopupWidget.h"
#include "widgets/StatusBar.h"

#include <QAction>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QToolBar>
#include <QToolButton>
#include <QTest>
#include <QMainWindow>

#include <gtest/gtest.h>

namespace {

// Every test gets its own config, window and kit, so a test may rewrite a config file and reload
// it without affecting the others.
class MenuBuilderTest : public AppWindowsFixture
{
protected:
    // The order matters: profile files first, then the two load calls, then the window, and the
    // kit last because it is added to that window and looked up by name.
    MenuBuilderTest()
    {
        // The differences between the actions are what the tests rely on: velm::b has no script,
        // velm::check becomes checkable through its state function, and velm::list returns an
        // array of two texts instead of one.
        profile.writeGlobal("velm.actions", R"j({
            "velm::a": {"script": "a => 1", "text": "Copy $(Answer)"},
            "velm::b": {"text": "Plain"},
            "velm::c": {"script": "a => 1", "text": "C"},
            "velm::check": {"script": "a => 1", "text": "Check", "state": "a => { a.checkable = true; }"},
            "velm::list": {"script": "a => 1", "text": "() => ['one', 'two']"}
        })j");
        // Gives velm::a a key sequence, so that the open menu has keys to show beside its text.
        profile.writeGlobal("velm.keymaps", R"j([{"normal": "<Ctrl+K><Ctrl+C>", "action": "velm::a"}])j");
        profile.writeGlobal("velm.variables", R"j({"Answer": {"value": 42}})j");
        // "Recent" is reached through the decorated title "&Recent ...", "Nowhere" has no tree of
        // its own, and "Loop" refers to itself twice.
        profile.write("Test/Configs/Menu.config", R"j({
            "Kit": [
                {"Menu": "&File", "Actions": [
                    {"Action": "velm::a"}, {"Separator": true}, {"Menu": "&Recent ..."}, {"Menu": "Nowhere"}
                ]},
                {"Action": "velm::b"},
                {"Menu": "&Edit", "Actions": [{"Action": "velm::list"}, {"Action": "velm::b"}]}
            ],
            "Recent": [{"Action": "velm::b"}],
            "Loop": [{"Menu": "Loop"}, {"Menu": "Loop"}]
        })j");
        // "Main" holds nothing but a reference, "Self" refers to itself beside a real item, and
        // "Full" and "Grid" mix the kinds of item whose positions later tests address by index.
        // Inserting an entry in either shifts those indexes.
        profile.write("Test/Configs/ToolBar.config", R"j({
            "Main": [{"ToolBar": "Nested"}],
            "Nested": [{"Action": "velm::a"}],
            "Self": [{"ToolBar": "Self"}, {"Action": "velm::a"}],
            "Full": [
                {"Action": "velm::a", "Menu": "Recent"}, {"Action": "velm::b", "Menu": "Recent"},
                {"Separator": true}, {"Spacer": true}, {"Label": "Find:"}, {"AddressBar": true},
                {"FilterEdit": true}, {"Action": "velm::c", "Popup": "Grid"}, {"Action": "velm::b"}
            ],
            "Grid": [
                {"Action": "velm::a"}, {"Action": "velm::b"}, {"Action": "velm::check"}, {"Action": "velm::c", "Menu": "Recent"},
                {"Separator": "Title"}, {"Action": "velm::a"}, {"Action": "velm::b", "Columns": 5},
                {"Spacer": true}, {"Separator": true}, {"Label": "skipped"}
            ],
            "Empty": [{"Label": "skipped"}]
        })j");
        config.loadMenuConfig();
        config.loadToolBarConfig();
        window = app()->createMainWindow(QByteArray());
        emit app()->windowAdded(window); // the window's script engine
        window->addKit(QStringLiteral("Editor"), QIcon(), true, true, QByteArray());
        kit = window->kit(QStringLiteral("Editor"));
    }

    // The window's own action object for an id. Comparing pointers with it proves that a menu
    // shows the shared action and not a copy.
    QAction* registryAction(const char* id) const { return window->actions()->actionFor(id); }

    static QStringList texts(const QList<QAction*>& actions)
    {
        QStringList list;
        for (QAction* action : actions)
            list << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return list;
    }

    // Must stay declared before builder, which takes its address: members are built in declaration
    // order and destroyed in reverse, so the config outlives the builder.
    CKitConfig config{QStringLiteral("Test")};
    MainWindow* window = nullptr;
    KitWindow* kit = nullptr;
    MenuBuilder builder{&config};
};

TEST_F(MenuBuilderTest, MenusShowTheSharedActionsAndFollowReferences)
{
    QMenu* kitMenu = builder.menu("Kit", kit);
    ASSERT_NE(kitMenu, nullptr);
    EXPECT_EQ(kitMenu->title(), "Kit");
    // Action children of a menu tree are shown; "&File" and "&Edit" become submenus.
    ASSERT_EQ(kitMenu->actions().size(), 3);
    QMenu* file = kitMenu->actions().at(0)->menu();
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->title(), "&File");
    // Four entries: the action, the separator and one submenu for each of the two references,
    // including the one whose tree does not exist.
    ASSERT_EQ(file->actions().size(), 4);
    EXPECT_EQ(file->actions().at(0), registryAction("velm::a"));
    EXPECT_TRUE(file->actions().at(1)->isSeparator());
    // "&Recent ..." shows the tree "Recent" under its own title; a missing tree stays empty.
    QMenu* recent = file->actions().at(2)->menu();
    ASSERT_NE(recent, nullptr);
    EXPECT_EQ(recent->title(), "&Recent ...");
    EXPECT_EQ(recent->actions(), QList<QAction*>{registryAction("velm::b")});
    QMenu* nowhere = file->actions().at(3)->menu();
    ASSERT_NE(nowhere, nullptr);
    EXPECT_TRUE(nowhere->actions().isEmpty());
    EXPECT_EQ(kitMenu->actions().at(1), registryAction("velm::b"));
}

TEST_F(MenuBuilderTest, NamedMenusEmptyUnknownAndSelfReferring)
{
    // An empty name gives no menu at all, while an unknown name gives an empty menu that carries
    // the name as its title.
    EXPECT_EQ(builder.menu("", kit), nullptr);
    QMenu* unknown = builder.menu("No Such Menu", kit);
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(unknown->title(), "No Such Menu");
    EXPECT_TRUE(unknown->actions().isEmpty());

    // A tree that refers to itself is followed once, then stays empty.
    QMenu* loop = builder.menu("Loop", kit);
    ASSERT_EQ(loop->actions().size(), 2);
    // "Loop" has two entries that each open "Loop" again. Those submenus have two entries as well,
    // and there the repetition ends: the menus one level deeper are empty.
    for (QAction* entry : loop->actions()) {
        ASSERT_NE(entry->menu(), nullptr);
        ASSERT_EQ(entry->menu()->actions().size(), 2);
        EXPECT_TRUE(entry->menu()->actions().at(0)->menu()->actions().isEmpty());
    }

    // Outside a main window nothing is built.
    QWidget orphan;
    EXPECT_EQ(builder.buildMenu(*findActionTree(config.menuTree(), "Kit"), &orphan), nullptr);
    // Tree names are case-sensitive: "Kit" was found just above, "kit" is not.
    EXPECT_EQ(findActionTree(config.menuTree(), "kit"), nullptr);
}

TEST_F(MenuBuilderTest, MenuBarHoldsTheSubmenusOfKit)
{
    // "Kit" has three children, but velm::b is a plain action and gets no place on the bar, which
    // leaves two titles.
    QMenuBar* bar = builder.buildMenuBar(kit);
    EXPECT_EQ(kit->menuBar(), bar);
    EXPECT_EQ(bar->objectName(), "MenuBar");
    QStringList titles;
    for (QAction* action : bar->actions())
        titles << action->menu()->title();
    EXPECT_EQ(titles, (QStringList{"&File", "&Edit"}));
}

TEST_F(MenuBuilderTest, OpenMenuShowsExpandedTextsKeysAndPlaceholderEntries)
{
    QMenu* file = builder.menu("Kit", kit)->actions().at(0)->menu();
    // The expected key text is taken from the keymap and not spelled out, because its display form
    // may differ between platforms.
    const QString keys = keySequenceDisplayText(window->keymap()->keysForAction(registryAction("velm::a"), 0));
    ASSERT_FALSE(keys.isEmpty());
    // Emitting the signal by hand runs the preparation for opening without putting a menu on
    // screen.
    emit file->aboutToShow();
    // $(Answer) becomes 42 from the variables file, and the keys follow a tab, which QMenu draws
    // as the shortcut column.
    EXPECT_EQ(registryAction("velm::a")->text(), "Copy 42\t" + keys);
    emit file->aboutToHide();
    // The action is shared with other places that show it, so the expanded text must not outlast
    // the open menu.
    EXPECT_EQ(registryAction("velm::a")->text(), "Copy $(Answer)");

    QMenu* edit = builder.menu("Kit", kit)->actions().at(2)->menu();
    // The second round shows that closing cleans up: entries left over from the first opening
    // would appear twice in the visible list or raise the final count above two.
    for (int opening = 0; opening < 2; ++opening) {
        emit edit->aboutToShow();
        QStringList visible;
        for (QAction* action : edit->actions()) {
            if (action->isVisible())
                visible << action->text();
        }
        EXPECT_EQ(visible, (QStringList{"one", "two", "Plain"})) << opening;
        emit edit->aboutToHide();
        EXPECT_EQ(edit->actions().size(), 2) << opening;
    }
}

// A toolbar in its window's toolbar area: after a theme's style sheet has changed its buttons'
// sizes, and after its overflow ("»") has opened and closed, every button it shows is whole and
// clear of "»", at a narrow width and at a wide one.
TEST_F(MenuBuilderTest, ToolBarButtonsAreWholeAfterAThemeSwitchAndAfterTheOverflowCloses)
{
    // As a child of kit the holder still lies inside a main window, without which the builder
    // makes no toolbars, while the window flag lets it be sized on its own.
    auto* holder = new QMainWindow(kit);
    holder->setWindowFlags(Qt::Window);
    const QList<QToolBar*> bars = builder.toolBars("Full", holder);
    ASSERT_EQ(bars.size(), 1);
    QToolBar* bar = bars.first();
    holder->addToolBar(bar);
    holder->setCentralWidget(new QWidget);
    // This is the object name Qt itself gives the toolbar's extension button, so the lookup
    // depends on Qt's internals.
    auto* more = bar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
    ASSERT_NE(more, nullptr);

    // Handling one layout or style event can post further ones, so a single pass may stop halfway;
    // five rounds let the sizes come to rest.
    const auto settle = [] {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    };
    // Resizes the holder, lets the layout settle and then checks the toolbar's geometry; the label
    // tells in a failure message which stage was reached.
    const auto expectWhole = [&](const char* when, int width) {
        holder->resize(width, 200);
        settle();
        for (QToolButton* button : bar->findChildren<QToolButton*>()) {
            // The search is recursive, so buttons inside other widgets of the bar are skipped, as
            // are the extension button itself and buttons hidden in the overflow.
            if (button == more || !button->isVisible() || button->parentWidget() != bar)
                continue;
            const QRect shown = button->geometry();
            EXPECT_TRUE(bar->rect().contains(shown)) << when << " at " << width << ": " << button->text().toStdString();
            if (more->isVisible()) {
                EXPECT_FALSE(shown.intersects(more->geometry()))
                    << when << " at " << width << ": " << button->text().toStdString() << " under \u00bb";
            }
        }
        // At 2400 pixels all items must fit, so the extension button has to be gone; at 260 it may
        // be shown and only overlap is checked.
        if (width >= 2000) {
            EXPECT_FALSE(more->isVisible()) << when << ": nothing left for \u00bb at " << width;
        }
        EXPECT_FALSE(more->isChecked()) << when;
    };

    holder->resize(260, 200);
    holder->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(holder));
    settle();
    // A precondition for the rest: if everything fitted into 260 pixels, the overflow could not be
    // tested.
    ASSERT_TRUE(more->isVisible()) << "the narrow toolbar has an overflow";

    // A theme whose buttons are larger, applied as the application applies a theme.
    holder->setStyleSheet(QStringLiteral("QToolButton { padding: 9px; font-size: 18px; }"));
    // The event is sent to each descendant directly and handled before the call returns, so an
    // event object on the stack is enough.
    for (QWidget* widget : holder->findChildren<QWidget*>()) {
        ThemeChangeEvent event;
        QCoreApplication::sendEvent(widget, &event);
    }
    settle();
    expectWhole("after the theme switch", 260);
    expectWhole("after the theme switch", 2400);

    // The previous check left the window at 2400 pixels, where the extension button is hidden, so
    // it is narrowed again before the button is clicked.
    holder->resize(260, 200);
    settle();
    more->click();
    settle();
    EXPECT_TRUE(more->isChecked()) << "the overflow is open";
    more->click();
    settle();
    expectWhole("after the overflow closed", 260);
    expectWhole("after the overflow closed", 2400);
    // Also destroys the toolbar and the central widget, which became the holder's children when
    // they were added.
    delete holder;
}

TEST_F(MenuBuilderTest, NestedToolBarsComeFirstAndEmptyOnesAreDropped)
{
    const QList<QToolBar*> main = builder.toolBars("Main", kit);
    // "Main" has no item of its own, so just the bar for "Nested" remains, and its title confirms
    // which one it is.
    ASSERT_EQ(main.size(), 1);
    ASSERT_EQ(main.first()->actions().size(), 1);
    // Unlike in menus, the item is traced back through registryActionOf before it is compared with
    // the registry's action.
    EXPECT_EQ(SuperAction::registryActionOf(main.first()->actions().first()), registryAction("velm::a"));
    EXPECT_EQ(main.first()->windowTitle(), "Nested");

    const QList<QToolBar*> self = builder.toolBars("Self", kit);
    // The reference to itself adds no second bar; velm::a is the one item left.
    ASSERT_EQ(self.size(), 1);
    EXPECT_EQ(self.first()->actions().size(), 1);

    EXPECT_TRUE(builder.toolBars("No Such", kit).isEmpty());
    QWidget orphan;
    EXPECT_TRUE(builder.toolBars("Full", &orphan).isEmpty());
}

TEST_F(MenuBuilderTest, ToolBarItemsBecomeTheirWidgets)
{
    const QList<QToolBar*> bars = builder.toolBars("Full", kit);
    ASSERT_EQ(bars.size(), 1);
    QToolBar* bar = bars.first();
    EXPECT_EQ(bar->objectName(), "ToolBar");
    EXPECT_EQ(bar->iconSize(), QSize(int(dpiScaled(16)), int(dpiScaled(16))));
    const QList<QAction*> items = bar->actions();
    // One item per entry of "Full", in the same order, so the indexes 0 to 8 below follow the JSON
    // directly.
    ASSERT_EQ(items.size(), 9);

    // Buttons with a drop-down menu: the arrow opens it, the button runs the action when
    // there is something to run.
    auto* withScript = qobject_cast<QToolButton*>(bar->widgetForAction(items[0]));
    auto* withoutScript = qobject_cast<QToolButton*>(bar->widgetForAction(items[1]));
    ASSERT_TRUE(withScript && withoutScript);
    EXPECT_EQ(withScript->popupMode(), QToolButton::MenuButtonPopup);
    // velm::b has no script to run, so a click anywhere on the button opens the menu.
    EXPECT_EQ(withoutScript->popupMode(), QToolButton::InstantPopup);
    ASSERT_NE(withScript->menu(), nullptr);
    EXPECT_EQ(withScript->menu()->actions(), QList<QAction*>{registryAction("velm::b")});
    EXPECT_TRUE(items[2]->isSeparator());
    EXPECT_EQ(bar->widgetForAction(items[3])->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    auto* label = qobject_cast<QLabel*>(bar->widgetForAction(items[4]));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "Find:");
    EXPECT_EQ(label->font().toString(), QApplication::font("QMenu").toString());
    EXPECT_NE(qobject_cast<AddressBar*>(bar->widgetForAction(items[5])), nullptr);
    auto* filter = qobject_cast<FilterEdit*>(bar->widgetForAction(items[6]));
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->placeholderText(), "Filter");
    auto* popupButton = qobject_cast<QToolButton*>(bar->widgetForAction(items[7]));
    ASSERT_NE(popupButton, nullptr);
    EXPECT_TRUE(popupButton->defaultAction()->isCheckable());
    EXPECT_EQ(popupButton->defaultAction()->property("Popup").toByteArray(), "Grid");
    // The entry in "Full" names no column count, so 3 is the default; the grid test builds on it.
    EXPECT_EQ(popupButton->defaultAction()->property("Columns").toUInt(), 3u);
    EXPECT_EQ(SuperAction::registryActionOf(items[8]), registryAction("velm::b"));

    // The filter is announced once typing pauses.
    QSignalSpy changed(filter, &FilterEdit::filterChanged);
    // Two changes in quick succession must lead to one signal that carries the last text, "ab",
    // and none for "a".
    filter->setText("a");
    filter->setText("ab");
    ASSERT_TRUE(changed.wait(2000));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.first().first().toString(), "ab");
}

TEST_F(MenuBuilderTest, GridPopupPlacesItemsInRowsOfItsColumns)
{
    QToolBar* bar = builder.toolBars("Full", kit).first();
    auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(bar->actions().at(7)));
    QAction* toggle = button->defaultAction();
    // Checking the action builds the popup as a child of its button, which is where the next line
    // looks for it.
    toggle->trigger();
    auto* popup = button->findChild<PopupWidget*>();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->objectName(), "ToolBarPopup");
    auto* grid = popup->findChild<QGridLayout*>();
    ASSERT_NE(grid, nullptr);

    struct Cell
    {
        QString what;
        int row, column, span;
    };
    QList<Cell> cells;
    for (int i = 0; i < grid->count(); ++i) {
        int row, column, rowSpan, span;
        grid->getItemPosition(i, &row, &column, &rowSpan, &span);
        QWidget* widget = grid->itemAt(i)->widget();
        // The class name stands in for cells without a text, here the spacer (QWidget) and the
        // untitled separator (QFrame).
        QString what = widget->metaObject()->className();
        if (auto* cellButton = qobject_cast<QToolButton*>(widget))
            what = cellButton->defaultAction()->text();
        else if (auto* label = qobject_cast<QLabel*>(widget))
            what = label->text();
        cells.append({what, row, column, span});
    }
    // With three columns the fourth button wraps to row 1. A separator ends the current row and
    // spans a whole one, so "Title" takes row 2 and the next button starts row 3. The spacer takes
    // a single cell, in row 5 because row 4 is full. "Grid" has ten entries but gives nine cells,
    // since its label is left out.
    const QList<Cell> expected = {
        {"Copy $(Answer)", 0, 0, 1}, {"Plain", 0, 1, 1}, {"Check", 0, 2, 1},
        {"C", 1, 0, 1},
        {"Title", 2, 0, 3},
        {"Copy $(Answer)", 3, 0, 1},
        // Five columns wanted, three there are: a row of its own, cut to the columns.
        {"Plain", 4, 0, 3},
        {"QWidget", 5, 0, 1},
        {"QFrame", 6, 0, 3},
    };
    ASSERT_EQ(cells.size(), expected.size());
    for (int i = 0; i < cells.size(); ++i) {
        EXPECT_EQ(cells[i].what, expected[i].what) << i;
        EXPECT_EQ(cells[i].row, expected[i].row) << i;
        EXPECT_EQ(cells[i].column, expected[i].column) << i;
        EXPECT_EQ(cells[i].span, expected[i].span) << i;
    }
    auto* withMenu = qobject_cast<QToolButton*>(grid->itemAt(3)->widget());
    EXPECT_EQ(withMenu->popupMode(), QToolButton::MenuButtonPopup);

    // A checkable choice keeps the popup open; any other choice closes it.
    QPointer<PopupWidget> open(popup);
    qobject_cast<QToolButton*>(grid->itemAt(2)->widget())->defaultAction()->trigger();
    // Delivers pending deferred deletions now; without this the popup could seem to survive merely
    // because its deletion was still queued.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(open.isNull());
    qobject_cast<QToolButton*>(grid->itemAt(1)->widget())->defaultAction()->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(open.isNull());
    // The toggle must follow the popup when a choice closes it, otherwise the next trigger would
    // uncheck it instead of opening a new popup.
    EXPECT_FALSE(toggle->isChecked());

    // Checking builds a fresh popup, unchecking takes it away.
    toggle->trigger();
    open = button->findChild<PopupWidget*>();
    ASSERT_FALSE(open.isNull());
    toggle->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(open.isNull());
}

TEST_F(MenuBuilderTest, PopupWithoutItemsShowsNothing)
{
    profile.write("Test/Configs/ToolBar.config", R"j({
        "Bar": [{"Action": "velm::c", "Popup": "Empty"}, {"Action": "velm::a", "Popup": "Missing"}],
        "Empty": [{"Label": "skipped"}, {"AddressBar": true}]
    })j");
    // The builder holds a pointer to this config, so the reloaded trees are the ones it uses
    // below.
    ASSERT_TRUE(config.loadToolBarConfig());
    QToolBar* bar = builder.toolBars("Bar", kit).first();
    for (QAction* item : bar->actions()) {
        auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(item));
        // Neither a tree made up of a label and an address bar nor a name without a tree yields a
        // cell, so triggering must leave no popup behind.
        button->defaultAction()->trigger();
        EXPECT_EQ(button->findChild<PopupWidget*>(), nullptr);
    }
}

TEST_F(MenuBuilderTest, StatusBarItemsArriveOnTheNextTurn)
{
    profile.write("Test/Configs/StatusBar.config", R"j([
        {"type": "label", "read": "w => { w.text = 'from script'; }", "write": " go "},
        {"type": "progressbar"},
        {"type": "button", "iconFile": " icon.svg "}
    ])j");
    auto* bar = new StatusBar(kit);
    populateStatusBarLater(bar, &config);
    // Nothing is added during the call itself; the items come with the event loop turn that
    // follows.
    EXPECT_EQ(bar->itemCount(), 0);
    QCoreApplication::processEvents();
    // Three entries are described but two items arrive, the label and the button: the progressbar
    // entry adds none.
    EXPECT_EQ(bar->itemCount(), 2);
    auto* label = bar->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    QList<QLabel*> labels = bar->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(labels.size(), 2); // the message label and the item
    // Children are listed in the order they were added, so the item made from the config comes
    // after the bar's own message label.
    label = labels.last();
    EXPECT_EQ(label->text(), "from script");
    EXPECT_EQ(label->cursor().shape(), Qt::PointingHandCursor);
    // Blanks around configured values are trimmed: " go " is stored as "go", and " icon.svg "
    // below as "icon.svg".
    EXPECT_EQ(label->property("write").toString(), "go");
    auto* button = bar->findChild<QToolButton*>();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->property("iconFile").toString(), "icon.svg");
    delete button;
    // The bar notices when an item is destroyed from outside, and its count drops from 2 to 1.
    EXPECT_EQ(bar->itemCount(), 1);
}

} // namespace
