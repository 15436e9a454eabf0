#include "document/Document.h"
#include "document/LanguageHostInterface.h"
#include "document/LineChangeStates.h"
#include "document/MarkScanner.h"
#include "document/TaskRunner.h"
#include "document/TaskSlot.h"
#include "document/UndoGroupGuard.h"
#include "TaskTestAnalyzer.h"
#include "regex/OnigCompile.h"
#include "regex/RegexLibrary.h"

#include <QThreadPool>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <stdexcept>
#include <thread>

namespace {

struct AnalyzedDocument
{
    AnalyzedDocument() : document(std::make_shared<Document>())
    {
        document->analysisEnabled = true;
        document->lexer = std::make_unique<TestLexerAnalyzer>(lexer);
    }
    ~AnalyzedDocument()
    {
        if (document)
            document->CancelTasks();
    }

    // Starts the language task with a lexer step that runs until the task is cancelled; true once
    // the step is running.
    bool startHeldLanguageTask()
    {
        lexer->holdUntilCancelled = true;
        document->StartTask(*document->languageTask);
        return waitUntil([&] { return lexer->inStep.load(); });
    }

    std::shared_ptr<Document> document;
    std::shared_ptr<AnalyzerProbe> lexer = std::make_shared<AnalyzerProbe>();
};

} // namespace

TEST(DocumentTasks, PoolHasTwoToEightThreads)
{
    const struct {
        int ideal;
        int threads;
    } cases[] = {{-1, 2}, {1, 2}, {2, 2}, {4, 4}, {8, 8}, {16, 8}};
    for (const auto& c : cases)
        EXPECT_EQ(Document::PoolThreadCount(c.ideal), c.threads) << c.ideal << " processors";
    Document document;
    EXPECT_EQ(document.pool->maxThreadCount(), Document::PoolThreadCount(QThread::idealThreadCount()));
}

TEST(DocumentTasks, CancelReturnsOnlyAfterTheRunningBodyReturned)
{
    AnalyzedDocument fixture;
    Document& document = *fixture.document;
    ASSERT_TRUE(fixture.startHeldLanguageTask());
    EXPECT_EQ(document.runningTasks.load(), 1);
    EXPECT_EQ(document.languageTask->running.load(), 1);

    EXPECT_TRUE(document.CancelTasks());
    // The step takes 20 ms to return after it sees the flag; CancelTasks waited for it.
    EXPECT_EQ(fixture.lexer->stepsReturned.load(), 1);
    EXPECT_FALSE(fixture.lexer->inStep.load());
    EXPECT_EQ(document.runningTasks.load(), 0);
    EXPECT_EQ(document.languageTask->running.load(), 0);
    EXPECT_TRUE(document.languageTask->lock.try_lock());
    document.languageTask->lock.unlock();
}

TEST(DocumentTasks, RunnerMadeBeforeCancelDoesNothingAfterIt)
{
    AnalyzedDocument fixture;
    Document& document = *fixture.document;
    auto fold = std::make_shared<AnalyzerProbe>();
    document.folder = std::make_unique<TestFoldAnalyzer>(fold);

    auto* stale = new TaskRunner(document, *document.foldTask);
    document.CancelTasks();
    // StartTask clears the cancel flag again and runs the body once with a fresh runner.
    document.StartTask(*document.foldTask);
    document.pool->waitForDone();
    EXPECT_EQ(document.foldTask->cancel.load(), 0);
    EXPECT_EQ(fold->stepsBegun.load(), 1);
    // The runner made before the cancellation finds its generation stale.
    document.pool->start(stale);
    document.pool->waitForDone();
    EXPECT_EQ(fold->stepsBegun.load(), 1);
}

TEST(DocumentTasks, SlotRunningNowIsNotQueuedAgain)
{
    AnalyzedDocument fixture;
    Document& document = *fixture.document;
    ASSERT_TRUE(fixture.startHeldLanguageTask());
    document.StartTask(*document.languageTask);
    document.CancelTasks();
    EXPECT_EQ(fixture.lexer->stepsBegun.load(), 1);
}

TEST(DocumentTasks, ThrowingBodyReleasesItsSlot)
{
    Document document;
    std::atomic<int> calls{0};
    TaskSlot slot([&](Document&) {
        ++calls;
        throw std::runtime_error("analysis failed");
    });
    for (int round = 1; round <= 2; ++round) {
        document.StartTask(slot);
        document.pool->waitForDone();
        EXPECT_EQ(calls.load(), round);
        EXPECT_EQ(slot.running.load(), 0);
        EXPECT_EQ(document.runningTasks.load(), 0);
        EXPECT_FALSE(slot.lock.isLocked());
    }
}

