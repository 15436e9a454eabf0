/*
 * Checks how one terminal row is turned into UTF-8 and edited in place, by building rows by hand
 * and comparing the results. lineOf fills a row's parallel units and cells, and exported passes it
 * to terminalLineToUtf8 with an empty buffer. Attributes come out separately, in runs looked up by
 * byte offset in the output rather than by column, and the runs pointer stays null while
 * everything exported is default. Tests that need wide characters, second units or line flags set
 * those fields after lineOf returns.
 */
#include "terminal/AppendedAttributeRuns.h"
#include "terminal/TerminalLine.h"

#include <gtest/gtest.h>

namespace {

// Puts one UTF-16 unit in each column. The text must not be longer than `length`, because the loop
// indexes without a check. The attribute reaches only the text's own cells; the columns after it
// keep what setLength gave them.
TerminalLine lineOf(const std::u16string& text, int length, uint64_t attribute = 0)
{
    TerminalLine line;
    line.setLength(length);
    for (size_t i = 0; i < text.size(); ++i) {
        line.units[i] = text[i];
        line.cells[i].attribute = attribute;
    }
    return line;
}

// The buffer starts empty on each call, so the returned count has to equal its whole size, newline
// included.
std::string exported(const TerminalLine& line, std::unique_ptr<AppendedAttributeRuns>& runs)
{
    QByteArray out;
    const int added = terminalLineToUtf8(line, out, runs);
    EXPECT_EQ(added, out.size());
    return out.toStdString();
}

} // namespace

TEST(TerminalLine, ExportEndsAtTheTextUnlessTrailingCellsAreColoured)
{
    std::unique_ptr<AppendedAttributeRuns> runs;
    TerminalLine plain = lineOf(u"ab", 10);
    EXPECT_EQ(exported(plain, runs), "ab\n");
    EXPECT_FALSE(runs) << "all-default attributes need no runs";

    const uint64_t blue = TerminalAttribute::BackgroundSet | (uint64_t(0x0000FF) << TerminalAttribute::BackgroundShift);
    TerminalLine coloured = lineOf(u"ab", 10);
    coloured.cells[3].attribute = blue;
    coloured.cells[4].attribute = blue;
    // Column 2 was never written but comes out as a space because coloured cells follow it. Bytes
    // 0 to 4 are then the five columns, and byte 5 is the newline, which takes no colour.
    EXPECT_EQ(exported(coloured, runs), "ab   \n");
    ASSERT_TRUE(runs);
    EXPECT_EQ(runs->valueAt(2), 0u);
    EXPECT_EQ(runs->valueAt(3), blue);
    EXPECT_EQ(runs->valueAt(4), blue);
    EXPECT_EQ(runs->valueAt(5), 0u);
}

TEST(TerminalLine, WrappedRowJoinsTheNextAndRunsAreByteOffsets)
{
    std::unique_ptr<AppendedAttributeRuns> runs;
    QByteArray out;
    TerminalLine first = lineOf(u"\u00e9t\u20ac", 4, TerminalAttribute::Bold);
    first.flags |= TerminalLine::Wraps;
    TerminalLine second = lineOf(u"x", 4, TerminalAttribute::Underline);
    // Both calls append to the same buffer, so the second row's runs start where the first row's
    // bytes end: é is bytes 0-1, t is 2, € is 3-5, x is 6 and the newline is 7.
    terminalLineToUtf8(first, out, runs);
    terminalLineToUtf8(second, out, runs);
    EXPECT_EQ(out.toStdString(), "\xC3\xA9t\xE2\x82\xACx\n");
    ASSERT_TRUE(runs);
    EXPECT_EQ(runs->valueAt(0), TerminalAttribute::Bold);
    EXPECT_EQ(runs->valueAt(5), TerminalAttribute::Bold);
    EXPECT_EQ(runs->valueAt(6), TerminalAttribute::Underline);
    EXPECT_EQ(runs->valueAt(7), 0u);
}

TEST(TerminalLine, LineSizeGoesIntoTheRunsAndHalvesTheContent)
{
    std::unique_ptr<AppendedAttributeRuns> runs;
    TerminalLine line = lineOf(u"abcdef", 8);
    line.flags |= TerminalLine::DoubleWidth | TerminalLine::DoubleHeightTop;
    // Each character takes two of the 8 columns, so only the first 4 units count and "ef" is not
    // exported.
    EXPECT_EQ(line.contentLength(false), 4);
    EXPECT_EQ(exported(line, runs), "abcd\n");
    ASSERT_TRUE(runs);
    // No cell has an attribute here; the line flags alone are enough to create runs.
    EXPECT_EQ(runs->valueAt(0), TerminalAttribute::DoubleWidthLine | TerminalAttribute::DoubleHeightTop);
}

