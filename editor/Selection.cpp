/*
 * Keeps the carets and selected ranges in place while text is edited and answers what they cover.
 * Ranges sharing an id form one group, such as the rows of a rectangle. Edits arrive through
 * MoveForChange; in a long normalised list the ranges behind an edit are not moved at once but owe
 * pendingShift from firstUnshifted on, so their positions are right only after FoldPendingShift or
 * ApplyPendingShift. Normalise sorts the list and removes overlaps, which lets CandidateSpan
 * search it by halves. The list must keep at least one range.
 */
#include "editor/Selection.h"

#include "document/Document.h"
#include "document/ModificationRecord.h"
#include "editor/Editor.h"
#include "view/DisplayLines.h"

#include <algorithm>

void SelectionPosition::SetVirtualSpace(int64_t spaces)
{
    virtualSpace = std::clamp<int64_t>(spaces, 0, MaxVirtualSpace);
}

void SelectionPosition::Add(int64_t delta)
{
    position = std::max<int64_t>(0, position + delta);
    x = -1.0;
}

// With 4 deleted and 2 inserted at 10, 14 becomes 12 by the length difference, 9 stays, and 11
// lies in the deleted text, so it lands behind the insertion at 12 and loses its virtual space.
// The cached x is marked unmeasured with -1 only if the position was moved.
void SelectionPosition::MoveForReplace(const SelectionPosition& change, int64_t inserted, int64_t deleted)
{
    if (position >= change.position + deleted) {
        position += inserted - deleted;
    } else if (position < change.position || (position == change.position && virtualSpace < change.virtualSpace)) {
        return;
    } else {
        virtualSpace = 0;
        position = change.position + inserted;
    }
    x = -1.0;
}

// Unlike in MoveForReplace, a position at the change stays in front of inserted text. Deletion is
// applied first, so with 4 deleted and 2 inserted at 10, both 12 and 14 fall to 10 and stay there,
// while 15 goes to 11 and then 13.
void SelectionPosition::MoveForChange(const ModificationRecord& record)
{
    if (position < 0)
        return;
    if (record.deleted > 0 && position > record.position)
        position = position >= record.position + record.deleted ? position - record.deleted : record.position;
    if (record.inserted > 0 && position > record.position)
        position += record.inserted;
}

// Both comparisons include equality, so merely touching at an edge counts as overlapping.
bool SelectionRange::Overlaps(const SelectionPosition& a, const SelectionPosition& b) const
{
    const SelectionPosition& low = a < b ? a : b;
    const SelectionPosition& high = a < b ? b : a;
    return low <= End() && Start() <= high;
}

void SelectionRange::SetCaretPosition(int64_t at)
{
    caret.position = at;
    caret.x = -1.0;
}

void SelectionRange::SetAnchorPosition(int64_t at)
{
    anchor.position = at;
    anchor.x = -1.0;
}

void SelectionRange::Swap() { std::swap(caret, anchor); }

void SelectionRange::MoveForReplace(const SelectionPosition& change, int64_t inserted, int64_t deleted)
{
    // A change at or before the start moves both ends, except that a deletion beginning at an
    // empty range leaves it alone. An insertion exactly at the end of a non-empty range meets
    // neither branch, so the range does not grow.
    if (change <= Start()) {
        if (deleted > 0 && !(End() > change))
            return;
        caret.MoveForReplace(change, inserted, deleted);
        anchor.MoveForReplace(change, inserted, deleted);
    } else if (change < End()) {
        EndRef().MoveForReplace(change, inserted, deleted);
    }
}

// Takes in text inserted at either edge: the end moves for an insertion at it, the start only for
// a change strictly before it. A caret at 10 with 3 characters inserted there becomes the range 10
// to 13.
void SelectionRange::MoveForReplaceGrowing(const SelectionPosition& change, int64_t inserted, int64_t deleted)
{
    if (End() < change || (End() == change && deleted > 0))
        return;
    const bool startFollows = change < Start();
    // Pick the ends before moving either: moving one may change which is the start.
    SelectionPosition* end = &EndRef();
    SelectionPosition* start = end == &caret ? &anchor : &caret;
    end->MoveForReplace(change, inserted, deleted);
    if (startFollows)
        start->MoveForReplace(change, inserted, deleted);
}

