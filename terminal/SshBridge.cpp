#include "terminal/SshBridge.h"

#include "terminal/KnownHosts.h"
#include "terminal/SshAlgorithms.h"
#include "terminal/SshClient.h"

#include <QDir>
#include <QHostAddress>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <chrono>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

namespace {

// libssh's "try again" answers: connection and channel calls, and authentication calls.
constexpr int kAgain = SSH_AGAIN;
constexpr int kAuthAgain = SSH_AUTH_AGAIN;

int mapAuthResult(int answer)
{
    switch (answer) {
    case SSH_AUTH_SUCCESS: return Orsk::AuthSuccess;
    case SSH_AUTH_DENIED: return Orsk::AuthDenied;
    case SSH_AUTH_PARTIAL: return Orsk::AuthPartial;
    case SSH_AUTH_AGAIN: return Orsk::AuthAgain;
    default: return Orsk::AuthError;
    }
}

QStringList acceptedMethods(int mask)
{
    QStringList names;
    if (mask & SSH_AUTH_METHOD_PASSWORD)
        names << QStringLiteral("Password");
    if (mask & SSH_AUTH_METHOD_PUBLICKEY)
        names << QStringLiteral("Public Key");
    if (mask & SSH_AUTH_METHOD_HOSTBASED)
        names << QStringLiteral("Host Based");
    if (mask & SSH_AUTH_METHOD_INTERACTIVE)
        names << QStringLiteral("Keyboard Interactive");
    if (mask & SSH_AUTH_METHOD_GSSAPI_MIC)
        names << QStringLiteral("Gssapi With Mic");
    return names;
}

bool isDisconnect(const QByteArray& message)
{
    return message.contains("SSH_MSG_DISCONNECT") || message.contains("disconnected")
        || (message.contains("closed") && !message.contains("not closed"));
}

ssh_session requireSession(const std::unique_ptr<SshClient>& client)
{
    if (!client || client->session == nullptr)
        throw SshFailure{-1, QByteArrayLiteral("Not connected.")};
    return client->session;
}

// Sha1 and Md5 as colon-joined hexadecimal pairs, Sha256 as "SHA256:" and unpadded Base64;
// empty when the key cannot be hashed.
QByteArray keyFingerprint(ssh_key key, Orsk::FingerprintType type)
{
    const ssh_publickey_hash_type hashType = type == Orsk::Sha1 ? SSH_PUBLICKEY_HASH_SHA1
        : type == Orsk::Sha256                                  ? SSH_PUBLICKEY_HASH_SHA256
                                                                : SSH_PUBLICKEY_HASH_MD5;
    unsigned char* hash = nullptr;
    size_t length = 0;
    if (ssh_get_publickey_hash(key, hashType, &hash, &length) != SSH_OK)
        return QByteArray();
    const QByteArray bytes(reinterpret_cast<const char*>(hash), int(length));
    ssh_clean_pubkey_hash(&hash);
    return type == Orsk::Sha256 ? "SHA256:" + bytes.toBase64(QByteArray::OmitTrailingEquals) : bytes.toHex(':');
}

} // namespace

SshBridge::SshBridge(QObject* owner, const QString& sshFolder) : SuperBridge(owner), folder(sshFolder) {}

SshBridge::~SshBridge()
{
    close();
}

void SshBridge::open(const QString& target, quint16 port)
{
    host = target;
    // From the event loop, so that the caller's open returns before the handshake blocks.
    QMetaObject::invokeMethod(this, [this, target, port] { startSession(target, port); }, Qt::QueuedConnection);
}

void SshBridge::close()
{
    closeChannel();
    endSession();
    setState(Orsk::Unconnected);
    emit detached();
}

void SshBridge::closeChannel()
{
    if (notifier != nullptr)
        notifier->setEnabled(false);
    channel.reset();
    shellEndScheduled = false;
    statusWaitStarted = false;
}

void SshBridge::scheduleShellEnd()
{
    if (shellEndScheduled)
        return;
    shellEndScheduled = true;
    QMetaObject::invokeMethod(this, &SshBridge::shellEnded, Qt::QueuedConnection);
}

QString SshBridge::peerAddress()
{
    const int fd = client ? ssh_get_fd(client->session) : -1;
    if (fd < 0)
        return QString();
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return QString();
    return QHostAddress(reinterpret_cast<sockaddr*>(&address)).toString();
}

QString SshBridge::peerName() { return host; }

