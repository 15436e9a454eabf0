#pragma once
// The editing controller of one text view over one document. It owns what belongs to the view
// rather than to the text (selection, display lines, scroll state, view settings), hears the
// document's changes as its watcher (the document may be shown by several editors), answers the
// numbered messages and reports what happened as events posted to its Qt layer.
//
// Operations that need the window system are virtual and empty here; the Qt layer overrides them.
// GUI thread only, except Post and Notify of events that mark scanners post from pool threads.

#include "document/DocWatcher.h"
#include "document/UndoSelectionSource.h"
#include "editor/Selection.h"
#include "editor/ViewMode.h"
#include "view/ViewStyle.h"
#include "view/Window.h"

#include <QPixmap>
#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <utility>
#include <string>
#include <vector>

class CaretMover;
class DisplayLines;
class Document;
class FoldController;
struct FoldBlockInfo;
class BlockRegexSearch;
class Grep;
struct PatternProgram;
class LinePainter;
class Preedit;
class ScrollBar;
class ScrollState;
class Surface;
class Uint64RunStyles;
struct TerminalSnapshot;
class QRandomGenerator;
class UndoGroupGuard;
class ActiveSnippet;
struct CompletionList;
struct ClipboardText;
struct PairHighlight;
struct SearchScope;
using OnigRegexHandle = std::shared_ptr<const PatternProgram>;

class Editor : public DocWatcher, public UndoSelectionSource
{
public:
    Editor();
    ~Editor() override;
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;

    // ---- The document watcher ----
    bool IsPrimary() const override { return HasFocus(); }
    void GroupStarted() override { RecordDisplayLineCount(); }
    void DocumentDeleted(Document*) override { NotifyReserved(); }
    void Notify(const SharedEvent& event) override { NotifyEvent(event); }
    void Post(const SharedEvent& event) override { NotifyPost(event); }
    void Modified(const ModificationRecord& record) override { NotifyChangeApplied(record); }
    void TextChanged(const ModificationRecord& record) override { NotifyChange(record); }
    // Before a redo's bytes: restore, normalise, drop virtual space.
    void RestoreSelectionBeforeRedo(const QByteArray& state) override { PrepareSelectionForUndo(state); }
    void RestoreSelectionAfterRedo(const QByteArray& state) override { RestoreSelectionAfter(state); }
    void RestoreSelectionAfterUndo(const QByteArray& state) override { RestoreSelectionBefore(state); }

    // ---- What the undo history stores of the selection ----
    QByteArray SaveSelectionState() const override;
    bool IsSelectionEmpty() const override;
    bool IsOvertype() const override { return m_overtype; }

    // ---- Virtual operations ----
    virtual bool HasFocus() const { return m_focus; }
    // Stores the display-line count at the start of an update and answers it.
    virtual int64_t RecordDisplayLineCount();
    virtual void NotifyReserved() {}
    virtual void NotifyEvent(const SharedEvent& event);
    virtual void NotifyPost(const SharedEvent& event) { PostEvent(event); }
    virtual void NotifyChangeApplied(const ModificationRecord& record);
    virtual void NotifyChange(const ModificationRecord& record);
    virtual bool RestoreSelectionBefore(const QByteArray& state);
    virtual bool RestoreSelectionAfter(const QByteArray& state);
    virtual bool PrepareSelectionForUndo(const QByteArray& state);
    virtual void OnInitialised() {}
    virtual void StopActivity();
    virtual QPointF TextOrigin() const { return QPointF(0, 0); }
    virtual QRectF ClientRectangle() const;
    virtual bool AbandonPaint();
    virtual void RedrawRect(const QRectF& rectangle);
    virtual void Redraw();
    virtual void UpdateModifierState() {}
    virtual void RedrawAll() { Redraw(); }
    // After the top line moved by lines. The window layer may move the pixels still shown and
    // repaint only the lines that came into view.
    virtual void RedrawScrolled(int64_t lines) { Q_UNUSED(lines); Redraw(); }
    virtual void NotifyStyleChanged() {}
    virtual void RestartScrollMarks() {}
    virtual double VerticalScrollSpan() const { return 0; }
    // horizontal: 1 the horizontal bar, 0 the vertical one.
    virtual bool IsScrollBarAuto(int horizontal) const;
    virtual ScrollBar* ScrollBarObject(int horizontal) const;
    virtual bool IsScrollBarVisible(int horizontal) const;
    virtual void SetScrollBarVisible(int horizontal, bool visible);
    virtual void Copy();
    virtual bool CanPaste() const;
    virtual void Paste() {}
    virtual void ClaimSelection() {}
    virtual void NotifyFocus(bool focused);
    virtual void SetClientValue(int value) { m_clientValue = value; }
    virtual int ClientValue() const { return m_clientValue; }
    // Hands an event to the widget's queue; may be called from pool threads.
    virtual void PostEvent(const SharedEvent& event);
    // The first change reason since the last flush was collected. A paint flushes them, but a
    // change that touches nothing on screen (a caret moved between two lines out of view)
    // paints nothing: the window layer flushes them itself within one turn of its loop.
    virtual void ContainerChangePending() {}
    virtual void CancelModes() {}
    // A keyboard command by its message id; invalid when the id names no command.
    virtual QVariant KeyCommand(int message, const QVariant& wParam, const QVariant& lParam);
    virtual void CopyToClipboard(const ClipboardText& text);
    virtual void DisplayCursor(int shape);
    virtual bool DragThreshold(const QPointF& a, const QPointF& b) const;
    virtual void StartDrag() {}
    virtual void SetTicking(bool on);
    virtual bool SetIdle(bool on);
    virtual void SetMouseCapture(bool on);
    virtual bool HaveMouseCapture() const { return false; }
    virtual bool PaintContains(const QRectF& rectangle) const;
    // The numbered messages: unknown ids answer an invalid QVariant. Failures throw.
    virtual QVariant WndProc(int message, const QVariant& wParam, const QVariant& lParam);

