/*
 * Both methods find the partition that holds a position and remove only partitions after it, so
 * partition 0 and with it the cut at the text's start stay in place.
 */
#include "lang/FoldCuts.h"

namespace Lang {

void FoldCuts::shift(int64_t position, int64_t delta)
{
    if (delta == 0)
        return;
    const int64_t holder = starts.PartitionFromPosition(position);
    if (delta < 0) {
        // Cuts inside the removed stretch, or at its end, would fall onto position.
        const int64_t end = position - delta;
        // With cuts at 0, 10, 20 and 30, shift(5, -5) has end 10: the cut at 10 goes and 20 moves
        // to 15.
        int64_t last = holder;
        while (last + 1 < starts.Partitions() && starts.PositionFromPartition(last + 1) <= end)
            ++last;
        if (last > holder)
            starts.RemovePartitions(holder + 1, last - holder);
    }
    starts.InsertText(holder, delta);
}

void FoldCuts::replace(int64_t start, int64_t end, const std::vector<int64_t>& found)
{
    const int64_t first = starts.PartitionFromPosition(start) + 1;
    int64_t last = first;
    while (last < starts.Partitions() && starts.PositionFromPartition(last) < end)
        ++last;
    if (last > first)
        starts.RemovePartitions(first, last - first);
    // start and end are cuts already, so either of them in found would be entered twice.
    std::vector<int64_t> inside;
    for (const int64_t position : found)
        if (position > start && position < end)
            inside.push_back(position);
    if (!inside.empty())
        starts.InsertPartitions(first, inside.data(), int64_t(inside.size()));
}

} // namespace Lang
