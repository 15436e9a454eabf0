/*
 * Sends key presses to a real window and checks where they end up: in a bound script, in a tool's
 * command or as text in the focused line edit. The fixture writes its actions and bindings first,
 * and each test calls openWindow() before it sends keys. Results are read back from a script
 * global, from the edit's text and from the kit's status tip. That global lives in the window's
 * own script engine, so reading it needs an open window, and rebuilding the engine empties it.
 */
#include "services/CGlobalConfig.h"
#include "services/JsEngine.h"
#include "services/SuperAction.h"
#include "app/SuperApplication.h"
#include "services/SuperKeymap.h"
#include "services/Tools.h"
#include "kit/KitWindow.h"
#include "kit/MainWindow.h"
#include "support/AppWindowsFixture.h"
#include "support/QtPrinters.h"
#include "widgets/StatusBar.h"

#include <QLineEdit>
#include <QPointer>
#include <QTabWidget>
#include <QTest>

#include <json/value.h>

namespace {

// A shown main window with one editor kit whose only widget is a line edit, with key presses
// routed through the application's input filter as the running program does it. Scripts
// record what ran in the global "log".
class KeymapWindowTest : public AppWindowsFixture
{
protected:
    KeymapWindowTest()
    {
        // A script may evaluate to a function, which is called with the action as its argument, or
        // be a bare statement like the one of velm::plain.
        // RunActionReturnsTheResultOfTheActionFunction depends on having both forms.
        profile.writeGlobal(QStringLiteral("velm.actions"), R"({
            "velm::first": {"script": "a => { this.log = (this.log || '') + 'first;'; }", "text": "First"},
            "velm::second": {"script": "a => { this.log = (this.log || '') + 'second;'; }"},
            "velm::echo": {"script": "a => a.text", "text": "Echo text"},
            "velm::plain": {"script": "this.log = (this.log || '') + 'plain;'"}
        })");
        // "normal" patterns count in key mode 0 and "command" patterns in mode 1. Ctrl+J names
        // both and so works in either mode, while Ctrl+K Ctrl+C and x each exist in one.
        profile.writeGlobal(QStringLiteral("velm.keymaps"), R"([
            {"normal": "<Ctrl+J>", "command": "<Ctrl+J>", "action": "velm::first"},
            {"normal": "<Ctrl+K><Ctrl+C>", "action": "velm::second"},
            {"normal": "<Ctrl+U>", "action": "velm::first", "when": "this.allowU === true"},
            {"command": "x", "action": "velm::second"},
            {"normal": "<Shift+Tab>", "script": "this.log = (this.log || '') + 'backtab;'"},
            {"normal": "<Ctrl+Return>", "script": "this.log = (this.log || '') + 'enter;'"},
            {"normal": "<Ctrl+less>", "script": "this.log = (this.log || '') + 'less;'"}
        ])");
        // The same key as the conditional Ctrl+U above, bound to another action, so the log tells
        // which of the two bindings ran.
        profile.writeUser(QStringLiteral("user.keymaps"), R"([
            {"normal": "<Ctrl+U>", "action": "velm::second"}
        ])");
        // A filter installed on the application object sees the events of all its widgets before
        // they do, which lets the keymap take a key ahead of the line edit.
        app()->installEventFilter(app());
    }

    ~KeymapWindowTest() override { app()->removeEventFilter(app()); }

    // Opens the window the way the program does (the application announces it) and puts the
    // focus into the kit's line edit.
    void openWindow()
    {
        window = app()->openWindow();
        ASSERT_NE(window, nullptr);
        kit = window->kit(QStringLiteral("Editor"));
        ASSERT_NE(kit, nullptr);
        edit = new QLineEdit;
        kit->setCentralWidget(edit);
        window->activateWindow();
        // A widget gets the keyboard focus only in the active window, so the wait for activation
        // has to come before setFocus().
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        edit->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([this] { return edit->hasFocus(); }));
    }

    QString log() const
    {
        // The fallback to '' gives an empty log instead of "undefined" when no script has run yet.
        const QJSValue v = window->jsEngine()->evaluateScript(QStringLiteral("this.log || ''"));
        return v.toString();
    }

    QString shownStatus() const { return kit->kitStatusBar()->message(); }

    QPointer<MainWindow> window;
    QPointer<KitWindow> kit;
    QPointer<QLineEdit> edit;
};

} // namespace

