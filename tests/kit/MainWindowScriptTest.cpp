// Scripts run through the main window's engine against a real window: timers, options, the
// focus scope, variables and the active parts of the kit.
#include "services/CGlobalConfig.h"
#include "services/JsEngine.h"
#include "services/JsonSettings.h"
#include "services/ScriptWatchdog.h"
#include "app/SuperApplication.h"
#include "services/VariableExpander.h"
#include "kit/KitGroup.h"
#include "kit/KitWindow.h"
#include "kit/MainWindow.h"
#include "support/AppWindowsFixture.h"
#include "support/QtPrinters.h"
#include "support/TextKitView.h"
#include "kit/ToolRunner.h"
#include "widgets/CommandPalette.h"

#include <QDeadlineTimer>
#include <QLabel>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

namespace {

// Gives each test a window with an initialised "Editor" kit whose views are TextKitView, plus a
// script engine bound to that window. Tests drive it through run() and compare the results with
// the C++ side.
class MainWindowScriptTest : public AppWindowsFixture
{
protected:
    MainWindowScriptTest()
    {
        // The view type has to be registered before a kit builds its views, or the tests that cast
        // the current view to TextKitView would get null.
        registerTextKitView();
        window = app()->createMainWindow(QByteArray());
        // createMainWindow alone leaves the window without an engine. This signal brings it in,
        // and run() depends on it.
        emit app()->windowAdded(window); // the window's script engine
        window->addKit(QStringLiteral("Editor"), QIcon(), true, true, QByteArray());
        kit = window->kit(QStringLiteral("Editor"));
    }
    // Puts nullptr in place of the view registered for "Editor", so the registration does not
    // outlast the test.
    ~MainWindowScriptTest() override { registerKitView(QStringLiteral("Editor"), nullptr); }

    // Answers the value of the script's last expression. A script that ends in undefined gives an
    // invalid QVariant, which several tests check with isValid().
    QVariant run(const QString& script) { return window->jsEngine()->evaluateScript(script).toVariant(); }