    // ---- The document ----
    Document* document() const { return m_document; }
    const std::shared_ptr<Document>& sharedDocument() const { return m_documentRef; }
    // Shows another document (null: a new, empty one).
    void SetDocument(std::shared_ptr<Document> document);

    // ---- State read by the guards, the Qt layer and the tests ----
    Selection& selection() { return *m_selection; }
    const Selection& selection() const { return *m_selection; }
    DisplayLines& displayLines() { return *m_displayLines; }
    ScrollState& scrollState() { return *m_scrollState; }
    SearchScope* searchScope() const { return m_searchScope.get(); }
    PairHighlight& pairHighlight() { return *m_pairHighlight; }
    // The caret of the terminal view mode.
    SelectionPosition& terminalCaret() { return m_terminalCaret; }
    void setSearchScope(std::unique_ptr<SearchScope> scope);
    // The pixel height of one display line.
    double LineHeight() const
    {
        RefreshStyles();
        return m_lineHeight;
    }
    // ---- The view style ----
    ViewStyle& viewStyle() { return m_viewStyle; }
    // Metrics must be measured again before their next use.
    void InvalidateStyleData();
    void InvalidateStyleRedraw();
    // Measures the metrics when they are not valid; every hit test, measurement and paint
    // calls it first.
    void RefreshStyles() const;
    bool stylesValid() const { return m_stylesValid; }
    // Keeps the main caret in view when the current scroll update ends.
    void EnsureCaretVisible();
    // Redraws the visible display lines that hold a selected range.
    void RedrawSelection();
    // Redraws display lines first..last (last -1: to the end of the view).
    void RedrawLines(int64_t first, int64_t last);
    int failureStatus() const { return m_failureStatus; }
    void setFailureStatus(int status) { m_failureStatus = status; }
    // Sets the out-of-memory status and counts the failure, so the Qt layer can tell the user
    // once for each message or operation that ran out.
    void RecordOutOfMemory()
    {
        m_failureStatus = 2;
        ++m_memoryFailures;
    }
    uint64_t memoryFailures() const { return m_memoryFailures; }
    uint64_t notificationMask() const { return m_notificationMask; }
    bool IsNotificationEnabled(int bit) const { return bit >= 0 && bit < 64 && (m_notificationMask >> bit) & 1u; }
    ViewMode viewMode() const { return m_viewMode; }
    int paintState() const { return m_paintState; }
    // Paint bracket, as the Qt layer's paint handler sets it.
    void BeginPaint(const QRectF& rectangle);
    void EndPaint();
    bool paintAbandoned() const { return m_paintAbandoned; }
    int cursorOverride() const { return m_cursorOverride; }

    // ---- Events to the widget ----
    void PostMouseEvent(int type, const QPointF& point, int64_t position, int modifiers);
    void PostDecorationMouseEvent(int type, const QPointF& point, int64_t position, int modifiers);
    void PostHoverEvent(bool enter, double x, double y);
    void PostZoomEvent();
    void AddContainerChange(int reasons)
    {
        const bool wasPending = m_pendingContainerChanges != 0;
        m_pendingContainerChanges |= reasons;
        if (!wasPending && m_pendingContainerChanges != 0)
            ContainerChangePending();
    }
    // Posts the reasons collected since the last paint; false when there are none.
    bool PostContainerChange();
    void EnableNotifications(uint64_t bits);
    void DisableNotifications(uint64_t bits);
    // Two points close enough for a second click to count as a double click.
    static bool pointsNear(double x1, double y1, double x2, double y2);
    // ---- Positions, points and visible lines ----
    QRectF GetTextRectangle() const;
    QPointF DocumentPointFromView(const QPointF& point) const;
    int64_t TopLine() const;
    int64_t XOffset() const;
    int64_t LinesOnScreen(bool partial) const;
    int64_t LastVisibleLine(bool partial) const;
    int64_t FirstVisiblePosition() const;
    SelectionPosition VisibleEnd() const;
    int64_t ColumnsOnScreen(bool reserveWrapSymbol) const;
    SelectionPosition ClampPosition(SelectionPosition position) const;
    QPointF LocationFromPosition(SelectionPosition position) const;
    int64_t LineFromY(double y, bool checkBounds) const;
    // The position under a client point; invalid (-1) outside the text when canReturnInvalid,
    // else the nearest position (the document end below the last line).
    SelectionPosition PositionFromPoint(const QPointF& point, bool canReturnInvalid, int mode,
                                        bool keepVirtualSpace) const;
    // The document position under a client point, -1 outside the text.
    int64_t PositionFromPoint(const QPointF& point) const;
    SelectionPosition PositionFromLineX(int64_t displayLine, double x, int mode, bool keepVirtualSpace) const;
    QRectF RectangleFromRange(const SelectionPosition& a, const SelectionPosition& b) const;
    bool IsPositionVisible(SelectionPosition position, bool partial, bool remeasure) const;
    double XOfPosition(SelectionPosition& position) const;
    void MeasureRange(SelectionRange& range) const;
    bool VirtualSpaceAllowed(bool requested) const;
    SelectionPosition MovePositionOutsideChar(SelectionPosition position, int direction, bool checkLineEnd) const;
    SelectionPosition MovePositionSoVisible(SelectionPosition position, int direction) const;
    // Pixels from the client's left edge to the text.
    double TextStart() const
    {
        RefreshStyles();
        return m_textStart;
    }
    double AverageCharWidth() const
    {
        RefreshStyles();
        return m_charWidth;
    }

