#pragma once
// Non-zero cell attributes over byte offsets of exported terminal text. Exported text only
// grows at its end, so runs are only ever appended: a fill costs O(1), where a general run
// structure would search and split for every one of the (often 80 per row) runs of a
// colourful line.
//
// The history of a busy colourful terminal holds a run for nearly every cell, many millions
// when no snapshot takes it away, and fresh memory is what gathering them costs. So a run is
// kept as its start (offsets fit an int, as the exported text is a QByteArray) and its value,
// 12 bytes in two arrays: it ends where the next one starts, and a stretch without attributes
// between two runs is an entry of value 0. The arrays grow in place through realloc, which
// for large blocks remaps pages instead of copying them; once megabytes long they get mappings
// of their own with huge pages where the system offers them, as a page fault for every 4 KiB
// of new runs would otherwise cost more than writing them.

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
    // The runs in order. Entries are the stored ones, the stretches of value 0 between runs
    // included; iterating gives only the runs.
    class List
    {
    public:
        List(const AppendedAttributeRuns& runs) : owner(runs) {}
        size_t size() const { return owner.runCount; }
        bool empty() const { return owner.runCount == 0; }
        size_t entries() const { return owner.count; }
        Run entry(size_t i) const
        {
            return {owner.starts[i], i + 1 < owner.count ? owner.starts[i + 1] : owner.lastEnd, owner.values[i]};
        }

        class Iterator
        {
        public:
            Iterator(const List& list, size_t i) : list(list), i(i) { skipGaps(); }
            Run operator*() const { return list.entry(i); }
            Iterator& operator++()
            {
                ++i;
                skipGaps();
                return *this;
            }
            bool operator!=(const Iterator& other) const { return i != other.i; }

        private:
            void skipGaps()
            {
                while (i < list.owner.count && list.owner.values[i] == 0)
                    ++i;
            }
            const List& list;
            size_t i;
        };
        Iterator begin() const { return Iterator(*this, 0); }
        Iterator end() const { return Iterator(*this, owner.count); }

    private:
        const AppendedAttributeRuns& owner;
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
        if (count > 0 && lastEnd == start && values[count - 1] == value) {
            lastEnd = int32_t(start + length);
            return;
        }
        if (count > 0 ? lastEnd < start : start > 0)
            push(count > 0 ? lastEnd : 0, 0); // the stretch without attributes before it
        push(int32_t(start), value);
        ++runCount;
        lastEnd = int32_t(start + length);
    }

    // Drops everything from the byte offset on, as when the text is cut there.
    void truncate(int64_t length);

    // The value at a byte offset; 0 outside every run.
    uint64_t valueAt(int64_t position) const;
    // The index of the first entry that ends after position (runs().entries() when none does).
    size_t firstRunAfter(int64_t position) const;
    List runs() const { return List(*this); }

private:
    void push(int32_t start, uint64_t value)
    {
        if (count == capacity)
            grow();
        starts[count] = start;
        values[count] = value;
        ++count;
    }
    void grow();
    void release();

    int32_t* starts = nullptr; // malloc'd, or mapped on its own once large
    uint64_t* values = nullptr;
    size_t count = 0; // entries
    size_t capacity = 0;
    size_t runCount = 0; // entries of a value other than 0
    int32_t lastEnd = 0;
    // Each array's own: when the second of a growth fails, the first is already moved.
    bool startsMapped = false;
    bool valuesMapped = false;
};
