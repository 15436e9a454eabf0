#include "app/AtomicFile.h"

#include <QFileInfo>
#include <QObject>
#include <QSaveFile>

bool writeFileAtomically(const QString& path, const QByteArray& data, QString* error)
{
    const auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    // A rename would replace even a write-protected file; honour the protection instead.
    const QFileInfo info(path);
    if (info.exists() && (!info.isFile() || !info.isWritable()))
        return fail(QObject::tr("%1 is not a writable file.").arg(path));

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    if (file.write(data) != data.size())
        return fail(file.errorString()); // the temporary file is removed by ~QSaveFile
    if (!file.commit())
        return fail(file.errorString());
    return true;
}
