#include "MarkScannerTesting.h"

#include "document/Document.h"
#include "document/DocumentCharset.h"
#include "document/DocumentEvents.h"
#include "document/MarkScanner.h"
#include "document/RunStyles.h"
#include "document/TaskSlot.h"
#include "regex/BlockRegexSearch.h"
#include "regex/CallbackEncoding.h"
#include "regex/OnigCompile.h"
#include "regex/RegexLibrary.h"
#include "support/RecordingWatcher.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace MarkScanTesting;

namespace {

// Replaces text as the editor does and invalidates the changed lines as the document's
// marked-line pass does.
void replace(Document& document, MarkScanner& scanner, int64_t position, int64_t deleted, const std::string& text)
{
    ASSERT_TRUE(document.ReplaceRange(position, int64_t(text.size()), text.data(), deleted));
    quiesce(document);
    const int64_t first = document.LineFromPosition(position);
    const int64_t last = document.LineFromPosition(position + int64_t(text.size()));
    const int64_t end = last + 1 < document.Lines() ? document.LineStart(last + 1) : document.Length();
    scanner.RescanRange(document.LineStart(first), end);
}

} // namespace

TEST(MarkScanner, AdjacentMatchesStayApartByGeneration)
{
    auto document = encodedDocument("xabababab ab");
    MarkScanner& scanner = *document->scanners[2];
    scanner.AddPattern(compile("ab"), 0);
    scanToEnd(*document, scanner);

    const std::vector<Span> expected = {{1, 3}, {3, 5}, {5, 7}, {7, 9}, {10, 12}};
    EXPECT_EQ(matchesOf(*document, scanner), expected);
    const std::vector<MarkRun> runs = marksOf(*document, scanner);
    for (size_t i = 1; i < runs.size(); ++i) {
        EXPECT_NE(runs[i].value, runs[i - 1].value) << "runs " << i - 1 << " and " << i;
        EXPECT_NE(runs[i].value & MarkScanner::StateMask, MarkScanner::NotScanned);
    }
    // Every match carries the same pattern id; only the generation differs.
    for (const MarkRun& run : runs)
        if ((run.value & MarkScanner::StateMask) == MarkScanner::Match) {
            EXPECT_EQ(run.value & 0x3F, runs[1].value & 0x3F);
        }
}

