/*
 * Sets up a throwaway sshd account, keys and PAM stack in a temporary folder, then runs sshd over
 * them in private namespaces. start prepares once and launches; restart stops the server and
 * launches again, keeping port, password and keys. The configuration is rewritten at each launch
 * from the current settings. Failing steps return false up the chain, and m_log gathers sshd's
 * standard error from launch to launch.
 */
#include "OpenSshServer.h"

#include "FreePort.h"
#include "PrivateNamespace.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSet>

#include <chrono>
#include <memory>

#include <crypt.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Password and keyboard-interactive logins check the namespace's shadow file; sessions open
// with nothing recorded or changed.
const char* const PamStack = "auth required pam_unix.so\n"
                             "account required pam_unix.so\n"
                             "session required pam_permit.so\n"
                             "password required pam_deny.so\n";

bool run(const QString& program, const QStringList& arguments, QString& why)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted()) {
        why = program + " did not start";
        return false;
    }
    // The tool sees end of input at once instead of waiting for an answer nobody will type.
    process.closeWriteChannel();
    process.waitForFinished(120000);
    // The exit code means something only after a normal exit, so a crash is tested for first.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        why = program + " " + arguments.join(' ') + ": " + QString::fromLocal8Bit(process.readAllStandardError());
        return false;
    }
    return true;
}

// Truncating matters for sshd_config, which each launch writes again: a shorter text must not keep
// the tail of the longer one.
bool writeFile(const QString& path, const QByteArray& data, QFileDevice::Permissions permissions, QString& why)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size()
        || !file.setPermissions(permissions)) {
        why = "cannot write " + path + ": " + file.errorString();
        return false;
    }
    return true;
}

// A password made for this run only: letters and digits, so no shell or config quoting matters.
QByteArray randomPassword()
{
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray password;
    // sizeof counts the closing NUL, 63 in all, so bounded(62) yields 0 to 61 and the NUL is never
    // picked.
    for (int i = 0; i < 24; ++i)
        password += alphabet[QRandomGenerator::system()->bounded(int(sizeof alphabet - 1))];
    return password;
}

// The password as shadow holds it (SHA-512 crypt with a random salt); empty when it fails.
QByteArray shadowHash(const QByteArray& password)
{
    const char* setting = crypt_gensalt("$6$", 0, nullptr, 0);
    if (setting == nullptr)
        return QByteArray();
    // crypt_data is large, so it lives on the heap; make_unique also zeroes it, as crypt_r expects
    // before its first use.
    auto data = std::make_unique<crypt_data>();
    const char* hash = crypt_r(password.constData(), setting, data.get());
    // A failing crypt_r may return a token starting with '*' instead of null, so only a result
    // starting with '$' counts as a hash.
    return hash != nullptr && hash[0] == '$' ? QByteArray(hash) : QByteArray();
}

// The lines of a colon-separated database (passwd, group) without those of name, and the
// numeric IDs (third field) the others use.
QByteArray withoutEntry(const QByteArray& database, const QByteArray& name, QSet<uint>& ids)
{
    QByteArray kept;
    for (const QByteArray& line : database.split('\n')) {
        // The colon is part of the match, so "velmtest2:x:42000:" is kept and adds 42000 to ids.
        // Dropping empty pieces and ending each kept line with a newline lets the caller append an
        // entry directly.
        if (line.isEmpty() || line.startsWith(name + ':'))
            continue;
        ids.insert(line.split(':').value(2).toUInt());
        kept += line + '\n';
    }
    return kept;
}

// sshd_config reads a double-quoted path as one argument even with blanks in it. Nothing is
// escaped, so the path must not hold a double quote.
QString quoted(const QString& path)
{
    return '"' + path + '"';
}

} // namespace

OpenSshServer::OpenSshServer()
{
    m_sshd.setProcessChannelMode(QProcess::SeparateChannels);
}

OpenSshServer::~OpenSshServer()
{
    // The namespace has to end before the members go, because m_dir removes the folder whose files
    // are bound inside it.
    stop();
}

// Indexes by enum value, so the names must keep the order of HostKey. The path is that of the
// private key; ssh-keygen puts the public half beside it with ".pub" added.
QString OpenSshServer::hostKeyPath(HostKey key) const
{
    static const char* names[] = {"host_ed25519", "host_changed_ed25519", "host_rsa"};
    return m_dir.filePath(QString::fromLatin1(names[key]));
}

