#include "lang/DocumentCursor.h"

#include "document/Document.h"

#include <algorithm>
#include <cstdlib>

namespace Lang {

void DocumentCursor::reset()
{
    lineCount = document.Lines();
    length = document.Length();
    for (Slot& slot : remembered)
        slot = Slot();
    victim = 0;
    block = nullptr;
    blockStart = blockEnd = 0;
}

int64_t DocumentCursor::lineStart(int64_t line) const { return document.LineStart(line); }


int64_t DocumentCursor::lineOf(int64_t position)
{
    if (position <= 0 || lineCount <= 1)
        return 0;
    const int64_t last = lineCount - 1;
    // The last line of the text is the answer for every position beyond it.
    const Slot* nearest = nullptr;
    int64_t distance = INT64_MAX;
    for (const Slot& slot : remembered) {
        if (slot.line < 0)
            continue;
        if (slot.start <= position && (position < slot.next || slot.line == last))
            return slot.line;
        const int64_t away = std::llabs(slot.start - position);
        if (away < distance) {
            distance = away;
            nearest = &slot;
        }
    }
    // The answer is the last line starting at or before position: lower <= it < upper.
    int64_t lower = 0;
    int64_t upper = lineCount;
    if (nearest) {
        int64_t step = 1;
        if (nearest->start <= position) {
            lower = nearest->line;
            while (lower + step < lineCount && lineStart(lower + step) <= position) {
                lower += step;
                step *= 2;
            }
            upper = std::min(lower + step, lineCount);
        } else {
            upper = nearest->line;
            while (upper - step > 0 && lineStart(upper - step) > position) {
                upper -= step;
                step *= 2;
            }
            lower = std::max<int64_t>(upper - step, 0);
        }
    }
    while (upper - lower > 1) {
        const int64_t middle = lower + (upper - lower) / 2;
        if (lineStart(middle) <= position)
            lower = middle;
        else
            upper = middle;
    }
    Slot& slot = remembered[victim];
    victim = (victim + 1) % SlotCount;
    slot.line = lower;
    slot.start = lineStart(lower);
    slot.next = lower < last ? lineStart(lower + 1) : length;
    return lower;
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
    if (position < blockStart || position >= blockEnd || !block) {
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