TEST(MarkScanner, EmptyMatchesFinishInOneStepPerMatch)
{
    // 2,000 lines of 100 bytes: after an empty match the scan must go on right after it, not one
    // character after the previous position, or it finds the same empty match again and again.
    std::string text;
    for (int line = 0; line < 2000; ++line)
        text += std::string(line % 50 == 0 ? "x" : "y") + std::string(98, 'w') + "\n";
    const int64_t chunks = int64_t(text.size()) / MarkScanner::ChunkSize + 1;

    struct Case {
        const char* pattern;
        int64_t emptyMatches;
    };
    const Case cases[] = {
        {"^", 2000},
        {"(?=x)", 40},
        {"\\b", 4000},
        {"z*", int64_t(text.size()) + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        auto document = encodedDocument(text);
        MarkScanner& scanner = *document->scanners[0];
        scanner.AddPattern(compile(c.pattern), 0);
        scanToEnd(*document, scanner);
        EXPECT_TRUE(matchesOf(*document, scanner).empty());
        EXPECT_LE(scanner.Steps(), c.emptyMatches + 2 * chunks + 4);
        EXPECT_EQ(scanner.NextMatchStart(0), -1);
    }
}

TEST(MarkScanner, MarksStartOnlyAtCharacterHeads)
{
    // EUC-JP: the trailing byte of one character and the leading byte of the next form another
    // valid character. The text starts with one ASCII byte, so the character heads are odd and
    // the scan's 40,960-byte chunks would otherwise begin inside a character.
    const std::string hiragana = "\xA4\xA2";  // the pattern below straddles two of these
    const std::string straddler = "\xA2\xA4";
    std::string text = "x";
    for (int i = 0; i < 30000; ++i)
        text += hiragana;
    auto document = encodedDocument(text, &CallbackEncodingEUC_JP);
    MarkScanner& scanner = *document->scanners[1];
    scanner.AddPattern(compile(straddler, &CallbackEncodingEUC_JP, &literalSyntax), 0);
    scanner.AddPattern(compile("(?=\xA4\xA2\xA4\xA2x)", &CallbackEncodingEUC_JP), 0);
    scanToEnd(*document, scanner);
    EXPECT_TRUE(matchesOf(*document, scanner).empty());

    // UTF-8 with two patterns, one of which matches empty, and an edit that rescans a line.
    auto utf8 = encodedDocument("\xC3\xA9t\xC3\xA9 \xC3\xA9\xC3\xA9\n\xE2\x82\xAC\xC3\xA9 a\xC3\xA9\n");
    MarkScanner& marks = *utf8->scanners[1];
    marks.AddPattern(compile("\\b"), 0);
    marks.AddPattern(compile("\xC3\xA9+"), 0);
    scanToEnd(*utf8, marks);
    replace(*utf8, marks, 0, 0, "\xE2\x82\xAC");
    scanToEnd(*utf8, marks);
    const std::vector<Span> expected = {{3, 5}, {6, 8}, {9, 13}, {17, 19}, {21, 23}};
    EXPECT_EQ(matchesOf(*utf8, marks), expected);
    for (const MarkRun& run : marksOf(*utf8, marks))
        EXPECT_EQ(utf8->charset->CharHead(run.start, false), run.start) << run.start;
}

TEST(MarkScanner, ReaderThreadSeesWholeMatchesDuringRescans)
{
    std::string text;
    for (int i = 0; i < 6000; ++i)
        text += i % 3 ? "needle hay " : "hay ";
    auto document = encodedDocument(text);
    MarkScanner& scanner = *document->scanners[2];
    scanner.AddPattern(compile("needle"), 0);
    scanToEnd(*document, scanner);
    const size_t total = matchesOf(*document, scanner).size();
    ASSERT_GT(total, 3000u);

    // The painter's reads interleave with the invalidation and the rescan.
    std::atomic<bool> done{false};
    std::atomic<int> badRuns{0};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        while (!done.load()) {
            Uint8RunStyles target;
            scanner.CopyMarks(0, document->Length(), target);
            for (int run = 0; run < target.Runs(); ++run)
                if ((target.ValueOfRun(run) & MarkScanner::StateMask) == MarkScanner::Match
                    && target.RunEnd(run) - target.RunStart(run) != 6)
                    badRuns.fetch_add(1);
            scanner.NextMatchStart(document->Length() / 2);
            scanner.MatchStatistics(0, 6);
            reads.fetch_add(1);
        }
    });
    for (int round = 0; round < 4; ++round) {
        scanner.RescanRange(0, document->Length());
        scanToEnd(*document, scanner);
    }
    while (reads.load() < 3)
        std::this_thread::yield();
    done.store(true);
    reader.join();
    EXPECT_EQ(badRuns.load(), 0);
    EXPECT_EQ(matchesOf(*document, scanner).size(), total);
}

