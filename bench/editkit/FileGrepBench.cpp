// Find in files over a generated source-like tree, cache warm: a headless run whose output goes
// nowhere, interleaved round by round with ripgrep (all CPUs and one) and grep run as child
// processes over the same tree, so each ratio comes from runs under the same load. The tree:
// 50,000 files in about 2,500 folders up to 7 deep, 19 extensions, log-normal sizes totalling
// about 500 MiB with a few files of tens of MiB, 475 binary files, hidden files and folders,
// symbolic links to files and one back up the tree; all text UTF-8. A timeout constant stands on
// a few thousand lines. Made once under /tmp and removed at the end of the run (set
// VELM_BENCH_KEEP_TREE to keep it).
//
// The project's figures are in process (the run's own time, from start to its last text); the
// peers' are whole processes. ripgrep gets --no-ignore --hidden, so that it reads the files the
// project reads; neither peer follows linked files, so their line counts are a little lower.
// Counters: medians of the rounds in ms, the ratio to ripgrep, the time to the first result
// line, and peak resident memory (the project's growth over the process before its runs; the
// peers' whole). first_search_*: the row's run before the rounds, the process's first search
// when the row runs alone in its process (the second line below).
//
// Replace in Files: the project's replace of the timeout constant over a copy of the tree, run
// to its end, beside `rg -l | xargs sed -i` doing the same, round by round, the tree put back
// between runs; the same medians, the ratio to the pipeline and peak memory (the pipeline's:
// its largest process). Run it under taskset -c for a given number of CPUs.
//
//   bin/velm_editkit_bench --benchmark_filter='FindInFiles|Tree'
//   taskset -c 2,3 bin/velm_editkit_bench --benchmark_filter=ReplaceInFilesBesideSed
//   for row in 0 1 2; do bin/velm_editkit_bench --benchmark_filter=FindInFilesInterleaved/$row; done
//   taskset -c 0,1 bin/velm_editkit_bench --benchmark_filter=FindInFilesInterleaved/0

#include "editkit/FileGrep.h"
#include "editkit/SearchPane.h"
#include "platform/CpuAffinity.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QStandardPaths>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

const QString TreeRoot = QStringLiteral("/tmp/velm-bench-filegrep-tree");
const char* const TimeoutConstant = "DEFAULT_TIMEOUT_MS";
constexpr int Files = 50000;
constexpr int Folders = 2500;
constexpr int64_t TotalBytes = int64_t(500) << 20;
constexpr int BinaryEvery = 105; // 475 binary files of 50,000
constexpr int LargeFiles = 6;
constexpr int64_t LargeBytes = int64_t(12) << 20;

const char* const Extensions[] = {"c", "h", "cpp", "hpp", "cc", "py", "js", "ts", "java", "go", "rs", "rb",
                                  "cs", "php", "sh", "txt", "md", "json", "xml"};

// Source-like lines: identifiers, keywords, a few suspend constants, and the timeout constant on
// about one line in 5,000 of the pool.
QByteArray makeLine(std::mt19937_64& random)
{
    static const char* const words[] = {"int", "return", "static", "const", "value", "buffer", "count", "index",
                                        "if", "for", "while", "node", "parent", "result", "error", "size_t",
                                        "= 0;", "{", "}", "(", ")", "->", "suspend", "SUSPEND", "data",
                                        "TIMEOUT", "DEFAULT", "timeout_ms"};
    QByteArray line(int(random() % 8) * 4, ' ');
    const int count = 1 + int(random() % 9);
    for (int i = 0; i < count; ++i) {
        line += words[random() % (sizeof(words) / sizeof(*words))];
        line += ' ';
    }
    // Pool lines are reused about 65 times: the constants stand on a few thousand lines.
    if (random() % 5000 == 0)
        line += random() % 3 ? TimeoutConstant : "default_Timeout_ms";
    if (random() % 4000 == 0)
        line += random() % 2 ? " TASK_SUSPEND;" : " THREAD_SUSPEND_X";
    line += '\n';
    return line;
}

bool writeFile(const QString& path, const QByteArray& content)
{
    QFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(content) == content.size();
}

