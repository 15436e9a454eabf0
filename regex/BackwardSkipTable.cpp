#include "regex/BackwardSkipTable.h"

#include "regex/PatternProgram.h"

#include <new>

const int* backwardSkipTable(const PatternProgram& program)
{
    const int* table = program.backwardSkip.load(std::memory_order_acquire);
    if (table)
        return table;
    int* built = new (std::nothrow) int[256];
    if (!built)
        return nullptr;
    const std::string& exact = program.optimize.exact;
    const int length = int(exact.size());
    for (int i = 0; i < 256; ++i)
        built[i] = length;
    // A window that failed may move back until a later byte of the string lines up with its
    // first byte; the smallest such index is the safe move.
    for (int i = length - 1; i > 0; --i)
        built[uint8_t(exact[size_t(i)])] = i;
    int* expected = nullptr;
    if (program.backwardSkip.compare_exchange_strong(expected, built, std::memory_order_acq_rel,
                                                     std::memory_order_acquire))
        return built;
    delete[] built; // another search published first
    return expected;
}
