// The session's request handlers and the SSH steps behind them.
#include "terminal/SuperSession.h"

#include "services/JsonSettings.h"
#include "terminal/CTerminalConfig.h"
#include "terminal/CredentialCipher.h"
#include "terminal/SessionKeys.h"
#include "terminal/SessionRequests.h"
#include "terminal/SshBridge.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTextCodec>
#include <QThread>

namespace {

// Turns a variant list into the byte arrays the SSH bridge takes. A text item becomes UTF-8, and a
// variant that holds no list gives an empty list, not a failure.
QList<QByteArray> byteStrings(const QVariant& value)
{
    QList<QByteArray> list;
    for (const QVariant& item : value.toList())
        list << item.toByteArray();
    return list;
}

} // namespace

// Runs a request and waits for its answer, from any thread. The result is a local variable filled
// through a reference, so the emit must not return before the handler has finished. While
// m_attached is false the caller gets an invalid QVariant and nothing runs.
QVariant SuperSession::syncRequest(int code, const QVariant& wParam, const QVariant& lParam)
{
    QVariant result;
    if (!m_attached)
        return result;
    // A blocking emit from the session's own thread would wait for itself forever.
    if (QThread::currentThread() == thread())
        handleSyncMessage(code, wParam, lParam, result);
    else
        emit syncMessage(code, wParam, lParam, result);
    return result;
}

// Hands the request over as a signal and returns no answer. Unlike syncRequest() it does not look
// at m_attached.
void SuperSession::postRequest(int code, const QVariant& wParam, const QVariant& lParam)
{
    emit postedMessage(code, wParam, lParam);
}

// Handles the requests that give no answer. A code without a case is ignored.
void SuperSession::handleAsyncMessage(int code, const QVariant& wParam, const QVariant& lParam)
{
    using namespace SessionRequests;
    switch (code) {
    case OpenShellLater: {
        // The list holds terminal type, rows and columns in this order. A list of another length
        // is dropped, so at(1) and at(2) are never read out of range.
        const QVariantList list = wParam.toList();
        if (list.size() == 3)
            openShell(list.at(0).toByteArray(), list.at(1).toInt(), list.at(2).toInt());
        break;
    }
    case ResetCodec: {
        // The braces of the case bound the guard: the spin lock is held while the pointer is
        // replaced and released at the break.
        std::lock_guard<SpinLock> guard(lock);
        m_codec = QTextCodec::codecForName("iso-8859-1"); // the byte encoding stays as it is
        break;
    }
    case SaveOptions: {
        std::lock_guard<SpinLock> guard(lock);
        // The lock is held through the write as well, and unchanged options cause no write.
        if (options != nullptr && options->isChanged())
            options->writeUser();
        break;
    }
    case FocusChanged: reportFocus(wParam.toBool()); break;
    case SetOption: setOption(QString::fromUtf8(wParam.toByteArray()), lParam); break;
    case SetRefreshDelay: refreshDelay = wParam.toInt(); break;
    case ResizeScreen:
        // The floors are those of openShell(): a request for 0 and 0 resizes to 2 and 1.
        emulator->resize(std::max(2, wParam.toInt()), std::max(1, lParam.toInt()));
        // The view shows the new size at once, not after the next output.
        refreshDelay = 0;
        refreshScreen();
        break;
    default: break;
    }
}

// Fills result for the requests that have an answer. For an unknown code it stays as it came,
// which for syncRequest() means an invalid QVariant.
void SuperSession::handleSyncMessage(int code, const QVariant& wParam, const QVariant& lParam, QVariant& result)
{
    using namespace SessionRequests;
    switch (code) {
    case AuthInteractive: result = authInteractive(wParam, lParam.toByteArray()); break;
    case AuthInteractiveInstruction: result = authInteractiveInstruction(); break;
    case AuthInteractiveUser: result = authInteractiveUser(); break;
    case AuthNone: result = authNone(wParam.toByteArray()); break;
    case AuthPassword: result = authPassword(wParam.toByteArray()); break; // the user given before
    case AutoLogin: result = autoLogin(); break;
    case HostAddress: result = hostAddress(); break;
    case HostName: result = hostName(); break;
    case ServerBanner: result = serverBanner(); break;
    case Fingerprint: result = fingerprint(wParam.toInt()); break;
    // Shares the asynchronous case, list check included, but runs before the caller goes on. It
    // leaves result unset.
    case OpenShell: handleAsyncMessage(OpenShellLater, wParam, lParam); break;
    case VerifyKnownHost: result = verifyKnownHost(); break;
    case WriteKnownHost: result = writeKnownHost(); break;
    case KnownFingerprint: result = knownFingerprint(); break;
    case IsAutoLogin: result = isAutoLogin(); break;
    default: break;
    }
}

