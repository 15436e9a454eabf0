#pragma once
// Resident memory of this process from /proc, for the memory figures of the buffer benchmarks.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>

namespace benchmem {

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM").
inline int64_t statusBytes(const char* field)
{
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return -1;
    char line[256];
    int64_t kib = -1;
    const size_t n = std::strlen(field);
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, field, n) == 0 && line[n] == ':') {
            kib = std::strtoll(line + n + 1, nullptr, 10);
            break;
        }
    }
    std::fclose(f);
    return kib < 0 ? -1 : kib * 1024;
}

inline int64_t residentBytes()
{
    return statusBytes("VmRSS");
}

inline int64_t peakResidentBytes()
{
    return statusBytes("VmHWM");
}

// Makes the peak start again from the current resident size.
inline void resetPeak()
{
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

// Bytes the C allocator hands out now (small blocks and mapped ones).
inline int64_t heapBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return int64_t(info.uordblks + info.hblkhd);
}

inline double mib(int64_t bytes)
{
    return double(bytes) / (1024.0 * 1024.0);
}

} // namespace benchmem
