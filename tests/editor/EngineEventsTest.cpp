/*
 * Checks which engine calls put an event into the engine's queue, and what that event carries.
 * Each test makes its own engine and calls a posting or document function directly, with no window
 * involved. Most tests first set subscription bits by message, then read the queue back, clearing
 * it in between so that the counts cover just the calls under test.
 */
#include "document/Document.h"
#include "editor/EditGuard.h"
#include "editor/EngineEvents.h"
#include "editor/EngineMessages.h"
#include "support/HeadlessEngine.h"

#include <gtest/gtest.h>

namespace {
// Bit n of the mask stands for one event kind, so callers pass uint64_t(1) << n. QVariant records
// the exact C++ type, and uint64_t is a different type from qulonglong on some platforms, hence
// the cast.
void subscribe(HeadlessEngine& engine, uint64_t bits)
{
    engine.send(Message::subscribeEvents, QVariant::fromValue(qulonglong(bits)));
}
} // namespace

TEST(EngineEvents, MouseEventsArePostedOnlyForSubscribedKinds)
{
    HeadlessEngine engine;
    const struct
    {
        int type;
        int bit;
    } kinds[] = {{1008, 7},  {1009, 8},  {1010, 9},  {1016, 15}, {1017, 16},
                 {1018, 17}, {1028, 26}, {1029, 27}, {1030, 28}};
    for (const auto& kind : kinds) {
        engine.PostMouseEvent(kind.type, QPointF(1.9, 2.2), 5, 0x04000000);
        EXPECT_TRUE(engine.events().empty()) << kind.type;
        subscribe(engine, uint64_t(1) << kind.bit);
        engine.PostMouseEvent(kind.type, QPointF(1.9, 2.2), 5, 0x04000000);
        ASSERT_EQ(engine.events().size(), 1u) << kind.type;
        const auto& event = static_cast<const SciMouseEvent&>(*engine.events()[0]);
        EXPECT_EQ(int(event.type()), kind.type);
        // The point (1.9, 2.2) arrives as (1, 2): fractions are cut off, where rounding would give
        // x = 2.
        EXPECT_EQ(event.x, 1);
        EXPECT_EQ(event.y, 2);
        EXPECT_EQ(event.position, 5);
        EXPECT_EQ(event.modifiers, 0x04000000);
        // Dropping all bits and emptying the queue lets the next kind start from nothing, so its
        // event can come from its own bit alone.
        engine.send(Message::unsubscribeEvents, QVariant::fromValue(qulonglong(~uint64_t(0))));
        engine.clearEvents();
    }
    // Types without a mouse meaning post nothing, whatever is subscribed.
    subscribe(engine, ~uint64_t(0));
    engine.PostMouseEvent(1019, QPointF(), 0, 0);
    engine.PostMouseEvent(1021, QPointF(), 0, 0);
    EXPECT_TRUE(engine.events().empty());
}

TEST(EngineEvents, DecorationEventNeedsAHighlightAtThePosition)
{
    HeadlessEngine engine;
    engine.document()->InsertText(0, "0123456789", 10);
    subscribe(engine, uint64_t(1) << 8);
    engine.document()->FillHighlightLayer("Find", 0, 10, 0, QByteArray(), false, QByteArray());
    engine.document()->FillHighlightLayer("Mark", 2, 3, 5, "mark.style", false, QByteArray());
    engine.clearEvents();
    // Position 8 is covered by the "Find" fill only, whose value 0 counts as no highlight.
    // Position 3 also lies in the "Mark" fill with value 5, so it posts.
    engine.PostDecorationMouseEvent(1009, QPointF(), 8, 0);
    EXPECT_TRUE(engine.events().empty());
    engine.PostDecorationMouseEvent(1009, QPointF(), 3, 0);
    ASSERT_EQ(engine.events().size(), 1u);
    EXPECT_EQ(static_cast<const SciMouseEvent&>(*engine.events()[0]).position, 3);
}

TEST(EngineEvents, HoverNeedsItsSignalAndGivesMinusOneOutsideTheText)
{
    HeadlessEngine engine;
    engine.document()->InsertText(0, "ab\ncd", 5);
    engine.clearEvents();
    engine.PostHoverEvent(true, 1000, 1000);
    EXPECT_TRUE(engine.events().empty()) << ::testing::PrintToString(engine.eventTypes());
    // The value 3 shifted by 18 sets bits 18 and 19 together, so both the enter and the leave
    // event get through.
    subscribe(engine, uint64_t(3) << 18);
    engine.PostHoverEvent(true, 1000.7, 1000.2);
    engine.PostHoverEvent(false, 9, 20); // second line, second character
    ASSERT_EQ(engine.events().size(), 2u);
    const auto& outside = static_cast<const SciHoverEvent&>(*engine.events()[0]);
    EXPECT_EQ(int(outside.type()), EngineEvent::HoverEnter);
    EXPECT_EQ(outside.x, 1000);
    EXPECT_EQ(outside.position, -1);
    const auto& inside = static_cast<const SciHoverEvent&>(*engine.events()[1]);
    EXPECT_EQ(int(inside.type()), EngineEvent::HoverLeave);
    // In "ab\ncd" the second line starts at 3, after the line feed at 2, so its second character
    // is at 4.
    EXPECT_EQ(inside.position, 4);
}

TEST(EngineEvents, ZoomAndFocusEventsAreAlwaysPosted)
{
    HeadlessEngine engine;
    engine.PostZoomEvent();
    engine.NotifyFocus(true);
    EXPECT_EQ(engine.eventTypes(), (std::vector<int>{EngineEvent::Zoom, EngineEvent::FocusIn}));
}

TEST(EngineEvents, DocumentBroadcastsReachTheQueueUnchanged)
{
    HeadlessEngine engine;
    const SharedEvent event = std::make_shared<SciSchemeChangeEvent>(DocEvent::StylesChanged, 1, 2);
    engine.document()->PostToWatchers(event);
    engine.document()->NotifyWatchers(std::make_shared<SciSchemeChangeEvent>(1043, 0, 0));
    ASSERT_EQ(engine.events().size(), 1u);
    // Compares the shared pointers: the queue holds the very object that was posted. The size of 1
    // shows that the event given to NotifyWatchers was not queued.
    EXPECT_EQ(engine.events()[0], event);
}
