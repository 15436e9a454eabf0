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

#include "base/SpinLock.h"
#include "document/DocumentBufferHost.h"
#include "document/DocumentEvents.h"
#include "document/ModificationRecord.h"
#include "document/PerLineData.h"
#include "regex/MatchSubject.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class AttributeRuns;
class BlockRegexSearch;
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
class UndoModel;
enum class UndoStepResult : int;
struct TaskSlot;
// Text access and search.
class AsisPattern;
class ColumnChunks;
class QTextCodec;
class Snapshot;
struct MatchSpans;
struct PatternProgram;
template <class T> class SplitVector;

// Styles, analyzers and languages.
class BlockDefinition;
class QAbstractItemModel;
class Uint32RunStyles;
namespace Lang {
class Lexer;
}
struct CompletionList;
struct FoldBlockInfo;
struct FoldRange;
struct PairBoundary;
struct PairQueryResult;
struct PairState;

class Document : public std::enable_shared_from_this<Document>
{
public:
    Document();
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // ---- Structure and lifecycle ----
    bool AddWatcher(DocWatcher* watcher);
    // False when the watcher was not registered. On return no pool thread still delivers to it:
    // the tasks are stopped (and started again unless an undo group is open).
    bool RemoveWatcher(DocWatcher* watcher);
    DocWatcher* PrimaryWatcher() const;
    bool IsHugeMode() const;
    void SetHugeMode(bool huge);
    void SetFileName(const QString& path);
    void ResetBuffer();
    int64_t Length() const;
    int64_t Lines() const;
    // Empties the undo history, the text and the line states before a file is loaded (message
    // 30024); undo collection is kept as it was.
    void ResetBeforeLoad();

    // ---- Editing and change notification ----
    // The one modification primitive. insertLength -1 with a text means up to its NUL. False when
    // nothing was changed: bad arguments, read-only, or a modification already in progress.
    bool ReplaceRange(int64_t position, int64_t insertLength, const char* text, int64_t deleteLength);
    bool InsertString(int64_t position, const std::string& text);
    bool InsertText(int64_t position, const char* text, int64_t length);
    bool DeleteChars(int64_t position, int64_t length);
    bool IsReadOnly() const { return readOnly; }
    void SetReadOnly(bool on) { readOnly = on; }
    void TryModifyReadOnly();
    // Makes the buffer's room for a change of growth bytes before any of it is applied, so a
    // command of several changes (a paste at many carets, an undo step) is refused whole rather
    // than applied in part. A refusal is remembered for TakeRoomRefusal. Call with the
    // document's tasks stopped (inside an undo group).
    bool ReserveRoom(int64_t growth);
    // Whether a change was refused for want of room (memory) since the last call; clears it. The
    // message layer turns it into the out-of-memory status.
    bool TakeRoomRefusal();

    // Change flow, also driven by the undo replay and the undo-group guard.
    void CoalesceChange(const ModificationRecord& record);
    void FlushPendingChange(const ModificationRecord& record);
    void NotifyTextChanged(const ModificationRecord& record);
    void AdjustForChange(const ModificationRecord& record);
    void BeginGroupNotify();
    void EndGroupNotify();
    void PostSaveStateChange(bool clean);

    // Watchers and events; safe from pool threads.
    void NotifyWatchers(const SharedEvent& event);
    void PostToWatchers(const SharedEvent& event);
    bool WantsNotification(uint32_t low, uint32_t high) const;
    void NotifyStylesChanged(int64_t start, int64_t end);
    void PostPairChanged();
    void PostFoldChanged();
    void PostOutlineChanged();
    void PostHighlightChanged(int64_t start, int64_t end);
    // The watchers at this moment, copied under watcherLock so that delivery runs unlocked.
    std::vector<DocWatcher*> watcherCopy() const;

    // Markers and margins; lines are 32-bit.
    int MarkerAdd(int line, int marker);
    bool MarkerAddSet(int line, uint32_t mask);
    bool MarkerDelete(int line, int marker);
    int MarkerDeleteHandle(int handle);
    void MarkerDeleteAll(int marker); // -1: every marker number
    int MarkerNext(int line, uint32_t mask) const;
    void MarginSetText(int line, const char* text); // null clears
    void MarginSetStyle(int line, int16_t style);
    void MarginTextClearAll();
    struct MarginStyled
    {
        int16_t style = 0;
        const char* text = nullptr; // null when the line has no text
        int length = 0;
        const char* defaultStyle = "text.default";
    };
    MarginStyled MarginStyledText(int line) const;
    void InsertLines(int64_t line, int64_t count, bool startsLine);

