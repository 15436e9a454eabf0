/*
 * Drives the command palette inside a real application window: which actions it lists and under
 * what titles, the key bindings it shows, how entries run, and where the focus and the palette
 * itself go. The fixture writes actions and key bindings to the settings first, then openWindow()
 * builds the window and openPalette() shows the palette in its editor kit. Action scripts append
 * to a global of the window's script engine, which log() reads back. Closing deletes the palette,
 * so tests that outlive it hold it in a QPointer. The last test uses the list model alone, without
 * a window.
 */
#include "widgets/CommandPalette.h"

#include "services/JsEngine.h"
#include "services/Orsk.h"
#include "app/SuperApplication.h"
#include "services/SuperKeymap.h"
#include "kit/KitWindow.h"
#include "kit/MainWindow.h"
#include "support/AppWindowsFixture.h"
#include "support/QtPrinters.h"
#include "regex/FuzzyMatcher.h"
#include "widgets/ItemDelegate.h"
#include "widgets/LineEdit.h"
#include "widgets/ListView.h"
#include "widgets/SideButton.h"
#include "widgets/SortFilterProxyModel.h"
#include "widgets/ViewGroupInterface.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include "widgets/TabBar.h"
#include "widgets/TabGroup.h"

#include <QStackedWidget>
#include <QTest>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A stand-in view group: a main window whose central widget is the view area.
class TestViewGroup : public QMainWindow, public ViewGroupInterface
{
    Q_OBJECT
    Q_INTERFACES(ViewGroupInterface)
public:
    using QMainWindow::QMainWindow;
    // The menu widget, here the row of tabs, lies above the central widget and so is not part of
    // this area.
    QWidget* viewArea() const override { return centralWidget(); }
};

// A shown main window whose editor kit holds a text input, and actions of several kits.
// Scripts record what ran in the global "log".
class CommandPaletteTest : public AppWindowsFixture
{
protected:
    // The settings are written here, before openWindow(), so that the window finds the actions and
    // bindings when it opens.
    CommandPaletteTest()
    {
        // For the editor kit six of these are listed. "UndoList" and "RedoList" are left out
        // although they carry the kit's name, and so are the two that belong to the terminal.
        // "Browser.goHome" is listed because its kits name the editor, and the two entries with
        // neither a kit name nor kits are listed as well.
        profile.writeGlobal(QStringLiteral("velm.actions"), R"({
            "Editor.findNext": {"script": "a => { this.log = (this.log || '') + 'findNext;'; }"},
            "Editor. Close": {"script": "a => { this.log = (this.log || '') + 'close;'; }"},
            "Editor.copyLine2Down": {"script": "a => { this.log = (this.log || '') + 'copyLine;'; }", "text": "&Copy Line Down"},
            "Editor.UndoList": {"script": "a => {}"},
            "Editor.RedoList": {"script": "a => {}"},
            "Terminal.clearScreen": {"script": "a => {}"},
            "Browser.goHome": {"script": "a => {}", "kits": ["Editor"]},
            "Commander.open": {"script": "a => {}", "kits": "Terminal"},
            "velm::zoomIn": {"script": "a => { this.log = (this.log || '') + 'zoomIn;'; }"},
            "Tools.recent": {"text": "() => ['one', 'Two', '&Three', ' ']"}
        })");
        // The first binding has keys for both modes; the backslash makes the dot a literal key.
        // The second has keys for normal mode only, so its tip is empty in command mode.
        profile.writeGlobal(QStringLiteral("velm.keymaps"), R"([
            {"normal": "<Ctrl+J>", "command": "g\\.<Ctrl+J>", "action": "Editor.findNext"},
            {"normal": "<Ctrl+K><Ctrl+C>", "action": "velm::zoomIn"}
        ])");
    }

    // A failed assertion here leaves only this function, not the test that called it. It is not
    // part of the constructor, where GoogleTest's ASSERT macros cannot be used.
    void openWindow()
    {
        window = app()->openWindow();
        ASSERT_NE(window, nullptr);
        kit = window->kit(QStringLiteral("Editor"));
        ASSERT_NE(kit, nullptr);
        input = new QLineEdit;
        kit->setCentralWidget(input);
        window->resize(900, 600);
        window->activateWindow();
        // A widget has the focus only in the active window, so the activation has to be complete
        // before the input can get it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        input->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([this] { return input->hasFocus(); }));
    }

    // Opens the palette as scripts do and waits for its first filter pass.
    CommandPalette* openPalette()
    {
        window->showCommandPalette();
        auto* palette = kit->findChild<CommandPalette*>();
        // EXPECT with an explicit return, because ASSERT does not compile in a function that
        // returns a value.
        EXPECT_NE(palette, nullptr);
        if (!palette)
            return nullptr;
        // The count label is empty until the list has been filtered once, so its text marks the
        // point from which rows can be read.
        auto* count = palette->findChild<QLabel*>(QStringLiteral("CountLabel"));
        EXPECT_TRUE(QTest::qWaitFor([count] { return !count->text().isEmpty(); }));
        return palette;
    }

    // The titles of the palette's current list, in source order.
    static QStringList titles(CommandPalette* palette)
    {
        QStringList list;
        // models() is a stack with the current list last. These are the source rows, which the
        // typed filter neither removes nor reorders, so row numbers here fit the model and not the
        // list view.
        QAbstractItemModel* model = palette->models().last();
        for (int row = 0; row < model->rowCount(); ++row)
            list << model->index(row, 0).data(TitleRole).toString();
        return list;
    }

    // Gives an empty string as long as no script has run.
    QString log() const { return window->jsEngine()->evaluateScript(QStringLiteral("this.log || ''")).toString(); }

    QPointer<MainWindow> window;
    QPointer<KitWindow> kit;
    QPointer<QLineEdit> input;
};

} // namespace

