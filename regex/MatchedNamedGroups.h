#pragma once
// The named groups that took part in a match, collected by walking a pattern's names with
// onigForeachName (regex/OnigCompile.h).

#include "regex/OnigCompile.h"

#include <cstdint>
#include <string>
#include <vector>

struct OnigRegion64;

struct MatchedNamedGroup {
    int group;
    std::string name;
    int64_t begin;
    int64_t end;
};

// The argument of collectMatchedNamedGroups: the region of the match and the list it fills.
struct MatchedNamedGroups {
    const OnigRegion64* region = nullptr;
    std::vector<MatchedNamedGroup> groups;
};

// An OnigNameCallback: appends every group of the name whose begin in the region is not -1,
// in the order of the name's group numbers. `argument` points to a MatchedNamedGroups.
int collectMatchedNamedGroups(const uint8_t* nameBegin, const uint8_t* nameEnd, int count,
                              const int* groups, const PatternProgram* regex, void* argument);
