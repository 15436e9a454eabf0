// The background mark scanner over a large document: a full scan for a whole word beside
// `grep -c -w` of the same word over the same text written to a file, and the rescan after a
// one-line edit (the edit, its rescan on the document's pool), which must touch only the
// changed lines (the steps counter says how many matches and chunks it took).
//
// The text is 256 MiB unless VELM_MARK_SCAN_MB says otherwise (1024 for the 1 GB figure).
#include "document/Document.h"
#include "document/DocumentCharset.h"
#include "document/MarkScanner.h"
#include "document/TaskSlot.h"
#include "document/UndoHistory.h"
#include "regex/BlockRegexSearch.h"
#include "regex/CallbackEncoding.h"
#include "regex/OnigCompile.h"
#include "regex/RegexLibrary.h"

#include <QDir>
#include <QProcess>
#include <QSaveFile>
#include <QThreadPool>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>

namespace {

const char* const Word = "wombat";

int64_t textSize()
{
    const int megabytes = qEnvironmentVariableIntValue("VELM_MARK_SCAN_MB");
    return int64_t(megabytes > 0 ? megabytes : 256) << 20;
}

// Prose-like lines with the word about once in 2,000 words.
std::string makeText(int64_t size)
{
    static const char* const words[] = {"the", "of", "and", "to", "in", "is", "that", "for", "it",
                                        "as", "was", "with", "be", "by", "on", "not", "he", "this",
                                        "are", "or", "his", "from", "at", "which", "but", "have",
                                        "wombats", "had", "they", "you", "were", "their", "one"};
    std::string text;
    text.reserve(size_t(size) + 64);
    std::mt19937 random(5);
    while (int64_t(text.size()) < size - 16) {
        text += random() % 2000 == 0 ? Word : words[random() % (sizeof words / sizeof *words)];
        text += random() % 12 == 0 ? "\n" : " ";
    }
    text.resize(size_t(size), '\n');
    return text;
}

struct Fixture {
    QTemporaryDir folder;
    QString path;
    std::shared_ptr<Document> document;
    OnigRegexHandle pattern;
};

// Built once: the document, the same text in a file for grep, and the whole-word pattern.
Fixture& fixture()
{
    static Fixture* made = [] {
        initializeRegexLibrary();
        auto* f = new Fixture;
        const std::string text = makeText(textSize());
        f->path = f->folder.filePath("marks.txt");
        // The fixture lives to the end of the process: remove its big file then.
        static const QString folder = f->folder.path();
        std::atexit([] { QDir(folder).removeRecursively(); });
        QSaveFile file(f->path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), qint64(text.size())) != qint64(text.size())
            || !file.commit())
            qFatal("cannot write %s", qPrintable(f->path));
        f->document = std::make_shared<Document>();
        f->document->undo->SetCollecting(false);
        f->document->InsertText(0, text.data(), int64_t(text.size()));
        // The loaded lines are marked for analysis; take them off as the first task would.
        f->document->CancelTasks();
        f->document->RestyleDirtyLines(*f->document->scanTasks[2]);
        std::string error;
        const auto* begin = reinterpret_cast<const uint8_t*>(Word);
        f->pattern = makeOnigRegex(begin, begin + strlen(Word), RegexOption::WholeWord | RegexOption::FindNotEmpty,
                                   &CallbackEncodingUTF8, &literalSyntax, error);
        return f;
    }();
    return *made;
}

void scanToEnd(Document& document, MarkScanner& scanner)
{
    document.CancelTasks();
    document.scanTasks[2]->cancel.store(0);
    while (scanner.Progress() < document.Length())
        scanner.Scan();
}

void BM_FullMarkScan(benchmark::State& state)
{
    Fixture& f = fixture();
    MarkScanner& scanner = *f.document->scanners[2];
    for (auto _ : state) {
        scanner.ClearPatterns();
        scanner.AddPattern(f.pattern, 0);
        scanToEnd(*f.document, scanner);
    }
    const auto matches = scanner.MatchStatistics(-1, -1).second;
    state.counters["matches"] = double(matches);
    state.SetBytesProcessed(int64_t(state.iterations()) * f.document->Length());
}
BENCHMARK(BM_FullMarkScan)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// The same word searched block by block over the stored text (PCRE2 JIT over each block).
void BM_FullMarkScanInBlocks(benchmark::State& state)
{
    Fixture& f = fixture();
    MarkScanner& scanner = *f.document->scanners[2];
    std::string error;
    const BlockRegexSearchHandle search = BlockRegexSearch::create(
        std::string("\\b") + Word + "\\b", RegexOption::FindNotEmpty, &CallbackEncodingASCII, error);
    if (!search || !search->hasPcre2()) {
        state.SkipWithError("no PCRE2 form");
        return;
    }
    for (auto _ : state) {
        scanner.ClearPatterns();
        scanner.AddBlockPattern(search, 0);
        scanToEnd(*f.document, scanner);
    }
    const auto matches = scanner.MatchStatistics(-1, -1).second;
    state.counters["matches"] = double(matches);
    state.SetBytesProcessed(int64_t(state.iterations()) * f.document->Length());
}
BENCHMARK(BM_FullMarkScanInBlocks)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_GrepCountWord(benchmark::State& state)
{
    Fixture& f = fixture();
    QString lines;
    for (auto _ : state) {
        QProcess grep;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C")); // grep's fastest form
        grep.setProcessEnvironment(environment);
        grep.start(QStringLiteral("grep"), {QStringLiteral("-c"), QStringLiteral("-w"), QString::fromLatin1(Word), f.path});
        if (!grep.waitForFinished(-1)) {
            state.SkipWithError("grep did not run");
            return;
        }
        lines = QString::fromLatin1(grep.readAllStandardOutput()).trimmed();
    }
    state.counters["lines"] = lines.toDouble();
    state.SetBytesProcessed(int64_t(state.iterations()) * f.document->Length());
}
BENCHMARK(BM_GrepCountWord)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// One character typed into a line in the middle and removed again; the document's pool
// rescans the changed line. Steps per edit show that the rest of the text is not scanned again.
void BM_RescanAfterOneLineEdit(benchmark::State& state)
{
    Fixture& f = fixture();
    Document& document = *f.document;
    MarkScanner& scanner = *document.scanners[2];
    if (!scanner.HasPatterns() || scanner.Progress() < document.Length()) {
        scanner.ClearPatterns();
        scanner.AddPattern(f.pattern, 0);
        scanToEnd(document, scanner);
    }
    const int64_t position = document.LineStart(document.Lines() / 2);
    // The first edit in the middle moves the buffer's gap there: keep that out of the figure.
    document.InsertText(position, "x", 1);
    document.DeleteChars(position, 1);
    document.pool->waitForDone();
    const int64_t steps = scanner.Steps();
    bool typed = false;
    for (auto _ : state) {
        if (typed)
            document.DeleteChars(position, 1);
        else
            document.InsertText(position, "x", 1);
        typed = !typed;
        document.pool->waitForDone();
    }
    if (scanner.Progress() < document.Length())
        state.SkipWithError("the rescan did not complete");
    state.counters["steps/edit"] = double(scanner.Steps() - steps) / double(state.iterations());
}
BENCHMARK(BM_RescanAfterOneLineEdit)->Unit(benchmark::kMicrosecond);

} // namespace
