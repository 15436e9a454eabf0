/*
 * Changes the selection through engine messages and reads it back as pairs of anchor and caret, in
 * the order the engine keeps its ranges. One range is the main one, and several messages act on it
 * or fall back to it when the index names no range. The order of arguments differs: selectRange
 * takes the anchor first, while setSelection and addSelectionRange take the caret first. Expected
 * positions are byte offsets into the short text each test inserts.
 */
#include "document/Document.h"
#include "editor/EngineMessages.h"
#include "support/HeadlessEngine.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Span = std::pair<int64_t, int64_t>; // anchor, caret

// Asks for the count first and then for both ends of each range, so a test compares the number,
// the order and the direction of the ranges in one step.
std::vector<Span> spans(HeadlessEngine& engine)
{
    std::vector<Span> out;
    const int count = engine.send(Message::selectionCount).toInt();
    for (int i = 0; i < count; ++i)
        out.emplace_back(engine.send(Message::selectionAnchorP, i).toLongLong(),
                         engine.send(Message::selectionCaretP, i).toLongLong());
    return out;
}

HeadlessEngine& withText(HeadlessEngine& engine, const std::string& text)
{
    engine.document()->InsertText(0, text.data(), int64_t(text.size()));
    return engine;
}

} // namespace

// The text is 16 bytes long, so 16 is both the document end and the largest position a range can
// have.
TEST(SelectionMessages, SetSelectionTreatsNegativeEnds)
{
    HeadlessEngine engine;
    withText(engine, "0123456789abcdef");
    engine.send(Message::selectRange, -1, 10);
    EXPECT_EQ(spans(engine), (std::vector<Span>{{10, 10}})) << "a negative anchor means the caret";
    engine.send(Message::selectRange, 3, -1);
    EXPECT_EQ(spans(engine), (std::vector<Span>{{3, 16}})) << "a negative caret means the document end";
    EXPECT_EQ(engine.send(Message::rangeType, 0).toInt(), 1);
    engine.send(Message::selectRange, 50, 60);
    // Both ends lie past the text and land on 16, which leaves an empty range there.
    EXPECT_EQ(spans(engine), (std::vector<Span>{{16, 16}})) << "positions are clamped into the document";
    engine.send(Message::placeCaret, 4);
    EXPECT_EQ(spans(engine), (std::vector<Span>{{4, 4}}));
    EXPECT_TRUE(engine.send(Message::isSelectionEmpty).toBool());
}

TEST(SelectionMessages, RangesAreAddressedByIndex)
{
    HeadlessEngine engine;
    withText(engine, "0123456789abcdefghij");
    // The caret comes first, so the three ranges are 1 to 2, 5 to 6 and 10 to 12, all running
    // forward.
    engine.send(Message::setSelection, 2, 1);
    engine.send(Message::addSelectionRange, 6, 5);
    engine.send(Message::addSelectionRange, 12, 10);
    EXPECT_EQ(engine.send(Message::selectionCount).toInt(), 3);
    EXPECT_EQ(engine.send(Message::mainRangeIndex).toInt(), 2);
    engine.send(Message::setMainRange, 1);
    EXPECT_EQ(engine.send(Message::mainRangeIndex).toInt(), 1);
    engine.send(Message::setMainRange, 9);
    EXPECT_EQ(engine.send(Message::mainRangeIndex).toInt(), 1) << "an index past the ranges is ignored";

    // Writing and choosing treat a bad index differently: setMainRange ignored 9 above, while here
    // 5 falls back to the last range, index 2.
    engine.send(Message::setRangeCaret, 5, 14);
    EXPECT_EQ(engine.send(Message::selectionCaretP, 2).toLongLong(), 14)
        << "an index past the end writes the last range";
    engine.send(Message::setRangeAnchor, -1, 4);
    EXPECT_EQ(engine.send(Message::selectionAnchorP, 1).toLongLong(), 4) << "a negative index is the main range";
    engine.send(Message::setRangeAnchor, QVariant(QStringLiteral("main")), 3);
    EXPECT_EQ(engine.send(Message::selectionAnchorP, 1).toLongLong(), 3)
        << "an index that is no integer is the main range";
    // Range 1 now has its anchor at 3 and its caret still at 6, so start and end are the smaller
    // and the larger of the two.
    EXPECT_EQ(engine.send(Message::selectionStartP, 1).toLongLong(), 3);
    EXPECT_EQ(engine.send(Message::selectionEndP, 1).toLongLong(), 6);
    engine.send(Message::setRangeEnd, 1, 8);
    EXPECT_EQ(engine.send(Message::selectionCaretP, 1).toLongLong(), 8) << "the end is the caret of a forward range";
    engine.send(Message::setRangeCaretSpace, 0, 4);
    EXPECT_EQ(engine.send(Message::rangeCaretSpace, 0).toLongLong(), 4);
    engine.send(Message::setRangeType, 0, 6);
    // 6 is 110 in binary, and its low two bits give 2.
    EXPECT_EQ(engine.send(Message::rangeType, 0).toInt(), 2) << "the type keeps its low two bits";
}

