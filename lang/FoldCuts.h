#pragma once
// Where a fold build may start afresh: line starts at which the build that found them held no
// open block, no region span and no fold across. The build from such a place on depends on
// nothing before it but a few token runs and the line it starts, so after an edit only the text
// between the cut before the edit and a cut after it, where the rebuilt state agrees with the
// old one, is built again; the levels outside are kept and moved with the text.
//
// Kept as the starts of a partitioning of the text, so an edit moves every later cut in O(1)
// amortised. Step thread and GUI thread, never at once (edits wait for the step).

#include "document/Partitioning.h"

#include <cstdint>
#include <vector>

namespace Lang {

class FoldCuts
{
public:
    // No cuts but the text's start and end.
    void reset(int64_t length) { starts.Reset(length); }
    int64_t length() const { return starts.Length(); }
    // Follows an insertion (delta > 0) or a removal of -delta positions at position; cuts in a
    // removed stretch go.
    void shift(int64_t position, int64_t delta);
    // Replaces the cuts strictly between start and end, which must be cuts themselves, by the
    // ascending positions found.
    void replace(int64_t start, int64_t end, const std::vector<int64_t>& found);
    // Cuts in text order, 0 the text's start; the last one is the text's end.
    int64_t count() const { return starts.Partitions() + 1; }
    int64_t at(int64_t index) const { return starts.PositionFromPartition(index); }
    // The index of the last cut at or before position.
    int64_t indexBefore(int64_t position) const { return starts.PartitionFromPosition(position); }

private:
    Partitioning starts;
};

} // namespace Lang
