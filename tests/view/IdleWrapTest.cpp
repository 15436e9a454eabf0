// Background wrapping in a real editor widget: the host's idle timer runs the display lines'
// incremental wrap steps until every line is wrapped, then stops.
#include "EditorWidgetFixture.h"
#include "editor/EngineMessages.h"

#include "view/DisplayLines.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <string>

TEST(IdleWrap, TheIdleTimerWrapsEveryLineThenStops)
{
    RecordingEditWatcher watcher;
    watcher.showSized(300, 200);
    EngineQt* engine = watcher.editor->engine();
    std::string text;
    for (int i = 0; i < 3000; ++i)
        text += "word " + std::string(size_t(30 + i % 50), 'w') + " more words on a line " + std::to_string(i) + "\n";
    engine->document()->InsertText(0, text.data(), int64_t(text.size()));
    watcher.editor->send(Message::setWrapColumn, 2); // word wrap, set up at the next paint
    QElapsedTimer clock;
    clock.start();
    while (!engine->isIdling() && clock.elapsed() < 2000)
        QCoreApplication::processEvents();
    ASSERT_TRUE(engine->isIdling()) << "the lines off screen wrap in the background";
    EXPECT_FALSE(engine->displayLines().rewrapDone());

    clock.restart();
    while (engine->isIdling() && clock.elapsed() < 10000)
        QCoreApplication::processEvents();
    EXPECT_FALSE(engine->isIdling());
    EXPECT_TRUE(engine->displayLines().rewrapDone());
    EXPECT_GT(engine->displayLines().lineCount(), engine->document()->Lines());
    const int64_t last = engine->displayLines().lineCount() - 1;
    EXPECT_TRUE(engine->displayLines().lineIsWrapped(last));
}
