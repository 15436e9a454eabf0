#pragma once

#include "document/SplitVector.h"

#include <cstdint>

// Reads a byte gap array by text position: the bytes before the gap, then those after it. Shared by
// the in-memory buffer's chunks and the large-file store's gap pieces.
struct GapText
{
    const char* body;
    int64_t part1;
    int64_t gap;
    int64_t length;

    static GapText Of(const SplitVector<char>& v);

    char CharAt(int64_t pos) const
    {
        if (pos < 0 || pos >= length)
            return 0;
        return pos < part1 ? body[pos] : body[pos + gap];
    }
    // The address of the text byte at pos (pos within the text).
    const char* At(int64_t pos) const { return pos < part1 ? body + pos : body + pos + gap; }
    // Copies [pos, pos + n) (inside the text) into dst, in two pieces when it crosses the gap.
    void Copy(char* dst, int64_t pos, int64_t n) const;
    bool Equal(const char* bytes, int64_t pos, int64_t n) const;
    // The contiguous stored block holding pos: [0, part1) or [part1, length).
    const char* Block(int64_t pos, int64_t& start, int64_t& end) const;
    // A pointer into storage when [pos, pos + 16) lies on one side of the gap inside the text;
    // otherwise fills scratch (zeros past the end) and returns it.
    const char* Window16(int64_t pos, char* scratch) const;
};
