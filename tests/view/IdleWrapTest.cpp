// Background wrapping in a real editor widget: the host's idle timer runs the display lines'
// incremental wrap steps until every line is wrapped, then stops.
#include "EditorWidgetFixture.h"
#include "support/PaintCount.h"
#include "editor/EngineMessages.h"

#include "view/DisplayLines.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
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

namespace {

// Runs the event loop until background wrapping has stopped, or gives up after many turns.
bool idleTimerStops(EngineQt* engine)
{
    QElapsedTimer clock;
    clock.start();
    while (engine->isIdling() && clock.elapsed() < 20000)
        QCoreApplication::processEvents();
    return !engine->isIdling();
}

// Whether the widget comes to rest: a paint that asks for another paint every time keeps the
// event loop spinning as surely as a timer does.
bool paintsComeToRest(PaintCount& count)
{
    for (int turn = 0; turn < 50; ++turn) {
        const int before = count.paints;
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        if (count.paints == before)
            return true;
    }
    return false;
}

std::string randomText(std::mt19937& random)
{
    static const char* pieces[] = {"word ", "x", "\n", "\r\n", "    ", "longer_identifier_name ", "\t", "a.b(c); "};
    std::string text;
    const int count = int(random() % 40);
    for (int i = 0; i < count; ++i)
        text += pieces[random() % (sizeof pieces / sizeof *pieces)];
    if (random() % 4 == 0)
        text += std::string(size_t(random() % 400), 'q');
    return text;
}

} // namespace

// A timer or a paint that re-arms itself keeps a core busy while the program looks idle:
// whatever mix of edits, folds, widths and wrap modes comes first, the background wrap ends and
// the painting stops.
TEST(IdleWrap, WrappingAndPaintingStopAfterAnyMixOfEditsFoldsWidthsAndModes)
{
    for (unsigned seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 random(seed);
        RecordingEditWatcher watcher;
        watcher.showSized(260, 160);
        EngineQt* engine = watcher.editor->engine();
        PaintCount painted(watcher.editor->viewport());
        std::string start;
        for (int line = 0; line < 8000; ++line)
            start += randomText(random) + "\n";
        engine->document()->InsertText(0, start.data(), int64_t(start.size()));
        for (int step = 0; step < 60; ++step) {
            Document* document = engine->document();
            const int64_t length = document->Length();
            const auto at = [&] { return length ? int64_t(random() % uint64_t(length + 1)) : int64_t(0); };
            switch (random() % 8) {
            case 0:
            case 1: {
                const std::string text = randomText(random);
                document->InsertText(at(), text.data(), int64_t(text.size()));
                break;
            }
            case 2: {
                const int64_t from = at();
                document->DeleteChars(from, std::min<int64_t>(length - from, int64_t(random() % 200)));
                break;
            }
            case 3:
                watcher.editor->send(Message::setWrapColumn, int(random() % 3));
                break;
            case 4: {
                int64_t from = at();
                int64_t to = at();
                if (from > to)
                    std::swap(from, to);
                watcher.editor->send(random() % 2 ? Message::foldRange : Message::unfoldRange, qlonglong(from), qlonglong(to));
                break;
            }
            case 5:
                watcher.editor->resize(int(random() % 400), 160);
                break;
            case 6:
                if (random() % 30 == 0)
                    document->DeleteChars(0, length);
                break;
            default:
                watcher.editor->setVisible(random() % 4 != 0);
                break;
            }
            QCoreApplication::processEvents();
            // Most steps come while the background wrap is still under way.
            if (random() % 4 == 0) {
                ASSERT_TRUE(idleTimerStops(engine)) << "step " << step;
                ASSERT_TRUE(paintsComeToRest(painted)) << "step " << step;
            }
        }
        ASSERT_TRUE(idleTimerStops(engine));
        ASSERT_TRUE(paintsComeToRest(painted));
    }
}

// Text changed below the screen after the background wrap ended unwraps lines there that no
// paint reaches: the background wrap must come back for them, as a terminal dropping its oldest
// lines or colouring text off screen needs.
TEST(IdleWrap, ChangesBelowTheScreenWrapInTheBackground)
{
    const struct {
        const char* change;
        void (*apply)(Document& document, int64_t lineStart);
        bool addsLines;
    } changes[] = {
        {"text inserted", [](Document& document, int64_t lineStart) {
            const std::string wide(200, 'w');
            document.InsertText(lineStart, wide.data(), int64_t(wide.size()));
        }, true},
        {"attributes set", [](Document& document, int64_t lineStart) {
            document.SetAttributes(lineStart, 3, 0x80); // reverse video
        }, false},
    };
    for (const auto& row : changes) {
        SCOPED_TRACE(row.change);
        RecordingEditWatcher watcher;
        watcher.showSized(300, 120);
        EngineQt* engine = watcher.editor->engine();
        Document* document = engine->document();
        std::string text;
        for (int i = 0; i < 400; ++i)
            text += std::string(size_t(1 + i % 12), 'a') + "\n";
        document->InsertText(0, text.data(), int64_t(text.size()));
        watcher.editor->send(Message::setWrapColumn, 1); // character wrap
        QElapsedTimer clock;
        clock.start();
        while (!engine->displayLines().rewrapDone() && clock.elapsed() < 10000)
            QCoreApplication::processEvents();
        ASSERT_TRUE(engine->displayLines().rewrapDone());
        ASSERT_FALSE(engine->isIdling());
        const int64_t before = engine->displayLines().lineCount();

        row.apply(*document, document->LineStart(20));
        clock.restart();
        while (!engine->displayLines().rewrapDone() && clock.elapsed() < 10000)
            QCoreApplication::processEvents();
        EXPECT_TRUE(engine->displayLines().rewrapDone()) << "cursor " << engine->displayLines().rewrapCursor();
        EXPECT_TRUE(idleTimerStops(engine));
        if (row.addsLines) {
            EXPECT_GT(engine->displayLines().lineCount(), before);
        }
    }
}
