#include "terminal/AppendedAttributeRuns.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

static_assert(std::is_trivially_copyable_v<AppendedAttributeRuns::Run>, "runs are moved by realloc and memcpy");

AppendedAttributeRuns::AppendedAttributeRuns(const AppendedAttributeRuns& other)
{
    *this = other;
}

AppendedAttributeRuns& AppendedAttributeRuns::operator=(const AppendedAttributeRuns& other)
{
    if (this == &other)
        return *this;
    count = 0;
    if (capacity < other.count) {
        std::free(items);
        items = nullptr;
        capacity = 0;
        items = static_cast<Run*>(std::malloc(other.count * sizeof(Run)));
        if (!items)
            throw std::bad_alloc();
        capacity = other.count;
    }
    if (other.count > 0)
        std::memcpy(items, other.items, other.count * sizeof(Run));
    count = other.count;
    return *this;
}

AppendedAttributeRuns::~AppendedAttributeRuns()
{
    std::free(items);
}

void AppendedAttributeRuns::grow()
{
    // A colourful row alone brings dozens; then geometric growth.
    const size_t wanted = capacity == 0 ? 64 : capacity * 2;
    void* grown = std::realloc(items, wanted * sizeof(Run));
    if (!grown)
        throw std::bad_alloc();
    items = static_cast<Run*>(grown);
    capacity = wanted;
}

size_t AppendedAttributeRuns::firstRunAfter(int64_t position) const
{
    const Run* found = std::upper_bound(items, items + count, position,
                                        [](int64_t p, const Run& run) { return p < run.end; });
    return size_t(found - items);
}

uint64_t AppendedAttributeRuns::valueAt(int64_t position) const
{
    const size_t run = firstRunAfter(position);
    return run < count && items[run].start <= position ? items[run].value : 0;
}

void AppendedAttributeRuns::truncate(int64_t length)
{
    size_t kept = firstRunAfter(length);
    if (kept < count && items[kept].start < length)
        items[kept++].end = int32_t(length); // the run the cut falls in
    count = std::min(count, kept);
}