    // Line limit of output and terminal-fed documents.
    void EnforceLineLimit(int32_t addedLines);
    int64_t LineLimit() const { return lineLimit; }
    int64_t LineCount() const { return lineCount; }
    void SetLineLimit(int32_t limit);
    // What the buffer needs of the document (per-line data, line states, undo, saving).
    DocumentBufferHost bufferHost{*this};

    // ---- Worker pool and tasks ----
    // The pool's thread count for a machine with idealThreads logical processors: 2 to 8.
    static int PoolThreadCount(int idealThreads);
    // Queues a runner for the slot (clearing its cancel flag) unless one is executing it now.
    void StartTask(TaskSlot& slot);
    // The language task when analysis is enabled, and the scan task of every scanner with patterns.
    void RestartTasks();
    // Drops queued runners, stops every running body and waits for the pool to drain.
    bool CancelTasks();
    void CancelScanTask(int index);
    // GUI-side waits until an analysis reaches position, polling with 1 ms sleeps up to rounds
    // times; false when it does not (or is too far behind to be waited for).
    bool WaitForLexer(int64_t position, int32_t rounds);
    bool WaitForHost(int64_t position, int32_t rounds);
    bool WaitForIndent(int64_t position, int32_t rounds);
    // Makes the analyses take the changes made before position: the pending change is flushed
    // and the pass over the marked lines runs now. Until then the analyzers' progress still
    // describes the text before the change, and a wait would answer from it.
    void HandChangesToAnalyses(int64_t position);
    // Hands the lines marked for analysis to the analyzers and scanners, under analysisLock.
    // False when the slot's cancel flag interrupted it.
    bool RestyleDirtyLines(TaskSlot& slot);
    // The pass of RestyleDirtyLines; the caller holds analysisLock.
    bool PassOverMarkedLines(const std::atomic<uint8_t>& cancel);
    // The bodies of the task slots, run on pool threads.
    void RunScanTask(int index);
    void RunLanguageTask();
    void RunCompletionTask();
    void RunFoldTask();
    void RunOutlineTask();

    // ---- Text access and search ----
    char CharAt(int64_t position) const; // 0 outside the text
    int64_t GetCharRange(char* destination, int64_t position, int64_t length) const;
    const char* BufferBlockAt(int64_t position, int64_t* blockStart, int64_t* blockEnd) const;
    int64_t LineStart(int64_t line) const;
    int64_t LineEnd(int64_t line) const; // before the line-end characters
    int64_t LineFromPosition(int64_t position) const;
    // Clamped to the text; end -1 is the length, a reversed range is swapped.
    std::string GetTextRange(int64_t start, int64_t end) const;
    // From position (clamped) up to length bytes; a negative length reads to the end.
    QByteArray TextBytes(int64_t position, int64_t length) const;
    // Appends the range to destination.
    void CopyRangeInto(SplitVector<char>& destination, int64_t start, int64_t end) const;
    bool RangeEquals(int64_t start, int64_t end, const std::string& bytes) const;
    // Leading bytes of bytes[0, length) equal to the text from start, within [start, end).
    int64_t CommonPrefixLength(const char* bytes, int64_t length, int64_t start, int64_t end) const;
    // A read-only view for another thread, or null (the large-file store during a save).
    std::unique_ptr<Snapshot> TakeSnapshot();
    const CallbackEncoding* Encoding() const;
    QTextCodec* Codec() const;
    // False when encoding is null or already the document's.
    bool SetEncoding(const CallbackEncoding* encoding);
    // Writes [start, end) through a save file, converting to codec (null: the document's own);
    // the error text, empty on success. The range is read as GetTextRange reads it. A file with
    // other names (hard links) that cannot be written in place is replaced under this name alone
    // only when mayReplaceLinked; otherwise nothing is written.
    QString SaveToFile(const QString& path, bool writeByteOrderMark, QTextCodec* codec, int64_t start,
                       int64_t end, bool mayReplaceLinked = false);
    // Mode 0 lower, 1 upper, 2 title, 3 swap case; returns the change of the text length.
    int64_t ChangeCase(int64_t start, int64_t end, int mode);
    // ChangeCase of UTF-8 text in every mode but title case.
    int64_t ChangeCaseUtf8(int64_t start, int64_t end, int mode);

