#include "platform/ChildProcesses.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// The parent's id and the state letter from a /proc/<pid>/stat line: after the command name
// (in parentheses, which may hold blanks and parentheses itself) come the state and the
// parent's id.
bool parentOf(const QByteArray& stat, pid_t* parent, char* state)
{
    const int close = stat.lastIndexOf(')');
    if (close < 0)
        return false;
    const QList<QByteArray> fields = stat.mid(close + 1).simplified().split(' ');
    if (fields.size() < 2 || fields[0].isEmpty())
        return false;
    bool ok = false;
    *state = fields[0].at(0);
    *parent = pid_t(fields[1].toLongLong(&ok));
    return ok;
}

QByteArray readSmall(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.read(4096);
}

} // namespace

QStringList childProcessNames(pid_t pid)
{
    if (pid <= 0)
        return {};
    std::vector<std::pair<pid_t, QString>> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool numeric = false;
        const pid_t candidate = pid_t(entry.toLongLong(&numeric));
        if (!numeric || candidate == pid)
            continue;
        const QString folder = QStringLiteral("/proc/") + entry;
        pid_t parent = 0;
        char state = 0;
        if (!parentOf(readSmall(folder + QStringLiteral("/stat")), &parent, &state) || parent != pid)
            continue;
        // A child that ended and waits to be reaped runs nothing any more.
        if (state == 'Z' || state == 'X')
            continue;
        children.emplace_back(candidate, QString::fromLocal8Bit(readSmall(folder + QStringLiteral("/comm")).trimmed()));
    }
    std::sort(children.begin(), children.end());
    QStringList names;
    for (const auto& child : children)
        names << child.second;
    return names;
}
