#pragma once
// The light-text payload as a file, for the benchmarks that have a program cat it (a local
// shell, a remote one over SSH): written once per run, readable by other users (the SSH
// server's test user reads it).

#include "BenchPayloads.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

struct PayloadFile
{
    QTemporaryDir dir;
    QString path;
    int64_t size = 0;
    PayloadFile()
    {
        QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7755));
        path = dir.filePath(QStringLiteral("light.txt"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return;
        const std::string& text = lightText();
        for (const int64_t total = payloadBytes(); size < total; size += int64_t(text.size()))
            file.write(text.data(), qint64(text.size()));
        file.setPermissions(QFileDevice::Permissions(0x6644));
    }
};

const PayloadFile& payloadFile()
{
    static const PayloadFile file;
    return file;
}

} // namespace