TEST(TerminalLine, SurrogatePairsExportWhole)
{
    TerminalLine line = lineOf(u"a", 4);
    // The high surrogate sits in the unit, the low one in the same column's cell, and the
    // right-hand column holds the tail marker. Together they are U+1F600, four bytes in UTF-8.
    line.units[1] = 0xD83D;
    line.cells[1].secondUnit = 0xDE00;
    line.units[2] = TerminalLine::kWideTail;
    line.flags |= TerminalLine::HasSurrogates;
    line.units[3] = u'b';
    std::unique_ptr<AppendedAttributeRuns> runs;
    EXPECT_EQ(exported(line, runs), "a\xF0\x9F\x98\x80" "b\n");
    EXPECT_EQ(line.cellWidth(1), 2);
    EXPECT_EQ(line.text(0, 4), QString::fromUtf8("a\xF0\x9F\x98\x80" "b"));
}

TEST(TerminalLine, WideRightColumnsHaveNoTextAndMarksFollowTheirCharacter)
{
    TerminalLine line = lineOf(u"x", 6);
    line.units[1] = 0x4F60;
    line.units[2] = TerminalLine::kWideTail;
    line.units[3] = u'e';
    // A combining mark uses the same second-unit slot as a low surrogate, and the same line flag
    // announces it.
    line.cells[3].secondUnit = 0x0301;
    line.flags |= TerminalLine::HasSurrogates;
    std::unique_ptr<AppendedAttributeRuns> runs;
    EXPECT_EQ(exported(line, runs), "x\xE4\xBD\xA0" "e\xCC\x81\n");
    EXPECT_EQ(line.codePointAt(3), uint32_t('e')) << "a mark is no low surrogate";
    // Column 2 is the tail of the character in column 1, so both become spaces and the e with its
    // mark stays in column 3.
    line.splitWide(2);
    EXPECT_EQ(line.text(0, 4), QStringLiteral("x  e\u0301")) << "cutting a right half blanks the whole";
}

TEST(TerminalLine, InsertAndRemoveKeepTheVectorsParallel)
{
    TerminalLine line = lineOf(u"abc", 3);
    line.insertCells(1, 2, u'-', TerminalCell{});
    EXPECT_EQ(line.text(0, line.length()), "a--bc");
    line.insertCells(9, 1, u'x', TerminalCell{}); // beyond the end: nothing
    // Only two cells remain from column 3, so the count of 100 is cut to 2.
    line.removeCells(3, 100);
    EXPECT_EQ(line.text(0, line.length()), "a--");
    EXPECT_EQ(line.cells.size(), line.units.size());
    line.removeCells(-1, 1);
    EXPECT_EQ(line.length(), 3);
}

TEST(TerminalLine, ContentLengthFindsTheLastUnitPastLongBlankTails)
{
    TerminalLine line = lineOf(u"", 100);
    EXPECT_EQ(line.contentLength(false), 0);
    line.units[40] = u'x';
    EXPECT_EQ(line.contentLength(false), 41);
    line.units[7] = u'y';
    line.units[40] = 0;
    EXPECT_EQ(line.contentLength(false), 8);
    line.cells[90].attribute = 1;
    EXPECT_EQ(line.contentLength(true), 91);
    // A coloured cell anywhere, on lines of every length around the widths scanned at once.
    for (int length = 1; length <= 20; ++length) {
        // -1 stands for no unit, and likewise for no coloured cell below, so an entirely blank
        // line expects max(-1, -1) + 1 = 0.
        for (int unit = -1; unit < length; ++unit) {
            for (int coloured = -1; coloured < length; ++coloured) {
                TerminalLine l = lineOf(u"", length);
                if (unit >= 0)
                    l.units[size_t(unit)] = u'u';
                if (coloured >= 0)
                    l.cells[size_t(coloured)].attribute = 1;
                EXPECT_EQ(l.contentLength(true), std::max(unit, coloured) + 1) << length << " " << unit << " " << coloured;
            }
        }
    }
}

TEST(TerminalLine, WiderCharactersAnywhereInALongRunExportWithTheTextAroundThem)
{
    // One run of plain text with a border character, then an accented one, at every column:
    // each must come out in place whether it falls inside or between the eight-unit steps.
    const std::u16string ascii = u"left 152 701194919 and a long tail of text";
    for (size_t at = 0; at < ascii.size(); ++at) {
        std::u16string text = ascii;
        text[at] = u'\u2502';
        // The text is 42 units long, so an offset of 11 wraps round without ever landing on `at`,
        // and both characters are always present.
        text[(at + 11) % text.size()] = u'\u00e9';
        std::string expected = QString::fromStdU16String(text).toStdString() + "\n";
        std::unique_ptr<AppendedAttributeRuns> runs;
        EXPECT_EQ(exported(lineOf(text, 60), runs), expected) << at;
        EXPECT_FALSE(runs);
        // A column never written shows as a space, wherever it falls among the eight.
        if (at + 1 == ascii.size())
            continue; // the text would end before it
        TerminalLine gap = lineOf(ascii, 60);
        gap.units[at] = 0;
        expected = QString::fromStdU16String(ascii).toStdString() + "\n";
        // The text is pure ASCII here, so the byte index equals the column.
        expected[at] = ' ';
        EXPECT_EQ(exported(gap, runs), expected) << at;
    }
}
