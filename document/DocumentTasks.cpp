#include "document/Document.h"

#include "document/CompleteAnalyzerInterface.h"
#include "document/FoldAnalyzerInterface.h"
#include "document/IndentAnalyzerInterface.h"
#include "document/LanguageHostInterface.h"
#include "document/LexerAnalyzerInterface.h"
#include "document/LineChangeStates.h"
#include "document/MarkScanner.h"
#include "document/OutlineAnalyzerInterface.h"
#include "document/PairAnalyzerInterface.h"
#include "document/TaskRunner.h"
#include "document/TaskSlot.h"
#include "document/TaskWaitGuard.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <mutex>

namespace {

bool isCancelled(const TaskSlot& slot) { return slot.cancel.load(std::memory_order_relaxed) != 0; }

// Analyses this far behind are not waited for with the special rounds values: a keystroke near
// the end of a huge, still unanalysed file must not block the GUI thread.
constexpr int64_t FarBehind = 4096000;

// Polls progress() with 1 ms sleeps until it reaches position, at most rounds times. With rounds
// equal to specialRounds, an analysis already past position answers at once and one too far
// behind is not waited for.
template <class Progress>
bool waitForProgress(Document& document, int64_t position, int32_t rounds, int32_t specialRounds, Progress progress)
{
    if (rounds <= 0)
        return false;
    const int64_t reached = progress();
    if (rounds == specialRounds) {
        if (position < reached)
            return true;
        if (position - reached > FarBehind)
            return false;
    }
    if (position <= reached)
        return true;
    TaskWaitGuard guard(document);
    for (int32_t slept = 0; slept < rounds; ++slept) {
        if (position <= progress())
            return true;
        QThread::msleep(1);
    }
    return false;
}

} // namespace

int Document::PoolThreadCount(int idealThreads) { return std::clamp(idealThreads, 2, 8); }

void Document::StartTask(TaskSlot& slot)
{
    slot.cancel.exchange(0);
    // A runner queued but not yet running does not block a second one; both check the slot.
    if (slot.running.load() == 0)
        pool->start(new TaskRunner(*this, slot), 0);
}

void Document::RestartTasks()
{
    if (analysisEnabled)
        StartTask(*languageTask);
    // The scanners start over with no priority range; their main progress stays where it is.
    for (size_t i = 0; i < scanners.size(); ++i) {
        scanners[i]->SetPriorityRange(0, 0);
        if (scanners[i]->HasPatterns())
            StartTask(*scanTasks[i]);
    }
}

bool Document::CancelTasks()
{
    taskGeneration.fetch_add(1);
    pool->clear();
    if (analysisEnabled) {
        for (TaskSlot* slot : {languageTask.get(), completionTask.get(), foldTask.get(), outlineTask.get()})
            slot->Stop();
    }
    for (size_t i = 0; i < scanners.size(); ++i) {
        if (scanners[i]->HasPatterns())
            scanTasks[i]->Stop();
    }
    return pool->waitForDone(-1);
}

void Document::CancelScanTask(int index)
{
    if (index >= 0 && size_t(index) < scanners.size() && scanners[size_t(index)]->HasPatterns())
        scanTasks[size_t(index)]->Stop();
}

bool Document::WaitForLexer(int64_t position, int32_t rounds)
{
    return waitForProgress(*this, position, rounds, 100, [this] { return lexer ? lexer->ValidUpTo() : Length(); });
}

bool Document::WaitForHost(int64_t position, int32_t rounds)
{
    return waitForProgress(*this, position, rounds, 100, [this] { return host ? host->ValidUpTo() : Length(); });
}

bool Document::WaitForIndent(int64_t position, int32_t rounds)
{
    // An indentation is asked for right after an edit (a snippet re-indents the lines it just
    // inserted): it must come from the edited text, as the nesting of the text before the edit
    // puts the new lines at the wrong depth.
    if (rounds > 0)
        HandChangesToAnalyses(position);
    return waitForProgress(*this, position, rounds, 200, [this] { return indenter ? indenter->ValidUpTo() : Length(); });
}