TEST_F(CommandPaletteTest, ListsTheKitsActionsByTheirTextOrElseTheirIdsMadeReadable)
{
    // The rows are sorted by title, and the tests below rely on these positions: 3 is "Editor:
    // find Next", 4 "Tools: recent" and 5 "Zoom In".
    openWindow();
    CommandPalette* palette = openPalette();
    ASSERT_NE(palette, nullptr);
    // Only the copy action has a text; the list action's text is its script.
    EXPECT_EQ(titles(palette), (QStringList{"Browser: go Home", "Copy Line Down", "Editor. Close",
                                            "Editor: find Next", "Tools: recent", "Zoom In"}));
    EXPECT_EQ(palette->findChild<QLabel*>("CountLabel")->text(), "6");
    EXPECT_FALSE(palette->findChild<SideButton*>("BackwardButton")->isVisibleTo(palette));
    EXPECT_TRUE(palette->edit()->hasFocus());
    // Dynamic actions show the arrow.
    const QModelIndex recent = palette->models().last()->index(4, 0);
    EXPECT_TRUE(recent.data(ArrowRole).toBool());
    // An ordinary action has no arrow value at all, rather than a false one.
    EXPECT_FALSE(palette->models().last()->index(3, 0).data(ArrowRole).isValid());
}

