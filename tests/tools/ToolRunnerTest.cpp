/*
 * Runs real programs through ToolRunner and checks what it reports: the process id, the captured
 * text with its action, and the errors. The fixture sets up a profile variable, an environment
 * variable and a kit window; run() then starts one tool, turns the event loop until the reports
 * are in and deletes the runner. The definitions decide the path taken: a tool with input to feed
 * or output to read is attached and ends in captured, while one with neither is started detached
 * and reports only a failed start. Tests that look at the runner itself create it directly. They
 * rely on Unix commands such as sh, cat and printf.
 */
#include "ToolTestWindow.h"

#include "base/JsonFile.h"
#include "app/SuperApplication.h"
#include "kit/ToolRunner.h"
#include "kit/MainWindow.h"
#include "support/AppWindowsFixture.h"
#include "support/QtPrinters.h"

#include <QRegularExpression>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>
#include <QThread>

#include <json/value.h>
#include <signal.h>

namespace {

// What one run reported.
struct RunResult
{
    // Stays 0 when nothing was started.
    qint64 pid = 0;
    bool captured = false;
    QString action;
    QString text;
    QStringList errors;
};

class ToolRunnerTest : public AppWindowsFixture
{
protected:
    ToolRunnerTest()
    {
        // A variable whose value is no text is handed on as it is, without a script engine.
        profile.writeGlobal("velm.variables", R"j({ "Answer": { "value": 42 } })j");
        // The value is x" --evil "y. Pasted into a command line before the split into words, its
        // quotes and blanks would break it into several arguments.
        qputenv("VELM_TEST_SELECTION", "x\" --evil \"y");
        main = app()->createMainWindow(QByteArray());
        kit = new ToolTestWindow(main);
    }
    // The environment belongs to the whole test process, so the variable would otherwise reach
    // later tests.
    ~ToolRunnerTest() override { qunsetenv("VELM_TEST_SELECTION"); }

    // A parse error fails the test but does not stop it; the Tool is still built from whatever was
    // parsed.
    static ToolPtr tool(const QByteArray& json)
    {
        QString error;
        const Json::Value definition = parseJson(json, &error);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        return std::make_shared<Tool>(definition);
    }

    // Starts the tool with parent as the runner's parent (the kit window by default) and waits
    // for its reports: captured, or errored when nothing is captured.
    RunResult run(const QByteArray& json, QObject* parent = nullptr)
    {
        RunResult result;
        auto* runner = new ToolRunner(tool(json), parent ? parent : kit.data());
        // The lambdas write to the local result by reference, which holds because the runner is
        // deleted before this function returns.
        QObject::connect(runner, &ToolRunner::captured, [&](const QString& action, const QString& text) {
            result.captured = true;
            result.action = action;
            result.text = text;
        });
        QObject::connect(runner, &ToolRunner::errored, [&](const QString& error) { result.errors << error; });
        result.pid = runner->startToolProcess();
        const QDeadlineTimer deadline(10000);
        while (!result.captured && !deadline.hasExpired()) {
            // An error alone does not end the wait: a killed process reports its error and is
            // captured as well. Only an error with no process left means that no capture needs to
            // be awaited.
            if (!result.errors.isEmpty() && runner->state() == QProcess::NotRunning)
                break;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        // Reports queued together arrive on the same turn.
        QCoreApplication::processEvents();
        delete runner;
        return result;
    }

    MainWindow* main = nullptr;
    // Turns null by itself if the window is destroyed first.
    QPointer<ToolTestWindow> kit;
};

// Signal 0 sends nothing and only asks whether the process can be signalled. The test for a
// positive pid matters because kill takes 0 and negative numbers as process groups. A child that
// has ended but was not yet waited for still counts as existing.
bool processExists(qint64 pid)
{
    return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) == 0;
}

TEST_F(ToolRunnerTest, CollectedOutputIsCapturedWithTheMode)
{
    // The quotes keep "one %s" a single word, so printf gets a format and one argument.
    const RunResult r = run(R"j({"command": "printf \"one %s\" two", "stdout": "insertText"})j");
    EXPECT_GT(r.pid, 0);
    EXPECT_TRUE(r.captured);
    EXPECT_EQ(r.action, "insertText");
    EXPECT_EQ(r.text, "one two");
    EXPECT_TRUE(r.errors.isEmpty());
}

