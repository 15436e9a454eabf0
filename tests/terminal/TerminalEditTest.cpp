/*
 * Checks the editing functions of the emulator: erasing, inserting, deleting, scrolling,
 * rectangles, protected cells and line sizes. Each test prints a known text, calls the functions
 * directly and compares the grid, and where it matters the snapshot or the history, with what
 * should be left. Rows and columns passed to the emulator count from 1, while the cells and cursor
 * positions read back count from 0. The later tests follow the colour of erased cells from the
 * grid into the image the view applies and into the history.
 */
#include "support/EmulatorFixture.h"

#include <functional>

using EditTest = EmulatorFixture;
using Rows = std::vector<std::string>;

TEST_F(EditTest, FullClearKeepsMainScreenTextInTheHistoryOnly)
{
    start(4, 10);
    print("one\r\ntwo");
    emulator.eraseScreen(3);
    EXPECT_EQ(rows(), (Rows{"one", "two"})) << "ED 3 leaves the screen alone";
    host.snapshots.clear(); // ED 3 sent the screen before it emptied the history
    // ED 2 moves the shown text into the history before clearing. Only the two rows in use go
    // there, not all four rows of the screen.
    emulator.eraseScreen(2);
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(emulator.snapshot().historyText, "one\ntwo\n");
    EXPECT_EQ(emulator.snapshot().historyLines, 2);

    emulator.setDecMode("1049"); // the switch sends the history collected so far
    ASSERT_EQ(host.snapshots.size(), 1u);
    EXPECT_EQ(host.snapshots[0]->scrolledLines, 2);
    print("alt");
    emulator.eraseScreen(2);
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(emulator.snapshot().historyText, "") << "the alternate screen keeps no history";
}

TEST_F(EditTest, PartialErases)
{
    struct Case
    {
        const char* name;
        void (TerminalEmulator::*erase)(int);
        int type;
        Rows expected;
    };
    // The cursor is on the "h" of the middle row, and that cell belongs to both directions: EL 0
    // leaves "fg" and EL 1 leaves "   ij". Type 7 does not exist and must change nothing. Blanks
    // at the end of a row and unused rows at the bottom are not listed.
    const Case cases[] = {
        {"EL 0", &TerminalEmulator::eraseLine, 0, {"abcde", "fg", "klmno"}},
        {"EL 1", &TerminalEmulator::eraseLine, 1, {"abcde", "   ij", "klmno"}},
        {"EL 2", &TerminalEmulator::eraseLine, 2, {"abcde", "", "klmno"}},
        {"ED 0", &TerminalEmulator::eraseScreen, 0, {"abcde", "fg"}},
        {"ED 1", &TerminalEmulator::eraseScreen, 1, {"", "   ij", "klmno"}},
        {"EL 7", &TerminalEmulator::eraseLine, 7, {"abcde", "fghij", "klmno"}},
    };
    for (const Case& c : cases) {
        RecordingHost h;
        TerminalEmulator e(&h);
        e.resize(3, 5);
        // Five characters exactly fill a row, and the line break after them must not leave an
        // extra empty row.
        e.print("abcde\r\nfghij\r\nklmno");
        e.moveCursor(2, 3);
        (e.*c.erase)(c.type);
        EXPECT_EQ(usedScreenRows(e.screen()), c.expected) << c.name << "\n" << screenDump(e.screen());
    }
}

TEST_F(EditTest, SelectiveEraseSparesProtectedCharacters)
{
    start(3, 10);
    print("ab");
    emulator.selectCharacterAttribute(1);
    print("CD");
    // Ending the protection affects only characters printed from here on; "CD" stays protected.
    emulator.selectCharacterAttribute(0);
    print("ef");
    EXPECT_EQ(emulator.setting("\"q"), "0");
    emulator.eraseSelectiveLine(2);
    EXPECT_EQ(row(0), "  CD");
    emulator.selectiveEraseRectangularArea("1;1;1;10");
    EXPECT_EQ(row(0), "  CD");
    emulator.eraseLine(2);
    EXPECT_EQ(row(0), "") << "a normal erase ignores the protection";
}

