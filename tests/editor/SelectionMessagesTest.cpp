#include "document/Document.h"
#include "support/HeadlessEngine.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Span = std::pair<int64_t, int64_t>; // anchor, caret

std::vector<Span> spans(HeadlessEngine& engine)
{
    std::vector<Span> out;
    const int count = engine.send(2570).toInt();
    for (int i = 0; i < count; ++i)
        out.emplace_back(engine.send(2579, i).toLongLong(), engine.send(2577, i).toLongLong());
    return out;
}

HeadlessEngine& withText(HeadlessEngine& engine, const std::string& text)
{
    engine.document()->InsertText(0, text.data(), int64_t(text.size()));
    return engine;
}

} // namespace

TEST(SelectionMessages, SetSelectionTreatsNegativeEnds)
{
    HeadlessEngine engine;
    withText(engine, "0123456789abcdef");
    engine.send(2160, -1, 10);
    EXPECT_EQ(spans(engine), (std::vector<Span>{{10, 10}})) << "a negative anchor means the caret";
    engine.send(2160, 3, -1);
    EXPECT_EQ(spans(engine), (std::vector<Span>{{3, 16}})) << "a negative caret means the document end";
    EXPECT_EQ(engine.send(2593, 0).toInt(), 1);
    engine.send(2160, 50, 60);
    EXPECT_EQ(spans(engine), (std::vector<Span>{{16, 16}})) << "positions are clamped into the document";
    engine.send(2556, 4);
    EXPECT_EQ(spans(engine), (std::vector<Span>{{4, 4}}));
    EXPECT_TRUE(engine.send(2650).toBool());
}

TEST(SelectionMessages, RangesAreAddressedByIndex)
{
    HeadlessEngine engine;
    withText(engine, "0123456789abcdefghij");
    engine.send(2572, 2, 1);
    engine.send(2573, 6, 5);
    engine.send(2573, 12, 10);
    EXPECT_EQ(engine.send(2570).toInt(), 3);
    EXPECT_EQ(engine.send(2575).toInt(), 2);
    engine.send(2574, 1);
    EXPECT_EQ(engine.send(2575).toInt(), 1);
    engine.send(2574, 9);
    EXPECT_EQ(engine.send(2575).toInt(), 1) << "an index past the ranges is ignored";

    engine.send(2576, 5, 14);
    EXPECT_EQ(engine.send(2577, 2).toLongLong(), 14) << "an index past the end writes the last range";
    engine.send(2578, -1, 4);
    EXPECT_EQ(engine.send(2579, 1).toLongLong(), 4) << "a negative index is the main range";
    engine.send(2578, QVariant(QStringLiteral("main")), 3);
    EXPECT_EQ(engine.send(2579, 1).toLongLong(), 3) << "an index that is no integer is the main range";
    EXPECT_EQ(engine.send(2585, 1).toLongLong(), 3);
    EXPECT_EQ(engine.send(2587, 1).toLongLong(), 6);
    engine.send(2586, 1, 8);
    EXPECT_EQ(engine.send(2577, 1).toLongLong(), 8) << "the end is the caret of a forward range";
    engine.send(2580, 0, 4);
    EXPECT_EQ(engine.send(2581, 0).toLongLong(), 4);
    engine.send(2592, 0, 6);
    EXPECT_EQ(engine.send(2593, 0).toInt(), 2) << "the type keeps its low two bits";
}

TEST(SelectionMessages, CommandsOnAllRanges)
{
    HeadlessEngine engine;
    withText(engine, "aaaa\nbbbb\ncccc\ndddd");
    engine.send(2572, 1, 1);
    engine.send(2573, 6, 6);
    engine.send(2573, 11, 11);
    engine.send(2573, 16, 16);
    EXPECT_EQ(engine.send(2575).toInt(), 3);
    engine.send(20173);
    EXPECT_EQ(engine.send(2575).toInt(), 0);
    engine.send(20174);
    EXPECT_EQ(engine.send(2575).toInt(), 3);

    engine.send(2574, 1);
    engine.send(20176, 0);
    EXPECT_EQ(spans(engine), (std::vector<Span>{{1, 1}, {11, 11}, {16, 16}})) << "0 drops the main range";

    engine.send(20228);
    EXPECT_EQ(engine.send(2570).toInt(), 1);

    engine.send(2572, 8, 2);
    engine.send(20181);
    EXPECT_EQ(spans(engine), (std::vector<Span>{{8, 2}}));
    engine.send(20178);
    EXPECT_EQ(spans(engine), (std::vector<Span>{{2, 4}, {5, 8}}));
    engine.send(20177);
    EXPECT_EQ(spans(engine), (std::vector<Span>{{4, 4}, {8, 8}}));
    EXPECT_FALSE(engine.send(20172).toBool());
    engine.send(20179);
    EXPECT_EQ(spans(engine), (std::vector<Span>{{0, 4}, {4, 8}, {8, 19}}));
    engine.send(20180);
    EXPECT_EQ(engine.send(2593, 0).toInt(), 2);
    engine.send(20180);
    EXPECT_EQ(engine.send(2593, 0).toInt(), 1);
}

TEST(SelectionMessages, LockingAddsAFreshMainGroup)
{
    HeadlessEngine engine;
    withText(engine, "0123456789");
    engine.send(2572, 3, 1);
    engine.send(20175);
    EXPECT_FALSE(engine.send(20170).toBool());
    EXPECT_EQ(spans(engine), (std::vector<Span>{{1, 3}, {3, 3}}));
    EXPECT_EQ(engine.send(2575).toInt(), 1);
    engine.send(20171, true);
    EXPECT_TRUE(engine.send(20170).toBool());
}

TEST(SelectionMessages, TurningVirtualSpaceOffKeepsRectangles)
{
    HeadlessEngine engine;
    withText(engine, "ab\ncd\n");
    engine.send(2596, true);
    EXPECT_TRUE(engine.send(2597).toBool());
    engine.send(2572, 2, 2);
    engine.send(2580, 0, 3);
    engine.send(2573, 5, 5);
    engine.send(2580, 1, 4);
    engine.send(2592, 1, 2);
    engine.send(2596, false);
    EXPECT_EQ(engine.send(2581, 0).toLongLong(), 0);
    EXPECT_EQ(engine.send(2581, 1).toLongLong(), 4);
}

TEST(SelectionMessages, StateBytesTravelThroughMessages)
{
    HeadlessEngine engine;
    withText(engine, "0123456789");
    engine.send(2572, 2, 1);
    engine.send(2573, 8, 6);
    const QByteArray state = engine.send(20200).toByteArray();
    engine.send(2556, 0);
    EXPECT_TRUE(engine.send(20201, state).toBool());
    EXPECT_EQ(spans(engine), (std::vector<Span>{{1, 2}, {6, 8}}));
    EXPECT_FALSE(engine.send(20201, QByteArray("garbage")).toBool());
    EXPECT_EQ(spans(engine), (std::vector<Span>{{1, 2}, {6, 8}}));
}