TEST_F(ToolRunnerTest, ExpandedTextNeverChangesTheShapeOfTheCommand)
{
    // The brackets make word borders visible, since printf repeats its format for each argument:
    // [%s] with the words a, b c and 42 prints [a][b c][42]. An empty argument prints [], and so
    // does having no argument at all.
    struct Case
    {
        const char* json;
        const char* output;
    } cases[] = {
        // A value with quotes and blanks stays one word, in the command and in arguments.
        {R"j({"command": "printf [%s] $(VELM_TEST_SELECTION)"})j", R"j([x" --evil "y])j"},
        {R"j({"command": "printf", "arguments": ["[%s]", "$(VELM_TEST_SELECTION)"]})j", R"j([x" --evil "y])j"},
        {R"j({"command": "printf [%s] \"a $(VELM_TEST_SELECTION) b\""})j", R"j([a x" --evil "y b])j"},
        // One "arguments" entry is an argument text split into words; several are one each.
        {R"j({"command": "printf", "arguments": ["[%s] a \"b c\" $(Answer)"]})j", "[a][b c][42]"},
        {R"j({"command": "printf", "arguments": ["[%s]", "a b", "c"]})j", "[a b][c]"},
        {R"j({"command": "printf [%s]", "arguments": ["x", ""]})j", "[x][]"},
        // A single string where a list belongs gives no arguments.
        {R"j({"command": "printf [%s]", "arguments": "a b"})j", "[]"},
        // An escaped or unknown reference stays as written.
        {R"j({"command": "printf %s \\$(Answer)"})j", R"j(\$(Answer))j"},
    };
    for (const Case& c : cases) {
        QByteArray json = c.json;
        // Goes in before the closing brace, so {"command": "x"} becomes {"command": "x", "stdout":
        // "showTooltip"}. Without an output mode the tool would run detached and nothing would be
        // captured.
        json.insert(json.lastIndexOf('}'), R"(, "stdout": "showTooltip")");
        const RunResult r = run(json);
        EXPECT_TRUE(r.captured) << c.json;
        EXPECT_EQ(r.text, QString::fromUtf8(c.output)) << c.json;
    }
}

TEST_F(ToolRunnerTest, StandardInputRoundTripsThroughTheNamedCodecs)
{
    const RunResult r = run(R"j({"command": "cat", "stdin": "héllo $(Answer) ✓",
        "stdinEncoding": "UTF-16LE", "stdoutEncoding": "UTF-16LE", "stdout": "replaceBuffer"})j");
    // cat returns the bytes as they came, so the text survives only if both directions use the
    // same codec. The variable in the input is expanded before encoding.
    EXPECT_EQ(r.text, "héllo 42 ✓");
    // A byte-order mark is never written: three characters in UTF-16 are six bytes.
    EXPECT_EQ(run(R"j({"command": "wc -c", "stdin": "abc", "stdinEncoding": "UTF-16", "stdout": "x"})j").text.trimmed(),
              "6");
    // An unknown codec name falls back to the locale's codec (UTF-8 in tests).
    EXPECT_EQ(run(R"j({"command": "cat", "stdin": "ü", "stdinEncoding": "no-such", "stdoutEncoding": "nor-this",
        "stdout": "x"})j").text, "ü");
}

TEST_F(ToolRunnerTest, EmptyInputStillClosesTheInputChannel)
{
    // cat would wait for ever on an open channel.
    const RunResult r = run(R"j({"command": "cat", "stdin": "$(VELM_UNSET_VARIABLE)", "stdout": "newBuffer"})j");
    // A run that prints nothing is still reported, with an empty text.
    EXPECT_TRUE(r.captured);
    EXPECT_EQ(r.text, "");
}

TEST_F(ToolRunnerTest, EnvironmentAndWorkingDirectoryAreExpanded)
{
    QTemporaryDir folder;
    qputenv("VELM_TEST_INHERITED", "inherited");
    qputenv("VELM_TEST_OVERRIDDEN", "old");
    // The extra "x" argument is needed: a lone entry would be split into words, while with two
    // entries the script stays whole. sh -c takes the "x" as its $0. The environment entry
    // A=$(Answer)=b is cut at its first equals sign, so A holds 42=b, and "junk", which has none,
    // does not disturb the run.
    const QByteArray json = QStringLiteral(R"j({"command": "sh -c", "arguments": ["pwd; printf %s,%s,%s \"$A\" \"$VELM_TEST_INHERITED\" \"$VELM_TEST_OVERRIDDEN\"", "x"],
        "workingDirectory": "%1", "environment": ["A=$(Answer)=b", "VELM_TEST_OVERRIDDEN=new", "junk"],
        "stdout": "x"})j").arg(folder.path()).toUtf8();
    const RunResult r = run(json);
    qunsetenv("VELM_TEST_INHERITED");
    qunsetenv("VELM_TEST_OVERRIDDEN");
    // The temporary folder may be reached through a symbolic link, while pwd is expected to print
    // the resolved path.
    EXPECT_EQ(r.text, QFileInfo(folder.path()).canonicalFilePath() + "\n42=b,inherited,new");
}

