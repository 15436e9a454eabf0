// The search pane's two hot paths on a real display (run under Xvfb):
// - find-in-files output streamed into the result view: 100,000 result lines (about 10 MB) in
//   1 MB chunks, total time and the longest stall of the event loop, beside the same chunks
//   appended to a plain text view without a scheme;
// - an incremental search in a 100 MB document, from the request to the first match selected,
//   highlighted and painted, beside grep -m1 -F and rg -m1 -F over the same file on disk.
//
//   xvfb-run -a bin/velm_editkit_bench --benchmark_filter='Result|Incremental|Grep|Ripgrep'

#include "bench/editkit/BenchTextFile.h"
#include "bench/editkit/GuiBenchApplication.h"
#include "editkit/EditorView.h"
#include "editkit/GrepView.h"
#include "lang/Language.h"
#include "regex/Grep.h"
#include "regex/RegexSyntax.h"
#include "support/SourceTree.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>
#include <type_traits>

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* SearchRunAlone = "run the search benchmarks on their own (--benchmark_filter)";
constexpr int ResultLines = 100000;
constexpr int ChunkBytes = 1 << 20;
const QByteArray Needle = "xylophone";

// The result view's scheme, read straight from the source tree.
Lang::Language* grepLanguage()
{
    static Lang::Language* language = [] {
        auto* made = new Lang::Language;
        made->directory = sourceTreePath(QStringLiteral("resources/Editor/Schemes/Grep")).toUtf8();
        made->name = "::grep";
        made->lexerName = "text.grep";
        loadSchemeParts(made);
        return made;
    }();
    return language;
}

// Find-in-files output in chunks of about 1 MB: a path line before every 20 results, each result
// line with its match marked up as the scanners mark it.
const QList<QByteArray>& resultChunks()
{
    static const QList<QByteArray> chunks = [] {
        const QByteArray marker("\x1b\x08", 2);
        QList<QByteArray> made;
        QByteArray chunk;
        for (int i = 0; i < ResultLines; ++i) {
            if (i % 20 == 0)
                chunk += marker + '1' + "/home/user/project/src/module" + QByteArray::number(i / 20) + "/source_file.cpp" +
                         marker + "0\n";
            chunk += "  " + QByteArray::number(i % 5000 + 1) + ": int value = compute(" + marker + '2' + "needle" + marker +
                     "0, other_argument, " + QByteArray::number(i) + "); // a comment\n";
            if (chunk.size() >= ChunkBytes) {
                made.append(chunk);
                chunk.clear();
            }
        }
        if (!chunk.isEmpty())
            made.append(chunk);
        return made;
    }();
    return chunks;
}

// Appends every chunk with append, letting the event loop run between chunks as it does while a
// search thread delivers them; reports the longest time the loop was held.
template <class View, class Append>
void streamChunks(benchmark::State& state, Append append)
{
    const QList<QByteArray>& chunks = resultChunks();
    int64_t bytes = 0;
    for (const QByteArray& chunk : chunks)
        bytes += chunk.size();
    double longestStall = 0;
    for (auto _ : state) {
        auto view = std::make_unique<View>();
        view->resize(900, 600);
        view->show();
        spinUntil([&] { return view->isVisible(); });
        if constexpr (std::is_same_v<View, GrepView>)
            view->setLanguage(grepLanguage());
        QCoreApplication::processEvents();
        const auto start = Clock::now();
        for (const QByteArray& chunk : chunks) {
            const auto held = Clock::now();
            append(view.get(), chunk);
            QCoreApplication::processEvents();
            longestStall = std::max(longestStall, std::chrono::duration<double>(Clock::now() - held).count());
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    state.counters["stall_ms"] = longestStall * 1000;
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
}

void BM_GrepViewAppendResult(benchmark::State& state)
{
    if (!haveGuiApplication(state, SearchRunAlone))
        return;
    streamChunks<GrepView>(state, [](GrepView* view, const QByteArray& chunk) { view->appendResult(chunk); });
}

// The peer: the same chunks appended to a plain text view.
void BM_PlainTextViewAppendText(benchmark::State& state)
{
    if (!haveGuiApplication(state, SearchRunAlone))
        return;
    streamChunks<TextView>(state, [](TextView* view, const QByteArray& chunk) {
        view->forceAppendText(view->length(), chunk);
    });
}

// 100 MB of text whose only occurrence of the needle is on its last line.
const std::string& needleFile()
{
    static const std::string path = [] {
        const std::string& text = textFile(100 << 20);
        const std::string made = benchFolder() + "/velm-search-100MB.txt";
        QFile::remove(QString::fromStdString(made));
        QFile::copy(QString::fromStdString(text), QString::fromStdString(made));
        QFile out(QString::fromStdString(made));
        out.open(QIODevice::Append);
        out.write("the last line holds the " + Needle + "\n");
        out.close();
        createdFiles.push_back(made);
        return made;
    }();
    return path;
}

void BM_IncrementalSearch100MB(benchmark::State& state)
{
    if (!haveGuiApplication(state, SearchRunAlone))
        return;
    const QString path = QString::fromStdString(needleFile());
    auto view = std::make_unique<EditorView>();
    view->resize(900, 600);
    view->show();
    view->load(path);
    if (!spinUntil([&] { return view->isLoaded(); }, 60000)) {
        state.SkipWithError("the file did not load");
        return;
    }
    bool painted = false;
    QObject::connect(view.get(), &TextView::painted, view.get(), [&] { painted = true; });
    Grep request;
    for (auto _ : state) {
        view->setSelection(0, 0);
        QCoreApplication::processEvents();
        const auto start = Clock::now();
        request.reset();
        request.options = Grep::Incremental | Grep::Wrap;
        request.action = 1;
        request.text = QString::fromLatin1(Needle);
        view->runSearch(&request);
        view->highlightSearch(false, request.regex(view->textCodec(), view->textEncoding()));
        painted = false;
        if (!spinUntil([&] { return view->selectionEndP(-1) == view->length() - 1 && painted; })) {
            state.SkipWithError("the match was never selected");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    view->load(QString());
}

// The peers: the first match found by grep and ripgrep over the same file.
void searchTool(benchmark::State& state, const char* tool)
{
    const QString program = QStandardPaths::findExecutable(QString::fromLatin1(tool));
    if (program.isEmpty()) {
        state.SkipWithError("not installed");
        return;
    }
    const QString path = QString::fromStdString(needleFile());
    for (auto _ : state) {
        QProcess process;
        const auto start = Clock::now();
        process.start(program, {QStringLiteral("-m1"), QStringLiteral("-F"), QString::fromLatin1(Needle), path});
        process.waitForFinished(60000);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (process.exitCode() != 0) {
            state.SkipWithError("no match found");
            return;
        }
    }
}

void BM_GrepFirstMatch100MB(benchmark::State& state)
{
    searchTool(state, "grep");
}

void BM_RipgrepFirstMatch100MB(benchmark::State& state)
{
    searchTool(state, "rg");
}

} // namespace

BENCHMARK(BM_GrepViewAppendResult)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PlainTextViewAppendText)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_IncrementalSearch100MB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_GrepFirstMatch100MB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RipgrepFirstMatch100MB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
