#pragma once
// An engine over the shipped default theme on the offscreen platform, for the layout benchmarks.
#include "editor/EngineMessages.h"
#include "theme/Theme.h"
#include "document/Document.h"
#include "editor/EngineTypes.h"
#include "support/HeadlessEngine.h"
#include "support/SourceTree.h"
#include "view/SurfaceImpl.h"

#include "bench/editor/BenchApplication.h"

#include <QImage>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

// Makes the application before any member that needs fonts.
struct LayoutBenchApplication
{
    LayoutBenchApplication() { ensureApplication(); }
};

struct LayoutBenchEngine : LayoutBenchApplication
{
    explicit LayoutBenchEngine(const std::string& text)
    {
        theme.load(sourceTreePath(QStringLiteral("resources/Global/Themes/Default/scheme.theme")));
        engine = std::make_unique<HeadlessEngine>();
        engine->send(Message::setTheme, QVariant::fromValue(ThemeRef{&theme}));
        engine->document()->SetCollectingUndo(false);
        engine->document()->InsertText(0, text.data(), int64_t(text.size()));
        engine->RefreshStyles();
    }
    Theme theme;
    std::unique_ptr<HeadlessEngine> engine;
};

// The screen the screen-sized paint benchmarks fill: 200 columns by 60 rows.
constexpr int ScreenColumns = 200;
constexpr int ScreenRows = 60;

// count bytes of repeated piece.
inline std::string repeated(const std::string& piece, size_t count)
{
    std::string text;
    text.reserve(count + piece.size());
    while (text.size() < count)
        text += piece;
    text.resize(count);
    return text;
}

// A full repaint of the engine's client area onto image; the frame is saved for comparing
// pictures before and after a change to the painting when VELM_PAINT_DUMP names a file prefix.
inline void paintOnto(HeadlessEngine& engine, QImage& image, const QString& frameName)
{
    SurfaceImpl surface;
    surface.initOnDevice(&image, nullptr);
    engine.Paint(&surface, engine.ClientRectangle());
    surface.release();
    if (qEnvironmentVariableIsSet("VELM_PAINT_DUMP"))
        image.save(qEnvironmentVariable("VELM_PAINT_DUMP") + frameName + QStringLiteral(".png"));
}

// Runs step once per iteration, each timed on its own, so that the counters give the 99th
// percentile ("p99_ms") and the mean ("mean_ms") of the same run.
template <typename Step>
void timeEachStep(benchmark::State& state, Step step)
{
    std::vector<double> milliseconds;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        step();
        milliseconds.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(milliseconds.begin(), milliseconds.end());
    if (milliseconds.empty())
        return;
    state.counters["p99_ms"] = milliseconds[std::min(milliseconds.size() - 1, size_t(double(milliseconds.size()) * 0.99))];
    double total = 0;
    for (const double ms : milliseconds)
        total += ms;
    state.counters["mean_ms"] = total / double(milliseconds.size());
}
