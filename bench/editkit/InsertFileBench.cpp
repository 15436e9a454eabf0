// Inserting a 100 MiB file into an editor view on a real display (run under Xvfb), UTF-8 into
// UTF-8 and UTF-16LE into UTF-8: throughput and the longest stall of the event loop; beside
// iconv converting the same UTF-16LE file, and the editor view loading each file.
//
// Run by hand, filtered to these benchmarks:
//   xvfb-run -a bin/velm_editkit_bench --benchmark_filter='InsertFile|Iconv|ViewLoad'

#include "bench/editkit/BenchTextFile.h"
#include "bench/editkit/GuiBenchApplication.h"
#include "editkit/EditorView.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTextCodec>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int64_t HundredMiB = int64_t(100) << 20;
constexpr const char* InsertRunAlone = "run the editor view benchmarks on their own (--benchmark_filter)";

// The text file of size bytes as UTF-16LE with a byte-order mark (about twice as big).
const std::string& utf16File(int64_t size)
{
    static std::string path;
    if (!path.empty())
        return path;
    path = benchFolder() + "/velm-insert-utf16le.txt";
    QFile source(QString::fromStdString(textFile(size)));
    QFile target(QString::fromStdString(path));
    if (!source.open(QIODevice::ReadOnly) || !target.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::exit(1);
    createdFiles.push_back(path);
    // One mark at the start: an encoder of its own writes none per piece.
    std::unique_ptr<QTextEncoder> encoder(QTextCodec::codecForName("UTF-16LE")->makeEncoder(QTextCodec::IgnoreHeader));
    target.write("\xff\xfe", 2);
    while (!source.atEnd()) {
        const QByteArray chunk = source.read(1 << 20); // whole ASCII lines: no character is cut
        target.write(encoder->fromUnicode(QString::fromUtf8(chunk)));
    }
    return path;
}

const std::string& fileFor(bool utf16)
{
    return utf16 ? utf16File(HundredMiB) : textFile(HundredMiB);
}

// The longest time between two turns of the event loop while it runs.
class StallMeter
{
public:
    StallMeter()
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, m_sinceLast.restart());
        });
    }
    void start()
    {
        m_longest = 0;
        m_sinceLast.start();
        m_timer.start();
    }
    qint64 stop()
    {
        m_timer.stop();
        return std::max(m_longest, m_sinceLast.elapsed());
    }

private:
    QTimer m_timer;
    QElapsedTimer m_sinceLast;
    qint64 m_longest = 0;
};

std::unique_ptr<EditorView> shownEmptyView()
{
    auto view = std::make_unique<EditorView>();
    view->resize(900, 600);
    view->show();
    QCoreApplication::processEvents();
    return view;
}

void BM_InsertFile(benchmark::State& state, bool utf16)
{
    if (!haveGuiApplication(state, InsertRunAlone))
        return;
    const QString path = QString::fromStdString(fileFor(utf16));
    std::unique_ptr<EditorView> view = shownEmptyView();
    StallMeter meter;
    qint64 longest = 0;
    for (auto _ : state) {
        view->load(QString());
        const auto start = Clock::now();
        meter.start();
        const qlonglong inserted = view->insertFile(path, 0);
        longest = std::max(longest, meter.stop());
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (inserted != HundredMiB) {
            state.SkipWithError(("the file was not inserted whole: " + std::to_string(inserted) + " bytes").c_str());
            return;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * QFile(path).size());
    state.counters["longest_stall_ms"] = double(longest);
    view->load(QString());
}

// The peer: iconv alone, to nowhere.
void BM_IconvUtf16ToUtf8(benchmark::State& state)
{
    const QString path = QString::fromStdString(utf16File(HundredMiB));
    for (auto _ : state) {
        const auto start = Clock::now();
        QProcess::execute(QStringLiteral("sh"),
                          {QStringLiteral("-c"), QStringLiteral("iconv -f UTF-16LE -t UTF-8 '%1' > /dev/null").arg(path)});
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * QFile(path).size());
}

// The peer: the editor view reading the same file as a document of its own.
void BM_EditorViewLoad(benchmark::State& state, bool utf16)
{
    if (!haveGuiApplication(state, InsertRunAlone))
        return;
    const QString path = QString::fromStdString(fileFor(utf16));
    std::unique_ptr<EditorView> view = shownEmptyView();
    for (auto _ : state) {
        const auto start = Clock::now();
        view->load(path);
        while (!view->isLoaded())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        view->load(QString());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * QFile(path).size());
}

} // namespace

BENCHMARK_CAPTURE(BM_InsertFile, utf8, false)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_InsertFile, utf16le, true)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_IconvUtf16ToUtf8)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_EditorViewLoad, utf8, false)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_EditorViewLoad, utf16le, true)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
