/*
 * Exercises the screen grid directly, with no emulator in between: resizing, margins, cursor
 * limits, inserting, deleting, copying and erasing cells, column stepping and the erase colour,
 * plus the parser for number lists. Tests that need text put it straight into a line's units and
 * cells, then call an operation and compare row text, flags or positions. A new screen is tiny, so
 * tests resize it before they write or move. Rows, columns and margins count from 0, and a margin
 * of -1 is unset.
 */
#include "support/ScreenDump.h"
#include "terminal/TerminalScreen.h"

#include <gtest/gtest.h>

namespace {

// Stores one unit per byte and resets its cell, leaving the cursor, the line's flags and the rest
// of the row alone. The caller must resize first and pass text that fits in the line.
void write(TerminalScreen& s, int row, const char* text)
{
    TerminalLine& line = s.line(row);
    for (int i = 0; text[i]; ++i) {
        // Going through uchar keeps a byte above 127 from being sign-extended: 0xE9 stays 0x00E9
        // instead of becoming 0xFFE9 where char is signed.
        line.units[size_t(i)] = char16_t(uchar(text[i]));
        line.cells[size_t(i)] = TerminalCell{};
    }
}

std::vector<int> stops(const TerminalScreen& s)
{
    std::vector<int> out;
    for (size_t c = 0; c < s.tabStops.size(); ++c) {
        if (s.tabStops[c])
            out.push_back(int(c));
    }
    return out;
}

} // namespace

TEST(TerminalScreen, NewScreenState)
{
    TerminalScreen s(false);
    EXPECT_EQ(s.rows(), 2);
    EXPECT_EQ(s.columns(), 1);
    EXPECT_EQ(stops(s), std::vector<int>{0});
    EXPECT_TRUE(s.hasFlag(TerminalScreen::AutoWrap));
    EXPECT_TRUE(s.hasFlag(TerminalScreen::EraseWithBackground));
    EXPECT_EQ(s.cursorStyle, 2);
    EXPECT_EQ(s.charsets[1], Orsk::DecSpecial);
}

TEST(TerminalScreen, NarrowingKeepsMainScreenTextAndCutsAlternateLines)
{
    for (bool keepsWidth : {false, true}) {
        TerminalScreen s(keepsWidth);
        s.resize(3, 10);
        write(s, 0, "0123456789");
        write(s, 1, "abc");
        s.resize(3, 5);
        // Without keepsWidth the line stays longer than the 5-column screen, so the hidden text
        // can return when the screen widens; with it the tail is gone for good.
        EXPECT_EQ(rowText(s.line(0)), keepsWidth ? "01234" : "0123456789") << keepsWidth;
        EXPECT_EQ(s.line(1).length(), 5) << "a short line shrinks to the width";
        s.resize(3, 12);
        EXPECT_EQ(s.line(0).length(), 12);
        EXPECT_EQ(rowText(s.line(0)), keepsWidth ? "01234" : "0123456789");
    }
}

TEST(TerminalScreen, ResizeRowsTabStopsAndRejectedSizes)
{
    TerminalScreen s(false);
    s.resize(5, 80);
    s.tabStops[3] = true;
    s.resize(5, 100);
    // The stop set by hand at 3 survives, and only the added columns 80 to 99 receive new default
    // stops: 80, 88 and 96.
    const std::vector<int> expected = {0, 3, 8, 16, 24, 32, 40, 48, 56, 64, 72, 80, 88, 96};
    EXPECT_EQ(stops(s), expected);

    write(s, 4, "bottom");
    s.resize(3, 100);
    EXPECT_EQ(s.rows(), 3) << "shrinking deletes the bottom rows";
    EXPECT_EQ(s.resize(3, 0), 0);
    EXPECT_EQ(s.columns(), 100) << "0 columns changes nothing";

    // Unlike a zero, which is refused, an oversized value is cut to the maximum.
    s.resize(100000, 5);
    EXPECT_EQ(s.rows(), TerminalScreen::kMaxRows);
    s.resize(5, 100000);
    EXPECT_EQ(s.columns(), TerminalScreen::kMaxColumns);
}

