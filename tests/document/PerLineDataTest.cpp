/*
 * Checks the markers and margin texts that PerLineData keeps per line, and how both follow their
 * lines when lines are inserted or removed. AddMark returns a handle that LineFromHandle resolves
 * to the current line, so a handle taken before an edit shows where its marker went. MarkValue
 * gives the markers of a line as a bit mask, and margin texts are told apart by their lengths.
 */
#include "document/PerLineData.h"

#include <gtest/gtest.h>

TEST(PerLineData, HandlesCountUpFromOneAndRefuseLinesOutside)
{
    PerLineData data;
    data.SetLines(10);
    EXPECT_EQ(data.AddMark(10, 1), -1);
    EXPECT_EQ(data.AddMark(-1, 1), -1);
    EXPECT_EQ(data.AddMark(3, 1), 1);
    EXPECT_EQ(data.AddMark(7, 2), 2);
    EXPECT_EQ(data.AddMark(3, 5), 3);
    EXPECT_EQ(data.MarkValue(3), (1u << 1) | (1u << 5));
    EXPECT_EQ(data.LineFromHandle(3), 3);
    EXPECT_EQ(data.LineFromHandle(2), 7);
    EXPECT_EQ(data.LineFromHandle(9), -1);
}

TEST(PerLineData, DeleteMarkRemovesOneOrAll)
{
    PerLineData data;
    data.SetLines(5);
    data.AddMark(2, 4);
    data.AddMark(2, 4);
    data.AddMark(2, 6);
    // Marker 4 was added twice, so removing one leaves its bit set; the next call, with true,
    // clears it.
    EXPECT_TRUE(data.DeleteMark(2, 4, false));
    EXPECT_EQ(data.MarkValue(2), (1u << 4) | (1u << 6));
    EXPECT_TRUE(data.DeleteMark(2, 4, true));
    EXPECT_EQ(data.MarkValue(2), 1u << 6);
    EXPECT_FALSE(data.DeleteMark(2, 4, true));
    EXPECT_FALSE(data.DeleteMark(1, 6, true));
    // The number -1 matches whatever marker the line holds, here 6.
    EXPECT_TRUE(data.DeleteMark(2, -1, false));
    EXPECT_EQ(data.MarkValue(2), 0u);
    data.AddMark(0, 3);
    data.AddMark(4, 3);
    data.AddMark(4, 1);
    EXPECT_TRUE(data.DeleteMarkFromAllLines(3));
    EXPECT_EQ(data.MarkValue(0), 0u);
    EXPECT_EQ(data.MarkValue(4), 1u << 1);
    EXPECT_FALSE(data.DeleteMarkFromAllLines(3));
    EXPECT_TRUE(data.DeleteMarkFromAllLines(-1));
    EXPECT_EQ(data.MarkValue(4), 0u);
}

TEST(PerLineData, RemovedLineMergesItsMarkersAndMarginTextUpward)
{
    PerLineData data;
    data.SetLines(5);
    const int upper = data.AddMark(2, 1);
    const int lower = data.AddMark(3, 2);
    data.SetMarginText(3, QByteArray("note"));
    data.RemoveLine(3);
    EXPECT_EQ(data.Lines(), 4);
    EXPECT_EQ(data.LineFromHandle(upper), 2);
    EXPECT_EQ(data.LineFromHandle(lower), 2);
    EXPECT_EQ(data.MarkValue(2), (1u << 1) | (1u << 2));
    EXPECT_EQ(data.MarginTextLength(2), 4);
    EXPECT_EQ(data.MarginTextLength(3), 0);
}

