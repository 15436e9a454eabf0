/*
 * Runs real programs through a kit and checks how the runs are started, listed, replaced, reported
 * and stopped. A tool is defined in JSON; starting it gives the process id, or 0 if nothing
 * started, and the kit lists a runner for the run until it has reported or been stopped. The tests
 * look at both the kit's list and the process itself. Results arrive through the event loop, so a
 * test that reads one first waits for the list to empty. The long sleep commands have to be
 * stopped or killed by the test that starts them.
 */
#include "services/CGlobalConfig.h"
#include "base/JsonFile.h"
#include "kit/RunToolDialog.h"
#include "app/SuperApplication.h"
#include "kit/ToolRunner.h"
#include "services/Tools.h"
#include "kit/KitWindow.h"
#include "kit/MainWindow.h"
#include "support/AppWindowsFixture.h"
#include "support/QtPrinters.h"

#include <QComboBox>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTimer>
#include <QToolTip>

#include <json/value.h>
#include <signal.h>

namespace {

class KitWindowToolsTest : public AppWindowsFixture
{
protected:
    KitWindowToolsTest()
    {
        MainWindow* main = app()->createMainWindow(QByteArray());
        main->addKit(QStringLiteral("Editor"), QIcon(), true, true, QByteArray());
        kit = main->kit(QStringLiteral("Editor"));
    }

