/*
 * Stores attribute runs as entries appended to one growing array, and the values without a table
 * code in a second array, in entry order. Appending goes through push, lengthen and pushEntry;
 * reading starts at a checkpoint and walks forward in a Reader, which counts the stored values it
 * passes in order to find the next. Truncating cuts entries off the end and appends the shortened
 * run again. The counts, the checkpoints and the last run's end and value must therefore change
 * together.
 */
#include "terminal/AppendedAttributeRuns.h"

#include "platform/GrowableMapping.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// From this size on an array lives in a mapping of its own.
constexpr size_t kMappedBytes = size_t(4) << 20;


} // namespace

template <class T>
void AppendedAttributeRuns::Storage<T>::grow(size_t used)
{
    // A colourful row alone brings dozens; then geometric growth.
    const size_t wanted = capacity == 0 ? 128 : capacity * 2;
    const size_t bytes = wanted * sizeof(T);
    const bool mapIt = GrowableMapping::available() && bytes >= kMappedBytes;
    void* grown = nullptr;
    if (mapIt) {
        grown = GrowableMapping::grow(mapped ? data : nullptr, capacity * sizeof(T), bytes);
        // The move from malloc to a mapping happens at the growth that reaches kMappedBytes, for
        // 4-byte entries at 1,048,576 of them. Only this step copies by hand, and only the `used`
        // elements.
        if (grown && !mapped && used > 0)
            std::memcpy(grown, static_cast<const void*>(data), used * sizeof(T));
        if (grown && !mapped)
            std::free(data);
    } else {
        grown = std::realloc(data, bytes);
    }
    if (!grown)
        throw std::bad_alloc();
    data = static_cast<T*>(grown);
    capacity = wanted;
    mapped = mapIt;
}

template <class T>
void AppendedAttributeRuns::Storage<T>::release()
{
    if (mapped)
        GrowableMapping::release(data, capacity * sizeof(T));
    else
        std::free(data);
    data = nullptr;
    capacity = 0;
    mapped = false;
}

AppendedAttributeRuns::Reader::Reader(const AppendedAttributeRuns& owner, size_t head, int32_t start, size_t literals)
    : owner(&owner), head(head), literals(literals)
{
    current.start = start;
    current.end = start;
    load();
}

void AppendedAttributeRuns::Reader::load()
{
    if (atEnd())
        return;
    const uint32_t* entries = owner->entries.data;
    const uint32_t code = codeOf(entries[head]);
    // An entry does not say where its stored value lies: values are taken in order, so a reader
    // must start with the right `literals` for its head.
    current.value = code == kStored ? owner->literals.data[literals++] : code == 0 ? 0 : owner->table->value(code);
    int32_t length = int32_t(lengthOf(entries[head]));
    following = head + 1;
    // A run of 600 bytes is three entries, 255 + 255 + 90, and comes back as one.
    while (following < owner->count && codeOf(entries[following]) == kContinued)
        length += int32_t(lengthOf(entries[following++]));
    current.end = current.start + length;
}

AppendedAttributeRuns::AppendedAttributeRuns(const AppendedAttributeRuns& other)
{
    *this = other;
}

AppendedAttributeRuns& AppendedAttributeRuns::operator=(const AppendedAttributeRuns& other)
{
    if (this == &other)
        return *this;
    // Emptied first, as grow(0) carries no old elements into a new mapping.
    count = literalCount = 0;
    while (entries.capacity < other.count)
        entries.grow(0);
    while (literals.capacity < other.literalCount)
        literals.grow(0);
    // An empty list may have no array, and memcpy must not get null pointers even for zero bytes.
    if (other.count > 0)
        std::memcpy(entries.data, other.entries.data, other.count * sizeof(uint32_t));
    if (other.literalCount > 0)
        std::memcpy(literals.data, other.literals.data, other.literalCount * sizeof(uint64_t));
    count = other.count;
    literalCount = other.literalCount;
    runCount = other.runCount;
    lastEnd = other.lastEnd;
    lastValue = other.lastValue;
    table = other.table;
    checkpoints = other.checkpoints;
    return *this;
}

AppendedAttributeRuns::~AppendedAttributeRuns()
{
    release();
}

void AppendedAttributeRuns::release()
{
    entries.release();
    literals.release();
    count = literalCount = runCount = 0;
    lastEnd = 0;
    lastValue = 0;
    checkpoints.clear();
}

uint32_t AppendedAttributeRuns::encode(uint64_t value)
{
    if (value == 0)
        return 0;
    if (!table)
        table = std::make_shared<AttributeValueCodes>();
    const uint32_t code = table->encode(value);
    // kNone would not fit the 24 bits of a code: shifted into an entry it would read back as
    // kContinued.
    return code == AttributeValueCodes::kNone ? kStored : code;
}

