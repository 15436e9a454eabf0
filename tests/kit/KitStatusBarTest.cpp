/*
 * Opens a real main window on a profile with a three-entry status-bar configuration, then checks
 * the bar its editor kit gets, the messages shown there, and how tabs and focus follow the active
 * kit. The fixture writes the profile first and opens the window second; the tests share its
 * window and kit pointers and assert on kit before using it. The last test needs no window and
 * checks by table which kits an action belongs to.
 */
#include "services/JsEngine.h"
#include "services/Orsk.h"
#include "services/SuperAction.h"
#include "app/SuperApplication.h"
#include "kit/ActionPresentation.h"
#include "kit/KitWindow.h"
#include "kit/MainWindow.h"
#include "support/AppWindowsFixture.h"
#include "widgets/StatusBar.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include "widgets/TabBar.h"
#include "widgets/TabGroup.h"

#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

namespace {

// A main window as the program opens it, with a status-bar configuration for its editor kit.
class KitStatusBarTest : public AppWindowsFixture
{
protected:
    // A fatal assertion cannot be used in a constructor, so a window that fails to open leaves kit
    // null and the tests assert on it.
    KitStatusBarTest()
    {
        // Must be in the profile before the window opens, so that the kit finds it when it fills
        // its bar.
        profile.write("Editor/Configs/StatusBar.config", R"j([
            {"type": "label", "read": "w => { w.text = 'Ln 1'; }"},
            {"type": "slider"},
            {"type": "button", "iconFile": "velm::dropDown"}
        ])j");
        window = app()->openWindow();
        kit = window ? window->kit(QStringLiteral("Editor")) : nullptr;
    }

    MainWindow* window = nullptr;
    KitWindow* kit = nullptr;
};

} // namespace

TEST_F(KitStatusBarTest, KitInstallsItsStatusBarAndFillsItFromTheConfiguration)
{
    ASSERT_NE(kit, nullptr);
    StatusBar* bar = qobject_cast<StatusBar*>(kit->statusBar());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(kit->kitStatusBar(), bar);
    EXPECT_EQ(bar->message(), "Ready");
    // The items may arrive after the window does, hence the wait. Three entries are configured but
    // two items result: "slider" is not a known type and is skipped.
    ASSERT_TRUE(QTest::qWaitFor([bar] { return bar->itemCount() == 2; }));
    QList<QLabel*> labels = bar->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(labels.size(), 2); // the message and the item
    // Children are listed in the order they were added, so the message label is first. "Ln 1"
    // shows that the entry's "read" function ran on its label.
    EXPECT_EQ(labels.at(1)->text(), "Ln 1");

    // Scripts add more items through the kit.
    const QVariant added = kit->addStatusIndicator({{"type", "button"}, {"read", "b => { b.text = 'CRLF'; }"}}, 0);
    ASSERT_NE(added.value<QToolButton*>(), nullptr);
    EXPECT_EQ(added.value<QToolButton*>()->text(), "CRLF");
    EXPECT_EQ(bar->itemCount(), 3);
    // Comparing inside the script brings back a plain boolean instead of a wrapped widget. The
    // index is left out here, so it has to be optional for scripts.
    const QJSValue fromScript = window->jsEngine()->evaluateScript(
        "window.activeKit().addStatusIndicator({type: 'label'}) !== null");
    EXPECT_TRUE(fromScript.toBool()) << fromScript.toString().toStdString();
    EXPECT_EQ(bar->itemCount(), 4);
}

