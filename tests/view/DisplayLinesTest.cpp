/*
 * Checks how a document is divided into display lines by hex rows, wrapping and hidden text, and
 * how positions turn into x coordinates and back. The tests set a text in a themed engine and read
 * the layout through its DisplayLines, with expected widths counted in the font's own cells and
 * spaces. A wrap setting takes hold in three steps: set it, invalidate the wrapping, then rewrap;
 * reading line starts earlier would show unfinished work. Fixed cases pin exact byte offsets,
 * while random ones compare a layout kept up to date through edits with one computed afresh.
 */
#include "document/FoldAnalyzerInterface.h"
#include "editor/EngineMessages.h"
#include "tests/view/LayoutTesting.h"
#include "view/LineLayout.h"

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

namespace {

using LineShape = std::vector<std::pair<int64_t, bool>>; // start, ends at a real line end

// Two layouts are equal when their starts and break flags agree. The flag tells a wrapped row from
// a real line end, which the starts alone would not show.
LineShape shapeOf(DisplayLines& lines)
{
    LineShape shape;
    for (int64_t line = 0; line < lines.lineCount(); ++line)
        shape.emplace_back(lines.lineStart(line), lines.lineHasBreak(line));
    return shape;
}

// Wrapping at a number of monospace cells, every line wrapped at once.
void wrapAt(LayoutThemedEngine& fixture, int mode, double cells)
{
    DisplayLines& lines = fixture.lines();
    lines.setWrapMode(mode);
    // The width is in pixels, and a fraction of a cell is allowed: 2.5 cells leave room for two
    // characters.
    lines.setWrapWidth(cells * fixture.cell());
    // The pair of -1 stands for the whole document rather than a range of it.
    lines.invalidateWrap(-1, -1);
    // A count of 0 means no limit, so all pending lines are wrapped before anything is read.
    lines.rewrapLines(0, 0);
}

// Describes the half-open byte range [start, end). Only the body and the level, which carries the
// fold word, are set here; the block bounds keep their defaults.
FoldRange hidden(int64_t start, int64_t end, uint32_t word = 0)
{
    FoldRange range;
    range.bodyStart = start;
    range.bodyEnd = end;
    range.level = word;
    return range;
}

// The hidden runs as the layout sees them: outermost spans, in order.
std::vector<FoldRange> hiddenSpans(DisplayLines& lines, int64_t length)
{
    std::vector<FoldRange> spans;
    for (int64_t at = 0; at < length;) {
        int64_t start = 0;
        int64_t end = 0;
        // Fills start and end with the bounds of the run holding this position, whether it is
        // hidden or visible, so the loop goes from run to run instead of byte to byte.
        const uint32_t value = lines.foldValueAt(at, start, end);
        // The mask drops the flag bits above the low 14, leaving the plain fold word that
        // hideRanges takes.
        if (value & DisplayLines::HiddenMask)
            spans.push_back(hidden(start, end, value & 0x3FFF));
        // Moving on by at least one byte keeps the loop finite even if a run were reported that
        // ends at or before this position.
        at = std::max(end, at + 1);
    }
    return spans;
}

} // namespace

TEST(DisplayLines, EmptyDocumentHasOneLineInEveryMode)
{
    LayoutThemedEngine fixture;
    DisplayLines& lines = fixture.lines();
    EXPECT_EQ(lines.lineCount(), 1);
    wrapAt(fixture, DisplayLines::CharWrap, 10);
    EXPECT_EQ(lines.lineCount(), 1);
    // With no bytes to fill a row, only the empty last row remains, so the count is still 1.
    lines.setFixedLength(16);
    EXPECT_EQ(lines.lineCount(), 1);
}