TEST_F(CommandPaletteTest, TipsShowTheBindingOfTheKitsKeyMode)
{
    openWindow();
    struct Case
    {
        int keyMode;
        QString findNext;
        QString zoomIn;
    };
    const Case cases[] = {
        {Orsk::NormalMode, "Ctrl+J", "Ctrl+K, Ctrl+C"},
        {Orsk::CommandMode, "g.,Ctrl+J", ""},
    };
    for (const Case& c : cases) {
        // Either the option is set now or the kit has this mode already; both are fine.
        ASSERT_TRUE(app()->setOption("editor.keyMode", c.keyMode) || kit->keyMode() == c.keyMode);
        CommandPalette* palette = openPalette();
        ASSERT_NE(palette, nullptr);
        QAbstractItemModel* model = palette->models().last();
        // Spaces are removed on both sides, so that only the keys and their order count.
        EXPECT_EQ(model->index(3, 0).data(TipRole).toString().remove(' '), QString(c.findNext).remove(' ')) << c.keyMode;
        EXPECT_EQ(model->index(5, 0).data(TipRole).toString(), c.zoomIn) << c.keyMode;
        QTest::keyClick(palette->edit(), Qt::Key_Escape);
        // Escape closes the palette, but it is deleted through the event queue. Without this the
        // next openPalette() could find the old one among the kit's children.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(CommandPaletteTest, TipsAreLookedUpOncePerListAndKeyMode)
{
    openWindow();
    CommandPalette* palette = openPalette();
    ASSERT_NE(palette, nullptr);
    CommandListModel* model = palette->models().last();
    const QModelIndex findNext = model->index(3, 0);
    ASSERT_EQ(findNext.data(TitleRole).toString(), "Editor: find Next");
    EXPECT_EQ(findNext.data(TipRole).toString().remove(' '), "Ctrl+J");
    // Painting asks again and again; the bindings are not searched again meanwhile.
    window->keymap()->clear(SuperKeymap::KeymapLayer);
    // The bindings are gone from the keymap, so this tip can only come from the first lookup.
    EXPECT_EQ(findNext.data(TipRole).toString().remove(' '), "Ctrl+J");
    // Another key mode, or a new list, looks the bindings up again.
    model->setProperty("KeyMode", int(Orsk::CommandMode));
    EXPECT_EQ(findNext.data(TipRole).toString(), "");
    // Going back to normal mode does not bring "Ctrl+J" back: the tips found earlier for that mode
    // were dropped at the first change, and the cleared keymap yields nothing.
    model->setProperty("KeyMode", int(Orsk::NormalMode));
    EXPECT_EQ(findNext.data(TipRole).toString(), "");
    // Both lists rank and highlight with one matcher in the palette's mode.
    EXPECT_EQ(&palette->list()->itemDelegate()->matcher(), &palette->list()->proxy()->matcher());
    EXPECT_EQ(palette->list()->itemDelegate()->matcher().mode(), FuzzyMatcher::Palette);
}

TEST_F(CommandPaletteTest, AltDigitRunsThatVisibleRowAndClosesThePalette)
{
    openWindow();
    QPointer<CommandPalette> palette = openPalette();
    ASSERT_TRUE(palette);
    QTest::keyClicks(palette->edit(), "e");
    ASSERT_GE(palette->list()->model()->rowCount(), 2);
    // Read before the key is sent, because the palette is deleted afterwards. The digit counts the
    // rows as filtered and ranked, so Alt+2 means row 1 of the view's model.
    const QString secondTitle = palette->list()->model()->index(1, 0).data(TitleRole).toString();
    QTest::keyClick(palette->edit(), Qt::Key_2, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return palette.isNull(); }));
    const QString ran = log();
    // Which title comes second is up to the ranking, so the expected log is looked up by title. A
    // title not in the table gives an empty string, which fits an action whose script does
    // nothing.
    const QMap<QString, QString> logs = {{"Editor: find Next", "findNext;"}, {"Editor. Close", "close;"},
                                         {"Copy Line Down", "copyLine;"}, {"Zoom In", "zoomIn;"}};
    EXPECT_EQ(ran, logs.value(secondTitle)) << secondTitle.toStdString();
    // The focus went back to the text input it came from.
    EXPECT_TRUE(QTest::qWaitFor([this] { return input->hasFocus(); }));
}