    // ---- The selection ----
    // The selection state bytes; restoring refuses bytes that are not a selection of this
    // document and keeps the current selection then.
    bool RestoreSelectionState(const QByteArray& state);
    void SetSelection(SelectionPosition anchor, SelectionPosition caret, uint32_t type = 0, int guardFlags = 0);
    void SetEmptySelection(SelectionPosition position, uint32_t type = 0);
    void AddSelection(SelectionPosition anchor, SelectionPosition caret, uint32_t type = 0);
    void ReplaceMainGroup(SelectionPosition anchor, SelectionPosition caret, uint32_t type = 0);
    void SetMainCaret(SelectionPosition position, uint32_t type);
    void RotateMain(bool forward);
    void AddMainCaretCopy();
    void DropRange(int64_t index);
    void KeepMainRange();
    void CollapseToCarets();
    void SplitIntoLines();
    void InvertSelection();
    void ToggleRectangular();
    void SwapActiveEnds();
    void SetVirtualSpaceEnabled(bool on);

    // ---- Text editing ----
    // Replaces one range (length -1: up to the NUL); true when the document changed. The Tab rule
    // inserts the blanks up to the next indent stop instead of the text.
    bool ReplaceRange(SelectionRange& range, const char* text, int64_t length, bool moveAnchor, bool tabRule);
    void ReplaceSelection(const char* text, int64_t length, bool tabRule);
    // An invalid position inserts at the selection.
    void InsertTextAt(SelectionPosition position, const char* text, int64_t length);
    void AddText(const char* text, int64_t length) { InsertTextAt(SelectionPosition(), text, length); }
    // Inserts without replacing the selection; -1 is the document end.
    void InsertAt(int64_t position, const char* text, int64_t length);
    void AppendWithRecord(int64_t position, int8_t b1, int8_t b2, const QByteArray& text, const QByteArray& extra);
    // Text with 0x1B 0x08 markers around highlighted segments; answers the bytes inserted.
    int64_t InsertMarkedUp(int64_t position, const QByteArray& data);
    void ReplaceAllText(const char* text, int64_t length);
    virtual void InsertTypedText(const char* text, int length);
    void InsertHexDigits(const char* text, int length);
    void InsertNewLine();
    void ClearSelection();
    void ClearAll();
    int32_t RealiseVirtualSpace(SelectionPosition& position);
    void Undo(int steps);
    void Redo(int steps);
    void UndoRedoSteps(bool redo, int steps);
    void SetKeyMode(int mode);
    int keyMode() const { return m_keyMode; }
    // The default text style the key mode chose for the text and the terminal view modes.
    const QByteArray& keyModeStyle(bool terminal) const { return terminal ? m_keyModeTerminalStyle : m_keyModeTextStyle; }
    void PostCharAdded(int code, int64_t position, int64_t length);
    void Cut();
    void DeleteChar();
    void DeleteBack(bool joinLines);
    // mode 0 to start, 1 to end, 2 whole.
    void DeleteLine(int mode);
    void DeleteWord(int mode);
    void DeleteCharAt(SelectionPosition& position, bool forward);
    void CopySelection(ClipboardText& buffer);
    void CopyRange(int64_t start, int64_t end);
    void CopyText(const char* text, int64_t length);
    void PasteText(const char* text, int64_t length, bool lineCopy, bool rectangularCopy);
    // Adds extraRows rows below a rectangular selection, appending line ends when the document
    // ends first.
    void GrowRectangleForPaste(int64_t extraRows);

    // ---- Find and replace ----
    // In selection: fill the search scope from the selection once; otherwise empty its ranges.
    void SetSearchScope(bool inSelection);
    // Replace All (action 4) or find all (action 2); the count of matches.
    int32_t ReplaceAll(Grep* request);
    // Find next or previous, or replace the selected match and find the next (action 3); the
    // start of the match found, -1 when none.
    int64_t ReplaceText(Grep* request);
    int64_t FindInScope(int64_t from, bool wrapped);
    std::string SearchTextFromSelection();
    void ResetIncrementalSearch();
    // Whether finds run their expression over the stored blocks (PCRE2 where the expression has
    // an exact form) or on the callback matcher alone; the answers are the same either way.
    void SetBlockSearchAllowed(bool allowed) { m_blockSearchAllowed = allowed; }
    // Whether the expression of the last find that ran one searched with PCRE2.
    bool LastFindUsedPcre2() const;
    // Why the last search stopped without an answer ("pattern too complex"); empty when it ran.
    const std::string& searchErrorText() const { return m_searchError; }
    // The mark scanners: 0 the word at the caret, 1 marks, 2 find results.
    void SetFindPattern(const OnigRegexHandle& pattern, bool keepScope);
    void SetMarkPattern(const OnigRegexHandle& pattern);
    void HighlightCaretWord();
    // Whether the language's word-highlight rules let the word [start, end) be highlighted.
    bool WordHighlightAllowed(int64_t start, int64_t end);
    void SetScannerPattern(int index, const OnigRegexHandle& pattern, int32_t lineSpan);
    void RescanVisible();
    bool IsScanning() const;
    bool HasFindPattern() const;
    int64_t FindMatchInfo() const;
    // Message 30025: writes a range through the document's save path; the error text.
    QString SaveRangeTo(const QVariant& arguments);
    QVariant HandleFindMessage(int message, const QVariant& wParam, const QVariant& lParam, bool& handled);

