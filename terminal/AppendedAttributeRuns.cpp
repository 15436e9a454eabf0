#include "terminal/AppendedAttributeRuns.h"

#include <algorithm>

size_t AppendedAttributeRuns::firstRunAfter(int64_t position) const
{
    const auto found = std::upper_bound(list.begin(), list.end(), position,
                                        [](int64_t p, const Run& run) { return p < run.end; });
    return size_t(found - list.begin());
}

uint64_t AppendedAttributeRuns::valueAt(int64_t position) const
{
    const size_t run = firstRunAfter(position);
    return run < list.size() && list[run].start <= position ? list[run].value : 0;
}

void AppendedAttributeRuns::truncate(int64_t length)
{
    size_t kept = firstRunAfter(length);
    if (kept < list.size() && list[kept].start < length)
        list[kept++].end = length; // the run the cut falls in
    list.resize(kept);
}
