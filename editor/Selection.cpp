#include "editor/Selection.h"

#include "document/ModificationRecord.h"

#include <algorithm>

void SelectionPosition::MoveForChange(const ModificationRecord& record)
{
    if (position < 0)
        return;
    if (record.deleted > 0 && position > record.position)
        position = position >= record.position + record.deleted ? position - record.deleted : record.position;
    if (record.inserted > 0 && position > record.position)
        position += record.inserted;
}

Selection::Selection() : ranges(1)
{
    ranges[0].caret.position = 0;
    ranges[0].anchor.position = 0;
}

bool Selection::IsEmpty() const
{
    return std::all_of(ranges.begin(), ranges.end(), [](const SelectionRange& range) { return range.Empty(); });
}

void Selection::MoveForChange(const ModificationRecord& record)
{
    if (!followChanges)
        return;
    for (SelectionRange& range : ranges) {
        range.caret.MoveForChange(record);
        range.anchor.MoveForChange(record);
    }
}

void Selection::Normalise(bool opening)
{
    if (opening)
        stateFlags |= 1;
    if (ranges.size() < 2)
        return;
    const SelectionRange mainRange = ranges[main];
    std::stable_sort(ranges.begin(), ranges.end(),
                     [](const SelectionRange& a, const SelectionRange& b) { return a.Start() < b.Start(); });
    std::vector<SelectionRange> merged;
    size_t newMain = 0;
    for (const SelectionRange& range : ranges) {
        const bool isMain = range.caret.position == mainRange.caret.position
            && range.anchor.position == mainRange.anchor.position;
        if (!merged.empty() && range.Start() < merged.back().End()) {
            SelectionRange& last = merged.back();
            const int64_t end = std::max(last.End(), range.End());
            if (last.caret.position >= last.anchor.position)
                last.caret.position = end;
            else
                last.anchor.position = end;
        } else {
            merged.push_back(range);
        }
        if (isMain)
            newMain = merged.size() - 1;
    }
    ranges = std::move(merged);
    main = newMain;
}

void Selection::ApplyPendingShift(int32_t limit)
{
    if (firstUnshifted < 0 || pendingShift == 0)
        return;
    const size_t end = limit < 0 ? ranges.size() : std::min(ranges.size(), size_t(limit));
    for (size_t i = size_t(firstUnshifted); i < end; ++i) {
        ranges[i].caret.position += pendingShift;
        ranges[i].anchor.position += pendingShift;
    }
}

QByteArray Selection::SaveState() const { return QByteArray(); }

bool Selection::RestoreState(const QByteArray& state)
{
    // No byte form is read yet: every state counts as not fitting.
    Q_UNUSED(state);
    return false;
}

void Selection::DropVirtualSpace()
{
    for (SelectionRange& range : ranges) {
        for (SelectionPosition* end : {&range.caret, &range.anchor}) {
            end->virtualSpace = 0;
            end->x = -1.0;
        }
    }
}