TEST(TerminalScreen, ResizeDropsMarginsOutsideTheScreen)
{
    TerminalScreen s(false);
    s.resize(24, 80);
    s.setLeftRightMargins(4, 70);
    s.topMargin = 2;
    s.bottomMargin = 20;
    s.resize(10, 60);
    // Column 70 no longer exists at 60 columns, so the right margin is unset while the left one at
    // 4 still fits.
    EXPECT_EQ(s.rightMargin, -1);
    EXPECT_EQ(s.leftMargin, 4);
    EXPECT_TRUE(s.hasFlag(TerminalScreen::MarginsSet)) << "the left margin stays in force";
    EXPECT_EQ(s.bottomMargin, -1);
    // With the bottom margin unset, marginBottom falls back to the last row, 10 - 1 = 9.
    EXPECT_EQ(s.marginBottom(), 9);
    // Written directly, so the flag is still on until the next resize works it out again from both
    // margins: left 0 and right unset mean no margins.
    s.leftMargin = 0;
    s.resize(10, 50);
    EXPECT_FALSE(s.hasFlag(TerminalScreen::MarginsSet));
}

// A program that set a region over its whole screen and is then given more rows moves down
// into them with line feeds: a new height ends the region; a new width alone keeps it.
TEST(TerminalScreen, NewHeightEndsTheScrollingRegion)
{
    TerminalScreen s(true);
    s.resize(20, 80);
    s.topMargin = 0;
    s.bottomMargin = 19;
    s.resize(20, 100);
    EXPECT_EQ(s.bottomMargin, 19);
    for (const int rows : {29, 12}) {
        s.topMargin = 2;
        // Row 9 exists at both 29 and 12 rows, so the region is dropped because the height
        // changed, not because it stopped fitting.
        s.bottomMargin = 9;
        s.resize(rows, 100);
        EXPECT_EQ(s.topMargin, -1) << rows << " rows";
        EXPECT_EQ(s.bottomMargin, -1) << rows << " rows";
        EXPECT_EQ(s.marginBottom(), rows - 1);
    }
}

TEST(TerminalScreen, CursorClampsToScreenAndDoubleWidthLines)
{
    TerminalScreen s(false);
    s.resize(24, 80);
    s.line(3).flags |= TerminalLine::DoubleWidth;
    // A double-width line has half the columns, 80 / 2 = 40, so column 79 is cut to 39. The next
    // call lands on an ordinary row and may reach 79.
    EXPECT_EQ(s.setCursorPosition(3, 79), 39);
    EXPECT_EQ(s.setCursorPosition(-5, 200), 79);
    EXPECT_EQ(s.cursorRow, 0);
    s.bottomMargin = 10;
    s.cursorDown(100);
    EXPECT_EQ(s.cursorRow, 23) << "outside origin mode the bottom margin does not stop the cursor";
    s.setCursorPosition(5, 0);
    s.setFlag(TerminalScreen::OriginMode, true);
    s.cursorDown(100);
    EXPECT_EQ(s.cursorRow, 10);
    // Without a top margin the cursor stops at row 0, even in origin mode.
    s.cursorUp(INT_MAX);
    EXPECT_EQ(s.cursorRow, 0);
    s.setFlag(TerminalScreen::OriginMode, false);
    s.cursorDown(INT_MAX);
    EXPECT_EQ(s.cursorRow, 23);
    // INT_MIN has no positive counterpart in int, so a plain negation or subtraction would
    // overflow; the count must be limited before it is used.
    s.cursorBackward(INT_MIN);
    s.cursorForward(INT_MAX);
    EXPECT_EQ(s.cursorColumn, 79);
}

TEST(TerminalScreen, InsertFillsWithSpacesAndDeleteWithNothing)
{
    TerminalScreen s(false);
    s.resize(2, 8);
    write(s, 0, "abcdef");
    s.setCursorPosition(0, 1);
    s.insertCharacters(2);
    EXPECT_EQ(rowText(s.line(0)), "a  bcdef");
    s.setCursorPosition(0, 6);
    // Just columns 6 and 7 are left from the cursor on, so 5 is cut to 2 and the e and f there are
    // pushed off the line.
    s.insertCharacters(5);
    EXPECT_EQ(rowText(s.line(0)), "a  bcd  ") << "inserted spaces count as text";
    s.setCursorPosition(0, 0);
    s.deleteCharacters(3);
    EXPECT_EQ(rowText(s.line(0)), "bcd  ");
    EXPECT_EQ(s.line(0).length(), 8);
    EXPECT_EQ(s.line(0).units[5], 0) << "deleted cells come back as never-written positions";
}