TEST(DisplayLines, HexRowsEndWithAnEmptyRowAndAffinityKeepsARowStartOnThePreviousRow)
{
    LayoutThemedEngine fixture;
    fixture.setText(std::string(16, 'x'));
    DisplayLines& lines = fixture.lines();
    lines.setFixedLength(16);
    // Sixteen bytes fill row 0 exactly, and the end of the document gets a row of its own, from 16
    // to 16, where the caret can stand.
    EXPECT_EQ(lines.lineCount(), 2);
    EXPECT_EQ(lines.lineStart(1), 16);
    EXPECT_EQ(lines.lineEnd(1), 16);
    EXPECT_EQ(lines.lineEnd(0), 16);
    // Offset 16 is both the end of row 0 and the start of row 1. Without the affinity flag it
    // belongs to the later row, with it to the earlier one.
    EXPECT_EQ(lines.lineFromPosition(SelectionPosition(16)), 1);
    EXPECT_EQ(lines.lineFromPosition(SelectionPosition(16, 0, true)), 0);
    // No row comes before the first, so the flag changes nothing at position 0.
    EXPECT_EQ(lines.lineFromPosition(SelectionPosition(0, 0, true)), 0);
    EXPECT_FALSE(lines.lineHasBreak(0));
}

TEST(DisplayLines, WrapBreaksWhereTheRulesSay)
{
    // Starts are byte offsets. In "hello world foo" at 8 cells, "hello " fills 0 to 6, and "world
    // foo" needs 9 cells, so "foo" moves on to 12. Blanks at a break may run past the width:
    // "hello \t world" at 5 cells breaks at 8, after all three of them, so that no row begins with
    // a blank.
    struct Case
    {
        const char* name;
        std::string text;
        int mode;
        double cells;
        std::vector<int64_t> starts;
    } cases[] = {
        {"characters fill each line", "abcdefghij", DisplayLines::CharWrap, 4, {0, 4, 8}},
        {"words move whole", "hello world foo", DisplayLines::WordWrap, 8, {0, 6, 12}},
        {"a long word breaks at the last fitting character", "abcdefghijkl xy", DisplayLines::WordWrap, 5,
         {0, 5, 10}},
        {"an underscore is never a break", "abc_def ghi", DisplayLines::WordWrap, 6, {0, 6}},
        {"a hyphen is a break", "abc-def ghi", DisplayLines::WordWrap, 6, {0, 4, 8}},
        {"line ends stay real breaks", "ab\ncdefgh\r\nij", DisplayLines::CharWrap, 4, {0, 3, 7, 11}},
        {"a width between cells", "abcdefg", DisplayLines::CharWrap, 2.5, {0, 2, 4, 6}},
        {"the space at a word break ends its row", "hello world", DisplayLines::WordWrap, 5, {0, 6}},
        {"blanks at a word break end their row", "hello \t world", DisplayLines::WordWrap, 5, {0, 8}},
        {"the space at a character break ends its row", "abcd efgh", DisplayLines::CharWrap, 4, {0, 5}},
        {"blanks before the line's end stay on its row", "ab    \ncd", DisplayLines::CharWrap, 2, {0, 7}},
    };
    for (const Case& c : cases) {
        // A new engine for each case, so no wrap state is carried from one to the next.
        LayoutThemedEngine fixture;
        fixture.setText(c.text);
        wrapAt(fixture, c.mode, c.cells);
        EXPECT_EQ(displayLineStarts(fixture.lines()), c.starts) << c.name;
    }
}

TEST(DisplayLines, MultibyteTextWithoutSpacesWrapsBetweenAnyTwoCharacters)
{
    LayoutThemedEngine fixture;
    const QString text = QString::fromUtf8("\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe6\x96\x87\xe5\xad\x97\xe5\x88\x97");
    fixture.setText(text.toUtf8().toStdString());
    CharMetrics* metrics = fixture.theme.defaultStyle()->metrics();
    const int wide = metrics->width(text.at(0).unicode());
    for (QChar c : text)
        ASSERT_EQ(metrics->width(c.unicode()), wide) << "one fallback font draws them all";
    DisplayLines& lines = fixture.lines();
    lines.setWrapMode(DisplayLines::WordWrap);
    // wrapAt counts in the fixture's cells, but these characters have a width of their own. Room
    // for 2.5 of them gives two to a row, and at three bytes each the rows start at 0, 6 and 12.
    lines.setWrapWidth(2.5 * wide);
    lines.invalidateWrap(-1, -1);
    lines.rewrapLines(0, 0);
    EXPECT_EQ(displayLineStarts(lines), (std::vector<int64_t>{0, 6, 12}));
}

