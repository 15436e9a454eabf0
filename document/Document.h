#pragma once
// The text of one open file and everything stored per position or per line of it: buffer,
// per-line data, line change states, analyzer runs, highlight layers, attribute runs, undo
// history, codec, mark scanners and the worker pool that runs the analyses.
//
// Threads: created, modified and destroyed on the GUI thread. Pool threads read it only while no
// undo group is open (the outermost group open cancels every task and waits for the pool), and
// only through the analyzers, the mark scanners and structures whose per-thread caches check a
// modification counter. Other threads read the text through snapshots.
//
// Members are public: the editor engine sets several of them directly, and the analyzers, the
// scanners and the undo history read the counters and flags that coordinate them.

#include "app/SpinLock.h"
#include "document/ModificationRecord.h"
#include "document/PerLineData.h"
#include "regex/MatchSubject.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class AttributeRuns;
class ChangeTimeLayer;
class CompleteAnalyzer;
class CSuperBufferBase;
class DocWatcher;
class DocumentCharset;
class FoldAnalyzer;
class HighlightLayers;
class IndentAnalyzer;
class Language;
class LanguageHost;
class LexerAnalyzer;
class LineChangeStates;
class MarkScanner;
class OutlineAnalyzer;
class PairAnalyzer;
class QEvent;
class QThreadPool;
class SciTextMultiChangeEvent;
class SnippetSession;
class UndoHistory;
struct TaskSlot;

class Document : public std::enable_shared_from_this<Document>
{
public:
    Document();
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // ---- Structure and lifecycle ----
    bool AddWatcher(DocWatcher* watcher);
    DocWatcher* PrimaryWatcher() const;
    bool IsHugeMode() const;
    void SetHugeMode(bool huge);
    void SetFileName(const QString& path);
    void ResetBuffer();
    int64_t Length() const;
    int64_t Lines() const;

    // ---- Editing and change notification ----

    // ---- Worker pool and tasks ----

    // ---- Text access and search ----
    char CharAt(int64_t position) const; // 0 outside the text
    int64_t GetCharRange(char* destination, int64_t position, int64_t length) const;
    const char* BufferBlockAt(int64_t position, int64_t* blockStart, int64_t* blockEnd) const;
    int64_t LineStart(int64_t line) const;
    int64_t LineEnd(int64_t line) const; // before the line-end characters
    int64_t LineFromPosition(int64_t position) const;

    // ---- Styles, analyzers and languages ----

    // ---- Characters, words and paragraphs ----

    // ---- Undo history ----

    // ---- Highlight layers, attributes, marks and line changes ----

    // ---- Background mark scanners ----

    // ---- Columns, indentation and line ends ----

    // ---- Members, in construction order ----
    PerLineData perLine;
    int32_t modifying = 0;          // non-zero while a modification is applied
    int32_t notifyingReadOnly = 0;  // non-zero while the read-only event is delivered
    int64_t analysisStart = 0;      // lowest position changed since the analyses last ran
    // Registered editors, not owned, in registration order. Guarded by watcherLock: mark
    // scanners post events from pool threads.
    std::vector<DocWatcher*> watchers;
    mutable SpinLock watcherLock;
    // Regular-expression matching on the GUI thread only.
    MatchSubject searchContext;
    std::unique_ptr<AttributeRuns> attributeRuns; // null until a non-zero attribute is set
    std::unique_ptr<LexerAnalyzer> lexer;
    std::unique_ptr<LanguageHost> host;
    std::unique_ptr<PairAnalyzer> pairs;
    std::unique_ptr<IndentAnalyzer> indenter;
    std::unique_ptr<FoldAnalyzer> folder;
    std::unique_ptr<OutlineAnalyzer> outliner;
    std::unique_ptr<CompleteAnalyzer> completer;
    std::unique_ptr<SnippetSession> snippet;          // non-null while a snippet is expanded
    std::unique_ptr<ChangeTimeLayer> changeTimes;     // made on first use
    std::vector<std::unique_ptr<MarkScanner>> scanners; // 0 word under the caret, 1 marks, 2 find results
    std::unique_ptr<DocumentCharset> charset;
    std::unique_ptr<UndoHistory> undo;
    std::unique_ptr<LineChangeStates> lineStates;
    std::unique_ptr<CSuperBufferBase> buffer;
    std::unique_ptr<HighlightLayers> highlights;
    std::unique_ptr<QThreadPool> pool;
    std::vector<std::unique_ptr<TaskSlot>> scanTasks; // one per mark scanner
    std::unique_ptr<TaskSlot> languageTask;
    std::unique_ptr<TaskSlot> completionTask;
    std::unique_ptr<TaskSlot> foldTask;
    std::unique_ptr<TaskSlot> outlineTask;
    int32_t groupDepth = 0;                  // open undo groups
    std::atomic<int32_t> taskGeneration{0};  // incremented by every cancellation of the tasks
    std::atomic<int32_t> runningTasks{0};    // task bodies running now
    bool analysisEnabled = false;            // the language has a lexer analyzer or a host
    SpinLock analysisLock;                   // held by the pass over the marked lines
    bool readOnly = false;
    int32_t virtualSpaceFill = 0;            // set by the editor around a modification
    bool inReplaceTextGroup = false;
    int64_t screenStart = INT64_MAX;         // terminal-fed documents: start of the live screen
    int64_t screenFirstLine = INT64_MAX;
    int64_t lineCount = 0;                   // line limit: lines counted so far
    int64_t lineLimit = 0;                   // 0 = no limit
    ModificationRecord change;               // the modification being applied
    ModificationRecord pendingChange;        // coalesced change not yet flushed
    bool coalesceTextChanges = true;
    std::shared_ptr<SciTextMultiChangeEvent> multiChange;
    int32_t lineEnd = 0;                     // Orsk::Eol: CRLF 0, CR 1, LF 2
    // Kept for the editor, never read by the document.
    bool editorModeFlag = false;
    std::vector<int32_t> editorModeValues;
    bool editorModeState = false;
    int32_t editorValue = -1;
    bool snapshotsRefused = false;           // while set the huge buffer makes no snapshots
    uint32_t notificationMask[2] = {0, 0};   // bit n: the widget listens to its n-th notification
    QList<QByteArray> scrollbarMarks;        // one encoded array per named mark set
    const Language* language = nullptr;      // not owned
    int32_t indentSize = 4;
    int32_t tabSize = 4;
    int32_t useTabPosition = 1;              // Orsk::TextPosition, Anywhere
    bool indentFollowsTab = false;
    bool useTabStop = false;
};
