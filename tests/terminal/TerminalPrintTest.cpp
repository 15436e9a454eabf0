/*
 * Feeds printed bytes and cursor commands to an emulator and checks where the characters land,
 * where the cursor stops and what scrolls into the history. Much of the behaviour depends on state
 * left by earlier calls, such as a pending wrap, an unfinished UTF-8 character, the character REP
 * would repeat, the margins or the selected character sets, so the order of steps within a test
 * matters. Cursor and margin commands count from 1, while cursor() and the screen's own fields
 * count from 0.
 */
#include "support/EmulatorFixture.h"

#include <functional>

using PrintTest = EmulatorFixture;
using Rows = std::vector<std::string>;

TEST_F(PrintTest, FullRowLeavesPendingWrapAndTheNextCharacterWraps)
{
    start(3, 5);
    // Five letters fill the five columns. The cursor stays on column 4 with the wrap only noted,
    // so a full row does not scroll until another character arrives.
    print("abcde");
    EXPECT_EQ(cursor(), std::make_pair(0, 4));
    EXPECT_TRUE(screen().hasFlag(TerminalScreen::WrapPending));
    print("f");
    // The wrap is carried out now: row 0 is marked as continuing, "f" goes to the start of row 1
    // and the cursor ends after it.
    EXPECT_TRUE(screen().line(0).wraps());
    EXPECT_EQ(cursor(), std::make_pair(1, 1));
    print("ghijklmnop"); // fills rows 1 and 2, then wraps at the bottom margin
    EXPECT_EQ(rows(), (Rows{"fghij", "klmno", "p"})) << dump();
    EXPECT_EQ(emulator.snapshot().historyText, "abcde") << "a wrapped row exports without a line feed";
    EXPECT_TRUE(emulator.snapshot().historyWrapped);
    // The row in the history continues on the screen, so it does not yet count as a finished line.
    EXPECT_EQ(emulator.snapshot().historyLines, 0);
}

TEST_F(PrintTest, WithoutAutowrapTheLastColumnIsOverwritten)
{
    start(2, 5);
    emulator.resetDecMode("7");
    // The letters "e", "f" and "g" all land in column 4, each replacing the one before.
    print("abcdefg");
    EXPECT_EQ(rows(), Rows{"abcdg"});
    EXPECT_EQ(cursor(), std::make_pair(0, 4));
}

TEST_F(PrintTest, LineFeedAtAFilledBottomRowScrollsOnce)
{
    start(2, 3);
    // "xyz" fills the bottom row and leaves a wrap pending. The line feed scrolls once and cancels
    // that wrap, and without a carriage return "q" stays in column 2. If the wrap survived, "q"
    // would scroll a second time and "xyz" would be in the history too.
    print("ab\r\nxyz\nq");
    EXPECT_EQ(rows(), (Rows{"xyz", "  q"})) << "the line feed ended the pending wrap\n" << dump();
    EXPECT_EQ(emulator.snapshot().historyText, "ab\n");
}