// The lines start at 0, 5, 10 and 15 and the text ends at 19. The four carets at 1, 6, 11 and 16
// sit one on each line.
TEST(SelectionMessages, CommandsOnAllRanges)
{
    HeadlessEngine engine;
    withText(engine, "aaaa\nbbbb\ncccc\ndddd");
    engine.send(Message::setSelection, 1, 1);
    engine.send(Message::addSelectionRange, 6, 6);
    engine.send(Message::addSelectionRange, 11, 11);
    engine.send(Message::addSelectionRange, 16, 16);
    EXPECT_EQ(engine.send(Message::mainRangeIndex).toInt(), 3);
    engine.send(Message::activateNextSelection);
    // The last added range, index 3, is the main one, so stepping forward wraps to 0. Stepping
    // back then wraps to 3 again.
    EXPECT_EQ(engine.send(Message::mainRangeIndex).toInt(), 0);
    engine.send(Message::activatePreviousSelection);
    EXPECT_EQ(engine.send(Message::mainRangeIndex).toInt(), 3);

    engine.send(Message::setMainRange, 1);
    engine.send(Message::dropSelection, 0);
    // The 0 is not an index here: the range at 6 goes because it is the main one, and the range at
    // index 0 stays.
    EXPECT_EQ(spans(engine), (std::vector<Span>{{1, 1}, {11, 11}, {16, 16}})) << "0 drops the main range";

    engine.send(Message::cancelMultipleSelections);
    EXPECT_EQ(engine.send(Message::selectionCount).toInt(), 1);

    engine.send(Message::setSelection, 8, 2);
    engine.send(Message::exchangeCaretAnchor);
    // setSelection made the range 2 to 8, and the exchange turns it round without changing the
    // text it covers.
    EXPECT_EQ(spans(engine), (std::vector<Span>{{8, 2}}));
    engine.send(Message::splitSelection);
    // The range is cut at the line end. The newline at 4 belongs to neither part, so the second
    // one starts at 5.
    EXPECT_EQ(spans(engine), (std::vector<Span>{{2, 4}, {5, 8}}));
    engine.send(Message::cancelSelection);
    // Each range collapses onto its own caret, and the number of ranges stays the same.
    EXPECT_EQ(spans(engine), (std::vector<Span>{{4, 4}, {8, 8}}));
    EXPECT_FALSE(engine.send(Message::isSingleLineSelection).toBool());
    engine.send(Message::invertSelection);
    // Empty ranges cover no text, so inverting them selects the whole document, divided at their
    // positions 4 and 8.
    EXPECT_EQ(spans(engine), (std::vector<Span>{{0, 4}, {4, 8}, {8, 19}}));
    engine.send(Message::switchStreamColumn);
    // The switch goes back and forth between type 1 and type 2, so sending it twice restores the
    // first type.
    EXPECT_EQ(engine.send(Message::rangeType, 0).toInt(), 2);
    engine.send(Message::switchStreamColumn);
    EXPECT_EQ(engine.send(Message::rangeType, 0).toInt(), 1);
}

TEST(SelectionMessages, LockingAddsAFreshMainGroup)
{
    HeadlessEngine engine;
    withText(engine, "0123456789");
    engine.send(Message::setSelection, 3, 1);
    engine.send(Message::lockSelection);
    EXPECT_FALSE(engine.send(Message::isMultipleCaretEnabled).toBool());
    // The range from 1 to 3 is kept, and an empty range at its caret becomes the new main one.
    EXPECT_EQ(spans(engine), (std::vector<Span>{{1, 3}, {3, 3}}));
    EXPECT_EQ(engine.send(Message::mainRangeIndex).toInt(), 1);
    engine.send(Message::setMultipleCaretEnabled, true);
    EXPECT_TRUE(engine.send(Message::isMultipleCaretEnabled).toBool());
}

// Both carets stand at line ends, 2 and 5, with virtual space behind them. Only the range of type
// 2 may keep that space once it is no longer allowed.
TEST(SelectionMessages, TurningVirtualSpaceOffKeepsRectangles)
{
    HeadlessEngine engine;
    withText(engine, "ab\ncd\n");
    engine.send(Message::setVirtualSpaceAllowed, true);
    EXPECT_TRUE(engine.send(Message::isVirtualSpaceAllowed).toBool());
    engine.send(Message::setSelection, 2, 2);
    engine.send(Message::setRangeCaretSpace, 0, 3);
    engine.send(Message::addSelectionRange, 5, 5);
    engine.send(Message::setRangeCaretSpace, 1, 4);
    engine.send(Message::setRangeType, 1, 2);
    engine.send(Message::setVirtualSpaceAllowed, false);
    // The first range is no rectangle, so its 3 columns of virtual space are dropped.
    EXPECT_EQ(engine.send(Message::rangeCaretSpace, 0).toLongLong(), 0);
    EXPECT_EQ(engine.send(Message::rangeCaretSpace, 1).toLongLong(), 4);
}

TEST(SelectionMessages, StateBytesTravelThroughMessages)
{
    HeadlessEngine engine;
    withText(engine, "0123456789");
    engine.send(Message::setSelection, 2, 1);
    engine.send(Message::addSelectionRange, 8, 6);
    const QByteArray state = engine.send(Message::saveSelectionState).toByteArray();
    // Replaces both ranges by one caret, so the two ranges seen after the restore can only come
    // from the saved bytes.
    engine.send(Message::placeCaret, 0);
    EXPECT_TRUE(engine.send(Message::restoreSelectionState, state).toBool());
    EXPECT_EQ(spans(engine), (std::vector<Span>{{1, 2}, {6, 8}}));
    EXPECT_FALSE(engine.send(Message::restoreSelectionState, QByteArray("garbage")).toBool());
    // Bytes that cannot be read must be refused before anything is changed, so the selection is
    // still the restored one.
    EXPECT_EQ(spans(engine), (std::vector<Span>{{1, 2}, {6, 8}}));
}