    // Pattern matching in searchContext: GUI thread only.
    // Length of the match anchored at position with the text ending at end, or a negative result.
    int64_t MatchRegexAt(int64_t position, int64_t end, const std::shared_ptr<const PatternProgram>& regex);
    // Start of the first match from start towards range (backwards when range < start), or negative.
    int64_t SearchRegex(int64_t end, int64_t start, int64_t range,
                        const std::shared_ptr<const PatternProgram>& regex);
    // SearchRegex with a pattern compiled for block search: the same answer and groups, found
    // with PCRE2 over the buffer's stored blocks where the pattern has an exact PCRE2 form.
    // textUnchanged: no edit since the last search of searchContext, whose knowledge of the
    // text (the stretches found well-formed) then stays, so that a find all checks each byte
    // once instead of once per match.
    int64_t SearchRegexInBlocks(int64_t end, int64_t start, int64_t range,
                                const std::shared_ptr<const BlockRegexSearch>& regex, bool textUnchanged = false);
    // Find all's bulk form of SearchRegexInBlocks from start towards range (> start): the
    // whole matches found searching on from the end of each, appended to `collected`, as far
    // as the block search finds them without the callback matcher. Returns how many
    // `collected` holds now; where none was added, the next match is SearchRegexInBlocks's to
    // find. No groups are kept.
    int64_t CollectRegexMatchesInBlocks(int64_t end, int64_t start, int64_t range,
                                        const std::shared_ptr<const BlockRegexSearch>& regex, bool textUnchanged,
                                        MatchSpans& collected);
    // Whole match of the last MatchRegexAt or SearchRegex; -1 when there is none.
    int64_t RegexMatchStart() const;
    int64_t RegexMatchEnd() const;
    // First position in [start, end) where the literal pattern matches, or -1.
    int64_t SearchBytes(int64_t start, int64_t end, const std::shared_ptr<const AsisPattern>& pattern);
    // The range as a literal whole-word pattern in the document's encoding; null when empty.
    std::shared_ptr<const PatternProgram> CompileRangeAsPattern(int64_t start, int64_t end);
    // A subject for an analyzer on any thread, owned by the caller. With useRegion the groups
    // of callback-matcher results go to the calling thread's region; maskCommentsAndStrings
    // reads comments and strings of the language host's runs as spaces.
    std::unique_ptr<MatchSubject> NewMatchSubject(bool useRegion, bool maskCommentsAndStrings);
    // Points searchContext at this document (construction).
    void InitSearchContext();
    // Clears searchContext's reader before a block search; keepCheckedText keeps what it knows
    // of the text's well-formed and plain-ASCII stretches (no edit since).
    void ResetSearchReader(bool keepCheckedText);

    // Rewrites lines firstLine + i to hold the old lines firstLine + order[i], editing only
    // the lines that move (one undo group). Always 0.
    int64_t ReplaceLinesByDiff(int64_t firstLine, const std::vector<int32_t>& order);

    // White space as the encoding classes it (the space character type).
    int64_t SkipBlanks(int64_t start, int64_t end, bool forward) const;
    bool IsLineBlank(int64_t line) const;
    bool IsRangeBlank(int64_t a, int64_t b) const;

    // ---- Styles, analyzers and languages ----
    // Switches the language: frees the old analyzers, applies the new language's text settings,
    // makes the analyzers its definitions call for and restarts the tasks. Always true; the
    // current language again changes nothing.
    bool SetLanguage(const Language* newLanguage);
    // Cancels the tasks, frees every analyzer and the snippet session, announces the cleared
    // styles, pairs, folds and outline.
    void ClearLanguage();
    // The main or embedded language at position, waiting up to rounds for the tokenizer.
    const Language* LanguageAt(int64_t position, int32_t rounds);
    int32_t LanguageIndexAt(int64_t position, int32_t rounds);
    int32_t IndexOfLanguage(const Language* candidate) const; // 0 when not listed
    const Lang::Lexer* LexerOfLanguage() const;
    // The outline definition of the index-th listed language; the main one's when out of range.
    const BlockDefinition* OutlineDefinitionOf(int32_t index) const;
    // End of the embedded region that holds position; the length without a language host.
    int64_t EmbeddedRegionEnd(int64_t position);
    // Makes the host and the pair, indent, fold, outline and completion analyses over the range
    // be derived again.
    void InvalidateAnalyses(int64_t start, int64_t end);

