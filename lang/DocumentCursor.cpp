#include "lang/DocumentCursor.h"

#include "document/Document.h"

#include <algorithm>
#include <cstdint>

namespace Lang {

void DocumentCursor::reset()
{
    lineCount = document.Lines();
    length = document.Length();
    starts.clear();
    std::fill(std::begin(found), std::end(found), -1);
    victim = 0;
    block = nullptr;
    blockStart = blockEnd = 0;
}

void DocumentCursor::release()
{
    starts.clear();
    starts.shrink_to_fit();
}

void DocumentCursor::copyLineStarts()
{
    starts.resize(size_t(std::max<int64_t>(lineCount, 0) + 1));
    for (int64_t line = 0; line < lineCount; ++line)
        starts[size_t(line)] = document.LineStart(line);
    starts.back() = length;
}

int64_t DocumentCursor::lineStart(int64_t line)
{
    if (line >= lineCount)
        return length;
    if (starts.empty())
        copyLineStarts();
    return starts[size_t(std::max<int64_t>(line, 0))];
}

int64_t DocumentCursor::lineOf(int64_t position)
{
    if (position <= 0 || lineCount <= 1)
        return 0;
    if (starts.empty())
        copyLineStarts();
    // The last line starting at or before position; the last line for every position beyond it.
    const int64_t last = lineCount - 1;
    int64_t nearest = -1;
    int64_t distance = INT64_MAX;
    for (const int64_t line : found) {
        if (line < 0)
            continue;
        const int64_t start = starts[size_t(line)];
        if (start <= position && (line == last || position < starts[size_t(line) + 1]))
            return line;
        const int64_t away = start < position ? position - start : start - position;
        if (away < distance) {
            distance = away;
            nearest = line;
        }
    }
    // Outward from the nearest line found before, in steps that double, then halve.
    int64_t lower = 0;      // starts at or before position
    int64_t upper = last + 1; // starts after position (or is past the last line)
    if (nearest >= 0) {
        int64_t step = 1;
        if (starts[size_t(nearest)] <= position) {
            lower = nearest;
            while (lower + step <= last && starts[size_t(lower + step)] <= position) {
                lower += step;
                step *= 2;
            }
            upper = std::min(lower + step, last + 1);
        } else {
            upper = nearest;
            while (upper - step > 0 && starts[size_t(upper - step)] > position) {
                upper -= step;
                step *= 2;
            }
            lower = std::max<int64_t>(upper - step, 0);
        }
    }
    const auto after = std::upper_bound(starts.begin() + lower, starts.begin() + upper, position);
    const int64_t line = int64_t(after - starts.begin()) - 1;
    found[victim] = line;
    victim = (victim + 1) % Remembered;
    return line;
}

int64_t DocumentCursor::lineEnd(int64_t line)
{
    if (line >= lineCount - 1)
        return length;
    const int64_t next = lineStart(line + 1);
    if (next <= 0)
        return length;
    if (byteAt(next - 1) == '\n')
        return next >= 2 && byteAt(next - 2) == '\r' ? next - 2 : next - 1;
    return next - 1;
}

char DocumentCursor::byteAt(int64_t position)
{
    if (!block || position < blockStart || position >= blockEnd) {
        block = document.BufferBlockAt(position, &blockStart, &blockEnd);
        if (!block || position < blockStart || position >= blockEnd) {
            block = nullptr;
            blockStart = blockEnd = 0;
            return document.CharAt(position);
        }
    }
    return block[position - blockStart];
}

} // namespace Lang
