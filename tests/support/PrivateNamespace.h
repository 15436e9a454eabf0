#pragma once
// Runs a test's server (sshd, a Telnet daemon) in mount and PID namespaces of its own, so that it
// leaves the machine as it found it: /run and /var/log are empty there (login records included:
// utmp, wtmp, btmp and lastlog start empty and vanish with the namespace), chosen files of the
// test's own cover the machine's (a user database with a test user), and every process of the
// namespace ends with its first one. Needs root.

#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QStringList>

// Whether servers can run in private namespaces here; why not when they cannot.
bool privateNamespacesAvailable(QString& why);

// Starts command in process inside new namespaces, where each bind's first path covers its second
// (after /run and /var/log are made empty). Should this test process end first, the namespace ends
// with it.
void startInPrivateNamespaces(QProcess& process, const QStringList& command,
                              const QList<QPair<QString, QString>>& binds = {});

// The command's process (the first of its namespace); 0 when it does not run.
qint64 namespaceFirstProcess(const QProcess& process);

// Ends every process of the namespace and waits until they are gone.
void stopPrivateNamespaces(QProcess& process);

// The processes whose parent is pid.
QList<qint64> childProcesses(qint64 pid);

// The path of a program found in PATH or the system's sbin folders; empty when none.
QString systemProgram(const QString& name);
