#pragma once
// The editor's selection: an ordered list of ranges, each a caret and an anchor, with a main
// index. Multiple carets, rectangular (column) blocks and locked groups all live in this one
// list. Ranges follow the document's replacements; inside an update the ranges behind an edit
// move lazily, as one pending shift applied when they are next read.

#include <QByteArray>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

class DisplayLines;
class Document;
class Editor;
struct ModificationRecord;

struct SelectionPosition
{
    static constexpr int64_t MaxVirtualSpace = 0x3FFFFFFF;

    int64_t position = -1; // -1: unset or dropped
    int64_t virtualSpace = 0; // columns beyond the line end (the digit index in the hex view)
    double x = -1.0;       // cached x in its display line, -1 when not measured
    bool lineEndFlag = false; // at a wrap point: belongs to the end of the previous display line

    SelectionPosition() = default;
    // Inline: a find all makes two for each match.
    explicit SelectionPosition(int64_t at, int64_t spaces = 0, bool flag = false)
        : position(at), virtualSpace(std::clamp<int64_t>(spaces, 0, MaxVirtualSpace)), lineEndFlag(flag)
    {
    }

    bool IsValid() const { return position >= 0; }
    int64_t Position() const { return position; }
    int64_t VirtualSpace() const { return virtualSpace; }
    void SetVirtualSpace(int64_t spaces);

    // The flag takes no part in comparisons.
    bool operator==(const SelectionPosition& other) const
    {
        return position == other.position && virtualSpace == other.virtualSpace;
    }
    bool operator!=(const SelectionPosition& other) const { return !(*this == other); }
    bool operator<(const SelectionPosition& other) const
    {
        return position != other.position ? position < other.position : virtualSpace < other.virtualSpace;
    }
    bool operator>(const SelectionPosition& other) const { return other < *this; }
    bool operator<=(const SelectionPosition& other) const { return !(other < *this); }
    bool operator>=(const SelectionPosition& other) const { return !(*this < other); }

    // Moves by delta, not below 0.
    void Add(int64_t delta);
    // Follows a replacement that deleted bytes at change and then inserted bytes there: text
    // behind it moves, a position inside the deleted span lands after the inserted text, and a
    // pure insertion exactly at the position pushes it behind the new text.
    void MoveForReplace(const SelectionPosition& change, int64_t inserted, int64_t deleted);
    // As a modification moves the text after the position: an insertion at the position
    // leaves it in place, a deletion over it brings it to the deletion's start.
    void MoveForChange(const ModificationRecord& record);
};

struct SelectionRange
{
    enum Type : uint32_t { Plain = 0, Selecting = 1, Rectangle = 2 };
    static constexpr uint32_t IdMask = 0x3FFFFFFF;

    SelectionPosition caret;
    SelectionPosition anchor;
    // Type in bits 30-31, range id in bits 0-29.
    uint32_t kind = 0;

    SelectionRange() = default;
    explicit SelectionRange(const SelectionPosition& at) : caret(at), anchor(at) {}
    explicit SelectionRange(int64_t at) : caret(at), anchor(at) {}
    SelectionRange(const SelectionPosition& anchorEnd, const SelectionPosition& caretEnd, uint32_t type)
        : caret(caretEnd), anchor(anchorEnd), kind(type << 30)
    {
    }
    SelectionRange(int64_t anchorAt, int64_t caretAt, uint32_t type = 0)
        : SelectionRange(SelectionPosition(anchorAt), SelectionPosition(caretAt), type)
    {
    }

    uint32_t RangeType() const { return kind >> 30; }
    void SetRangeType(uint32_t type) { kind = (kind & IdMask) | ((type & 3u) << 30); }
    uint32_t Id() const { return kind & IdMask; }
    void SetId(uint32_t id) { kind = (kind & ~IdMask) | (id & IdMask); }
    bool IsRectangle() const { return RangeType() == Rectangle; }

