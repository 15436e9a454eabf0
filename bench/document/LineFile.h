#pragma once
// The file the load benchmarks read: lines of 40 bytes (39 'x' and an LF), VELM_FILE_MB MiB
// (1024 by default) in a temporary folder, written once per run. It is synced and read once
// before any run, so every run reads the same cached pages. One file for every benchmark of a
// binary that includes this header.

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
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
        QFile out(f.path);
        if (!out.open(QIODevice::WriteOnly))
            return owned;
        std::string block(size_t(1) << 20, 'x');
        for (size_t i = 39; i < block.size(); i += 40)
            block[i] = '\n';
        for (int64_t done = 0; done < f.size; done += int64_t(block.size()))
            out.write(block.data(), qint64(std::min<int64_t>(int64_t(block.size()), f.size - done)));
        out.close();
        if (std::system(("sync; wc -l < '" + QFile::encodeName(f.path).toStdString() + "' > /dev/null").c_str()) != 0)
            return owned;
        f.lines = 1;
        for (int64_t done = 0; done < f.size; done += int64_t(block.size()))
            f.lines += int64_t(std::count(block.begin(), block.begin() + std::min<int64_t>(int64_t(block.size()), f.size - done), '\n'));
        return owned;
    }();
    return *file;
}
