#pragma once
#include "document/RunStylesTemplate.h"
#include "document/SkipPartition.h"

// Run containers over a `SkipPartition`, for layers that may hold millions of runs (marks,
// highlight layers, fold and indent analysis, change times).

class Uint8SkipRunStyles : public RunStylesTemplate<SkipPartition, uint8_t>
{
public:
    using RunStylesTemplate::RunStylesTemplate;
};

// The middle width of the widening holder: made over length 0, it receives its runs from the
// 8-bit container it replaces.
class Uint16SkipRunStyles : public RunStylesTemplate<SkipPartition, uint16_t>
{
public:
    Uint16SkipRunStyles() : RunStylesTemplate(0) {}
};

class Uint32SkipRunStyles : public RunStylesTemplate<SkipPartition, uint32_t>
{
public:
    using RunStylesTemplate::RunStylesTemplate;
};

extern template class RunStylesTemplate<SkipPartition, uint8_t>;
extern template class RunStylesTemplate<SkipPartition, uint16_t>;
extern template class RunStylesTemplate<SkipPartition, uint32_t>;