// ---- Selection ----

Selection::Selection(Editor* editor, Document* document, DisplayLines* displayLines)
    : ranges(1), m_editor(editor), m_document(document), m_displayLines(displayLines)
{
    ranges[0] = SelectionRange(int64_t(0));
    ranges[0].SetId(1);
}

// Clamping copes with a mainIndex left too high after ranges were removed. It needs a non-empty
// list, as std::clamp is undefined when its upper bound is below the lower.
int32_t Selection::MainIndex() const { return std::clamp<int32_t>(mainIndex, 0, Count() - 1); }

// A negative index stands for the main range and one past the end for the last: with 3 ranges, 7
// gives 2.
int32_t Selection::ResolveIndex(int64_t index) const
{
    if (index < 0)
        return MainIndex();
    return int32_t(std::min<int64_t>(index, Count() - 1));
}

void Selection::SetMainIndex(int64_t index)
{
    if (index >= 0 && index < Count())
        mainIndex = int32_t(index);
}

SelectionRange& Selection::MainRange() { return Range(MainIndex()); }

const SelectionRange& Selection::Main() const
{
    const int32_t index = MainIndex();
    ApplyPendingShift(index + 1);
    return ranges[size_t(index)];
}

SelectionRange& Selection::Range(int64_t index)
{
    const int32_t at = ResolveIndex(index);
    ApplyPendingShift(at + 1);
    return ranges[size_t(at)];
}

void Selection::CopyRanges(std::vector<SelectionRange>& out) const
{
    FoldPendingShift();
    out = ranges;
}

// In hex view the ends of a non-empty range give up their virtual space, and the far end advances
// by one in exchange: anchor 5 and caret 8 with virtual space give 5 to 9. The direction is taken
// before either end changes.
void Selection::SnapForHex(SelectionRange& range) const
{
    if (!m_editor || !m_editor->hexView() || range.Empty())
        return;
    const bool forward = range.anchor < range.caret;
    for (SelectionPosition* end : {&range.caret, &range.anchor}) {
        if (end->virtualSpace <= 0)
            continue;
        end->virtualSpace = 0;
        end->x = -1.0;
        const bool ahead = (end == &range.caret) == forward;
        if (ahead)
            end->position += 1;
    }
}

void Selection::SetSelection(SelectionRange range)
{
    SnapForHex(range);
    FoldPendingShift();
    idCounter = 1;
    range.SetId(1);
    ranges.assign(1, range);
    mainIndex = 0;
}

void Selection::AddSelection(SelectionRange range)
{
    SnapForHex(range);
    // A range appended while a shift is pending would later be moved by it, although that shift
    // belongs to the ranges already there.
    FoldPendingShift();
    range.SetId(uint32_t(++idCounter));
    ranges.push_back(range);
    mainIndex = Count() - 1;
}

void Selection::AddSelections(const std::pair<int64_t, int64_t>* spans, size_t count, uint32_t type)
{
    if (count == 0)
        return;
    FoldPendingShift();
    // Callers add in batches (a find all's matches): the list grows by doubling, not by each
    // batch's size.
    if (ranges.capacity() < ranges.size() + count)
        ranges.reserve(std::max(ranges.size() + count, 2 * ranges.capacity()));
    // Spans carry no virtual space, which is all that SnapForHex changes.
    for (size_t i = 0; i < count; ++i) {
        SelectionRange& range = ranges.emplace_back(spans[i].first, spans[i].second, type);
        range.SetId(uint32_t(++idCounter));
    }
    mainIndex = Count() - 1;
}

// Replaces every range when multiple carets are enabled, else those sharing the main one's id. The
// list may be empty for a moment, until AddSelection appends the new range with a fresh id and
// makes it main.
void Selection::ReplaceMainGroup(const SelectionRange& range)
{
    FoldPendingShift();
    if (multipleCaretsEnabled) {
        ranges.clear();
    } else {
        const uint32_t id = ranges[size_t(MainIndex())].Id();
        ranges.erase(std::remove_if(ranges.begin(), ranges.end(), [id](const SelectionRange& r) { return r.Id() == id; }),
                     ranges.end());
    }
    AddSelection(range);
}

