// The background mark scanner over a large document: a full scan for a whole word beside
// `grep -c -w` of the same word over the same text written to a file (by the callback search,
// block by block, and as the editor starts it through Document::SetScannerPattern, for a word
// that occurs and one that does not), the rescan after a one-line edit (the edit, its rescan on
// the document's pool), which must touch only the changed lines (the steps counter says how
// many matches and chunks it took), and what setting a new caret-word pattern costs.
//
// The text is 256 MiB unless VELM_MARK_SCAN_MB says otherwise (1024 for the 1 GB figure).
#include "document/CSuperBufferBase.h"
#include "document/Document.h"
#include "document/DocumentCharset.h"
#include "document/LineBreakScanner.h"
#include "document/MarkScanner.h"
#include "document/TaskSlot.h"
#include "document/UndoHistory.h"
#include "regex/BlockRegexSearch.h"
#include "regex/CallbackEncoding.h"
#include "regex/OnigCompile.h"
#include "regex/RegexLibrary.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QThreadPool>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

const char* const Word = "wombat";

int64_t scannedTextSize()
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
        const std::string text = makeText(scannedTextSize());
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

// ---- The editor's path: Document::SetScannerPattern ----

// The caret word's program in an encoding (Document::CompileRangeAsPattern builds the same one
// in the document's encoding), or a find pattern that looks for the word between word
// boundaries.
OnigRegexHandle wordPattern(const char* word, const CallbackEncoding* encoding, bool caretWord)
{
    std::string error;
    const std::string text = caretWord ? std::string(word) : "\\b" + std::string(word) + "\\b";
    const auto* begin = reinterpret_cast<const uint8_t*>(text.data());
    return makeOnigRegex(begin, begin + text.size(), caretWord ? RegexOption::WholeWord | RegexOption::FindNotEmpty : 0,
                         encoding, caretWord ? &literalSyntax : &regexSyntax, error);
}