    // Style runs of the tokenizer, each read under its lock; without one the neutral answers.
    bool HasLexer() const;
    int64_t EndStyled() const;          // the length without a tokenizer
    uint32_t StyleAt(int64_t position) const; // 0 outside 0 .. length - 1
    int32_t StyleRunFromPosition(int64_t position) const;
    uint32_t StyleOfRun(int32_t run) const;
    int64_t StyleRunStart(int32_t run) const;
    int64_t StyleRunEnd(int32_t run) const; // the length without a tokenizer
    // Copies the style runs of [start, end) into runs, reset to length end - start.
    void FillStyleRuns(int64_t start, int64_t end, Uint32RunStyles& runs) const;
    // The bounds of the token around position: the start (direction < 0) or the end.
    int64_t ExtendByStyle(int64_t position, int32_t direction, bool stopAtLineEnd) const;
    // Whether a style run of [a, b) is a comment (a run starting exactly at b does not count).
    bool RangeHasCommentStyle(int64_t a, int64_t b) const;

    // Thin queries into the analyzers; without the analyzer the neutral answers.
    bool HasPairAnalyzer() const;
    bool HasFoldAnalyzer() const;
    bool HasOutlineAnalyzer() const;
    bool HasCompleteAnalyzer() const;
    void FindPair(int64_t position, PairQueryResult& result) const;
    PairBoundary PairAt(int64_t position) const;
    PairBoundary NextPair(int64_t position, bool forward) const;
    PairState PairStateAt(int64_t position) const;
    // -1: whether an indent analyzer exists; else also whether the language there has indent rules.
    bool HasIndentRules(int64_t position);
    // Re-indents the line of position when the indent analyzer asks for it after typing.
    bool AutoIndentAt(int64_t position);
    bool AutoIndentLines(int64_t firstLine, int64_t lastLine, int32_t rounds);
    int32_t IndentOfLine(int64_t line);
    bool LineEndsWithContinuation(int64_t line);
    void FoldRangeAt(int64_t position, FoldBlockInfo& info, int32_t option) const;
    void FoldRangesBetween(int64_t start, int64_t end, int32_t option, std::vector<FoldRange>& ranges) const;
    // The outline tree, adopting the analyzer's newest one; null without an outline analyzer.
    std::shared_ptr<QAbstractItemModel> OutlineModel();
    void OutlineItemRange(int32_t id, int64_t& start, int64_t& end) const; // -1, -1 when unknown
    int64_t OutlineItemStart(int32_t id) const;
    int32_t OutlineItemAt(int64_t position) const;
    std::shared_ptr<CompletionList> CompletionsAt(int64_t position);
    bool CompletionAllowed(int64_t start, int64_t end) const;

    // ---- Characters, words and paragraphs ----
    // Results are clamped to 0..length. A character is a base character with the combining
    // marks after it; with crlfAsOne (and in every move) CR LF is one character.
    int64_t LineEndPosition(int64_t position) const; // end of position's line, before its break
    bool IsLineEndPosition(int64_t position) const;
    int64_t LenChar(int64_t position, bool crlfAsOne = true) const;
    int64_t MovePositionOutsideChar(int64_t position, int dir, bool checkLineEnd = true) const;
    int64_t MoveByCharacters(int64_t position, int64_t count) const;
    int64_t CountCharacters(int64_t start, int64_t end) const;
    int64_t DeleteCharacter(int64_t position, bool forwards); // -> bytes deleted
    uint32_t CharacterAt(int64_t position) const; // first code point; 0xFFFF when nothing decodes
    int ScriptAt(int64_t position) const;         // QChar::Script
    bool IsLatin1At(int64_t position) const;
    bool IsSpaceAt(int64_t position) const;
    bool IsBlankAt(int64_t position) const;
    bool IsWordCharAt(int64_t position) const;
    // 0 line end, 3 control, 7 other, 8 punctuation, 9 space, 12 word.
    int CharacterClassAt(int64_t position) const;
    QString DecodeToQString(const QByteArray& bytes) const;
    QString DecodeBytes(const char* bytes, int64_t length) const;
    QByteArray TextToUtf8(const QByteArray& bytes) const;
    // Words: a boundary lies between characters of different classes, at a change of script
    // between word characters beyond Latin-1, beside brackets and semicolons, and around every
    // line break. dir is +1 or -1.
    bool IsWordBoundary(int64_t position) const;
    bool IsWordStartAt(int64_t position, bool needWordChar) const;
    bool IsWordEndAt(int64_t position, bool needWordChar) const;
    int64_t ExtendToWordBoundary(int64_t position, int dir, bool onlyInsideWord) const;
    int64_t NextWordEdge(int64_t position, int dir, bool starts) const;
    int64_t NextWordStart(int64_t position, int dir) const;
    int64_t NextWordEnd(int64_t position, int dir) const;
    // Parts of words: camelCase humps, upper-case runs, digits and underscores.
    int64_t MoveByWordPart(int64_t position, int dir) const;
    // Paragraphs are runs of blank or of non-blank lines; the moves answer a line start.
    int64_t MoveByParagraph(int64_t position, int dir) const;
    bool IsParagraphEdge(int64_t line, int delta) const;
    int64_t MoveByIndentBlock(int64_t position, int dir) const;
    // Runs of the lexer's styles (one character at a time without a lexer).
    bool IsStyleRunBoundary(int64_t position) const;
    int64_t MoveByStyleRun(int64_t position, int dir) const;

