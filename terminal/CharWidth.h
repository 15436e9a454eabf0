#pragma once
// Display width classes of characters on the terminal screen.

#include <cstdint>

enum CharWidthClass : int {
    WidthWidened = -6,    // emoji shown wide by default
    WidthUnassigned = -5,
    WidthPrivateUse = -4,
    WidthAmbiguous = -3,
    WidthCombining = -2,  // takes no column of its own
    WidthNonPrinting = -1,
    WidthSingle = 1,
    WidthDouble = 2,
};

// The class of a code point: the first range list that holds it decides, else width 1.
int charWidthClass(uint32_t codePoint);

// Columns a code point takes: 2 for double and widened, 0 for combining, 1 otherwise.
inline int charColumns(uint32_t codePoint)
{
    if (codePoint >= 0x20 && codePoint < 0x7F)
        return 1;
    const int c = charWidthClass(codePoint);
    if (c == WidthDouble || c == WidthWidened)
        return 2;
    return c == WidthCombining ? 0 : 1;
}