TEST_F(PrintTest, MarginsAndOriginMode)
{
    struct Case
    {
        const char* name;
        std::function<void(TerminalEmulator&)> act;
        // The expected margins count from 0 and are inclusive, so setTopBottomMargins(5, 6)
        // becomes 4 and 5.
        int top, bottom, left, right;
        std::pair<int, int> cursor;
    };
    // Accepted margins also home the cursor, which tells them from ignored ones: after a move to
    // (8, 8), the region 5 to 6 gives (0, 0), while the inverted 6 to 5 leaves (8, 8). In origin
    // mode home is the top of the region, row 2 for margins 3 to 10, and a position past the end
    // stops at row 9 instead of row 23.
    const Case cases[] = {
        {"a two-line region", [](TerminalEmulator& e) { e.moveCursor(9, 9); e.setTopBottomMargins(5, 6); },
         4, 5, 0, 79, {0, 0}},
        {"bottom before top is ignored", [](TerminalEmulator& e) { e.moveCursor(9, 9); e.setTopBottomMargins(6, 5); },
         0, 23, 0, 79, {8, 8}},
        {"origin mode homes to the region", [](TerminalEmulator& e) { e.setTopBottomMargins(3, 10); e.setDecMode("6"); },
         2, 9, 0, 79, {2, 0}},
        {"CUP past the region stops at its corner",
         [](TerminalEmulator& e) { e.setTopBottomMargins(3, 10); e.setDecMode("6"); e.moveCursor(100, 200); },
         2, 9, 0, 79, {9, 79}},
        {"DECSLRM needs DECLRMM", [](TerminalEmulator& e) { e.setLeftRightMargins(5, 10); }, 0, 23, 0, 79, {0, 0}},
        {"DECSLRM with DECLRMM", [](TerminalEmulator& e) { e.setDecMode("69"); e.setLeftRightMargins(5, 10); },
         0, 23, 4, 9, {0, 0}},
        {"huge margins are clamped", [](TerminalEmulator& e) { e.setTopBottomMargins(INT_MIN, INT_MAX); },
         0, 23, 0, 79, {0, 0}},
    };
    for (const Case& c : cases) {
        RecordingHost h;
        TerminalEmulator e(&h);
        e.setDefinitionName("xterm");
        // The size comes before the steps because margins and positions are limited by it.
        e.resize(24, 80);
        c.act(e);
        const TerminalScreen& s = e.screen();
        EXPECT_EQ((std::vector<int>{s.marginTop(), s.marginBottom(), s.marginLeft(), s.marginRight()}),
                  (std::vector<int>{c.top, c.bottom, c.left, c.right}))
            << c.name;
        EXPECT_EQ(std::make_pair(s.cursorRow, s.cursorColumn), c.cursor) << c.name;
    }
}

TEST_F(PrintTest, HostileCursorParametersStayOnTheScreen)
{
    start(24, 80);
    // INT_MAX is used throughout because adding it to a cursor position above zero overflows an
    // int; each command has to limit the distance instead.
    emulator.moveCursor(INT_MAX, INT_MAX);
    EXPECT_EQ(cursor(), std::make_pair(23, 79));
    emulator.moveCursorLineBackward(INT_MAX);
    emulator.moveCursorColumnBackward(INT_MAX);
    EXPECT_EQ(cursor(), std::make_pair(0, 0));
    emulator.moveCursorColumnRelative(INT_MAX);
    emulator.moveCursorLineRelative(INT_MAX);
    EXPECT_EQ(cursor(), std::make_pair(23, 79));
    emulator.moveCursorPrecedingTabstop(INT_MAX);
    EXPECT_EQ(cursor(), std::make_pair(23, 0));
    emulator.moveCursorNextTabstop(INT_MAX);
    EXPECT_EQ(cursor(), std::make_pair(23, 79));
    // With origin mode on, the lower limit is the region's last row: margin 5 is row 4, so the
    // line command stops there and not at row 23.
    emulator.setTopBottomMargins(2, 5);
    emulator.setDecMode("6");
    emulator.moveCursorLine(INT_MAX);
    emulator.moveCursorColumn(INT_MAX);
    EXPECT_EQ(cursor(), std::make_pair(4, 79));
    emulator.moveCursorUp(-1); // negative parameters do nothing
    EXPECT_EQ(cursor(), std::make_pair(4, 79));
}