TEST_F(CommandPaletteTest, DynamicActionOpensItsEntriesAndBackReturns)
{
    openWindow();
    QPointer<CommandPalette> palette = openPalette();
    ASSERT_TRUE(palette);
    QTest::keyClicks(palette->edit(), "recent");
    ASSERT_TRUE(QTest::qWaitFor([&] { return palette->list()->model()->rowCount() == 1; }));
    QTest::keyClick(palette->edit(), Qt::Key_Return);
    // The entries go on top of the action list, which stays below them for the way back.
    ASSERT_TRUE(QTest::qWaitFor([&] { return palette->models().size() == 2; }));
    // Of the four values the script returns, the blank one is dropped and "&Three" loses its
    // ampersand. Sorting ignores case: by character codes "one" would come last.
    EXPECT_EQ(titles(palette), (QStringList{"one", "Three", "Two"}));
    auto* back = palette->findChild<SideButton*>("BackwardButton");
    EXPECT_TRUE(QTest::qWaitFor([&] { return back->isVisibleTo(palette); }));
    EXPECT_EQ(palette->findChild<QLabel*>("CountLabel")->text(), "3");
    // The text that found the action must not filter its entries; the title of the action moves to
    // the placeholder.
    EXPECT_EQ(palette->edit()->text(), "");
    EXPECT_EQ(palette->edit()->placeholderText(), "Tools: recent");
    EXPECT_FALSE(palette->models().last()->showIcon);

    // A filter typed among the entries, to show that going back clears it: all six actions are
    // listed again afterwards.
    QTest::keyClicks(palette->edit(), "t");
    back->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return palette->models().size() == 1; }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return palette->list()->model()->rowCount() == 6; }));
    EXPECT_EQ(palette->edit()->text(), "");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !back->isVisibleTo(palette); }));
}

TEST_F(CommandPaletteTest, EscapeAndFocusElsewhereClose)
{
    openWindow();
    QPointer<CommandPalette> palette = openPalette();
    ASSERT_TRUE(palette);
    QTest::keyClick(palette->edit(), Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return palette.isNull(); }));
    EXPECT_TRUE(QTest::qWaitFor([this] { return input->hasFocus(); }));
    // Escape closes the palette without running the selected row.
    EXPECT_EQ(log(), "");

    palette = openPalette();
    ASSERT_TRUE(palette);
    // Moving the focus out of the palette is enough to close it, and the focus then stays where it
    // was put.
    input->setFocus(Qt::MouseFocusReason);
    EXPECT_TRUE(QTest::qWaitFor([&] { return palette.isNull(); }));
    EXPECT_TRUE(input->hasFocus());
}

// Escape gives the focus back to the input that had it, not to the first input of the window
// (the left one of two views side by side).
TEST_F(CommandPaletteTest, EscapeGivesTheFocusBackToTheInputThatHadIt)
{
    openWindow();
    auto* sideBySide = new QWidget;
    auto* layout = new QHBoxLayout(sideBySide);
    auto* left = new QLineEdit;
    auto* right = new QLineEdit;
    layout->addWidget(left);
    layout->addWidget(right);
    kit->setCentralWidget(sideBySide);
    right->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return right->hasFocus(); }));
    QPointer<CommandPalette> palette = openPalette();
    ASSERT_TRUE(palette);
    // Where the focus goes when the palette hides: the next input in the chain, the left one.
    for (QWidget* inPalette : palette->findChildren<QWidget*>())
        QWidget::setTabOrder(inPalette, left);
    QTest::keyClick(palette->edit(), Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return palette.isNull(); }));
    // Gives a late focus change the chance to happen before the final check.
    QCoreApplication::processEvents();
    EXPECT_TRUE(right->hasFocus());
    EXPECT_FALSE(left->hasFocus());
}