void AppendedAttributeRuns::push(int32_t start, uint64_t value, int64_t length)
{
    // Taken before the entry and its value are added, so that a reader starting here finds both.
    // Continuations are not checked, so a long run can put more than 64 entries between two
    // checkpoints.
    if (checkpoints.empty() || count - checkpoints.back().head >= kCheckpointEvery)
        checkpoints.push_back({count, start, literalCount});
    const uint32_t code = encode(value);
    if (code == kStored) {
        if (literalCount == literals.capacity)
            literals.grow(literalCount);
        literals.data[literalCount++] = value;
    }
    const uint32_t first = uint32_t(std::min<int64_t>(length, kMaxLength));
    pushEntry(code, first);
    if (length > first)
        lengthen(length - first);
}

void AppendedAttributeRuns::lengthen(int64_t length)
{
    // The last entry takes what fits; continuations take the rest.
    const uint32_t last = entries.data[count - 1];
    const uint32_t added = uint32_t(std::min<int64_t>(length, kMaxLength - lengthOf(last)));
    // Changes the length byte alone, since `added` is at most what is missing to 255. Lengthening
    // an entry of 200 by 400 adds 55 here, then continuations of 255 and 90.
    entries.data[count - 1] = last + added;
    for (length -= added; length > 0; length -= kMaxLength)
        pushEntry(kContinued, uint32_t(std::min<int64_t>(length, kMaxLength)));
}

AppendedAttributeRuns::Reader AppendedAttributeRuns::from(int64_t position) const
{
    if (position >= lastEnd || count == 0)
        return endReader();
    // The last checkpoint at or before position, then run by run.
    auto found = std::upper_bound(checkpoints.begin(), checkpoints.end(), position,
                                  [](int64_t p, const Checkpoint& c) { return p < c.start; });
    // A negative position lies before every checkpoint and yields the first entry, which is why
    // valueAt turns it away beforehand.
    const Checkpoint& at = found == checkpoints.begin() ? checkpoints.front() : *(found - 1);
    Reader reader(*this, at.head, at.start, at.literals);
    while (!reader.atEnd() && reader.run().end <= position)
        reader.next();
    return reader;
}

uint64_t AppendedAttributeRuns::valueAt(int64_t position) const
{
    if (position < 0)
        return 0;
    const Reader reader = from(position);
    return reader.atEnd() ? 0 : reader.run().value;
}

void AppendedAttributeRuns::truncate(int64_t length)
{
    if (length >= lastEnd)
        return;
    if (length <= 0) {
        cutAt(0, 0, 0);
        runCount = 0;
        return;
    }
    // The length is now above 0 and below lastEnd, so some entry holds it and the reader is not at
    // the end.
    Reader cut = from(length);
    const Run kept = cut.run();
    const size_t keptHead = cut.head;
    // The reader has already stepped past the stored value of its current run, which is dropped
    // too.
    const size_t literalsBefore = cut.literals - (codeOf(entries.data[keptHead]) == kStored ? 1 : 0);
    // The runs from the one the cut falls in on go, that one coming back shortened.
    for (; !cut.atEnd(); cut.next())
        runCount -= cut.run().value != 0 ? 1 : 0;
    // With A on [0, 10), a gap and B on [20, 30), a cut at 25 drops B and then the gap, leaving
    // lastEnd at 10. The append below restores the gap and gives B [20, 25), counting it in
    // runCount again.
    cutAt(keptHead, kept.start, literalsBefore);
    // Appended again as far as the cut, after the stretch of value 0 before it if one was
    // dropped with the cut; a stretch of value 0 cut short carries nothing at the end.
    if (kept.start < length)
        append(kept.start, kept.value, length - kept.start);
}

void AppendedAttributeRuns::cutAt(size_t head, int32_t start, size_t literalsBefore)
{
    count = head;
    literalCount = literalsBefore;
    lastEnd = start;
    lastValue = 0;
    // Checkpoints from the cut on would point at entries that later appends overwrite.
    while (!checkpoints.empty() && checkpoints.back().head >= count)
        checkpoints.pop_back();
    if (count == 0)
        return;
    // The run now last: a stretch of value 0 left at the end carries nothing.
    size_t last = count - 1;
    // Ends at the latest at entry 0, as a continuation always follows the entry that starts its
    // run.
    while (codeOf(entries.data[last]) == kContinued)
        --last;
    int32_t lastStart = start;
    for (size_t i = last; i < count; ++i)
        lastStart -= int32_t(lengthOf(entries.data[i]));
    const uint32_t code = codeOf(entries.data[last]);
    lastValue = code == kStored ? literals.data[literalCount - 1] : code == 0 ? 0 : table->value(code);
    // Goes one level deep: a gap is only pushed right before a run with a value, so two never
    // adjoin. A gap has no stored value, hence the unchanged literalCount.
    if (lastValue == 0)
        cutAt(last, lastStart, literalCount);
}