TEST_F(PrintTest, CharactersAcrossCallsAndOutsideTheBmp)
{
    start(2, 10);
    // The first two bytes of a three-byte character. They must be kept between calls, since a read
    // can end anywhere.
    print("\xE4\xB8");
    EXPECT_EQ(cursor(), std::make_pair(0, 0)) << "an incomplete character waits";
    // The literal is cut after \xAD because "a" is a hex digit and would be taken into the escape.
    // The wide characters occupy columns 0 to 1 and 3 to 4, with "a" in 2 and "b" in 5.
    print("\xAD" "a\xF0\x9F\x98\x80" "b");
    EXPECT_EQ(row(0), "\xE4\xB8\xAD" "a\xF0\x9F\x98\x80" "b");
    const TerminalLine& line = screen().line(0);
    // A character outside the BMP needs two UTF-16 units but has one leading cell: the high
    // surrogate is in the row's units and the low one in the cell.
    EXPECT_EQ(line.units[3], 0xD83D);
    EXPECT_EQ(line.cells[3].secondUnit, 0xDE00);
    EXPECT_TRUE(line.flags & TerminalLine::HasSurrogates);
    EXPECT_EQ(cursor(), std::make_pair(0, 6)) << "a cell per column: the two wide characters take two each";
    EXPECT_TRUE(line.isWideTail(1));
    EXPECT_TRUE(line.isWideTail(4));
    // The broken lead byte gives one replacement character and does not swallow the "X" after it.
    // \xFF gives one, and the overlong pair \xC0\x80 gives one for each byte.
    print("\r\n\xE4X\xFF" "Y\xC0\x80");
    EXPECT_EQ(row(1), "\xEF\xBF\xBDX\xEF\xBF\xBDY\xEF\xBF\xBD\xEF\xBF\xBD") << "broken sequences show the replacement character";
}

// Binary output: C0 controls without a function (and DEL) take no cell and move nothing, as in
// xterm; they never show as glyphs.
TEST_F(PrintTest, ControlsWithoutAFunctionAreIgnored)
{
    start(2, 10);
    emulator.print(QByteArray("A\x01\x02\x03\x04\x05\x06\x0e\x0f\x10\x7f\x1f" "B", 13));
    EXPECT_EQ(rows(), Rows{"AB"}) << dump();
    EXPECT_EQ(cursor(), std::make_pair(0, 2));
    // "C" lands in column 2, so the tab moves on to column 8 and leaves five blanks. The ignored
    // \x1c takes no cell; otherwise "C" would stand one column further right.
    print("\x1c" "C\tD\r\nE");
    EXPECT_EQ(rows(), (Rows{"ABC     D", "E"})) << dump();
}

TEST_F(PrintTest, CharacterSetsTranslatePrintedBytes)
{
    struct Case
    {
        const char* name;
        std::function<void(TerminalEmulator&)> act;
        const char* bytes;
        const char* shown;
    };
    // The first argument names the slot: '(' is G0, '*' is G2 as a 94-set, '-' is G1 and '.' is G2
    // as a 96-set. A set is only remembered when selected: the national set is chosen before mode
    // 42 is on and takes effect once it is. In a 96-set a 7-bit byte stands for the one 128
    // higher, so "i" (0x69) shows as 0xE9, e with an acute accent. Through LS2R the raw byte 0xE9
    // gives the same letter instead of starting a UTF-8 character.
    const Case cases[] = {
        {"DEC special graphics in G0", [](TerminalEmulator& e) { e.select94CharacterSet('(', "0"); }, "lqk",
         "\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x90"},
        {"back to ASCII", [](TerminalEmulator& e) { e.select94CharacterSet('(', "0"); e.select94CharacterSet('(', "B"); },
         "lqk", "lqk"},
        {"single shift affects one character",
         [](TerminalEmulator& e) { e.select94CharacterSet('*', "0"); e.shiftSingleTwo(); }, "ab", "\xE2\x96\x92" "b"},
        {"national set needs DECNRCM", [](TerminalEmulator& e) { e.select94CharacterSet('(', "A"); }, "#", "#"},
        {"national set with DECNRCM",
         [](TerminalEmulator& e) { e.select94CharacterSet('(', "A"); e.setDecMode("42"); }, "#", "\xC2\xA3"},
        {"96-set into G1 and locking shift",
         [](TerminalEmulator& e) { e.select96CharacterSet('-', "A"); e.shiftLockingOne(); }, "i", "\xC3\xA9"},
        {"LS2R takes 8-bit bytes from G2",
         [](TerminalEmulator& e) { e.select96CharacterSet('.', "A"); e.shiftLockingTwoRight(); }, "\xE9", "\xC3\xA9"},
        {"Greek supplemental", [](TerminalEmulator& e) { e.select96CharacterSet('-', "F"); e.shiftLockingOne(); }, "a",
         "\xCE\xB1"},
        {"DEC technical", [](TerminalEmulator& e) { e.select94CharacterSet('(', ">"); }, "D", "\xCE\x94"},
        {"user-preferred supplemental set",
         [](TerminalEmulator& e) { e.select94CharacterSet('(', "<"); }, "(", "\xC2\xA4"},
        {"DECAUPSS type 1 takes one byte only",
         [](TerminalEmulator& e) { e.assignUserPreferredSupplementalSet(1, "AB"); e.select94CharacterSet('(', "<"); },
         "(", "\xC2\xA4"},
        {"VT52 graphics ignore G0",
         [](TerminalEmulator& e) { e.resetDecMode("2"); e.vt52EnterGraphicsMode(); }, "q", "\xE2\x94\x80"},
        {"VT52 graphics only in VT52 mode", [](TerminalEmulator& e) { e.vt52EnterGraphicsMode(); }, "q", "q"},
    };
    for (const Case& c : cases) {
        RecordingHost h;
        TerminalEmulator e(&h);
        e.setDefinitionName("xterm");
        e.resize(2, 10);
        c.act(e);
        e.print(c.bytes);
        EXPECT_EQ(rowText(e.screen().line(0)), c.shown) << c.name;
    }
}