TEST_F(EditTest, GuardedCellsSurviveErasingWhileErmIsSet)
{
    start(3, 10);
    print("ab");
    emulator.startGuardedArea();
    print("GG");
    emulator.endGuardedArea();
    print("cd\r\n");
    emulator.setMode("6");
    emulator.moveCursor(1, 1);
    emulator.eraseCharacter(10);
    EXPECT_EQ(row(0), "  GG");
    // Fills the first two cells again so that the next erase has something to remove; the carriage
    // return puts the cursor in front of them.
    print("xx\r");
    emulator.eraseLine(0);
    EXPECT_EQ(row(0), "  GG");
    emulator.eraseScreen(2);
    EXPECT_EQ(row(0), "  GG");
    // With the mode off the guard no longer counts, and the same ED 2 clears the guarded cells
    // too.
    emulator.resetMode("6");
    emulator.eraseScreen(2);
    EXPECT_EQ(row(0), "");
}

TEST_F(EditTest, RectangularAreas)
{
    struct Case
    {
        const char* name;
        // A function instead of a member pointer, because some cases need margins, modes or a
        // cursor position set first.
        std::function<void(TerminalEmulator&)> act;
        Rows expected;
    };
    // Rectangles are given as top, left, bottom, right. A right edge of 9 is cut to the screen,
    // and a top below the bottom is ignored. The overlapping copy must read its source before
    // overwriting it: row 3 becomes "iefg", where copying row by row in place would give "ieab".
    // In origin mode positions count from the top margin, so with margins 2 to 4 source row 1 is
    // screen row 2 and target row 3 is screen row 4, which gives "mnef".
    const Case cases[] = {
        {"DECERA", [](TerminalEmulator& e) { e.eraseRectangularArea("2;2;3;3"); }, {"abcd", "e  h", "i  l", "mnop"}},
        {"DECERA top 0", [](TerminalEmulator& e) { e.eraseRectangularArea("0;2;3;3"); }, {"abcd", "efgh", "ijkl", "mnop"}},
        {"DECERA defaults", [](TerminalEmulator& e) { e.eraseRectangularArea(""); }, {"    ", "    ", "    ", "    "}},
        {"DECFRA", [](TerminalEmulator& e) { e.fillRectangularArea("1;3;2;9", 'Z'); }, {"abZZ", "efZZ", "ijkl", "mnop"}},
        {"DECFRA 31", [](TerminalEmulator& e) { e.fillRectangularArea("1;1;4;4", 31); }, {"abcd", "efgh", "ijkl", "mnop"}},
        {"DECFRA 127", [](TerminalEmulator& e) { e.fillRectangularArea("1;1;4;4", 127); }, {"abcd", "efgh", "ijkl", "mnop"}},
        {"DECCRA overlapping", [](TerminalEmulator& e) { e.copyRectangularArea("1;1;2;3;1", "2;2;1"); },
         {"abcd", "eabc", "iefg", "mnop"}},
        {"DECCRA four fields", [](TerminalEmulator& e) { e.copyRectangularArea("1;1;2;3", "2;2;1"); },
         {"abcd", "efgh", "ijkl", "mnop"}},
        {"DECCRA other page", [](TerminalEmulator& e) { e.copyRectangularArea("1;1;2;3;2", "2;2;1"); },
         {"abcd", "efgh", "ijkl", "mnop"}},
        {"DECCRA in origin mode",
         [](TerminalEmulator& e) { e.setTopBottomMargins(2, 4); e.setDecMode("6"); e.copyRectangularArea("1;1;1;2;1", "3;3;1"); },
         {"abcd", "efgh", "ijkl", "mnef"}},
        {"SL in a region",
         [](TerminalEmulator& e) { e.setTopBottomMargins(2, 4); e.setDecMode("69"); e.setLeftRightMargins(2, 3); e.scrollLeft(1); },
         {"abcd", "eg h", "ik l", "mo p"}},
        {"SU beside margins",
         [](TerminalEmulator& e) { e.setDecMode("69"); e.setLeftRightMargins(1, 2); e.scrollUp(1); },
         {"efcd", "ijgh", "mnkl", "  op"}},
        {"DECIC", [](TerminalEmulator& e) { e.moveCursor(1, 2); e.insertColumn(1); }, {"a bc", "e fg", "i jk", "m no"}},
        {"DECDC", [](TerminalEmulator& e) { e.moveCursor(1, 2); e.deleteColumn(2); }, {"ad", "eh", "il", "mp"}},
        {"IL above the region", [](TerminalEmulator& e) { e.setTopBottomMargins(2, 4); e.insertLine(1); },
         {"abcd", "efgh", "ijkl", "mnop"}},
        {"IL in the region", [](TerminalEmulator& e) { e.setTopBottomMargins(2, 4); e.moveCursor(2, 3); e.insertLine(1); },
         {"abcd", "", "efgh", "ijkl"}},
        {"DL huge count", [](TerminalEmulator& e) { e.moveCursor(2, 1); e.deleteLine(INT_MAX); }, {"abcd"}},
        {"DECALN", [](TerminalEmulator& e) { e.adjustScreenAlignment(); }, {"EEEE", "EEEE", "EEEE", "EEEE"}},
    };
    for (const Case& c : cases) {
        RecordingHost h;
        TerminalEmulator e(&h);
        e.setDefinitionName("xterm");
        e.resize(4, 4);
        // Sixteen characters fill the screen by wrapping. The last one must not scroll it, or
        // "abcd" would be gone before the case starts.
        e.print("abcdefghijklmnop");
        c.act(e);
        EXPECT_EQ(usedScreenRows(e.screen()), c.expected) << c.name << "\n" << screenDump(e.screen());
    }
}