    const SelectionPosition& Start() const { return caret < anchor ? caret : anchor; }
    const SelectionPosition& End() const { return caret < anchor ? anchor : caret; }
    SelectionPosition& StartRef() { return caret < anchor ? caret : anchor; }
    SelectionPosition& EndRef() { return caret < anchor ? anchor : caret; }
    // Caret and anchor at the same position and virtual space.
    bool Empty() const { return caret == anchor; }
    bool IsValid() const { return caret.position >= 0 && anchor.position >= 0; }

    bool operator==(const SelectionRange& other) const
    {
        return Start() == other.Start() && End() == other.End() && RangeType() == other.RangeType();
    }
    bool operator<(const SelectionRange& other) const
    {
        return Start() != other.Start() ? Start() < other.Start() : End() < other.End();
    }

    bool ContainsInclusive(const SelectionPosition& p) const { return Start() <= p && p <= End(); }
    bool Contains(const SelectionPosition& p) const { return Start() <= p && p < End(); }
    // The span a..b (either order) shares a point with the range, both ends inclusive.
    bool Overlaps(const SelectionPosition& a, const SelectionPosition& b) const;

    void MoveCaretBy(int64_t delta) { caret.Add(delta); }
    void MoveAnchorBy(int64_t delta) { anchor.Add(delta); }
    void SetCaretPosition(int64_t at);
    void SetAnchorPosition(int64_t at);
    void Swap();

    // Text inserted at either boundary stays outside; a range entirely replaced collapses
    // behind the new text.
    void MoveForReplace(const SelectionPosition& change, int64_t inserted, int64_t deleted);
    // Text inserted at either boundary joins the range; a replaced range covers the new text.
    void MoveForReplaceGrowing(const SelectionPosition& change, int64_t inserted, int64_t deleted);
};

class Selection
{
public:
    // State bits.
    enum : uint8_t { Normalised = 1, OrderedDisjoint = 2, OrderKnown = 4 };

    // The editor gives the display lines and the x positions rectangles need; a selection
    // without one treats every document line as one display line of fixed-width columns.
    explicit Selection(Editor* editor = nullptr, Document* document = nullptr, DisplayLines* displayLines = nullptr);

    // In order, never empty. Reading past the first unshifted range directly sees positions
    // that still lack the pending shift: use the accessors or apply the shift first.
    mutable std::vector<SelectionRange> ranges;

    // Cleared while a command places the selection itself: edits then leave the ranges alone.
    bool followChanges = true;
    // Nesting of the editor update guards.
    int32_t updateDepth = 0;
    uint8_t stateFlags = 0;
    mutable int64_t pendingShift = 0;
    mutable int32_t firstUnshifted = -1; // -1 when no range waits for the pending shift
    int32_t idCounter = 1;
    int32_t mainIndex = 0;
    bool multipleCaretsEnabled = true;
    bool virtualSpaceEnabled = false;

    int32_t Count() const { return int32_t(ranges.size()); }
    int32_t MainIndex() const;
    // A negative index means the main range; one past the end the last range.
    int32_t ResolveIndex(int64_t index) const;
    // Ignores an index not below the count; a negative one keeps the main range.
    void SetMainIndex(int64_t index);

    SelectionRange& MainRange();
    SelectionRange& Main() { return MainRange(); }
    const SelectionRange& Main() const;
    SelectionPosition& MainCaret() { return MainRange().caret; }
    SelectionRange& Range(int64_t index);
    SelectionPosition& RangeCaret(int64_t index) { return Range(index).caret; }
    void CopyRanges(std::vector<SelectionRange>& out) const;