    // Waits until every run of the kit has reported and been removed.
    bool waitUntilNoRuns(int timeoutMs = 10000)
    {
        // Bounds the wait, so a run that never reports makes the caller's assertion fail instead
        // of hanging the test.
        const QDeadlineTimer deadline(timeoutMs);
        while (!kit->toolRunners().isEmpty() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        // Processing events by hand can leave deferred deletions pending, so they are sent
        // explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return kit->toolRunners().isEmpty();
    }

    // Each call makes a separate tool object, even for equal text; the replacement test depends on
    // that.
    static ToolPtr tool(const QByteArray& json) { return std::make_shared<Tool>(parseJson(json)); }

    // Signal 0 delivers nothing and only asks whether the process exists. The test for a positive
    // id matters because kill with 0 would address the test's own process group. An ended child
    // still counts as existing until its parent has collected it.
    static bool processExists(qint64 pid) { return pid > 0 && ::kill(pid_t(pid), 0) == 0; }

    // Waits up to five seconds for a process to disappear. The event loop has to run meanwhile,
    // since an ended child is only gone once its exit has been collected.
    static bool waitForExit(qint64 pid)
    {
        const QDeadlineTimer deadline(5000);
        while (processExists(pid) && !deadline.hasExpired()) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return !processExists(pid);
    }

    KitWindow* kit = nullptr;
};

TEST_F(KitWindowToolsTest, ToolsThatReplaceTheirOutputStopTheirEarlierRuns)
{
    // One shared tool object is started twice, which is what makes the second start a replacement
    // of the first.
    const ToolPtr tooltip = tool(R"({"command": "sleep 30", "stdout": "showTooltip"})");
    const qint64 first = kit->startTool(tooltip);
    const qint64 second = kit->startTool(tooltip);
    ASSERT_GT(first, 0);
    // The first run is already off the list here, while its process may take a moment longer to
    // end; hence the wait that follows.
    EXPECT_EQ(kit->toolRunners().size(), 1);
    EXPECT_TRUE(waitForExit(first));
    EXPECT_TRUE(processExists(second));

    // Output that goes into the text does not replace anything.
    const ToolPtr insert = tool(R"({"command": "sleep 30", "stdout": "insertText"})");
    kit->startTool(insert);
    kit->startTool(insert);
    // The tooltip run still going plus the two new ones.
    EXPECT_EQ(kit->toolRunners().size(), 3);
    // A different tool object with the same definition is another tool.
    kit->startTool(tool(R"({"command": "sleep 30", "stdout": "showTooltip"})"));
    EXPECT_EQ(kit->toolRunners().size(), 4);
    for (ToolRunner* runner : kit->toolRunners())
        kit->stopTool(runner->processId());
    EXPECT_TRUE(kit->toolRunners().isEmpty());
    EXPECT_TRUE(waitForExit(second));
}

TEST_F(KitWindowToolsTest, TooltipShowsTheFirstFiftyLines)
{
    // The cases cover the three things done to a tip. Sixty lines are cut to 50, with dots on a
    // line after them. Both \r\n and a lone \r become \n. A single line of 12000 characters, 11999
    // blanks and an x, is cut to its first 10000, all of them blanks, again with the dots. The
    // escapes inside the raw strings belong to JSON and not to C++.
    struct Case
    {
        const char* json;
        QString tip;
    } cases[] = {
        {R"({"command": "seq 60", "stdout": "showTooltip"})", [] {
             QStringList lines;
             for (int i = 1; i <= 50; ++i)
                 lines << QString::number(i);
             return lines.join('\n') + "\n...";
         }()},
        {R"({"command": "printf", "arguments": ["%s", "a\r\nb\rc\n"], "stdout": "showTooltip"})", "a\nb\nc\n"},
        {R"({"command": "printf", "arguments": ["%12000s", "x"], "stdout": "showTooltip"})",
         QString(10000, ' ') + "\n..."},
    };
    for (const Case& c : cases) {
        // Removes the tip of the case before, which could otherwise be taken for this one's.
        QToolTip::hideText();
        // The same call takes a JSON definition, as here, or a plain command line.
        EXPECT_GT(kit->startExternalTool(c.json), 0) << c.json;
        ASSERT_TRUE(waitUntilNoRuns()) << c.json;
        EXPECT_EQ(QToolTip::text(), c.tip) << c.json;
    }
}

TEST_F(KitWindowToolsTest, FailedStartIsShownInTheStatusBar)
{
    // A plain command line is run as it is: here, detached.
    EXPECT_EQ(kit->startExternalTool("  velm-no-such-program --flag  "), 0);
    // Even a failed start is reported later and not within the call, so the list has to empty
    // before the tip is read.
    ASSERT_TRUE(waitUntilNoRuns());
    // Without a name the trimmed command line takes its place in the message; the reason names the
    // program alone, without its arguments.
    EXPECT_EQ(kit->statusTip(), "<b>\"velm-no-such-program --flag\"</b> - Failed to start velm-no-such-program");
    EXPECT_EQ(kit->property("messageLevel").toString(), "ErrorMessage");
    EXPECT_EQ(kit->property("messageTimeout").toInt(), 15000);

    // A tool with a name is reported under that name instead of its command.
    EXPECT_EQ(kit->startExternalTool(R"({"name": "Broken", "command": "velm-no-such-program", "stdout": "x"})"), 0);
    ASSERT_TRUE(waitUntilNoRuns());
    EXPECT_TRUE(kit->statusTip().startsWith("<b>\"Broken\"</b> - ")) << kit->statusTip().toStdString();
    // Blanks alone hold no command, so nothing starts.
    EXPECT_EQ(kit->startExternalTool("   "), 0);
}

TEST_F(KitWindowToolsTest, StopToolCancelsTheRunOfThatProcess)
{
    const qint64 pid = kit->startExternalTool(R"({"command": "sleep 30", "stdout": "insertText"})");
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kit->toolRunners().size(), 1);
    // The spy has to be connected before the stop, because the signal is sent during that call.
    QSignalSpy canceled(kit->toolRunners().first(), &ToolRunner::canceled);
    // An id that belongs to no run of this kit leaves the list as it was.
    kit->stopTool(pid + 100000);
    EXPECT_EQ(kit->toolRunners().size(), 1);
    kit->stopTool(pid);
    EXPECT_EQ(canceled.count(), 1);
    EXPECT_TRUE(kit->toolRunners().isEmpty());
    EXPECT_TRUE(waitForExit(pid));
}

TEST_F(KitWindowToolsTest, ToolsAreFoundByNameAndScheme)
{
    Tools* tools = CGlobalConfig::instance()->tools();
    // The ampersand in a tool's name is ignored in lookups, so "Echo" finds this tool.
    tools->add(parseJson(R"({"name": "&Echo", "command": "sleep 30", "stdout": "x"})"));
    tools->add(parseJson(R"({"name": "Lint", "command": "sleep 30", "scheme": "cpp", "stdout": "x"})"));
    EXPECT_GT(kit->startTool("Echo"), 0);
    EXPECT_GT(kit->startTool("Lint", "cpp"), 0);
    // A tool defined with a scheme is not found by its name alone.
    EXPECT_EQ(kit->startTool("Lint"), 0);
    EXPECT_EQ(kit->startTool("Missing"), 0);
    // The two calls that gave 0 left no runner behind.
    EXPECT_EQ(kit->toolRunners().size(), 2);
    EXPECT_EQ(kit->toolRunners().at(1)->tool()->string("scheme"), "cpp");
    // Kept in a local list, because each stop takes a run out of the kit's own list while the loop
    // goes on.
    const QList<ToolRunner*> runners = kit->toolRunners();
    for (ToolRunner* runner : runners)
        kit->stopTool(runner->processId());
}

TEST_F(KitWindowToolsTest, RunToolDialogStartsWhatWasAccepted)
{
    // The timer callback refers to this variable, so changing it later changes what the next
    // dialog receives.
    QString answer = "sleep 30";
    QTimer timer;
    timer.setInterval(20);
    // The dialog call blocks until the dialog closes, so the user's part has to be played from a
    // timer. Every 20 ms it looks for the dialog and does nothing until that is the active modal
    // window.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<RunToolDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // An empty answer stands for a user who cancels.
        if (answer.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->findChild<QComboBox*>()->lineEdit()->setText(answer);
        dialog->accept();
    });
    timer.start();
    // The default choices: nothing in, output ignored, so the command runs on its own.
    const qint64 pid = kit->runToolDialog();
    EXPECT_GT(pid, 0);
    ASSERT_EQ(kit->toolRunners().size(), 1);
    // A sound that the test never chose, so it comes from the dialog's defaults.
    EXPECT_EQ(kit->toolRunners().first()->tool()->string("sound"), "beep");
    ::kill(pid_t(pid), SIGTERM);