// Removing a range of lines at once must leave what removing them one by one leaves, with
// markers or margin texts on the lines and without any.
TEST(PerLineData, RemovedRangeEqualsLinesRemovedOneByOne)
{
    struct Case
    {
        bool marks;
        bool margins;
        int64_t line;
        int64_t count;
    };
    const Case cases[] = {{false, false, 2, 5}, {true, false, 2, 5}, {false, true, 2, 5},
                          {true, true, 1, 8},   {true, true, 0, 3},  {true, true, 7, 10}};
    for (const Case& c : cases) {
        PerLineData ranged;
        PerLineData single;
        for (PerLineData* data : {&ranged, &single}) {
            data->SetLines(10);
            if (c.marks) {
                for (int line : {0, 1, 3, 6, 9})
                    data->AddMark(line, line % 4);
            }
            if (c.margins) {
                // Each text is as long as its line number, so a length tells which text ended up
                // on a line.
                for (int line : {2, 5, 8})
                    data->SetMarginText(line, QByteArray(line, 'm'));
            }
        }
        ranged.RemoveLines(c.line, c.count);
        // Repeats the same line number because the lines below move up after each removal.
        for (int64_t i = 0; i < c.count; ++i)
            single.RemoveLine(c.line);
        ASSERT_EQ(ranged.Lines(), single.Lines()) << c.line << "+" << c.count;
        for (int line = 0; line < 10; ++line) {
            EXPECT_EQ(ranged.MarkValue(line), single.MarkValue(line)) << "line " << line;
            EXPECT_EQ(ranged.MarginTextLength(line), single.MarginTextLength(line)) << "line " << line;
        }
        // Both objects were filled in the same order, so equal handles name the same marker.
        for (int handle = 1; handle <= 5; ++handle)
            EXPECT_EQ(ranged.LineFromHandle(handle), single.LineFromHandle(handle)) << "handle " << handle;
    }
}

TEST(PerLineData, InsertedLinesShiftMarkersAndMarginTexts)
{
    PerLineData data;
    data.SetLines(4);
    const int handle = data.AddMark(1, 0);
    data.SetMarginText(2, QByteArray("m"));
    // An insertion that began at the start of line 1: its markers move down with the text.
    data.InsertLines(2, 2, true);
    EXPECT_EQ(data.LineFromHandle(handle), 3);
    EXPECT_EQ(data.MarginTextLength(4), 1);
    data.InsertLines(1, 1, false);
    EXPECT_EQ(data.LineFromHandle(handle), 4);
    data.InsertLine(0);
    EXPECT_EQ(data.LineFromHandle(handle), 5);
    EXPECT_EQ(data.MarginTextLength(6), 1);
    // 4 lines plus 2, 1 and 1 inserted.
    EXPECT_EQ(data.Lines(), 8);
}

TEST(PerLineData, MarginTextsPadKeepStylesAndReserveStyleBytes)
{
    PerLineData data;
    data.SetLines(10);
    data.SetMarginText(1, QByteArray("a"));
    data.SetMarginText(5, QByteArray("two\nlines"));
    EXPECT_EQ(data.MarginTextLength(2), 0);
    EXPECT_EQ(data.MarginTextLength(5), 9);
    EXPECT_EQ(data.MarginText(5)->lines, 2);
    EXPECT_EQ(data.MarginText(4), nullptr);
    // A style can be set before there is a text. The block then has length 0 and keeps its style
    // when the text arrives.
    data.SetMarginStyle(7, 12);
    EXPECT_EQ(data.MarginText(7)->style, 12);
    EXPECT_EQ(data.MarginTextLength(7), 0);
    data.SetMarginText(7, QByteArray("styled"));
    EXPECT_EQ(data.MarginText(7)->style, 12);
    data.SetMarginStyle(5, MarginTextBlock::StyledPerByte);
    // Fetched after the style change, so it is the block that holds the style bytes. The cast is
    // needed because MarginText returns a pointer to const.
    MarginTextBlock* block = const_cast<MarginTextBlock*>(data.MarginText(5));
    // Room for one style byte per text byte, zeroed.
    for (int i = 0; i < block->length; ++i)
        EXPECT_EQ(block->Styles()[i], 0);
    EXPECT_EQ(QByteArray(block->Text(), block->length), QByteArray("two\nlines"));
    data.SetMarginText(5, nullptr, 0);
    EXPECT_EQ(data.MarginText(5), nullptr);
    data.ClearMarginTexts();
    EXPECT_EQ(data.MarginTextLength(7), 0);
}