TEST_F(KitStatusBarTest, StatusMessagesCarryTheirLevelAndTimeout)
{
    ASSERT_NE(kit, nullptr);
    StatusBar* bar = kit->kitStatusBar();
    struct Case
    {
        QString message;
        int level;
        QString shown;
        // The level's name as a string; an invalid variant means that the bar carries no level.
        QVariant property;
    };
    // The empty message comes last on purpose: the bar still holds "Plain" and its level then, so
    // the row shows that an empty text brings back "Ready" and drops the level, even though
    // WarningMessage is passed.
    const Case cases[] = {
        {"Saved", Orsk::InfoMessage, "Saved", "InfoMessage"},
        {"Failed", Orsk::ErrorMessage, "Failed", "ErrorMessage"},
        {"Plain", Orsk::NormalMessage, "Plain", "NormalMessage"},
        {"", Orsk::WarningMessage, "Ready", QVariant()},
    };
    for (const Case& c : cases) {
        kit->setStatusMessage(c.message, c.level);
        EXPECT_EQ(bar->message(), c.shown);
        EXPECT_EQ(bar->property("messageLevel"), c.property) << c.message.toStdString();
    }

    // The delayed form shows the latest message once, then the timeout clears it.
    // What was shown is recorded as it changes: on a loaded machine the message may come and go
    // between two looks at the bar.
    QStringList shown;
    QStringList levels;
    QObject::connect(bar, &QStatusBar::messageChanged, bar, [&](const QString& message) {
        shown << message;
        // The level is set just after the text: read it once that call is done.
        QTimer::singleShot(0, bar, [&] { levels << bar->property("messageLevel").toString(); });
    });
    // Both calls ask for a 10 ms delay and no events run between them, so the second replaces the
    // first before it is shown. The last argument is the timeout, 300 ms for "latest".
    kit->showStatusMessage(kit, "first", Orsk::InfoMessage, 10, 0);
    kit->showStatusMessage(kit, "latest", Orsk::WarningMessage, 10, 300);
    // Waiting for a level is enough for both lists: the text is appended first and the level by a
    // later timer, so first() is valid on each.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !levels.isEmpty(); }));
    EXPECT_EQ(shown.first(), "latest");
    EXPECT_EQ(levels.first(), "WarningMessage");
    EXPECT_FALSE(shown.contains("first"));
    EXPECT_TRUE(QTest::qWaitFor([bar] { return bar->message() == "Ready"; }, 3000));
    EXPECT_FALSE(bar->property("messageLevel").isValid());
}

TEST_F(KitStatusBarTest, SetActiveKitSelectsItsTabAndFocusGoesToTheActiveKit)
{
    ASSERT_NE(kit, nullptr);
    // The new kit becomes the current tab, index 1, which gives the refused calls below something
    // to leave unchanged.
    window->addKit(QStringLiteral("Buy"), QIcon(), true, true, QByteArray());
    QTabBar* tabs = window->kitGroup()->tabBar();
    ASSERT_EQ(tabs->currentIndex(), 1);
    EXPECT_FALSE(window->setActiveKit(nullptr));
    EXPECT_EQ(tabs->currentIndex(), 1);
    // A kit of the same name in another window: membership of this window decides, not the name.
    MainWindow* other = app()->createMainWindow(QByteArray());
    other->addKit(QStringLiteral("Editor"), QIcon(), true, true, QByteArray());
    EXPECT_FALSE(window->setActiveKit(other->kits().first()));
    EXPECT_TRUE(window->setActiveKit(kit));
    EXPECT_EQ(tabs->currentIndex(), 0);

    // Without a view the kit's area takes the focus; the view takes it once there is one.
    auto* view = new QLineEdit;
    kit->setCentralWidget(view);
    window->activateWindow();
    // A widget has focus only while its window is active, so the checks below would fail without
    // this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QWidget* elsewhere = tabs;
    elsewhere->setFocus();
    window->focusActiveView();
    EXPECT_TRUE(QTest::qWaitFor([view] { return view->hasFocus(); }));
}

// An explicit "kits" list decides alone and is matched with case, so {"editor"} excludes "Editor".
// Without a list, an id prefix naming another kit excludes the action: "Editor.copy" is not for
// "Terminal". "Tools", which names no kit, and ids without a dot fit everywhere.
TEST(ActionPresentationTest, ActionsBelongToKitsByTheirListOrTheirIdPrefix)
{
    struct Case
    {
        const char* kit;
        const char* id;
        QStringList kits;
        bool belongs;
    };
    const Case cases[] = {
        {"Editor", "Editor.copy", {}, true},
        {"Terminal", "Editor.copy", {}, false},
        {"Editor", "Terminal.clear", {}, false},
        {"Editor", "Browser.back", {}, false},
        {"Editor", "Commander.open", {}, false},
        {"Editor", "Tools.run", {}, true},
        {"Terminal", "velm::copy", {}, true},
        {"Editor", "NoDot", {}, true},
        {"Terminal", "Editor.copy", {"Terminal"}, true},
        {"Editor", "Editor.copy", {"Terminal"}, false},
        {"Editor", "Tools.run", {"editor"}, false},
    };
    for (const Case& c : cases) {
        QAction action;
        // Left unset for an empty list, so that the row tests the prefix rule.
        if (!c.kits.isEmpty())
            action.setProperty("kits", c.kits);
        EXPECT_EQ(isActionForKit(c.kit, c.id, &action), c.belongs) << c.kit << " " << c.id;
    }
    EXPECT_TRUE(isActionForKit("Editor", "Tools.run", nullptr));
}
