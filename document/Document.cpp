#include "document/Document.h"

#include "document/AttributeRuns.h"
#include "document/CSuperBuffer32.h"
#include "document/CSuperBuffer64.h"
#include "document/ChangeTimeLayer.h"
#include "document/ColumnChunks.h"
#include "document/CompleteAnalyzerInterface.h"
#include "document/DocWatcher.h"
#include "document/DocumentCharset.h"
#include "document/FoldAnalyzerInterface.h"
#include "document/HighlightLayers.h"
#include "document/IndentAnalyzerInterface.h"
#include "document/LanguageHostInterface.h"
#include "document/LexerAnalyzerInterface.h"
#include "document/LineChangeStates.h"
#include "document/MarkScanner.h"
#include "document/OutlineAnalyzerInterface.h"
#include "document/PairAnalyzerInterface.h"
#include "document/SnippetSession.h"
#include "document/TaskSlot.h"
#include "document/UndoHistory.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>

Document::Document()
{
    // Members not named here start as the header gives them: empty per-line data, null analyzers,
    // snippet, change times and attribute runs, zero counters and flags.
    perLine.SetLines(1); // the empty text has one line
    InitSearchContext();
    change.position = INT64_MIN;
    pendingChange.position = INT64_MIN;
    charset = std::make_unique<DocumentCharset>(*this);
    undo = std::make_unique<UndoHistory>(*this);
    lineStates = std::make_unique<LineChangeStates>();
    columnChunks = std::make_unique<ColumnChunks>(*this);
    buffer = std::make_unique<CSuperBuffer32>(&bufferHost);
    highlights = std::make_unique<HighlightLayers>(*this);
    pool = std::make_unique<QThreadPool>();
    pool->setMaxThreadCount(PoolThreadCount(QThread::idealThreadCount()));
    for (int i = 0; i < 3; ++i)
        scanTasks.push_back(std::make_unique<TaskSlot>([i](Document& document) { document.RunScanTask(i); }));
    languageTask = std::make_unique<TaskSlot>(&Document::RunLanguageTask);
    completionTask = std::make_unique<TaskSlot>(&Document::RunCompletionTask);
    foldTask = std::make_unique<TaskSlot>(&Document::RunFoldTask);
    outlineTask = std::make_unique<TaskSlot>(&Document::RunOutlineTask);
    scanners.resize(3);
    for (int i = 2; i >= 0; --i)
        scanners[size_t(i)] = std::make_unique<MarkScanner>(*this, *scanTasks[size_t(i)], i);
    multiChange = std::make_shared<SciTextMultiChangeEvent>();
}

Document::~Document()
{
    // Nothing a pool task reads is freed before every task has stopped.
    ClearLanguage();
    for (DocWatcher* watcher : watcherCopy())
        watcher->DocumentDeleted(this);
    scrollbarMarks.clear();
    editorModeValues.clear();
    multiChange.reset();
    for (TaskSlot* slot : {outlineTask.get(), foldTask.get(), completionTask.get(), languageTask.get()})
        slot->Stop();
    for (const std::unique_ptr<TaskSlot>& slot : scanTasks)
        slot->Stop();
    // A runner that was queued or is finishing its bookkeeping still reads its slot.
    pool->clear();
    pool->waitForDone();
    outlineTask.reset();
    foldTask.reset();
    completionTask.reset();
    languageTask.reset();
    scanTasks.clear();
    pool.reset();
    highlights.reset();
    buffer.reset();
    lineStates.reset();
    undo.reset();
    charset.reset();
    scanners.clear();
    changeTimes.reset();
    snippet.reset();
    completer.reset();
    outliner.reset();
    folder.reset();
    indenter.reset();
    pairs.reset();
    host.reset();
    lexer.reset();
    attributeRuns.reset();
}

bool Document::AddWatcher(DocWatcher* watcher)
{
    SpinLockGuard guard(watcherLock);
    if (std::find(watchers.begin(), watchers.end(), watcher) != watchers.end())
        return false;
    watchers.push_back(watcher);
    return true;
}

bool Document::RemoveWatcher(DocWatcher* watcher)
{
    {
        SpinLockGuard guard(watcherLock);
        const auto found = std::find(watchers.begin(), watchers.end(), watcher);
        if (found == watchers.end())
            return false;
        watchers.erase(found);
    }
    // A scanner may be delivering to a copy of the list taken before the removal; stopping the
    // tasks waits for it to return.
    CancelTasks();
    if (groupDepth == 0)
        RestartTasks();
    return true;
}

DocWatcher* Document::PrimaryWatcher() const
{
    SpinLockGuard guard(watcherLock);
    for (DocWatcher* watcher : watchers)
        if (watcher->IsPrimary())
            return watcher;
    return watchers.empty() ? nullptr : watchers.front();
}

bool Document::IsHugeMode() const { return dynamic_cast<CSuperBuffer64*>(buffer.get()) != nullptr; }

void Document::SetHugeMode(bool huge)
{
    // Scan and language tasks read the buffer and the line states on pool threads: they stop
    // before either is replaced, and start again over the new ones.
    const bool restart = groupDepth == 0;
    CancelTasks();
    const QString fileName = buffer->FileName();
    const bool tracksLines = buffer->TracksLines();
    std::unique_ptr<CSuperBufferBase> fresh;
    if (huge)
        fresh = std::make_unique<CSuperBuffer64>(&bufferHost);
    else
        fresh = std::make_unique<CSuperBuffer32>(&bufferHost);
    buffer = std::move(fresh);
    // The new buffer starts empty with one line: the line-indexed data must describe that line,
    // or the buffer's line maintenance would index past it.
    perLine.DeleteMarkFromAllLines(-1);
    perLine.ClearMarginTexts();
    perLine.SetLines(1);
    ResetLineStates();
    buffer->SetFile(fileName);
    buffer->SetTrackLines(tracksLines);
    // The history describes the old buffer's text; replayed over the new one it would read
    // nothing or delete text that was never its own.
    DeleteUndoHistory();
    if (restart)
        RestartTasks();
}

void Document::SetFileName(const QString& path) { buffer->SetFile(path); }
void Document::ResetBuffer() { buffer->ResetLineIndex(); buffer->SetFile(QString()); }
void Document::ResetBeforeLoad()
{
    const bool collecting = IsCollectingUndo();
    SetCollectingUndo(false);
    DeleteUndoHistory();
    // The load replaces the text of a read-only document too; resetting the line index over
    // text left in place would corrupt it.
    const bool wasReadOnly = readOnly;
    readOnly = false;
    DeleteChars(0, Length());
    readOnly = wasReadOnly;
    // The deletion's group restarted the tasks; they stop again while the line index and the
    // line states are replaced.
    const bool restart = groupDepth == 0;
    CancelTasks();
    ResetBuffer();
    ResetLineStates();
    if (restart)
        RestartTasks();
    if (collecting)
        SetCollectingUndo(true);
}

int64_t Document::Length() const { return buffer->Length(); }
int64_t Document::Lines() const { return buffer->Lines(); }