int64_t Selection::DisplayLineOf(const SelectionPosition& position) const
{
    if (m_displayLines)
        return m_displayLines->lineFromPosition(position.position);
    if (m_document)
        return m_document->LineFromPosition(position.position);
    return 0;
}

bool Selection::IsMultiLineRectangle(const SelectionRange& range) const
{
    return range.IsRectangle() && DisplayLineOf(range.caret) != DisplayLineOf(range.anchor);
}

// Adds a column of rows from lineA to lineB, both corners taking the requested x. An id of 0 asks
// for a new group; any other id is given to the rows as it is. The main index moves only if a row
// was added.
void Selection::AddRectangle(int64_t lineA, int64_t lineB, uint32_t id, double x)
{
    if (!m_editor)
        return;
    FoldPendingShift();
    SelectionPosition a = m_editor->PositionFromLineX(lineA, x, 2, true);
    SelectionPosition b = m_editor->PositionFromLineX(lineB, x, 2, true);
    a.x = x;
    b.x = x;
    SelectionRange rectangle(a, b, SelectionRange::Rectangle);
    rectangle.SetId(id != 0 ? id : uint32_t(++idCounter));
    const size_t before = ranges.size();
    BuildRectangleLines(rectangle, ranges, std::min(lineA, lineB), std::max(lineA, lineB));
    if (ranges.size() > before)
        mainIndex = Count() - 1;
}

// Appends one piece per display line of the rectangle, clipped to firstLine and lastLine; 0 and
// INT64_MAX ask for all. With an editor, each row's ends are looked up from the corners' x, not
// their positions, and keep that x. The pieces share the range's id and so stay one group.
void Selection::BuildRectangleLines(const SelectionRange& range, std::vector<SelectionRange>& out, int64_t firstLine,
                                    int64_t lastLine) const
{
    if (!range.IsRectangle())
        return;
    SelectionRange measured = range;
    if (m_editor) {
        m_editor->XOfPosition(measured.caret);
        m_editor->XOfPosition(measured.anchor);
    }
    const int64_t from = std::max(DisplayLineOf(measured.Start()), firstLine);
    const int64_t to = std::min(DisplayLineOf(measured.End()), lastLine);
    for (int64_t line = from; line <= to; ++line) {
        SelectionPosition caret = measured.caret;
        SelectionPosition anchor = measured.anchor;
        if (m_editor) {
            caret = m_editor->PositionFromLineX(line, measured.caret.x, 2, true);
            caret.x = measured.caret.x;
            if (measured.caret.x == measured.anchor.x) {
                anchor = caret;
            } else {
                anchor = m_editor->PositionFromLineX(line, measured.anchor.x, 2, true);
                anchor.x = measured.anchor.x;
            }
        }
        SelectionRange piece(anchor, caret, SelectionRange::Rectangle);
        // The id is read from range on every turn, so range must not be an element of out:
        // push_back may reallocate its storage.
        piece.SetId(range.Id());
        out.push_back(piece);
    }
}

void Selection::DropRange(int64_t index)
{
    FoldPendingShift();
    if (index < 0 || index >= Count())
        return;
    // Dropping the only range turns it into a caret, so the list does not become empty. Otherwise
    // mainIndex steps down when an earlier range goes and still names the same range; if the main
    // one goes, its successor or the new last range takes over.
    if (Count() == 1) {
        CollapseToCarets();
        return;
    }
    ranges.erase(ranges.begin() + index);
    if (index < mainIndex)
        --mainIndex;
    mainIndex = MainIndex();
}

void Selection::CollapseToCarets()
{
    FoldPendingShift();
    for (SelectionRange& range : ranges)
        range.anchor = range.caret;
}

