#pragma once
// The line count of the load benchmarks' peers, as wc -l counts (one per LF): one memchr per
// LF over bytes in memory, and the real wc -l process over a file.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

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

// The LFs of the file at path as `wc -l` counts them in a child process; -1 when it fails.
inline int64_t wcLineCount(const std::string& path)
{
    const std::string command = "wc -l < '" + path + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    long long count = -1;
    if (std::fscanf(pipe, "%lld", &count) != 1)
        count = -1;
    ::pclose(pipe);
    return count;
}