TEST_F(CommandPaletteTest, RunningAnActionNamedAfterAKitSwitchesToThatKitFirst)
{
    openWindow();
    window->addKit(QStringLiteral("Buy"), QIcon(), true, true, QByteArray());
    auto* tabs = window->kitGroup()->tabBar();
    // The added kit has become the current one, so the palette opens there and not in the editor.
    ASSERT_EQ(tabs->currentIndex(), 1);
    auto* buyKit = qobject_cast<KitWindow*>(window->kitGroup()->stackedWidget()->currentWidget());
    ASSERT_NE(buyKit, nullptr);
    buyKit->initialize();
    window->showCommandPalette();
    // Not openPalette(), which searches the editor kit; this palette is a child of the new one.
    QPointer<CommandPalette> palette = buyKit->findChild<CommandPalette*>();
    ASSERT_TRUE(palette);
    // The filter ignores case and needs no space between "find" and "Next".
    QTest::keyClicks(palette->edit(), "findnext");
    ASSERT_TRUE(QTest::qWaitFor([&] { return palette->list()->model()->rowCount() == 1; }));
    QTest::keyClick(palette->edit(), Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return palette.isNull(); }));
    // The action belongs to the editor, so its tab is current again by the time the action has
    // run.
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(log(), "findNext;");
}

TEST_F(CommandPaletteTest, SitsCentredOnTopOfTheViewGroupsAndFollowsResizes)
{
    openWindow();
    auto* area = new QWidget;
    auto* layout = new QVBoxLayout(area);
    auto* group = new TestViewGroup;
    auto* groupArea = new QWidget;
    group->setMenuWidget(new QLabel("tabs"));
    group->setCentralWidget(groupArea);
    layout->addWidget(new QLabel("above"));
    layout->addWidget(group);
    kit->setCentralWidget(area);
    // Lets the layouts settle, so that the view area has its place before the palette aligns with
    // it.
    QApplication::processEvents();
    CommandPalette* palette = openPalette();
    ASSERT_NE(palette, nullptr);
    const int screenWidth = palette->screen()->availableGeometry().width();
    // The palette stays open while the window changes from wide to narrow, so its second position
    // comes from following the resize.
    for (int width : {900, 400}) {
        window->resize(width, 600);
        QApplication::processEvents();
        // Two limits apply: 44 percent of the available screen width, and the width of the kit.
        EXPECT_LE(palette->width(), qRound(0.44 * screenWidth));
        EXPECT_LE(palette->width(), kit->contentsRect().width());
        // Halving an odd difference rounds, hence the tolerance of one pixel.
        EXPECT_NEAR(palette->x(), (kit->width() - palette->width()) / 2, 1) << width;
        // The palette starts at the top of the view area, below both the label above the group and
        // its row of tabs. Both values are relative to the kit.
        EXPECT_EQ(palette->y(), groupArea->mapTo(kit, QPoint(0, 0)).y()) << width;
    }
}

TEST(CommandListModelTest, CheckedActionsShowTheCheckIconAndOthersTheirStoredValue)
{
    CommandListModel model;
    QAction checked("a");
    checked.setCheckable(true);
    checked.setChecked(true);
    QAction plain("b");
    auto* rows = new ListModelData;
    // The two rows differ only in title and action, and neither stores an icon, so the icon of the
    // first can come only from its checked action.
    for (QAction* action : {&checked, &plain}) {
        ListModelRow& row = rows->append();
        row[TitleRole] = action->text();
        row[KindRole] = 0;
        row[ActionRole] = QVariant::fromValue(action);
        row[TipRole] = "stored";
    }
    model.setRows(rows);
    EXPECT_EQ(model.index(0, 0).data(IconRole).userType(), QMetaType::QIcon);
    EXPECT_FALSE(model.index(1, 0).data(IconRole).isValid());
    // Without a main window the stored tip stands.
    EXPECT_EQ(model.index(1, 0).data(TipRole).toString(), "stored");
    // An empty model has no row 0, so the index is invalid and reading from it gives an invalid
    // value instead of failing.
    EXPECT_FALSE(CommandListModel().index(0, 0).data(TitleRole).isValid());
}

#include "CommandPaletteTest.moc"
