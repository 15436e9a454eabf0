// The widget's 100 ms tick runs only while it has work to do: a caret blinking in a focused view,
// a hover counting down, a held button. A view at rest wakes nobody, and each of those wakes it.
#include "EditorWidgetFixture.h"
#include "editor/EngineMessages.h"

#include <QTest>

#include <gtest/gtest.h>

TEST(TickRest, TickRunsWhileCaretBlinksOrHoverCountsAndStopsAfter)
{
    RecordingEditWatcher watcher;
    watcher.showSized(300, 200);
    EngineQt* engine = watcher.editor->engine();
    const auto resting = [engine] { return QTest::qWaitFor([engine] { return !engine->isTicking(); }, 10000); };

    engine->SetFocusState(true);
    EXPECT_TRUE(engine->isTicking()) << "a focused view blinks its caret";
    QTest::qWait(350);
    EXPECT_TRUE(engine->isTicking()) << "the caret keeps blinking while the view has the focus";
    engine->SetFocusState(false);
    ASSERT_TRUE(resting()) << "a view without the focus shows no blinking caret";

    // Focused again, with the blink off: nothing left for the tick.
    engine->SetFocusState(true);
    watcher.editor->send(Message::setCaretBlink, false);
    ASSERT_TRUE(resting()) << "a caret that does not blink needs no tick";
    watcher.editor->send(Message::setCaretBlink, true);
    EXPECT_TRUE(engine->isTicking()) << "turning the blink on wakes the tick";
    engine->SetFocusState(false);
    ASSERT_TRUE(resting());

    // A pointer that stops over the text counts down to the hover, then the tick rests again.
    watcher.editor->send(Message::setHoverDelayMs, 300);
    engine->MouseMove(QPointF(20, 5), 0);
    EXPECT_TRUE(engine->isTicking()) << "the hover counts down in ticks";
    ASSERT_TRUE(resting());
    EXPECT_TRUE(engine->hoverShown());
}
