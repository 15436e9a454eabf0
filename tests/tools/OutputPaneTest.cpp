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
#include "support/QtPrinters.h"
#include "widgets/TabBar.h"
#include "widgets/TabGroup.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QSplitter>
#include <QTest>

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
    EXPECT_EQ(textA->selectionCaretP() - textA->lineStart(11), 5);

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