    // ---- Document queries ----
    QVariant HandleDocumentQueryMessage(int message, const QVariant& wParam, const QVariant& lParam, bool& handled);

    // ---- Caret movement, keyboard commands and mouse input ----
    // The mover of every caret unit and selection unit, over the current document.
    CaretMover& caretMover();
    // The caret unit code of a name (compared in lower case); 0 for an unknown name.
    static int UnitCodeForName(const QByteArray& name);
    // The word boundary from position in direction (-1 or +1), only inside words when asked.
    int64_t NextWordBoundary(int64_t position, int direction, bool onlyInsideWord) const;
    // Widens range to the selection unit of a click unit (0..7) and selects it by the modifiers:
    // Alt rectangular, Shift extends the main range, Ctrl adds a range, else it replaces the main
    // group.
    void SelectRangeByUnit(SelectionRange range, int clickUnit, int modifiers);
    // The unit (a CaretMover select code, 0 for none) that a click of m_clickUnit's kind selects.
    int ClickSelectionUnit(int clickUnit) const;
    // The main range from its anchor to position, widened to the unit the press started.
    void SelectToPointer(SelectionPosition position, int modifiers);
    // Every caret has the same word beside it (after or before) and the same language there.
    bool CaretsShareWord(bool after, bool caseSensitive);
    void ButtonDown(const QPointF& point, int32_t time, int modifiers);
    void MouseMove(const QPointF& point, int modifiers);
    void ButtonUp(const QPointF& point, int32_t time, int modifiers);
    // Inserts dropped text at position; move: the text is this editor's selection, moved. False
    // when nothing was inserted (a drop onto the moved text itself, or a read-only document):
    // the source must then keep its text.
    bool DropAt(SelectionPosition position, const char* text, int64_t length, bool move, int format);
    // Moves the drop caret; position -1 hides it.
    void SetDragPosition(SelectionPosition position);
    void SetFocusState(bool focused);
    // The 100 ms timer step.
    void Tick();
    // The index of the shown margin under x, -1 when none.
    int MarginAtPoint(double x) const;
    bool PointInSelection(const QPointF& point) const;
    // Hot spots are the runs of the document's "HotSpot" highlight layer.
    bool IsHotSpotAt(int64_t position) const;
    bool IsHotSpotAtPoint(const QPointF& point) const;
    void SetHotSpotRange(int64_t start, int64_t end);
    int64_t hotSpotStart() const { return m_hotSpotStart; }
    int64_t hotSpotEnd() const { return m_hotSpotEnd; }
    // After painting: reports the lines around the main caret when it moved since the last report.
    void NotifyNavigate();
    int clickUnit() const { return m_clickUnit; }
    int dragState() const { return m_dragState; }
    // Set by the Qt layer when it starts a drag of the selection.
    void setDragState(int state) { m_dragState = state; }
    bool dragOutPending() const { return m_dragOutPending; }
    void setDragOutPending(bool pending) { m_dragOutPending = pending; }
    const SelectionPosition& dragPosition() const { return m_dropCaret; }
    const QByteArray& dragText() const { return m_dragText; }
    bool hoverShown() const { return m_hoverShown; }
    // The double-click interval in milliseconds (the platform's unless set).
    int doubleClickInterval() const;
    void setDoubleClickInterval(int milliseconds) { m_doubleClickInterval = milliseconds; }

    // ---- Transforms ----
    // Case of every range (an empty one: the word around it); 0 lower, 1 upper, 2 title, 3 inverse.
    void ChangeSelectionCase(int mode);
    // Re-indents lines by the language's indentation rules; false when the lines were not
    // formatted (no rules, nothing to change, or the analysis did not arrive within tries).
    bool AutoFormatLines(int64_t first, int64_t last, int tries);
    bool AutoFormatSelection();
    void AutoFormatPasted(const std::vector<SelectionRange>& pasted);
    // line -1: every line the selection touches.
    void ChangeLineIndent(bool increase, int64_t line);
    // first and last -1: the lines the selection touches; otherwise a missing end is the
    // document's edge.
    void TrimLines(bool trailing, int64_t first, int64_t last);
    // True when the document's use-tab setting changed.
    bool TabifyLines(bool toTabs);
    void ConvertTabs(bool toTabs);
    void DuplicateText();
    // unit 0 character, 1 line, 2 word; only the sign of spans counts for lines.
    void TransposeText(int unit, int spans);
    bool TransposeLineBlock(int64_t first, int64_t last, bool down);
    bool TransposeUnit(int64_t rangeIndex, int unit, int spans);
    // Exchanges the text of a range with other [otherStart, otherEnd); the range keeps its text.
    void SwapRanges(int64_t rangeIndex, int64_t otherStart, int64_t otherEnd, bool otherIsAfter);
    // ---- Line commands ----
    // "type": "sort", "shuffle", "reverse" or "unique", with "case", "punctuation", "numeric".
    void ReorderLines(const QVariantMap& options);
    void LinesJoin(int64_t first, int64_t last);
    // The line-end bytes of a line; line -1: the text of the document's line-end mode.
    QByteArray LineEndBytes(int64_t line) const;
    void SetLineEndMode(int mode);
    void ConvertLineEnds(int mode);
    // Shuffles draw from the global generator unless a seed was set.
    void SetShuffleSeed(quint32 seed);
    // ---- Comments ----
    // mode 0 block or line comments per range, 1 line comments, 2 block comments when possible.
    void CommentSelection(int mode);
    void UncommentSelection();
    void CommentLines(int64_t first, int64_t last, const std::string& marker, bool skipBlankLines);
    void UncommentLines(int64_t first, int64_t last, const std::string& marker);