    answer.clear();
    // A cancelled dialog starts nothing and gives 0.
    EXPECT_EQ(kit->runToolDialog(), 0);
    EXPECT_EQ(kit->toolRunners().size(), 1);
}

TEST_F(KitWindowToolsTest, RunningToolsAreFoundAndStoppedByName)
{
    Tools* tools = CGlobalConfig::instance()->tools();
    tools->add(parseJson(R"({"name": "&Wait", "command": "sleep 30", "stdout": "insertText"})"));
    tools->add(parseJson(R"({"name": "Other", "command": "sleep 30", "stdout": "insertText", "scheme": "cpp"})"));
    // A known tool that is not running has no process id.
    EXPECT_EQ(kit->processId("Wait"), 0);
    const qint64 first = kit->startTool("Wait");
    // An empty scheme is the name alone.
    const qint64 second = kit->startTool("Wait", "");
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    // With two runs of the same name the earlier one is given.
    EXPECT_EQ(kit->processId("Wait"), first);
    EXPECT_EQ(kit->processId("Missing"), 0);
    // Runs are listed in the order they started, under the name without its ampersand.
    EXPECT_EQ(kit->runningTools("Wait"),
              (QVariantList{QVariantMap{{"name", "Wait"}, {"pid", first}}, QVariantMap{{"name", "Wait"}, {"pid", second}}}));

    // With two runs, neither a name nor "the only tool" says which to stop.
    kit->stopTool("Wait");
    kit->stopTool();
    EXPECT_EQ(kit->toolRunners().size(), 2);
    // A process id is never ambiguous. Once this run is gone a single one is left under the name,
    // so the next call by name works, unlike the one above.
    kit->stopTool(first);
    kit->stopTool("Wait");
    EXPECT_TRUE(kit->toolRunners().isEmpty());
    EXPECT_TRUE(waitForExit(first));
    EXPECT_TRUE(waitForExit(second));

    const qint64 other = kit->startTool("Other", "cpp");
    EXPECT_EQ(kit->runningTools().size(), 1);
    // A tool with a scheme is listed under its name and scheme joined by a dash.
    EXPECT_EQ(kit->processId("Other - cpp"), other);
    // Exactly one run is left, so a stop without an argument has a clear target.
    kit->stopTool();
    EXPECT_TRUE(kit->toolRunners().isEmpty());
    EXPECT_TRUE(waitForExit(other));

    // The search ignores the ampersand, but the result gives the name as it was defined.
    EXPECT_EQ(kit->tools("Wait"), QStringList{"&Wait"});
    // An empty name does not restrict the search, which leaves the scheme to choose.
    EXPECT_EQ(kit->tools("", "cpp"), QStringList{"Other"});
}

} // namespace