TEST(DocumentTasks, LanguageTaskStepsTheLexerThenQueuesTheOtherAnalyses)
{
    AnalyzedDocument fixture;
    Document& document = *fixture.document;
    auto fold = std::make_shared<AnalyzerProbe>();
    auto indent = std::make_shared<AnalyzerProbe>();
    document.folder = std::make_unique<TestFoldAnalyzer>(fold);
    document.indenter = std::make_unique<TestIndentAnalyzer>(indent);

    document.StartTask(*document.languageTask);
    document.pool->waitForDone();
    EXPECT_EQ(fixture.lexer->stepsBegun.load(), 1);
    EXPECT_EQ(fold->stepsBegun.load(), 1);
    EXPECT_EQ(indent->stepsBegun.load(), 1);

    // A cancelled language task runs nothing, and RestartTasks leaves it alone without analysis.
    document.CancelTasks();
    document.languageTask->cancel = 1;
    document.pool->start(new TaskRunner(document, *document.languageTask));
    document.analysisEnabled = false;
    document.RestartTasks();
    document.pool->waitForDone();
    EXPECT_EQ(fixture.lexer->stepsBegun.load(), 1);
}

// The analysis pass clears bit 2 on a pool thread while the GUI thread reads the change marks;
// in the run form a clear merges runs under the reader.
TEST(LineChangeStatesThreads, ReaderSurvivesRunMergesOnAnotherThread)
{
    LineChangeStates states;
    states.InsertLines(1, LineChangeStates::RunFormThreshold, 1);
    ASSERT_TRUE(states.InRunForm());
    const int64_t count = states.Count();

    std::atomic<bool> done{false};
    std::thread writer([&] {
        std::mt19937 rng(7);
        for (int round = 0; round < 60; ++round) {
            // Mark many short stretches (splitting runs), then clear them all (merging them).
            for (int k = 0; k < 200; ++k)
                states.SetStates(int64_t(rng() % uint32_t(count)), LineChangeStates::NeedsAnalysis, 0, 1 + rng() % 50);
            states.SetStates(0, 0, LineChangeStates::NeedsAnalysis, count);
        }
        done = true;
    });
    std::mt19937 rng(11);
    int64_t reads = 0;
    while (!done || reads < 1000) {
        const uint8_t value = states.ValueAt(int64_t(rng() % uint32_t(count)));
        ASSERT_TRUE(value == 1 || value == 5) << int(value);
        int64_t end = 0;
        const int64_t first = states.NextStretchWith(int64_t(rng() % uint32_t(count)), LineChangeStates::NeedsAnalysis, &end);
        if (first >= 0) {
            ASSERT_LT(first, end);
        }
        ++reads;
    }
    writer.join();
    EXPECT_EQ(states.NextStretchWith(0, LineChangeStates::NeedsAnalysis, nullptr), -1);
}

// Stretches of lines with bit 2 in both forms: neighbouring lines with different states that
// both carry the bit make one stretch.
TEST(LineChangeStates, NextStretchWithFindsMaximalStretchesInBothForms)
{
    for (const bool runForm : {false, true}) {
        LineChangeStates states;
        const int64_t base = runForm ? LineChangeStates::RunFormThreshold : 0;
        states.SetStates(0, 0, LineChangeStates::NeedsAnalysis, 1);
        states.InsertLines(1, base + 20, 1);
        ASSERT_EQ(states.InRunForm(), runForm);
        states.SetStates(base + 3, 4, 0, 2);  // 5 5
        states.SetStates(base + 5, 6, 1, 1);  // 6
        states.SetStates(base + 10, 4, 0, 1); // 5
        states.SetStates(base + 20, 6, 1, 1); // the last line
        const struct {
            int64_t from;
            int64_t first;
            int64_t end;
        } cases[] = {{0, 3, 6}, {4, 4, 6}, {6, 10, 11}, {11, 20, 21}, {21, -1, -1}, {-5, 3, 6}};
        for (const auto& c : cases) {
            int64_t end = -1;
            const int64_t first = states.NextStretchWith(c.from < 0 ? c.from : base + c.from, 4, &end);
            EXPECT_EQ(first, c.first < 0 ? -1 : base + c.first) << "from " << c.from << (runForm ? " runs" : " bytes");
            if (c.first >= 0) {
                EXPECT_EQ(end, base + c.end) << "from " << c.from;
            }
        }
    }
}

