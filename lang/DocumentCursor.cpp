/*
 * Serves line and byte look-ups from a lazily filled table of line starts and one remembered
 * buffer block. reset sizes the table and marks its pages as not copied, and startOf has copyPage
 * fill a page on its first use. lineOf searches that table, while lineEnd takes the next line's
 * start and steps back over the line end with byteAt.
 */
#include "lang/DocumentCursor.h"

#include "document/Document.h"
#include "regex/CallbackEncoding.h"

#include <algorithm>
#include <cstdint>

namespace Lang {

void DocumentCursor::reset()
{
    lineCount = std::max<int64_t>(document.Lines(), 1);
    length = document.Length();
    starts.resize(size_t(lineCount) + 1);
    // 4096 lines need 4097 entries, hence (4096 >> 12) + 1 = 2 pages, the second holding just the
    // closing length.
    copied.assign((size_t(lineCount) >> PageShift) + 1, 0);
    std::fill(std::begin(found), std::end(found), -1);
    victim = 0;
    block = nullptr;
    blockStart = blockEnd = 0;
    const CallbackEncoding* encoding = document.Encoding();
    wideLineEnds = encoding && encoding->min_enc_len > 1;
}

void DocumentCursor::copyPage(size_t page)
{
    const int64_t first = int64_t(page) << PageShift;
    const int64_t end = std::min(first + (int64_t(1) << PageShift), lineCount + 1);
    for (int64_t line = first; line < end; ++line)
        starts[size_t(line)] = line < lineCount ? document.LineStart(line) : length;
    copied[page] = 1;
}

int64_t DocumentCursor::lineStart(int64_t line)
{
    if (line >= lineCount)
        return length;
    return startOf(std::max<int64_t>(line, 0));
}

int64_t DocumentCursor::lineOf(int64_t position)
{
    if (position <= 0 || lineCount <= 1)
        return 0;
    // The last line starting at or before position; the last line for every position beyond it.
    const int64_t last = lineCount - 1;
    int64_t nearest = -1;
    int64_t distance = INT64_MAX;
    for (const int64_t line : found) {
        if (line < 0)
            continue;
        const int64_t start = startOf(line);
        if (start <= position && (line == last || position < startOf(line + 1)))
            return line;
        const int64_t away = start < position ? position - start : start - position;
        if (away < distance) {
            distance = away;
            nearest = line;
        }
    }
    // Outward from the nearest line found before, in steps that double, then halve.
    int64_t lower = 0;        // starts at or before position
    int64_t upper = last + 1; // starts after position (or is past the last line)
    if (nearest >= 0) {
        int64_t step = 1;
        if (startOf(nearest) <= position) {
            lower = nearest;
            while (lower + step <= last && startOf(lower + step) <= position) {
                lower += step;
                step *= 2;
            }
            upper = std::min(lower + step, last + 1);
        } else {
            upper = nearest;
            while (upper - step > 0 && startOf(upper - step) > position) {
                upper -= step;
                step *= 2;
            }
            lower = std::max<int64_t>(upper - step, 0);
        }
    }
    // lower keeps starting at or before position and upper after it, so lower is the answer once
    // they are neighbours.
    while (upper - lower > 1) {
        const int64_t middle = lower + (upper - lower) / 2;
        if (startOf(middle) <= position)
            lower = middle;
        else
            upper = middle;
    }
    // Only a search stores its line, over the oldest of the four; a hit above leaves them as they
    // are.
    found[victim] = lower;
    victim = (victim + 1) % Remembered;
    return lower;
}

int64_t DocumentCursor::lineEnd(int64_t line)
{
    if (line >= lineCount - 1)
        return length;
    const int64_t next = lineStart(line + 1);
    if (next <= 0)
        return length;
    // Line ends of whole UTF-16 or UTF-32 units: the document reads them.
    if (wideLineEnds)
        return document.LineEnd(line);
    // For "ab\r\n" at 0 the next line starts at 4, and the two bytes before it put the end at 2.
    if (byteAt(next - 1) == '\n')
        return next >= 2 && byteAt(next - 2) == '\r' ? next - 2 : next - 1;
    return next - 1;
}

char DocumentCursor::byteAt(int64_t position)
{
    if (!block || position < blockStart || position >= blockEnd) {
        block = document.BufferBlockAt(position, &blockStart, &blockEnd);
        if (!block || position < blockStart || position >= blockEnd) {
            // Without a usable block the bounds are emptied too, so the next call asks for a block
            // again.
            block = nullptr;
            blockStart = blockEnd = 0;
            return document.CharAt(position);
        }
    }
    return block[position - blockStart];
}

} // namespace Lang