void SuperSession::reportFocus(bool focusIn)
{
    // The program asked for focus reports with mode 1004 alone (editors and multiplexers do,
    // without any mouse mode).
    if (emulator->mode(TerminalEmulator::FocusEvents))
        emulator->sendReply({"\x1b[", focusIn ? "I" : "O"});
}

// Without an SSH bridge the answer is still an int status, so callers can read it the same way as
// a real one.
QVariant SuperSession::authNone(const QByteArray& user)
{
    SshBridge* ssh = sshBridge();
    return ssh != nullptr ? ssh->authNone(user) : QVariant(int(Orsk::AuthError));
}

QVariant SuperSession::authPassword(const QByteArray& password, const QByteArray& user)
{
    SshBridge* ssh = sshBridge();
    return ssh != nullptr ? ssh->authPassword(password, user) : QVariant(int(Orsk::AuthError));
}

// The answer has two forms, which autoLogin() tells apart by type: an int is a status, a string
// list holds the prompts of the next round.
QVariant SuperSession::authInteractive(const QVariant& answers, const QByteArray& user)
{
    SshBridge* ssh = sshBridge();
    return ssh != nullptr ? ssh->authInteractive(byteStrings(answers), user) : QVariant(int(Orsk::AuthError));
}

QString SuperSession::authInteractiveInstruction()
{
    SshBridge* ssh = sshBridge();
    return ssh != nullptr ? ssh->interactiveInstruction() : QString();
}

QString SuperSession::authInteractiveUser()
{
    SshBridge* ssh = sshBridge();
    return ssh != nullptr ? ssh->interactiveName() : QString();
}

QString SuperSession::fingerprint(int type)
{
    SshBridge* ssh = sshBridge();
    return ssh != nullptr ? QString::fromLatin1(ssh->fingerprint(Orsk::FingerprintType(type))) : QString();
}

QString SuperSession::knownFingerprint()
{
    SshBridge* ssh = sshBridge();
    return ssh != nullptr ? QString::fromLatin1(ssh->knownFingerprint()) : QString();
}

int SuperSession::verifyKnownHost()
{
    SshBridge* ssh = sshBridge();
    return ssh != nullptr ? ssh->verifyKnownHost() : 0;
}

int SuperSession::writeKnownHost()
{
    SshBridge* ssh = sshBridge();
    return ssh != nullptr ? ssh->writeKnownHost() : 0;
}

// Asks the host for a shell, filling in whatever the caller left out. Without an SSH bridge it
// returns before touching the remembered size.
void SuperSession::openShell(const QByteArray& term, int rows, int columns)
{
    SshBridge* ssh = sshBridge();
    if (ssh == nullptr)
        return;
    const QByteArray type = term.isEmpty() ? option(SessionKeys::Term).toByteArray() : term;
    // Too small a value means "not given". The last size told to the host comes first, then the
    // window, then the setting: with rows 0, lastRows 0 and a window of 24 rows the result is 24,
    // but with lastRows 40 it is 40.
    if (rows < 2)
        rows = lastRows >= 2 ? lastRows : emulator->windowRows() >= 2 ? emulator->windowRows() : numberOption(SessionKeys::Rows, 0, 65535, 0);
    // The same order as for rows, with 1 as the smallest usable width.
    if (columns < 1)
        columns = lastColumns >= 1 ? lastColumns
            : emulator->windowColumns() >= 1 ? emulator->windowColumns()
                                             : numberOption(SessionKeys::Columns, 0, 65535, 0);
    // The host now knows this size: resizing to it again has nothing to announce.
    lastRows = rows;
    lastColumns = columns;
    ssh->openShell(type, rows, columns);
}

// Before a bridge exists the configured target stands in for the peer's name.
QString SuperSession::hostName() const
{
    return m_bridge ? m_bridge->peerName() : option(SessionKeys::Target).toString();
}

QString SuperSession::hostAddress() const { return m_bridge ? m_bridge->peerAddress() : QString(); }

QString SuperSession::serverBanner()
{
    SshBridge* ssh = sshBridge();
    return ssh != nullptr ? QString::fromUtf8(ssh->serverBanner()) : QString();
}

QString SuperSession::opensshVersion()
{
    SshBridge* ssh = sshBridge();
    return ssh != nullptr ? QString::fromLatin1(ssh->opensshVersion()) : QString();
}