bool makeTree(const QString& root = TreeRoot)
{
    if (QFileInfo::exists(root + QStringLiteral("/.complete")))
        return true;
    QDir(root).removeRecursively();
    std::mt19937_64 random(57);
    // Folders: each hangs under an earlier one that is not yet 7 deep; one in fifty is hidden.
    QStringList folders{root};
    std::vector<int> depth{0};
    for (int i = 1; i < Folders; ++i) {
        int parent = int(random() % folders.size());
        while (depth[size_t(parent)] >= 7)
            parent = int(random() % folders.size());
        folders.append(folders[parent] + (i % 50 == 0 ? QStringLiteral("/.d%1") : QStringLiteral("/d%1")).arg(i));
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
        int64_t size = std::max<int64_t>(1, int64_t(raw[size_t(file)] / sum * double(TotalBytes - LargeFiles * LargeBytes)));
        if (file % (Files / LargeFiles) == Files / LargeFiles / 2)
            size = LargeBytes + int64_t(file % 7) * (int64_t(1) << 20);
        QByteArray content;
        content.reserve(int(size + 200));
        if (file % BinaryEvery == BinaryEvery - 1) {
            for (int64_t i = 0; i < size; ++i)
                content += char(random() % 256);
        } else {
            while (content.size() < size)
                content += pool[random() % pool.size()];
        }
        const QString name = (file % 40 == 7 ? QStringLiteral("/.f%1.%2") : QStringLiteral("/f%1.%2"))
                                 .arg(file).arg(QLatin1String(Extensions[file % 19]));
        if (!writeFile(folders[file % Folders] + name, content))
            return false;
    }
    // Links: to files in other folders, and one folder link back up to the top.
    for (int i = 0; i < 200; ++i) {
        const int file = int(random() % Files);
        const QString target = folders[file % Folders] + QStringLiteral("/f%1.%2").arg(file).arg(QLatin1String(Extensions[file % 19]));
        const QString link = folders[(file + 17) % Folders] + QStringLiteral("/link%1.txt").arg(i);
        if (QFileInfo::exists(target))
            QFile::link(target, link);
    }
    QFile::link(root, folders[Folders / 2] + QStringLiteral("/up"));
    QFile done(root + QStringLiteral("/.complete"));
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
    {QString::fromLatin1(TimeoutConstant), Grep::CaseSensitive, {QStringLiteral("-F")}},
    // grep needs -E for this pattern; ripgrep reads it so by default.
    {QStringLiteral("[A-Z]+_SUSPEND"), Grep::Regex | Grep::CaseSensitive | Grep::WholeWord, {QStringLiteral("-w")}},
    // The search pane's default: case ignored.
    {QString::fromLatin1(TimeoutConstant).toLower(), 0, {QStringLiteral("-F"), QStringLiteral("-i")}},
};

int64_t residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * ::sysconf(_SC_PAGESIZE) : 0;
}

struct Timing
{
    double ms = 0;
    double firstResultMs = 0;
    int64_t lines = 0;
    int64_t peakBytes = 0;
};

