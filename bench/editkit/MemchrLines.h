#pragma once
// The line count of the peers (as wc -l counts): one memchr per LF.

#include <cstddef>
#include <cstdint>
#include <cstring>

inline int64_t memchrLineCount(const char* p, size_t n)
{
    int64_t count = 0;
    const char* end = p + n;
    while ((p = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p))))) {
        ++count;
        ++p;
    }
    return count;
}
