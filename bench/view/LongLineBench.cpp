// Keys typed, caret moves, a repaint and the caret's column at the start, the middle and the end
// of a 512 MiB line without a line end, held in the large-file store, with wrapping off and on.
// The peer, in the same run: the same work in a 100-byte line (also in the large-file store, so
// that only the line's length differs). p50 and p99 of each sample in milliseconds, the goal a
// p99 of at most 16 ms in the long line; max_ms is mostly the first sample, which measures or
// counts the line once. The files are made in a temporary folder when the first benchmark needs
// them and removed when the program ends.
#include "LayoutBenchSetup.h"
#include "bench/editor/LargeFileStoreDocument.h"
#include "editor/CaretMover.h"
#include "view/DisplayLines.h"

#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

// A namespace of its own: the benchmarks of this folder compile in batches that share file-local names.
namespace longline {

constexpr int64_t LongLineBytes = int64_t(512) << 20;
constexpr int64_t ShortLineBytes = 100;

enum class Where { Start, Middle, End };

// One view over one single-line file; the engine goes before the file's folder.
struct LongLineView : LayoutBenchApplication
{
    explicit LongLineView(int64_t bytes)
    {
        // Words and blanks, so that word wrap finds its breaks as in prose.
        std::string block = repeated("The quick brown fox jumps over the lazy dog, again and again. ", size_t(16) << 20);
        document = largeFileStoreDocument(bytes, folder.filePath(QStringLiteral("line.txt")), block);
        if (!document)
            return;
        theme.load(sourceTreePath(QStringLiteral("resources/Global/Themes/Default/scheme.theme")));
        engine = std::make_unique<HeadlessEngine>();
        engine->send(Message::setTheme, QVariant::fromValue(ThemeRef{&theme}));
        engine->send(Message::shareDocument, QVariant::fromValue(document));
        engine->setClientRectangle(QRectF(0, 0, image.width(), image.height()));
        engine->send(Message::setBufferedDraw, false);
        engine->SetFocusState(true);
        engine->RefreshStyles();
    }
    ~LongLineView() { engine.reset(); document.reset(); }

    void place(Where where, int wrapMode)
    {
        engine->SetWrap(wrapMode, 0);
        engine->SetupWrap();
        const int64_t length = document->Length();
        const int64_t at = where == Where::Start ? 10 : where == Where::Middle ? length / 2 : length;
        engine->SetEmptySelection(SelectionPosition(at));
        engine->EnsureCaretVisible();
        paint();
    }
    void paint()
    {
        SurfaceImpl surface;
        surface.initOnDevice(&image, nullptr);
        engine->Paint(&surface, engine->ClientRectangle());
        surface.release();
    }

    QTemporaryDir folder;
    QImage image{1280, 800, QImage::Format_RGB32};
    Theme theme;
    std::shared_ptr<Document> document;
    std::unique_ptr<HeadlessEngine> engine;
};

LongLineView& viewOf(int64_t bytes)
{
    static LongLineView shortLine(ShortLineBytes);
    if (bytes == ShortLineBytes)
        return shortLine;
    static LongLineView longLine(LongLineBytes);
    return longLine;
}

using Clock = std::chrono::steady_clock;

// Runs one sample per call of work and reports its p50 and p99 in milliseconds.
template <class Work>
void sampled(benchmark::State& state, Work work)
{
    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = Clock::now();
        work();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        samples.push_back(seconds * 1e3);
    }
    std::sort(samples.begin(), samples.end());
    if (samples.empty())
        return;
    state.counters["p50_ms"] = samples[samples.size() / 2];
    state.counters["p99_ms"] = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
    state.counters["max_ms"] = samples.back();
}

// Column: the caret's column, which the status bar asks after every key and move.
enum class Work { Key, Move, Paint, Column };

// range(0): line bytes; range(1): where (0 start, 1 middle, 2 end); range(2): wrap mode.
template <Work kind>
void LongLine(benchmark::State& state)
{
    LongLineView& view = viewOf(state.range(0));
    if (!view.engine) {
        state.SkipWithError("cannot write the line's file");
        return;
    }
    view.place(Where(state.range(1)), int(state.range(2)));
    HeadlessEngine& engine = *view.engine;
    int step = 0;
    // Each pair of samples leaves the text and the caret as they were: a key and Backspace, a
    // move forwards and back (backwards first at the line's end).
    const int forwards = state.range(1) == int(Where::End) ? -1 : 1;
    sampled(state, [&] {
        const bool second = step++ & 1;
        switch (kind) {
        case Work::Key:
            if (second)
                engine.KeyCommand(int(Message::deleteBack), QVariant(), QVariant());
            else
                engine.InsertTypedText("a", 1);
            break;
        case Work::Move:
            engine.caretMover().Move(step % 4 < 2 ? CaretMover::Char : CaretMover::WordEnd, second ? -forwards : forwards);
            break;
        case Work::Paint:
            view.paint();
            break;
        case Work::Column:
            benchmark::DoNotOptimize(engine.send(Message::columnOf, qlonglong(engine.selection().MainCaret().Position())));
            break;
        }
    });
    state.counters["line_MiB"] = double(view.document->Length()) / double(1 << 20);
}

void arguments(benchmark::internal::Benchmark* bench)
{
    bench->ArgNames({"bytes", "where", "wrap"});
    for (int wrap : {int(DisplayLines::NoWrap), int(DisplayLines::WordWrap)})
        for (int where = 0; where < 3; ++where)
            for (int64_t bytes : {ShortLineBytes, LongLineBytes})
                bench->Args({bytes, where, wrap});
    bench->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);
}

BENCHMARK_TEMPLATE(LongLine, Work::Key)->Apply(arguments);
BENCHMARK_TEMPLATE(LongLine, Work::Move)->Apply(arguments);
BENCHMARK_TEMPLATE(LongLine, Work::Paint)->Apply(arguments);
BENCHMARK_TEMPLATE(LongLine, Work::Column)->Apply(arguments);

} // namespace longline
