/*
 * Exercises the queue that carries engine events to the watcher. Most tests hand events to
 * PostEvent, drain the watcher, and compare the strings from takeCalls with the calls expected;
 * one works on the bare queue to see what post returns. Delivery happens in drain, so recorded
 * calls are checked after it. The last test posts from two threads while its own thread drains.
 */
#include "EditorWidgetFixture.h"
#include "editor/EngineMessages.h"

#include "document/DocumentEvents.h"
#include "editor/EngineEvents.h"
#include "editor/CompletionEvents.h"
#include "view/EngineEventQueue.h"
#include "view/SciScrollbar.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

SharedEvent focus(bool in) { return std::make_shared<SciFocusEvent>(in); }
// The single 1 lands right behind the position in the recorded call, so textChange(2) reads
// "textChanged 2 1 0 0".
SharedEvent textChange(int64_t position) { return std::make_shared<SciTextChangeEvent>(position, 0, 0, 1, 0); }
SharedEvent saveState(bool dirty) { return std::make_shared<SciSaveStateChangeEvent>(dirty); }

} // namespace

// A newer event of a coalescing kind drops the waiting one and keeps its own, later place:
// focus-out, text change, focus-out, focus-out leaves the text change followed by one focus-out.
// Text changes must not merge, because each carries the position of a separate edit.
TEST(EngineEventQueue, DrainKeepsTheNewestOfACoalescedKindInItsPlace)
{
    const struct
    {
        const char* name;
        std::vector<SharedEvent> posted;
        QStringList drained;
    } cases[] = {
        {"focus-out bursts around a text change",
         {focus(false), textChange(1), focus(false), focus(false)},
         {"textChanged 1 1 0 0", "focusOut"}},
        {"two text changes both arrive, in order", {textChange(1), textChange(2)},
         {"textChanged 1 1 0 0", "textChanged 2 1 0 0"}},
        {"save states coalesce by kind, not by value", {saveState(true), saveState(false)}, {"saveState 0"}},
        {"focus in and out are different kinds", {focus(true), focus(false), focus(true)}, {"focusOut", "focusIn"}},
        {"a kind without an operation reaches onEvent",
         {std::make_shared<SciMarginChangeEvent>(DocEvent::ChangeMarksCleared, -1)}, {"event 1025"}},
        {"mouse records carry point, position and modifiers",
         {std::make_shared<SciMouseEvent>(EngineEvent::MousePressed, int(Qt::ShiftModifier), 3, 4, 17),
          std::make_shared<SciMouseEvent>(EngineEvent::HotSpotReleased, 0, 5, 6, 18)},
         {"mousePressed 3,4 17 2000000", "hotSpotReleased 5,6 18"}},
        {"a user list is not the completer",
         {std::make_shared<SciCompleterEvent>(1005, 3, 7, "word"),
          std::make_shared<SciCompleterEvent>(1005, 0, 9, "other"),
          std::make_shared<SciCompleterEvent>(1003, 2)},
         {"userListSelected 3 7 word", "completerSelected 9 other", "userListCancelled 2"}},
    };
    for (const auto& c : cases) {
        // A new watcher for each row keeps records and queued events of one case out of the next.
        RecordingEditWatcher watcher;
        for (const SharedEvent& event : c.posted)
            watcher.editor->engine()->PostEvent(event);
        watcher.drain();
        EXPECT_EQ(watcher.takeCalls(), c.drained) << c.name;
        EXPECT_EQ(watcher.editor->engine()->eventQueue().size(), 0) << c.name;
    }
}

TEST(EngineEventQueue, MarksEventsRestartTheMarksTimerWithoutAWatcherCall)
{
    RecordingEditWatcher watcher;
    QTimer* timer = watcher.editor->verticalBar()->marksTimer();
    // The timer has to be idle here, or finding it active after the drain would prove nothing.
    EXPECT_FALSE(timer->isActive());
    watcher.editor->engine()->PostEvent(std::make_shared<SciScrollbarMarkEvent>(DocEvent::ScrollbarMarksSet));
    watcher.drain();
    EXPECT_TRUE(watcher.takeCalls().isEmpty());
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 250);
}

TEST(EngineEventQueue, OnlyTheFirstPostOfABurstNotifies)
{
    EngineEventQueue queue;
    EXPECT_TRUE(queue.post(focus(true)));
    EXPECT_FALSE(queue.post(textChange(0)));
    // This post replaces the focus-in already waiting, so three posts leave two events for take.
    EXPECT_FALSE(queue.post(focus(true)));
    EXPECT_EQ(queue.take().size(), 2);
    EXPECT_TRUE(queue.post(focus(true))) << "empty again after a take";
}

TEST(EngineEventQueue, RealEditsReachTheWatcherThroughTheQueue)
{
    RecordingEditWatcher watcher;
    // The cast widens 1 before the shift, since bit 40 does not fit a 32-bit int.
    watcher.editor->send(Message::subscribeEvents, qulonglong(1) << 40); // text changes
    watcher.editor->send(Message::insertBytesHere, QByteArray("abc"), qlonglong(3));
    watcher.drain();
    const QStringList calls = watcher.takeCalls();
    // Other calls may be recorded too, so the test looks for this one: position 0, three bytes
    // inserted.
    EXPECT_TRUE(calls.contains("textChanged 0 3 0 0")) << calls.join(" | ").toStdString();
    EXPECT_TRUE(calls.contains("saveState 1")) << calls.join(" | ").toStdString();
}

TEST(EngineEventQueue, TwoThreadsPostingDuringDrainsLoseNothing)
{
    constexpr int PerThread = 100000;
    RecordingEditWatcher watcher;
    EngineQt* engine = watcher.editor->engine();
    // Set to 2 before either thread starts, so the drain loop cannot end before a producer has
    // begun.
    std::atomic<int> running{2};
    auto producer = [&](int base) {
        for (int i = 0; i < PerThread; ++i)
            engine->PostEvent(textChange(base + i));
        // Counted down after the last post, so zero means that both threads have queued
        // everything.
        --running;
    };
    std::thread first(producer, 0);
    std::thread second(producer, PerThread);
    // Drain on this (the GUI) thread while they post; count what the watcher receives.
    int received = 0;
    int64_t lastOfFirst = -1;
    int64_t lastOfSecond = -1;
    bool ordered = true;
    auto collect = [&] {
        for (const QString& call : watcher.takeCalls()) {
            const int64_t position = call.section(' ', 1, 1).toLongLong();
            int64_t& last = position < PerThread ? lastOfFirst : lastOfSecond;
            // The strict comparison also catches a record delivered twice, and one failure keeps
            // the flag false. Positions below 100000 belong to the first thread, the rest to the
            // second.
            ordered = ordered && position > last;
            last = position;
            ++received;
        }
    };
    while (running.load() > 0) {
        watcher.drain();
        collect();
    }
    first.join();
    second.join();
    // The loop can end with events posted after its last drain; this one picks them up.
    watcher.drain();
    collect();
    EXPECT_EQ(received, 2 * PerThread);
    EXPECT_TRUE(ordered) << "each thread's records arrive in the order it posted them";
    EXPECT_EQ(engine->eventQueue().size(), 0);
}
