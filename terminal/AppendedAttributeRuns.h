#pragma once
// Non-zero cell attributes over byte offsets of exported terminal text. Exported text only
// grows at its end, so runs are only ever appended: a fill costs O(1), where a general run
// structure would search and split for every one of the (often 80 per row) runs of a
// colourful line.
//
// The history of a busy colourful terminal holds a run for nearly every cell, many millions
// when no snapshot takes it away, and fresh memory is what gathering them costs: zeroing new
// pages outweighs everything else that scrolling a coloured row costs. So a run is stored in
// 4 bytes: its length (up to 255 bytes; a longer run continues in entries marked as
// continuations) and a code for its value from a table of up to 65,536 values
// (AttributeValueCodes), which lists of runs may share; values past a full table are stored
// beside the entries, 8 bytes more each: 12 bytes a run at worst, as much as an offset and a
// value take. A stretch without attributes between two runs
// is an entry of value 0. Every 64 entries or so a checkpoint keeps the offset reached, for
// finding a position without reading from the start.
// The arrays grow in place through realloc, which for large blocks remaps pages instead of
// copying them; once megabytes long they get mappings of their own with huge pages where the
// system offers them, as a page fault for every 4 KiB of new runs would otherwise cost more
// than writing them.

#include "terminal/AttributeValueCodes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class AppendedAttributeRuns
{
public:
    struct Run
    {
        int32_t start;
        int32_t end; // one past the run
        uint64_t value;
    };

    // The stored entries in order from one of them on, the stretches of value 0 between runs
    // included.
    class Reader
    {
    public:
        bool atEnd() const { return head >= owner->count; }
        const Run& run() const { return current; }
        void next()
        {
            head = following;
            current.start = current.end;
            load();
        }

    private:
        friend class AppendedAttributeRuns;
        Reader(const AppendedAttributeRuns& owner, size_t head, int32_t start, size_t literals);
        void load();

        const AppendedAttributeRuns* owner;
        size_t head;          // the entry that starts the current run
        size_t following = 0; // the entry after its continuations
        size_t literals;      // values stored beside the entries before `following`
        Run current{};
    };

    // The runs in order, without the stretches of value 0.
    class List
    {
    public:
        List(const AppendedAttributeRuns& runs) : owner(runs) {}
        size_t size() const { return owner.runCount; }
        bool empty() const { return owner.runCount == 0; }

        class Iterator
        {
        public:
            explicit Iterator(Reader reader) : reader(reader) { skipGaps(); }
            const Run& operator*() const { return reader.run(); }
            Iterator& operator++()
            {
                reader.next();
                skipGaps();
                return *this;
            }
            // Only for comparing with end(), as a range-for does.
            bool operator!=(const Iterator& other) const { return reader.atEnd() != other.reader.atEnd(); }

        private:
            void skipGaps()
            {
                while (!reader.atEnd() && reader.run().value == 0)
                    reader.next();
            }
            Reader reader;
        };
        Iterator begin() const { return Iterator(owner.from(0)); }
        Iterator end() const { return Iterator(owner.endReader()); }

    private:
        const AppendedAttributeRuns& owner;
    };

    AppendedAttributeRuns() = default;
    // Codes values in `codes`, which other lists may share; a table of its own when null.
    explicit AppendedAttributeRuns(std::shared_ptr<AttributeValueCodes> codes) : table(std::move(codes)) {}
    // A copy shares the original's table.
    AppendedAttributeRuns(const AppendedAttributeRuns& other);
    AppendedAttributeRuns& operator=(const AppendedAttributeRuns& other);
    ~AppendedAttributeRuns();

    // Gives [start, start + length) the value; a run equal to the last one and touching it
    // extends it. Runs must come in order: start at or after the end of the last run.
    void append(int64_t start, uint64_t value, int64_t length)
    {
        if (value == 0 || length <= 0)
            return;
        if (count > 0 && lastEnd == start && lastValue == value) {
            lengthen(length);
            lastEnd = int32_t(start + length);
            return;
        }
        if (count > 0 ? lastEnd < start : start > 0) {
            const int32_t gapStart = count > 0 ? lastEnd : 0;
            push(gapStart, 0, start - gapStart); // the stretch without attributes before it
        }
        push(int32_t(start), value, length);
        ++runCount;
        lastEnd = int32_t(start + length);
        lastValue = value;
    }

    // Drops everything from the byte offset on, as when the text is cut there.
    void truncate(int64_t length);

    // The value at a byte offset; 0 outside every run.
    uint64_t valueAt(int64_t position) const;
    // A reader at the entry that holds position, at the end when none does.
    Reader from(int64_t position) const;
    List runs() const { return List(*this); }

private:
    // An array of entries or of stored values, malloc'd or, once large, mapped on its own.
    template <class T>
    struct Storage
    {
        T* data = nullptr;
        size_t capacity = 0;
        bool mapped = false;
        void grow(size_t used);
        void release();
    };
    struct Checkpoint
    {
        size_t head;     // an entry that starts a run
        int32_t start;   // where that run starts
        size_t literals; // values stored beside the entries before it
    };

    static constexpr uint32_t kLengthBits = 8;
    static constexpr uint32_t kMaxLength = (1u << kLengthBits) - 1;
    static constexpr uint32_t kContinued = 0xFFFFFF; // the code of an entry that lengthens the run before it
    static constexpr uint32_t kStored = 0xFFFFFE;    // the code of a run whose value is stored beside
    static constexpr size_t kCheckpointEvery = 64;

    static uint32_t codeOf(uint32_t entry) { return entry >> kLengthBits; }
    static uint32_t lengthOf(uint32_t entry) { return entry & kMaxLength; }

    void push(int32_t start, uint64_t value, int64_t length);
    void lengthen(int64_t length);
    void pushEntry(uint32_t code, uint32_t length)
    {
        if (count == entries.capacity)
            entries.grow(count);
        entries.data[count++] = code << kLengthBits | length;
    }
    uint32_t encode(uint64_t value);
    Reader endReader() const { return Reader(*this, count, lastEnd, literalCount); }
    // Drops entries from `head` on, which starts a run at `start`, and a gap left at the end.
    void cutAt(size_t head, int32_t start, size_t literals);
    void release();

    Storage<uint32_t> entries;
    Storage<uint64_t> literals;
    size_t count = 0;        // entries
    size_t literalCount = 0; // values stored beside the entries
    size_t runCount = 0;     // runs of a value other than 0
    int32_t lastEnd = 0;
    uint64_t lastValue = 0;
    std::shared_ptr<AttributeValueCodes> table; // made on first need
    std::vector<Checkpoint> checkpoints;
};
