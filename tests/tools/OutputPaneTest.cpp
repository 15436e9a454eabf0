#include "support/TextKitView.h"

#include "services/CGlobalConfig.h"
#include "base/JsonFile.h"
#include "tools/OutputPane.h"
#include "app/SuperApplication.h"
#include "kit/ToolRunner.h"
#include "editkit/EditorWindow.h"
#include "kit/KitDock.h"
#include "kit/KitFactories.h"
#include "kit/MainWindow.h"
#include "support/AppWindowsFixture.h"
#include "support/MessageBoxes.h"
#include "view/EngineEditBase.h"
#include "support/ProcessState.h"
#include "support/QtPrinters.h"
#include "widgets/TabBar.h"
#include "widgets/TabGroup.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QSplitter>
#include <QTest>
#include <QTextStream>

#include <json/value.h>

namespace {

class OutputPaneTest : public AppWindowsFixture
{
protected:
    OutputPaneTest()
    {
        registerOutputPane();
        registerTextKitView();
        MainWindow* main = app()->createMainWindow(QByteArray());
        main->addKit(QStringLiteral("Editor"), QIcon(), true, true, QByteArray());
        main->show();
        kit = main->kit(QStringLiteral("Editor"));
    }
    ~OutputPaneTest() override { registerKitView(QStringLiteral("Editor"), nullptr); }

    // Runs a "showOutput" tool to its end and answers its page's text.
    QString run(const QByteArray& json)
    {
        kit->startTool(std::make_shared<Tool>(parseJson(json)));
        // The kit makes its pane on the first "showOutput" run.
        pane = kit->findChild<OutputPane*>();
        if (!pane)
            return QString();
        const QDeadlineTimer deadline(10000);
        while (!kit->toolRunners().isEmpty() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        EXPECT_TRUE(kit->toolRunners().isEmpty()) << json.constData();
        TextView* page = pane->currentPage();
        return page ? page->subString(0, page->length()) : QString();
    }

    // A file of n lines "line 1" … in the temporary folder.
    QString writeLines(const QString& name, int n)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        for (int i = 1; i <= n; ++i)
            file.write(QByteArray("line ") + QByteArray::number(i) + '\n');
        return path;
    }

    // Writes text to a file of the temporary folder (creating its folders); its path.
    QString writeFile(const QString& name, const QByteArray& text)
    {
        const QString path = dir.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return path;
    }

    // Starts a "showOutput" tool and waits until its page shows a line starting with prefix;
    // that line's text.
    QString startAndWaitFor(const QByteArray& json, const QString& prefix)
    {
        kit->startTool(std::make_shared<Tool>(parseJson(json)));
        pane = kit->findChild<OutputPane*>();
        QString found;
        const auto shown = [&] {
            TextView* page = pane ? pane->currentPage() : nullptr;
            for (int line = 0; page && line < page->lineCount(); ++line) {
                if (page->lineText(line).startsWith(prefix)) {
                    found = page->lineText(line).trimmed();
                    return true;
                }
            }
            return false;
        };
        for (QDeadlineTimer deadline(10000); !shown() && !deadline.hasExpired();)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        return found;
    }

    bool waitUntilNoRuns()
    {
        for (QDeadlineTimer deadline(10000); !kit->toolRunners().isEmpty() && !deadline.hasExpired();)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        return kit->toolRunners().isEmpty();
    }

    static bool waitUntilStopped(qint64 pid)
    {
        for (QDeadlineTimer deadline(10000); isProcessRunning(pid) && !deadline.hasExpired();) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return !isProcessRunning(pid);
    }

    KitView* viewOf(const QString& path)
    {
        const QList<KitView*> views = kit->findViews(QString(), path);
        return views.isEmpty() ? nullptr : views.first();
    }

    // The engine moves the caret of a requested position when the view is next laid out.
    static qlonglong caretLineOf(KitView* view)
    {
        QCoreApplication::processEvents();
        auto* text = view ? dynamic_cast<TextView*>(view) : nullptr;
        return text ? text->lineFromPosition(text->selectionCaretP()) : -1;
    }