// The resident memory's growth over what the process held when made, sampled every 5 ms.
class PeakSampler
{
public:
    PeakSampler() : before(residentBytes()), peak(before), thread([this] {
        while (sampling.load()) {
            peak.store(std::max(peak.load(), residentBytes()));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }) {}
    ~PeakSampler() { stop(); }
    int64_t growth()
    {
        stop();
        return peak.load() - before;
    }

private:
    void stop()
    {
        sampling.store(false);
        if (thread.joinable())
            thread.join();
    }
    const int64_t before;
    std::atomic<bool> sampling{true};
    std::atomic<int64_t> peak;
    std::thread thread;
};

// One run of the project's find in files, in this process; the peak is the resident memory's
// growth over what the process held before it.
Timing runProject(const Search& search, int workers)
{
    Timing timing;
    Grep request;
    request.text = search.text;
    request.options = search.options;
    request.action = SearchPane::FindAll;
    request.paths = TreeRoot;
    request.baseFolder = TreeRoot;
    PeakSampler sampler;
    auto* run = new FileGrep(request, {}, nullptr, workers);
    bool ended = false;
    bool header = true;
    const auto start = Clock::now();
    QObject::connect(run, &FileGrep::found, [&](const QByteArray& chunk) {
        if (header) {
            header = false;
            return;
        }
        if (timing.firstResultMs == 0 && chunk.contains("\n  "))
            timing.firstResultMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        for (const QByteArray& line : chunk.split('\n'))
            timing.lines += line.startsWith("  ") && !line.startsWith("  .") ? 1 : 0;
    });
    QObject::connect(run, &QObject::destroyed, [&ended] { ended = true; });
    QEventLoop loop;
    QObject::connect(run, &QObject::destroyed, &loop, &QEventLoop::quit);
    run->start();
    if (!ended)
        loop.exec();
    timing.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    timing.peakBytes = sampler.growth();
    return timing;
}

// A child process run to its end, its output to outPath: its time and, from the kernel's
// account of it and the children it waited for, its peak resident memory.
Timing runChild(const QString& program, const QStringList& arguments, const char* outPath)
{
    Timing timing;
    std::vector<QByteArray> storage{QFile::encodeName(program)};
    for (const QString& argument : arguments)
        storage.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& argument : storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const auto start = Clock::now();
    pid_t child = 0;
    if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return timing;
    }
    int status = 0;
    struct rusage usage {};
    ::wait4(child, &status, 0, &usage);
    timing.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    posix_spawn_file_actions_destroy(&actions);
    timing.peakBytes = int64_t(usage.ru_maxrss) * 1024;
    return timing;
}