    // ---- Scrolling, wrapping and caret visibility ----
    // Keeps range rangeIndex's caret (or the whole range) in view; -1: the main range, unless
    // multiple carets are on and one caret is already visible. A valid drag caret wins.
    void EnsureCaretVisible(int rangeIndex);
    // kind 1: bring the target just inside the nearest edge; otherwise centre it.
    void RequestPositionVisible(SelectionPosition position, int kind);
    void RequestRangeVisible(SelectionRange range, int kind);
    void SetPendingScrollLine(int64_t documentLine);
    void KeepAtBottom();
    // Sets the first visible display line at once; false when the view did not move.
    bool ScrollTo(int64_t displayLine);
    void MoveCaretInsideView();
    // The display lines first <= line < last a scroll-bar preview at fraction shows.
    std::pair<int64_t, int64_t> PreviewRange(double fraction) const;
    // The previewed lines drawn on the view mode's background; null for an empty preview.
    QPixmap PreviewPixmap(double fraction);
    void ScrollToFraction(double fraction);
    void SetWrap(int mode, int column);
    void SetupWrap();
    bool WrapScreenLines(int64_t topLine, int64_t count);
    int RewrapScrollFlags() const;
    bool WrapFitsWidth() const;
    // The caret shown while text is dragged over the view; invalid otherwise.
    SelectionPosition& dragCaret() { return m_dropCaret; }
    bool rewrapPending() const { return m_rewrapPending; }

private:
    QVariant HandleScrollingMessage(int message, const QVariant& wParam, const QVariant& lParam, bool& handled);
    void SetHorizontalBarPolicy();
    bool m_rewrapPending = false;

public:
    // ---- Painting and invalidation ----
    // Draws area of the client onto surface (the widget's paint event).
    void Paint(Surface* surface, const QRectF& area);
    // Redraws the range when it overlaps the visible text; false otherwise.
    bool InvalidateRange(SelectionPosition a, SelectionPosition b);
    bool InvalidateDisplayLines(int64_t first, int64_t last);
    // Redraws the margin strip of count display lines from line (the whole width when a marker
    // drawn in the text is on them).
    void RedrawSelMargin(int64_t line, int64_t count);
    void RedrawMarginOfKind(int kind);
    void InvalidateCaret();
    void AllocateGraphics();
    void RefreshPixMaps(Surface* target);
    void SetCaretBlink(bool on);
    void SetCaretPeriod(int milliseconds);
    void SetCaretShape(int shape);
    // Pixel width of text in the named theme style's font (the default style's when unknown).
    int TextWidth(const QByteArray& styleName, const QByteArray& text) const;
    // Bit 0 active, bit 1 blink enabled, bit 2 on, bits 3 and up the blink period.
    int32_t caretState() const { return m_caretState; }
    bool bufferedDraw() const { return m_bufferedDraw; }
    bool selectionHidden() const { return m_selectionHidden; }
    bool terminalCursorShown() const { return m_terminalCursorShown; }
    LinePainter& linePainter() { return *m_linePainter; }
    // The display lines last reported as shown: first, and one past the last.
    std::pair<int64_t, int64_t> shownLines() const { return {m_shownTop, m_shownEnd}; }

private:
    QVariant HandlePaintingMessage(int message, const QVariant& wParam, const QVariant& lParam, bool& handled);
    void SetCaretOn();
    std::vector<int64_t> CaretDisplayLines() const;
    // ---- Painting speed ----
    // Fills the part of area that the lines from paintFirst will not cover.
    void fillUnderPaint(Surface* surface, const QRectF& area, int64_t paintFirst, int64_t lineCount);
    std::shared_ptr<Surface> m_lineBuffer;
    std::shared_ptr<Surface> m_marginBuffer;
    bool m_bufferedDraw = true;
    int32_t m_caretState = (500 << 3) | 2;
    bool m_paintingAllText = false;
    int64_t m_shownTop = 0;
    int64_t m_shownEnd = 0;
    bool m_caretLinesBuilt = false;
    std::vector<int64_t> m_caretLines;
    bool m_terminalCursorShown = true;

public:
    // ---- Pair highlight and margin widths ----
    // Highlights the pair parts at the main caret, redrawing only what changed.
    void UpdatePairHighlight();
    // Sizes the shown line-number margins to the digits of the line count (of the length in
    // the hex view) and the timestamp margins to the formatted current time.
    void UpdateNumberMarginWidth();
    void UpdateTimestampMarginWidth();
    void UpdateMarginWidths()
    {
        UpdateNumberMarginWidth();
        UpdateTimestampMarginWidth();
    }
    const QByteArray& timestampFormat() const { return m_timestampFormat; }

private:
    QVariant HandlePairMarginMessage(int message, const QVariant& wParam, const QVariant& lParam, bool& handled);
    void RedrawPairParts(int64_t first, int64_t last);
    QByteArray m_timestampFormat;
    QByteArray m_timestampLongFormat;

public:
    // ---- Hex view and view modes ----
    // 0 the hex view, 1 text, 2 the terminal screen; other values are ignored.
    void SetViewMode(int mode);
    void SetHexView(bool on);
    void SetHexRadix(int radix);
    void SetHexBytesPerLine(int bytes);
    void SetHexGroupBytes(int bytes);
    void SetOvertype(bool on);
    bool hexView() const { return m_hexView; }
    int32_t hexRadix() const { return m_hexRadix; }
    int32_t hexDigitsPerByte() const { return m_hexDigitsPerByte; }
    // The extra gap before the byte column of position (none inside a byte's digits).
    double HexGapWidth(const SelectionPosition& position) const;
    double HexAreaWidth();
    // Width of a whole hex row: the digit area and then the characters column, one average
    // character cell per byte; what the view scrolls sideways over.
    double HexRowWidth();
    // The width and text of the digit at position; position moves on to the next digit.
    double HexDigitCell(SelectionPosition& position, QString* text) const;
    void ClampHexDigitIndexes();
    // Replaces every selection with the typed digits of the radix, digit by digit.
    void HexTypeDigits(const char* digits, int length);

private:
    QVariant HandleHexMessage(int message, const QVariant& wParam, const QVariant& lParam, bool& handled);
    QByteArray HexByteDigits(int64_t position) const;
    int32_t m_hexGroupBytes = 1;
    int32_t m_hexRadix = -1;
    int32_t m_hexDigitsPerByte = -1;
    bool m_hexView = false;
    double m_hexAreaWidth = -1.0;

public:
    // ---- Navigation and terminal screen mapping ----
    void SelectAll();
    // location: 0 top, 1 a quarter down, 2 centre, 3 three quarters, 4 bottom.
    void GotoLine(int64_t line, int location);
    void GotoPosition(int64_t position);
    SelectionPosition DisplayLineEdge(SelectionPosition position, bool toStart) const;
    // Brings the document up to date with a terminal screen image with the smallest
    // replacement; every field of the snapshot is clamped first.
    void ApplyTerminalSnapshot(const TerminalSnapshot* snapshot);
    // Counts lines that joined the scrollback against its limit; returns the lines deleted.
    int64_t EnforceScrollbackLimit(int32_t addedLines);
    void CopyAttributeRuns(int64_t origin, const Uint64RunStyles& runs);
    void ClearScrollback();
    void TrimScrollback();
    void ShowTerminalCaret();
    int ScreenColumnAt(const QPointF& point) const;
    QPoint ScreenPointAt(const QPointF& point) const;
    int ScreenRowAt(const QPointF& point) const;
    int32_t terminalTopOffset() const { return m_terminalTopOffset; }

private:
    QVariant HandleTerminalMessage(int message, const QVariant& wParam, const QVariant& lParam, bool& handled);
    // Replaces the tail of [start, end) that differs from text; the replaced range's start and
    // inserted length, or -1 when nothing changed.
    std::pair<int64_t, int64_t> ReplaceDifferingTail(int64_t start, int64_t end, const QByteArray& text);
    int32_t m_terminalTopOffset = 0;

public:
    // ---- Fold highlight and display decorations ----
    // The analyzer's fold flags of a line; 0 without a fold analyzer.
    uint8_t FoldStateOfLine(int64_t line, bool displayLine) const;
    // The fold block around position, its body lines as display lines (-1 when unset).
    void FoldBlockAt(int64_t position, FoldBlockInfo& block) const;
    // position -1: the main caret.
    void HighlightFoldAt(int64_t position, bool followsMouse);
    uint8_t HighlightFoldUnderMouse(double x, double y);
    // Redraws the margin lines of the old and the new block and keeps the new one.
    void SetHighlightedFoldBlock(const FoldBlockInfo& block);
    int32_t DecorationAt(int64_t position, int64_t& runEnd) const;
    // The text drawn in place of folded text of a fold word; empty when its region has none.
    QByteArray FoldTitle(uint32_t foldWord) const;
    // The fold analyzer published new levels: the fold margin is drawn again.
    void FoldLevelsChanged();
    const std::shared_ptr<FoldBlockInfo>& highlightedFoldBlock() const { return m_highlightedFoldBlock; }
    bool foldHighlightFollowsMouse() const { return m_foldHighlightFollowsMouse; }

private:
    QVariant HandleFoldMessage(int message, const QVariant& wParam, const QVariant& lParam, bool& handled);
    bool FoldMarginShown() const;
    std::shared_ptr<FoldBlockInfo> m_highlightedFoldBlock;
    bool m_foldHighlightFollowsMouse = false;

public:
    // ---- Snippets ----
    // The document's snippet, null outside snippet mode.
    ActiveSnippet* activeSnippet() const;
    // Reduces the selection to its main range and leaves snippet mode.
    void CancelSnippet();
    // Whether exactly one snippet's trigger is the word before the main caret, the same at every caret.
    bool CanExpandSnippet();
    // Whether a stop follows (or precedes) the current one; leaves snippet mode when a selection
    // is outside every field, or when moving forward past the last stop.
    bool HasNextSnippetStop(bool forward);
    // Inserts a template at every selection, or with an empty one the snippet whose trigger is
    // the word before the carets. False only when several snippets fit and their list is shown.
    bool ExpandSnippet(const QByteArray& snippetTemplate);
    std::shared_ptr<CompletionList> SnippetCandidatesAt(int64_t position);
    bool InSnippetMode() const;
    // Selects every field of the next (or previous) stop.
    void GotoSnippetStop(bool forward);
    void InsertSnippet(const QByteArray& snippetTemplate);
    void EndSnippetMode();

private:
    QVariant HandleSnippetMessage(int message, const QVariant& wParam, const QVariant& lParam, bool& handled);
    bool AddSnippet(int64_t start, int64_t end, bool reuseLastGroup, const QByteArray& snippetTemplate);

public:
    // ---- Qt host ----
    // The widget the engine paints and measures on (the editor's viewport).
    Window& mainWindow() { return m_mainWindow; }
    // A key press ends the hover the pointer's rest reported, and no new one starts until the
    // pointer moves.
    void EndHover();
    // The text under a resting pointer may have moved: the countdown starts again and a hover
    // shown is ended.
    void RestartHover();
    // Rows of the input method's composition text (0 without one).
    int64_t PreeditRowCount() const;
    // Frees the off-screen line and margin buffers; they are made again at the next paint.
    void ReleaseGraphics();
    // The change reasons collected for the next container-change event.
    uint32_t pendingContainerChanges() const { return m_pendingContainerChanges; }
    // ---- Wrap steps ----
    // One step of background wrapping (a few milliseconds, resuming where the last one stopped); true
    // while lines are left, false (and idle work stopped) once every line is wrapped.
    bool WrapIdleStep();
    // After an edit: the lines on screen from the one before the edited line are wrapped at once;
    // the rest, wherever the edit was, in the background.
    void WrapAfterChange(int64_t position);
    // The display lines holding the text [start, end) (end -1: to the last) wrap again, those on
    // screen at the next paint, the rest in the background.
    void RewrapText(int64_t start, int64_t end);
    // Starts background wrapping while some line is left unwrapped.
    void ContinueWrapping();

public:
    // ---- Line painting ----
    // The input method's composition text.
    Preedit& preedit() { return *m_preedit; }
    // Reverse video of the terminal view mode.
    bool invertedColours() const { return m_invertedColours; }
    // Set while painting meets text that blinks, so the blink timer knows to repaint it; the
    // first such text starts the tick.
    void setBlinkingText(bool on)
    {
        if (on && !m_blinkingText)
            SetTicking(true);
        m_blinkingText = on;
    }
    bool blinkingText() const { return m_blinkingText; }
    bool textBlinkVisible() const { return m_textBlinkVisible; }
    // Phases of blinking text shown so far: a picture taken with the same count before and
    // after holds one known phase.
    uint32_t textBlinkPhases() const { return m_textBlinkPhases; }
    // Whether carets other than the main one blink too.
    bool allCaretsBlink() const { return m_allCaretsBlink; }
    void setAllCaretsBlink(bool on) { m_allCaretsBlink = on; }

private:
    // One tick of blinking text; whether the tick must go on for it.
    bool TickTextBlink();
    // Repaints the runs of blinking text on screen, which sets m_blinkingText again.
    void InvalidateBlinkRuns();
    // Blinking text is shown 600 ms and hidden 300 ms, as xterm's blink timer has it.
    static constexpr int TextBlinkShownMs = 600;
    static constexpr int TextBlinkHiddenMs = 300;
    bool m_blinkingText = false;
    bool m_textBlinkVisible = true;
    int m_textBlinkCountdown = TextBlinkShownMs;
    uint32_t m_textBlinkPhases = 0;
    bool m_allCaretsBlink = true;

protected:
    // Leaves the document's watcher list; the first thing every destructor in the chain does, so
    // that no pool thread reaches an editor being destroyed. Idempotent.
    void DetachFromDocument();

private:
    friend class EditorUpdateGuard;