// libssh owns the socket, so its errors are the socket's too.
int SshBridge::errorCode()
{
    return client && client->session != nullptr ? ssh_get_error_code(client->session) : 0;
}

QByteArray SshBridge::errorString()
{
    return client && client->session != nullptr ? QByteArray(ssh_get_error(client->session)) : QByteArray();
}

std::chrono::milliseconds& SshBridge::stepLimit()
{
    // About a minute (600 waits of 100 ms); every wait ends early when the server sends
    // something, so the limit is kept as a time.
    static std::chrono::milliseconds limit{60000};
    return limit;
}

void SshBridge::setStepLimit(std::chrono::milliseconds limit) { stepLimit() = limit; }

int SshBridge::retrySshCall(const std::function<int()>& call, int againValue)
{
    const auto deadline = std::chrono::steady_clock::now() + stepLimit();
    bool called = false;
    for (int attempt = 0;; ++attempt) {
        if (QThread::currentThread()->isInterruptionRequested())
            break;
        if (attempt > 0) {
            if (std::chrono::steady_clock::now() >= deadline)
                break;
            pollfd watched{client ? ssh_get_fd(client->session) : -1, POLLIN, 0};
            if (client && (ssh_get_poll_flags(client->session) & SSH_WRITE_PENDING) != 0)
                watched.events |= POLLOUT;
            ::poll(&watched, 1, 100);
        }
        const int answer = call();
        called = true;
        if (answer != againValue)
            return answer;
        // A connection the server closed (or told why it ends) may keep answering "try again".
        if (client && client->session != nullptr && SshFailure::connectionLost(client->session))
            throw SshFailure::of(client->session);
    }
    if (!called)
        return -1;
    throw SshFailure{-1, QByteArrayLiteral(QT_TR_NOOP("Time out, please try again.")), true};
}

void SshBridge::startSession(const QString& target, quint16 port)
{
    try {
        endSession();
        // Reported first, so that a failure of any step below ends the attempt visibly.
        setState(Orsk::Connecting);
        client = std::make_unique<SshClient>();
        ssh_session session = client->session;
        if (session == nullptr)
            throw SshFailure{-1, QByteArrayLiteral(QT_TR_NOOP("Session init failed."))};
        const QByteArray hostBytes = target.toUtf8();
        const unsigned int portNumber = port;
        const QByteArray folderBytes = QDir::cleanPath(folder).toUtf8();
        const QByteArray knownHosts = QDir(folder).filePath(QStringLiteral("known_hosts")).toUtf8();
        if (ssh_options_set(session, SSH_OPTIONS_HOST, hostBytes.constData()) < 0
            || ssh_options_set(session, SSH_OPTIONS_PORT, &portNumber) < 0
            || ssh_options_set(session, SSH_OPTIONS_SSH_DIR, folderBytes.constData()) < 0
            || ssh_options_set(session, SSH_OPTIONS_KNOWNHOSTS, knownHosts.constData()) < 0)
            throw SshFailure::of(session);
        SshAlgorithms::apply(session, algorithmOrders);
        ssh_set_blocking(session, 0);

        int step = TcpConnecting;
        emit stepReached(step);
        auto connectStep = [this, session, &step] {
            const int answer = ssh_connect(session);
            const int reached = handshakeStep(session);
            if (reached > step)
                emit stepReached(step = reached);
            return answer;
        };
        if (retrySshCall(connectStep, kAgain) == SSH_ERROR)
            throw SshFailure::of(session);
        setState(Orsk::Connected);
        applySocketOptions();

        delete notifier;
        // Until the login is done, it watches for the server ending it; then, while a shell
        // channel is open, for the shell's data.
        notifier = new QSocketNotifier(ssh_get_fd(session), QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, [this] {
            if (channel && (state() == Orsk::HostAuthed || state() == Orsk::ShellOpened))
                announceData();
            else if (!channel && loginUnderWay())
                watchLogin();
            else
                notifier->setEnabled(false);
        });
        emit attached();
    } catch (SshFailure failure) {
        // A connection that never came up is not left looking as if it were still coming.
        failure.ends = true;
        handleFailure(failure);
    }
}