// One run of a peer as a child process, output to a file (a peer writing to /dev/null may stop
// at the first match).
Timing runPeer(const QString& program, QStringList arguments, const Search& search)
{
    arguments += search.grepArguments;
    arguments << QStringLiteral("-e") << search.text << TreeRoot;
    const char* outPath = "/tmp/velm-bench-filegrep-peer.out";
    Timing timing = runChild(program, arguments, outPath);
    QFile out(QString::fromLatin1(outPath));
    if (out.open(QIODevice::ReadOnly)) {
        while (!out.atEnd())
            timing.lines += out.readLine().isEmpty() ? 0 : 1;
    }
    QFile::remove(QString::fromLatin1(outPath));
    return timing;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Each round runs the project, ripgrep, ripgrep on one thread and grep, in turn, so that the
// load of the machine falls on all of them alike; counters are the medians of the rounds.
void BM_FindInFilesInterleaved(benchmark::State& state)
{
    application();
    if (!makeTree()) {
        state.SkipWithError("cannot make the tree");
        return;
    }
    const Search& search = searches[state.range(0)];
    const int workers = CpuAffinity::usableCpuCount();
    const QString rg = QStandardPaths::findExecutable(QStringLiteral("rg"));
    const QString grep = QStandardPaths::findExecutable(QStringLiteral("grep"));
    const QStringList rgArguments{QStringLiteral("-n"), QStringLiteral("--no-ignore"), QStringLiteral("--hidden")};
    const QStringList rgOneArguments = rgArguments + QStringList{QStringLiteral("-j1")};
    QStringList grepArguments{QStringLiteral("-rnI")};
    if (state.range(0) == 1)
        grepArguments << QStringLiteral("-E");
    constexpr int Rounds = 5;
    std::vector<double> ours, first, ourPeak, rgMs, rgOneMs, grepMs, rgPeak;
    Timing last, lastRg, lastGrep;
    // The page cache warm for everyone, then the project's first search in this process: with
    // the row run alone, what a person waits for the first time they search after starting.
    if (!rg.isEmpty())
        runPeer(rg, rgArguments, search);
    const Timing firstSearch = runProject(search, workers);
    for (auto _ : state) {
        for (int round = 0; round < Rounds; ++round) {
            last = runProject(search, workers);
            ours.push_back(last.ms);
            first.push_back(last.firstResultMs);
            ourPeak.push_back(double(last.peakBytes));
            if (!rg.isEmpty()) {
                lastRg = runPeer(rg, rgArguments, search);
                rgMs.push_back(lastRg.ms);
                rgPeak.push_back(double(lastRg.peakBytes));
                rgOneMs.push_back(runPeer(rg, rgOneArguments, search).ms);
            }
            if (!grep.isEmpty()) {
                lastGrep = runPeer(grep, grepArguments, search);
                grepMs.push_back(lastGrep.ms);
            }
        }
        state.SetIterationTime(median(ours) / 1000.0);
    }
    state.counters["project_ms"] = median(ours);
    state.counters["first_search_ms"] = firstSearch.ms;
    state.counters["first_search_first_result_ms"] = firstSearch.firstResultMs;
    state.counters["first_result_ms"] = median(first);
    state.counters["project_peak_MiB"] = median(ourPeak) / 1048576.0;
    state.counters["project_lines"] = double(last.lines);
    state.counters["workers"] = workers;
    if (!rgMs.empty()) {
        state.counters["rg_ms"] = median(rgMs);
        state.counters["rg_j1_ms"] = median(rgOneMs);
        state.counters["rg_peak_MiB"] = median(rgPeak) / 1048576.0;
        state.counters["rg_lines"] = double(lastRg.lines);
        state.counters["ratio_to_rg"] = median(ours) / median(rgMs);
        state.counters["first_search_ratio_to_rg"] = firstSearch.ms / median(rgMs);
    }
    if (!grepMs.empty()) {
        state.counters["grep_ms"] = median(grepMs);
        state.counters["grep_lines"] = double(lastGrep.lines);
    }
}

// ---- Replace in Files beside `rg -l | xargs sed -i` ----

// A tree of its own, made as the find case's is, so that a stopped run leaves that one intact.
const QString ReplaceTreeRoot = QStringLiteral("/tmp/velm-bench-filegrep-replace-tree");
// Plain identifiers: the same text is a literal for the project and a pattern for sed.
const char* const ReplacedText = "VELM_BENCH_TIMEOUT_MS";

// One Replace in Files by the project, to its end: the trailer reaching this thread.
Timing replaceProject(const QString& text, const QString& replacement, int workers)
{
    Grep request;
    request.text = text;
    request.replacement = replacement;
    request.paths = ReplaceTreeRoot;
    request.baseFolder = ReplaceTreeRoot;
    request.action = SearchPane::ReplaceAll;
    request.options = Grep::CaseSensitive;
    request.state = Grep::InFiles;
    Timing timing;
    PeakSampler sampler;
    auto* run = new FileGrep(request, {}, nullptr, workers);
    bool ended = false;
    QEventLoop loop;
    QObject::connect(run, &FileGrep::found, [&](const QByteArray& chunk) {
        if (chunk.contains("[Elapsed: ")) {
            ended = true;
            loop.quit();
        }
    });
    const auto start = Clock::now();
    run->start();
    if (!ended)
        loop.exec();
    timing.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    timing.peakBytes = sampler.growth();
    // The run deletes itself once its trailer is out.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return timing;
}

// The peer: the files ripgrep lists (reading what the project reads) rewritten by sed, as a
// shell pipeline. Names pass NUL-separated and the texts as arguments, never through quoting.
Timing replaceWithSed(const QString& rg, const QString& text, const QString& replacement)
{
    const QStringList arguments{QStringLiteral("-c"),
                                QStringLiteral("\"$1\" -l0 --no-ignore --hidden -F -e \"$2\" \"$4\" | xargs -0 -r sed -i \"s/$2/$3/g\""),
                                QStringLiteral("sh"), rg, text, replacement, ReplaceTreeRoot};
    return runChild(QStringLiteral("/bin/sh"), arguments, "/dev/null");
}

struct TreeCount
{
    int64_t occurrences = 0;
    int64_t links = 0;
    bool operator==(const TreeCount& other) const { return occurrences == other.occurrences && links == other.links; }
};

// How often text stands in the tree's files, and how many of its entries are links, which a
// rewrite must leave links.
TreeCount countInTree(const QByteArray& text)
{
    TreeCount count;
    QDirIterator it(ReplaceTreeRoot, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isSymLink()) {
            ++count.links;
            continue;
        }
        if (!info.isFile())
            continue;
        QFile file(info.filePath());
        if (file.open(QIODevice::ReadOnly))
            count.occurrences += file.readAll().count(text);
    }
    return count;
}

