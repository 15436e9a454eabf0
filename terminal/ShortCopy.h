#pragma once
// Copies of a few bytes without a library call: the parameter texts of control sequences are
// mostly 4 to 16 bytes long, and a call per sequence shows in dense colour output.

#include <cstring>

// Copies length bytes (0 or more) from in to out; the ranges must not overlap.
inline void copyShortBytes(char* out, const char* in, int length)
{
    if (length >= 8 && length <= 16) {
        // Two fixed copies that overlap in the middle.
        memcpy(out, in, 8);
        memcpy(out + length - 8, in + length - 8, 8);
    } else if (length >= 4 && length < 8) {
        memcpy(out, in, 4);
        memcpy(out + length - 4, in + length - 4, 4);
    } else if (length > 16) {
        memcpy(out, in, size_t(length));
    } else {
        for (int i = 0; i < length; ++i)
            out[i] = in[i];
    }
}