// A stored record is not enough: once failAutoLogin() has set the flag this answers false, though
// the record is still there.
bool SuperSession::isAutoLogin() const
{
    return !autoLoginFailed && !option(SessionKeys::AutoLogin).toByteArray().isEmpty();
}

// Gives the decrypted record as a JSON object. A missing key, a failed decryption and content that
// is not an object all end as nullopt, so the caller has one case to handle.
std::optional<QJsonObject> SuperSession::storedCredentials() const
{
    // Credentials are only ever read encrypted: without an unlocked key there are none, and a
    // record in the clear never decrypts.
    if (kit == nullptr || kit->masterKey.isEmpty())
        return std::nullopt;
    const MasterKey key = kit->masterKey;
    const std::optional<QByteArray> json = decryptCredentials(option(SessionKeys::AutoLogin).toByteArray(), key);
    if (!json)
        return std::nullopt;
    // Malformed text yields a null document, which the isObject() test below also turns away.
    const QJsonDocument document = QJsonDocument::fromJson(*json);
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}

// Logs in with the stored record: first the host check, then the password, then the
// keyboard-interactive answers. No password or answer is sent before the host check has passed.
// Each failure leaves through failAutoLogin(), which replaces the connection, so ssh must not be
// used after it.
bool SuperSession::autoLogin()
{
    SshBridge* ssh = sshBridge();
    const std::optional<QJsonObject> credentials = ssh != nullptr ? storedCredentials() : std::nullopt;
    if (!credentials)
        return failAutoLogin();
    const QByteArray user = credentials->value(QStringLiteral("session.user")).toString().toUtf8();
    // Only a host whose key is on record and matches what the credentials were stored for.
    const QString storedSha256 = credentials->value(QStringLiteral("ssh.serverFingerprintSha256")).toString();
    // A stored SHA-256 value decides alone; SHA-1 is compared only for a record that has none. A
    // record with both and a differing SHA-256 therefore fails even if its SHA-1 matches.
    const bool matches = !storedSha256.isEmpty()
        ? storedSha256 == QString::fromLatin1(ssh->fingerprint(Orsk::Sha256))
        : credentials->value(QStringLiteral("ssh.serverFingerprint")).toString() == QString::fromLatin1(ssh->fingerprint(Orsk::Sha1));
    if (user.isEmpty() || !matches || ssh->knownHostState() != Orsk::ServerKnown)
        return failAutoLogin();

    // Tells whether an answer ends the attempt. Denied and partial do not, nor does a list of
    // prompts, so the next method gets its turn; success or another error does. The code is
    // written in either case.
    auto settled = [](const QVariant& answer, int& code) {
        bool isInt = answer.type() == QVariant::Int;
        code = answer.toInt();
        return isInt && code != Orsk::AuthDenied && code != Orsk::AuthPartial;
    };
    int code = Orsk::AuthError;
    const QJsonValue password = credentials->value(QStringLiteral("Password"));
    // A record without a password skips this method. After a denied password the flow goes on to
    // the stored answers, while a status such as AuthError fails at once.
    if (password.isString() && settled(ssh->authPassword(password.toString().toUtf8(), user), code))
        return code == Orsk::AuthSuccess ? true : failAutoLogin();
    QList<QByteArray> answers;
    for (const QJsonValue& answer : credentials->value(QStringLiteral("Keyboard Interactive")).toArray())
        answers << answer.toString().toUtf8();
    if (answers.isEmpty())
        return failAutoLogin();
    // The first call only asks for the prompts; the stored answers go to the rounds that follow.
    QVariant answer = ssh->authInteractive(answers, user);
    // At most three rounds follow the first call, and an int status ends them early.
    for (int round = 0; round < 3 && answer.type() == QVariant::StringList; ++round) {
        // More prompts than stored answers cannot be met: with two prompts and one answer the loop
        // stops, answer is still a list, and the test below fails it.
        if (answer.toStringList().size() > answers.size())
            break;
        answer = ssh->authInteractive(answers, user);
    }
    if (settled(answer, code) && code == Orsk::AuthSuccess)
        return true;
    return failAutoLogin();
}

// Drops the connection and opens a new one for a login by hand. The flag is set before open(), so
// isAutoLogin() already answers false when the new connection asks. The result is false in each
// case, so callers can return it directly.
bool SuperSession::failAutoLogin()
{
    autoLoginFailed = true;
    close();
    open();
    emit error(-1, tr("Auto login failed, please try again."));
    return false;
}
