/*
 * Keeps the matcher's backtracking entries in an inline array until grow moves them to the heap,
 * and computes the byte ceiling that grow obeys. Since grow may move the entries, a caller must
 * fetch data() and capacity() again after it succeeds.
 */
#include "regex/MatchStack.h"

#include "regex/OnigurumaApi.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

constexpr int64_t MaximumDefaultLimit = int64_t(4) << 30;

int64_t physicalMemory()
{
#ifdef _WIN32
    MEMORYSTATUSEX status;
    status.dwLength = sizeof status;
    if (GlobalMemoryStatusEx(&status))
        return int64_t(status.ullTotalPhys);
    return 0;
#else
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return int64_t(pages) * int64_t(pageSize);
#endif
}

int64_t defaultLimit()
{
    // Memory is queried once per process. 8 GiB gives a 2 GiB limit; 32 GiB is capped at 4 GiB.
    static const int64_t limit = [] {
        const int64_t quarter = physicalMemory() / 4;
        // Without an answer from the system, the 4 GiB maximum.
        return quarter > 0 ? std::min(quarter, MaximumDefaultLimit) : MaximumDefaultLimit;
    }();
    return limit;
}

std::atomic<int64_t> configuredLimit{0}; // 0: the default

} // namespace

int64_t matchStackLimit()
{
    const int64_t configured = configuredLimit.load(std::memory_order_relaxed);
    return configured > 0 ? configured : defaultLimit();
}

void setMatchStackLimit(int64_t bytes)
{
    configuredLimit.store(bytes > 0 ? bytes : 0, std::memory_order_relaxed);
}

MatchStack::~MatchStack()
{
    if (entries_ != inline_)
        std::free(entries_);
}

int MatchStack::grow(size_t used)
{
    // An entry takes 32 bytes, so a limit of 10000 bytes allows 312 entries: the first call goes
    // from 160 to 312 and the next one fails. The inline entries remain usable even under a
    // smaller limit.
    const size_t ceiling = size_t(matchStackLimit()) / sizeof(MatchStackEntry);
    size_t wanted = capacity_ * 2;
    if (wanted > ceiling)
        wanted = ceiling;
    if (wanted <= capacity_)
        return ONIGERR_MATCH_STACK_LIMIT_OVER;
    MatchStackEntry* grown;
    // The inline array is not a heap block, so it cannot be passed to realloc.
    if (entries_ == inline_) {
        grown = static_cast<MatchStackEntry*>(std::malloc(wanted * sizeof(MatchStackEntry)));
        if (!grown)
            return ONIGERR_MEMORY;
        std::memcpy(grown, inline_, used * sizeof(MatchStackEntry));
    } else {
        // Kept in a separate variable because a failed realloc leaves the old block allocated, and
        // entries_ must still point to it.
        grown = static_cast<MatchStackEntry*>(std::realloc(entries_, wanted * sizeof(MatchStackEntry)));
        if (!grown)
            return ONIGERR_MEMORY;
    }
    entries_ = grown;
    capacity_ = wanted;
    return 0;
}
