/*
 * Runs the deleting commands on real documents and compares the remaining text, and where it
 * matters the carets, the selection or the clipboard. The tables give each case a fresh engine:
 * fill the text, set the selection, run one command, compare. Positions are byte offsets, so a CR
 * LF pair or an accented letter takes up two of them.
 */
#include "EditorText.h"
#include "document/Document.h"
#include "document/DocumentEvents.h"
#include "editor/EngineMessages.h"
#include "support/HeadlessEngine.h"
#include "view/ClipboardText.h"

#include <gtest/gtest.h>

#include <string>

TEST(Deletion, BackspaceCases)
{
    // A SelectionPosition with two numbers is a text position and the virtual columns beyond it.
    // At (2, 3) backspace takes one virtual column and leaves the text alone. The accented letter
    // is two bytes, and one backspace from 2 to 0 removes both.
    const struct {
        const char* start;
        SelectionPosition caret;
        bool useTabStop;
        bool joinLines;
        const char* expected;
        SelectionPosition after;
    } cases[] = {
        {"ab", SelectionPosition(2, 3), false, true, "ab", SelectionPosition(2, 2)}, // virtual space shrinks
        {"      x", SelectionPosition(6), true, true, "    x", SelectionPosition(4)}, // back to the indent stop
        {"      x", SelectionPosition(6), false, true, "     x", SelectionPosition(5)},
        {"ab\r\ncd", SelectionPosition(4), false, true, "abcd", SelectionPosition(2)}, // CR LF as one
        {"ab\r\ncd", SelectionPosition(4), false, false, "ab\r\ncd", SelectionPosition(4)}, // no joining
        {"\xC3\xA9x", SelectionPosition(2), false, true, "x", SelectionPosition(0)},
        {"ab", SelectionPosition(0), false, true, "ab", SelectionPosition(0)},
    };
    for (const auto& c : cases) {
        HeadlessEngine engine;
        fill(engine, c.start);
        // With an indent of 4, six blanks go back to the stop at 4 when useTabStop is set;
        // otherwise one blank goes.
        engine.document()->SetIndentSize(4);
        engine.document()->useTabStop = c.useTabStop;
        engine.selection().virtualSpaceEnabled = true;
        engine.SetEmptySelection(c.caret);
        engine.DeleteBack(c.joinLines);
        EXPECT_EQ(text(engine), c.expected) << c.start;
        EXPECT_EQ(engine.selection().MainCaret(), c.after) << c.start;
        // Anchor and caret must agree, so that no selection is left behind.
        EXPECT_EQ(engine.selection().Main().anchor, c.after) << c.start;
    }
}

TEST(Deletion, DeleteForwardAndAtManyCarets)
{
    HeadlessEngine engine;
    fill(engine, "ab\r\ncd\nef");
    // The bytes are a b CR LF c d LF e f. The caret at 2 stands before the CR LF, the one at 5
    // before "d" and the one at 9 at the end of the text.
    engine.SetEmptySelection(SelectionPosition(2));
    engine.AddSelection(SelectionPosition(5), SelectionPosition(5));
    engine.AddSelection(SelectionPosition(9), SelectionPosition(9));
    engine.DeleteChar();
    EXPECT_EQ(text(engine), "abc\nef") << "the CR LF goes as one unit, the end stays";
    // In "abc\nef" the range 1 to 3 is "bc", and with a selection just that goes.
    engine.SetSelection(SelectionPosition(1), SelectionPosition(3));
    engine.send(Message::deleteChar);
    EXPECT_EQ(text(engine), "a\nef");

    engine.selection().virtualSpaceEnabled = true;
    // The text is four bytes long, so this is two columns beyond its end.
    engine.SetEmptySelection(SelectionPosition(4, 2));
    engine.document()->useTabPosition = 0;
    engine.DeleteChar();
    EXPECT_EQ(text(engine), "a\nef  ") << "virtual space becomes blanks; nothing follows to delete";
    // The caret becomes real: 4 plus the two inserted blanks.
    EXPECT_EQ(engine.selection().MainCaret(), SelectionPosition(6));
}