    // ---- Undo history ----
    // Open and close an undo group; name may be null or empty (an inner group may name it).
    void BeginUndoGroup(const char* name);
    void EndUndoGroup(bool mayMerge);
    bool IsCollectingUndo() const;
    void SetCollectingUndo(bool collect);
    // Forgets every undo step; the document then counts as saved.
    void DeleteUndoHistory();
    bool CanUndo() const;
    bool CanRedo() const;
    // 1 after the save point, -1 before it, 0 at it (includeOpenGroup: an open group holding an
    // action counts as after).
    int CompareToSavePoint(bool includeOpenGroup) const;
    // The text as it is now counts as saved.
    void SetSavePoint();
    // Undoes (or redoes) one step; with restoreSelection the editor gets the stored selection.
    UndoStepResult UndoStep(bool redo, DocWatcher* editor, bool restoreSelection);
    // A new list model of the undo (or redo) steps, nearest first; the caller owns it.
    UndoModel* UndoListModel(bool redoSide) const;

    // ---- Highlight layers, attributes, marks and line changes ----
    // Attribute values over the text; 0, one run and run 0 before the first non-zero value.
    uint64_t AttributeAt(int64_t position) const;
    int32_t AttributeRunCount() const;
    int32_t AttributeRunAt(int64_t position) const;
    // True when a value changed; posts 1035 for the range then.
    bool SetAttributes(int64_t start, int64_t length, uint64_t value);

    // Named highlight layers (byte-string names); every operation but the removals makes the
    // layer when it is missing. notify posts 1007 for the filled range.
    void FillHighlightLayer(const QByteArray& layer, int64_t start, int64_t length, uint32_t value,
                            const QByteArray& styleName, bool notify, const QByteArray& tag);
    void RemoveLayer(const QByteArray& layer);
    // Removes the layers the editor itself fills.
    void ClearHighlightLayers();
    int32_t LayerRunCount(const QByteArray& layer);
    int32_t LayerRunFromPosition(const QByteArray& layer, int64_t position);
    int64_t LayerRunStart(const QByteArray& layer, int32_t run);
    int64_t LayerRunEnd(const QByteArray& layer, int32_t run);
    // The run's value with bits 6 and 7 cleared; 0 outside the layer.
    uint32_t LayerRunValue(const QByteArray& layer, int32_t run);
    QByteArray LayerRunTag(const QByteArray& layer, int32_t run);

    // Named sets of scroll-bar marks, stored as positions (see ScrollbarMarkSet). Positions that
    // are not integers in [0, Length()) are dropped; an empty set or name stores nothing.
    // Always delivers 1040.
    void SetScrollbarMarks(const QString& name, const QString& style, const QVariantList& positions);
    // Delivers 1041 when a set was removed and notify is set.
    void RemoveScrollbarMarks(const QString& name, bool notify);

    // Change times of terminal-fed documents; the layer is made on first use.
    ChangeTimeLayer& EnsureChangeTimeLayer();
    void SetChangeTimeBase(int64_t milliseconds);
    void SetChangeTimeLimit(int64_t milliseconds);

