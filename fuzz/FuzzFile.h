#pragma once
// A fuzz input written to a file of a scratch folder that lives as long as the process, for the
// targets that read files as the program does.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

// The path of the file name in the scratch folder, now holding bytes; empty when it cannot
// be written.
inline QString writeFuzzFile(const QString& name, const QByteArray& bytes)
{
    static QTemporaryDir folder;
    const QString path = folder.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}