TEST(MarkScanner, MarksFollowEditsAndRescansMatchAFreshScan)
{
    auto document = encodedDocument("one foo\ntwo foo foo\nthree\nfoo four\n");
    MarkScanner& scanner = *document->scanners[2];
    const OnigRegexHandle pattern = compile("fo+");
    scanner.AddPattern(pattern, 0);
    scanToEnd(*document, scanner);
    const std::vector<Span> before = matchesOf(*document, scanner);

    // Inserting before the marks moves them without a scan; so does deleting.
    ASSERT_TRUE(document->InsertString(0, "zero\n"));
    quiesce(*document);
    std::vector<Span> shifted;
    for (const Span& span : before)
        shifted.push_back({span.first + 5, span.second + 5});
    EXPECT_EQ(matchesOf(*document, scanner), shifted);
    ASSERT_TRUE(document->DeleteChars(0, 5));
    quiesce(*document);
    EXPECT_EQ(matchesOf(*document, scanner), before);

    // Random edits with rescans of the changed lines end where a fresh scan of the text ends.
    std::mt19937 random(11);
    const std::string pieces[] = {"f", "o", "foo", "\n", " ", "xfoo\n", "oo"};
    for (int step = 0; step < 200; ++step) {
        const int64_t length = document->Length();
        const int64_t position = int64_t(random() % uint32_t(length + 1));
        const int64_t deleted = random() % 3 == 0 ? std::min<int64_t>(length - position, random() % 4) : 0;
        const std::string& piece = pieces[random() % std::size(pieces)];
        replace(*document, scanner, position, deleted, deleted > 0 && random() % 2 ? std::string() : piece);
        scanToEnd(*document, scanner);
        ASSERT_EQ(matchesOf(*document, scanner), freshMatches(documentText(*document), {pattern}, 0))
            << "step " << step << " text " << documentText(*document);
    }
}

// The document's own scan task does the rescan, and the test waits for it to finish: a scan
// driven by hand would race the task the edit starts, whose first run restyles every line the
// load left flagged and rescans the whole text until the test cancels it.
TEST(MarkScanner, RescanAfterOneLineEditSearchesOnlyNearThatLine)
{
    std::string text;
    for (int line = 0; line < 20000; ++line)
        text += line % 7 ? "plain words on a line\n" : "a target on this line\n";
    auto document = encodedDocument(text);
    MarkScanner& scanner = *document->scanners[2];
    scanner.AddPattern(compile("target", &CallbackEncodingUTF8, &literalSyntax), 0);
    document->StartTask(*document->scanTasks[2]);
    document->pool->waitForDone();
    ASSERT_EQ(scanner.Progress(), document->Length());
    const size_t total = matchesOf(*document, scanner).size();

    const int64_t steps = scanner.Steps();
    ASSERT_TRUE(document->InsertString(document->LineStart(10001) + 6, "target "));
    document->pool->waitForDone();
    ASSERT_EQ(scanner.Progress(), document->Length());
    EXPECT_LE(scanner.Steps() - steps, 3);
    EXPECT_EQ(matchesOf(*document, scanner).size(), total + 1);
}

TEST(MarkScanner, ContextLinesReachBackToMatchesThatStartAbove)
{
    // A two-line pattern completed by an edit on its second line: with one context line the
    // rescan starts a line above the change and finds it.
    auto document = encodedDocument("a\nc\nz\n");
    MarkScanner& scanner = *document->scanners[2];
    scanner.AddPattern(compile("a\\nb"), 1);
    scanToEnd(*document, scanner);
    EXPECT_TRUE(matchesOf(*document, scanner).empty());
    replace(*document, scanner, 2, 1, "b");
    scanToEnd(*document, scanner);
    EXPECT_EQ(matchesOf(*document, scanner), (std::vector<Span>{{0, 3}}));

    // A literal pattern cannot span lines: its context is 0 whatever the caller says, and an
    // edit then rescans from the changed line only.
    auto literal = encodedDocument("ab\nab\nab\n");
    MarkScanner& words = *literal->scanners[2];
    words.AddPattern(compile("ab", &CallbackEncodingUTF8, &literalSyntax), 5);
    scanToEnd(*literal, words);
    replace(*literal, words, 7, 0, "x");
    EXPECT_EQ(words.Progress(), 6);
}

