/*
 * Drives the results view through the kit: each test opens it under one fixed url, appends text in
 * the form a search run writes, and checks what the view shows, copies or opens. A result line
 * carries only a line number, while the path stands on its own line above. A jump may land in an
 * editor that is still loading, so the tests poll for the caret instead of reading it at once. The
 * listing counts lines from 1, the views from 0.
 */
#include "SearchFixture.h"

#include <QApplication>
#include <QClipboard>

namespace {

class GrepViewTest : public SearchFixture
{
protected:
    // The cast gives null when the current view is of another class, so callers assert the pointer
    // before using it.
    GrepView* openResults()
    {
        kit->open(QStringLiteral("::Find Result"), true, QStringLiteral("Last"), nullptr);
        return dynamic_cast<GrepView*>(kit->currentView(true));
    }

    // A run's output as find in files writes it, for the file at path.
    static QByteArray listing(const QString& path)
    {
        return "[Find \"needle\" in 1 folder]\n" + path.toUtf8() +
               "\n"
               "  11. context before\n"
               "  12: the needle here\n"
               "  ...\n"
               "[Elapsed 0.01 s]\n";
    }

    // Takes the first line that begins with start, so a full path finds the path line and "  12:"
    // the match; -1 when no line does.
    int lineOf(GrepView* results, const QString& start)
    {
        for (int line = 0; line < results->lineCount(); ++line) {
            if (results->lineText(line).startsWith(start))
                return line;
        }
        return -1;
    }
};

} // namespace

TEST_F(GrepViewTest, ResultsArriveInChunksIntoAViewTheUserCannotEdit)
{
    GrepView* results = openResults();
    ASSERT_NE(results, nullptr);
    EXPECT_EQ(results->url(), "::Find Result");
    EXPECT_EQ(results->title(), "::Find Result");
    EXPECT_EQ(results->scheme(), "::grep");
    results->appendResult("first chunk, ");
    results->appendResult("second chunk\n");
    EXPECT_EQ(results->subData(0, results->length()), "first chunk, second chunk\n");
    EXPECT_TRUE(results->isReadOnly());
    EXPECT_EQ(results->insertionPosition(), results->length());

    // A later run goes on top.
    results->setInsertionPosition(0);
    // The insertion position decides where a chunk lands: left at the end, chunks follow one
    // another; set to 0, this one goes before the older text.
    results->appendResult("newer\n");
    EXPECT_EQ(results->subData(0, results->length()), "newer\nfirst chunk, second chunk\n");

    results->setFocus();
    // The keys go straight to the inner editor widget, so this checks the effect of typing as well
    // as the flag tested above.
    QTest::keyClicks(results->editor(), QStringLiteral("typed"));
    EXPECT_EQ(results->subData(0, results->length()), "newer\nfirst chunk, second chunk\n");
}

TEST_F(GrepViewTest, CopiedResultLinesHaveOneKindOfLineEnd)
{
    GrepView* results = openResults();
    ASSERT_NE(results, nullptr);
    // The path line as the scanners write it, a line of a CR LF file, a line of an LF file.
    results->appendResult("[Find x in \"/d\"]\n/d/a.txt\r\n  1: x\r\n/d/b.txt\r\n  2: x\n");
    results->setSelection(0, results->length());
    results->copy();
    const QString copied = QApplication::clipboard()->text();
    EXPECT_FALSE(copied.contains(QLatin1Char('\r'))) << copied.toStdString();
    EXPECT_EQ(copied, "[Find x in \"/d\"]\n/d/a.txt\n  1: x\n/d/b.txt\n  2: x\n");
}

TEST_F(GrepViewTest, ResultLinesOpenTheirFileAtTheirLine)
{
    const QString path = file("target.txt");
    QByteArray content;
    for (int i = 1; i <= 200; ++i)
        content += "line " + QByteArray::number(i) + "\n";
    writeFile(path, content);
    GrepView* results = openResults();
    ASSERT_NE(results, nullptr);
    results->appendResult(listing(path));

    const struct
    {
        const char* start;
        int caretLine; // -1: nothing opens
    } cases[] = {
        {"  12:", 11},
        {"  11.", 10},
        {"  ...", -1},
        {"[Find", -1},
        {"[Elapsed", -1},
    };
    // The opening cases end by activating the results again. For the -1 cases the results view is
    // therefore still current, and the cast to EditorView gives null.
    for (const auto& c : cases) {
        const int line = lineOf(results, QString::fromLatin1(c.start));
        ASSERT_GE(line, 0) << c.start;
        EXPECT_EQ(results->navigateToLine(line), c.caretLine >= 0) << c.start;
        auto* editor = dynamic_cast<EditorView*>(kit->currentView(false));
        if (c.caretLine < 0) {
            EXPECT_EQ(editor, nullptr) << c.start;
            continue;
        }
        ASSERT_NE(editor, nullptr) << c.start;
        EXPECT_EQ(editor->url(), path);
        // The file may still be loading: the jump waits for it.
        ASSERT_TRUE(waitFor([&] { return editor->caretLine() == c.caretLine; }))
            << c.start << " loaded " << editor->isLoaded() << " caret " << editor->caretPosition() << " line "
            << editor->caretLine() << " lines " << editor->lineCount();
        results->activate();
    }
    // The path line names no line.
    EXPECT_FALSE(results->navigateToLine(lineOf(results, path)));
    // Results 12 and 11 belong to the same file, so the second jump has to reuse the editor the
    // first one opened.
    int editors = 0;
    for (KitView* view : kit->views(QString(), false))
        editors += dynamic_cast<EditorView*>(view) != nullptr;
    EXPECT_EQ(editors, 1);
}

TEST_F(GrepViewTest, TheJumpIntoALoadingFileIsMadeOnceOnly)
{
    const QString path = file("target.txt");
    QByteArray content;
    for (int i = 1; i <= 100; ++i)
        content += "line " + QByteArray::number(i) + "\n";
    writeFile(path, content);
    GrepView* results = openResults();
    ASSERT_NE(results, nullptr);
    results->appendResult(listing(path));

    ASSERT_TRUE(results->navigateToLine(lineOf(results, QStringLiteral("  12:"))));
    auto* editor = dynamic_cast<EditorView*>(kit->currentView(false));
    ASSERT_NE(editor, nullptr);
    // The first jump must be over before the caret is moved, or a late arrival would look like a
    // second jump.
    ASSERT_TRUE(waitFor([&] { return editor->isLoaded() && editor->caretLine() == 11; }));

    // The user moves on; the view reports ready again (as after a reload), and the caret stays.
    const qlonglong moved = editor->lineStart(50);
    editor->setSelection(moved, moved);
    editor->emitReady();
    // Leaves time for queued work, since a repeated jump could come after emitReady has returned.
    QTest::qWait(20);
    EXPECT_EQ(editor->selectionCaretP(-1), moved);
}