    // Serves events for ms milliseconds.
    static void serve(int ms)
    {
        // Keeps serving events for the whole time, even when nothing is pending, so that timers
        // falling due late in the period still fire.
        const QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    // Looks up a key in the user's own settings, not the effective value. The result is invalid if
    // the user settings hold nothing under that name, even when the global file does.
    QVariant userValue(const char* key) const
    {
        return CGlobalConfig::instance()->settings()->userRoot().toMap().value(QString::fromLatin1(key));
    }

    MainWindow* window = nullptr;
    KitWindow* kit = nullptr;
};

TEST_F(MainWindowScriptTest, TimeoutsRunOnceOnTheNextTurnAndStaleIdsClearNothing)
{
    // The var statement yields no value, so the result of the script is the id that setTimeout
    // returns.
    const int first = run("var calls = 0; window.setTimeout(function () { calls++; }, 0)").toInt();
    EXPECT_GT(first, 0);
    // Even a delay of 0 waits for the event loop: the count is still 0 here and becomes 1 after
    // one round of events.
    EXPECT_EQ(run("calls").toInt(), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(run("calls").toInt(), 1);
    serve(30);
    EXPECT_EQ(run("calls").toInt(), 1);
    // processEvents does not deliver deferred deletes posted at this loop level, so they are sent
    // by hand before the timers are counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window->scriptTimerCount(), 0) << "a fired single shot goes away";

    // Cleared before it fires: never called.
    const int second = run("var cleared = 0; var id = window.setTimeout(function () { cleared++; }, 0); "
                           "window.clearTimer(id); id")
                           .toInt();
    // Ids grow from timer to timer, so an old id cannot match one of the newer timers made here.
    EXPECT_GT(second, first);
    serve(30);
    EXPECT_EQ(run("cleared").toInt(), 0);

    // An interval runs until cleared; the stale ids of the earlier timers do not stop it.
    const int interval = run("var ticks = 0; window.setInterval(function () { ticks++; }, 5)").toInt();
    EXPECT_GT(interval, second);
    window->clearTimer(first);
    window->clearTimer(second);
    // Waits for three ticks and not for a fixed time, with five seconds as the limit on a slow
    // machine.
    const QDeadlineTimer deadline(5000);
    while (run("ticks").toInt() < 3 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_GE(run("ticks").toInt(), 3);
    window->clearTimer(interval);
    // One more round of events lets anything already under way finish before the count is taken as
    // final.
    QCoreApplication::processEvents();
    const int stopped = run("ticks").toInt();
    serve(30);
    EXPECT_EQ(run("ticks").toInt(), stopped);
    EXPECT_EQ(window->scriptTimerCount(), 0);
    // Something that is no function is never called.
    EXPECT_GT(run("window.setTimeout(42, 0)").toInt(), interval);
    // Gives the timer made with 42 time to fire. The test passes if that does no harm.
    serve(10);
}

// Reads, toggles, sets and unsets options from scripts. Changes go to the user settings, over the
// values of the global file.
TEST_F(MainWindowScriptTest, OptionsToggleBoolsAndListEntries)
{
    // "text.wrapMode" has an entry with the kit's prefix and so reads as 1, not 0.
    // "text.zoomFactor" is found under its plain name.
    profile.writeGlobal("velm.config", R"({
        "flag": true, "name": "text", "list": ["v", "v", "w"], "other": ["w"], "empty": [],
        "editor.text.wrapMode": 1, "text.wrapMode": 0, "text.zoomFactor": 2
    })");
    profile.load();
    EXPECT_EQ(run("window.option('text.wrapMode')").toInt(), 1);
    EXPECT_EQ(run("window.option('text.zoomFactor')").toInt(), 2);
    EXPECT_EQ(run("window.option('missing', 'd')").toString(), "d");

    EXPECT_TRUE(run("window.toggleOption('flag')").toBool());
    EXPECT_EQ(userValue("flag"), QVariant(false));
    // A text value cannot be toggled: the call answers false and stores nothing.
    EXPECT_FALSE(run("window.toggleOption('name')").toBool());
    EXPECT_FALSE(userValue("name").isValid());

    // Toggling "v" removes every copy if the list holds it and appends it otherwise: ["v", "v",
    // "w"] becomes ["w"], and ["w"] becomes ["w", "v"].
    struct Case
    {
        const char* name;
        QVariantList stored;
    } cases[] = {
        {"list", {"w"}},
        {"other", {"w", "v"}},
        {"empty", {"v"}},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(run(QStringLiteral("window.toggleOption('%1', 'v')").arg(c.name)).toBool()) << c.name;
        EXPECT_EQ(userValue(c.name).toList(), c.stored) << c.name;
    }
    // With an entry given, the option has to be a list already. A text is refused, and so is a
    // name that is not set, for which no list is started.
    EXPECT_FALSE(run("window.toggleOption('name', 'v')").toBool());
    EXPECT_FALSE(run("window.toggleOption('unset', 'v')").toBool());

    // "text." options go to the active kit's name.
    EXPECT_TRUE(run("window.setOption('text.wrapMode', 2)").toBool());
    EXPECT_EQ(userValue("editor.text.wrapMode").toInt(), 2);
    // Removing the user's 2 uncovers the 1 of the global file again.
    run("window.unsetOption('text.wrapMode')");
    EXPECT_EQ(window->option("text.wrapMode").toInt(), 1);
}

TEST_F(MainWindowScriptTest, ScopePatternsIncludeAndExclude)
{
    // Each pattern is matched against "Editor.Group.View.Text". A plain name may match an inner
    // part, as "View" does. An exclusion wins over an inclusion, as in "Editor*, -*Text", and an
    // exclusion alone includes nothing, so "-Search" fails. Spaces around entries do not matter.
    struct Case
    {
        const char* pattern;
        bool match;
    } cases[] = {
        {"Editor*", true},
        {"*view.text", true},
        {"Search", false},
        {"Editor*, -*Text", false},
        {"Search, View", true},
        {"-Search", false},
        {" , ", false},
        {"-  Search, Editor", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MainWindow::matchScope(c.pattern, "Editor.Group.View.Text"), c.match) << c.pattern;
    // isScope takes an empty or blank pattern as no restriction, unlike matchScope, which finds
    // nothing in " , ".
    EXPECT_TRUE(window->isScope(""));
    EXPECT_TRUE(window->isScope("   "));
}

// Builds a small widget tree outside the main window, since the scope is read from whichever
// widget has the focus in the application.
TEST_F(MainWindowScriptTest, ScopeNamesTheFocusWidgetsAncestors)
{
    QWidget top;
    auto* kitWidget = new QWidget(&top);
    kitWidget->setObjectName("EditorWindow");
    auto* splitter = new QSplitter(kitWidget);
    auto* leaf = new QWidget(splitter);
    leaf->setObjectName("EditorView");
    leaf->setFocusPolicy(Qt::StrongFocus);
    top.show();
    // A widget gets the application's focus only in a shown, active window, so the order of show,
    // activate and focus matters.
    QApplication::setActiveWindow(&top);
    leaf->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), leaf);
    // The full form names the unnamed top widget by its class and leaves the splitter out. The
    // short form drops the top widget too and turns "EditorWindow" into "Editor" and "EditorView"
    // into "View.Text".
    EXPECT_EQ(window->buildScope(true), "Widget.EditorWindow.EditorView");
    EXPECT_EQ(window->buildScope(false), "Editor.View.Text");
    EXPECT_EQ(run("window.scope()").toString(), "Editor.View.Text");
    EXPECT_TRUE(run("window.isScope('editor.view*')").toBool());
    EXPECT_FALSE(run("window.isScope('*, -*.text')").toBool());

    // The cache follows the focus.
    leaf->setObjectName("Other");
    // Renaming the focused widget alone does not rebuild the scope; the old text stands until the
    // focus moves.
    EXPECT_EQ(window->scope(), "Editor.View.Text");
    auto* second = new QWidget(kitWidget);
    second->setFocusPolicy(Qt::StrongFocus);
    second->show();
    second->setFocus();
    EXPECT_EQ(window->scope(), "Editor");
}

TEST_F(MainWindowScriptTest, VariablesRunScriptsOrFallBackToTheEnvironment)
{
    // A variable's value is the source of a function, which is called to get the result.
    profile.writeGlobal("velm.variables", R"j({
        "Answer": {"value": "(function () { return 42; })"},
        "Broken": {"value": "(function () { throw new Error('no way'); })"}
    })j");
    profile.load();
    qputenv("VELM_SCRIPT_TEST_ENV", "from env");
    EXPECT_EQ(run("window.variable('Answer')").toInt(), 42);
    // An exception does not escape to the caller; its text becomes the value of the variable.
    EXPECT_EQ(run("window.variable('Broken')").toString(), "Error: no way");
    EXPECT_EQ(run("window.variable('VELM_SCRIPT_TEST_ENV')").toString(), "from env");
    // The environment belongs to the whole process, so the name is removed again for the tests
    // that follow.
    qunsetenv("VELM_SCRIPT_TEST_ENV");
}

TEST_F(MainWindowScriptTest, TextVariablesReadTheActiveTextWidget)
{
    // Without a text widget they are empty, so a reference to them expands to nothing.
    EXPECT_EQ(VariableExpander(window).expand("[$(Selection)]"), "[]");

    // The text variables need an active text widget, so the window is shown and activated, the kit
    // opened and the focus set before they are read.
    window->show();
    QApplication::setActiveWindow(window);
    run("window.activeKit().open()");
    KitView* view = kit->currentView(true);
    auto* text = view ? dynamic_cast<TextKitView*>(view) : nullptr;
    ASSERT_NE(text, nullptr);
    text->forceAppendText(0, "first line\nhello wörld twice\nlast");
    // The second line starts at 11, after "first line" and its newline. Adding 7 passes "hello w"
    // and puts the caret at 18, just before the "ö".
    const qlonglong caret = text->lineStart(1) + 7; // inside "wörld"
    text->setSelection(caret, text->lineStart(1));
    text->setFocus();
    QCoreApplication::processEvents();
    // Checked first, because without an active text each variable below would be empty and the
    // cause hard to see.
    ASSERT_EQ(run("window.activeText() !== undefined && window.activeText() !== null").toBool(), true);

    // The caret lies inside a word and before a letter that takes two bytes in UTF-8, so the cases
    // show that whole characters and whole words are returned.
    struct Case
    {
        const char* name;
        QString value;
    } cases[] = {
        {"CurrentChar", "ö"},
        {"CurrentWordText", "wörld"},
        {"CurrentLineText", "hello wörld twice"},
        {"Selection", "hello w"},
        {"BufferText", "first line\nhello wörld twice\nlast"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(window->variable(c.name).toString(), c.value) << c.name;
}

// Checks what scripts get for the active kit, group, view and dock, and which values setActiveKit
// takes.
TEST_F(MainWindowScriptTest, ScriptsReachTheActiveKitAndItsParts)
{
    EXPECT_TRUE(run("window.activeKit().objectName === 'EditorWindow'").toBool());
    EXPECT_TRUE(run("window.activeGroup() !== null").toBool());
    EXPECT_TRUE(run("window.setActiveKit('Editor')").toBool());
    EXPECT_FALSE(run("window.setActiveKit('Terminal')").toBool());
    // A kit object selects that kit; anything that is neither a kit nor a name does nothing.
    EXPECT_TRUE(run("window.setActiveKit(window.activeKit())").toBool());
    EXPECT_FALSE(run("window.setActiveKit(window.activeGroup())").toBool());
    EXPECT_FALSE(run("window.setActiveKit(null)").toBool());
    EXPECT_FALSE(run("window.setActiveKit(7)").toBool());
    EXPECT_TRUE(window->setActiveKit(kit));
    EXPECT_EQ(run("window.applicationDir()").toString(), QCoreApplication::applicationDirPath());
    EXPECT_FALSE(run("window.activeDock()").isValid());

    // The current view of the current group, as its own widget.
    EXPECT_FALSE(run("window.activeView()").isValid());
    run("window.activeKit().open()");
    EXPECT_EQ(run("window.activeView().objectName").toString(), "EditorView");
    // Compared with ===, so both calls have to give scripts the same object, not two wrappers of
    // one widget.
    EXPECT_TRUE(run("window.activeText() === window.activeView()").toBool());

    run("window.showCommandPalette()");
    auto* palette = kit->findChild<CommandPalette*>("CommandPalette");
    ASSERT_NE(palette, nullptr);
    palette->close();
}

// Runs printf on a selection full of shell syntax. The text has to come back unchanged inside one
// pair of angle brackets, and none of the commands in it may take effect.
TEST_F(MainWindowScriptTest, ViewTextReachesAToolAsOneArgumentAndNeverAShell)
{
    window->show();
    QApplication::setActiveWindow(window);
    run("window.activeKit().open()");
    auto* text = dynamic_cast<TextKitView*>(kit->currentView(true));
    ASSERT_NE(text, nullptr);
    const QByteArray hostile = "my file \"x\" 'y'; echo $(touch pwned) `id` > out $HOME";
    text->forceAppendText(0, hostile);
    text->setSelection(text->length(), 0);
    text->setFocus();
    QCoreApplication::processEvents();
    ASSERT_EQ(window->variable("Selection").toString(), QString::fromUtf8(hostile));

    QTemporaryDir dir;
    // Three ways to write the same call. In the second the command line is split into words before
    // $(Selection) is replaced, so spaces in the selection split nothing. The third shows that an
    // entry of "arguments" is split the same way: kept whole, it would be the format itself and
    // print "<>" first. A selection split into several arguments would print one bracket pair for
    // each.
    const char* tools[] = {
        R"j({"command": "printf", "arguments": ["<%s>", "$(Selection)"], "stdout": "showTooltip"})j",
        R"j({"command": "printf <%s> $(Selection)", "stdout": "showTooltip"})j",
        R"j({"command": "printf", "arguments": ["<%s> $(Selection)"], "stdout": "showTooltip"})j",
    };
    for (const char* json : tools) {
        // Text left over from the previous tool must not pass for the output of this one.
        QToolTip::hideText();
        QByteArray definition = json;
        // Adds the working directory before the closing brace of the JSON. Files made by "touch
        // pwned" or "> out" would then land in the temporary folder, where the last two checks
        // look for them.
        definition.insert(definition.lastIndexOf('}'), ", \"workingDirectory\": \"" + dir.path().toUtf8() + "\"");
        ASSERT_GT(kit->startExternalTool(QString::fromUtf8(definition)), 0) << json;
        // The tooltip shows what the tool printed.
        const QDeadlineTimer deadline(5000);
        // A runner leaves the list when its tool is done, so an empty list means the output has
        // arrived.
        while (!kit->toolRunners().isEmpty() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        const QString captured = QToolTip::text();
        EXPECT_EQ(captured, "<" + QString::fromUtf8(hostile) + ">") << json;
    }
    EXPECT_FALSE(QFile::exists(dir.filePath("pwned")));
    EXPECT_FALSE(QFile::exists(dir.filePath("out")));
}

} // namespace

namespace {

// Stops every run of window's engine that goes past a short grace time, as a user holding Escape
// does.
void stopLongRuns(MainWindow* window)
{
    // The probe stands in for the stop key and reports it as held as soon as the watchdog counts
    // the run as long, here after 200 milliseconds.
    ScriptWatchdog* watchdog = window->jsEngine()->watchdog();
    watchdog->setGrace(std::chrono::milliseconds(200));
    watchdog->setStopKeyProbe([watchdog] { return watchdog->isRunningLong(); });
}

} // namespace

// A looping timer or status item stopped by the user says which one it was; an interval that looped
// is cleared (it would loop again at once) and the item stops following the view.
TEST_F(MainWindowScriptTest, StoppedTimersAndStatusItemsSayWhichOneWasStopped)
{
    stopLongRuns(window);
    QStringList said;
    // Collects each message, so the tests can check both the wording and that a stop is told once.
    QObject::connect(window->jsEngine(), &JsEngine::runStopped, [&said](const QString& message) { said << message; });

    const int interval = run("window.setInterval(function spinner() { for (;;) {} }, 5)").toInt();
    const QDeadlineTimer deadline(30000);
    while (said.isEmpty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_EQ(said.size(), 1) << "the stopped timer is named once";
    // The message holds the timer's id, the call that made it and the function's name, so an id of
    // 1 reads "The timer 1 (setInterval, spinner) was stopped".
    EXPECT_TRUE(said[0].startsWith(QStringLiteral("The timer %1 (setInterval, spinner) was stopped").arg(interval)))
        << said[0].toStdString();
    EXPECT_TRUE(said[0].endsWith("it will not run again.")) << said[0].toStdString();
    // Fifty milliseconds would be ten periods of the interval. A timer still alive would loop
    // again and add a second message.
    serve(50);
    EXPECT_EQ(said.size(), 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window->scriptTimerCount(), 0);

    QLabel item;
    item.setText(QStringLiteral("Spin"));
    // The script runs during this call: the second message is there before any events are served.
    window->followActiveView(&item, QStringList(), window->jsEngine()->evaluateScript("v => { for (;;) {} }"));
    ASSERT_EQ(said.size(), 2);
    EXPECT_TRUE(said[1].startsWith("The status item script of \"Spin\" was stopped")) << said[1].toStdString();
    // What follows the view on the item's behalf is a child of the item and goes by deferred
    // delete, so that is sent before the children are counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(item.findChildren<QObject*>().isEmpty()) << "the item no longer follows the view";

    // Runs that return are told nothing.
    run("window.setTimeout(function () {}, 0)");
    serve(20);
    EXPECT_EQ(said.size(), 2);
}