TEST(MarkScanner, SecondPatternKeepsFirstPatternsMatches)
{
    auto document = encodedDocument("cat dog cat bird");
    MarkScanner& scanner = *document->scanners[1];
    scanner.AddPattern(compile("cat"), 0);
    scanToEnd(*document, scanner);
    const std::vector<MarkRun> first = marksOf(*document, scanner);
    scanner.AddPattern(compile("dog|bird"), 0);
    EXPECT_EQ(scanner.Progress(), 0);
    // Until the rescan, the old matches stay and the rest is waiting to be scanned.
    EXPECT_EQ(matchesOf(*document, scanner), (std::vector<Span>{{0, 3}, {8, 11}}));
    scanToEnd(*document, scanner);
    const std::vector<MarkRun> runs = marksOf(*document, scanner);
    EXPECT_EQ(matchesOf(*document, scanner), (std::vector<Span>{{0, 3}, {4, 7}, {8, 11}, {12, 16}}));
    EXPECT_EQ(runs[0].value, first[0].value);
    EXPECT_NE(runs[2].value & MarkScanner::IdMask, runs[0].value & MarkScanner::IdMask);
    EXPECT_TRUE(scanner.HasPattern(compile("cat")));
    EXPECT_FALSE(scanner.HasPattern(compile("cats")));

    scanner.ClearPatterns();
    EXPECT_FALSE(scanner.HasPatterns());
    EXPECT_TRUE(marksOf(*document, scanner).size() == 1 && marksOf(*document, scanner)[0].value == 0);
    EXPECT_FALSE(scanner.Scan());
}

TEST(MarkScanner, StatisticsCountAndNumberTheMatches)
{
    auto document = encodedDocument("ab ab ab ab");
    MarkScanner& scanner = *document->scanners[0];
    scanner.AddPattern(compile("ab"), 0);
    EXPECT_EQ(scanner.MatchStatistics(3, 5), (std::pair<int64_t, int64_t>{-1, -1})); // not scanned yet
    scanToEnd(*document, scanner);

    struct Case {
        int64_t position;
        int64_t positionEnd;
        std::vector<MarkScanner::Range> selection;
        std::pair<int64_t, int64_t> expected;
    };
    const Case cases[] = {
        {0, 2, {}, {1, 4}},
        {6, 8, {}, {3, 4}},
        {9, 11, {}, {4, 4}},
        {2, 3, {}, {-1, 4}},       // between matches
        {6, 9, {}, {-1, 4}},       // the range reaches past the match
        {-1, -1, {}, {-1, 4}},
        {6, 8, {{2, 11}}, {2, 3}}, // only matches wholly inside the selection count
        {3, 5, {{10, 0}}, {2, 3}},
        {3, 5, {{1, 4}, {5, 8}}, {-1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.position << ".." << c.positionEnd);
        EXPECT_EQ(scanner.MatchStatistics(c.position, c.positionEnd, c.selection), c.expected);
    }
    EXPECT_EQ(scanner.NextMatchStart(0), 0);
    EXPECT_EQ(scanner.NextMatchStart(2), 3);
    EXPECT_EQ(scanner.NextMatchStart(10), 9);
    EXPECT_EQ(scanner.NextMatchStart(11), 9);

    // The priority range (the visible part of the view) is scanned and announced first.
    RecordingWatcher watcher;
    auto visible = encodedDocument(std::string(200000, 'q') + "ab" + std::string(200000, 'q') + "ab");
    visible->AddWatcher(&watcher);
    MarkScanner& priority = *visible->scanners[0];
    priority.AddPattern(compile("ab"), 0);
    priority.SetPriorityRange(199990, 200010);
    EXPECT_EQ(priority.PriorityRange(), (std::pair<int64_t, int64_t>{199990, 200010}));
    watcher.clear();
    scanToEnd(*visible, priority);
    const auto changes = watcher.eventsAs<SciSchemeChangeEvent>(DocEvent::HighlightChanged);
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.front()->start, 199990);
    EXPECT_EQ(changes.front()->end, 200010);
    EXPECT_EQ(priority.PriorityProgress(), 200010);
    EXPECT_EQ(matchesOf(*visible, priority), (std::vector<Span>{{200000, 200002}, {400002, 400004}}));
}