    // Line change states: bit 0 saved, bit 1 changed since load, bit 2 to be analysed again.
    bool IsLineSaved(int64_t line) const;
    bool IsLineChanged(int64_t line) const;
    void MarkAllLinesSaved();
    // Every line saved and unchanged; delivers 1025 for all lines.
    void ClearChangeMarks();
    // Every line must be analysed again.
    void MarkAllLinesForAnalysis();
    // A new table: one line, saved and to be analysed.
    void ResetLineStates();
    // The change-history display's queries; lines whose two low state bits are exactly 1
    // (saved, unchanged) do not count as changed.
    int64_t NextChangedLine(int64_t first, int64_t last, bool* saved, bool* changed) const;
    int64_t FirstChangedLineFrom(int64_t line) const;

    // ---- Background mark scanners ----
    // Gives scanner index (0 word under the caret, 1 marks, 2 find results) a new pattern, as the
    // editor does when the highlight changes: nothing when the scanner already holds an equal
    // one; otherwise the scanner's task is stopped, its patterns and marks replaced, the visible
    // range scanned first, and the task started again when there is a pattern (null: none).
    void SetScannerPattern(int index, const std::shared_ptr<const PatternProgram>& pattern, int32_t contextLines,
                           int64_t visibleStart, int64_t visibleEnd);
    // The view scrolled: every scanner with a pattern scans the new visible range first.
    void SetScannerPriorityRange(int64_t visibleStart, int64_t visibleEnd);

    // ---- Columns, indentation and line ends ----
    // Columns count characters; a tab advances to the next multiple of tabSize. Lines are 32-bit.
    void SetIndentSize(int32_t size); // 0: follow the tab size; negative: ignored
    void SetTabSize(int32_t size);    // not positive: ignored
    int64_t GetColumn(int64_t position) const;
    int64_t FindColumn(int32_t line, int64_t column) const;
    int64_t GetLineIndentation(int32_t line) const;
    int64_t GetLineIndentPosition(int32_t line) const;
    bool IsInLeadingBlanks(int64_t position) const;
    // Tabs and spaces for width columns from startColumn, as useTabPosition allows at position:
    // one ASCII byte each, whatever the encoding (AsciiUnits encodes them).
    std::string IndentString(int64_t position, int64_t startColumn, int64_t width) const;
    void SetLineIndentation(int32_t line, int64_t indent); // message 2126
    // The Tab key's indentation step at a position: replace replacedSpaces bytes at position
    // by text (in the document's encoding); startColumn and totalColumns place the caret.
    struct IndentChange
    {
        int64_t startColumn = 0;
        int64_t totalColumns = 0;
        int64_t position = 0;
        int64_t replacedSpaces = 0;
        int64_t width = 0; // as requested; not positive: the next indentation stop
        std::string text;
    };
    IndentChange IndentChangeAt(int64_t position, int64_t width) const;
    int64_t PreviousTabCell(int64_t position) const;
    // The Backspace key in indentation: deletes back to the previous indentation stop and
    // answers the new position.
    int64_t DeleteBackToIndentStop(int32_t line, int64_t position);
    void TabifyRange(bool toTabs, int64_t start, int64_t end);
    // mode 0 CR LF, 1 CR, 2 LF (-1, the native one, is CR LF); other modes are ignored.
    void ConvertLineEndings(int mode, int32_t lineCount);
    int64_t TabWidth() const;    // tabSize, at least 1
    int64_t IndentWidth() const; // indentSize, at least 1

    // ---- Members, in construction order ----
    PerLineData perLine;
    int32_t modifying = 0;          // non-zero while a modification is applied
    int32_t notifyingReadOnly = 0;  // non-zero while the read-only event is delivered
    bool roomRefused = false;       // a change was refused for want of memory; see TakeRoomRefusal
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
    std::unique_ptr<ColumnChunks> columnChunks;      // column sums of long lines, for GetColumn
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
    // Terminal state: false while the text is shown as bytes (the hex view) rather than text.
    bool storageTextMode = true;
    int64_t screenTopLine = 0;               // the first line of the terminal screen
    bool terminalLineFeed = false;           // a line feed also returns to the line start
    int64_t scrolledLines = 0;               // lines scrolled off the screen since the last read
    int64_t remoteBaseTime = 0;              // the remote host's clock at its base, milliseconds
    int64_t localBaseTime = 0;               // this clock at the same base, milliseconds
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
    // What the storage reads while the editor appends text with a record of its own; null
    // outside such an append.
    struct StorageRecord
    {
        int64_t start = 0;
        int64_t end = 0;
        int8_t first = 0;
        int8_t second = 0;
        QByteArray extra;
    };
    std::unique_ptr<StorageRecord> storageRecord;
};