// The whole scan as the editor starts it: the pattern handed to the document's marks scanner,
// which scans on the document's pool, the visible part first. Arguments: the pattern's encoding
// (0 ASCII, 1 UTF-8), whether it is the caret word (1) or a find pattern (0), and whether the
// word occurs (1) or not (0). The "blocks" counter says whether the scanner searched block by
// block (where the program has a PCRE2 form); the callback search otherwise.
void BM_MarkScanThroughDocument(benchmark::State& state)
{
    Fixture& f = fixture();
    Document& document = *f.document;
    const CallbackEncoding* encoding = state.range(0) == 0 ? &CallbackEncodingASCII : &CallbackEncodingUTF8;
    const OnigRegexHandle pattern = wordPattern(state.range(2) ? Word : "quokka", encoding, state.range(1) != 0);
    MarkScanner& scanner = *document.scanners[1];
    const int64_t visible = document.Length() / 2;
    for (auto _ : state) {
        document.SetScannerPattern(1, nullptr, 0, 0, 0);
        document.SetScannerPattern(1, pattern, state.range(1) ? 0 : -1, visible, visible + 4096);
        document.pool->waitForDone();
    }
    if (scanner.Progress() < document.Length())
        state.SkipWithError("the scan did not complete");
    state.counters["matches"] = double(scanner.MatchStatistics(-1, -1).second);
    state.counters["blocks"] = scanner.SearchesBlocks() ? 1 : 0;
    state.SetBytesProcessed(int64_t(state.iterations()) * document.Length());
    document.SetScannerPattern(1, nullptr, 0, 0, 0);
}
BENCHMARK(BM_MarkScanThroughDocument)
    ->ArgsProduct({{0, 1}, {0, 1}, {1}})
    ->Args({0, 1, 0})
    ->Args({1, 1, 0})
    ->ArgNames({"utf8", "caret", "found"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

// The same text opened in the large-file store from its file (file pieces, read in windows),
// the find pattern in ASCII: through the document's pattern step (blocks 1) beside the callback
// search (blocks 0).
void BM_MarkScanLargeFileStore(benchmark::State& state)
{
    Fixture& f = fixture();
    static const std::shared_ptr<Document> document = [&] {
        auto opened = std::make_shared<Document>();
        opened->undo->SetCollecting(false);
        opened->SetHugeMode(true);
        opened->SetFileName(f.path);
        QFile file(f.path);
        if (!file.open(QIODevice::ReadOnly))
            qFatal("cannot read %s", qPrintable(f.path));
        for (int64_t at = 0;; at += int64_t(4) << 20) {
            const QByteArray bytes = file.read(int64_t(4) << 20);
            if (bytes.isEmpty())
                break;
            PreScannedChunk chunk;
            chunk.fileOffset = at;
            chunk.firstByte = bytes.front();
            chunk.lastByte = bytes.back();
            chunk.lineStarts = LineBreakScanner(true).Scan(0, bytes.constData(), bytes.size());
            opened->buffer->SetPreScannedChunk(chunk);
            opened->InsertText(opened->Length(), bytes.constData(), bytes.size());
            opened->buffer->ClearPreScannedChunk();
        }
        opened->pool->waitForDone();
        return opened;
    }();
    const OnigRegexHandle pattern = wordPattern(Word, &CallbackEncodingASCII, false);
    MarkScanner& scanner = *document->scanners[1];
    for (auto _ : state) {
        document->SetScannerPattern(1, nullptr, 0, 0, 0);
        if (state.range(0)) {
            document->SetScannerPattern(1, pattern, -1, 0, 4096);
        } else {
            scanner.AddPattern(pattern, -1);
            document->StartTask(*document->scanTasks[1]);
        }
        document->pool->waitForDone();
    }
    if (scanner.Progress() < document->Length())
        state.SkipWithError("the scan did not complete");
    state.counters["matches"] = double(scanner.MatchStatistics(-1, -1).second);
    state.counters["blocks"] = scanner.SearchesBlocks() ? 1 : 0;
    state.SetBytesProcessed(int64_t(state.iterations()) * document->Length());
}
BENCHMARK(BM_MarkScanLargeFileStore)->Arg(0)->Arg(1)->ArgName("blocks")->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// What a caret move to a new word costs. The GUI thread's part (arg small 1: over a text of
// 2,000 different words, shorter than the scanner's block-search threshold; small 0: 150,000
// words, 1.3 MB): the word's program compiled from the text, the scanner's task cancelled (a
// running scan stopped) and started again; each call a word not seen before (twoWords 0) or
// one of two words taken in turn (twoWords 1). The PCRE2 form is compiled by the scan on the
// pool, and only over a long text: BM_CaretWordBlockSearchMaking is that cost,
// BM_CaretWordSetAndScan the whole step with its scan beside the callback search's.
struct CaretFixture {
    std::shared_ptr<Document> document;
    std::vector<std::pair<int64_t, int64_t>> words;
};

CaretFixture& caretFixture(bool small)
{
    static CaretFixture* made[2] = {};
    CaretFixture*& f = made[small ? 1 : 0];
    if (f)
        return *f;
    initializeRegexLibrary();
    f = new CaretFixture;
    f->document = std::make_shared<Document>();
    f->document->SetEncoding(&CallbackEncodingASCII);
    f->document->undo->SetCollecting(false);
    std::string text;
    const int count = small ? 2000 : 150000;
    for (int i = 0; i < count; ++i) {
        const std::string word = "word" + std::to_string(i);
        f->words.emplace_back(int64_t(text.size()), int64_t(text.size() + word.size()));
        text += word + (i % 10 == 9 ? "\n" : " ");
    }
    f->document->InsertText(0, text.data(), int64_t(text.size()));
    f->document->pool->waitForDone();
    return *f;
}

void BM_NewCaretWordPattern(benchmark::State& state)
{
    CaretFixture& f = caretFixture(state.range(0) != 0);
    Document& document = *f.document;
    const bool alternate = state.range(1) != 0;
    size_t next = 0;
    for (auto _ : state) {
        const auto& word = f.words[alternate ? next % 2 : next % f.words.size()];
        ++next;
        document.SetScannerPattern(0, document.CompileRangeAsPattern(word.first, word.second), 0, 0, 4096);
    }
    document.pool->waitForDone();
    state.counters["blocks"] = document.scanners[0]->SearchesBlocks() ? 1 : 0;
}
BENCHMARK(BM_NewCaretWordPattern)->ArgsProduct({{1, 0}, {0, 1}})->ArgNames({"small", "twoWords"})->Unit(benchmark::kMicrosecond);

// The caret word's step as the document takes it, with the program handed to the scanner as
// it is (the callback search).
void setCallbackPattern(Document& document, const OnigRegexHandle& pattern)
{
    MarkScanner& scanner = *document.scanners[0];
    document.CancelScanTask(0);
    scanner.ClearPatterns();
    scanner.AddPattern(pattern, 0);
    scanner.SetPriorityRange(0, 4096);
    document.StartTask(*document.scanTasks[0]);
}

// The peer: the same step with the program handed to the scanner as it is (callback search).
void BM_NewCaretWordPatternCallback(benchmark::State& state)
{
    CaretFixture& f = caretFixture(state.range(0) != 0);
    Document& document = *f.document;
    size_t next = 0;
    for (auto _ : state) {
        const auto& word = f.words[next++ % f.words.size()];
        setCallbackPattern(document, document.CompileRangeAsPattern(word.first, word.second));
    }
    document.pool->waitForDone();
}
BENCHMARK(BM_NewCaretWordPatternCallback)->Arg(1)->Arg(0)->ArgName("small")->Unit(benchmark::kMicrosecond);

// The block search's making alone, which the scan does on the pool: the caret word's PCRE2 form
// rendered and JIT-compiled.
// Argument: the caret word's encoding, 0 US-ASCII, 1 UTF-8 (whose block search has a second
// form, for plain ASCII).
void BM_CaretWordBlockSearchMaking(benchmark::State& state)
{
    initializeRegexLibrary();
    const OnigRegexHandle pattern =
        wordPattern(Word, state.range(0) ? &CallbackEncodingUTF8 : &CallbackEncodingASCII, true);
    for (auto _ : state)
        benchmark::DoNotOptimize(BlockRegexSearch::forProgram(pattern));
}
BENCHMARK(BM_CaretWordBlockSearchMaking)->Arg(0)->Arg(1)->ArgName("utf8")->Unit(benchmark::kMicrosecond);

// A new caret word and its whole scan over 4 MiB of the prose text, the caret going round its
// 34 words (more than the scanner keeps block searches of, so each is compiled anew): through
// the document's pattern step (blocks 1: the scan compiles the PCRE2 form and searches block by
// block) or with the program handed to the scanner as it is (blocks 0: the callback search).
void BM_CaretWordSetAndScan(benchmark::State& state)
{
    static const auto made = [] {
        initializeRegexLibrary();
        auto document = std::make_shared<Document>();
        document->SetEncoding(&CallbackEncodingASCII);
        document->undo->SetCollecting(false);
        const std::string text = makeText(int64_t(4) << 20);
        document->InsertText(0, text.data(), int64_t(text.size()));
        document->pool->waitForDone();
        // Each word's first whole occurrence.
        std::vector<std::pair<int64_t, int64_t>> words;
        std::vector<std::string> seen;
        for (size_t at = 0, end = 0; at < text.size() && seen.size() < 34; at = end + 1) {
            end = text.find_first_of(" \n", at);
            const std::string word = text.substr(at, end - at);
            if (std::find(seen.begin(), seen.end(), word) != seen.end())
                continue;
            seen.push_back(word);
            words.emplace_back(int64_t(at), int64_t(end));
        }
        return std::make_pair(document, words);
    }();
    Document& document = *made.first;
    MarkScanner& scanner = *document.scanners[0];
    size_t next = 0;
    for (auto _ : state) {
        const auto& word = made.second[next++ % made.second.size()];
        const OnigRegexHandle pattern = document.CompileRangeAsPattern(word.first, word.second);
        if (state.range(0))
            document.SetScannerPattern(0, pattern, 0, 0, 4096);
        else
            setCallbackPattern(document, pattern);
        document.pool->waitForDone();
    }
    state.counters["blocks"] = scanner.SearchesBlocks() ? 1 : 0;
    state.counters["words"] = double(made.second.size());
    state.SetBytesProcessed(int64_t(state.iterations()) * document.Length());
}
BENCHMARK(BM_CaretWordSetAndScan)->Arg(0)->Arg(1)->ArgName("blocks")->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_GrepCountWord(benchmark::State& state)
{
    Fixture& f = fixture();
    QString lines;
    for (auto _ : state) {
        QProcess grep;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C")); // grep's fastest form
        grep.setProcessEnvironment(environment);
        const char* word = state.range(0) ? Word : "quokka";
        grep.start(QStringLiteral("grep"), {QStringLiteral("-c"), QStringLiteral("-w"), QString::fromLatin1(word), f.path});
        if (!grep.waitForFinished(-1)) {
            state.SkipWithError("grep did not run");
            return;
        }
        lines = QString::fromLatin1(grep.readAllStandardOutput()).trimmed();
    }
    state.counters["lines"] = lines.toDouble();
    state.SetBytesProcessed(int64_t(state.iterations()) * f.document->Length());
}
BENCHMARK(BM_GrepCountWord)->Arg(1)->Arg(0)->ArgName("found")->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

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
