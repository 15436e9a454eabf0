// Find in files over a generated source-like tree, cache warm: a headless run whose output goes
// nowhere, with every scanner and with one, beside ripgrep (all cores and one) and grep over
// the same tree. The tree: 50,000 files in about 2,500 folders up to 7 deep, 19 extensions,
// log-normal sizes totalling about 500 MiB, 1% binary, all UTF-8; a rare constant stands on a
// few thousand lines. Made once under /tmp and removed at the end of the run (set
// VELM_BENCH_KEEP_TREE to keep it). The line counts of each search are reported beside the time.
//
//   bin/velm_editkit_bench --benchmark_filter='FileGrep|Tree'

#include "editkit/FileGrep.h"
#include "editkit/SearchPane.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <random>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

const QString TreeRoot = QStringLiteral("/tmp/velm-bench-filegrep-tree");
const char* const RareConstant = "VELM_RARE_CONSTANT_7Q";
constexpr int Files = 50000;
constexpr int Folders = 2500;
constexpr int64_t TotalBytes = int64_t(500) << 20;

const char* const Extensions[] = {"c", "h", "cpp", "hpp", "cc", "py", "js", "ts", "java", "go", "rs", "rb",
                                  "cs", "php", "sh", "txt", "md", "json", "xml"};

// Source-like lines: identifiers, keywords, a few suspend constants, and the rare constant on
// about one line in 150,000.
QByteArray makeLine(std::mt19937_64& random)
{
    static const char* const words[] = {"int", "return", "static", "const", "value", "buffer", "count", "index",
                                        "if", "for", "while", "node", "parent", "result", "error", "size_t",
                                        "= 0;", "{", "}", "(", ")", "->", "suspend", "SUSPEND", "data"};
    QByteArray line(int(random() % 8) * 4, ' ');
    const int count = 1 + int(random() % 9);
    for (int i = 0; i < count; ++i) {
        line += words[random() % (sizeof(words) / sizeof(*words))];
        line += ' ';
    }
    // Pool lines are reused about 65 times: the constant and the suspend names stand on a few
    // thousand lines of the tree.
    if (random() % 5000 == 0)
        line += RareConstant;
    if (random() % 4000 == 0)
        line += random() % 2 ? " TASK_SUSPEND;" : " THREAD_SUSPEND_X";
    line += '\n';
    return line;
}

bool makeTree()
{
    if (QFileInfo::exists(TreeRoot + QStringLiteral("/.complete")))
        return true;
    QDir(TreeRoot).removeRecursively();
    std::mt19937_64 random(57);
    // Folders: each hangs under an earlier one that is not yet 7 deep.
    QStringList folders{TreeRoot};
    std::vector<int> depth{0};
    for (int i = 1; i < Folders; ++i) {
        int parent = int(random() % folders.size());
        while (depth[size_t(parent)] >= 7)
            parent = int(random() % folders.size());
        folders.append(folders[parent] + QStringLiteral("/d%1").arg(i));
        depth.push_back(depth[size_t(parent)] + 1);
    }
    for (const QString& folder : folders)
        QDir().mkpath(folder);
    // Log-normal sizes scaled to the total.
    std::lognormal_distribution<double> sizes(8.5, 1.2);
    std::vector<double> raw(Files);
    double sum = 0;
    for (double& size : raw)
        sum += size = sizes(random);
    // A pool of lines reused, so that making 500 MiB takes seconds.
    std::vector<QByteArray> pool;
    for (int i = 0; i < 200000; ++i)
        pool.push_back(makeLine(random));
    for (int file = 0; file < Files; ++file) {
        const int64_t size = std::max<int64_t>(1, int64_t(raw[size_t(file)] / sum * double(TotalBytes)));
        QByteArray content;
        content.reserve(int(size + 200));
        if (file % 100 == 99) {
            for (int64_t i = 0; i < size; ++i)
                content += char(random() % 256);
        } else {
            while (content.size() < size)
                content += pool[random() % pool.size()];
        }
        const QString path = folders[file % Folders] + QStringLiteral("/f%1.%2").arg(file).arg(QLatin1String(Extensions[file % 19]));
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(content) != content.size())
            return false;
    }
    QFile done(TreeRoot + QStringLiteral("/.complete"));
    return done.open(QIODevice::WriteOnly);
}

QCoreApplication* application()
{
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "velm_editkit_bench";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
    return QCoreApplication::instance();
}

struct Search
{
    QString text;
    uint32_t options;
    QStringList grepArguments;
};

const Search searches[] = {
    {QString::fromLatin1(RareConstant), Grep::CaseSensitive, {QStringLiteral("-F")}},
    {QString::fromLatin1(RareConstant).toLower(), 0, {QStringLiteral("-F"), QStringLiteral("-i")}},
    // grep needs -E for this pattern; ripgrep reads it so by default.
    {QStringLiteral("[A-Z]+_SUSPEND"), Grep::Regex | Grep::CaseSensitive | Grep::WholeWord, {QStringLiteral("-w")}},
};

