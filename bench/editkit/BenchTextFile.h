#pragma once
// Large text files for the editor kit's benchmarks, made once per run in $VELM_BENCH_DIR
// (default: the temporary folder) and removed at exit. One definition for every source of the
// benchmark, so each file is written once per run.

#include "tests/support/VariedLines.h"

#include <QDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

inline std::vector<std::string> createdFiles;

inline void removeCreatedFiles()
{
    for (const std::string& path : createdFiles)
        ::unlink(path.c_str());
}

// Notes a file this run made, to be removed at exit.
inline void noteCreated(const std::string& path)
{
    createdFiles.push_back(path);
    if (createdFiles.size() == 1)
        std::atexit(removeCreatedFiles);
}

inline std::string benchFolder()
{
    const char* dir = std::getenv("VELM_BENCH_DIR");
    return dir && *dir ? std::string(dir) : QDir::tempPath().toStdString();
}

inline int rounds()
{
    const char* r = std::getenv("VELM_BENCH_ROUNDS");
    return r ? std::max(1, std::atoi(r)) : 2;
}

// A text file of size bytes with lines of about 80 bytes; made once per run.
inline const std::string& textFile(int64_t size)
{
    static std::map<int64_t, std::string> files;
    std::string& path = files[size];
    if (!path.empty())
        return path;
    path = benchFolder() + "/velm-load-" + std::to_string(size) + ".txt";
    std::string block;
    for (int i = 0; block.size() < (1u << 20); ++i) {
        char line[96];
        std::snprintf(line, sizeof line, "%08d the quick brown fox jumps over the lazy dog; int value = %d;\n", i,
                      i * 7);
        block += line;
    }
    block.resize(1u << 20);
    block.back() = '\n';
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
    noteCreated(path);
    for (int64_t written = 0; written < size;) {
        const size_t n = size_t(std::min<int64_t>(int64_t(block.size()), size - written));
        if (::write(fd, block.data(), n) != ssize_t(n)) {
            std::perror("write");
            std::exit(1);
        }
        written += int64_t(n);
    }
    ::close(fd);
    return path;
}

// A text file of size bytes with lines of varied length (tests/support/VariedLines.h: 0 to 99
// bytes of words, about 45 on average, one in ten empty); made once per run. The load benchmarks
// read it: lines of one length would let the line-start encoding collapse the per-line work.
inline const std::string& variedLinesFile(int64_t size)
{
    static std::map<int64_t, std::string> made;
    std::string& path = made[size];
    if (path.empty()) {
        path = benchFolder() + "/velm-varied-" + std::to_string(size) + ".txt";
        if (!VariedLines::write(path, size)) {
            std::perror(path.c_str());
            std::exit(1);
        }
        noteCreated(path);
    }
    return path;
}