// How often the wait read the analyzer's progress tells whether it polled: once means it answered
// without sleeping.
TEST(DocumentTasks, WaitsAnswerAtOnceOrPollByRounds)
{
    enum Which { Lexer, Indent };
    const struct {
        Which which;
        int64_t analysed;
        int64_t position;
        int32_t rounds;
        bool result;
        int reads;
    } cases[] = {
        {Lexer, 0, 5000000, 100, false, 1},   // too far behind for the special rounds
        {Lexer, 0, 1000, 100, false, 101},    // near enough: one read per sleep
        {Lexer, 0, 5000000, 5, false, 6},     // other rounds wait however far behind
        {Lexer, 10, 0, 0, false, 0},          // no rounds, no answer
        {Lexer, 10, 10, 1, true, 1},          // already analysed
        {Lexer, 10, 5, 100, true, 1},
        {Indent, 0, 5000000, 200, false, 1},  // the indent analyzer's special rounds
        {Indent, 0, 5000000, 100, false, 101},
        {Indent, 10, 10, 200, true, 1},
    };
    for (const auto& c : cases) {
        AnalyzedDocument fixture;
        Document& document = *fixture.document;
        auto indent = std::make_shared<AnalyzerProbe>();
        document.indenter = std::make_unique<TestIndentAnalyzer>(indent);
        AnalyzerProbe& probe = c.which == Lexer ? *fixture.lexer : *indent;
        probe.valid = c.analysed;
        const bool result = c.which == Lexer ? document.WaitForLexer(c.position, c.rounds)
                                             : document.WaitForIndent(c.position, c.rounds);
        EXPECT_EQ(result, c.result) << "position " << c.position << " rounds " << c.rounds;
        EXPECT_EQ(probe.validReads.load(), c.reads) << "position " << c.position << " rounds " << c.rounds;
    }
}

TEST(DocumentTasks, WaitsWithoutAnalyzerUseTheTextLength)
{
    Document document;
    EXPECT_TRUE(document.WaitForLexer(0, 1));
    EXPECT_TRUE(document.WaitForHost(0, 100));
    EXPECT_TRUE(document.WaitForIndent(0, 200));
    EXPECT_FALSE(document.WaitForHost(1, 3));
}

TEST(DocumentTasks, WaitInsideUndoGroupRunsTheLanguageTaskAndCancelsAgain)
{
    AnalyzedDocument fixture;
    Document& document = *fixture.document;
    fixture.lexer->target = 50000;
    // Outside a group the wait starts nothing: the tasks run on their own there.
    EXPECT_FALSE(document.WaitForLexer(50000, 20));
    EXPECT_EQ(fixture.lexer->stepsBegun.load(), 0);

    UndoGroupGuard group(document, "Typing");
    ASSERT_EQ(document.groupDepth, 1);
    ASSERT_TRUE(document.InsertText(0, "abc", 3));
    ASSERT_NE(document.pendingChange.position, INT64_MIN);
    const int32_t generation = document.taskGeneration.load();

    EXPECT_TRUE(document.WaitForLexer(50000, 100000));
    EXPECT_EQ(document.pendingChange.position, INT64_MIN); // flushed before the task ran
    EXPECT_EQ(fixture.lexer->stepsBegun.load(), 1);
    // Cancelled again before the modification goes on.
    EXPECT_GT(document.taskGeneration.load(), generation);
    EXPECT_EQ(document.languageTask->cancel.load(), 1);
    EXPECT_EQ(document.runningTasks.load(), 0);
    EXPECT_EQ(document.pool->activeThreadCount(), 0);
}