    // ---- Find and replace ----
    // The search command running: its request, direction, engine and ranges.
    struct FindRun;
    bool PrepareFindRun(FindRun& run, Grep* request, bool forward, bool alwaysRegex);
    std::shared_ptr<const BlockRegexSearch> BlockSearchFor(const std::shared_ptr<const PatternProgram>& regex);
    bool SearchRange(FindRun& run, int64_t from, int64_t to, int64_t& start, int64_t& end);
    QByteArray ReplacementFor(FindRun& run);
    FindRun* m_findRun = nullptr;
    std::string m_searchError;
    // The block search of the last expression searched (it keeps that program alive, so the
    // program identifies it): the same answers, found faster over the stored blocks.
    std::shared_ptr<const BlockRegexSearch> m_blockSearch;
    // False: every find runs on the callback matcher alone (to compare the two).
    bool m_blockSearchAllowed = true;

    void BuildViewObjects();
    void AfterUpdate(const SharedEvent& event);
    void NotifyMarginEvent(const SharedEvent& event);
    bool PaintCoversClient() const;
    void CloseOpenUndoGroups();
    // The messages of one area: document state, undo, caller values, focus, view mode and
    // notifications. handled is false for ids the area does not answer.
    QVariant HandleStateMessage(int message, const QVariant& wParam, const QVariant& lParam, bool& handled);
    QVariant HandleSelectionMessage(int message, const QVariant& wParam, const QVariant& lParam, bool& handled);
    QVariant HandleStyleMessage(int message, const QVariant& wParam, const QVariant& lParam, bool& handled);
    QVariant HandleMarginMessage(int message, const QVariant& wParam, const QVariant& lParam, bool& handled);
    QVariant HandlePositionMessage(int message, const QVariant& wParam, const QVariant& lParam, bool& handled);
    void RecordMacro(int message, const QVariant& wParam, const QVariant& lParam);
    // Transforms, line commands and comments.
    QVariant HandleTransformMessage(int message, const QVariant& wParam, const QVariant& lParam, bool& handled);
    QVariant HandleLineCommandMessage(int message, const QVariant& wParam, const QVariant& lParam, bool& handled);
    QVariant HandleCommentMessage(int message, const QVariant& wParam, bool& handled);
    // ---- Text editing ----
    QVariant HandleEditingMessage(int message, const QVariant& wParam, const QVariant& lParam, bool& handled);
    void RecordTyping(const char* text, int64_t length);
    int32_t m_keyMode = 0;
    QByteArray m_keyModeTextStyle = "text.default";
    QByteArray m_keyModeTerminalStyle = "text.default";
    // The end of the last change the document applied, for undo's fallback caret.
    int64_t m_lastChangeEnd = -1;

