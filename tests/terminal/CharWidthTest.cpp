/*
 * Checks how many screen cells characters take, at three levels: the class of a code point, the
 * columns that follow from the class, and the cursor and cells after the emulator has printed
 * text. Fixed samples pin down the classes, while a broader comparison works them out again from
 * the range lists by a plain search. One table of emoji sequences feeds two tests: the first adds
 * up the members' widths and, where the locale can be set, compares them with the host's wcwidth;
 * the second prints the same strings through a TerminalEmulator and reads its TerminalScreen.
 */
#include "support/RecordingHost.h"
#include "terminal/CharWidth.h"
#include "terminal/CharWidthTables.h"
#include "terminal/TerminalEmulator.h"
#include "terminal/TerminalScreen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cwchar>
#include <string>
#include <vector>

// Classes that hold in every Unicode version the generated tables may come from.
TEST(CharWidth, ClassesStableAcrossUnicodeVersions)
{
    const struct
    {
        uint32_t codePoint;
        int widthClass;
    } cases[] = {
        {'A', WidthSingle},        {0x7E, WidthSingle},          {0x00, WidthNonPrinting},
        {0x1B, WidthNonPrinting},  {0x7F, WidthNonPrinting},     {0x85, WidthNonPrinting},
        {0x00AD, WidthNonPrinting}, {0x200B, WidthNonPrinting},  {0x2028, WidthNonPrinting},
        {0xE0020, WidthNonPrinting}, {0x0301, WidthCombining},   {0x20DD, WidthCombining},
        {0xFE0F, WidthCombining},  {0xE0100, WidthCombining},    {0x4E2D, WidthDouble},
        {0x1100, WidthDouble},     {0xAC00, WidthDouble},        {0xFF21, WidthDouble},
        {0x20000, WidthDouble},    {0x3FFFD, WidthDouble},       {0xE000, WidthPrivateUse},
        {0x10FFFD, WidthPrivateUse}, {0x00B1, WidthAmbiguous},   {0x2460, WidthAmbiguous},
        {0x0378, WidthUnassigned}, {0x1F600, WidthWidened},      {0x1F004, WidthWidened},
        {0x0915, WidthSingle},     {0x05D0, WidthSingle},
    };
    for (const auto& c : cases)
        EXPECT_EQ(charWidthClass(c.codePoint), c.widthClass) << std::hex << c.codePoint;
}

TEST(CharWidth, ColumnsFollowTheClass)
{
    // Wide and widened characters take two columns, combining ones none, and an ambiguous one such
    // as U+00B1 counts as narrow.
    EXPECT_EQ(charColumns('x'), 1);
    EXPECT_EQ(charColumns(0x4E2D), 2);
    EXPECT_EQ(charColumns(0x1F600), 2);
    EXPECT_EQ(charColumns(0x0301), 0);
    EXPECT_EQ(charColumns(0x00B1), 1);
}

// Every code point of the lists' ranges, and those just outside them, takes the class of the
// first list that holds it, whether the answer is looked up or searched.
TEST(CharWidth, EveryCodePointTakesTheFirstListHoldingIt)
{
    // The position in this array must match the position in kLists, since the index of the list
    // that holds a code point picks its class here.
    const int classes[CharWidthTables::kListCount] = {
        WidthSingle, WidthPrivateUse, WidthNonPrinting, WidthCombining,
        WidthDouble, WidthAmbiguous,  WidthUnassigned,  WidthWidened,
    };
    // The reference answer is a linear search in list order: both ends of a range belong to it,
    // and an earlier list wins over a later one that holds the same code point.
    const auto expected = [&](uint32_t codePoint) {
        for (int i = 0; i < CharWidthTables::kListCount; ++i) {
            const CharWidthTables::RangeList& list = CharWidthTables::kLists[i];
            for (size_t r = 0; r < list.count; ++r)
                if (codePoint >= list.ranges[r].first && codePoint <= list.ranges[r].last)
                    return classes[i];
        }
        // A code point in no list is single width. The cast keeps both returns of the lambda at
        // type int, as its deduced return type requires.
        return int(WidthSingle);
    };
    std::vector<uint32_t> codePoints;
    for (uint32_t codePoint = 0; codePoint < 0x10000; ++codePoint)
        codePoints.push_back(codePoint);
    // Above the basic plane only the edges of the ranges are tried, because the expected class can
    // change nowhere else. For a range that starts at 0, first - 1 turns into a huge unsigned
    // value, which the bounds check below drops.
    for (const CharWidthTables::RangeList& list : CharWidthTables::kLists)
        for (size_t r = 0; r < list.count; ++r)
            for (const uint32_t edge : {list.ranges[r].first - 1, list.ranges[r].first, list.ranges[r].last,
                                        list.ranges[r].last + 1})
                if (edge >= 0x10000 && edge <= 0x10FFFF)
                    codePoints.push_back(edge);
    // Every mismatch is counted but only the first ten are printed, so a badly wrong table doesn't
    // flood the output.
    int wrong = 0;
    for (const uint32_t codePoint : codePoints)
        if (charWidthClass(codePoint) != expected(codePoint) && ++wrong <= 10)
            ADD_FAILURE() << std::hex << codePoint << ": " << charWidthClass(codePoint) << " not "
                          << expected(codePoint);
    EXPECT_EQ(wrong, 0);
}

