#pragma once
// Whether a process still runs, for tests that stop programs: a killed process that nobody has
// reaped yet (a zombie) has stopped running although its id still exists.

#include <QFile>
#include <QtGlobal>

inline bool isProcessRunning(qint64 pid)
{
    if (pid <= 0)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    // "pid (command) S ...": the state follows the command's closing parenthesis.
    const QByteArray line = stat.readAll();
    const int close = line.lastIndexOf(')');
    if (close < 0 || close + 2 >= line.size())
        return false;
    const char state = line.at(close + 2);
    return state != 'Z' && state != 'X';
}