TEST(DisplayLines, HiddenTextIsNeverSplitNorStartsALine)
{
    for (int mode : {int(DisplayLines::CharWrap), int(DisplayLines::WordWrap)}) {
        LayoutThemedEngine fixture;
        fixture.setText("xxxx\nyyyy zzzz\nwwww");
        DisplayLines& lines = fixture.lines();
        // Bytes 4 to 15 run from the first line end through the second, so "xxxx" and "wwww" come
        // to stand side by side.
        ASSERT_TRUE(lines.hideRanges({hidden(4, 15)}));
        EXPECT_EQ(lines.lineCount(), 1) << "the hidden line ends merge the lines";
        EXPECT_TRUE(lines.lineHasFoldedText(0));
        // x: four cells, a 3-pixel title, then the w's; six cells of width.
        wrapAt(fixture, mode, 6);
        // Four x, the title and one w take five cells and 3 pixels; a second w would pass six
        // cells. Character wrapping therefore breaks at 16, after the first w, while word wrapping
        // moves the whole word and breaks at 15.
        const std::vector<int64_t> expected = mode == DisplayLines::CharWrap ? std::vector<int64_t>{0, 16}
                                                                             : std::vector<int64_t>{0, 15};
        EXPECT_EQ(displayLineStarts(lines), expected) << mode;
    }
}

TEST(DisplayLines, EditsKeepLineEndsAndFoldsSound)
{
    LayoutThemedEngine fixture;
    Document* document = fixture.engine.document();
    DisplayLines& lines = fixture.lines();
    fixture.setText("ab\r-\ncd");
    // Forty cells are wider than any line here, so every line start comes from a real line end.
    wrapAt(fixture, DisplayLines::CharWrap, 40);
    ASSERT_EQ(lines.lineCount(), 3);
    // Deleting the byte between CR and LF leaves one line end.
    document->DeleteChars(3, 1);
    lines.rewrapLines(0, 0);
    EXPECT_EQ(displayLineStarts(lines), (std::vector<int64_t>{0, 4}));
    // The line's end lies before the whole CR LF pair, at 2, although the next line starts at 4.
    EXPECT_EQ(lines.lineEnd(0), 2);
    // An LF typed after a lone CR joins it.
    fixture.setText("ab\rcd");
    lines.rewrapLines(0, 0);
    ASSERT_EQ(displayLineStarts(lines), (std::vector<int64_t>{0, 3}));
    EXPECT_EQ(lines.lineEnd(0), 2);
    // The insertion falls exactly on the start of the second line, so that start has to move from
    // 3 to 4 instead of a new line appearing.
    document->InsertText(3, "\n", 1);
    lines.rewrapLines(0, 0);
    EXPECT_EQ(displayLineStarts(lines), (std::vector<int64_t>{0, 4}));

    // Text typed at the start of hidden text stays visible.
    fixture.setText("a{\nb\n}z");
    ASSERT_TRUE(lines.hideRanges({hidden(2, 6)}));
    document->InsertText(2, "XY", 2);
    int64_t start = 0;
    int64_t end = 0;
    // The two typed bytes take 2 to 4, in front of the fold, which moves as a whole from [2, 6) to
    // [4, 8).
    EXPECT_EQ(lines.foldValueAt(2, start, end) & DisplayLines::HiddenMask, 0u);
    EXPECT_NE(lines.foldValueAt(4, start, end) & DisplayLines::HiddenMask, 0u);
    EXPECT_EQ(start, 4);
    EXPECT_EQ(end, 8);
    // Deleting the hidden text drops the fold layers.
    document->DeleteChars(4, 4);
    EXPECT_TRUE(lines.allLinesVisible());
}