TEST_F(EditTest, AttributeChangesByStreamOrRectangle)
{
    using namespace TerminalAttribute;
    const uint64_t red = ForegroundSet | (uint64_t(0xFF0000) << ForegroundShift);
    start(3, 4);
    screen().setAttribute(red | Bold | Blink);
    print("abcdefghijkl");
    emulator.changeAttributesInRectangularArea("1;1;3;4", "0");
    EXPECT_EQ(screen().line(1).cells[2].attribute, red) << "0 clears the renditions and keeps the colour";

    // Without a chosen extent the area is a stream: it runs from row 1, column 2 to the end of
    // that row and on from the start of row 2 to column 3.
    emulator.changeAttributesInRectangularArea("1;2;2;3", "1;4");
    EXPECT_EQ(screen().line(0).cells[0].attribute, red);
    EXPECT_EQ(screen().line(0).cells[3].attribute, red | Bold | Underline) << "stream: the first row from the left column on";
    EXPECT_EQ(screen().line(1).cells[0].attribute, red | Bold | Underline);
    EXPECT_EQ(screen().line(1).cells[3].attribute, red) << "stream: the last row up to the right column";

    emulator.selectAttributeChangeExtent(2);
    // Only 7 has an effect here. Code 24 neither removes the underline from the cell at row 1,
    // column 3 nor adds one to the cell at row 2, column 4.
    emulator.reverseAttributesInRectangularArea("1;3;2;4", "7;24");
    EXPECT_EQ(screen().line(0).cells[2].attribute, red | Bold | Underline | Inverse);
    EXPECT_EQ(screen().line(1).cells[1].attribute, red | Bold | Underline) << "rectangle: column 1 is outside";
    EXPECT_EQ(screen().line(1).cells[3].attribute, red | Inverse);
}

