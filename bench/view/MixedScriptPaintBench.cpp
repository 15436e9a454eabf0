// Painting a screen of mixed-script lines (Latin, Arabic, CJK and emoji sequences) beside the
// same screen of ASCII, in one run, on a view of 200 columns by 60 rows. Each paint is timed on
// its own, so that the 99th percentile comes out of the same run as the mean.
#include "LayoutBenchSetup.h"
#include "editor/EngineMessages.h"

#include "view/ScrollState.h"
#include "view/ViewStyle.h"

#include <QImage>

#include <string>

#include <benchmark/benchmark.h>

namespace {

// A screenful of lines, each line a little different so that no line is a repeat of another.
std::string mixedScreenText(bool mixed)
{
    static const char* const mixedPieces[] = {
        "Latin text ",
        "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 \xD8\xA8\xD8\xA7\xD9\x84\xD8\xB9\xD8\xA7\xD9\x84\xD9\x85 ",
        "\xE4\xBD\xA0\xE5\xA5\xBD\xE4\xB8\x96\xE7\x95\x8C ",
        "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x9A\x80 \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD ",
    };
    std::string text;
    for (int row = 0; row < ScreenRows * 2; ++row) {
        std::string line = std::to_string(row) + " ";
        for (int piece = row; line.size() < size_t(mixed ? 2 * ScreenColumns : ScreenColumns); ++piece)
            line += mixed ? mixedPieces[piece % 4] : "plain ascii ";
        text += line + "\n";
    }
    return text;
}

struct MixedScreenView : LayoutBenchEngine
{
    explicit MixedScreenView(bool mixed) : LayoutBenchEngine(mixedScreenText(mixed))
    {
        ViewStyle& view = engine->viewStyle();
        const QRectF client(0, 0, engine->TextStart() + ScreenColumns * view.spaceWidth, ScreenRows * engine->LineHeight());
        image = QImage(client.size().toSize(), QImage::Format_RGB32);
        engine->setClientRectangle(client);
        engine->send(Message::setBufferedDraw, false);
        engine->SetFocusState(true);
        engine->SetEmptySelection(SelectionPosition(engine->document()->LineStart(3) + 10));
        engine->scrollState().updateScrollBars();
    }
    void paint() { paintOnto(*engine, image, QStringLiteral("mixed-screen")); }
    QImage image;
};

// Full repaints of the screen; the counters give the 99th percentile and the mean in ms.
void paintMixedScreen(benchmark::State& state, bool mixed)
{
    MixedScreenView view(mixed);
    view.paint();
    timeEachStep(state, [&] { view.paint(); });
}

void MixedScriptScreen(benchmark::State& state) { paintMixedScreen(state, true); }
void AsciiScreen(benchmark::State& state) { paintMixedScreen(state, false); }

} // namespace

BENCHMARK(AsciiScreen)->Unit(benchmark::kMillisecond);
BENCHMARK(MixedScriptScreen)->Unit(benchmark::kMillisecond);
