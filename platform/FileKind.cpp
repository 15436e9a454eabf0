/*
 * Sorts paths by the type that stat reports, and words the reason for the user when that type is
 * not to be opened as text.
 */
#include "platform/FileKind.h"

#include <QCoreApplication>
#include <QFile>
#include <sys/stat.h>

FileKind fileKindOfMode(uint32_t mode)
{
    // The test looks at the type bits alone, so permissions play no part: 0100644 and 0100755 are
    // both Regular.
    if (S_ISREG(mode))
        return FileKind::Regular;
    if (S_ISDIR(mode))
        return FileKind::Folder;
    if (S_ISFIFO(mode))
        return FileKind::NamedPipe;
    if (S_ISSOCK(mode))
        return FileKind::Socket;
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return FileKind::Device;
    return FileKind::Other;
}

FileKind fileKindOf(const QString& path)
{
    struct stat st;
    // Every failure of stat counts as Missing, so a link whose target is gone and a path behind a
    // folder that may not be searched do too.
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return FileKind::Missing;
    return fileKindOfMode(uint32_t(st.st_mode));
}

QString notAFileReason(FileKind kind)
{
    auto tr = [](const char* text) { return QCoreApplication::translate("FileKind", text); };
    switch (kind) {
    // An empty reason does not prove that the file exists.
    case FileKind::Missing:
    case FileKind::Regular:
        return QString();
    case FileKind::Folder:
        return tr("It is a folder, not a file.");
    case FileKind::NamedPipe:
        return tr("It is a named pipe, not a file: reading it would wait for another program to write, so it "
                  "is not opened.");
    case FileKind::Socket:
        return tr("It is a socket, not a file; it cannot be opened as text.");
    case FileKind::Device:
        return tr("It is a device, not a file: reading it may never end, so it is not opened.");
    case FileKind::Other:
        break;
    }
    return tr("It is not a regular file; it is not opened.");
}
