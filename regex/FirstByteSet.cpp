/*
 * Expands an offset bit set into a flat table indexed directly by byte value.
 */
#include "regex/FirstByteSet.h"

#include <cstring>

void firstByteTable(const FirstByteSet& set, uint8_t table[256])
{
    std::memset(table, 0, 256);
    for (int i = 0; i < set.bits.size() && i < 256; ++i) {
        const int byte = set.offset + i;
        // With offset 250, bit 5 sets entry 255 and bit 6 is dropped.
        if (byte >= 0 && byte < 256)
            table[byte] = set.bits.testBit(i) ? 1 : 0;
    }
}