    void SetSelection(SelectionRange range);
    void AddSelection(SelectionRange range);
    // AddSelection of anchor..caret of `type` for each of `count` spans in order, growing the
    // list at most once: the last becomes the main range.
    void AddSelections(const std::pair<int64_t, int64_t>* spans, size_t count, uint32_t type);
    void AddSelections(const std::vector<std::pair<int64_t, int64_t>>& spans, uint32_t type)
    {
        AddSelections(spans.data(), spans.size(), type);
    }
    void ReplaceMainGroup(const SelectionRange& range);
    void AddRectangle(int64_t lineA, int64_t lineB, uint32_t id, double x);
    void BuildRectangleLines(const SelectionRange& range, std::vector<SelectionRange>& out, int64_t firstLine,
                             int64_t lastLine) const;
    void DropRange(int64_t index);
    void CollapseToCarets();

    bool IsEmpty(bool strict = true) const;
    bool IsRangeEmpty(const SelectionRange& range, bool strict = true) const;
    bool IsSingleLine() const;
    bool IsRectangular() const;
    bool IsActive(int64_t index) const;
    bool AnyContains(const SelectionPosition& position) const;
    void RangesBetween(const SelectionPosition& a, const SelectionPosition& b, std::vector<SelectionRange>& out) const;
    bool AnyBetween(const SelectionPosition& a, const SelectionPosition& b) const;
    bool AnyInRange(const SelectionRange& range) const;
    // The document lines (or display lines) a range touches; with a valid limit only ranges
    // overlapping it count. A range spanning lines that ends at a line start leaves that line out.
    std::vector<int64_t> SelectedLines(bool displayLines, const SelectionRange* limit = nullptr) const;
    void ResetCachedX();
    void ReduceVirtualSpaceAt(const SelectionPosition& position);

    // Sorts and merges; nothing while already normalised in this update. expand: rectangles
    // spanning display lines become one range per line first.
    void Normalise(bool expand);
    void NormaliseRanges(std::vector<SelectionRange>& list, bool expand) const;
    void SplitIntoLines();
    void Invert();
    // Main moves to the next (forward) or previous range outside the main group.
    void RotateMain(bool forward);
    bool IsOrderedAndDisjoint() const;

    void MoveForReplace(const SelectionPosition& change, int64_t inserted, int64_t deleted, bool growing);
    void MoveForChange(const ModificationRecord& record, bool growing = false);
    // Adds the pending shift to the ranges before limit (-1: all).
    void ApplyPendingShift(int32_t limit) const;
    // Applies the whole pending shift and forgets it.
    void FoldPendingShift() const;

    // The compact byte form kept by the undo history and the view state.
    void SaveState(QByteArray& out) const;
    QByteArray SaveState() const
    {
        QByteArray out;
        SaveState(out);
        return out;
    }
    // Replaces every range, the state bits, the id counter and the main index from bytes. False,
    // and nothing changed, for bytes that do not describe a selection: every read stays inside
    // the bytes, the range count is at most MaxStateRanges and every column holds exactly the
    // values needed. Positions are not checked against the document.
    bool RestoreState(const QByteArray& state);
    // The same, also refusing a caret or anchor outside 0..maxPosition.
    bool RestoreState(const QByteArray& state, int64_t maxPosition);
    static constexpr int64_t MaxStateRanges = int64_t(1) << 26;

    // Clears the virtual space and the cached x of every caret and anchor.
    void DropVirtualSpace();
    // In the hex view, a non-empty range covers whole byte cells: a digit index at its far end
    // takes in that byte, at its near end it is dropped.
    void SnapForHex(SelectionRange& range) const;

private:
    bool IsMultiLineRectangle(const SelectionRange& range) const;
    int64_t DisplayLineOf(const SelectionPosition& position) const;
    void ExpandRectangles(std::vector<SelectionRange>& list) const;
    bool MergeOverlaps(std::vector<SelectionRange>& list) const;
    bool MergePair(SelectionRange& p, SelectionRange& q) const;
    void CandidateSpan(const SelectionPosition& a, const SelectionPosition& b, int32_t& first, int32_t& last) const;
    bool RangeTouches(const SelectionRange& range, const SelectionPosition& a, const SelectionPosition& b) const;

    Editor* m_editor;
    Document* m_document;
    DisplayLines* m_displayLines;
};