TEST_F(PrintTest, RepeatRepeatsTheLastCharacterOnceAndStaysBounded)
{
    start(3, 5);
    print("x");
    emulator.repeatCharacter(2);
    // The first call used up the remembered character, so this one must add nothing to "xxx".
    emulator.repeatCharacter(2);
    EXPECT_EQ(rows(), Rows{"xxx"}) << "a second REP has nothing to repeat";
    print("\r");
    emulator.repeatCharacter(1); // repeats the carriage return
    EXPECT_EQ(cursor(), std::make_pair(0, 0));
    print("y");
    // The count is capped at the 3 x 5 cells of the screen. The "y" and its 15 copies make 16
    // characters: the last one wraps at the bottom and pushes one full row into the history.
    emulator.repeatCharacter(INT_MAX);
    // One y and at most a screenful (15) of copies: 16 characters.
    EXPECT_EQ(rows(), (Rows{"yyyyy", "yyyyy", "y"})) << dump();
    EXPECT_EQ(emulator.snapshot().historyText, "yyyyy");
}

TEST_F(PrintTest, BackspaceReverseWrapAndTabs)
{
    start(3, 20);
    emulator.setDecMode("45");
    // From the first column of row 2, reverse wrap (mode 45) takes a backspace to the last column
    // of the row above.
    emulator.moveCursor(2, 1);
    emulator.backspace();
    EXPECT_EQ(cursor(), std::make_pair(0, 19));
    emulator.moveCursor(1, 1);
    emulator.backspace();
    EXPECT_EQ(cursor(), std::make_pair(0, 0)) << "row 0 has no previous row";

    print("\t");
    EXPECT_EQ(cursor(), std::make_pair(0, 8));
    // This column counts from 0, unlike the parameters of moveCursor(): the tab below stops at
    // cursor column 11.
    emulator.setHorizontalTabstop(11);
    print("\t");
    EXPECT_EQ(cursor(), std::make_pair(0, 11));
    // Two stops back from column 11: first 8, then 0.
    emulator.moveCursorPrecedingTabstop(2);
    EXPECT_EQ(cursor(), std::make_pair(0, 0));
    emulator.clearTabstop(3);
    print("\t");
    EXPECT_EQ(cursor(), std::make_pair(0, 19)) << "without stops a tab goes to the last column";
}