bool Selection::IsRangeEmpty(const SelectionRange& range, bool strict) const
{
    if (!range.IsRectangle())
        return range.caret.position == range.anchor.position
            && (!strict || range.caret.virtualSpace == range.anchor.virtualSpace);
    // Equal x makes the rectangle empty without building its rows. Two unmeasured corners both
    // hold -1, hence the test for 0 or more.
    if (range.caret.x >= 0 && range.caret.x == range.anchor.x)
        return true;
    std::vector<SelectionRange> pieces;
    BuildRectangleLines(range, pieces, 0, INT64_MAX);
    return std::all_of(pieces.begin(), pieces.end(), [strict](const SelectionRange& piece) {
        return piece.caret.position == piece.anchor.position
            && (!strict || piece.caret.virtualSpace == piece.anchor.virtualSpace);
    });
}

bool Selection::IsEmpty(bool strict) const
{
    FoldPendingShift();
    return std::all_of(ranges.begin(), ranges.end(),
                       [this, strict](const SelectionRange& range) { return IsRangeEmpty(range, strict); });
}

bool Selection::IsSingleLine() const
{
    return Count() == 1 && (!ranges[0].IsRectangle() || !IsMultiLineRectangle(ranges[0]));
}

bool Selection::IsRectangular() const
{
    const uint32_t id = ranges[size_t(MainIndex())].Id();
    return std::all_of(ranges.begin(), ranges.end(),
                       [id](const SelectionRange& range) { return range.IsRectangle() && range.Id() == id; });
}

bool Selection::IsActive(int64_t index) const
{
    if (multipleCaretsEnabled)
        return true;
    if (index < 0 || index >= Count())
        return false;
    return ranges[size_t(index)].Id() == ranges[size_t(MainIndex())].Id();
}

// Uses the stored answer when the order is known, else scans neighbours without storing the
// result. A range beginning exactly where the previous one ends still counts as disjoint.
bool Selection::IsOrderedAndDisjoint() const
{
    if (stateFlags & OrderKnown)
        return stateFlags & OrderedDisjoint;
    FoldPendingShift();
    for (size_t i = 1; i < ranges.size(); ++i) {
        if (ranges[i].Start() < ranges[i - 1].End())
            return false;
    }
    return true;
}

// Narrows a search to the ranges that can touch a to b, with last exclusive; a must not be after
// b. For ranges 0-5, 10-15 and 20-25, the span 12 to 20 gives 1 and 3. Halving needs starts and
// ends to rise together, so an unordered list is returned whole.
void Selection::CandidateSpan(const SelectionPosition& a, const SelectionPosition& b, int32_t& first,
                              int32_t& last) const
{
    FoldPendingShift();
    first = 0;
    last = Count();
    if (!IsOrderedAndDisjoint())
        return;
    first = int32_t(std::partition_point(ranges.begin(), ranges.end(),
                                         [&a](const SelectionRange& r) { return r.End() < a; })
                    - ranges.begin());
    last = int32_t(std::partition_point(ranges.begin() + first, ranges.end(),
                                        [&b](const SelectionRange& r) { return !(b < r.Start()); })
                   - ranges.begin());
}

// The span between a rectangle's corners includes text beside its rows, so a rectangle over
// several lines is tested piece by piece, and only on the lines from a to b.
bool Selection::RangeTouches(const SelectionRange& range, const SelectionPosition& a, const SelectionPosition& b) const
{
    if (!IsMultiLineRectangle(range))
        return range.Overlaps(a, b);
    const int64_t lineA = DisplayLineOf(a);
    const int64_t lineB = DisplayLineOf(b);
    std::vector<SelectionRange> pieces;
    BuildRectangleLines(range, pieces, std::min(lineA, lineB), std::max(lineA, lineB));
    return std::any_of(pieces.begin(), pieces.end(),
                       [&](const SelectionRange& piece) { return piece.Overlaps(a, b); });
}

bool Selection::AnyContains(const SelectionPosition& position) const
{
    int32_t first = 0;
    int32_t last = 0;
    CandidateSpan(position, position, first, last);
    for (int32_t i = first; i < last; ++i) {
        const SelectionRange& range = ranges[size_t(i)];
        std::vector<SelectionRange> pieces;
        if (IsMultiLineRectangle(range)) {
            const int64_t line = DisplayLineOf(position);
            BuildRectangleLines(range, pieces, line, line);
        } else {
            pieces.push_back(range);
        }
        for (const SelectionRange& piece : pieces) {
            if (piece.Empty() ? piece.ContainsInclusive(position) : piece.Contains(position))
                return true;
        }
    }
    return false;
}