    QTemporaryDir dir;
    KitWindow* kit = nullptr;
    OutputPane* pane = nullptr;
};

QString withoutTimes(QString text)
{
    return text.replace(QRegularExpression(QStringLiteral("in [0-9.e+-]+s")), QStringLiteral("in Ts"));
}

TEST_F(OutputPaneTest, OutputStreamsIntoTheToolsTabFollowedByItsStatus)
{
    struct Case
    {
        const char* json;
        const char* text;
    } cases[] = {
        {R"({"name": "Print", "command": "printf", "arguments": ["%s", "a\nb\n"], "stdout": "showOutput"})",
         "a\nb\n[Finished in Ts]"},
        // Without a final line break the status starts on a line of its own; after "\r" it does not.
        {R"({"name": "Print", "command": "printf", "arguments": ["%s", "a"], "stdout": "showOutput"})",
         "a\n[Finished in Ts]"},
        {R"({"name": "Print", "command": "printf", "arguments": ["%s", "a\r"], "stdout": "showOutput"})",
         "a\r[Finished in Ts]"},
        // Both channels arrive in the page.
        {R"({"name": "Print", "command": "ls", "arguments": ["/velm-no-such-path"], "stdout": "showOutput"})", nullptr},
        {R"({"name": "False", "command": "false", "stdout": "showOutput"})", "[Finished in Ts, Exit code 1]"},
    };
    for (const Case& c : cases) {
        const QString text = withoutTimes(run(c.json));
        if (c.text) {
            EXPECT_EQ(text, QString::fromUtf8(c.text)) << c.json;
        } else {
            EXPECT_TRUE(text.contains("velm-no-such-path") && text.endsWith("Exit code 2]")) << text.toStdString();
        }
    }
    // A tool keeps its tab from run to run; each run clears it first.
    EXPECT_EQ(pane->tools(), (QStringList{"Print", "False"}));
    EXPECT_EQ(pane->currentTool(), "False");
    EXPECT_EQ(pane->tabGroup()->tabBar()->tabToolTip(0), "Print");
    EXPECT_EQ(pane->tabGroup()->stackedWidget()->count(), 2);

    pane->showTool("Print");
    EXPECT_EQ(pane->currentTool(), "Print");
    pane->showTool("Missing");
    EXPECT_EQ(pane->currentTool(), "Print");
    EXPECT_FALSE(pane->toolText("Missing").isValid());
    auto* page = qobject_cast<TextView*>(pane->toolText("False").value<QObject*>());
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->isReadOnly());
    pane->clearText(QVariant::fromValue<QObject*>(page));
    EXPECT_EQ(page->length(), 0);
    EXPECT_TRUE(page->isReadOnly());
}

// Megabytes of output are fed in over several turns of the event loop: every line arrives, in
// order, and the status still comes last.
TEST_F(OutputPaneTest, LargeOutputArrivesWholeWithTheStatusLast)
{
    kit->startTool(std::make_shared<Tool>(
        parseJson(R"({"name": "Seq", "command": "seq", "arguments": ["1", "300000"], "stdout": "showOutput"})")));
    pane = kit->findChild<OutputPane*>();
    ASSERT_NE(pane, nullptr);
    const auto finished = [this] {
        TextView* page = pane->currentPage();
        return kit->toolRunners().isEmpty() && page
            && page->lineText(page->lineCount() - 1).startsWith(QStringLiteral("[Finished in"));
    };
    for (QDeadlineTimer deadline(20000); !finished() && !deadline.hasExpired();)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(finished());
    TextView* page = pane->currentPage();
    ASSERT_EQ(page->lineCount(), 300001);
    for (int line : {0, 1, 4095, 65535, 123456, 299999})
        EXPECT_EQ(page->lineText(line).trimmed(), QString::number(line + 1)) << line;
}

TEST_F(OutputPaneTest, FirstRunShowsThePaneInTheBottomAreaAndTheViewKeepsTheFocus)
{
    QApplication::setActiveWindow(kit->window());
    kit->open(QString());
    KitView* view = kit->currentView(true);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(kit->findChild<OutputPane*>(), nullptr);
    run(R"({"name": "Print", "command": "printf", "arguments": ["x"], "stdout": "showOutput"})");
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(pane->isShownInWindow());
    KitDock* dock = findKitDock(pane);
    ASSERT_NE(dock, nullptr);
    EXPECT_EQ(kit->dockAreaOf(qobject_cast<QSplitter*>(dock->parentWidget())), int(KitWindow::BottomArea));
    EXPECT_TRUE(kit->isPaneVisible("Output"));
    EXPECT_TRUE(view->containsFocusWidget()) << "the run gives the focus back to the view";
    EXPECT_EQ(pane->tools(), QStringList{"Print"});
}