TEST_F(PrintTest, SaveAndRestoreCursor)
{
    start(5, 10);
    emulator.moveCursor(3, 4);
    screen().setAttribute(TerminalAttribute::Bold);
    emulator.select94CharacterSet('(', "0");
    emulator.saveCursor();
    // Everything saved is changed here, so each check after the restore can only pass if the saved
    // value came back.
    emulator.moveCursor(1, 1);
    screen().setAttribute(0);
    emulator.select94CharacterSet('(', "B");
    emulator.restoreCursor();
    EXPECT_EQ(cursor(), std::make_pair(2, 3));
    EXPECT_EQ(screen().attribute, TerminalAttribute::Bold);
    EXPECT_EQ(screen().charsets[0], Orsk::DecSpecial);

    // The fixture's emulator already holds a saved cursor, so the case with nothing saved needs a
    // new one.
    RecordingHost h;
    TerminalEmulator fresh(&h);
    fresh.resize(5, 10);
    // The region starts at row 1, so ending at row 0 shows that origin mode was switched off
    // before the cursor was homed.
    fresh.setTopBottomMargins(2, 4);
    fresh.setDecMode("6");
    fresh.moveCursor(2, 2);
    fresh.screen().setAttribute(TerminalAttribute::Underline);
    fresh.select94CharacterSet('(', "0");
    fresh.restoreCursor(); // nothing saved: home, plain attributes, default sets
    EXPECT_FALSE(fresh.screen().hasFlag(TerminalScreen::OriginMode));
    EXPECT_EQ(std::make_pair(fresh.screen().cursorRow, fresh.screen().cursorColumn), std::make_pair(0, 0));
    EXPECT_EQ(fresh.screen().attribute, 0u);
    EXPECT_EQ(fresh.screen().charsets[0], Orsk::Ascii);
}

TEST_F(PrintTest, InsertModeAndNewLineMode)
{
    start(3, 6);
    print("abcd\r");
    emulator.setMode("4");
    // Insert mode pushes "abcd" two columns right, which just fits the six columns, so nothing is
    // lost at the edge.
    print("XY");
    EXPECT_EQ(row(0), "XYabcd");
    emulator.resetMode("4");
    emulator.setMode("20");
    emulator.moveCursor(1, 4);
    // In new line mode a line feed also returns to column 0; without it the cursor would keep
    // column 3.
    print("\n");
    EXPECT_EQ(cursor(), std::make_pair(1, 0));
}

TEST_F(PrintTest, IndexFunctionsScrollAtTheMargins)
{
    start(4, 6);
    print("1\r\n2\r\n3\r\n4");
    emulator.setTopBottomMargins(2, 4);
    emulator.moveCursor(2, 1);
    // At the top margin the cursor cannot go up, so the region's text moves down instead: a blank
    // row opens at the cursor, "4" drops out at the bottom and "1", above the region, stays.
    emulator.scrollCursorUp();
    EXPECT_EQ(rows(), (Rows{"1", "", "2", "3"})) << dump();
    emulator.moveCursor(4, 1);
    // The reverse at the bottom margin: the blank row leaves at the top of the region and a new
    // one enters below, which rows() omits as a trailing empty row.
    emulator.scrollCursorDown();
    EXPECT_EQ(rows(), (Rows{"1", "2", "3"})) << dump();
    EXPECT_TRUE(emulator.snapshot().historyText.isEmpty()) << "a region below the top keeps no history";

    emulator.setDecMode("69");
    emulator.setLeftRightMargins(2, 4);
    emulator.moveCursor(2, 2);
    print("abc");
    // Printing "abc" filled the region's columns, so the cursor has to return to the left margin,
    // where backIndex() shifts the text instead of moving the cursor.
    emulator.moveCursor(2, 2);
    emulator.backIndex();
    // Only columns 2 to 4 move: a blank enters at the left margin, "c" is pushed out at the right
    // one and the "2" outside the margins stays.
    EXPECT_EQ(row(1), "2 ab") << dump();
}