TEST_F(ToolRunnerTest, MissingProgramReportsAFailedStart)
{
    const RunResult r = run(R"j({"name": "Missing", "command": "velm-no-such-program --x", "stdout": "insertText"})j");
    EXPECT_EQ(r.pid, 0);
    EXPECT_FALSE(r.captured);
    // Stops here when the list is empty, because first() below needs an element.
    ASSERT_EQ(r.errors.size(), 1);
    EXPECT_TRUE(r.errors.first().startsWith("<b>\"Missing\"</b> - ")) << r.errors.first().toStdString();
    EXPECT_TRUE(r.errors.first().contains("No such file")) << r.errors.first().toStdString();
}

TEST_F(ToolRunnerTest, ProcessKilledBySignalReportsErrorAndFinish)
{
    // $$ is the shell's own process id, so the shell kills itself after printing. What it wrote
    // before is still delivered, along with the one error.
    const RunResult r = run(R"j({"command": "sh -c", "arguments": ["printf partial; kill -KILL $$", "x"], "stdout": "insertText"})j");
    EXPECT_GT(r.pid, 0);
    EXPECT_EQ(r.errors.size(), 1);
    EXPECT_TRUE(r.captured);
    EXPECT_EQ(r.text, "partial");
}

TEST_F(ToolRunnerTest, DeletingARunnerStopsItsProcess)
{
    auto* runner = new ToolRunner(tool(R"j({"command": "sleep 30", "stdout": "showTooltip"})j"), kit);
    QStringList reports;
    QObject::connect(runner, &ToolRunner::errored, [&](const QString& e) { reports << e; });
    const qint64 pid = runner->startToolProcess();
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(processExists(pid));
    delete runner;
    // Also shows that the child was waited for, since an ended but unreaped process would still be
    // found.
    EXPECT_FALSE(processExists(pid));
    // Gives a report queued during deletion the chance to arrive and be noticed.
    QCoreApplication::processEvents();
    EXPECT_TRUE(reports.isEmpty());
}