    // ---- Caret movement, keyboard commands and mouse input ----
    QVariant HandleCaretMessage(int message, const QVariant& wParam, const QVariant& lParam, bool& handled);
    // After a line scroll: a single caret that left the visible lines goes to the nearest one.
    void KeepCaretOnScreen();
    void AfterIndentCommand();
    SelectionPosition PointerPosition(const QPointF& point, bool press, int modifiers) const;
    int64_t EventPosition(const QPointF& point) const;
    bool FoldedTextAt(const QPointF& point, SelectionRange* range) const;
    void SetCursorFromPoint(const QPointF& point);
    void NotifyMarginClick(int margin, int64_t line, int modifiers);
    std::unique_ptr<CaretMover> m_caretMover;
    QPointF m_lastMousePoint{-1e9, -1e9};
    int32_t m_lastClickTime = -1000000;
    QPointF m_lastClickPoint{-1e9, -1e9};
    uint8_t m_clickUnit = 0;
    int32_t m_dragState = 0;
    bool m_dragOutPending = false;
    int32_t m_hotSpotPress = -1;
    SelectionPosition m_pressPosition;
    SelectionPosition m_movePosition;
    SelectionPosition m_releasePosition;
    QByteArray m_dragText;
    bool m_hoverShown = false;
    // A dwell time this long means hover notifications are off.
    static constexpr int32_t NeverDwell = 10000000;
    int32_t m_dwellTime = NeverDwell;
    int32_t m_dwellCountdown = 0;
    int32_t m_moveCountdown = 0;
    int32_t m_dropCaretCountdown = 0;
    int64_t m_hotSpotStart = -1;
    int64_t m_hotSpotEnd = -1;
    int32_t m_doubleClickInterval = -1;
    int64_t m_navigatePosition = -1;

