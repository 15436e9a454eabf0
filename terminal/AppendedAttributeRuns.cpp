#include "terminal/AppendedAttributeRuns.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

#ifdef __linux__
#include <sys/mman.h>
#endif

static_assert(std::is_trivially_copyable_v<AppendedAttributeRuns::Run>, "runs are moved by realloc and memcpy");

namespace {

#ifdef __linux__
// From this size on the list lives in a mapping of its own, asked for huge pages.
constexpr size_t kMappedBytes = size_t(4) << 20;

// A new mapping of bytes, or the one at old (oldBytes long) grown to bytes; null when the
// system has no room.
void* mapRuns(void* old, size_t oldBytes, size_t bytes)
{
    void* made = old ? mremap(old, oldBytes, bytes, MREMAP_MAYMOVE)
                     : mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (made == MAP_FAILED)
        return nullptr;
    madvise(made, bytes, MADV_HUGEPAGE); // only advice: without it the pages are small
    return made;
}
#endif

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
    if (other.count > 0)
        std::memcpy(static_cast<void*>(items), other.items, other.count * sizeof(Run));
    count = other.count;
    return *this;
}

AppendedAttributeRuns::~AppendedAttributeRuns()
{
    release();
}

void AppendedAttributeRuns::release()
{
#ifdef __linux__
    if (mapped) {
        munmap(items, capacity * sizeof(Run));
        items = nullptr;
        mapped = false;
    }
#endif
    std::free(items);
    items = nullptr;
    count = capacity = 0;
}

void AppendedAttributeRuns::grow()
{
    // A colourful row alone brings dozens; then geometric growth.
    const size_t wanted = capacity == 0 ? 64 : capacity * 2;
    void* grown = nullptr;
#ifdef __linux__
    if (wanted * sizeof(Run) >= kMappedBytes) {
        grown = mapRuns(mapped ? items : nullptr, capacity * sizeof(Run), wanted * sizeof(Run));
        if (grown && !mapped) {
            std::memcpy(grown, static_cast<const void*>(items), count * sizeof(Run));
            std::free(items);
            mapped = true;
        }
    } else
#endif
    {
        grown = std::realloc(items, wanted * sizeof(Run));
    }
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