TEST(DocumentTasks, IndentWaitInsideAGroupWaitsForTheAnalysisOfTheChangeBeforeIt)
{
    AnalyzedDocument fixture;
    Document& document = *fixture.document;
    auto indent = std::make_shared<AnalyzerProbe>();
    document.indenter = std::make_unique<TestIndentAnalyzer>(indent);
    ASSERT_TRUE(document.InsertText(0, "0123456789\n0123456789\n", 22));
    document.CancelTasks();
    document.HandChangesToAnalyses(document.Length());

    UndoGroupGuard group(document, "Snippet");
    ASSERT_TRUE(document.InsertText(11, "{\n", 2));
    // Analysed before the change, its valid position moved with the text as a real one's does.
    indent->valid = document.Length();
    // Before the change the old analysis holds: no flush, no wait.
    EXPECT_TRUE(document.WaitForIndent(5, 200));
    EXPECT_NE(document.pendingChange.position, INT64_MIN);
    EXPECT_EQ(indent->stepsBegun.load(), 0);

    // After it the analysis restarts at the change and the wait lasts until a step got there.
    indent->target = document.Length();
    EXPECT_TRUE(document.WaitForIndent(document.Length(), 100000));
    EXPECT_EQ(indent->loweredTo.load(), 11);
    EXPECT_GE(indent->stepsBegun.load(), 1);
    EXPECT_EQ(document.languageTask->cancel.load(), 1) << "cancelled again before the group goes on";
}

TEST(DocumentTasks, DestroyingTheDocumentWaitsForItsLanguageJob)
{
    AnalyzedDocument fixture;
    ASSERT_TRUE(fixture.startHeldLanguageTask());
    fixture.document.reset();
    const AnalyzerProbe& probe = *fixture.lexer;
    EXPECT_TRUE(probe.destroyed.load());
    EXPECT_FALSE(probe.destroyedDuringStep.load());
    EXPECT_EQ(probe.stepsReturned.load(), 1);
}

// The marked-line pass hands every stretch of lines with bit 2 to the analyzers once, clears the
// bit and leaves the rest marked when it is cancelled; alike below and above the switch to runs.
TEST(DocumentTasks, MarkedLinePassVisitsEachStretchOnceAndResumesAfterCancel)
{
    for (const int64_t lines : {int64_t(20), LineChangeStates::RunFormThreshold + 10}) {
        AnalyzedDocument fixture;
        Document& document = *fixture.document;
        document.analysisEnabled = false; // the test runs the pass itself
        const std::string text(size_t(lines - 1), '\n');
        ASSERT_TRUE(document.InsertText(0, text.data(), int64_t(text.size())));
        ASSERT_EQ(document.lineStates->Count(), lines);
        ASSERT_EQ(document.lineStates->InRunForm(), lines >= LineChangeStates::RunFormThreshold);
        TaskSlot slot;

        // After the load every line is marked: one stretch over the whole text.
        ASSERT_TRUE(document.RestyleDirtyLines(slot));
        EXPECT_EQ(fixture.lexer->loweredTo.load(), 0);
        using Ranges = std::vector<std::pair<int64_t, int64_t>>;
        EXPECT_EQ(fixture.lexer->invalidatedRanges(), (Ranges{{0, document.Length()}}));
        EXPECT_EQ(document.analysisStart, document.Length());
        EXPECT_EQ(document.lineStates->NextStretchWith(0, LineChangeStates::NeedsAnalysis, nullptr), -1);

        // Two stretches, the first of two lines with different states; cancelled after the first.
        const int64_t a = lines - 15;
        document.lineStates->SetStates(a, LineChangeStates::NeedsAnalysis, 0, 1);
        document.lineStates->SetStates(a + 1, LineChangeStates::NeedsAnalysis | LineChangeStates::ChangedSinceLoad, 0, 1);
        document.lineStates->SetStates(a + 5, LineChangeStates::NeedsAnalysis, 0, 1);
        document.analysisStart = a; // as the flush of the edit that marked them would
        fixture.lexer->invalidated.clear();
        fixture.lexer->onInvalidate = [&] { slot.cancel = 1; };
        EXPECT_FALSE(document.RestyleDirtyLines(slot));
        EXPECT_EQ(fixture.lexer->invalidatedRanges(), (Ranges{{a, a + 2}})); // one byte per line
        EXPECT_EQ(document.analysisStart, a + 2);
        EXPECT_EQ(document.lineStates->ValueAt(a + 1), LineChangeStates::ChangedSinceLoad);

        fixture.lexer->invalidated.clear();
        fixture.lexer->onInvalidate = nullptr;
        slot.cancel = 0;
        EXPECT_TRUE(document.RestyleDirtyLines(slot));
        EXPECT_EQ(fixture.lexer->invalidatedRanges(), (Ranges{{a + 5, a + 6}}));
        EXPECT_EQ(document.analysisStart, document.Length());
    }
}

