/*
 * Reads text stored as two blocks with a gap between them. A position below part1 lies at body +
 * pos, a later one at body + pos + gap. The view holds a pointer and counts taken at one moment,
 * so it must be taken again once the array changes.
 */
#include "document/GapText.h"

#include <algorithm>
#include <cstring>

GapText GapText::Of(const SplitVector<char>& v)
{
    return GapText{v.Storage(), v.GapStart(), v.GapLength(), v.Length()};
}

void GapText::Copy(char* dst, int64_t pos, int64_t n) const
{
    if (n <= 0)
        return;
    if (pos < part1) {
        // With part1 3 and gap 3, copying 3 bytes from position 2 takes 1 byte before the gap and
        // 2 from body + 6.
        const int64_t first = std::min(n, part1 - pos);
        std::memcpy(dst, body + pos, size_t(first));
        if (n > first)
            std::memcpy(dst + first, body + part1 + gap, size_t(n - first));
    } else {
        std::memcpy(dst, body + pos + gap, size_t(n));
    }
}

bool GapText::Equal(const char* bytes, int64_t pos, int64_t n) const
{
    if (n <= 0)
        return true;
    if (pos < part1) {
        const int64_t first = std::min(n, part1 - pos);
        if (std::memcmp(bytes, body + pos, size_t(first)) != 0)
            return false;
        return n == first || std::memcmp(bytes + first, body + part1 + gap, size_t(n - first)) == 0;
    }
    return std::memcmp(bytes, body + pos + gap, size_t(n)) == 0;
}

const char* GapText::Block(int64_t pos, int64_t& start, int64_t& end) const
{
    static const char zero = 0;
    if (pos < 0 || pos >= length) {
        start = pos;
        end = pos + 1;
        return &zero;
    }
    if (pos < part1) {
        start = 0;
        end = part1;
        return body;
    }
    start = part1;
    end = length;
    // The pointer belongs to start, so callers index it with pos - start.
    return body + part1 + gap;
}

const char* GapText::Window16(int64_t pos, char* scratch) const
{
    if (pos >= 0 && pos + 15 < part1)
        return body + pos;
    if (pos >= part1 && pos + 15 < length)
        return body + pos + gap;
    std::memset(scratch, 0, 16);
    const int64_t from = std::max<int64_t>(pos, 0);
    const int64_t to = std::min(pos + 16, length);
    // Bytes before the text stay zero too: for pos -2, text byte 0 lands at scratch + 2.
    if (to > from)
        Copy(scratch + (from - pos), from, to - from);
    return scratch;
}