// Each round the project replaces the timeout constant over the whole tree, the tree is put
// back, then the sed pipeline does the same replace and the tree is put back again (by the
// pipeline, untimed), so that every run rewrites the same files from the same bytes. After each
// timed run the replaced text must stand where the constant stood and the links stay links.
// CPUs: those the process may use (run it under taskset -c for two).
void BM_ReplaceInFilesBesideSed(benchmark::State& state)
{
    application();
    const QString rg = QStandardPaths::findExecutable(QStringLiteral("rg"));
    if (rg.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("sed")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("xargs")).isEmpty()) {
        state.SkipWithError("the peer needs rg, xargs and sed on the PATH");
        return;
    }
    if (!makeTree(ReplaceTreeRoot)) {
        state.SkipWithError("cannot make the tree");
        return;
    }
    const QString text = QString::fromLatin1(TimeoutConstant);
    const QString replacement = QString::fromLatin1(ReplacedText);
    // Put back what an interrupted earlier run left replaced.
    if (countInTree(ReplacedText).occurrences > 0)
        replaceWithSed(rg, replacement, text);
    const TreeCount original = countInTree(TimeoutConstant);
    if (original.occurrences == 0 || countInTree(ReplacedText).occurrences > 0) {
        state.SkipWithError("the tree does not hold the constant alone");
        return;
    }
    // The replaced tree must hold the new text where the constant was, and none of the constant.
    auto replacedWell = [&] {
        const TreeCount left = countInTree(TimeoutConstant);
        return left.occurrences == 0 && countInTree(ReplacedText) == original;
    };
    const int workers = CpuAffinity::usableCpuCount();
    constexpr int Rounds = 3;
    std::vector<double> ours, ourPeak, sed, sedPeak;
    // The page cache warm for both.
    replaceWithSed(rg, text, replacement);
    replaceWithSed(rg, replacement, text);
    for (auto _ : state) {
        for (int round = 0; round < Rounds; ++round) {
            const Timing project = replaceProject(text, replacement, workers);
            if (!replacedWell()) {
                state.SkipWithError("the project's replace left the tree other than expected");
                break;
            }
            replaceWithSed(rg, replacement, text);
            const Timing peer = replaceWithSed(rg, text, replacement);
            if (!replacedWell()) {
                state.SkipWithError("the sed pipeline left the tree other than expected");
                break;
            }
            replaceWithSed(rg, replacement, text);
            ours.push_back(project.ms);
            ourPeak.push_back(double(project.peakBytes));
            sed.push_back(peer.ms);
            sedPeak.push_back(double(peer.peakBytes));
        }
        state.SetIterationTime(median(ours) / 1000.0);
    }
    if (ours.empty())
        return;
    state.counters["project_ms"] = median(ours);
    state.counters["sed_pipeline_ms"] = median(sed);
    state.counters["ratio_to_sed"] = median(ours) / median(sed);
    state.counters["project_peak_MiB"] = median(ourPeak) / 1048576.0;
    state.counters["sed_pipeline_peak_MiB"] = median(sedPeak) / 1048576.0;
    state.counters["replaced"] = double(original.occurrences);
    state.counters["workers"] = workers;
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
        if (!qEnvironmentVariableIsEmpty("VELM_BENCH_KEEP_TREE"))
            return;
        for (const QString& root : {TreeRoot, ReplaceTreeRoot}) {
            if (QFileInfo::exists(root))
                QDir(root).removeRecursively();
        }
    }
} treeCleanup;

} // namespace

// Arguments: the search (0 literal, 1 whole-word regex, 2 literal ignoring case).
BENCHMARK(BM_FindInFilesInterleaved)->DenseRange(0, 2)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ReplaceInFilesBesideSed)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TreeReadPread)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TreeReadMapped)->Unit(benchmark::kMillisecond)->Iterations(3);