TEST(DisplayLines, FoldLayerOperationsWithHandMadeRanges)
{
    LayoutThemedEngine fixture;
    // Lines start at 0, 4, 10, 14, 18, 22, 24.
    fixture.setText("f {\n  g {\n  x\n  }\n  y\n}\nend");
    DisplayLines& lines = fixture.lines();
    const int64_t count = lines.lineCount();
    ASSERT_EQ(count, 7);
    ASSERT_TRUE(lines.hideRanges({hidden(9, 17, 0x21)})); // the inner body
    // The inner body holds the line ends at 9 and 13, and each hidden line end merges two lines.
    EXPECT_EQ(lines.lineCount(), count - 2);
    ASSERT_TRUE(lines.hideRanges({hidden(3, 23, 0x22)})); // the outer body, over it
    // Five line ends, at 3, 9, 13, 17 and 21, lie in the outer body, which leaves 7 - 5 = 2 lines.
    EXPECT_EQ(lines.lineCount(), 2);
    EXPECT_EQ(lines.docLineFromDisplay(1), 6);
    EXPECT_EQ(lines.displayFromDocLine(6), 1);
    // A document line inside hidden text maps to the display line that its fold is shown on.
    EXPECT_EQ(lines.displayFromDocLine(3), 0);

    // Caret steps jump over hidden text.
    int64_t position = 5;
    // The position is changed in place: direction 1 moves it to the end of the hidden run, -1 to
    // its start. The word returned is that of the outer fold, which covers the inner one.
    EXPECT_EQ(uint32_t(lines.foldedRangeAt(position, 1, 0)) & 0x3FFF, 0x22u);
    EXPECT_EQ(position, 23);
    position = 5;
    EXPECT_NE(lines.foldedRangeAt(position, -1, 0), 0);
    EXPECT_EQ(position, 3);
    position = 3;
    EXPECT_EQ(lines.foldedRangeAt(position, 1, 1), 0) << "exclusive: the start is outside";
    EXPECT_EQ(position, 3);
    // With 0 as the last argument the run's own ends count as inside it, so a step back from 23
    // jumps to 3.
    position = 23;
    EXPECT_NE(lines.foldedRangeAt(position, -1, 0), 0);
    EXPECT_EQ(position, 3);

    // Toggling the first line shows the outer fold only; the inner stays hidden.
    EXPECT_TRUE(lines.toggleLineFold(0));
    // The inner fold was hidden first and lies under the outer one; once that is gone, its two
    // line ends are still missing from the count.
    EXPECT_EQ(lines.lineCount(), count - 2);
    EXPECT_TRUE(lines.lineHasFoldedText(1));
    EXPECT_FALSE(lines.lineHasFoldedText(0));
    EXPECT_FALSE(lines.allLinesVisible());

    // Expanding at a hidden position shows what holds it.
    EXPECT_TRUE(lines.expandFoldsAt(12));
    EXPECT_EQ(lines.lineCount(), count);
    EXPECT_TRUE(lines.allLinesVisible());
    // The result tells whether anything was shown, so a second call at the same place returns
    // false.
    EXPECT_FALSE(lines.expandFoldsAt(12));

    // Showing by fold word keeps the other word's text hidden.
    lines.hideRanges({hidden(9, 17, 0x21), hidden(20, 21, 0x23)});
    // The range may reach past the end of the text, which is 27 bytes long. Only text hidden under
    // word 0x23 is shown.
    EXPECT_TRUE(lines.showRanges(0, 30, 1, 0x23, -1));
    EXPECT_TRUE(lines.lineHasFoldedText(lines.lineFromPosition(9)));
    EXPECT_FALSE(lines.hiddenRunBetween(18, 22));
    EXPECT_TRUE(lines.showAll());
    EXPECT_EQ(lines.lineCount(), count);
    EXPECT_TRUE(lines.allLinesVisible());
}