TEST_F(EditTest, LineSizes)
{
    start(3, 10);
    print("abcdefgh");
    emulator.doubleLineWidth();
    EXPECT_TRUE(screen().line(0).flags & TerminalLine::DoubleWidth);
    EXPECT_EQ(cursor(), std::make_pair(0, 8)) << "the cursor is clamped only when it moves";
    // A double-width row has half the columns, 5 of 10, so column 10 becomes the last one, index
    // 4.
    emulator.moveCursor(1, 10);
    EXPECT_EQ(cursor(), std::make_pair(0, 4));
    emulator.doubleLineHeightBottom();
    // The bottom half of a double-height line is double width as well, so both flags are expected.
    EXPECT_EQ(screen().line(0).flags & TerminalLine::SizeFlags, TerminalLine::DoubleWidth | TerminalLine::DoubleHeightBottom);
    emulator.setDecMode("69");
    EXPECT_EQ(screen().line(0).flags & TerminalLine::SizeFlags, 0) << "DECLRMM makes every line single size";
    emulator.doubleLineWidth();
    EXPECT_EQ(screen().line(0).flags & TerminalLine::SizeFlags, 0) << "ignored under DECLRMM";
}

TEST_F(EditTest, OnlyOnePageExists)
{
    start(3, 10);
    emulator.moveCursor(2, 2);
    // With a single page these calls have nowhere to go. They must leave both the page and the
    // cursor alone, even for a count of INT_MAX.
    emulator.nextPage(5);
    emulator.movePagePositionAbsolute(3);
    emulator.precedingPage(INT_MAX);
    EXPECT_EQ(emulator.page(), 0);
    EXPECT_EQ(emulator.pages(), 1);
    EXPECT_EQ(cursor(), std::make_pair(1, 1));
}

namespace {

// The screen's cells whose background is blue, row by row as '#' (blue) and '.' (none), read
// from the grid and from the image the view applies; the two must agree.
struct BlueCells
{
    std::vector<std::string> grid;
    std::vector<std::string> image;
};

// Marks the screen as changed and emits a snapshot, so it adds to the host's list and must run
// after the action under test.
BlueCells blueCells(TerminalEmulator& e, RecordingHost& h)
{
    using namespace TerminalAttribute;
    // 0x0000EE is the colour that rendition 44 selects. Comparing only the background bits lets a
    // cell count as blue whatever its other flags are.
    const uint64_t blue = BackgroundSet | (uint64_t(0x0000EE) << BackgroundShift);
    const TerminalScreen& s = e.screen();
    BlueCells found;
    for (int r = 0; r < s.rows(); ++r) {
        std::string row;
        for (int c = 0; c < s.columns(); ++c)
            row += (s.line(r).cells[size_t(c)].attribute & (BackgroundSet | BackgroundMask)) == blue ? '#' : '.';
        found.grid.push_back(row);
    }
    e.screen().markChanged();
    e.emitSnapshot();
    // Leaves the image empty, which makes the caller's comparison fail instead of reading from an
    // empty list.
    if (h.snapshots.empty())
        return found;
    // The image holds the rows that scrolled away, then the shown rows, each line's bytes (ASCII
    // here) at their cells.
    const TerminalSnapshot& image = *h.snapshots.back();
    const QByteArrayList lines = image.screenText.split('\n');
    // Offset of the current row's first cell in the text, which is also its place in the
    // attributes. Each line takes its length plus one for the line break: "written" and "rows" in
    // front of the screen put its first row at 8 + 5 = 13.
    int64_t start = 0;
    for (int i = 0; i < image.scrolledLines + image.topOffset && i < lines.size(); ++i)
        start += lines[i].size() + 1;
    for (int r = 0; r < s.rows(); ++r) {
        const int index = image.scrolledLines + image.topOffset + r;
        // The text may end before the last row of the screen. Such a row counts as empty and its
        // cells as not blue.
        const int length = index < lines.size() ? lines[index].size() : 0;
        std::string row;
        for (int c = 0; c < s.columns(); ++c) {
            // The length check keeps a cell past the end of its line from picking up the attribute
            // of the line break or of the next line.
            const uint64_t value = c < length && image.screenAttributes ? image.screenAttributes->ValueAt(start + c) : 0;
            row += (value & (BackgroundSet | BackgroundMask)) == blue ? '#' : '.';
        }
        found.image.push_back(row);
        start += length + 1;
    }
    return found;
}

} // namespace

