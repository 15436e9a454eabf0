/*
 * Keeps one stretch of changed text that widens with each edit and moves with later ones, and
 * compares two item layers run by run. On a full match the comparison also lists the serials of
 * items overlapping the stretch.
 */
#include "lang/OutlineSameItems.h"

#include "document/RunStyles.h"

#include <algorithm>

namespace Lang {

void OutlineChangedStretch::add(int64_t from, int64_t to)
{
    start = std::min(start, from);
    end = std::max(end, to);
}

void OutlineChangedStretch::shift(int64_t position, int64_t delta)
{
    // Places after the shift move with the text; a deletion pulls those inside it to its start.
    auto moved = [&](int64_t at) {
        // shift(15, -8) on [10, 20): 10 stays, 20 becomes max(15, 12) = 15, and add(15, 15) leaves
        // [10, 15).
        if (at < position)
            return at;
        return delta >= 0 ? at + delta : std::max(position, at + delta);
    };
    if (!empty()) {
        start = moved(start);
        end = moved(end);
    }
    add(position, position + std::max<int64_t>(delta, 0));
}

bool holdsItem(const Uint64RunStyles& items, int64_t start, int64_t end)
{
    for (int run = int(items.RunFromPosition(start)), count = items.Runs(); run < count && items.RunStart(run) < end; ++run)
        if ((items.ValueOfRun(run) >> 32) != 0 && items.RunEnd(run) > start)
            return true;
    return false;
}

bool sameItems(const Uint64RunStyles& built, const Uint64RunStyles& shown, const OutlineChangedStretch& changed,
               std::vector<uint32_t>& touched)
{
    const int count = built.Runs();
    if (count != shown.Runs() || built.Length() != shown.Length())
        return false;
    for (int run = 0; run < count; ++run) {
        const uint64_t value = built.ValueOfRun(run);
        if (value != shown.ValueOfRun(run) || built.RunEnd(run) != shown.RunEnd(run))
            return false;
        // An item with several runs in the stretch is pushed once for each, and pushes made before
        // a mismatch stay, so touched counts only after true.
        if ((value >> 32) != 0 && changed.meets(built.RunStart(run), built.RunEnd(run)))
            touched.push_back(uint32_t(value >> 32));
    }
    return true;
}

} // namespace Lang