int SshBridge::handshakeStep(ssh_session_struct* session)
{
    if (ssh_get_serverbanner(session) != nullptr)
        return ExchangingKeys;
    const int fd = ssh_get_fd(session);
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    // A socket whose connection is still being made has no peer yet.
    if (fd >= 0 && getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        return AwaitingGreeting;
    return TcpConnecting;
}

bool SshBridge::loginUnderWay() const
{
    switch (state()) {
    case Orsk::Connected:
    case Orsk::HostVerified:
    case Orsk::HostAuthing: return true;
    default: return false;
    }
}

void SshBridge::watchLogin()
{
    // Between the login's steps nothing is asked of the server, so whatever it sends now is its
    // end: a disconnect with its reason (too many failures, its login time-out) or the closed
    // socket. libssh reads it here, in one pass that does not wait.
    ssh_session session = client->session;
    bool read = false;
    if (ssh_event event = ssh_event_new()) {
        if (ssh_event_add_session(event, session) == SSH_OK) {
            ssh_event_dopoll(event, 0);
            ssh_event_remove_session(event, session);
            read = true;
        }
        ssh_event_free(event);
    }
    if (!read) {
        // Unread, the socket would wake the notifier again at once: the next step finds the end.
        notifier->setEnabled(false);
        return;
    }
    if (SshFailure::connectionLost(session)) {
        handleFailure(SshFailure::of(session));
        return;
    }
    // Anything else (a message libssh handles by itself) leaves the login as it was; a socket
    // that stays readable without libssh taking anything from it is its end as well.
    char byte = 0;
    const ssize_t peeked = ::recv(ssh_get_fd(session), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (peeked == 0 || (peeked < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
        handleFailure({-1, SshFailure::serverEndText(QByteArray()), true});
}

void SshBridge::shellEnded()
{
    QString reason = tr("the remote shell ended");
    if (channel) {
        // The server sends the status with the channel's end, right after the end of its output.
        const int status = ssh_channel_get_exit_status(channel->channel);
        if (status >= 0)
            reason = tr("exit status %1").arg(status);
    }
    closeChannel();
    endSession(reason);
    setState(Orsk::Unconnected, reason);
    emit detached();
}

void SshBridge::endSession(const QString& reason)
{
    if (!client)
        return;
    setState(Orsk::Closing);
    channel.reset(); // a channel never outlives its connection
    if (notifier != nullptr) {
        // The end may be found by the notifier's own handler, which it must survive.
        notifier->setEnabled(false);
        notifier->deleteLater();
        notifier = nullptr;
    }
    dataAnnounced = false;
    client.reset();
    setState(Orsk::Unconnected, reason);
}

void SshBridge::handleFailure(const SshFailure& failure)
{
    const QString text = tr(failure.message.constData());
    emit error(failure.code, text);
    if (!failure.ends && !isDisconnect(failure.message))
        return;
    // The connection is over: it ends once, with the failure as the reason, and nothing reads
    // or writes it any more. A stop asked for by the view ends it with the view's own reason.
    if (notifier != nullptr)
        notifier->setEnabled(false);
    if (QThread::currentThread()->isInterruptionRequested())
        return;
    closeChannel();
    endSession(text);
    setState(Orsk::Unconnected, text);
    emit detached();
}

void SshBridge::applySocketOptions()
{
    const int fd = client ? ssh_get_fd(client->session) : -1;
    if (fd < 0)
        return;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &lowDelay, sizeof lowDelay);
    ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &keepAlive, sizeof keepAlive);
}

void SshBridge::setOption(const QByteArray& name, const QVariant& value)
{
    if (name == "session.tcpLowDelay") {
        lowDelay = value.toInt();
        applySocketOptions();
    } else if (name == "session.tcpKeepAlive") {
        keepAlive = value.toInt();
        applySocketOptions();
    } else if (name == "session.user" && client) {
        try {
            setUser(value.toByteArray());
        } catch (const SshFailure& failure) {
            handleFailure(failure);
        }
    }
}

void SshBridge::setUser(const QByteArray& user)
{
    if (!client->user.isEmpty() || user.isEmpty())
        return;
    client->user = user;
    if (ssh_options_set(client->session, SSH_OPTIONS_USER, user.constData()) < 0)
        throw SshFailure::of(client->session);
}

int SshBridge::checkServer()
{
    if (!client || client->session == nullptr)
        return Orsk::ServerUnknown;
    switch (ssh_session_is_known_server(client->session)) {
    case SSH_KNOWN_HOSTS_OK: return Orsk::ServerKnown;
    case SSH_KNOWN_HOSTS_CHANGED: return Orsk::ServerChanged;
    case SSH_KNOWN_HOSTS_OTHER: return Orsk::ServerMismatched;
    case SSH_KNOWN_HOSTS_ERROR: throw SshFailure::of(client->session);
    default: return Orsk::ServerUnknown;
    }
}

bool SshBridge::hostKeyRejected()
{
    int checked = Orsk::ServerUnknown;
    try {
        checked = checkServer();
    } catch (const SshFailure&) {
        return false; // an unreadable file is no evidence of a changed key
    }
    if (checked != Orsk::ServerChanged && checked != Orsk::ServerMismatched)
        return false;
    handleFailure({-1, QByteArrayLiteral(QT_TR_NOOP("The server's host key differs from the recorded one; accept the new key first."))});
    return true;
}

QVariant SshBridge::authenticate(const std::function<QVariant(ssh_session_struct*)>& step)
{
    try {
        ssh_session session = requireSession(client);
        if (!hostKeyRejected())
            return step(session);
    } catch (const SshFailure& failure) {
        handleFailure(failure);
    }
    return int(Orsk::AuthError);
}

QVariant SshBridge::authResult(int answer)
{
    if (answer == SSH_AUTH_SUCCESS)
        setState(Orsk::HostAuthed, QString());
    return mapAuthResult(answer);
}

QVariant SshBridge::authNone(const QByteArray& user)
{
    return authenticate([&](ssh_session session) -> QVariant {
        setUser(user);
        const int answer = retrySshCall([session] { return ssh_userauth_none(session, nullptr); }, kAuthAgain);
        if (answer == SSH_AUTH_ERROR)
            throw SshFailure::of(session);
        const QStringList methods = answer == SSH_AUTH_SUCCESS ? QStringList() : acceptedMethods(ssh_userauth_list(session, nullptr));
        if (methods.isEmpty())
            return authResult(answer);
        setState(Orsk::HostAuthing, methods);
        return methods;
    });
}

int SshBridge::kbdintExchange()
{
    ssh_session session = client->session;
    auto exchange = [this, session] {
        const int answer = retrySshCall([session] { return ssh_userauth_kbdint(session, nullptr, nullptr); }, kAuthAgain);
        if (answer == SSH_AUTH_ERROR)
            throw SshFailure::of(session);
        return answer;
    };
    int answer = exchange();
    while (answer == SSH_AUTH_INFO) {
        const int count = ssh_userauth_kbdint_getnprompts(session);
        for (int i = 0; i < count; ++i)
            client->prompts << QString::fromUtf8(ssh_userauth_kbdint_getprompt(session, unsigned(i), nullptr));
        if (!client->prompts.isEmpty())
            break;
        answer = exchange(); // a round without prompts (an instruction only) is answered by asking again
    }
    return answer;
}

QVariant SshBridge::authInteractive(const QList<QByteArray>& answers, const QByteArray& user)
{
    return authenticate([&](ssh_session session) -> QVariant {
        int answer = SSH_AUTH_INFO;
        if (client->prompts.isEmpty()) {
            setUser(user);
            answer = kbdintExchange();
        } else if (answers.size() >= client->prompts.size()) {
            bool accepted = true;
            for (int i = 0; i < client->prompts.size() && accepted; ++i)
                accepted = ssh_userauth_kbdint_setanswer(session, unsigned(i), answers.at(i).constData()) >= 0;
            if (accepted) {
                client->prompts.clear();
                answer = kbdintExchange();
            }
        }
        // With fewer answers than prompts nothing was sent: the same prompts come back.
        if (!client->prompts.isEmpty())
            return client->prompts;
        return authResult(answer);
    });
}

QVariant SshBridge::authPassword(const QByteArray& password, const QByteArray& user)
{
    return authenticate([&](ssh_session session) -> QVariant {
        setUser(user);
        const int answer = retrySshCall(
            [session, password] { return ssh_userauth_password(session, nullptr, password.constData()); }, kAuthAgain);
        if (answer == SSH_AUTH_ERROR)
            throw SshFailure::of(session);
        return authResult(answer);
    });
}

QString SshBridge::interactiveInstruction()
{
    if (!client || client->session == nullptr)
        return QString();
    return QString::fromUtf8(ssh_userauth_kbdint_getinstruction(client->session));
}

QString SshBridge::interactiveName()
{
    if (!client || client->session == nullptr)
        return QString();
    return QString::fromUtf8(ssh_userauth_kbdint_getname(client->session));
}

QByteArray SshBridge::fingerprint(Orsk::FingerprintType type)
{
    QByteArray text;
    if (client && client->session != nullptr) {
        ssh_key key = nullptr;
        if (ssh_get_server_publickey(client->session, &key) == SSH_OK) {
            text = keyFingerprint(key, type);
            ssh_key_free(key);
        }
    }
    if (text.isEmpty())
        handleFailure({-1, QByteArrayLiteral(QT_TR_NOOP("Failed to get public key from server."))});
    return text;
}

QByteArray SshBridge::knownFingerprint()
{
    if (!client || client->session == nullptr)
        return QByteArray();
    QFile file(QDir(folder).filePath(QStringLiteral("known_hosts")));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    const QList<QByteArray> fields = KnownHosts::firstKeyOf(file.readAll(), knownHostsName()).split(' ');
    if (fields.size() != 2)
        return QByteArray();
    QByteArray text;
    ssh_key key = nullptr;
    if (ssh_pki_import_pubkey_base64(fields.at(1).constData(), ssh_key_type_from_name(fields.at(0).constData()), &key) == SSH_OK) {
        text = keyFingerprint(key, Orsk::Sha256);
        ssh_key_free(key);
    }
    return text;
}

QByteArray SshBridge::knownHostsName() const
{
    char* hostOption = nullptr;
    unsigned int port = 22;
    ssh_options_get(client->session, SSH_OPTIONS_HOST, &hostOption);
    ssh_options_get_port(client->session, &port);
    const QByteArray name = KnownHosts::hostName(QByteArray(hostOption != nullptr ? hostOption : ""), int(port));
    ssh_string_free_char(hostOption);
    return name;
}

int SshBridge::verifyKnownHost()
{
    int checked = Orsk::ServerUnknown;
    try {
        checked = checkServer();
    } catch (const SshFailure& failure) {
        handleFailure(failure);
    }
    setState(Orsk::HostVerified, checked);
    return checked;
}

int SshBridge::knownHostState()
{
    try {
        return checkServer();
    } catch (const SshFailure&) {
        return -1;
    }
}

int SshBridge::writeKnownHost()
{
    const int checked = knownHostState();
    // Without a sound check there is no knowing which line a new key would replace.
    if (checked == -1)
        return -1;
    if (checked == Orsk::ServerKnown)
        return Orsk::ServerKnown;
    if (!client || client->session == nullptr)
        return 0;
    ssh_session session = client->session;
    char* entry = nullptr;
    if (ssh_session_export_known_hosts_entry(session, &entry) != SSH_OK) {
        handleFailure(SshFailure::of(session));
        return checked;
    }
    const QByteArray line(entry);
    ssh_string_free_char(entry);
    QByteArray replaced;
    if (checked != Orsk::ServerUnknown)
        replaced = knownHostsName();
    QString why;
    if (!KnownHosts::record(folder, line, replaced, &why)) {
        handleFailure({-1, why.toUtf8()});
        return checked;
    }
    return 0;
}

void SshBridge::openShell(const QByteArray& term, int rows, int columns)
{
    try {
        ssh_session session = requireSession(client);
        closeChannel();
        channel = std::make_unique<SshChannel>(session);
        ssh_channel handle = channel->channel;
        if (handle == nullptr)
            throw SshFailure{-1, QByteArrayLiteral(QT_TR_NOOP("Channel init failed."))};
        if (retrySshCall([handle] { return ssh_channel_open_session(handle); }, kAgain) == SSH_ERROR)
            throw SshFailure::of(session);
        if (retrySshCall([handle, term, rows, columns] { return ssh_channel_request_pty_size(handle, term.constData(), columns, rows); },
                         kAgain)
            == SSH_ERROR)
            throw SshFailure::of(session);
        if (retrySshCall([handle] { return ssh_channel_request_shell(handle); }, kAgain) == SSH_ERROR)
            throw SshFailure::of(session);
        setState(Orsk::ShellOpened);
        // The shell's first words may already wait inside libssh, where the socket shows nothing.
        announceData();
    } catch (const SshFailure& failure) {
        channel.reset();
        handleFailure(failure);
    }
}

bool SshBridge::changePtySize(int rows, int columns)
{
    if (!channel)
        return false;
    const int answer = ssh_channel_change_pty_size(channel->channel, columns, rows);
    if (answer == SSH_ERROR) {
        handleFailure(SshFailure::of(channel->session));
        return false;
    }
    return answer == SSH_OK;
}

void SshBridge::announceData()
{
    if (dataAnnounced)
        return;
    dataAnnounced = true;
    if (notifier != nullptr)
        notifier->setEnabled(false); // until the data is taken: the socket stays readable till then
    emit readyRead();
}

QByteArray SshBridge::readAll()
{
    dataAnnounced = false;
    QByteArray collected;
    if (!channel)
        return collected;
    ssh_channel handle = channel->channel;
    char buffer[4096];
    // Standard output, then standard error, until neither has more; the end of the remote
    // output (SSH_EOF) counts as nothing more to read, not as a failure.
    auto readOne = [&](int stream, bool& failed) {
        const int count = ssh_channel_read_nonblocking(handle, buffer, sizeof buffer, stream);
        if (count > 0)
            collected.append(buffer, count);
        failed = count < 0 && count != SSH_EOF;
        return count > 0;
    };
    for (;;) {
        bool failed = false;
        const bool gotOut = readOne(0, failed);
        const bool gotErr = !failed && readOne(1, failed);
        if (failed) {
            // What arrived before the failure is still the host's output: it goes first.
            handleFailure(SshFailure::of(channel->session));
            return collected;
        }
        if (gotOut || gotErr)
            continue;
        // Reading one stream may take a packet of the other from the socket into libssh's
        // buffers; with the socket then empty, the notifier would not wake for it. Standard
        // output is polled last, since a terminal's output comes that way.
        if (ssh_channel_poll(handle, 1) > 0 || ssh_channel_poll(handle, 0) > 0)
            continue;
        break;
    }
    if (ssh_channel_is_eof(handle) != 0) {
        // The remote shell has ended. Its exit status is a message of its own, after the end of
        // its output and before the channel closes; on a busy machine it may still be on its way,
        // and the session would say the shell ended without its status. So the end waits for the
        // status or the close, for two seconds at most.
        if (ssh_channel_get_exit_status(handle) >= 0 || ssh_channel_is_closed(handle) != 0) {
            scheduleShellEnd();
            return collected;
        }
        if (!statusWaitStarted) {
            statusWaitStarted = true;
            const SshChannel* waited = channel.get();
            QTimer::singleShot(2000, this, [this, waited] {
                if (channel.get() == waited)
                    scheduleShellEnd();
            });
        }
    }
    if (notifier != nullptr)
        notifier->setEnabled(true);
    return collected;
}

qint64 SshBridge::write(const QByteArray& bytes)
{
    if (!channel)
        return 0;
    const int written = ssh_channel_write(channel->channel, bytes.constData(), uint32_t(bytes.size()));
    if (written == SSH_ERROR) {
        handleFailure(SshFailure::of(channel->session));
        return 0;
    }
    // Waiting for window space may have read the host's answer into libssh already.
    if (ssh_channel_poll(channel->channel, 0) > 0 || ssh_channel_poll(channel->channel, 1) > 0)
        announceData();
    return written;
}

QByteArray SshBridge::opensshVersion()
{
    const int version = client && client->session != nullptr ? ssh_get_openssh_version(client->session) : 0;
    if (version <= 0)
        return QByteArray();
    return QByteArray::number((version >> 16) & 0xff) + '.' + QByteArray::number((version >> 8) & 0xff) + '.'
        + QByteArray::number(version & 0xff);
}

QByteArray SshBridge::serverBanner()
{
    if (!client || client->session == nullptr)
        return QByteArray();
    const char* banner = ssh_get_serverbanner(client->session);
    return banner != nullptr ? QByteArray(banner) : QByteArray();
}

QByteArray SshBridge::optionText(int which)
{
    try {
        if (!client || client->session == nullptr)
            return which == 1 ? QByteArrayLiteral("0") : QByteArray();
        if (which == 1) {
            unsigned int port = 0;
            if (ssh_options_get_port(client->session, &port) < 0)
                throw SshFailure::of(client->session);
            return QByteArray::number(port);
        }
        char* value = nullptr;
        if (ssh_options_get(client->session, ssh_options_e(which), &value) < 0)
            throw SshFailure::of(client->session);
        const QByteArray text(value != nullptr ? value : "");
        ssh_string_free_char(value);
        return text;
    } catch (const SshFailure& failure) {
        handleFailure(failure);
    }
    return QByteArray();
}

bool SshBridge::sendIgnore()
{
    if (!handshakeDone())
        return false;
    return ssh_send_ignore(client->session, "") == SSH_OK;
}

bool SshBridge::handshakeDone() const
{
    if (!client || client->session == nullptr || ssh_is_connected(client->session) == 0)
        return false;
    switch (state()) {
    case Orsk::Connected:
    case Orsk::HostVerified:
    case Orsk::HostAuthing:
    case Orsk::HostAuthed:
    case Orsk::ShellOpened: return true;
    default: return false;
    }
}