// An erase, insertion, deletion or scroll in a blue erase colour colours every cell it covers up
// to the right edge, on rows never written as on written ones, down to the last row: on the grid
// and in the image the view paints. The screen holds two written rows.
TEST_F(EditTest, BlueEraseColoursEveryCellItCovers)
{
    struct Case
    {
        const char* name;
        std::function<void(TerminalEmulator&)> act;
        Rows blue;
    };
    const std::string all(10, '#');
    const std::string none(10, '.');
    // Each list shows the six rows from top to bottom. ED 0 from row 3, column 4 colours 10 - 3 =
    // 7 cells there and all rows below. ECH of 5 at column 9 has room for only 2. DCH colours the
    // cells that enter at the right edge, not those at the cursor.
    const Case cases[] = {
        {"ED 2", [](TerminalEmulator& e) { e.eraseScreen(2); }, {all, all, all, all, all, all}},
        {"ED 0", [](TerminalEmulator& e) { e.moveCursor(3, 4); e.eraseScreen(0); },
         {none, none, "...#######", all, all, all}},
        {"ED 1", [](TerminalEmulator& e) { e.moveCursor(3, 4); e.eraseScreen(1); },
         {all, all, "####......", none, none, none}},
        {"EL 0 on a row never written", [](TerminalEmulator& e) { e.moveCursor(5, 6); e.eraseLine(0); },
         {none, none, none, none, ".....#####", none}},
        {"EL 1", [](TerminalEmulator& e) { e.moveCursor(5, 6); e.eraseLine(1); },
         {none, none, none, none, "######....", none}},
        {"EL 2", [](TerminalEmulator& e) { e.moveCursor(5, 6); e.eraseLine(2); }, {none, none, none, none, all, none}},
        {"ECH to the right edge and no further", [](TerminalEmulator& e) { e.moveCursor(6, 9); e.eraseCharacter(5); },
         {none, none, none, none, none, "........##"}},
        {"ICH", [](TerminalEmulator& e) { e.moveCursor(2, 2); e.insertCharacter(2); },
         {none, ".##.......", none, none, none, none}},
        {"DCH", [](TerminalEmulator& e) { e.moveCursor(4, 5); e.deleteCharacter(2); },
         {none, none, none, "........##", none, none}},
        {"IL", [](TerminalEmulator& e) { e.moveCursor(2, 1); e.insertLine(2); }, {none, all, all, none, none, none}},
        {"DL", [](TerminalEmulator& e) { e.moveCursor(2, 1); e.deleteLine(2); }, {none, none, none, none, all, all}},
        {"SU", [](TerminalEmulator& e) { e.scrollUp(2); }, {none, none, none, none, all, all}},
        {"SD", [](TerminalEmulator& e) { e.scrollDown(2); }, {all, all, none, none, none, none}},
        {"index at the bottom", [](TerminalEmulator& e) { e.moveCursor(6, 1); e.scrollCursorDown(); },
         {none, none, none, none, none, all}},
        {"SU in a region", [](TerminalEmulator& e) { e.setTopBottomMargins(2, 4); e.scrollUp(1); },
         {none, none, none, all, none, none}},
        {"SD in a region", [](TerminalEmulator& e) { e.setTopBottomMargins(2, 4); e.scrollDown(1); },
         {none, all, none, none, none, none}},
        {"index at the region's bottom", [](TerminalEmulator& e) { e.setTopBottomMargins(2, 4); e.moveCursor(4, 1); e.scrollCursorDown(); },
         {none, none, none, all, none, none}},
        {"SU in a region with left and right margins",
         [](TerminalEmulator& e) {
             e.setTopBottomMargins(2, 4);
             // Mode 69 has to be on first, since left and right margins can be set only while it
             // is.
             e.setDecMode("69");
             e.setLeftRightMargins(3, 6);
             e.scrollUp(1);
         },
         {none, none, none, "..####....", none, none}},
    };
    for (const Case& c : cases) {
        RecordingHost h;
        TerminalEmulator e(&h);
        e.setDefinitionName("xterm");
        e.resize(6, 10);
        e.print("written\r\nrows");
        // Chosen after the text is printed, so the two written rows are not blue and any blue
        // found comes from the action.
        e.selectGraphicRendition("44");
        c.act(e);
        const BlueCells blue = blueCells(e, h);
        EXPECT_EQ(blue.grid, c.blue) << c.name << "\n" << screenDump(e.screen());
        EXPECT_EQ(blue.image, c.blue) << c.name << ": the image";
    }
}

