// Find and replace in files from the editor window's search pane: documents open in views are
// searched and replaced as they stand in their views, and every run's output goes on top of the
// result view.
#include "SearchFixture.h"

#include <QDir>
#include <QPushButton>

namespace {

class EditorWindowFindInFilesTest : public SearchFixture
{
protected:
    // Runs the pane's command in files over the test folder and waits for its trailer.
    GrepView* runInFiles(SearchPane::SearchMode mode, const QString& find, SearchPane::Command command,
                         const QString& replacement = QString())
    {
        kit->showSearchPane(mode == SearchPane::FindInFilesMode ? QStringLiteral("FindInFilesPane")
                                                                : QStringLiteral("ReplaceInFilesPane"),
                            find);
        pane()->editor(SearchPane::ReplaceField)->setText(replacement);
        pane()->editor(SearchPane::WhereField)->setText(dir.path());
        const int runsBefore = runs();
        pane()->button(command)->click();
        const bool ended = waitFor([this, runsBefore] { return runs() > runsBefore && results()->isLoaded(); }, 20000);
        EXPECT_TRUE(ended);
        return results();
    }

    // Runs ended in the result view so far.
    int runs() const
    {
        GrepView* view = results();
        return view ? view->subData(0, view->length()).count("[Elapsed: ") : 0;
    }

    GrepView* results() const
    {
        const QList<GrepView*> views = kit->findChildren<GrepView*>();
        return views.size() == 1 ? views.front() : nullptr;
    }
};

} // namespace

TEST_F(EditorWindowFindInFilesTest, OpenDocumentsAreSearchedAsTheyStandInTheirViews)
{
    writeFile(file("closed.txt"), "a needle on disk\n");
    EditorView* editor = openNew(file("open.txt"), "nothing yet\n");
    ASSERT_NE(editor, nullptr);
    editor->appendText(-1, "typed needle, not saved\n");

    GrepView* view = runInFiles(SearchPane::FindInFilesMode, QStringLiteral("needle"), SearchPane::FindAll);
    ASSERT_NE(view, nullptr);
    const QByteArray output = QByteArray(view->subData(0, view->length())).replace("\r\n", "\n");
    // The view shows the markers as colours.
    EXPECT_TRUE(output.contains(file("open.txt").toUtf8() + "\n  2: typed needle, not saved\n")) << output.constData();
    EXPECT_TRUE(output.contains(file("closed.txt").toUtf8() + "\n  1: a needle on disk\n"));

    // A second run stands above the first, one blank line between.
    writeFile(file("closed.txt"), "other\n");
    view = runInFiles(SearchPane::FindInFilesMode, QStringLiteral("other"), SearchPane::FindAll);
    const QByteArray both = view->subData(0, view->length());
    const int second = both.indexOf("[Find other");
    const int first = both.indexOf("[Find needle");
    EXPECT_EQ(second, 0);
    ASSERT_GT(first, 0);
    EXPECT_EQ(both.mid(first - 3, 3), "]\n\n") << both.constData();
}

TEST_F(EditorWindowFindInFilesTest, BackToBackRunsKeepTheirTextsApart)
{
    // Enough output that the first run is usually still writing when the second starts; the
    // texts must stay apart whether it is or not.
    QByteArray lines;
    for (int i = 0; i < 60; ++i)
        lines += "alpha " + QByteArray::number(i) + "\nbeta " + QByteArray::number(i) + "\n";
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(QDir().mkpath(file(QStringLiteral("tree/%1").arg(i))));
    for (int i = 0; i < 600; ++i)
        writeFile(file(QStringLiteral("tree/%1/f%2.txt").arg(i % 10).arg(i)), lines);

    kit->showSearchPane(QStringLiteral("FindInFilesPane"), QStringLiteral("alpha"));
    pane()->editor(SearchPane::WhereField)->setText(dir.path());
    pane()->button(SearchPane::FindAll)->click();
    ASSERT_TRUE(waitFor([this] { return results() && results()->subData(0, results()->length()).contains("  1: "); },
                        20000));
    pane()->editor(SearchPane::FindField)->setText(QStringLiteral("beta"));
    pane()->button(SearchPane::FindAll)->click();
    ASSERT_TRUE(waitFor([this] { return runs() == 2 && results()->isLoaded(); }, 30000));

    const QByteArray both = results()->subData(0, results()->length());
    const int second = both.indexOf("[Find beta");
    const int first = both.indexOf("[Find alpha");
    ASSERT_EQ(second, 0) << both.left(200).constData();
    ASSERT_GT(first, 0);
    // Newest on top: the second run's block, its trailer, a blank line, then the first run's.
    const QByteArray newer = both.left(first);
    const QByteArray older = both.mid(first);
    EXPECT_EQ(newer.count("[Elapsed: "), 1);
    EXPECT_TRUE(newer.endsWith("ms]\n\n")) << newer.right(80).constData();
    EXPECT_EQ(older.count("[Elapsed: "), 1);
    EXPECT_TRUE(older.endsWith("ms]"));
    EXPECT_FALSE(newer.contains("alpha"));
    EXPECT_FALSE(older.contains("beta"));
    // The second run found every line it was asked for.
    EXPECT_EQ(newer.count(": beta "), 600 * 60);
}

TEST_F(EditorWindowFindInFilesTest, ReplaceAllChangesOpenDocumentsInTheirViewsAndOtherFilesOnDisk)
{
    writeFile(file("disk.txt"), "old text\n");
    EditorView* editor = openNew(file("open.txt"), "old line\nand old\n");
    ASSERT_NE(editor, nullptr);

    GrepView* view = runInFiles(SearchPane::ReplaceInFilesMode, QStringLiteral("old"), SearchPane::ReplaceAll,
                                QStringLiteral("new"));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(text(editor), "new line\nand new\n");
    EXPECT_EQ(fileContent(file("open.txt")), "old line\nand old\n");
    EXPECT_EQ(fileContent(file("disk.txt")), "new text\n");
    const QByteArray output = QByteArray(view->subData(0, view->length())).replace("\r\n", "\n");
    EXPECT_TRUE(output.contains(file("disk.txt").toUtf8() + "\n  [1 replaced]\n" + file("open.txt").toUtf8()
                                + "\n  [2 replaced]\n[2 files changed] [Elapsed"))
        << output.constData();
}
