#pragma once
// The file the load benchmarks read: VELM_FILE_MB MiB (1024 by default) of lines of varied
// length in a temporary folder, written once per run. The lines are those the tests share
// (tests/support/VariedLines.h): 0 to 99 bytes of words before an LF, about 45 on average, one in
// ten empty, seldom two of one length in a row, so the line-start encoding cannot collapse them.
// It is synced and read once before any run, so every run reads the same cached pages. One file
// for every benchmark of a binary that includes this header.

#include "LineCountPeers.h"
#include "tests/support/VariedLines.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

struct LineFile
{
    QTemporaryDir dir;
    QString path;
    int64_t size = 0;
    int64_t lines = 0; // as the editor counts them: line ends + 1
};

inline const LineFile& lineFile()
{
    static const std::unique_ptr<LineFile> file = [] {
        auto owned = std::make_unique<LineFile>();
        LineFile& f = *owned;
        const char* mb = std::getenv("VELM_FILE_MB");
        f.size = int64_t(mb ? std::atoll(mb) : 1024) << 20;
        f.path = f.dir.filePath("lines.txt");
        const std::string path = QFile::encodeName(f.path).toStdString();
        if (!VariedLines::write(path, f.size))
            return owned;
        if (std::system(("sync; cat '" + path + "' > /dev/null").c_str()) != 0)
            return owned;
        const int64_t ends = wcLineCount(path);
        f.lines = ends < 0 ? 0 : ends + 1;
        return owned;
    }();
    return *file;
}
