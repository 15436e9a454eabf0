#pragma once
// Non-zero cell attributes over byte offsets of exported terminal text. Exported text only
// grows at its end, so runs are only ever appended: a fill costs O(1), where a general run
// structure would search and split for every one of the (often 80 per row) runs of a
// colourful line.
//
// The history of a busy colourful terminal holds a run for nearly every cell, many millions
// when no snapshot takes it away: a run takes 16 bytes (offsets fit an int, as the exported
// text is a QByteArray), and the list grows in place through realloc, which for large blocks
// remaps pages instead of copying them as a vector's growth would. A list of megabytes gets a
// mapping of its own with huge pages where the system offers them: otherwise a page fault for
// every 4 KiB of new runs, not the writing, is what gathering them costs.

#include <cstddef>
#include <cstdint>

class AppendedAttributeRuns
{
public:
    struct Run
    {
        int32_t start;
        int32_t end; // one past the run
        uint64_t value;
    };
    // The runs in order, as an array.
    struct List
    {
        const Run* first;
        size_t count;
        size_t size() const { return count; }
        bool empty() const { return count == 0; }
        const Run& operator[](size_t i) const { return first[i]; }
        const Run* begin() const { return first; }
        const Run* end() const { return first + count; }
    };

    AppendedAttributeRuns() = default;
    AppendedAttributeRuns(const AppendedAttributeRuns& other);
    AppendedAttributeRuns& operator=(const AppendedAttributeRuns& other);
    ~AppendedAttributeRuns();

    // Gives [start, start + length) the value; a run equal to the last one and touching it
    // extends it. Runs must come in order: start at or after the end of the last run.
    void append(int64_t start, uint64_t value, int64_t length)
    {
        if (value == 0 || length <= 0)
            return;
        if (count > 0 && items[count - 1].end == start && items[count - 1].value == value) {
            items[count - 1].end = int32_t(start + length);
            return;
        }
        if (count == capacity)
            grow();
        items[count++] = {int32_t(start), int32_t(start + length), value};
    }

    // Drops everything from the byte offset on, as when the text is cut there.
    void truncate(int64_t length);

    // The value at a byte offset; 0 outside every run.
    uint64_t valueAt(int64_t position) const;
    // The index of the first run that ends after position (runs().size() when none does).
    size_t firstRunAfter(int64_t position) const;
    List runs() const { return {items, count}; }

private:
    void grow();
    void release();

    Run* items = nullptr; // malloc'd, or mapped on its own once large
    size_t count = 0;
    size_t capacity = 0;
    bool mapped = false;
};
