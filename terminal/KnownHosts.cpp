/*
 * Edits the known_hosts text in memory and writes it back whole. record() ties the steps together:
 * it makes the folder, reads the file when there is one, drops the replaced line, appends the
 * entry and hands the text on for an atomic write. Lines are matched on their first field alone,
 * so a line naming several hosts is not found by one of them.
 */
#include "terminal/KnownHosts.h"

#include "base/AtomicFile.h"

#include <QDir>
#include <QFile>

namespace KnownHosts {

QByteArray hostName(const QByteArray& host, int port)
{
    // Port 2222 on "box" gives "[box]:2222".
    if (port == 22)
        return host;
    return "[" + host + "]:" + QByteArray::number(port);
}

namespace {

bool isLineOf(const QByteArray& line, const QByteArray& name)
{
    const int space = line.indexOf(' ');
    return (space < 0 ? line : line.left(space)) == name;
}

} // namespace

QByteArray withoutFirstLineOf(const QByteArray& content, const QByteArray& name)
{
    // A final newline becomes an empty last element here, so join() gives it back.
    QList<QByteArray> lines = content.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        if (isLineOf(lines.at(i), name)) {
            lines.removeAt(i);
            break;
        }
    }
    return lines.join('\n');
}

QByteArray firstKeyOf(const QByteArray& content, const QByteArray& name)
{
    for (const QByteArray& line : content.split('\n')) {
        if (!isLineOf(line, name))
            continue;
        // simplified() lets tabs and repeated spaces separate fields too; the first matching line
        // decides even when it is too short.
        const QList<QByteArray> fields = line.simplified().split(' ');
        return fields.size() >= 3 ? fields.at(1) + ' ' + fields.at(2) : QByteArray();
    }
    return QByteArray();
}

bool makeFolder(const QString& folder, QString* error)
{
    QDir dir(folder);
    if (!dir.exists() && !dir.mkpath(QStringLiteral("."))) {
        if (error != nullptr)
            *error = QStringLiteral("Cannot make the folder %1.").arg(folder);
        return false;
    }
    // Host keys are trust decisions: other users may neither read nor change them.
    QFile::setPermissions(dir.absolutePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return true;
}

bool record(const QString& folder, const QByteArray& entry, const QByteArray& replacedName, QString* error)
{
    if (!makeFolder(folder, error))
        return false;
    const QString path = QDir(folder).filePath(QStringLiteral("known_hosts"));
    QByteArray content;
    QFile file(path);
    if (file.exists()) {
        // Going on with empty content would overwrite the entries already in the file.
        if (!file.open(QIODevice::ReadOnly)) {
            if (error != nullptr)
                *error = file.errorString();
            return false;
        }
        content = file.readAll();
        file.close();
    }
    if (!replacedName.isEmpty())
        content = withoutFirstLineOf(content, replacedName);
    // Without this an unterminated last line would run into the new entry.
    if (!content.isEmpty() && !content.endsWith('\n'))
        content += '\n';
    content += entry;
    if (!entry.endsWith('\n'))
        content += '\n';
    return writePrivateFileAtomically(path, content, error);
}

} // namespace KnownHosts
