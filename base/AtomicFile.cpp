/*
 * Both functions differ only in how they open the SafeFileWriter; writeThrough does the rest.
 */
#include "base/AtomicFile.h"

#include "platform/SafeFileWriter.h"

namespace {

bool writeThrough(SafeFileWriter& file, bool opened, const QByteArray& data, QString* error)
{
    // Stops at the first step that fails, so nothing is written after a failed open and
    // errorString() is read right after the failure.
    if (opened && file.write(data) && file.commit())
        return true;
    if (error)
        *error = file.errorString();
    return false;
}

} // namespace

bool writeFileAtomically(const QString& path, const QByteArray& data, QString* error)
{
    SafeFileWriter file;
    return writeThrough(file, file.open(path), data, error);
}

bool writePrivateFileAtomically(const QString& path, const QByteArray& data, QString* error)
{
    SafeFileWriter file;
    return writeThrough(file, file.openPrivate(path), data, error);
}