namespace {

// Emoji sequences and the cells the host's wcwidth gives their members, one by one: what a shell
// moves by when it edits a line that holds them.
struct EmojiSequence
{
    const char* name;
    std::u32string codePoints;
    // Sum over the members: the woman astronaut is 2 + 0 + 2 = 4, as the joiner takes no cell.
    int cells;
};
const EmojiSequence kSequences[] = {
    {"woman astronaut", U"\U0001F469\u200D\U0001F680", 4},
    {"thumbs-up, medium skin tone", U"\U0001F44D\U0001F3FD", 4},
    {"family", U"\U0001F468\u200D\U0001F469\u200D\U0001F467", 6},
    {"heart on fire", U"\u2764\uFE0F\u200D\U0001F525", 3},
    {"woman astronaut, dark skin tone", U"\U0001F469\U0001F3FF\u200D\U0001F680", 6},
};

} // namespace

TEST(CharWidth, EmojiSequencesTakeTheSumOfTheirMembersWidths)
{
    // The next setlocale call may overwrite the returned text, so it is copied now for the restore
    // at the end.
    const std::string before = setlocale(LC_CTYPE, nullptr);
    // wcwidth answers by the LC_CTYPE locale. On a host without C.UTF-8 its widths are left out of
    // the check.
    const bool hostWidths = setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
    for (const EmojiSequence& sequence : kSequences) {
        int cells = 0;
        int host = 0;
        for (const char32_t codePoint : sequence.codePoints) {
            cells += charColumns(codePoint);
            // wcwidth returns -1 for a character it holds unprintable, which must not lower the
            // sum.
            host += std::max(0, wcwidth(wchar_t(codePoint)));
        }
        EXPECT_EQ(cells, sequence.cells) << sequence.name;
        if (hostWidths) {
            EXPECT_EQ(host, sequence.cells) << sequence.name << ": the host's wcwidth";
        }
    }
    setlocale(LC_CTYPE, before.c_str());
}

// Printed, a sequence moves the cursor by its cells, and the screen's text keeps every member,
// joiners too, so that a copy or a redraw holds the whole sequence.
TEST(CharWidth, PrintedSequencesTakeTheirCellsAndKeepTheirJoiners)
{
    for (const EmojiSequence& sequence : kSequences) {
        RecordingHost host;
        TerminalEmulator emulator(&host);
        emulator.setDefinitionName("xterm");
        emulator.resize(3, 20);
        const QString text = QString::fromUcs4(sequence.codePoints.data(), int(sequence.codePoints.size()));
        emulator.print("a" + text.toUtf8() + "b");
        const TerminalScreen& screen = emulator.screen();
        // The letters around the sequence add one cell each: heart on fire leaves the cursor at 3
        // + 2 = 5.
        EXPECT_EQ(screen.cursorColumn, sequence.cells + 2) << sequence.name;
        EXPECT_EQ(screen.line(0).text(0, 20).trimmed(), "a" + text + "b") << sequence.name;
        // The a fills cell 0 and the sequence the cells after it, so the b of heart on fire sits
        // in cell 4.
        EXPECT_EQ(screen.line(0).units[size_t(sequence.cells + 1)], u'b') << sequence.name;
    }
}
