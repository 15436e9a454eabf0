/*
 * Names the options of a saved session and supplies the starting values that go with them. The
 * constants are the member names in a session's record, and the dialog's controls read and write
 * the record through them. The list functions return a new list on each call, which the dialog's
 * order pages show until a stored order is applied. Nothing here holds state.
 */
#pragma once
// The keys of a saved terminal session and what goes with them: the form of a session's
// identifier and the default preference orders of the SSH algorithm lists.

#include <QString>
#include <QStringList>
#include <QUuid>

namespace SessionKeys {

// These strings are the stored form: after a change to one, values saved under the old string are
// no longer found.
constexpr const char* Uuid = "session.uuid";
constexpr const char* Protocol = "session.protocol";
// Target and Port are shared by the protocols. The dialog works on keys of its own, such as
// "ssh.target", and copies these two into them.
constexpr const char* Target = "session.target";
constexpr const char* Port = "session.port";
constexpr const char* Label = "session.label";
constexpr const char* Group = "session.group";
constexpr const char* Term = "session.term";
constexpr const char* System = "session.system";
constexpr const char* Charset = "session.charset";
constexpr const char* KeepAlive = "session.keepAlive";
constexpr const char* TcpLowDelay = "session.tcpLowDelay";
constexpr const char* TcpKeepAlive = "session.tcpKeepAlive";
constexpr const char* AutoExecution = "session.autoExectusion";
constexpr const char* AutoLogin = "session.autoLogin";
constexpr const char* User = "session.user";
constexpr const char* AnswerBack = "session.answerBack";
constexpr const char* BaudRate = "serial.baudRate";
constexpr const char* DataBits = "serial.dataBits";
constexpr const char* Parity = "serial.parity";
// Holds the item's integer rather than its label: 1 for "1", 3 for "1.5", 2 for "2".
constexpr const char* StopBits = "serial.stopBits";
constexpr const char* FlowControl = "serial.flowControl";
// This key and the next three each hold one comma-separated string of names, most preferred first.
constexpr const char* Ciphers = "ssh.ciphers";
constexpr const char* KeyExchange = "ssh.keyExchange";
constexpr const char* MacHashes = "ssh.macHashes";
constexpr const char* PublicKeys = "ssh.publicKeys";
constexpr const char* Columns = "window.columns";
constexpr const char* Rows = "window.rows";
constexpr const char* AutoAdjustColumns = "window.autoAdjustColumns";
constexpr const char* AutoAdjustRows = "window.autoAdjustRows";
constexpr const char* AutoAdjustTabTitle = "window.autoAdjustTabTitle";
constexpr const char* EraseWithBackground = "window.eraseWithBackground";
constexpr const char* ScrollbackLimit = "window.scrollbackLimit";
constexpr const char* TimestampFormat = "window.timestampFormat";
constexpr const char* TimestampLongFormat = "window.timestampLongFormat";

// A new session identifier: 36 characters, 8-4-4-4-12 hexadecimal groups, no braces.
inline QString newUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// Preference orders, most preferred first.
inline QStringList defaultCiphers()
{
    // A name added to one of these lists also reaches sessions with a stored order:
    // restoreOrderList shows it after the stored names.
    return {"aes256-gcm@openssh.com", "aes128-gcm@openssh.com", "aes256-ctr", "aes192-ctr", "aes128-ctr",
            "aes256-cbc", "aes192-cbc", "aes128-cbc", "blowfish-cbc", "3des-cbc", "chacha20-poly1305@openssh.com"};
}
inline QStringList defaultKeyExchange()
{
    // Removing a name here does not remove it from a record that stores it, because stored names
    // are inserted as they are.
    return {"curve25519-sha256", "curve25519-sha256@libssh.org", "ecdh-sha2-nistp256", "ecdh-sha2-nistp384",
            "ecdh-sha2-nistp521", "diffie-hellman-group18-sha512", "diffie-hellman-group16-sha512",
            "diffie-hellman-group-exchange-sha1", "diffie-hellman-group-exchange-sha256",
            "diffie-hellman-group1-sha1", "diffie-hellman-group14-sha1"};
}
inline QStringList defaultMacHashes()
{
    return {"hmac-sha2-256-etm@openssh.com", "hmac-sha2-512-etm@openssh.com", "hmac-sha1-etm@openssh.com",
            "hmac-sha2-256", "hmac-sha2-512", "hmac-sha1"};
}
inline QStringList defaultPublicKeys()
{
    return {"ssh-ed25519-cert-v01@openssh.com", "ecdsa-sha2-nistp521-cert-v01@openssh.com",
            "ecdsa-sha2-nistp384-cert-v01@openssh.com", "ecdsa-sha2-nistp256-cert-v01@openssh.com",
            "rsa-sha2-512-cert-v01@openssh.com", "rsa-sha2-256-cert-v01@openssh.com", "ssh-rsa-cert-v01@openssh.com",
            "ssh-dss-cert-v01@openssh.com", "ssh-ed25519", "ecdsa-sha2-nistp521", "ecdsa-sha2-nistp384",
            "ecdsa-sha2-nistp256", "rsa-sha2-512", "rsa-sha2-256", "ssh-rsa", "ssh-dss"};
}

} // namespace SessionKeys