TEST(Deletion, DeleteLineSpans)
{
    const std::string lines = "l0\nl1\nl2\nline3\nline4\nline5\nl6\n";
    // Turns a line and a column into a position by filling a throwaway engine with the same text;
    // at(3, 2) is 9 + 2 = 11.
    auto at = [&](int line, int column) {
        HeadlessEngine probe;
        fill(probe, lines);
        return probe.document()->LineStart(line) + column;
    };
    // Mode 2 removes the whole lines touched by the selection, but a line reached just at column 0
    // is kept: ending at (5, 0) spares "line5", ending at (5, 1) takes it. Mode 1 deletes from the
    // caret to the line end, mode 0 from the line start to the caret.
    const struct {
        int mode;
        int64_t anchor;
        int64_t caret;
        const char* expected;
    } cases[] = {
        {2, at(3, 2), at(5, 0), "l0\nl1\nl2\nline5\nl6\n"},
        {2, at(3, 2), at(5, 1), "l0\nl1\nl2\nl6\n"},
        {2, at(5, 1), at(3, 2), "l0\nl1\nl2\nl6\n"},   // the same made right to left
        {2, at(7, 0), at(7, 0), "l0\nl1\nl2\nline3\nline4\nline5\nl6\n"}, // the empty last line
        {1, at(3, 5), at(3, 5), "l0\nl1\nl2\nline3\nline4\nline5\nl6\n"}, // at the line end: nothing
        {1, at(3, 2), at(3, 2), "l0\nl1\nl2\nli\nline4\nline5\nl6\n"},
        {0, at(4, 3), at(4, 3), "l0\nl1\nl2\nline3\ne4\nline5\nl6\n"},
    };
    for (const auto& c : cases) {
        HeadlessEngine engine;
        fill(engine, lines);
        engine.SetSelection(SelectionPosition(c.anchor), SelectionPosition(c.caret));
        engine.DeleteLine(c.mode);
        EXPECT_EQ(text(engine), c.expected) << c.mode << " " << c.anchor << " " << c.caret;
    }
}

TEST(Deletion, DeleteWordCases)
{
    // "beta" spans 6 to 10, with one blank before it and two behind. Mode 0 deletes back to the
    // word start, 8 to 6, and mode 1 on to the word end, 8 to 10. Mode 2 from 6 also takes the
    // blanks up to 12, while the range 5 to 8 grows just to 10.
    const struct {
        int mode;
        int64_t anchor;
        int64_t caret;
        const char* expected;
    } cases[] = {
        {2, 6, 6, "alpha gamma"},     // inside a word: the word and the blanks after it
        {2, 5, 8, "alpha  gamma"},    // from the blank before a word to inside it: to the word end
        {2, 7, 9, "alpha gamma"},
        {2, 9, 7, "alpha gamma"},     // the same made right to left
        {0, 8, 8, "alpha ta  gamma"},
        {1, 8, 8, "alpha be  gamma"},
        {0, 7, 9, "alpha ba  gamma"}, // a selection is deleted exactly
    };
    for (const auto& c : cases) {
        HeadlessEngine engine;
        fill(engine, "alpha beta  gamma");
        engine.SetSelection(SelectionPosition(c.anchor), SelectionPosition(c.caret));
        engine.DeleteWord(c.mode);
        EXPECT_EQ(text(engine), c.expected) << c.mode << " " << c.anchor << " " << c.caret;
    }
}

TEST(Deletion, CutEmptySelectionTakesTheLine)
{
    HeadlessEngine engine;
    fill(engine, "first\nlast");
    engine.SetEmptySelection(SelectionPosition(8));
    engine.send(Message::cut);
    EXPECT_EQ(text(engine), "first\n");
    EXPECT_EQ(engine.clipboard.toByteArray(), QByteArray("last\r\n")) << "the document's line end is added";
    // The flag marks the clipboard text as a whole line.
    EXPECT_EQ(engine.clipboard.flags, ClipboardText::LineCopy);

    engine.SetEmptySelection(SelectionPosition(1));
    engine.AddSelection(SelectionPosition(3), SelectionPosition(3));
    engine.Cut();
    EXPECT_EQ(text(engine), "") << "two carets on one line cut it once";
    // This line has its own line end, so none is added.
    EXPECT_EQ(engine.clipboard.toByteArray(), QByteArray("first\n"));
    engine.Undo(1);
    EXPECT_EQ(text(engine), "first\n");
}

TEST(Deletion, ReadOnlyDocument)
{
    HeadlessEngine engine;
    fill(engine, "alpha beta");
    // Event 42 belongs to the second 32-bit word of the mask, at bit 42 - 32 = 10.
    engine.document()->notificationMask[1] |= 1u << (42 - 32);
    // Comes after the fill, because a read-only document would refuse that text as well.
    engine.document()->SetReadOnly(true);
    engine.SetSelection(SelectionPosition(0), SelectionPosition(3));
    engine.Cut();
    engine.DeleteChar();
    engine.DeleteBack(true);
    EXPECT_EQ(text(engine), "alpha beta");
    EXPECT_EQ(engine.clipboard.bytes.Length(), 0) << "cut copies nothing from a read-only document";
    EXPECT_FALSE(engine.eventsOf(DocEvent::TryModifyReadOnly).empty());

    engine.SetEmptySelection(SelectionPosition(7));
    // The selection is widened to the word "beta", 6 to 10, before the deletion is refused.
    engine.DeleteWord(2);
    EXPECT_EQ(text(engine), "alpha beta");
    EXPECT_EQ(engine.selection().Main().Start().Position(), 6) << "the adjusted range stays selected";
    EXPECT_EQ(engine.selection().Main().End().Position(), 10);
}
