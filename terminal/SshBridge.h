#pragma once
// The transport of an SSH session. libssh owns the TCP connection (it connects and reads the
// socket itself, non-blocking); the bridge decides the order of the SSH steps the session asks
// for, waits for them, reports their results as session states and hands every failure to the
// session as an error. All calls run on the session's thread and block it while libssh waits.

#include "services/Orsk.h"
#include "terminal/SshAlgorithms.h"
#include "terminal/SuperBridge.h"

#include <QStringList>
#include <QVariant>

#include <chrono>
#include <functional>
#include <memory>

class QSocketNotifier;
struct ssh_session_struct;
class SshChannel;
class SshClient;
struct SshFailure;

class SshBridge : public SuperBridge
{
    Q_OBJECT
public:
    // sshFolder: where "known_hosts" lives.
    SshBridge(QObject* owner, const QString& sshFolder);
    ~SshBridge() override;

    // Starts connecting; the handshake runs from the event loop and ends with attached or error.
    void open(const QString& target, quint16 port) override;
    void close() override;
    QString peerAddress() override;
    QString peerName() override;
    int errorCode() override;
    QByteArray errorString() override;
    // Standard output and standard error as they come, in chunks of at most 4096 bytes each.
    QByteArray readAll() override;
    // "session.tcpLowDelay", "session.tcpKeepAlive" (socket options) and "session.user".
    void setOption(const QByteArray& name, const QVariant& value) override;
    qint64 write(const QByteArray& bytes) override;

    // Authentication; each gives an Orsk::SessionAuthState, or the pending prompts (a string
    // list), or, after none authentication, the methods the server accepts. A user name is
    // taken once per connection. While the host key check says Changed or Mismatched and no
    // new key was recorded, each answers AuthError without sending anything.
    QVariant authNone(const QByteArray& user);
    QVariant authInteractive(const QList<QByteArray>& answers, const QByteArray& user);
    QVariant authPassword(const QByteArray& password, const QByteArray& user);
    QString interactiveInstruction();
    QString interactiveName();

    // Sha1 and Md5: lower-case hexadecimal pairs joined by colons; Sha256: "SHA256:" and
    // unpadded Base64.
    QByteArray fingerprint(Orsk::FingerprintType type);
    // The SHA-256 fingerprint of the key known_hosts holds for this host (the one a new key
    // would replace); empty when none is recorded.
    QByteArray knownFingerprint();
    // An Orsk::SessionServer value, reported with HostVerified.
    int verifyKnownHost();
    // The same check without a report; -1 when it fails.
    int knownHostState();
    // Records the server's key: 0 done, 1 already known; a failed check (-1) changes nothing.
    int writeKnownHost();

    void openShell(const QByteArray& term, int rows, int columns);
    bool changePtySize(int rows, int columns);
    QByteArray opensshVersion();
    QByteArray serverBanner();
    // 1: the port; any other libssh option number: that option's text.
    QByteArray optionText(int which);
    // Sends an SSH ignore message; false (nothing sent) before the handshake is done.
    bool sendIgnore();

    QString sshFolder() const { return folder; }
    // Preference orders for the next connection (see SshAlgorithms).
    void setAlgorithmOrders(const SshAlgorithmOrders& orders) { algorithmOrders = orders; }
    // How long one step (the handshake, a login, opening the shell) waits for a silent server
    // before the connection ends with a time-out; about a minute unless a test shortens it.
    static void setStepLimit(std::chrono::milliseconds limit);

private:
    static std::chrono::milliseconds& stepLimit();
    int retrySshCall(const std::function<int()>& call, int againValue);
    void startSession(const QString& host, quint16 port);
    // How far libssh's handshake has come (a ConnectStep).
    static int handshakeStep(ssh_session_struct* session);
    // Connected, and not logged in yet.
    bool loginUnderWay() const;
    // The socket became readable while the login waits for the user: reads what the server sent
    // and ends the connection when the server ended it.
    void watchLogin();
    // reason: why the connection ended, for the line the session shows (empty: this side ended it).
    void endSession(const QString& reason = QString());
    // The remote shell ended: the connection closes with the shell's exit status as the reason.
    void shellEnded();
    // Ends the shell on the next turn, once however often its end is seen.
    void scheduleShellEnd();
    void handleFailure(const SshFailure& failure);
    void setUser(const QByteArray& user);
    int checkServer();
    bool hostKeyRejected();
    int kbdintExchange();
    // Runs a login step unless the host key was refused; failures become AuthError.
    QVariant authenticate(const std::function<QVariant(ssh_session_struct*)>& step);
    // The step's answer as an auth state; success reports HostAuthed.
    QVariant authResult(int answer);
    void applySocketOptions();
    void announceData();
    void closeChannel();

    bool handshakeDone() const;
    QByteArray knownHostsName() const;

    QString folder;
    SshAlgorithmOrders algorithmOrders;
    std::unique_ptr<SshClient> client;
    std::unique_ptr<SshChannel> channel;
    QSocketNotifier* notifier = nullptr;
    bool dataAnnounced = false;
    bool shellEndScheduled = false;
    bool statusWaitStarted = false; // the output ended; the exit status is awaited
    int lowDelay = 1;
    int keepAlive = 0;
    QString host;
};
