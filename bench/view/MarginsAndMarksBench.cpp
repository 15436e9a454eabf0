// The scroll bar's marks picture for a million lines, the margins' share of a full repaint, and
// the scroll bar's text preview.
//
// Peers, in the same binary: a marks picture drawn line by line (one change lookup and one
// rectangle per changed line and per mark, no grouping), the text lines of the same repaint
// without their margins, and a plain fill of a pixmap of the preview's size.
#include "LayoutBenchSetup.h"
#include "document/LineChangeStates.h"
#include "editor/EngineMessages.h"
#include "view/DisplayLines.h"
#include "view/LinePainter.h"
#include "view/MarginPainter.h"
#include "view/ScrollMarks.h"
#include "view/SurfaceImpl.h"
#include "view/ViewStyle.h"

#include <QPainter>
#include <QPixmap>
#include <QVariantList>
#include <QVariantMap>

#include <benchmark/benchmark.h>

namespace {

constexpr int MillionLines = 1000000;
const QSizeF Groove(15, 1000);

// A million lines, every one changed and saved (the slowest case for the change column), and
// 100,000 marked places.
struct MarksFixture
{
    MarksFixture() : engine(repeated("line\n", size_t(MillionLines) * 5))
    {
        Document& document = *engine.engine->document();
        document.MarkAllLinesSaved();
        QVariantList positions;
        for (int i = 0; i < 100000; ++i)
            positions.append(qlonglong(int64_t(i) * 50));
        document.SetScrollbarMarks(QStringLiteral("found"), QStringLiteral("grep.match"), positions);
    }
    LayoutBenchEngine engine;
};

MarksFixture& marksFixture()
{
    static MarksFixture fixture;
    return fixture;
}

void MarksPixmap(benchmark::State& state)
{
    HeadlessEngine& engine = *marksFixture().engine.engine;
    for (auto _ : state)
        benchmark::DoNotOptimize(engine.send(Message::marksPixmap, Groove));
}
BENCHMARK(MarksPixmap)->Unit(benchmark::kMillisecond);

void MarksPixmapLineByLinePeer(benchmark::State& state)
{
    HeadlessEngine& engine = *marksFixture().engine.engine;
    Document& document = *engine.document();
    DisplayLines& lines = engine.displayLines();
    const int64_t n = lines.lineCount();
    for (auto _ : state) {
        QPixmap pixmap(Groove.toSize());
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        const double h = std::max(3.0, Groove.height() / double(n));
        for (int64_t line = 0; line < n; ++line) {
            const uint8_t value = document.lineStates->ValueAt(lines.docLineFromDisplay(line));
            if ((value & 3) != LineChangeStates::Saved)
                painter.fillRect(QRectF(0, Groove.height() * double(line) / double(n), 5, h), Qt::green);
        }
        for (int i = 0; i < 100000; ++i) {
            const int64_t line = lines.lineFromPosition(int64_t(i) * 50);
            painter.fillRect(QRectF(10, Groove.height() * double(line) / double(n), 5, h), Qt::blue);
        }
    }
}
BENCHMARK(MarksPixmapLineByLinePeer)->Unit(benchmark::kMillisecond);

// 55 lines with a number margin with change bars, a fold margin and a symbol margin.
struct RepaintFixture
{
    RepaintFixture() : engine(repeated("int value = compute(first, second); // a comment\n", 50 * 2000))
    {
        HeadlessEngine& e = *engine.engine;
        e.setClientRectangle(QRectF(0, 0, 900, 55 * e.LineHeight()));
        e.send(Message::setMargin,
               QVariantMap{
                   {"name", "numbers"}, {"type", "number"}, {"width", 48}, {"trackChange", true}, {"visible", true}});
        e.send(Message::setMargin,
               QVariantMap{{"name", "symbols"}, {"type", "symbol"}, {"width", 16}, {"visible", true}});
        e.send(Message::setMargin, QVariantMap{{"name", "folds"}, {"type", "fold"}, {"width", 14}, {"visible", true}});
        e.document()->MarkerAdd(3, 1);
        e.RefreshStyles();
        surface.initPixmap(900, int(55 * e.LineHeight()), true);
    }
    LayoutBenchEngine engine;
    SurfaceImpl surface;
};

void MarginsOf55Lines(benchmark::State& state)
{
    RepaintFixture fixture;
    HeadlessEngine& engine = *fixture.engine.engine;
    const QRectF area(0, 0, 900, 55 * engine.LineHeight());
    for (auto _ : state)
        MarginPainter(engine).paintMargins(fixture.surface, area);
}
BENCHMARK(MarginsOf55Lines)->Unit(benchmark::kMicrosecond);

void TextOf55LinesPeer(benchmark::State& state)
{
    RepaintFixture fixture;
    HeadlessEngine& engine = *fixture.engine.engine;
    const double lineHeight = engine.LineHeight();
    const double start = engine.TextStart();
    for (auto _ : state)
        for (int line = 0; line < 55; ++line)
            engine.linePainter().paintLine(fixture.surface, line, QRectF(start, line * lineHeight, 900 - start, lineHeight));
    engine.linePainter().linesPainted.clear();
}
BENCHMARK(TextOf55LinesPeer)->Unit(benchmark::kMicrosecond);

void Preview16Lines(benchmark::State& state)
{
    RepaintFixture fixture;
    HeadlessEngine& engine = *fixture.engine.engine;
    for (auto _ : state) {
        benchmark::DoNotOptimize(engine.send(Message::previewPixmap, 0.5));
        engine.linePainter().linesPainted.clear();
    }
}
BENCHMARK(Preview16Lines)->Unit(benchmark::kMillisecond);

void PreviewSizedFillPeer(benchmark::State& state)
{
    RepaintFixture fixture;
    HeadlessEngine& engine = *fixture.engine.engine;
    const QSize size(900, int(16 * engine.LineHeight()));
    for (auto _ : state) {
        QPixmap pixmap(size);
        pixmap.fill(Qt::white);
        benchmark::DoNotOptimize(pixmap);
    }
}
BENCHMARK(PreviewSizedFillPeer)->Unit(benchmark::kMillisecond);

} // namespace
