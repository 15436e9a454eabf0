#pragma once
#include "document/Partitioning.h"
#include "document/RunStylesTemplate.h"

// Run containers over a `Partitioning`, one per value width. The double container has no
// name of its own: it is RunStylesTemplate<Partitioning, double>.

class Uint8RunStyles : public RunStylesTemplate<Partitioning, uint8_t>
{
public:
    explicit Uint8RunStyles(int64_t length = 0, uint8_t value = 0) : RunStylesTemplate(length, value) {}

    // For every position of [position, position + length): new = (old & ~clear) | set.
    // Runs are split at the ends of the range and merged with equal neighbours; true when
    // any value changed.
    bool ChangeBits(int64_t position, int64_t length, uint8_t set, uint8_t clear);
};

class Uint16RunStyles : public RunStylesTemplate<Partitioning, uint16_t>
{
public:
    using RunStylesTemplate::RunStylesTemplate;
};

class Uint32RunStyles : public RunStylesTemplate<Partitioning, uint32_t>
{
public:
    using RunStylesTemplate::RunStylesTemplate;
};

class Uint64RunStyles : public RunStylesTemplate<Partitioning, uint64_t>
{
public:
    using RunStylesTemplate::RunStylesTemplate;

    // One run of 0 over [0, length); the terminal's attribute runs use the largest length.
    void Reset(int64_t length) { DeleteAll(length); }
    // Starts over with `count` runs over [0, length): run i from runStarts[i] (the first at 0,
    // then strictly ascending, all below length) holding runValues[i]. Builds the whole list in
    // one pass, where a fill per run would search and split each time.
    void SetRuns(int64_t length, const int64_t* runStarts, const uint64_t* runValues, int count)
    {
        DeleteAll(length, count > 0 ? runValues[0] : 0);
        if (count <= 1)
            return;
        starts->InsertPartitions(1, runStarts + 1, count - 1);
        values->InsertFromArray(1, runValues + 1, count - 1);
    }
};

extern template class RunStylesTemplate<Partitioning, uint8_t>;
extern template class RunStylesTemplate<Partitioning, uint16_t>;
extern template class RunStylesTemplate<Partitioning, uint32_t>;
extern template class RunStylesTemplate<Partitioning, uint64_t>;
extern template class RunStylesTemplate<Partitioning, double>;
