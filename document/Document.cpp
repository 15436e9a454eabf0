#include "document/Document.h"

#include "document/AttributeRuns.h"
#include "document/CSuperBuffer32.h"
#include "document/CSuperBuffer64.h"
#include "document/ChangeTimeLayer.h"
#include "document/CompleteAnalyzer.h"
#include "document/DocWatcher.h"
#include "document/DocumentCharset.h"
#include "document/FoldAnalyzer.h"
#include "document/HighlightLayers.h"
#include "document/IndentAnalyzer.h"
#include "document/LanguageHost.h"
#include "document/LexerAnalyzer.h"
#include "document/LineChangeStates.h"
#include "document/MarkScanner.h"
#include "document/OutlineAnalyzer.h"
#include "document/PairAnalyzer.h"
#include "document/SnippetSession.h"
#include "document/TaskSlot.h"
#include "document/UndoHistory.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>

// Minimal construction until the document's lifecycle lands in full.
Document::Document()
    : charset(std::make_unique<DocumentCharset>())
    , undo(std::make_unique<UndoHistory>(*this))
    , lineStates(std::make_unique<LineChangeStates>())
    , buffer(std::make_unique<CSuperBuffer32>())
    , highlights(std::make_unique<HighlightLayers>())
    , pool(std::make_unique<QThreadPool>())
{
    pool->setMaxThreadCount(std::clamp(QThread::idealThreadCount(), 2, 8));
    for (int i = 0; i < 3; ++i)
        scanTasks.push_back(std::make_unique<TaskSlot>());
    languageTask = std::make_unique<TaskSlot>();
    completionTask = std::make_unique<TaskSlot>();
    foldTask = std::make_unique<TaskSlot>();
    outlineTask = std::make_unique<TaskSlot>();
    for (int i = 2; i >= 0; --i)
        scanners.insert(scanners.begin(), std::make_unique<MarkScanner>(*this, *scanTasks[i], i));
}

Document::~Document() = default;

bool Document::AddWatcher(DocWatcher* watcher)
{
    SpinLockGuard guard(watcherLock);
    if (std::find(watchers.begin(), watchers.end(), watcher) != watchers.end())
        return false;
    watchers.push_back(watcher);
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
void Document::SetHugeMode(bool huge) { Q_UNUSED(huge); }
void Document::SetFileName(const QString& path) { buffer->SetFile(path); }
void Document::ResetBuffer() { buffer->ResetLineIndex(); buffer->SetFile(QString()); }
int64_t Document::Length() const { return buffer->Length(); }
int64_t Document::Lines() const { return buffer->Lines(); }
