// Scripts drive a kit window through the main window's engine: views, groups, panes and tools.
#include "KitStubs.h"

#include "services/CGlobalConfig.h"
#include "services/JsEngine.h"
#include "base/JsonFile.h"
#include "app/SuperApplication.h"
#include "kit/ToolRunner.h"
#include "services/Tools.h"
#include "kit/KitGroup.h"
#include "kit/MainWindow.h"
#include "support/AppWindowsFixture.h"
#include "support/QtPrinters.h"
#include "widgets/TabBar.h"
#include "widgets/TabGroup.h"

#include <QDeadlineTimer>
#include <QTemporaryDir>

#include <json/value.h>
#include <signal.h>

namespace {

// Sets up a main window with one Editor kit made from stubs. Scripts reach that kit as
// window.activeKit(), while the tests hold the same kit as a pointer, so what a script does can be
// checked from the C++ side.
class KitWindowScriptTest : public AppWindowsFixture
{
protected:
    KitWindowScriptTest()
    {
        // Registered before the window and its kit exist, so the stubs are in place for whatever
        // the kit makes from then on.
        registerKitStubs();
        window = app()->createMainWindow(QByteArray());
        // Announced by hand and before the kit is added, so listeners know the window by the time
        // its kit arrives.
        emit app()->windowAdded(window);
        window->addKit(QStringLiteral("Editor"), QIcon(), true, true, QByteArray());
        kit = window->kit(QStringLiteral("Editor"));
    }

    // Returns the script's value unchanged; callers that expect an object print its text when they
    // get something else.
    QJSValue run(const QString& script) { return window->jsEngine()->evaluateScript(script); }

    MainWindow* window = nullptr;
    KitWindow* kit = nullptr;
};

TEST_F(KitWindowScriptTest, OpenAndSplitThroughTheShortForms)
{
    // Counted first because the new tab is expected at exactly this index: with one tab before,
    // the count becomes 2 and the current index 1.
    const int before = kit->currentGroup()->tabGroup()->tabBar()->count();
    const QJSValue view = run("window.activeKit().open()");
    ASSERT_TRUE(view.isQObject()) << view.toString().toStdString();
    KitGroup* group = kit->currentGroup();
    EXPECT_EQ(group->tabGroup()->tabBar()->count(), before + 1);
    EXPECT_EQ(group->tabGroup()->tabBar()->currentIndex(), before) << "a new empty view, current, at the end";

    QTemporaryDir dir;
    const QString path = dir.filePath("a.txt");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The path is turned into a script string literal, so characters with a meaning in scripts do
    // not break the call.
    run(QStringLiteral("window.activeKit().open(%1)").arg(scriptStringLiteral(path)));
    EXPECT_EQ(run("window.activeKit().view().objectName").toString(), "EditorView");
    // The pattern passes two levels of escaping: four backslashes in C++ are two in the script and
    // one in the pattern, which then matches a literal dot.
    EXPECT_EQ(run("window.activeKit().views('a\\\\.txt').length").toInt(), 1);
    EXPECT_EQ(run("window.activeKit().openedUrls()").toVariant().toStringList().last(), path);

    // Vertical alone: a group below the current one, with an empty view.
    ASSERT_EQ(kit->groups().size(), 1);
    // With a single group there is nothing to close; the same question is asked again after the
    // split, when the answer turns to true.
    EXPECT_TRUE(run("window.activeKit().canCloseGroup()").toBool() == false);
    const QJSValue added = run("window.activeKit().splitGroup(Velm.Vertical)");
    EXPECT_TRUE(added.isQObject()) << added.toString().toStdString();
    ASSERT_EQ(kit->groups().size(), 2);
    EXPECT_EQ(qobject_cast<QSplitter*>(kit->groups().at(1)->parentWidget())->orientation(), Qt::Vertical);
    EXPECT_EQ(kit->groups().at(1)->tabGroup()->tabBar()->count(), 1);
    EXPECT_TRUE(run("window.activeKit().canCloseGroup()").toBool());
    run("window.activeKit().closeGroup()");
    EXPECT_EQ(kit->groups().size(), 1);
}

// Script handlers of the view signals receive the view itself, as the object open() returns.
TEST_F(KitWindowScriptTest, ViewSignalsHandScriptsTheViewObject)
{
    // These variables are declared at the top level of the engine, so the later run calls still
    // see them.
    run("var seen = [];"
        "var kit = window.activeKit();"
        "kit.viewGotFocus.connect(function (v) { seen.push('got ' + v.objectName); });"
        "kit.viewClosing.connect(function (v) { seen.push('closing ' + v.objectName); });"
        "kit.viewClosed.connect(function (v) { seen.push('closed ' + v.objectName); });");
    run("var opened = kit.open()");
    KitView* view = kit->currentView(true);
    ASSERT_NE(view, nullptr);
    // Emitted by hand, so the check does not depend on the window really getting the focus.
    emit kit->viewGotFocus(view);
    EXPECT_TRUE(run("seen.length === 1 && seen[0] === 'got EditorView'").toBool())
        << run("seen.join()").toString().toStdString();
    run("kit.closeView()");
    // The order matters, and so does the name in the last entry: the view object must still be
    // readable when the closed signal reaches the script.
    EXPECT_EQ(run("seen.join()").toString(), "got EditorView,closing EditorView,closed EditorView");
}

TEST_F(KitWindowScriptTest, PanesAndToolsThroughScripts)
{
    window->show();
    run("window.activeKit().showPane('Output')");
    EXPECT_TRUE(run("window.activeKit().isPaneVisible('Output')").toBool());
    run("window.activeKit().hidePane('Output')");
    EXPECT_FALSE(run("window.activeKit().isPaneVisible('Output')").toBool());

    // The command runs far longer than the checks below take, so the run is still listed when they
    // ask for it.
    CGlobalConfig::instance()->tools()->add(parseJson(R"({"name": "Wait", "command": "sleep 30", "stdout": "x"})"));
    // Taken through a variant as a 64-bit number, the form in which it is compared again below.
    const qlonglong pid = run("window.activeKit().startTool('Wait')").toVariant().toLongLong();
    ASSERT_GT(pid, 0);
    EXPECT_EQ(run("window.activeKit().processId('Wait')").toVariant().toLongLong(), pid);
    EXPECT_EQ(run("window.activeKit().runningTools()[0].name").toString(), "Wait");
    // The second argument is a scheme; a known name with a scheme that does not fit starts nothing
    // and gives 0.
    EXPECT_EQ(run("window.activeKit().startTool('Wait', 'nope')").toInt(), 0);
    EXPECT_EQ(run("window.activeKit().tools().indexOf('Wait') >= 0").toBool(), true);
    run("window.activeKit().stopTool('Wait')");
    // The run leaves the list within the stop call itself; no events are processed in between.
    EXPECT_TRUE(kit->toolRunners().isEmpty());
    ::kill(pid_t(pid), SIGTERM);
    EXPECT_GT(run("window.activeKit().startExternalTool('sleep 0')").toInt(), 0);
}

} // namespace
