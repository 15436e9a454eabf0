// Wrapping and painting a screen of word-wrapped paragraphs in right-to-left scripts, and a
// screen of emoji-heavy lines, beside the same screen of wrapped ASCII, in one run, on a view of
// 200 columns by 60 rows. Each step wraps the screen's lines anew (as after a resize or a change
// of font) and paints it; each is timed on its own, so that the 99th percentile comes out of the
// same run as the mean.
#include "LayoutBenchSetup.h"
#include "editor/EngineMessages.h"

#include "view/DisplayLines.h"
#include "view/ScrollState.h"
#include "view/ViewStyle.h"

#include <QImage>

#include <string>

#include <benchmark/benchmark.h>

namespace {

enum class Script { Ascii, RightToLeft, Emoji };

// Paragraphs of about three rows each, every one a little different from the others.
std::string paragraphs(Script script)
{
    static const char* const rightToLeft[] = {
        "ירושלים היא עיר עתיקה בהרי יהודה ובה שכונות רבות ושווקים צבעוניים ",
        "القدس مدينة قديمة في جبال فلسطين وفيها أسواق كثيرة ومبان تاريخية جميلة ",
        "the 2 words (שלום, مرحبا) in a Latin sentence ",
    };
    static const char* const emoji[] = {
        "ok \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD ",
        "\xF0\x9F\x8F\xB3\xEF\xB8\x8F\xE2\x80\x8D\xF0\x9F\x8C\x88 pride ",
        "\xF0\x9F\xA4\xB7\xE2\x80\x8D\xE2\x99\x80\xEF\xB8\x8F ",
        "\xE2\x9D\xA4\xEF\xB8\x8F 1\xEF\xB8\x8F\xE2\x83\xA3 #\xEF\xB8\x8F\xE2\x83\xA3 ",
        "\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5 \xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7 ",
    };
    std::string text;
    for (int paragraph = 0; paragraph < ScreenRows; ++paragraph) {
        std::string line = "[" + std::to_string(paragraph) + "] ";
        for (int piece = paragraph; line.size() < size_t(script == Script::Ascii ? 3 * ScreenColumns : 5 * ScreenColumns); ++piece)
            line += script == Script::Ascii ? "plain ascii words " : script == Script::RightToLeft ? rightToLeft[piece % 3]
                                                                                                  : emoji[piece % 5];
        text += line + "\n";
    }
    return text;
}

struct WrappedScreenView : LayoutBenchEngine
{
    explicit WrappedScreenView(Script script) : LayoutBenchEngine(paragraphs(script))
    {
        ViewStyle& view = engine->viewStyle();
        const QRectF client(0, 0, engine->TextStart() + ScreenColumns * view.spaceWidth, ScreenRows * engine->LineHeight());
        image = QImage(client.size().toSize(), QImage::Format_RGB32);
        engine->setClientRectangle(client);
        engine->send(Message::setBufferedDraw, false);
        engine->send(Message::setWrapMode, qlonglong(DisplayLines::WordWrap));
        engine->SetupWrap();
        engine->SetFocusState(true);
        engine->SetEmptySelection(SelectionPosition(engine->document()->LineStart(3) + 10));
        engine->scrollState().updateScrollBars();
    }
    void wrapAndPaint()
    {
        engine->displayLines().invalidateWrap(-1, -1);
        engine->WrapScreenLines(0, ScreenRows);
        paintOnto(*engine, image, QStringLiteral("wrapped-screen"));
    }
    QImage image;
};

void wrapAndPaintScreen(benchmark::State& state, Script script)
{
    WrappedScreenView view(script);
    view.wrapAndPaint();
    timeEachStep(state, [&] { view.wrapAndPaint(); });
}

void WrappedAsciiScreen(benchmark::State& state) { wrapAndPaintScreen(state, Script::Ascii); }
void WrappedRightToLeftScreen(benchmark::State& state) { wrapAndPaintScreen(state, Script::RightToLeft); }
void WrappedEmojiScreen(benchmark::State& state) { wrapAndPaintScreen(state, Script::Emoji); }

} // namespace

BENCHMARK(WrappedAsciiScreen)->Unit(benchmark::kMillisecond);
BENCHMARK(WrappedRightToLeftScreen)->Unit(benchmark::kMillisecond);
BENCHMARK(WrappedEmojiScreen)->Unit(benchmark::kMillisecond);