TEST_F(OutputPaneTest, CanceledAndFailedRunsSayWhy)
{
    pane = qobject_cast<OutputPane*>(createKitPane(kit, QStringLiteral("Output")));
    const qint64 pid = kit->startExternalTool(R"({"name": "Wait", "command": "sleep", "arguments": ["30"], "stdout": "showOutput"})");
    ASSERT_GT(pid, 0);
    kit->stopTool(pid);
    EXPECT_EQ(pane->currentPage()->subString(0, 15), "[User Canceled]");

    const QString failed = run(R"({"name": "Broken", "command": "velm-no-such-program", "arguments": ["x"], "stdout": "showOutput"})");
    EXPECT_TRUE(failed.startsWith("[Error: ")) << failed.toStdString();
    EXPECT_TRUE(failed.endsWith("\n")) << failed.toStdString();
    EXPECT_TRUE(kit->statusTip().startsWith("<b>\"Broken\"</b>")) << kit->statusTip().toStdString();
}

// Input the program never reads is no error: its output and its exit code are what the page
// shows, and the window reports nothing.
TEST_F(OutputPaneTest, UnreadInputLeavesTheOutputAndExitCodeStanding)
{
    const QByteArray input(4 << 20, 'x'); // far more than a pipe holds
    const QString shown = run(R"j({"name": "Ignore", "command": "sh -c", "arguments": ["echo out; exit 4", "x"],
        "stdout": "showOutput", "stdin": ")j" + input + R"j("})j");
    EXPECT_EQ(withoutTimes(shown), "out\n[Finished in Ts, Exit code 4]");
    EXPECT_EQ(kit->statusTip(), QString());
}

TEST_F(OutputPaneTest, MessagesOpenTheirFileAtTheirLine)
{
    const QString a = writeLines("a.c", 30);
    const QString b = writeLines("b.c", 30);
    // The first pattern finds whole messages, the other two a heading and the lines below it.
    QByteArray json = R"j({"name": "Build", "command": "printf", "arguments": ["%s", "TEXT"], "stdout": "showOutput",
        "matchs": ["^(?<path>[^:]+\\.c):(?<line>\\d+):(?<column>\\d+): error", "^In (?<path>\\S+)$",
                   "^  line (?<line>\\d+)", "((("]})j";
    const QString output = a + ":12:5: error: x\nnoise\nIn " + b + "\n  line 3: warning\n  line 1: note\n";
    json.replace("TEXT", QString(output).replace("\n", "\\n").toUtf8());
    run(json);
    TextView* page = pane->currentPage();
    ASSERT_NE(page, nullptr);

    const OutputPane::Message first = OutputPane::parseMessage(page, {R"(^(?<path>[^:]+\.c):(?<line>\d+):(?<column>\d+))"}, 0);
    EXPECT_EQ(first.path, a);
    EXPECT_EQ(first.line, 12);
    EXPECT_EQ(first.column, 5);

    EXPECT_EQ(pane->nextMessage(false), -1);
    EXPECT_EQ(pane->nextMessage(true), 0);
    pane->locateMessage(0);
    KitView* viewA = viewOf(a);
    ASSERT_NE(viewA, nullptr);
    EXPECT_EQ(caretLineOf(viewA), 11);
    auto* textA = dynamic_cast<TextView*>(viewA);
    EXPECT_EQ(textA->selectionCaretP() - textA->lineStart(11), 4) << "column 5 is before the fifth character";

    EXPECT_EQ(page->property("line").toInt(), 0);

    // The heading names the file of the line-only messages below it; "noise" is none.
    EXPECT_EQ(pane->nextMessage(true), 2);
    pane->locateMessage(3);
    EXPECT_EQ(caretLineOf(viewOf(b)), 2);
    EXPECT_EQ(kit->currentView(false), viewOf(b));
    EXPECT_EQ(pane->nextMessage(true), 4);
    EXPECT_EQ(pane->nextMessage(false), 2);
    // A captured line of 1 goes to the first line; a line without a message moves nothing.
    pane->locateMessage(4);
    EXPECT_EQ(caretLineOf(viewOf(b)), 0);
    pane->locateMessage(1);
    EXPECT_EQ(page->property("line").toInt(), 4);

    // Return in the page locates the message at its caret line.
    page->setSelection(page->lineStart(3), page->lineStart(3));
    QTest::keyClick(page, Qt::Key_Return);
    EXPECT_EQ(caretLineOf(viewOf(b)), 2);
    EXPECT_EQ(page->property("line").toInt(), 3);

    // Running again clears the text and the current message.
    run(json);
    EXPECT_FALSE(page->property("line").isValid());
    EXPECT_EQ(pane->tools(), QStringList{"Build"});
}