// The last argument of positionFromX chooses the edge of the character hit: 0 its start, 1 its
// end, 2 the nearer one. The x passed in is replaced by the x of the position found.
TEST(DisplayLines, PositionFromXAndBack)
{
    LayoutThemedEngine fixture;
    fixture.setText("a\tbc\xc3\xa9" "d\x01z");
    DisplayLines& lines = fixture.lines();
    const int cell = fixture.cell();
    // The exact midpoint of a character gives its end in nearest mode.
    double x = cell * 0.5;
    EXPECT_EQ(lines.positionFromX(0, x, 2).position, 1);
    EXPECT_EQ(x, cell);
    x = cell * 0.5 - 0.25;
    EXPECT_EQ(lines.positionFromX(0, x, 2).position, 0);
    x = cell * 0.75;
    EXPECT_EQ(lines.positionFromX(0, x, 0).position, 0);
    x = cell * 0.25;
    EXPECT_EQ(lines.positionFromX(0, x, 1).position, 1);
    // Every character start maps to its x and back.
    const int64_t end = lines.lineEnd(0);
    // Steps by whole characters, so that the middle of the two-byte letter is never asked for.
    for (int64_t at = 0; at <= end; at = fixture.engine.document()->MovePositionOutsideChar(at + 1, 1, false)) {
        double there = lines.xFromPosition(SelectionPosition(at));
        // positionFromX overwrites its argument, so the measured value is kept to show that it
        // comes back unchanged.
        const double measured = there;
        EXPECT_EQ(lines.positionFromX(0, there, 2).position, at) << at;
        EXPECT_EQ(there, measured);
        // Leaves before the loop header asks for a character beyond the end of the text.
        if (at == end)
            break;
    }
    // Past the line end: virtual spaces in space widths.
    const double endX = lines.xFromPosition(SelectionPosition(end));
    x = endX + 2.4 * fixture.space();
    const SelectionPosition past = lines.positionFromX(0, x, 2);
    EXPECT_EQ(past.position, end);
    // 2.4 spaces past the end round to 2 virtual spaces, and x snaps back to that place.
    EXPECT_EQ(past.virtualSpace, 2);
    EXPECT_EQ(x, endX + 2 * fixture.space());
    EXPECT_EQ(lines.xFromPosition(SelectionPosition(end, 3)), endX + 3 * fixture.space());
}

TEST(DisplayLines, LongLinesAreMeasuredInChunks)
{
    LayoutThemedEngine fixture;
    std::string text(35000, 'a');
    text[15000] = '\t';
    text += "\nshort";
    fixture.setText(text);
    DisplayLines& lines = fixture.lines();
    const int cell = fixture.cell();
    const int tab = 4 * fixture.space();
    const int64_t tabX = 15000 * int64_t(cell);
    // A tab reaches to the next multiple of its width, and advances a full stop when it already
    // begins on one.
    const int64_t afterTab = tabX + (tab - tabX % tab);
    // Of the 35000 characters, 15001 are used up through the tab, which leaves 19999 plain cells.
    const double expectedEnd = double(afterTab + 19999 * int64_t(cell));
    EXPECT_EQ(lines.xFromPosition(SelectionPosition(35000)), expectedEnd);
    EXPECT_EQ(lines.measuredLineEnd(0), 35000);
    EXPECT_EQ(lines.xFromPosition(SelectionPosition(20000)), double(afterTab + 4999 * int64_t(cell)));
    double x = expectedEnd - cell * 0.5;
    EXPECT_EQ(lines.positionFromX(0, x, 2).position, 35000);
    // An edit in the middle: later x values move with it (by one tab stop here, so the tab
    // after it keeps its width).
    fixture.engine.document()->InsertText(10000, "bbbb", 4);
    EXPECT_EQ(lines.xFromPosition(SelectionPosition(35004)), expectedEnd + tab);
    // Taking out four characters before the tab undoes the shift, though they are not the four
    // inserted: stored widths must follow the text and not the edit's place.
    fixture.engine.document()->DeleteChars(2, 4);
    EXPECT_EQ(lines.xFromPosition(SelectionPosition(35000)), expectedEnd);
    // This insertion comes after the tab, so no stop absorbs it and the end moves by exactly two
    // cells.
    fixture.engine.document()->InsertText(20000, "cc", 2);
    EXPECT_EQ(lines.xFromPosition(SelectionPosition(35002)), expectedEnd + 2 * cell);
}

