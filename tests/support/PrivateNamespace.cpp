#include "PrivateNamespace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <signal.h>
#include <unistd.h>

namespace {

// Runs as root in the new mount namespace before it becomes the command. The arguments are
// pairs of paths to bind (source, then target), "--", then the command.
const char* const NamespaceScript = R"(set -e
mount -t tmpfs -o mode=0755 velm-run /run
: > /run/utmp
mount -t tmpfs -o mode=0755 velm-log /var/log
: > /var/log/wtmp
: > /var/log/btmp
: > /var/log/lastlog
while [ "$1" != "--" ]; do
    mount --bind "$1" "$2"
    shift 2
done
shift
exec "$@"
)";

} // namespace

bool privateNamespacesAvailable(QString& why)
{
    if (geteuid() != 0) {
        why = "this test runs its server in mount and PID namespaces of its own, which needs root; an unprivileged "
              "user namespace maps a single user ID, too few for the server's users";
        return false;
    }
    for (const char* tool : {"unshare", "setpriv", "mount"}) {
        if (systemProgram(QString::fromLatin1(tool)).isEmpty()) {
            why = QStringLiteral("%1 (util-linux) is not installed").arg(QLatin1String(tool));
            return false;
        }
    }
    // The namespace covers these folders, so the server's own files must lie elsewhere.
    const QString temporary = QFileInfo(QDir::tempPath()).canonicalFilePath() + QLatin1Char('/');
    for (const char* covered : {"/run/", "/var/log/", "/etc/"}) {
        if (temporary.startsWith(QLatin1String(covered))) {
            why = QStringLiteral("the temporary folder %1 lies under %2, which a server's namespace covers; set "
                                 "TMPDIR elsewhere")
                      .arg(QDir::tempPath(), QLatin1String(covered));
            return false;
        }
    }
    return true;
}

void startInPrivateNamespaces(QProcess& process, const QStringList& command, const QList<QPair<QString, QString>>& binds)
{
    QStringList arguments;
    for (const auto& bind : binds)
        arguments << bind.first << bind.second;
    // setpriv ends unshare when this process ends; unshare then ends its child, the first process
    // of the new PID namespace, and the kernel ends the others with it.
    process.start(systemProgram(QStringLiteral("setpriv")),
                  QStringList{"--pdeathsig", "KILL", "--", systemProgram(QStringLiteral("unshare")), "--mount",
                              "--propagation", "private", "--pid", "--fork", "--kill-child=SIGKILL", "--", "/bin/sh",
                              "-c", QString::fromLatin1(NamespaceScript), "sh"}
                      + arguments + QStringList{"--"} + command);
}

qint64 namespaceFirstProcess(const QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return 0;
    return childProcesses(process.processId()).value(0);
}

void stopPrivateNamespaces(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    // The kernel ends every process of the namespace before unshare sees its first one end, so
    // once unshare has ended nothing of the namespace is left.
    const qint64 first = namespaceFirstProcess(process);
    if (first > 0)
        ::kill(pid_t(first), SIGKILL);
    else
        process.kill();
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
    }
}

QList<qint64> childProcesses(qint64 pid)
{
    QList<qint64> children;
    if (pid <= 0)
        return children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool number = false;
        const qint64 candidate = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(candidate));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold blanks, so read after its ')'.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields.at(1).toLongLong() == pid)
            children << candidate;
    }
    return children;
}

QString systemProgram(const QString& name)
{
    QString found = QStandardPaths::findExecutable(name);
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    return found;
}