void Selection::RangesBetween(const SelectionPosition& a, const SelectionPosition& b,
                              std::vector<SelectionRange>& out) const
{
    int32_t first = 0;
    int32_t last = 0;
    CandidateSpan(a < b ? a : b, a < b ? b : a, first, last);
    for (int32_t i = first; i < last; ++i) {
        if (RangeTouches(ranges[size_t(i)], a, b))
            out.push_back(ranges[size_t(i)]);
    }
}

bool Selection::AnyBetween(const SelectionPosition& a, const SelectionPosition& b) const
{
    int32_t first = 0;
    int32_t last = 0;
    CandidateSpan(a < b ? a : b, a < b ? b : a, first, last);
    for (int32_t i = first; i < last; ++i) {
        if (RangeTouches(ranges[size_t(i)], a, b))
            return true;
    }
    return false;
}

bool Selection::AnyInRange(const SelectionRange& range) const { return AnyBetween(range.Start(), range.End()); }

std::vector<int64_t> Selection::SelectedLines(bool byDisplayLines, const SelectionRange* limit) const
{
    FoldPendingShift();
    std::vector<int64_t> lines;
    auto lineOf = [&](const SelectionPosition& p) -> int64_t {
        if (byDisplayLines || !m_document)
            return DisplayLineOf(p);
        return m_document->LineFromPosition(p.position);
    };
    auto lineStartOf = [&](int64_t line) -> int64_t {
        if (byDisplayLines && m_displayLines)
            return m_displayLines->lineStart(line);
        return m_document ? m_document->LineStart(line) : 0;
    };
    for (const SelectionRange& range : ranges) {
        if (limit && limit->IsValid() && !range.Overlaps(limit->Start(), limit->End()))
            continue;
        const int64_t first = lineOf(range.Start());
        int64_t last = lineOf(range.End());
        if (last > first && !range.IsRectangle() && range.End().virtualSpace == 0
            && range.End().position == lineStartOf(last))
            --last;
        for (int64_t line = first; line <= last; ++line)
            lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    return lines;
}

void Selection::ResetCachedX()
{
    for (SelectionRange& range : ranges) {
        range.caret.x = -1.0;
        range.anchor.x = -1.0;
    }
}

// Takes position.virtualSpace off each end at the same position, stopping at 0: with 3 to take
// off, 5 becomes 2 and 2 becomes 0.
void Selection::ReduceVirtualSpaceAt(const SelectionPosition& position)
{
    FoldPendingShift();
    for (SelectionRange& range : ranges) {
        for (SelectionPosition* end : {&range.caret, &range.anchor}) {
            if (end->position == position.position && end->virtualSpace > 0)
                end->virtualSpace = std::max<int64_t>(0, end->virtualSpace - position.virtualSpace);
        }
    }
}

void Selection::ExpandRectangles(std::vector<SelectionRange>& list) const
{
    std::vector<SelectionRange> expanded;
    expanded.reserve(list.size());
    for (const SelectionRange& range : list) {
        if (IsMultiLineRectangle(range))
            BuildRectangleLines(range, expanded, 0, INT64_MAX);
        else
            expanded.push_back(range);
    }
    list.swap(expanded);
}

// Returns whether the two meet or overlap, even if nothing had to change. A swallowed range is
// marked invalid with caret position -1 for MergeOverlaps to drop; otherwise the overlap is cut
// from one, leaving them side by side instead of joined. Forward ranges 0-8 and 5-12 become 0-8
// and 8-12.
bool Selection::MergePair(SelectionRange& first, SelectionRange& second) const
{
    const bool ordered = !(second < first);
    SelectionRange& p = ordered ? first : second;
    SelectionRange& q = ordered ? second : first;
    if (p.Empty() && q.ContainsInclusive(p.Start()) && q.ContainsInclusive(p.End())) {
        p.caret.position = -1;
        return true;
    }
    if (!p.ContainsInclusive(q.Start()))
        return false;
    if (p.ContainsInclusive(q.End())) {
        q.caret.position = -1;
        return true;
    }
    const bool pForward = p.anchor < p.caret;
    const bool qForward = q.anchor < q.caret;
    if (pForward && qForward) {
        q.anchor = p.caret;
    } else if (!pForward && !qForward) {
        p.anchor = q.caret;
    } else if (pForward) {
        // Both carets lie in the overlap here, and the range with the lower id gives way. With 0-8
        // forward and 5-12 backward, the first is cut to 0-5 or the second to 8-12.
        SelectionRange& lower = q.Id() < p.Id() ? q : p;
        SelectionRange& other = &lower == &p ? q : p;
        lower.caret = other.caret;
    } else {
        SelectionRange& lower = q.Id() < p.Id() ? q : p;
        SelectionRange& other = &lower == &p ? q : p;
        lower.anchor = other.anchor;
    }
    // Cutting can use up a range: backward 5-8 and 5-12 leave the first with both ends at 5.
    for (SelectionRange* range : {&p, &q}) {
        if (range->Empty())
            range->caret.position = -1;
    }
    return true;
}

// Expects a sorted list: the inner loop stops at the first range that does not touch list[i],
// instead of trying all later ones. Rectangles over several lines are passed over, since their
// outer span covers text they do not select.
bool Selection::MergeOverlaps(std::vector<SelectionRange>& list) const
{
    const size_t n = list.size();
    if (n < 2)
        return false;
    std::vector<char> alive(n, 1);
    bool changed = false;
    for (size_t i = 0; i < n; ++i) {
        if (!alive[i] || IsMultiLineRectangle(list[i]))
            continue;
        for (size_t j = i + 1; j < n; ++j) {
            if (!alive[j] || IsMultiLineRectangle(list[j]))
                continue;
            const SelectionRange beforeI = list[i];
            const SelectionRange beforeJ = list[j];
            const bool touching = MergePair(list[i], list[j]);
            // MergePair also returns true for ranges that merely abut, so a real change is found
            // by comparing with the copies.
            if (!(beforeI.caret == list[i].caret && beforeI.anchor == list[i].anchor && beforeJ.caret == list[j].caret
                  && beforeJ.anchor == list[j].anchor))
                changed = true;
            if (!touching)
                break;
            if (!list[j].IsValid())
                alive[j] = 0;
            if (!list[i].IsValid()) {
                alive[i] = 0;
                break;
            }
        }
    }
    size_t kept = 0;
    for (size_t i = 0; i < n; ++i) {
        if (alive[i])
            list[kept++] = list[i];
    }
    list.resize(kept);
    return changed || kept != n;
}

void Selection::NormaliseRanges(std::vector<SelectionRange>& list, bool expand) const
{
    if (expand)
        ExpandRectangles(list);
    std::stable_sort(list.begin(), list.end());
    // Cutting an overlap can move a start, so a changed list is sorted again.
    if (MergeOverlaps(list))
        std::stable_sort(list.begin(), list.end());
}

void Selection::Normalise(bool expand)
{
    if (stateFlags & Normalised)
        return;
    FoldPendingShift();
    const int32_t oldMain = MainIndex();
    // Sorting and merging reshuffle the indexes, so the main range is found again by its caret.
    const SelectionPosition mainCaret = ranges[size_t(oldMain)].caret;
    NormaliseRanges(ranges, expand);
    if (ranges.empty())
        ranges.assign(1, SelectionRange(mainCaret));
    if (oldMain >= Count() || !ranges[size_t(oldMain)].ContainsInclusive(mainCaret)) {
        int32_t first = 0;
        int32_t last = Count();
        stateFlags = OrderKnown | (IsOrderedAndDisjoint() ? OrderedDisjoint : 0);
        CandidateSpan(mainCaret, mainCaret, first, last);
        for (int32_t i = first; i < last; ++i) {
            if (ranges[size_t(i)].ContainsInclusive(mainCaret)) {
                mainIndex = i;
                break;
            }
        }
    }
    mainIndex = MainIndex();
    stateFlags = Normalised | OrderedDisjoint | OrderKnown;
}

// Breaks each active range that crosses document lines into one piece per line, each with its own
// id. Pieces of a stream range run forward whichever way it was made, and a range ending at a
// line's start leaves a bare caret there. Other ranges pass through unchanged.
void Selection::SplitIntoLines()
{
    FoldPendingShift();
    std::vector<SelectionRange> result;
    for (int32_t i = 0; i < Count(); ++i) {
        const SelectionRange range = ranges[size_t(i)];
        const bool spans = m_document && m_document->LineFromPosition(range.Start().position)
                != m_document->LineFromPosition(range.End().position);
        if (!IsActive(i) || !spans) {
            result.push_back(range);
            continue;
        }
        if (range.IsRectangle()) {
            std::vector<SelectionRange> pieces;
            BuildRectangleLines(range, pieces, 0, INT64_MAX);
            for (SelectionRange piece : pieces) {
                if (!virtualSpaceEnabled) {
                    piece.caret.virtualSpace = 0;
                    piece.anchor.virtualSpace = 0;
                }
                piece.SetRangeType(SelectionRange::Selecting);
                piece.SetId(uint32_t(++idCounter));
                result.push_back(piece);
            }
            continue;
        }
        const int64_t firstLine = m_document->LineFromPosition(range.Start().position);
        const int64_t lastLine = m_document->LineFromPosition(range.End().position);
        for (int64_t line = firstLine; line <= lastLine; ++line) {
            const SelectionPosition from = line == firstLine ? range.Start() : SelectionPosition(m_document->LineStart(line));
            const SelectionPosition to = line == lastLine ? range.End() : SelectionPosition(m_document->LineEnd(line));
            SelectionRange piece(from, to, SelectionRange::Selecting);
            piece.SetId(uint32_t(++idCounter));
            result.push_back(piece);
        }
    }
    ranges.swap(result);
    mainIndex = MainIndex();
}

void Selection::Invert()
{
    // Clearing the flags makes Normalise run with expansion even if an earlier call without it
    // already set Normalised.
    stateFlags = 0;
    Normalise(true);
    const int64_t length = m_document ? m_document->Length() : 0;
    idCounter = 0;
    std::vector<SelectionRange> gaps;
    SelectionPosition gapStart(0);
    auto addGap = [&](const SelectionPosition& gapEnd) {
        if (gapStart < gapEnd) {
            SelectionRange gap(gapStart, gapEnd, SelectionRange::Selecting);
            gap.SetId(uint32_t(++idCounter));
            gaps.push_back(gap);
        }
    };
    // With length 20 and ranges 3-5 and 8-10, the gaps are 0-3, 5-8 and 10-20. An empty gap
    // between abutting ranges is skipped.
    for (const SelectionRange& range : ranges) {
        addGap(range.Start());
        if (gapStart < range.End())
            gapStart = range.End();
    }
    addGap(SelectionPosition(length));
    if (gaps.empty()) {
        SelectionRange caret(int64_t(0));
        caret.SetId(uint32_t(++idCounter));
        gaps.push_back(caret);
    }
    ranges.swap(gaps);
    mainIndex = MainIndex();
}

// Steps to the nearest range of another group, wrapping round, so neighbouring rows of one
// rectangle are passed over together; if all share one id, the main range stays. Adding count
// before subtracting 1 keeps the remainder from going negative.
void Selection::RotateMain(bool forward)
{
    const int32_t count = Count();
    if (count < 2)
        return;
    const int32_t start = MainIndex();
    const uint32_t id = ranges[size_t(start)].Id();
    int32_t index = start;
    do {
        index = forward ? (index + 1) % count : (index + count - 1) % count;
    } while (index != start && ranges[size_t(index)].Id() == id);
    mainIndex = index;
}

void Selection::MoveForChange(const ModificationRecord& record, bool growing)
{
    MoveForReplace(SelectionPosition(record.position, record.virtualSpace), record.inserted, record.deleted, growing);
}

void Selection::MoveForReplace(const SelectionPosition& change, int64_t inserted, int64_t deleted, bool growing)
{
    if (!followChanges)
        return;
    auto follow = [&](SelectionRange& range) {
        if (growing)
            range.MoveForReplaceGrowing(change, inserted, deleted);
        else
            range.MoveForReplace(change, inserted, deleted);
    };
    const int32_t count = Count();
    // Short or unsorted lists are moved range by range, because the shortcut below relies on
    // sorted, disjoint ranges.
    if (!(stateFlags & Normalised) || count <= 4) {
        FoldPendingShift();
        for (SelectionRange& range : ranges)
            follow(range);
        return;
    }
    // Take carets at 0, 10, 20, 30, 40 and 50 and one character inserted at 10: h is 2, the second
    // caret moves to 11 and the four behind it owe 1. An insertion at the third, by then at 21,
    // gives h = 3; that caret is settled to 21 and moved to 22, and the last three owe 2.
    const int64_t after = change.position + deleted;
    auto startOf = [&](int32_t i) {
        const int64_t shift = firstUnshifted >= 0 && i >= firstUnshifted ? pendingShift : 0;
        return ranges[size_t(i)].Start().position + shift;
    };
    // The first range that starts after the changed span; the boundary of the pending shift
    // and the range after it are the likeliest answers when typing at many carets.
    int32_t h = -1;
    for (int32_t guess : {firstUnshifted, firstUnshifted + 1}) {
        if (guess >= 0 && guess <= count && (guess == count || startOf(guess) > after)
            && (guess == 0 || startOf(guess - 1) <= after)) {
            h = guess;
            break;
        }
    }
    if (h < 0) {
        int32_t low = 0;
        int32_t high = count;
        while (low < high) {
            const int32_t mid = low + (high - low) / 2;
            if (startOf(mid) > after)
                high = mid;
            else
                low = mid + 1;
        }
        h = low;
    }
    // Ranges below h are compared and moved one by one next, so they need their true positions
    // first.
    ApplyPendingShift(h);
    // Walks back only while ranges can be affected: the list is ordered and disjoint, so once one
    // ends ahead of the change, the earlier ones do too.
    for (int32_t i = h - 1; i >= 0; --i) {
        SelectionRange& range = ranges[size_t(i)];
        const SelectionPosition& end = range.End();
        if (end.position < change.position)
            break;
        if (end.position == change.position
            && (end.virtualSpace < change.virtualSpace || (inserted == 0 && end.virtualSpace == change.virtualSpace)))
            break;
        follow(range);
    }
    const int64_t delta = inserted - deleted;
    if (delta == 0 || h >= count)
        return;
    if (firstUnshifted < 0) {
        firstUnshifted = h;
        pendingShift = delta;
        return;
    }
    // After ApplyPendingShift(h), firstUnshifted is at least h. The ranges in between already have
    // the old shift and lack only delta, which they get now, so the rest can go on sharing one
    // sum.
    for (int32_t i = h; i < firstUnshifted; ++i) {
        ranges[size_t(i)].caret.Add(delta);
        ranges[size_t(i)].anchor.Add(delta);
    }
    pendingShift += delta;
    if (pendingShift == 0)
        firstUnshifted = -1;
}

// Rewrites ranges although it is const, since it only settles a shift already owed. The limit is
// exclusive and a negative one means all; firstUnshifted advances with it so that no range is
// shifted twice.
void Selection::ApplyPendingShift(int32_t limit) const
{
    if (firstUnshifted < 0)
        return;
    const int32_t bound = limit < 0 ? Count() : std::min(Count(), limit);
    for (int32_t i = firstUnshifted; i < bound; ++i) {
        ranges[size_t(i)].caret.Add(pendingShift);
        ranges[size_t(i)].anchor.Add(pendingShift);
    }
    firstUnshifted = std::max(firstUnshifted, bound);
    if (firstUnshifted >= Count()) {
        firstUnshifted = -1;
        pendingShift = 0;
    }
}

void Selection::FoldPendingShift() const
{
    ApplyPendingShift(-1);
    pendingShift = 0;
    firstUnshifted = -1;
}

// Positions are left alone, so a pending shift may stay pending.
void Selection::DropVirtualSpace()
{
    for (SelectionRange& range : ranges) {
        for (SelectionPosition* end : {&range.caret, &range.anchor}) {
            end->virtualSpace = 0;
            end->x = -1.0;
        }
    }
}