// x lookups in long lines, answered from stored chunk widths and from where the last walk
// ended, equal a layout of the whole line from its start, whatever the order of the lookups.
TEST(DisplayLines, ChunkedLookupsInLongLinesEqualTheWholeLineLaidOut)
{
    // Each set stresses one way of measuring. Its pieces are joined in random order, so they fall
    // on chunk borders in many different ways.
    struct LineCase
    {
        const char* name;
        std::vector<std::string> pieces;
    };
    const std::vector<LineCase> cases = {
        {"ascii", {"word ", "other words ", "x"}},
        {"tabs", {"\t", "ab\t", "text ", "\t\tz"}},
        {"wide", {"\xe6\x97\xa5\xe6\x9c\xac", "ab ", "\xe2\x80\x94"}},
        {"marks", {"e\xcc\x81", "a\xcc\x88\xcc\x81", "plain "}},
        {"controls", {"\x01", "\x7f", "\xc2\x85", "ok "}},
        {"emoji", {"\xf0\x9f\x98\x80", "\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd", "text "}},
    };
    // A fixed seed gives the same texts and lookups on each run, so a failure can be repeated.
    std::mt19937 rng(106);
    for (const LineCase& lineCase : cases) {
        SCOPED_TRACE(lineCase.name);
        LayoutThemedEngine fixture;
        // A line before the long one makes its start differ from 0, so offsets within the line and
        // within the document cannot be mistaken for each other.
        std::string text = "first\n";
        while (text.size() < size_t(7 * DisplayLines::ChunkBytes))
            text += lineCase.pieces[rng() % lineCase.pieces.size()];
        text += "\nlast";
        fixture.setText(text);
        Document* document = fixture.engine.document();
        DisplayLines& lines = fixture.lines();
        const auto expectWholeLineX = [&](const char* when) {
            // The line's bounds are read again on each call because the edits in between move its
            // end.
            const int64_t start = lines.lineStart(1);
            const int64_t end = lines.lineEnd(1);
            for (int i = 0; i < 12; ++i) {
                const int64_t at = document->MovePositionOutsideChar(start + int64_t(rng() % uint64_t(end - start + 1)), 1, true);
                // A fresh layout for each lookup walks from the line's start and has nothing
                // stored, so it can serve as the reference.
                LineLayout whole(&fixture.engine, 0);
                const int64_t expected = whole.advance(start, at, 0);
                ASSERT_EQ(lines.xFromPosition(SelectionPosition(at)), double(expected)) << when << " at " << at - start;
                double x = double(expected);
                ASSERT_EQ(lines.positionFromX(1, x, 0).position, at) << when << " at x " << expected;
            }
        };
        expectWholeLineX("as loaded");
        // Text a whole tab stop wide (four cells) keeps the tabs after it where they were.
        document->InsertText(lines.lineStart(1) + 3 * DisplayLines::ChunkBytes, "abcd", 4);
        expectWholeLineX("after an insertion");
        document->DeleteChars(lines.lineStart(1) + 5 * DisplayLines::ChunkBytes, 4);
        expectWholeLineX("after a deletion");
    }
}