// A compiler names a file as it was given one: relative to the folder it ran in, else (a tool
// that changed folders itself) to the folder of the file that was current. The located file is
// the real one, and the caret stands before the character the column counts from 1.
TEST_F(OutputPaneTest, CompilerMessagesOpenTheRealFileAtTheirColumn)
{
    const QString work = dir.filePath("work");
    const QString bad = writeFile("work/bad.c", "int main(void)\n{\n    return x;\n}\n");
    writeFile("work/Makefile", "all:\n\tgcc -fsyntax-only bad.c\n");
    const QString workFile = writeFile("work/main.c", "int y;\n");
    // A second bad.c beside the other current file: a relative path must not land on it.
    const QString decoy = writeFile("src/bad.c", "int decoy;\n");
    const QString srcFile = writeFile("src/main.c", "int z;\n");
    const QString pattern = R"(^(?<path>[^:\s]+):(?<line>\d+):(?<column>\d+):)";
    struct Case
    {
        const char* name;
        QString command;
        QStringList arguments;
        QString workingDirectory;
        QString currentFile;
    } cases[] = {
        {"make in the file's folder", "make", {"-s"}, work, srcFile},
        {"a shell that changed folders", "sh", {"-c", "cd '" + work + "' && gcc -fsyntax-only bad.c"}, QString(), workFile},
        {"an absolute path", "gcc", {"-fsyntax-only", bad}, QString(), srcFile},
    };
    for (const Case& c : cases) {
        if (KitView* opened = viewOf(bad))
            opened->close(true);
        ASSERT_NE(kit->openUrl(c.currentFile, nullptr, true, QStringLiteral("Last")), nullptr) << c.name;
        QJsonObject definition{{"name", "Build"}, {"command", c.command}, {"stdout", "showOutput"},
                               {"arguments", QJsonArray::fromStringList(c.arguments)},
                               {"matchs", QJsonArray{pattern}}};
        if (!c.workingDirectory.isEmpty())
            definition.insert("workingDirectory", c.workingDirectory);
        const QString output = run(QJsonDocument(definition).toJson());
        ASSERT_TRUE(output.contains(":3:12: error")) << c.name << ": " << output.toStdString();

        const int line = pane->nextMessage(true);
        ASSERT_GE(line, 0) << c.name;
        pane->locateMessage(line);
        KitView* view = viewOf(bad);
        ASSERT_NE(view, nullptr) << c.name << ": " << output.toStdString();
        EXPECT_EQ(viewOf(decoy), nullptr) << c.name;
        EXPECT_EQ(kit->currentView(false), view) << c.name;
        auto* text = dynamic_cast<TextView*>(view);
        EXPECT_EQ(caretLineOf(view), 2) << c.name;
        EXPECT_EQ(text->charAt(text->selectionCaretP()), uint('x')) << c.name;
    }
}

