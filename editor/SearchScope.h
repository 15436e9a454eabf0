#pragma once
// The ranges a find-in-selection searches, kept until the selection leaves them.

#include "editor/Selection.h"

#include <vector>

struct SearchScope
{
    SelectionRange current;            // invalid between searches
    std::vector<SelectionRange> ranges; // in document order
};
