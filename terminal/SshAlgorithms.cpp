/*
 * Turns stored algorithm preferences into the comma-separated lists libssh takes. namesOf cleans a
 * stored value into names; apply hands each order and its default list to setBoth, which merges
 * them through ordered and writes the result to the session.
 */
#include "terminal/SshAlgorithms.h"

#include <libssh/libssh.h>

namespace SshAlgorithms {

const QStringList& defaultCiphers()
{
    static const QStringList names = {"chacha20-poly1305@openssh.com", "aes256-gcm@openssh.com",
                                      "aes128-gcm@openssh.com", "aes256-ctr", "aes192-ctr", "aes128-ctr"};
    return names;
}

const QStringList& defaultKeyExchange()
{
    static const QStringList names = {"curve25519-sha256", "curve25519-sha256@libssh.org", "ecdh-sha2-nistp256",
                                      "ecdh-sha2-nistp384", "ecdh-sha2-nistp521", "diffie-hellman-group18-sha512",
                                      "diffie-hellman-group16-sha512", "diffie-hellman-group-exchange-sha256",
                                      "diffie-hellman-group14-sha256"};
    return names;
}

const QStringList& defaultMacHashes()
{
    static const QStringList names = {"hmac-sha2-256-etm@openssh.com", "hmac-sha2-512-etm@openssh.com",
                                      "hmac-sha2-256", "hmac-sha2-512"};
    return names;
}

QStringList namesOf(const QVariant& value)
{
    // Text needs its own split: toStringList would return the whole string as a single name.
    QStringList names = value.type() == QVariant::String ? value.toString().split(',') : value.toStringList();
    for (QString& name : names)
        name = name.trimmed();
    // Must follow the trimming: in "aes256-ctr, ,aes128-ctr" the middle entry is empty only once
    // its space is gone.
    names.removeAll(QString());
    return names;
}

// Duplicates collapse to their first place: preferred {b, x, b} with defaults {a, b, c} gives {b,
// a, c}.
QStringList ordered(const QStringList& preferred, const QStringList& defaults)
{
    QStringList result;
    for (const QString& name : preferred)
        if (defaults.contains(name) && !result.contains(name))
            result << name;
    for (const QString& name : defaults)
        if (!result.contains(name))
            result << name;
    return result;
}

namespace {

void setBoth(ssh_session session, ssh_options_e toServer, ssh_options_e fromServer, const QStringList& preferred,
             const QStringList& defaults)
{
    // Tests the order as given: one holding only unknown names still goes on and sets the plain
    // defaults.
    if (preferred.isEmpty())
        return;
    const QByteArray list = ordered(preferred, defaults).join(',').toLatin1();
    ssh_options_set(session, toServer, list.constData());
    // Key exchange has one option for both directions, passed twice by apply and written once
    // here.
    if (fromServer != toServer)
        ssh_options_set(session, fromServer, list.constData());
}

} // namespace

void apply(ssh_session_struct* session, const SshAlgorithmOrders& orders)
{
    setBoth(session, SSH_OPTIONS_CIPHERS_C_S, SSH_OPTIONS_CIPHERS_S_C, orders.ciphers, defaultCiphers());
    setBoth(session, SSH_OPTIONS_KEY_EXCHANGE, SSH_OPTIONS_KEY_EXCHANGE, orders.keyExchange, defaultKeyExchange());
    setBoth(session, SSH_OPTIONS_HMAC_C_S, SSH_OPTIONS_HMAC_S_C, orders.macHashes, defaultMacHashes());
}

} // namespace SshAlgorithms
