/*
 * Turns the groups of one pattern name into list entries that pair the name with each matched
 * group's span.
 */
#include "regex/MatchedNamedGroups.h"

#include "regex/OnigRegion64.h"

int collectMatchedNamedGroups(const uint8_t* nameBegin, const uint8_t* nameEnd, int count,
                              const int* groups, const PatternProgram*, void* argument)
{
    auto* matched = static_cast<MatchedNamedGroups*>(argument);
    for (int i = 0; i < count; ++i) {
        const int64_t begin = onigRegionBegin(matched->region, groups[i]);
        // A name shared by several groups can yield several entries, or none when no group
        // matched.
        if (begin == -1)
            continue;
        matched->groups.push_back(MatchedNamedGroup{
            groups[i],
            std::string(reinterpret_cast<const char*>(nameBegin), size_t(nameEnd - nameBegin)),
            begin, onigRegionEnd(matched->region, groups[i])});
    }
    return 0;
}