TEST(TerminalScreen, OverlappingCopyReadsTheSourceAsItWas)
{
    TerminalScreen s(false);
    s.resize(4, 8);
    write(s, 0, "abcd");
    write(s, 1, "efgh");
    // The arguments are left, top, right and bottom, both ends included, then the target column
    // and row. Source and target share row 1: copying top-down in place would read it after it was
    // overwritten and leave " eabc" in row 2.
    s.copyArea(0, 0, 3, 1, 1, 1);
    EXPECT_EQ(rowText(s.line(0)), "abcd");
    EXPECT_EQ(rowText(s.line(1)), "eabcd");
    EXPECT_EQ(rowText(s.line(2)), " efgh");
    s.copyArea(0, 0, INT_MAX, INT_MAX, 6, 3); // cut at the destination's edge
    EXPECT_EQ(rowText(s.line(3)), "      ab");
}

TEST(TerminalScreen, ErasingToTheEndOfAWrappedRowEndsTheWrap)
{
    TerminalScreen s(false);
    s.resize(2, 8);
    write(s, 0, "abcdefgh");
    s.line(0).flags |= TerminalLine::Wraps;
    // Clears columns 2 and 3 only. The wrap belongs to the end of the row, so an erase that stops
    // short of it must leave the flag on.
    EXPECT_EQ(s.eraseCells(0, 2, 0, 2, false, false), 2);
    EXPECT_TRUE(s.line(0).wraps());
    // The count is cut to the two columns left, and the result is the number of cells really
    // erased; a row that doesn't exist, as in the last call, gives 0.
    EXPECT_EQ(s.eraseCells(0, 6, 0, INT_MAX, false, false), 2);
    EXPECT_FALSE(s.line(0).wraps());
    EXPECT_EQ(rowText(s.line(0)), "ab  ef");
    EXPECT_EQ(s.eraseCells(5, 0, 0, 1, false, false), 0);
}

TEST(TerminalScreen, StepColumnsCountsScreenColumns)
{
    TerminalScreen s(false);
    s.resize(2, 10);
    TerminalLine& line = s.line(0);
    line.units[0] = 0x4E2D; // wide: its right column is a cell of its own
    line.units[1] = TerminalLine::kWideTail;
    line.units[2] = u'e';
    line.cells[2].secondUnit = 0x0301; // a joined combining mark takes no column
    line.units[3] = u'x';
    bool half = false;
    s.setCursorPosition(0, 0);
    EXPECT_EQ(s.stepColumns(1, half), 1);
    // Still counted from column 0: stepColumns returns the target column and leaves the cursor
    // where it is, otherwise this would give 4.
    EXPECT_EQ(s.stepColumns(3, half), 3);
    s.setCursorPosition(0, 3);
    EXPECT_EQ(s.stepColumns(-2, half), 1) << "onto the wide character's right column";
    EXPECT_EQ(s.stepColumns(-20, half), 0);
    EXPECT_EQ(s.stepColumns(20, half), 9);
    EXPECT_FALSE(half);
    EXPECT_EQ(line.cellWidth(0), 2);
    EXPECT_EQ(line.cellWidth(1), 0);
    EXPECT_EQ(line.cellWidth(2), 1);
}

TEST(TerminalScreen, EraseAttributeKeepsOnlyColours)
{
    TerminalScreen s(false);
    const uint64_t colours = TerminalAttribute::ForegroundSet | TerminalAttribute::BackgroundSet
        | (uint64_t(0x112233) << TerminalAttribute::ForegroundShift)
        | (uint64_t(0x445566) << TerminalAttribute::BackgroundShift);
    s.setAttribute(colours | TerminalAttribute::Bold | TerminalAttribute::Underline);
    // Bold and underline are left out, so erased cells take on the colours without looking
    // underlined.
    EXPECT_EQ(s.eraseCell.attribute, colours);
    // Takes effect at once, with no new setAttribute call needed.
    s.setEraseWithBackground(false);
    EXPECT_EQ(s.eraseCell.attribute, 0u);
}

TEST(TerminalScreen, NumberListsKeepEveryPartThatReadsAsANumber)
{
    // A part counts only if all of it is a number: 1a and ?6 are dropped whole, not read as 1 and
    // 6, and empty parts don't turn into 0.
    const std::pair<const char*, std::vector<int>> cases[] = {
        {"", {}},
        {"25", {25}},
        {"1;1049;2004", {1, 1049, 2004}},
        {";;4;", {4}},
        {" 7 ; 8", {7, 8}},
        {"+3;-2", {3, -2}},
        {"12345678901;5", {5}}, // too large for an int
        {"123456789", {123456789}},
        {"1a;?6;6", {6}},
    };
    for (const auto& [list, numbers] : cases)
        EXPECT_EQ(parseNumberList(list), numbers) << list;
}
