/*
 * Copies from and pastes into a headless engine, then compares document text, clipboard bytes and
 * flags, caret positions, events and undo steps. The helpers build the selection first, since its
 * form decides the result: an empty caret stands for its whole line, several ranges are joined
 * with line ends, and a rectangle is taken row by row. For a paste, the lineCopy and rectangular
 * flags and the number of pieces against the number of ranges decide where the text goes.
 */
#include "EditorText.h"
#include "document/Document.h"
#include "editor/EngineMessages.h"
#include "editor/EngineTypes.h"
#include "editor/PasteLines.h"
#include "editor/TypingEvents.h"
#include "support/HeadlessEngine.h"
#include "view/ClipboardText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A rectangle of one row per document line, columns from..to on each.
void selectRectangle(Editor& editor, int64_t firstLine, int64_t lastLine, int64_t from, int64_t to)
{
    std::vector<SelectionRange> rows;
    for (int64_t line = firstLine; line <= lastLine; ++line) {
        const int64_t start = editor.document()->LineStart(line);
        const int64_t end = editor.document()->LineEnd(line);
        // Both columns are clamped to the line end, so a short line gives a shorter or empty row
        // and does not run into the next line. Equal columns give a column of carets.
        SelectionRange row(SelectionPosition(std::min(start + from, end)), SelectionPosition(std::min(start + to, end)),
                           SelectionRange::Rectangle);
        row.SetId(1);
        rows.push_back(row);
    }
    // Replaces the ranges directly and makes the last row the main one. firstLine must not exceed
    // lastLine, or there are no rows and mainIndex becomes -1.
    editor.selection().ranges = rows;
    editor.selection().mainIndex = int32_t(rows.size()) - 1;
}

void addCarets(Editor& editor, std::initializer_list<int64_t> positions)
{
    bool first = true;
    for (int64_t at : positions) {
        // The first caret replaces the old selection; the others are added to it in the order
        // given.
        if (first)
            editor.SetEmptySelection(SelectionPosition(at));
        else
            editor.AddSelection(SelectionPosition(at), SelectionPosition(at));
        first = false;
    }
}

void paste(Editor& editor, const std::string& bytes, bool lineCopy = false, bool rectangular = false)
{
    editor.PasteText(bytes.data(), int64_t(bytes.size()), lineCopy, rectangular);
}

} // namespace

