#pragma once
// Codes for cell attribute values, shared by the attribute runs of one terminal's snapshots.
// A screen uses few distinct values even when every cell differs from its neighbour, so runs
// store a small code instead of the value. Codes only ever get added, never change their
// value, so every list of runs made with a table can still read its codes while later ones
// add more; a terminal keeps one table from snapshot to snapshot instead of finding its
// colours again for each one.

#include <cstddef>
#include <cstdint>
#include <vector>

class AttributeValueCodes
{
public:
    static constexpr size_t kCapacity = 65536;  // values a table gives a code
    static constexpr uint32_t kNone = UINT32_MAX; // no code: the table is full

    // The value's code, a new one for a value not seen before; 0 is the code of 0.
    uint32_t encode(uint64_t value)
    {
        if (value == 0)
            return 0;
        if (buckets.empty())
            start();
        for (size_t slot = slotOf(value);; slot = (slot + 1) & (buckets.size() - 1)) {
            const uint32_t code = buckets[slot];
            if (code == 0)
                return add(value, slot);
            if (values[code] == value)
                return code;
        }
    }
    uint64_t value(uint32_t code) const { return values[code]; }
    bool full() const { return values.size() >= kCapacity; }

private:
    size_t slotOf(uint64_t value) const { return size_t((value * 0x9E3779B97F4A7C15ull) >> shift); }
    void start();
    uint32_t add(uint64_t value, size_t slot);

    std::vector<uint64_t> values{0}; // by code
    std::vector<uint32_t> buckets;     // by a value's hash and the buckets after it, its code; 0: free
    int shift = 0;                   // 64 less the bits of a hash
};
