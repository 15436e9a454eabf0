#include "document/Document.h"
#include "document/LineChangeStates.h"
#include "document/TaskRunner.h"
#include "document/TaskSlot.h"
#include "document/UndoGroupGuard.h"
#include "TaskTestAnalyzer.h"

#include <QThreadPool>

#include <gtest/gtest.h>

#include <random>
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
    fixture.lexer->holdUntilCancelled = true;
    document.StartTask(*document.languageTask);
    ASSERT_TRUE(waitUntil([&] { return fixture.lexer->inStep.load(); }));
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
    fixture.lexer->holdUntilCancelled = true;
    document.StartTask(*document.languageTask);
    ASSERT_TRUE(waitUntil([&] { return fixture.lexer->inStep.load(); }));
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

TEST(DocumentTasks, DestroyingTheDocumentWaitsForItsLanguageJob)
{
    auto probe = std::make_shared<AnalyzerProbe>();
    probe->holdUntilCancelled = true;
    auto document = std::make_shared<Document>();
    document->analysisEnabled = true;
    document->lexer = std::make_unique<TestLexerAnalyzer>(probe);
    document->StartTask(*document->languageTask);
    ASSERT_TRUE(waitUntil([&] { return probe->inStep.load(); }));

    document.reset();
    EXPECT_TRUE(probe->destroyed.load());
    EXPECT_FALSE(probe->destroyedDuringStep.load());
    EXPECT_EQ(probe->stepsReturned.load(), 1);
}