TEST(Clipboard, SplitPasteLines)
{
    // The result lists the offset where each piece starts. CR LF counts as one line end, so
    // "a\r\nb\rc\n" gives 0, 3 and 5. A limit of 0 means no limit; three pieces fit a limit of 3,
    // while a limit of 2 gives an empty list, not a shortened one.
    const struct {
        const char* text;
        int64_t limit;
        std::vector<int64_t> pieces;
    } cases[] = {
        {"", 0, {0}},
        {"abc", 0, {0}},
        {"a\nb", 0, {0, 2}},
        {"a\r\nb\rc\n", 0, {0, 3, 5}},  // a final line end starts nothing
        {"a\n\nb", 0, {0, 2, 3}},
        {"a\nb\nc", 2, {}},             // more pieces than the limit
        {"a\nb\nc", 3, {0, 2, 4}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(splitPasteLines(c.text, int64_t(std::strlen(c.text)), c.limit), c.pieces) << c.text;
}

TEST(Clipboard, CopyForms)
{
    HeadlessEngine engine;
    fill(engine, "one\ntwo\nthree\nfour");
    // The last line has no line end of its own, so the copy adds one.
    engine.SetEmptySelection(SelectionPosition(16));
    engine.Copy();
    EXPECT_EQ(engine.clipboard.toByteArray(), QByteArray("four\r\n"));
    EXPECT_EQ(engine.clipboard.flags, ClipboardText::LineCopy);

    addCarets(engine, {1, 5, 9, 2});
    EXPECT_EQ(QByteArray::fromStdString(engine.send(Message::selectionBytes).value<std::string>()),
              QByteArray("one\ntwo\nthree\n"))
        << "adjacent caret lines copy as one run";

    engine.SetSelection(SelectionPosition(0), SelectionPosition(2));
    engine.AddSelection(SelectionPosition(8), SelectionPosition(10));
    engine.Copy();
    EXPECT_EQ(engine.clipboard.toByteArray(), QByteArray("on\r\nth"));
    EXPECT_EQ(engine.clipboard.flags, 0);
    engine.SetSelection(SelectionPosition(2), SelectionPosition(4));
    engine.AddSelection(SelectionPosition(8), SelectionPosition(10));
    EXPECT_EQ(QByteArray::fromStdString(engine.send(Message::selectionBytes).value<std::string>()), QByteArray("e\nth"))
        << "no second line end after LF";

    selectRectangle(engine, 0, 2, 1, 3);
    engine.Copy();
    EXPECT_EQ(engine.clipboard.toByteArray(), QByteArray("ne\r\nwo\r\nhr"));
    EXPECT_EQ(engine.clipboard.flags, ClipboardText::Rectangular);

    engine.CopyRange(-5, 3);
    EXPECT_EQ(engine.clipboard.toByteArray(), QByteArray("one"));
    // A length of -1 measures the text up to its zero byte, which leaves out "def".
    engine.CopyText("abc\0def", -1);
    EXPECT_EQ(engine.clipboard.toByteArray(), QByteArray("abc"));
    engine.send(Message::copyBytes, QByteArray("xyz"), 2);
    EXPECT_EQ(engine.clipboard.toByteArray(), QByteArray("xy"));
}

TEST(Clipboard, PasteLineCopy)
{
    HeadlessEngine engine;
    fill(engine, "l1\nl2\nl3\nl4\nl5\n");
    addCarets(engine, {1, 2});
    paste(engine, "new", true);
    EXPECT_EQ(text(engine), "new\r\nl1\nl2\nl3\nl4\nl5\n") << "one line, pasted once";

    HeadlessEngine two;
    fill(two, "l1\nl2\nl3\nl4\nl5\n");
    // The copy goes in front of each caret's line, not at the caret. The first caret moves from 4
    // to 6 by one insertion of two bytes, the second from 13 to 17 by both.
    addCarets(two, {4, 13});
    paste(two, "X\n", true);
    EXPECT_EQ(text(two), "l1\nX\nl2\nl3\nl4\nX\nl5\n");
    EXPECT_EQ(two.selection().Range(0).caret.Position(), 6) << "carets stay on their lines";
    EXPECT_EQ(two.selection().Range(1).caret.Position(), 17);
}

TEST(Clipboard, PasteDistribution)
{
    // When there are as many lines as carets, each caret gets one line without its line end, so
    // "x\r\ny\r\n" at two carets adds just x and y. With three lines for two carets, or two for
    // one, each caret gets the full text.
    const struct {
        const char* start;
        std::vector<int64_t> carets;
        const char* pasted;
        const char* expected;
    } cases[] = {
        {"a\nb\nc\n", {1, 3, 5}, "x\ny\nz\n", "ax\nby\ncz\n"},             // a line for each caret
        {"a\nb\n", {1, 3}, "x\ny\nz", "ax\ny\nz\nbx\ny\nz\n"},              // more lines: all at each
        {"a\nb\n", {1, 3}, "x\r\ny\r\n", "ax\nby\n"},
        {"ab", {1}, "x\ny", "ax\nyb"},
    };
    for (const auto& c : cases) {
        HeadlessEngine engine;
        fill(engine, c.start);
        engine.SetEmptySelection(SelectionPosition(c.carets[0]));
        for (size_t i = 1; i < c.carets.size(); ++i)
            engine.AddSelection(SelectionPosition(c.carets[i]), SelectionPosition(c.carets[i]));
        paste(engine, c.pasted);
        EXPECT_EQ(text(engine), c.expected) << c.pasted;
    }
}

TEST(Clipboard, PasteIntoRectangles)
{
    HeadlessEngine engine;
    fill(engine, "aaaa\nbbbb\ncccc");
    engine.document()->lineEnd = 2;
    engine.selection().virtualSpaceEnabled = true;
    selectRectangle(engine, 1, 2, 1, 1);
    // Two rows meet five pieces: 1 and 2 go into the rows, and three lines are added for the rest,
    // each with a blank to reach column 1.
    paste(engine, "1\n2\n3\n4\n5\n", false, true);
    EXPECT_EQ(text(engine), "aaaa\nb1bbb\nc2ccc\n 3\n 4\n 5") << "the rectangle grows past the document end";
    EXPECT_EQ(engine.selection().Count(), 5);

    HeadlessEngine shrink;
    fill(shrink, "aaaa\nbbbb\ncccc\ndddd\n");
    selectRectangle(shrink, 0, 3, 1, 3);
    // All four rows lose columns 1 to 3, but only two get a piece, so "cccc" becomes "cc".
    paste(shrink, "x\ny\n", false, true);
    EXPECT_EQ(text(shrink), "axa\nbyb\ncc\ndd\n") << "rows beyond the pieces lose their text";

    HeadlessEngine single;
    fill(single, "aaaa\nbbbb\n");
    selectRectangle(single, 0, 1, 2, 2);
    paste(single, "xy\r\n", false, true);
    EXPECT_EQ(text(single), "aaxyaa\nbbxybb\n") << "one line goes to every row without its line end";

    HeadlessEngine caret;
    fill(caret, "aa\nbb\ncc\n");
    caret.SetEmptySelection(SelectionPosition(1));
    paste(caret, "1\n2\n", false, true);
    EXPECT_EQ(text(caret), "a1a\nb2b\ncc\n") << "a rectangular copy makes the caret a rectangle";
}

TEST(Clipboard, PasteKeepsOvertypeAndPostsEvents)
{
    HeadlessEngine engine;
    fill(engine, "abcd");
    engine.send(Message::subscribeEvents, qulonglong(1) << TypingEvent::PasteNotificationBit);
    engine.SetOvertype(true);
    engine.SetEmptySelection(SelectionPosition(1));
    // Overtyping would have replaced b and c; the paste goes in before them and leaves the mode
    // on.
    paste(engine, "XY");
    EXPECT_EQ(text(engine), "aXYbcd") << "paste inserts";
    EXPECT_TRUE(engine.IsOvertype());
    const auto events = engine.eventsOf(TypingEvent::Pasted);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(std::static_pointer_cast<SciPasteEvent>(events[0])->position, 1);
    EXPECT_EQ(std::static_pointer_cast<SciPasteEvent>(events[0])->length, 2);

    engine.send(2177 + 1);
    engine.document()->SetReadOnly(true);
    engine.send(Message::paste);
    EXPECT_EQ(text(engine), "aXYbcd") << "nothing pasted into a read-only document";
    engine.document()->SetReadOnly(false);
    engine.SetSelection(SelectionPosition(0), SelectionPosition(2));
    engine.send(Message::copy);
    engine.SetEmptySelection(SelectionPosition(6));
    engine.send(Message::paste);
    EXPECT_EQ(text(engine), "aXYbcdaX");
    engine.Undo(1);
    EXPECT_EQ(text(engine), "aXYbcd") << "one paste, one step";
}
