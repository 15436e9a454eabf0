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

constexpr char16_t kZeroWidthJoiner = 0x200D;

// Columns a code point takes: 2 for double and widened, 0 for combining and the zero-width
// joiner, 1 otherwise. The joiner takes none, as the host's wcwidth counts it: a shell that
// edits a line holding an emoji sequence moves by the sum of its members' widths.
inline int charColumns(uint32_t codePoint)
{
    if (codePoint >= 0x20 && codePoint < 0x7F)
        return 1;
    if (codePoint == kZeroWidthJoiner)
        return 0;
    const int c = charWidthClass(codePoint);
    if (c == WidthDouble || c == WidthWidened)
        return 2;
    return c == WidthCombining ? 0 : 1;
}
