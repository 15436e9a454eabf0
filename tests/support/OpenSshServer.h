#pragma once
// A real OpenSSH server on 127.0.0.1 for tests and benchmarks: its own host keys (the normal
// ed25519 key, a second ed25519 key and an rsa key to swap in), a temporary configuration with
// password, keyboard-interactive and public-key login for one test user, and a client key the
// OpenSSH client may log in with.
//
// The machine is left as it was: the server runs in private mount and PID namespaces where
// copies of the user database that add the test user (with a password made for this run), a
// PAM stack of its own and empty login records cover the machine's, so no account is added,
// no password set and no login recorded; every process of the server ends with it. Making the
// namespaces needs root; start says why when it cannot run here.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class OpenSshServer
{
public:
    enum HostKey { Normal, Changed, Rsa };

    OpenSshServer();
    ~OpenSshServer();

    // Starts the server with the given host key; false and why when it cannot run here.
    bool start(QString& why, HostKey key = Normal);
    // Before start: the server takes public keys only (no password, no keyboard-interactive).
    void acceptPublicKeyOnly() { m_publicKeyOnly = true; }
    // Before start: sshd_config lines ("MaxAuthTries 2\n") put ahead of the test's own, so that
    // they take the place of its settings (sshd keeps the first value of a keyword).
    void addConfigLines(const QByteArray& lines)
    {
        m_extraConfig += lines;
        if (!m_extraConfig.endsWith('\n'))
            m_extraConfig += '\n';
    }
    // Stops (SIGSTOP) or resumes (SIGCONT) the processes that serve connections, so that a
    // client waits for a server that no longer answers; the listening server is left alone.
    void pauseConnections(bool paused);
    // Kills the processes that serve connections: every client's connection drops.
    void dropConnections();
    // The same port with another host key.
    bool restart(HostKey key, QString& why);
    // Ends the server with every process it started (connections and their shells).
    void stop();

    quint16 port() const { return m_port; }
    static QByteArray user() { return QByteArrayLiteral("velmtest"); }
    QByteArray password() const { return m_password; }
    // The public key file of a host key (for fingerprints as OpenSSH computes them).
    QString hostKeyPath(HostKey key) const;
    QString clientKeyPath() const { return m_dir.filePath(QStringLiteral("client_ed25519")); }
    QString folder() const { return m_dir.path(); }
    // What the server logged so far (login results come a moment after the client sees them).
    QByteArray log();

private:
    bool prepare(QString& why);
    bool prepareAccount(QString& why);
    bool launch(HostKey key, QString& why);
    QStringList configLines(HostKey key) const;
    // The listening server: the first process of its PID namespace (0 when not running).
    qint64 listenerPid() const;
    // Sends signal to every process below the listening server.
    void signalConnections(int signal);

    QTemporaryDir m_dir;
    QProcess m_sshd; // unshare, whose only child is the listening server
    QByteArray m_log;
    QByteArray m_password;
    quint16 m_port = 0;
    bool m_prepared = false;
    bool m_publicKeyOnly = false;
    QByteArray m_extraConfig;
};