TEST(MarkScanner, CompletionIsAnnouncedPerScannerKind)
{
    RecordingWatcher watcher; // outlives the document, which tells it of its deletion
    auto document = encodedDocument("find me, mark me, me");
    document->AddWatcher(&watcher);
    for (MarkScanner* scanner : {document->scanners[0].get(), document->scanners[1].get(), document->scanners[2].get()}) {
        scanner->AddPattern(compile("me"), 0);
        scanToEnd(*document, *scanner);
    }
    // The marks scanner announces only while the widget listens (notification bit 12).
    EXPECT_EQ(watcher.events(DocEvent::WordUnderCaretScanned).size(), 1u);
    EXPECT_EQ(watcher.events(DocEvent::MarksScanned).size(), 0u);
    EXPECT_EQ(watcher.events(DocEvent::FindResultsScanned).size(), 1u);
    const auto changes = watcher.eventsAs<SciSchemeChangeEvent>(DocEvent::HighlightChanged);
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.front()->start, 0);

    document->notificationMask[0] |= 1u << 12;
    document->scanners[1]->AddPattern(nullptr, 0); // a null pattern only announces completion
    EXPECT_EQ(watcher.events(DocEvent::MarksScanned).size(), 1u);
}

TEST(MarkScanner, DocumentPoolScansNewPatternsAndFollowsEdits)
{
    RecordingWatcher watcher;
    auto document = encodedDocument("alpha beta\ngamma beta\ndelta\n");
    document->AddWatcher(&watcher);
    MarkScanner& scanner = *document->scanners[2];
    const OnigRegexHandle beta = compile("beta");

    document->SetScannerPattern(2, beta, 0, 0, 10);
    document->pool->waitForDone();
    EXPECT_EQ(matchesOf(*document, scanner), (std::vector<Span>{{6, 10}, {17, 21}}));
    EXPECT_EQ(watcher.events(DocEvent::FindResultsScanned).size(), 1u);

    // An equal pattern changes nothing: no restart, no new announcement.
    watcher.clear();
    document->SetScannerPattern(2, compile("beta"), 0, 0, 10);
    document->pool->waitForDone();
    EXPECT_TRUE(watcher.events().empty());

    // Edits restart the scan task, which rescans the changed lines by itself.
    ASSERT_TRUE(document->InsertString(23, "beta "));
    ASSERT_TRUE(document->DeleteChars(0, 6));
    document->pool->waitForDone();
    EXPECT_EQ(matchesOf(*document, scanner), freshMatches(documentText(*document), {beta}, 0));
    EXPECT_EQ(matchesOf(*document, scanner).size(), 3u);

    // A new visible range restarts only scanners that have a pattern.
    document->SetScannerPriorityRange(5, 20);
    document->pool->waitForDone();
    EXPECT_EQ(scanner.PriorityRange(), (std::pair<int64_t, int64_t>{5, 20}));
    EXPECT_EQ(document->scanners[0]->PriorityRange(), (std::pair<int64_t, int64_t>{0, 0}));

    // A null pattern clears the marks.
    document->SetScannerPattern(2, nullptr, 0, 0, 0);
    document->pool->waitForDone();
    EXPECT_FALSE(scanner.HasPatterns());
    EXPECT_TRUE(matchesOf(*document, scanner).empty());
}

TEST(MarkScanner, EditStopsAScanStuckInOneRunawayMatch)
{
    // Each line takes the pattern exponential time to fail; the edit's cancellation must reach
    // into the running match instead of waiting for it.
    std::string text;
    for (int line = 0; line < 4; ++line)
        text += std::string(36, 'x') + "\n";
    auto document = encodedDocument(text);
    document->SetScannerPattern(2, compile("(x+x+)+y"), 0, 0, int64_t(text.size()));
    std::this_thread::sleep_for(std::chrono::milliseconds(30)); // let the scan enter the match
    ASSERT_TRUE(document->InsertString(0, "y"));
    document->CancelTasks();
    EXPECT_EQ(documentText(*document).substr(0, 2), "yx");
}