TEST(DocumentTasks, DocumentWithoutLanguageRunsOnlyScannersWithPatterns)
{
    initializeRegexLibrary();
    auto document = std::make_shared<Document>();
    const std::string text = "alpha beta alpha\ngamma alpha\n";
    ASSERT_TRUE(document->InsertText(0, text.data(), int64_t(text.size())));
    document->CancelTasks();

    // Count the runs of every slot's body, then run it as usual.
    std::vector<TaskSlot*> taskSlots{document->languageTask.get(), document->completionTask.get(),
                                 document->foldTask.get(), document->outlineTask.get()};
    for (auto& slot : document->scanTasks)
        taskSlots.push_back(slot.get());
    std::vector<std::shared_ptr<std::atomic<int>>> runs;
    for (TaskSlot* slot : taskSlots) {
        runs.push_back(std::make_shared<std::atomic<int>>(0));
        slot->body = [count = runs.back(), body = slot->body](Document& d) {
            ++*count;
            body(d);
        };
    }

    std::string error;
    const std::string word = "alpha";
    const auto* begin = reinterpret_cast<const uint8_t*>(word.data());
    document->scanners[1]->AddPattern(
        makeOnigRegex(begin, begin + word.size(), RegexOption::None, &CallbackEncodingUTF8, &regexSyntax, error), 0);
    document->scanners[1]->SetPriorityRange(5, 20);
    document->RestartTasks();
    document->pool->waitForDone();

    const int expected[] = {0, 0, 0, 0, 0, 1, 0}; // language, completion, fold, outline, scans 0-2
    for (size_t i = 0; i < taskSlots.size(); ++i)
        EXPECT_EQ(runs[i]->load(), expected[i]) << "slot " << i;
    EXPECT_EQ(document->scanners[1]->Progress(), document->Length());
    EXPECT_EQ(document->scanners[1]->PriorityRange(), (std::pair<int64_t, int64_t>(0, 0)));
    EXPECT_EQ(document->scanners[1]->MatchStatistics(-1, -1).second, 3); // "alpha" three times
}

namespace {

// A language host that records which of its steps the language task ran, in order.
class RecordingHost : public LanguageHost
{
public:
    RecordingHost(int64_t valid, bool wasInterrupted, bool nestingCompletes) : m_nestingCompletes(nestingCompletes)
    {
        validEnd = valid;
        interrupted = wasInterrupted;
    }
    void Update(int64_t end, const std::atomic<uint8_t>&) override
    {
        steps += interrupted ? "update(interrupted) " : "update ";
        validEnd = end;
    }
    bool NestingStep(const std::atomic<uint8_t>&) override
    {
        steps += "nesting ";
        return m_nestingCompletes;
    }
    void RegionStep(const std::atomic<uint8_t>&) override { steps += "region "; }
    void Step(const std::atomic<uint8_t>&) override {}

    std::string steps; // written by the pool thread, read after the pool drained

private:
    const bool m_nestingCompletes;
};

} // namespace

TEST(DocumentTasks, LanguageTaskBringsTheHostUpToDate)
{
    const struct {
        bool behind;
        bool interrupted;
        bool nestingCompletes;
        const char* steps;
    } cases[] = {
        {true, true, true, "update nesting region "}, // the interrupted flag is cleared first
        {true, false, false, "update nesting region "},
        {false, true, true, "nesting region "},        // resumes an interrupted nesting pass
        {false, true, false, "nesting "},
        {false, false, true, ""},
    };
    for (const auto& c : cases) {
        AnalyzedDocument fixture;
        Document& document = *fixture.document;
        document.lexer.reset();
        ASSERT_TRUE(document.InsertText(0, "text", 4));
        document.CancelTasks();
        auto host = std::make_unique<RecordingHost>(c.behind ? 2 : 4, c.interrupted, c.nestingCompletes);
        RecordingHost& recording = *host;
        document.host = std::move(host);
        // Nothing marked: the marked-line pass leaves the host alone.
        document.analysisStart = document.Length();
        document.lineStates->SetStates(0, 0, LineChangeStates::NeedsAnalysis, document.lineStates->Count());
        document.StartTask(*document.languageTask);
        document.pool->waitForDone();
        EXPECT_EQ(recording.steps, c.steps) << c.behind << c.interrupted << c.nestingCompletes;
    }
}