TEST_F(ToolRunnerTest, ToolWithNothingToFeedOrReadRunsDetached)
{
    QTemporaryDir folder;
    const QString marker = folder.filePath("ran");
    auto* runner = new ToolRunner(tool(QStringLiteral(R"j({"command": "touch \"%1\""})j").arg(marker).toUtf8()), kit);
    bool reported = false;
    QObject::connect(runner, &ToolRunner::captured, [&] { reported = true; });
    const qint64 pid = runner->startToolProcess();
    EXPECT_GT(pid, 0);
    // A detached process is not tied to the QProcess object, which stays NotRunning although a pid
    // came back.
    EXPECT_EQ(runner->state(), QProcess::NotRunning);
    const QDeadlineTimer deadline(10000);
    // No signal tells when a detached program is done, so the file it creates is polled for up to
    // ten seconds.
    while (!QFileInfo::exists(marker) && !deadline.hasExpired())
        QThread::msleep(10);
    EXPECT_TRUE(QFileInfo::exists(marker));
    QCoreApplication::processEvents();
    EXPECT_FALSE(reported);
    delete runner;
}

TEST_F(ToolRunnerTest, DetachedStartOfAMissingProgramIsReported)
{
    const RunResult r = run(R"j({"name": "Gone", "command": "velm-no-such-program"})j");
    EXPECT_EQ(r.pid, 0);
    ASSERT_EQ(r.errors.size(), 1);
    // With no output mode the start is detached, yet the error still carries the tool's name in
    // the same form.
    EXPECT_EQ(r.errors.first(), "<b>\"Gone\"</b> - Failed to start velm-no-such-program");
}

TEST_F(ToolRunnerTest, ShowOutputHandsBothChannelsToTheOutputSink)
{
    const RunResult r = run(R"j({"command": "sh -c", "arguments": ["printf out; printf err >&2; exit 3", "x"], "stdout": "showOutput"})j");
    ASSERT_NE(kit->recorder, nullptr);
    EXPECT_EQ(kit->panesShown, QStringList{"OutputPane"});
    EXPECT_EQ(kit->recorder->attachCount, 1);
    // The channels are two separate pipes with no order between them, so either text may come
    // first.
    EXPECT_TRUE(kit->recorder->text == "outerr" || kit->recorder->text == "errout") << kit->recorder->text.toStdString();
    // A non-zero code is a normal exit here, not a crash.
    EXPECT_EQ(kit->recorder->statuses, QStringList{"exit 3"});
    // The runner collects nothing itself in this mode.
    EXPECT_TRUE(r.captured);
    EXPECT_EQ(r.action, "showOutput");
    EXPECT_EQ(r.text, "");
}

TEST_F(ToolRunnerTest, OutputIsRoutedOnlyInsideAKitWindow)
{
    struct Case
    {
        const char* json;
        bool inKit;
        const char* text;
    } cases[] = {
        // "ignore" with input to feed starts attached but reads nothing.
        {R"j({"command": "cat", "stdin": "abc", "stdout": "ignore"})j", true, ""},
        {R"j({"command": "printf abc", "stdout": "showHtml"})j", true, "abc"},
        {R"j({"command": "printf abc", "stdout": "showHtml"})j", false, ""},
    };
    // Stands for a parent that is no kit window: the same showHtml tool gives "abc" under the kit
    // and an empty text under this one.
    QObject plainParent;
    for (const Case& c : cases) {
        const RunResult r = run(c.json, c.inKit ? static_cast<QObject*>(kit.data()) : &plainParent);
        EXPECT_TRUE(r.captured) << c.json;
        EXPECT_EQ(r.text, c.text) << c.json;
    }
    // None of these modes asks for the output pane, so no recorder was created.
    EXPECT_EQ(kit->recorder, nullptr);
}

TEST_F(ToolRunnerTest, EmptyCommandStartsNothing)
{
    // In turn: no command, an empty one, one that expands to nothing, and one of blanks only. The
    // runner is used directly because run() would wait out its ten seconds if no report came.
    for (const char* json : {R"j({})j", R"j({"command": ""})j", R"j({"command": "$(VELM_UNSET_VARIABLE)"})j",
                             R"j({"command": "  "})j"}) {
        ToolRunner runner(tool(json), kit);
        EXPECT_EQ(runner.startToolProcess(), 0) << json;
        EXPECT_EQ(runner.state(), QProcess::NotRunning) << json;
    }
    // A null tool is accepted and starts nothing either.
    ToolRunner noTool(nullptr, kit);
    EXPECT_EQ(noTool.startToolProcess(), 0);
}

} // namespace

// A program that reads none of its input closes the pipe; the writes that fail on it are no
// failure of the run: the output stands.
TEST_F(ToolRunnerTest, ProgramThatLeavesItsInputUnreadIsNoFailure)
{
    // Far more than a pipe holds, so writing meets the closed pipe whatever the timing.
    const QByteArray input(4 << 20, 'x');
    const struct
    {
        const char* command;
        const char* output; // a pattern of the whole output
    } cases[] = {
        {"echo hello", "hello\\n"},
        {"true", ""},
        {"date +%Y", "\\d{4}\\n"},
    };
    for (const auto& c : cases) {
        // The input is pasted in without escaping, which works because it consists of the letter x
        // alone.
        const QByteArray json = QByteArray(R"j({"command": ")j") + c.command + R"j(", "stdout": "insertText", "stdin": ")j"
            + input + R"j("})j";
        const RunResult r = run(json);
        EXPECT_TRUE(r.captured) << c.command;
        EXPECT_TRUE(r.errors.isEmpty()) << c.command << ": " << r.errors.join("; ").toStdString();
        // The anchors make the pattern cover the whole output: "hello" without its newline fails,
        // and the empty pattern accepts only empty output.
        const QRegularExpression whole(QRegularExpression::anchoredPattern(QString::fromLatin1(c.output)));
        EXPECT_TRUE(whole.match(r.text).hasMatch()) << c.command << ": " << r.text.toStdString();
    }
}