bool OpenSshServer::prepare(QString& why)
{
    // The flag is set only after every step below has succeeded, so a later start reuses the same
    // keys, password and port.
    if (m_prepared)
        return true;
    if (!privateNamespacesAvailable(why))
        return false;
    for (const char* tool : {"sshd", "ssh-keygen"}) {
        if (systemProgram(QString::fromLatin1(tool)).isEmpty()) {
            why = QStringLiteral("%1 is not installed (openssh-server)").arg(QLatin1String(tool));
            return false;
        }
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
    // Qt's permission flags use one hex digit each for owner, current user, group and others:
    // 0x6644 is mode 0644, and 0x7755 below is 0755. QTemporaryDir makes its folder for the owner
    // alone, so without the wider mode the test user could reach neither authorized_keys nor its
    // home.
    QFile::setPermissions(authorized, QFileDevice::Permissions(0x6644));
    QFile::setPermissions(m_dir.path(), QFileDevice::Permissions(0x7755));
    if (!prepareAccount(why))
        return false;

    // Chosen once and kept, so that after a restart with another key the client meets a changed
    // host key at the same address.
    m_port = freeLoopbackPort();
    if (m_port == 0) {
        why = "no free port";
        return false;
    }
    m_prepared = true;
    return true;
}

bool OpenSshServer::prepareAccount(QString& why)
{
    QFile passwd(QStringLiteral("/etc/passwd"));
    QFile group(QStringLiteral("/etc/group"));
    if (!passwd.open(QIODevice::ReadOnly) || !group.open(QIODevice::ReadOnly)) {
        why = "cannot read /etc/passwd or /etc/group";
        return false;
    }
    // The machine's entries stay (sshd's privilege separation user among them); the test user,
    // whatever an older run may have left under its name, gets an ID nobody else has.
    QSet<uint> used;
    QByteArray users = withoutEntry(passwd.readAll(), user(), used);
    QByteArray groups = withoutEntry(group.readAll(), user(), used);
    // One number serves as both user and group ID, so it must be free in both files: with 42000
    // and 42001 taken, the loop stops at 42002.
    uint id = 42000;
    while (used.contains(id))
        ++id;
    const QString home = m_dir.filePath(QStringLiteral("home"));
    // The path becomes a field of a passwd line, where a colon would shift the fields after it and
    // a newline would end the entry.
    if (home.contains(':') || home.contains('\n')) {
        why = "the temporary folder's path " + m_dir.path() + " cannot stand in /etc/passwd";
        return false;
    }
    // Ownership is set by number because the account exists only in the copied database, not on
    // the machine. Giving a folder away needs root, which prepare has checked by now.
    if (!QDir().mkpath(home) || ::chown(QFile::encodeName(home).constData(), id, id) != 0
        || ::chmod(QFile::encodeName(home).constData(), 0700) != 0) {
        why = "cannot make the test user's home " + home;
        return false;
    }
    m_password = randomPassword();
    const QByteArray hash = shadowHash(m_password);
    if (hash.isEmpty()) {
        why = "crypt cannot hash the test password";
        return false;
    }
    const QByteArray number = QByteArray::number(id);
    // The "x" in the password field sends the check to shadow.
    users += user() + ":x:" + number + ':' + number + ":Velmora test user:" + QFile::encodeName(home) + ":/bin/sh\n";
    groups += user() + ":x:" + number + ":\n";
    // Holds the test user alone, so none of the machine's hashes are copied. The password counts
    // as changed on day 19000 and lasts 99999 days, up to day 118999, so the account check does
    // not find it expired.
    const QByteArray shadow = user() + ':' + hash + ":19000:0:99999:7:::\n";
    const auto readable = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    // These four names are the ones launch binds over their namesakes in /etc, so both places must
    // change together.
    return writeFile(m_dir.filePath(QStringLiteral("passwd")), users, readable, why)
           && writeFile(m_dir.filePath(QStringLiteral("group")), groups, readable, why)
           && writeFile(m_dir.filePath(QStringLiteral("shadow")), shadow, QFileDevice::ReadOwner | QFileDevice::WriteOwner, why)
           && QDir(m_dir.path()).mkdir(QStringLiteral("pam.d"))
           && writeFile(m_dir.filePath(QStringLiteral("pam.d/sshd")), PamStack, readable, why);
}

QStringList OpenSshServer::configLines(HostKey key) const
{
    // One switch governs both password methods; leaving keyboard-interactive on would still let
    // the password in through PAM. StrictModes is off below because sshd would otherwise check
    // owners and modes of the key file and the folders above it, which a temporary folder may not
    // pass.
    const QString passwords = m_publicKeyOnly ? QStringLiteral("no") : QStringLiteral("yes");
    return {QStringLiteral("ListenAddress 127.0.0.1"),
            QStringLiteral("Port %1").arg(m_port),
            "HostKey " + quoted(hostKeyPath(key)),
            "PidFile " + quoted(m_dir.filePath(QStringLiteral("sshd.pid"))),
            // Keyboard-interactive logins need PAM; the namespace's stack is the server's own.
            QStringLiteral("UsePAM yes"),
            "PasswordAuthentication " + passwords,
            "KbdInteractiveAuthentication " + passwords,
            QStringLiteral("PubkeyAuthentication yes"),
            "AuthorizedKeysFile " + quoted(m_dir.filePath(QStringLiteral("authorized_keys"))),
            QStringLiteral("StrictModes no"),
            QStringLiteral("UseDNS no"),
            QStringLiteral("PrintMotd no"),
            // Channel requests (window changes among them) show in the log.
            QStringLiteral("LogLevel DEBUG1"),
            "AllowUsers " + QString::fromLatin1(user())};
}

bool OpenSshServer::launch(HostKey key, QString& why)
{
    const QString config = m_dir.filePath(QStringLiteral("sshd_config"));
    QString error;
    // A test's own lines come first: sshd keeps the first value of a keyword.
    const QByteArray text = m_extraConfig + (configLines(key).join('\n') + '\n').toUtf8();
    if (!writeFile(config, text, QFileDevice::ReadOwner | QFileDevice::WriteOwner, error)) {
        why = error;
        return false;
    }
    // A "Server listening" left from the previous run would end the wait below before the new
    // server is up.
    m_log.clear();
    // The namespace's user database holds the test user, its PAM stack is the server's own, and
    // sshd's privilege separation folder is made in its empty /run.
    QList<QPair<QString, QString>> binds;
    for (const char* file : {"passwd", "group", "shadow", "pam.d"})
        binds.append({m_dir.filePath(QLatin1String(file)), QStringLiteral("/etc/") + QLatin1String(file)});
    // The shell takes sshd's path as $0 and the rest as "$@", and exec keeps the process ID, so
    // sshd stays the namespace's first process, the one listenerPid finds. -D keeps it in the
    // foreground, since its exit would end the namespace; -e sends its log to standard error,
    // where m_log is read from.
    startInPrivateNamespaces(m_sshd,
                             {"/bin/sh", "-c", "mkdir -m 0755 /run/sshd && exec \"$0\" \"$@\"",
                              systemProgram(QStringLiteral("sshd")), "-D", "-e", "-f", config},
                             binds);
    // Success here only means the outermost program runs. A mount, mkdir or sshd that fails later
    // shows as the process ending in the loop below.
    if (!m_sshd.waitForStarted()) {
        why = "the server's namespace did not start";
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Searches the whole gathered log, so the phrase is found even when it arrives split over two
    // reads.
    while (!m_log.contains("Server listening")) {
        if (m_sshd.state() == QProcess::NotRunning || std::chrono::steady_clock::now() > deadline) {
            m_log += m_sshd.readAllStandardError();
            why = "sshd did not listen within a minute: " + QString::fromLocal8Bit(m_log);
            stop();
            return false;
        }
        // Waits at most 50 ms a round, which keeps the exit and deadline checks frequent and lets
        // QProcess collect output without an event loop.
        m_sshd.waitForReadyRead(50);
        m_log += m_sshd.readAllStandardError();
    }
    return true;
}

bool OpenSshServer::start(QString& why, HostKey key)
{
    return prepare(why) && launch(key, why);
}

// Skips prepare, so a successful start must have come before. Open connections end with the old
// server.
bool OpenSshServer::restart(HostKey key, QString& why)
{
    stop();
    return launch(key, why);
}

// Does nothing to a server that is not running, so repeated calls are fine. The last output is
// read after the end and stays available through log until the next launch.
void OpenSshServer::stop()
{
    stopPrivateNamespaces(m_sshd);
    m_log += m_sshd.readAllStandardError();
}

// The ID is the one seen outside the namespace, so this process can use it with kill and /proc.
qint64 OpenSshServer::listenerPid() const
{
    return namespaceFirstProcess(m_sshd);
}

// Reaches only the processes present at the time of the call; a connection accepted later is not
// paused.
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
    const qint64 listener = listenerPid();
    if (listener <= 0)
        return;
    // Every process below the listening server: the per-connection server and its helpers.
    QList<qint64> below = childProcesses(listener);
    // The list grows while the index walks it, which covers all depths: with 101 below the
    // listener and 102 below 101, the first round appends 102 and the second finds nothing more.
    for (int i = 0; i < below.size(); ++i)
        below += childProcesses(below.at(i));
    // Signals go out only once the list is complete, because killing a parent earlier would give
    // its children a new parent and hide them from the search.
    for (qint64 pid : below)
        ::kill(pid_t(pid), signal);
}

// Adds what QProcess has already taken in and does not wait, so a caller looking for a late line
// has to ask again while events are processed.
QByteArray OpenSshServer::log()
{
    m_log += m_sshd.readAllStandardError();
    return m_log;
}
