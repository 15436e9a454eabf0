/*
 * Keeps highlighted ranges on their text when the document changes: both ends of a range are
 * moved, and losing either drops it, so no half-valid range remains for SameAs to compare.
 */
#include "editor/PairHighlight.h"

#include "document/ModificationRecord.h"

#include <algorithm>

namespace {

// The position after the change, or -1 when the change deleted it.
int64_t moved(int64_t q, const ModificationRecord& record)
{
    const int64_t p = record.position;
    if (q < p)
        return q;
    if (record.deleted > 0 && q < p + record.deleted)
        return -1;
    // With 4 deleted and 2 inserted at 10, 12 is lost and 14 becomes 12.
    return q - record.deleted + record.inserted;
}

} // namespace

void PairHighlight::MoveForChange(const ModificationRecord& record)
{
    for (Range& range : ranges) {
        range.start = moved(range.start, record);
        range.end = moved(range.end, record);
    }
    ranges.erase(std::remove_if(ranges.begin(), ranges.end(),
                                [](const Range& range) { return range.start < 0 || range.end < 0; }),
                 ranges.end());
}

bool PairHighlight::SameAs(uint8_t otherKind, const std::vector<Range>& otherRanges) const
{
    return kind == otherKind && ranges == otherRanges;
}
