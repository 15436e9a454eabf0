#include "terminal/AppendedAttributeRuns.h"

#include "platform/GrowableMapping.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// From this size on an array lives in a mapping of its own.
constexpr size_t kMappedBytes = size_t(4) << 20;

// The array at data (oldBytes long, the first used of them in use) grown to bytes. wasMapped
// tells whether it is mapped on its own rather than malloc'd, mapIt whether it is to be.
template <class T>
T* growArray(T* data, size_t oldBytes, size_t used, size_t bytes, bool wasMapped, bool mapIt)
{
    void* grown = nullptr;
    if (mapIt) {
        grown = GrowableMapping::grow(wasMapped ? data : nullptr, oldBytes, bytes);
        if (grown && !wasMapped) {
            std::memcpy(grown, static_cast<const void*>(data), used);
            std::free(data);
        }
    } else {
        grown = std::realloc(data, bytes);
    }
    if (!grown)
        throw std::bad_alloc();
    return static_cast<T*>(grown);
}

template <class T>
void releaseArray(T* data, size_t bytes, bool mapped)
{
    if (mapped) {
        GrowableMapping::release(data, bytes);
        return;
    }
    std::free(data);
}

} // namespace

AppendedAttributeRuns::AppendedAttributeRuns(const AppendedAttributeRuns& other)
{
    *this = other;
}

AppendedAttributeRuns& AppendedAttributeRuns::operator=(const AppendedAttributeRuns& other)
{
    if (this == &other)
        return *this;
    count = 0;
    while (capacity < other.count)
        grow();
    if (other.count > 0) {
        std::memcpy(starts, other.starts, other.count * sizeof(int32_t));
        std::memcpy(values, other.values, other.count * sizeof(uint64_t));
    }
    count = other.count;
    runCount = other.runCount;
    lastEnd = other.lastEnd;
    return *this;
}

AppendedAttributeRuns::~AppendedAttributeRuns()
{
    release();
}

void AppendedAttributeRuns::release()
{
    releaseArray(starts, capacity * sizeof(int32_t), startsMapped);
    releaseArray(values, capacity * sizeof(uint64_t), valuesMapped);
    starts = nullptr;
    values = nullptr;
    count = capacity = runCount = 0;
    lastEnd = 0;
    startsMapped = valuesMapped = false;
}

void AppendedAttributeRuns::grow()
{
    // A colourful row alone brings dozens; then geometric growth.
    const size_t wanted = capacity == 0 ? 64 : capacity * 2;
    const bool mapIt = GrowableMapping::available() && wanted * sizeof(uint64_t) >= kMappedBytes;
    // Both arrays change together: the smaller one is mapped from the same count on.
    starts = growArray(starts, capacity * sizeof(int32_t), count * sizeof(int32_t), wanted * sizeof(int32_t),
                       startsMapped, mapIt);
    startsMapped = mapIt;
    values = growArray(values, capacity * sizeof(uint64_t), count * sizeof(uint64_t), wanted * sizeof(uint64_t),
                       valuesMapped, mapIt);
    valuesMapped = mapIt;
    capacity = wanted;
}

size_t AppendedAttributeRuns::firstRunAfter(int64_t position) const
{
    // Entries cover [0, lastEnd) without a hole: the one holding position is the last one
    // that starts at or before it.
    if (position >= lastEnd)
        return count;
    const int32_t* found = std::upper_bound(starts, starts + count, position,
                                            [](int64_t p, int32_t start) { return p < start; });
    return found == starts ? 0 : size_t(found - starts) - 1;
}

uint64_t AppendedAttributeRuns::valueAt(int64_t position) const
{
    return position >= 0 && position < lastEnd ? values[firstRunAfter(position)] : 0;
}

void AppendedAttributeRuns::truncate(int64_t length)
{
    if (length >= lastEnd)
        return;
    size_t kept = 0;
    if (length > 0) {
        kept = firstRunAfter(length);
        if (starts[kept] < length)
            ++kept; // the entry the cut falls in ends at the cut
    }
    for (size_t i = kept; i < count; ++i)
        runCount -= values[i] != 0 ? 1 : 0;
    count = kept;
    lastEnd = int32_t(std::max<int64_t>(length, 0));
    // A stretch of value 0 left at the end carries nothing.
    while (count > 0 && values[count - 1] == 0)
        lastEnd = starts[--count];
    if (count == 0)
        lastEnd = 0;
}