TEST(DisplayLines, IncrementalLinesEqualLinesBuiltFromScratch)
{
    std::mt19937 rng(33);
    // CR and LF come both singly and as a pair, so random edits can join two line ends into one or
    // split one into two.
    const char* pieces[] = {"a", "bb ", "word ", "\n", "\r", "\r\n", "\t", "_x", "-", "\xc3\xa9", "\xe6\x97\xa5",
                            "e\xcc\x81", "  "};
    for (int round = 0; round < 40; ++round) {
        LayoutThemedEngine fixture;
        Document* document = fixture.engine.document();
        DisplayLines& lines = fixture.lines();
        const int mode = 1 + int(rng() % 2);
        double cells = 3 + rng() % 12;
        std::string start;
        for (int i = 0; i < 40; ++i)
            start += pieces[rng() % (sizeof pieces / sizeof *pieces)];
        fixture.setText(start);
        wrapAt(fixture, mode, cells);
        for (int step = 0; step < 60; ++step) {
            const int64_t length = document->Length();
            // Drawing from length + 1 values lets edits fall at the very end too; the result is
            // then moved to a character boundary.
            const int64_t at = document->MovePositionOutsideChar(int64_t(rng() % uint64_t(length + 1)), 1, true);
            switch (rng() % 6) {
            case 0:
            case 1: {
                std::string text;
                for (int n = 1 + int(rng() % 4); n > 0; --n)
                    text += pieces[rng() % (sizeof pieces / sizeof *pieces)];
                document->InsertText(at, text.data(), int64_t(text.size()));
                break;
            }
            case 2: {
                const int64_t to = document->MovePositionOutsideChar(std::min(length, at + int64_t(rng() % 8)), 1, true);
                if (to > at)
                    document->DeleteChars(at, to - at);
                break;
            }
            case 3: {
                // Folds nest or stay apart; they never overlap in part.
                const int64_t to = document->MovePositionOutsideChar(std::min(length, at + 1 + int64_t(rng() % 12)), 1, true);
                const std::vector<FoldRange> spans = hiddenSpans(lines, length);
                // An existing span must end before the new range, start after it, or lie wholly
                // inside it. With [4, 10) hidden, [2, 12) is taken, while [6, 12) and also [6, 8)
                // are passed over.
                const bool nests = std::all_of(spans.begin(), spans.end(), [&](const FoldRange& span) {
                    return span.bodyEnd <= at || span.bodyStart >= to || (span.bodyStart >= at && span.bodyEnd <= to);
                });
                if (nests)
                    lines.hideRanges({hidden(at, to, rng() % 4)});
                break;
            }
            case 4:
                lines.showRanges(at, std::min(length, at + int64_t(rng() % 20)), 0, 0, -1);
                break;
            default:
                cells = 3 + rng() % 12;
                lines.setWrapWidth(cells * fixture.cell());
                lines.invalidateWrap(-1, -1);
                break;
            }
            // Now and then only the lines around the edit are wrapped before the next edit.
            if (rng() % 3 == 0)
                lines.rewrapLines(0, 0);
            else
                lines.rewrapLines(std::max<int64_t>(0, lines.lineFromPosition(at) - 1), 3);
        }
        // Earlier steps may have wrapped only three lines around an edit, so the rest must be
        // finished before the comparison.
        lines.rewrapLines(0, 0);

        LayoutThemedEngine scratch;
        scratch.setText(document->GetTextRange(0, document->Length()));
        // The outermost spans are enough to rebuild the layout, since a fold nested in hidden text
        // changes no visible line.
        const std::vector<FoldRange> spans = hiddenSpans(lines, document->Length());
        if (!spans.empty())
            scratch.lines().hideRanges(spans);
        wrapAt(scratch, mode, cells);
        std::string spanText;
        for (const FoldRange& span : spans)
            spanText += std::to_string(span.bodyStart) + "-" + std::to_string(span.bodyEnd) + " ";
        const LineShape kept = shapeOf(lines);
        const LineShape built = shapeOf(scratch.lines());
        // Finds the first line that differs, only to make the failure message useful.
        size_t differ = 0;
        while (differ < kept.size() && differ < built.size() && kept[differ] == built[differ])
            ++differ;
        ASSERT_EQ(kept, built) << "first difference at line " << differ << " ("
            << (differ < kept.size() ? kept[differ].first : -1) << " / "
            << (differ < built.size() ? built[differ].first : -1) << ") of " << kept.size() << " / " << built.size()
            << " next " << (differ + 1 < kept.size() ? kept[differ + 1].first : -1) << " / "
            << (differ + 1 < built.size() ? built[differ + 1].first : -1) << " "
            << "round " << round << " mode " << mode << " cells " << cells << " hidden " << spanText << "\n"
            << QByteArray::fromStdString(document->GetTextRange(0, document->Length())).toPercentEncoding().constData();
        EXPECT_TRUE(lines.rewrapDone());
    }
}

TEST(DisplayLines, IdleRewrapStepsStayInBudgetAndResumeAtTheCursor)
{
    LayoutThemedEngine fixture;
    std::string text;
    // The line has 70 bytes. At 20 cells it breaks after 20, 40 and 60, which makes the four rows
    // counted at the end.
    const std::string line = "the quick brown fox jumps over the lazy dog again and again and again\n";
    while (text.size() < 6000000)
        text += line;
    fixture.setText(text);
    DisplayLines& lines = fixture.lines();
    lines.setWrapMode(DisplayLines::WordWrap);
    lines.setWrapWidth(20.0 * fixture.cell());
    lines.invalidateWrap(-1, -1);
    int steps = 0;
    int64_t cursor = lines.rewrapCursor();
    // The limit of 1000 steps ends the loop even if the work never finishes; the check after it
    // then fails.
    while (!lines.rewrapDone() && steps < 1000) {
        int64_t first = -1;
        int64_t count = -1;
        lines.rewrapLinesReporting(first, count);
        EXPECT_GT(lines.rewrapCursor(), cursor) << "each step goes on where the last one stopped";
        cursor = lines.rewrapCursor();
        ++steps;
    }
    EXPECT_TRUE(lines.rewrapDone());
    // Four rows for each line, and one for the empty line after the last line end.
    EXPECT_EQ(lines.lineCount(), int64_t(text.size() / line.size()) * 4 + 1);
}