TEST_F(KeymapWindowTest, SingleKeyRunsItsActionAndUnboundKeysReachTheWidget)
{
    openWindow();
    QTest::keyClick(edit, Qt::Key_J, Qt::ControlModifier);
    EXPECT_EQ(log(), QStringLiteral("first;"));
    QTest::keyClicks(edit, QStringLiteral("ab"));
    EXPECT_EQ(edit->text(), QStringLiteral("ab"));
    // A lone modifier key is no key of the keymap.
    QTest::keyClick(edit, Qt::Key_Control, Qt::ControlModifier);
    EXPECT_EQ(log(), QStringLiteral("first;"));
}

// Follows one kit through a sequence that is begun, broken, and then begun again and completed.
TEST_F(KeymapWindowTest, TwoKeySequenceWaitsAndAWrongSecondKeyIsSwallowedWithAWarning)
{
    openWindow();
    QTest::keyClick(edit, Qt::Key_K, Qt::ControlModifier);
    // The tip and its properties are set on the kit at once, while the status bar follows later;
    // that is why shownStatus() is polled and statusTip() is not.
    EXPECT_EQ(kit->statusTip(), QStringLiteral("(Ctrl+K) was pressed. Waiting for more keys..."));
    EXPECT_EQ(kit->property("messageLevel").toString(), QStringLiteral("InfoMessage"));
    // The waiting hint carries no timeout, unlike the warning below with its 3000.
    EXPECT_FALSE(kit->property("messageTimeout").isValid());
    EXPECT_TRUE(QTest::qWaitFor([this] { return shownStatus() != QStringLiteral("Ready"); }));
    EXPECT_EQ(shownStatus(), QStringLiteral("(Ctrl+K) was pressed. Waiting for more keys..."));

    QTest::keyClick(edit, Qt::Key_Q);
    // The wrong second key is used up by the failed sequence and must not show up as typed text.
    EXPECT_TRUE(edit->text().isEmpty());
    EXPECT_EQ(kit->statusTip(), QStringLiteral("The key combination (Ctrl+K, q) is not a command."));
    EXPECT_EQ(kit->property("messageLevel").toString(), QStringLiteral("WarningMessage"));
    EXPECT_EQ(kit->property("messageTimeout").toInt(), 3000);
    EXPECT_TRUE(QTest::qWaitFor([this] { return shownStatus().startsWith(QStringLiteral("The key")); }));

    // The next key starts afresh: it is typed.
    QTest::keyClick(edit, Qt::Key_Q);
    EXPECT_EQ(edit->text(), QStringLiteral("q"));

    QTest::keyClick(edit, Qt::Key_K, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(log(), QStringLiteral("second;"));
    // Completing the sequence also takes the waiting hint away and sets the level back to normal.
    EXPECT_TRUE(kit->statusTip().isEmpty());
    EXPECT_EQ(kit->property("messageLevel").toString(), QStringLiteral("NormalMessage"));
}

// On the first press allowU is undefined, so the condition is false and the user binding logs
// "second;". Once it is true, the conditional binding wins over the user one and logs "first;".
TEST_F(KeymapWindowTest, FalseConditionLeavesTheKeyToTheUserBinding)
{
    openWindow();
    QTest::keyClick(edit, Qt::Key_U, Qt::ControlModifier);
    window->jsEngine()->evaluateScript(QStringLiteral("this.allowU = true"));
    QTest::keyClick(edit, Qt::Key_U, Qt::ControlModifier);
    EXPECT_EQ(log(), QStringLiteral("second;first;"));
}

TEST_F(KeymapWindowTest, CommandModeUsesTheCommandPatterns)
{
    openWindow();
    ASSERT_TRUE(app()->setOption("editor.keyMode", 1));
    EXPECT_EQ(kit->keyMode(), 1);
    // A binding with a normal pattern only is inert in command mode, and the reverse.
    QTest::keyClick(edit, Qt::Key_K, Qt::ControlModifier);
    // Ctrl+K would leave a waiting hint here if its normal pattern counted in command mode.
    EXPECT_TRUE(kit->statusTip().isEmpty());
    QTest::keyClick(edit, Qt::Key_X);
    QTest::keyClick(edit, Qt::Key_J, Qt::ControlModifier);
    EXPECT_EQ(log(), QStringLiteral("second;first;"));
    // The x ran its command binding, so it was not typed as well.
    EXPECT_TRUE(edit->text().isEmpty());

    // Back in mode 0 the same x has no binding and goes to the edit as text.
    ASSERT_TRUE(app()->setOption("editor.keyMode", 0));
    QTest::keyClick(edit, Qt::Key_X);
    EXPECT_EQ(edit->text(), QStringLiteral("x"));
}

// Qt reports Shift+Tab as Key_Backtab, and the keypad's Enter as Key_Enter with a keypad modifier.
// Both must still match bindings written as <Shift+Tab> and <Ctrl+Return>.
TEST_F(KeymapWindowTest, KeyPressesBecomeTheKeysOfTheirBindings)
{
    openWindow();
    QTest::keyClick(edit, Qt::Key_Backtab, Qt::ShiftModifier);
    QTest::keyClick(edit, Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
    QTest::keyClick(edit, Qt::Key_Less, Qt::ControlModifier);
    EXPECT_EQ(log(), QStringLiteral("backtab;enter;less;"));
}

TEST_F(KeymapWindowTest, RunActionReturnsTheResultOfTheActionFunction)
{
    openWindow();
    EXPECT_EQ(window->runAction("velm::echo").toString(), QStringLiteral("Echo text"));
    EXPECT_EQ(window->jsEngine()->evaluateScript(QStringLiteral("window.runAction('velm::echo')")).toString(),
              QStringLiteral("Echo text"));
    // The bare statement does run, as the log shows, but yields no result. An unknown action gives
    // an invalid value too, so the return value alone cannot tell the two apart.
    EXPECT_FALSE(window->runAction("velm::plain").isValid());
    EXPECT_EQ(log(), QStringLiteral("plain;"));
    EXPECT_FALSE(window->runAction("velm::noSuchAction").isValid());
}

TEST_F(KeymapWindowTest, EachWindowHasItsOwnEngineBuiltWhenItIsAnnounced)
{
    MainWindow* quiet = app()->createMainWindow(QByteArray());
    // Creating a window does not build its engine; the windowAdded signal does, and openWindow()
    // causes that signal for its own window.
    EXPECT_EQ(quiet->jsEngine(), nullptr);
    openWindow();
    JsEngine* engine = window->jsEngine();
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->evaluateScript(QStringLiteral("window")).toQObject(), window.data());
    EXPECT_EQ(engine->evaluateScript(QStringLiteral("editor")).toQObject(), kit.data());
    EXPECT_EQ(engine->evaluateScript(QStringLiteral("application")).toQObject(), app());
    EXPECT_EQ(quiet->jsEngine(), nullptr);

    // Announcing another window leaves this one's engine alone; announcing it again rebuilds it.
    emit app()->windowAdded(quiet);
    EXPECT_EQ(window->jsEngine(), engine);
    ASSERT_NE(quiet->jsEngine(), nullptr);
    EXPECT_NE(quiet->jsEngine(), engine);

    QTest::keyClick(edit, Qt::Key_J, Qt::ControlModifier);
    emit app()->windowAdded(window);
    EXPECT_NE(window->jsEngine(), engine);
    QTest::keyClick(edit, Qt::Key_J, Qt::ControlModifier);
    // Ctrl+J ran twice, yet the log holds one entry: the first went with the old engine, and the
    // new one started with an empty global.
    EXPECT_EQ(log(), QStringLiteral("first;"));
}

TEST_F(KeymapWindowTest, ToolShortcutsFollowTheToolRegistry)
{
    openWindow();
    EXPECT_TRUE(window->keymap()->bindings(SuperKeymap::ToolLayer).isEmpty());
    Json::Value tool(Json::objectValue);
    tool["name"] = "&Build";
    tool["command"] = "true";
    tool["shortcut"] = "Ctrl+F5";
    CGlobalConfig::instance()->tools()->add(tool);
    Json::Value typed(Json::objectValue);
    typed["name"] = "Typed";
    typed["shortcut"] = "<A>";
    CGlobalConfig::instance()->tools()->add(typed);
    Json::Value silent(Json::objectValue);
    silent["name"] = "Silent";
    CGlobalConfig::instance()->tools()->add(silent);
    // Three tools were added but the one without a shortcut gets no binding. Both notations are
    // accepted, "Ctrl+F5" as well as "<A>".
    ASSERT_EQ(window->keymap()->bindings(SuperKeymap::ToolLayer).size(), 2);
    // The ampersand that marks the mnemonic in "&Build" is dropped from the name passed to
    // startTool().
    EXPECT_EQ(window->keymap()->bindings(SuperKeymap::ToolLayer)[0]->value,
              QByteArray("window.activeKit().startTool(\"Build\")"));
    // The key is the tool's even while the kit cannot start tools yet; other keys are typed.
    QTest::keyClick(edit, 'A');
    QTest::keyClick(edit, 'b');
    // The A was taken by the tool binding, so the b is the whole text.
    EXPECT_EQ(edit->text(), QStringLiteral("b"));
}