void BM_FileGrep(benchmark::State& state)
{
    application();
    if (!makeTree()) {
        state.SkipWithError("cannot make the tree");
        return;
    }
    const Search& search = searches[state.range(0)];
    const int scanners = state.range(1) == 0 ? QThread::idealThreadCount() : int(state.range(1));
    int64_t lines = 0;
    double firstResult = 0;
    for (auto _ : state) {
        Grep request;
        request.text = search.text;
        request.options = search.options;
        request.action = SearchPane::FindAll;
        request.paths = TreeRoot;
        request.baseFolder = TreeRoot;
        auto* run = new FileGrep(request, {}, nullptr, scanners);
        bool ended = false;
        bool first = true;
        lines = 0;
        const auto start = Clock::now();
        QObject::connect(run, &FileGrep::found, [&](const QByteArray& chunk) {
            if (first) { // the header
                first = false;
                return;
            }
            if (firstResult == 0 && chunk.contains("\n  "))
                firstResult = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            for (const QByteArray& line : chunk.split('\n'))
                lines += line.startsWith("  ") && !line.startsWith("  .") ? 1 : 0;
        });
        QObject::connect(run, &QObject::destroyed, [&ended] { ended = true; });
        QEventLoop loop;
        QObject::connect(run, &QObject::destroyed, &loop, &QEventLoop::quit);
        run->start();
        if (!ended)
            loop.exec();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    state.counters["lines"] = double(lines);
    state.counters["scanners"] = scanners;
    state.counters["first_result_ms"] = firstResult;
}

void peer(benchmark::State& state, const char* tool, QStringList arguments)
{
    makeTree();
    const QString program = QStandardPaths::findExecutable(QString::fromLatin1(tool));
    if (program.isEmpty()) {
        state.SkipWithError("not installed");
        return;
    }
    const Search& search = searches[state.range(0)];
    arguments += search.grepArguments;
    arguments << QStringLiteral("-e") << search.text << TreeRoot;
    int64_t lines = 0;
    for (auto _ : state) {
        QProcess process;
        process.setStandardOutputFile(QStringLiteral("/tmp/velm-bench-filegrep-peer.out"));
        const auto start = Clock::now();
        process.start(program, arguments);
        process.waitForFinished(600000);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        QFile out(QStringLiteral("/tmp/velm-bench-filegrep-peer.out"));
        out.open(QIODevice::ReadOnly);
        lines = 0;
        while (!out.atEnd())
            lines += out.readLine().isEmpty() ? 0 : 1;
    }
    QFile::remove(QStringLiteral("/tmp/velm-bench-filegrep-peer.out"));
    state.counters["lines"] = double(lines);
}

void BM_TreeRipgrep(benchmark::State& state)
{
    peer(state, "rg", {QStringLiteral("-n"), QStringLiteral("--no-ignore"), QStringLiteral("--hidden")});
}

void BM_TreeRipgrepOneThread(benchmark::State& state)
{
    peer(state, "rg", {QStringLiteral("-n"), QStringLiteral("-j1"), QStringLiteral("--no-ignore"), QStringLiteral("--hidden")});
}

void BM_TreeGrep(benchmark::State& state)
{
    QStringList arguments{QStringLiteral("-rnI")};
    if (state.range(0) == 2)
        arguments << QStringLiteral("-E");
    peer(state, "grep", arguments);
}

// How the scanners read: every file of the tree by pread into one reused buffer, beside mapping
// each file and touching every page, on one thread.
const std::vector<QByteArray>& treeFiles()
{
    static const std::vector<QByteArray> files = [] {
        std::vector<QByteArray> found;
        QDirIterator it(TreeRoot, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            found.push_back(QFile::encodeName(it.next()));
        return found;
    }();
    return files;
}

void readTree(benchmark::State& state, bool mapped)
{
    if (!makeTree()) {
        state.SkipWithError("cannot make the tree");
        return;
    }
    std::vector<char> buffer(size_t(4) << 20);
    for (auto _ : state) {
        uint64_t sum = 0;
        for (const QByteArray& name : treeFiles()) {
            const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                continue;
            struct stat info;
            ::fstat(fd, &info);
            const size_t size = size_t(info.st_size);
            if (mapped && size > 0) {
                void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
                if (map != MAP_FAILED) {
                    for (size_t at = 0; at < size; at += 4096)
                        sum += uint8_t(static_cast<const char*>(map)[at]);
                    ::munmap(map, size);
                }
            } else {
                for (off_t at = 0;; at += off_t(buffer.size())) {
                    const ssize_t got = ::pread(fd, buffer.data(), buffer.size(), at);
                    if (got <= 0)
                        break;
                    for (ssize_t i = 0; i < got; i += 4096)
                        sum += uint8_t(buffer[size_t(i)]);
                }
            }
            ::close(fd);
        }
        benchmark::DoNotOptimize(sum);
    }
}

void BM_TreeReadPread(benchmark::State& state)
{
    readTree(state, false);
}

void BM_TreeReadMapped(benchmark::State& state)
{
    readTree(state, true);
}

// Removes the tree once every benchmark of the run is done.
struct TreeCleanup
{
    ~TreeCleanup()
    {
        if (qEnvironmentVariableIsEmpty("VELM_BENCH_KEEP_TREE") && QFileInfo::exists(TreeRoot))
            QDir(TreeRoot).removeRecursively();
    }
} treeCleanup;

} // namespace

// Arguments: the search (0 literal, 1 ignoring case, 2 whole-word regex), scanners (0 = all cores).
BENCHMARK(BM_FileGrep)->ArgsProduct({{0, 1, 2}, {0, 1}})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TreeRipgrep)->DenseRange(0, 2)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TreeRipgrepOneThread)->DenseRange(0, 2)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TreeReadPread)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TreeReadMapped)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TreeGrep)->DenseRange(0, 2)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