TEST(DisplayLines, HexCellsCarryTheirGroupGaps)
{
    LayoutThemedEngine fixture;
    HeadlessEngine& engine = fixture.engine;
    fixture.setText(std::string(40, 'x'));
    engine.send(Message::setViewMode, 0); // the hex view: 16 bytes a row, two digits a byte
    DisplayLines& lines = fixture.lines();
    ASSERT_EQ(lines.fixedLength(), 16);
    const double digit = engine.AverageCharWidth();
    const double space = engine.viewStyle().spaceWidth;
    // Byte 0 at 0; each byte is two digit cells with a gap of one space before every byte and
    // another before every eighth.
    EXPECT_EQ(lines.xFromPosition(SelectionPosition(16)), 0);
    EXPECT_EQ(lines.xFromPosition(SelectionPosition(17)), 2 * digit + space);
    // In the hex view the virtual space selects the digit within a byte: 1 is the second digit,
    // one cell further right.
    EXPECT_EQ(lines.xFromPosition(SelectionPosition(17, 1)), 3 * digit + space);
    // Byte 8 of the row has 8 x 2 = 16 digits before it, 8 single gaps, and the extra gap before
    // the second group of eight.
    EXPECT_EQ(lines.xFromPosition(SelectionPosition(24)), 16 * digit + 9 * space);
    // And back: a cell's start, its end, or the nearer edge.
    for (int64_t position : {16, 17, 20, 24, 31}) {
        // A quarter of the way into the first digit finds that digit; three quarters in, the
        // nearer edge is the start of the second digit.
        double x = lines.xFromPosition(SelectionPosition(position)) + digit * 0.25;
        EXPECT_EQ(lines.positionFromX(1, x, 0), SelectionPosition(position)) << position;
        EXPECT_EQ(x, lines.xFromPosition(SelectionPosition(position)));
        x = lines.xFromPosition(SelectionPosition(position)) + digit * 0.75;
        EXPECT_EQ(lines.positionFromX(1, x, 2), SelectionPosition(position, 1)) << position;
    }
    // Past the hex area: the text column, one cell a byte.
    double x = engine.HexAreaWidth() + 3.5 * digit;
    // Three and a half cells into the text column is the fourth byte of the row that starts at 16,
    // so 16 + 3 = 19.
    EXPECT_EQ(lines.positionFromX(1, x, 0).position, 19);
    // Past the last digit of a row that is not the last: its last byte's second digit.
    x = engine.HexAreaWidth() - 0.5;
    // Row 0 ends where row 1 begins, and the result stays on byte 15 instead of passing to 16.
    EXPECT_EQ(lines.positionFromX(0, x, 2), SelectionPosition(15, 1));
}

TEST(DisplayLines, ManyFoldWordsKeepTheirOwnValues)
{
    // More fold words than a byte-wide run value could tell apart: none may read as another, or
    // as visible.
    LayoutThemedEngine fixture;
    std::string text;
    for (int i = 0; i < 100; ++i)
        text += "ab\n";
    fixture.setText(text);
    DisplayLines& lines = fixture.lines();
    std::vector<FoldRange> ranges;
    // Hides the single "b" of each line, at 3i + 1. Words run from 1 to 100, and the visible bytes
    // between them keep the runs apart.
    for (int i = 0; i < 100; ++i)
        ranges.push_back(hidden(3 * i + 1, 3 * i + 2, uint32_t(i + 1)));
    ASSERT_TRUE(lines.hideRanges(ranges));
    for (int i = 0; i < 100; ++i) {
        int64_t start = 0;
        int64_t end = 0;
        const uint32_t value = lines.foldValueAt(3 * i + 1, start, end);
        // The value read back is the fold word with the command bit added, so both are compared at
        // once.
        EXPECT_EQ(value, uint32_t(i + 1) | DisplayLines::FoldCommandBit) << i;
        EXPECT_EQ(start, 3 * i + 1);
        EXPECT_EQ(end, 3 * i + 2);
    }
}