// Appending to a long text keeps the scanner task busy while the buffer grows: every growth
// that moves the storage must wait until the scanner stopped reading it.
TEST(MarkScanner, GrowingTheTextNeverMovesItUnderTheRunningScan)
{
    const std::string line = "hay hay hay needle hay\n";
    std::string text;
    for (int i = 0; i < 6000; ++i)
        text += line;
    auto document = encodedDocument(text);
    MarkScanner& scanner = *document->scanners[1];
    document->SetScannerPattern(1, compile("needle"), 0, 0, 100);

    // Chunks large enough that most appends outgrow the room the buffer holds.
    int64_t appendedLines = 0;
    for (int round = 0; round < 8; ++round) {
        const int64_t lines = document->Lines() / 4 + 1;
        std::string chunk;
        for (int64_t i = 0; i < lines; ++i)
            chunk += line;
        // The scan is under way again (it restarts after each change) before the next append.
        const int64_t steps = scanner.Steps();
        waitUntil([&] { return scanner.Steps() > steps + 2 || scanner.Progress() == document->Length(); });
        ASSERT_TRUE(document->InsertString(document->Length(), chunk));
        appendedLines += lines;
    }
    document->pool->waitForDone();
    ASSERT_EQ(scanner.Progress(), document->Length());
    EXPECT_EQ(int64_t(matchesOf(*document, scanner).size()), 6000 + appendedLines);
}

// A pattern searched block by block (PCRE2 over the stored blocks where it has the form) marks
// what the callback search marks: a text whose gap moves with every edit, so block edges fall
// inside words, matches and look-behinds, rescanned after each edit.
TEST(MarkScanner, BlockSearchMarksLikeTheCallbackSearch)
{
    const char* const patterns[] = {"\\b\\w+ing\\b", "[A-Z][a-z]+Event", "(?<=a)b+", "ab|b\\n"};
    std::mt19937 rng(61);
    const char* const words[] = {"loading", "thing", "KeyEvent", "ab", "abbb", "b\n", "Event", "x", " ", "\n"};
    std::string text;
    for (int i = 0; i < 3000; ++i)
        text += words[rng() % 10];
    for (const char* pattern : patterns) {
        SCOPED_TRACE(pattern);
        std::string error;
        const BlockRegexSearchHandle search = BlockRegexSearch::create(pattern, 0, &CallbackEncodingASCII, error);
        ASSERT_TRUE(search && search->hasPcre2()) << error;
        auto document = encodedDocument(text, &CallbackEncodingASCII);
        MarkScanner& byBlocks = *document->scanners[1];
        MarkScanner& byCallback = *document->scanners[2];
        byBlocks.AddBlockPattern(search, 0);
        byCallback.AddPattern(search->program(), 0);
        scanToEnd(*document, byBlocks);
        scanToEnd(*document, byCallback);
        ASSERT_EQ(matchesOf(*document, byBlocks), matchesOf(*document, byCallback));
        ASSERT_FALSE(matchesOf(*document, byBlocks).empty());
        for (int edit = 0; edit < 6; ++edit) {
            const int64_t at = int64_t(rng() % uint32_t(document->Length()));
            const std::string inserted = words[rng() % 10];
            ASSERT_TRUE(document->ReplaceRange(at, int64_t(inserted.size()), inserted.data(), int64_t(rng() % 4)));
            quiesce(*document);
            for (MarkScanner* scanner : {&byBlocks, &byCallback}) {
                scanner->RescanRange(0, document->Length());
                scanToEnd(*document, *scanner);
            }
            ASSERT_EQ(matchesOf(*document, byBlocks), matchesOf(*document, byCallback)) << "edit " << edit;
        }
    }
}
