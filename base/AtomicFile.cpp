#include "base/AtomicFile.h"

#include "platform/SafeFileWriter.h"

bool writeFileAtomically(const QString& path, const QByteArray& data, QString* error)
{
    SafeFileWriter file;
    if (file.open(path) && file.write(data) && file.commit())
        return true;
    if (error)
        *error = file.errorString();
    return false;
}