void Document::HandChangesToAnalyses(int64_t position)
{
    if (!analysisEnabled)
        return;
    // Inside an undo group the change may still be coalescing; outside one there is none.
    if (groupDepth != 0 && pendingChange.position != INT64_MIN && pendingChange.position <= position)
        FlushPendingChange(pendingChange);
    // While analysisStart lies before the end no task is stepping an analyzer or a scanner: they
    // step only after a pass has moved analysisStart to the end, and a change since then
    // cancelled every task. So the GUI thread may run the pass itself.
    static const std::atomic<uint8_t> never{0};
    std::lock_guard<SpinLock> hold(analysisLock);
    if (analysisStart < position && analysisStart < Length())
        PassOverMarkedLines(never);
}

bool Document::RestyleDirtyLines(TaskSlot& slot)
{
    std::lock_guard<SpinLock> hold(analysisLock);
    return PassOverMarkedLines(slot.cancel);
}

bool Document::PassOverMarkedLines(const std::atomic<uint8_t>& cancel)
{
    int64_t line = LineFromPosition(analysisStart);
    if (analysisStart < Length()) {
        for (DocumentAnalyzer* analyzer : std::initializer_list<DocumentAnalyzer*>{
                 lexer.get(), host.get(), pairs.get(), indenter.get(), folder.get(), outliner.get(), completer.get()}) {
            if (analyzer)
                analyzer->LowerStartTo(analysisStart);
        }
        for (const std::unique_ptr<MarkScanner>& scanner : scanners)
            scanner->LowerProgress(analysisStart);
    }
    int64_t stretchEnd = 0;
    for (int64_t first = lineStates->NextStretchWith(line, LineChangeStates::NeedsAnalysis, &stretchEnd); first >= 0;
         first = lineStates->NextStretchWith(line, LineChangeStates::NeedsAnalysis, &stretchEnd)) {
        if (cancel.load(std::memory_order_relaxed) != 0)
            return false;
        const int64_t start = LineStart(first);
        const int64_t end = LineStart(stretchEnd);
        if (lexer)
            lexer->Invalidate(start, end);
        else if (host)
            InvalidateAnalyses(start, end);
        for (const std::unique_ptr<MarkScanner>& scanner : scanners)
            scanner->RescanRange(start, end);
        lineStates->SetStates(first, 0, LineChangeStates::NeedsAnalysis, stretchEnd - first);
        analysisStart = end;
        line = stretchEnd;
    }
    analysisStart = Length();
    return true;
}

void Document::RunScanTask(int index)
{
    if (index < 0 || size_t(index) >= scanTasks.size())
        return;
    TaskSlot& slot = *scanTasks[size_t(index)];
    if (isCancelled(slot) || !RestyleDirtyLines(slot) || isCancelled(slot))
        return;
    scanners[size_t(index)]->Scan();
}

void Document::RunLanguageTask()
{
    TaskSlot& slot = *languageTask;
    if (isCancelled(slot) || !RestyleDirtyLines(slot) || isCancelled(slot))
        return;
    if (lexer)
        lexer->Step(slot.cancel);
    if (isCancelled(slot))
        return;
    if (host) {
        if (host->ValidUpTo() < Length()) {
            host->interrupted = false;
            host->Update(Length(), slot.cancel);
            host->NestingStep(slot.cancel);
            host->RegionStep(slot.cancel);
        } else if (host->interrupted && host->NestingStep(slot.cancel)) {
            host->RegionStep(slot.cancel);
        }
    }
    if (isCancelled(slot))
        return;
    StartTask(*completionTask);
    StartTask(*foldTask);
    StartTask(*outlineTask);
    if (isCancelled(slot))
        return;
    if (indenter)
        indenter->Step(slot.cancel);
}

void Document::RunCompletionTask()
{
    TaskSlot& slot = *completionTask;
    if (isCancelled(slot))
        return;
    if (completer)
        completer->Step(slot.cancel);
    if (isCancelled(slot))
        return;
    if (pairs)
        pairs->Step(slot.cancel);
}

// The fold and outline analyzers test the cancel flag between their own steps.
void Document::RunFoldTask()
{
    if (folder)
        folder->Step(foldTask->cancel);
}

void Document::RunOutlineTask()
{
    if (outliner)
        outliner->Step(outlineTask->cancel);
}
