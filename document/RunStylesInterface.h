#pragma once
#include <cstdint>

// Position and run questions about a run container, whatever the width of its values.
// Runs are consecutive ranges of positions with one value each; run indexes are 32-bit,
// positions and lengths 64-bit.
class RunStylesInterface
{
public:
    virtual ~RunStylesInterface() = default;
    // delta > 0 inserts delta positions at position (joining the run that holds it);
    // delta < 0 removes -delta positions from position.
    virtual void InsertOrDeleteSpace(int64_t position, int64_t delta) = 0;
    // 0 for positions <= 0, the last run for positions at or beyond the length.
    virtual int64_t RunFromPosition(int64_t position) const = 0;
    virtual int Runs() const = 0;
    virtual int64_t RunStart(int run) const = 0;
    virtual int64_t RunEnd(int run) const = 0;
    virtual int64_t StartRun(int64_t position) const = 0;
    virtual int64_t EndRun(int64_t position) const = 0;
};