// The default erase colour stores nothing: erased rows hold no attribute, and the image of a
// cleared screen has no rows below the cursor and no runs.
TEST_F(EditTest, DefaultEraseColourAddsNoRowsOrRuns)
{
    start(6, 10);
    print("written\r\nrows");
    emulator.selectGraphicRendition("1;44");
    // Takes back the blue but leaves bold on; the erased cells must hold no trace of either.
    emulator.selectGraphicRendition("49");
    emulator.eraseScreen(2);
    emulator.moveCursor(3, 1);
    emulator.eraseLine(2);
    emulator.scrollUp(1);
    // contentLength(true) also counts blank cells that carry an attribute, so 0 means that a row
    // holds neither text nor colour.
    for (int r = 0; r < screen().rows(); ++r)
        EXPECT_EQ(screen().line(r).contentLength(true), 0) << "row " << r;
    screen().markChanged();
    emulator.emitSnapshot();
    ASSERT_FALSE(host.snapshots.empty());
    const TerminalSnapshot& image = *host.snapshots.back();
    // Three rows have two line breaks between them. The breaks of rows that scrolled away are
    // taken off first.
    EXPECT_EQ(image.screenText.count('\n') - image.scrolledLines, 2) << "three rows, up to the cursor's";
    EXPECT_FALSE(image.screenAttributes);
}

// A coloured clear keeps what the screen showed in the history, its coloured rows included, and
// the history's rows carry their colour.
TEST_F(EditTest, ColouredRowsGoIntoTheHistoryWithTheirColour)
{
    using namespace TerminalAttribute;
    start(4, 5);
    emulator.selectGraphicRendition("44");
    emulator.eraseScreen(2);
    emulator.moveCursor(2, 1);
    print("X");
    // Changes only the colour of the next erase. The rows on the screen keep their blue and must
    // take it into the history.
    emulator.selectGraphicRendition("0");
    emulator.eraseScreen(2);
    const ScreenSnapshot& pending = emulator.snapshot();
    EXPECT_EQ(pending.historyText, "     \nX    \n     \n     \n") << "every shown row, blue to the edge";
    ASSERT_TRUE(pending.historyRuns);
    const uint64_t blue = BackgroundSet | (uint64_t(0x0000EE) << BackgroundShift);
    std::vector<uint64_t> values;
    for (const AppendedAttributeRuns::Run run : pending.historyRuns->runs())
        values.push_back(run.value);
    // Four runs for four rows: neighbouring rows of the same colour are not joined into one run.
    EXPECT_EQ(values, std::vector<uint64_t>(4, blue));
}

// A row that kept text past the right edge of a narrowed screen comes back from a coloured
// scroll as wide as the screen: no coloured cell lies past the edge.
TEST_F(EditTest, ColouredRowEnteringAScrollIsAsWideAsTheScreen)
{
    using namespace TerminalAttribute;
    start(3, 10);
    print("0123456789");
    emulator.resize(3, 6);
    ASSERT_EQ(screen().line(0).length(), 10) << "the main screen keeps the text past the new edge";
    emulator.selectGraphicRendition("44");
    emulator.moveCursor(1, 1);
    // Takes out the long first row; the coloured row that enters at the bottom is the one checked
    // below.
    emulator.deleteLine(1);
    const TerminalLine& entered = screen().line(2);
    EXPECT_EQ(entered.length(), 6);
    // The row has no text, so this length comes from its coloured blanks alone.
    EXPECT_EQ(entered.contentLength(true), 6);
    for (const TerminalCell& cell : entered.cells)
        EXPECT_TRUE(cell.attribute & BackgroundSet);
}
