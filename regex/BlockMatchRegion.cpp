/*
 * Turns PCRE2's group offsets into text positions for the callback matcher's region: with
 * subjectFrom 1000, a group at 5 to 9 becomes 1005 to 1009.
 */
#include "regex/BlockMatchRegion.h"

#include "regex/OnigRegion64.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

int64_t regionFromBlockMatch(OnigRegion64* region, const size_t* ovector, int pairs, int64_t subjectFrom)
{
    if (region) {
        if (const int r = onig_region64_resize(region, pairs))
            return r;
        // Every group is set below; only a capture history needs the clear.
        if (region->history_root)
            onig_region64_clear(region);
        for (int group = 0; group < pairs; ++group) {
            const size_t from = ovector[2 * group];
            const size_t to = ovector[2 * group + 1];
            // PCRE2_UNSET is the largest size_t value, so it has to be recognised before
            // subjectFrom is added.
            const bool set = from != PCRE2_UNSET && to != PCRE2_UNSET;
            region->beg[group] = set ? subjectFrom + int64_t(from) : -1;
            region->end[group] = set ? subjectFrom + int64_t(to) : -1;
        }
    }
    return subjectFrom + int64_t(ovector[0]);
}
