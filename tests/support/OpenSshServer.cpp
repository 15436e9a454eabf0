#include "OpenSshServer.h"

#include "FreePort.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <chrono>

#include <signal.h>
#include <unistd.h>

namespace {

bool run(const QString& program, const QStringList& arguments, QString& why, const QByteArray& input = QByteArray())
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted()) {
        why = program + " did not start";
        return false;
    }
    if (!input.isEmpty())
        process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(60000);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        why = program + " " + arguments.join(' ') + ": " + QString::fromLocal8Bit(process.readAllStandardError());
        return false;
    }
    return true;
}

QString sshdPath()
{
    QString found = QStandardPaths::findExecutable(QStringLiteral("sshd"));
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(QStringLiteral("sshd"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    return found;
}

} // namespace

OpenSshServer::OpenSshServer()
{
    m_sshd.setProcessChannelMode(QProcess::SeparateChannels);
}

OpenSshServer::~OpenSshServer()
{
    stop();
}

QString OpenSshServer::hostKeyPath(HostKey key) const
{
    static const char* names[] = {"host_ed25519", "host_changed_ed25519", "host_rsa"};
    return m_dir.filePath(QString::fromLatin1(names[key]));
}

bool OpenSshServer::prepare(QString& why)
{
    if (m_prepared)
        return true;
    if (geteuid() != 0) {
        why = "the SSH tests make a local test user and so need root";
        return false;
    }
    if (sshdPath().isEmpty() || QStandardPaths::findExecutable(QStringLiteral("ssh-keygen")).isEmpty()) {
        why = "sshd or ssh-keygen is not installed (openssh-server)";
        return false;
    }
    if (!m_dir.isValid()) {
        why = "no temporary folder";
        return false;
    }
    const QStringList keys[] = {{"-t", "ed25519", "-f", hostKeyPath(Normal)},
                                {"-t", "ed25519", "-f", hostKeyPath(Changed)},
                                {"-t", "rsa", "-b", "2048", "-f", hostKeyPath(Rsa)},
                                {"-t", "ed25519", "-f", clientKeyPath()}};
    for (const QStringList& key : keys)
        if (!run(QStringLiteral("ssh-keygen"), QStringList{"-q", "-N", ""} + key, why))
            return false;
    // The server reads authorized keys as the test user.
    const QString authorized = m_dir.filePath(QStringLiteral("authorized_keys"));
    QFile::copy(clientKeyPath() + ".pub", authorized);
    QFile::setPermissions(authorized, QFileDevice::Permissions(0x6644));
    QFile::setPermissions(m_dir.path(), QFileDevice::Permissions(0x7755));

    // Test processes run side by side (ctest -j) and share the user: one password for all, and
    // the user database may be locked by a neighbour for a moment.
    m_password = "velm-loopback-test";
    const QString name = QString::fromLatin1(user());
    bool ready = false;
    for (int attempt = 0; attempt < 50 && !ready; ++attempt) {
        QString ignored;
        if (!run(QStringLiteral("id"), {name}, ignored))
            run(QStringLiteral("useradd"), {"-m", "-s", "/bin/sh", name}, why);
        ready = run(QStringLiteral("chpasswd"), {}, why, user() + ":" + m_password + "\n");
        if (!ready)
            QThread::msleep(100);
    }
    if (!ready)
        return false;
    QDir().mkpath(QStringLiteral("/run/sshd"));

    m_port = freeLoopbackPort();
    if (m_port == 0) {
        why = "no free port";
        return false;
    }
    m_prepared = true;
    return true;
}

bool OpenSshServer::launch(HostKey key, QString& why)
{
    const QString config = m_dir.filePath(QStringLiteral("sshd_config"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        why = "cannot write " + config;
        return false;
    }
    file.write(m_extraConfig);
    file.write(QStringLiteral("ListenAddress 127.0.0.1\n"
                              "Port %1\n"
                              "HostKey %2\n"
                              "PidFile %3/sshd.pid\n"
                              "UsePAM yes\n"
                              "PasswordAuthentication %5\n"
                              "KbdInteractiveAuthentication %5\n"
                              "PubkeyAuthentication yes\n"
                              "AuthorizedKeysFile %3/authorized_keys\n"
                              "StrictModes no\n"
                              "UseDNS no\n"
                              "PrintMotd no\n"
                              // Channel requests (window changes among them) show in the log.
                              "LogLevel DEBUG1\n"
                              "AllowUsers %4\n")
                   .arg(m_port)
                   .arg(hostKeyPath(key), m_dir.path(), QString::fromLatin1(user()),
                        m_publicKeyOnly ? QStringLiteral("no") : QStringLiteral("yes"))
                   .toUtf8());
    file.close();
    m_log.clear();
    m_sshd.start(sshdPath(), {"-D", "-e", "-f", config});
    if (!m_sshd.waitForStarted()) {
        why = "sshd did not start";
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!m_log.contains("Server listening")) {
        if (m_sshd.state() == QProcess::NotRunning || std::chrono::steady_clock::now() > deadline) {
            m_log += m_sshd.readAllStandardError();
            why = "sshd did not listen: " + QString::fromLocal8Bit(m_log);
            return false;
        }
        m_sshd.waitForReadyRead(50);
        m_log += m_sshd.readAllStandardError();
    }
    return true;
}

bool OpenSshServer::start(QString& why, HostKey key)
{
    return prepare(why) && launch(key, why);
}

bool OpenSshServer::restart(HostKey key, QString& why)
{
    stop();
    return launch(key, why);
}

void OpenSshServer::stop()
{
    if (m_sshd.state() == QProcess::NotRunning)
        return;
    m_sshd.terminate();
    if (!m_sshd.waitForFinished(5000))
        m_sshd.kill();
    m_sshd.waitForFinished();
    m_log += m_sshd.readAllStandardError();
}

void OpenSshServer::pauseConnections(bool paused)
{
    signalConnections(paused ? SIGSTOP : SIGCONT);
}

void OpenSshServer::dropConnections()
{
    signalConnections(SIGKILL);
}

void OpenSshServer::signalConnections(int signal)
{
    // Every process below the listening server: the per-connection server and its helpers.
    QList<qint64> parents{m_sshd.processId()};
    QList<qint64> below;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (int i = 0; i < parents.size(); ++i) {
        for (const QString& entry : entries) {
            bool number = false;
            const qint64 pid = entry.toLongLong(&number);
            if (!number)
                continue;
            QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            // "pid (name) state ppid ...": the name may hold blanks, so read after its ')'.
            const QByteArray line = stat.readAll();
            const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
            if (fields.size() > 1 && fields.at(1).toLongLong() == parents.at(i) && !parents.contains(pid)) {
                parents << pid;
                below << pid;
            }
        }
    }
    for (qint64 pid : below)
        ::kill(pid_t(pid), signal);
}

QByteArray OpenSshServer::log()
{
    m_log += m_sshd.readAllStandardError();
    return m_log;
}