    Window m_mainWindow;
    Window m_secondaryWindow;
    // The view style's numbers, measured lazily: the styles are refreshed from const queries.
    mutable ViewStyle m_viewStyle;
    mutable bool m_stylesValid = false;
    mutable double m_lineHeight = 1.0;
    mutable double m_charWidth = 8.0;
    mutable double m_textStart = 1.0;
    mutable double m_rightMarginWidth = 1.0;
    mutable double m_leftMarginWidth = 1.0;
    int32_t m_technology = 0;
    bool m_invertedColours = false;
    // The next RGBA image marker's size and scale.
    double m_rgbaWidth = 0;
    double m_rgbaHeight = 0;
    float m_rgbaScale = 100.0f;
    int32_t m_clientIntA = 0;
    int32_t m_clientIntB = 0;
    int32_t m_clientIntC = 2;
    int32_t m_cursorOverride = -1;
    bool m_focus = false;
    bool m_selectionHidden = false;
    bool m_overtype = false;
    bool m_mouseCaptureAllowed = true;
    bool m_mouseCaptured = false;
    bool m_ticking = false;
    bool m_idle = false;
    uint32_t m_pendingContainerChanges = 16;
    int32_t m_paintState = 0;   // 0 not painting, 1 painting, 2 painting abandoned
    bool m_paintAbandoned = false;
    QRectF m_paintRect;
    bool m_paintAbandonSuppressed = false;
    bool m_noRedraw = false;
    std::unique_ptr<Selection> m_selection;
    bool m_recording = false;
    bool m_callerFlag = true;
    ViewMode m_viewMode = ViewMode::Text;
    SelectionPosition m_terminalCaret{0};
    std::shared_ptr<Document> m_documentRef;
    Document* m_document = nullptr;
    std::unique_ptr<DisplayLines> m_displayLines;
    std::unique_ptr<LinePainter> m_linePainter;
    std::unique_ptr<FoldController> m_foldController;
    std::unique_ptr<Preedit> m_preedit;
    std::unique_ptr<ScrollState> m_scrollState;
    int32_t m_clientValue = 0;
    int32_t m_failureStatus = 0; // 0 none, 1 a message failed, 2 a message ran out of memory
    uint64_t m_memoryFailures = 0; // messages and operations that ran out of memory so far
    std::unique_ptr<PairHighlight> m_pairHighlight;
    SelectionPosition m_dropCaret;
    uint64_t m_notificationMask = 0;
    int64_t m_displayLineCountAtUpdate = 0;
    int32_t m_hexBytesPerLine = 16;
    std::unique_ptr<SearchScope> m_searchScope;
    // Groups opened by message 2078 and not yet closed by 2079, innermost last.
    std::vector<std::unique_ptr<UndoGroupGuard>> m_openUndoGroups;
    bool m_attached = false;
    // Set by SetShuffleSeed; null: the global generator.
    std::shared_ptr<QRandomGenerator> m_shuffleRandom;
};
