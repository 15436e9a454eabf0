#pragma once
#include <QBitArray>

#include <cstdint>

// The bytes a match can begin with: bit i stands for byte value offset + i; offset is the
// lowest possible first byte and the array ends at the highest one.
struct FirstByteSet {
    QBitArray bits;
    int offset = 0;

    bool contains(uint8_t byte) const
    {
        const int i = int(byte) - offset;
        return i >= 0 && i < bits.size() && bits.testBit(i);
    }
};

// Fills a 256-entry lookup table from the set: every entry 0, then entry offset + i = bit i
// (bits beyond byte 255 ignored).
void firstByteTable(const FirstByteSet& set, uint8_t table[256]);