// The page follows new output while its end is shown, and stays where the user scrolled to;
// Ctrl+Home and Ctrl+End take the caret and the view to the first and the latest output.
TEST_F(OutputPaneTest, PageFollowsNewOutputUntilScrolledAwayAndCtrlHomeEndMove)
{
    const QString gate = dir.filePath("gate");
    QByteArray json = R"j({"name": "Seq", "command": "sh", "stdout": "showOutput",
        "arguments": ["-c", "seq 1 3000; while [ ! -e GATE ]; do sleep 0.02; done; seq 3001 6000"]})j";
    json.replace("GATE", gate.toUtf8());
    ASSERT_EQ(startAndWaitFor(json, "3000"), "3000");
    TextView* page = pane->currentPage();
    QWidget* surface = page->editor()->viewport();
    ASSERT_TRUE(QTest::qWaitFor([surface] { return surface->isVisible() && surface->height() > 40; }));
    // The end is shown when the view's scroll bar stands at its end.
    QScrollBar* bar = page->editor()->verticalScrollBar();
    const auto endShown = [bar] { return bar->maximum() > 0 && bar->value() == bar->maximum(); };
    ASSERT_TRUE(QTest::qWaitFor(endShown)) << bar->value() << " of " << bar->maximum();
    EXPECT_GE(page->lineFromPoint(QPoint(surface->width() / 3, surface->height() / 2)), 2990);

    // Scrolled up, the page stays where it is while the rest arrives.
    page->setScrollTop(100);
    writeFile("gate", "");
    ASSERT_TRUE(waitUntilNoRuns());
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->lineText(page->lineCount() - 1).startsWith("[Finished"); }));
    EXPECT_EQ(page->scrollTop(), 100);

    page->setFocus();
    QTest::keyClick(page, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(page->selectionCaretP(), page->length());
    EXPECT_TRUE(endShown());
    QTest::keyClick(page, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(page->selectionCaretP(), 0);
    EXPECT_EQ(page->scrollTop(), 0);
}

// Stopping a run stops what it started too; closing the pane stops the runs printing into it;
// closing the window names a running tool in its question and takes the run along.
TEST_F(OutputPaneTest, StoppingClosingThePaneAndClosingTheWindowLeaveNoProcessBehind)
{
    const QByteArray json = R"j({"name": "Wait", "command": "sh", "stdout": "showOutput",
        "arguments": ["-c", "sleep 300 & echo child $!; wait"]})j";
    const auto startChild = [&] {
        const QString line = startAndWaitFor(json, "child ");
        return line.mid(6).toLongLong();
    };

    const qint64 stopped = startChild();
    ASSERT_TRUE(isProcessRunning(stopped));
    EXPECT_TRUE(kit->isToolRunning());
    EXPECT_TRUE(kit->runningWork().join('\n').contains("\"Wait\"")) << kit->runningWork().join('\n').toStdString();
    EXPECT_TRUE(kit->stopLatestTool());
    EXPECT_TRUE(waitUntilStopped(stopped));
    EXPECT_TRUE(pane->currentPage()->subString(0, pane->currentPage()->length()).endsWith("[User Canceled]"));
    EXPECT_TRUE(waitUntilNoRuns());
    EXPECT_FALSE(kit->isToolRunning());
    EXPECT_FALSE(kit->stopLatestTool());
    EXPECT_TRUE(kit->runningWork().isEmpty());

    // The pane is closed with its dock.
    const qint64 paneChild = startChild();
    ASSERT_TRUE(isProcessRunning(paneChild));
    KitDock* dock = findKitDock(pane);
    ASSERT_NE(dock, nullptr);
    dock->closeDock();
    EXPECT_TRUE(waitUntilStopped(paneChild));
    EXPECT_TRUE(waitUntilNoRuns());

    // Closing the window asks first, naming the tool; agreed, the window takes its run along.
    const qint64 windowChild = startChild();
    ASSERT_TRUE(isProcessRunning(windowChild));
    BoxAnswerer yes(QMessageBox::Yes);
    closeAllWindows();
    EXPECT_EQ(yes.asked, 1);
    EXPECT_TRUE(yes.lastText.contains("Tool \"Wait\"")) << yes.lastText.toStdString();
    EXPECT_TRUE(waitUntilStopped(windowChild));
}

TEST_F(OutputPaneTest, TabBarFollowsItsOption)
{
    run(R"({"name": "Print", "command": "printf", "arguments": ["x"], "stdout": "showOutput"})");
    EXPECT_TRUE(pane->tabGroup()->isHidden());
    EXPECT_EQ(pane->tabGroup()->tabPosition(), TabGroup::South);
    ASSERT_TRUE(app()->setOption("output.tabbarVisible", true));
    EXPECT_FALSE(pane->tabGroup()->isHidden());
    app()->setOption("output.tabbarVisible", QVariant());
    EXPECT_FALSE(pane->tabGroup()->isHidden());
    app()->setOption("output.tabbarVisible", false);
    EXPECT_TRUE(pane->tabGroup()->isHidden());
    EXPECT_EQ(pane->saveState(), QByteArray());
    EXPECT_TRUE(pane->restoreState("anything"));
}

} // namespace
