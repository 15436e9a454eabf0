#pragma once
// The session's preference orders of SSH algorithms. They only reorder what libssh enables by
// default: a name outside that set is dropped, and a default the order leaves out keeps its
// place after the named ones, so a preference list never weakens or breaks a connection.

#include <QStringList>
#include <QVariant>

struct ssh_session_struct;

struct SshAlgorithmOrders
{
    QStringList ciphers;
    QStringList keyExchange;
    QStringList macHashes;
};

namespace SshAlgorithms {

// libssh's default sets, most preferred first.
const QStringList& defaultCiphers();
const QStringList& defaultKeyExchange();
const QStringList& defaultMacHashes();

// A stored order: comma-separated text or a list of names.
QStringList namesOf(const QVariant& value);

// The defaults, those named by preferred first and in its order.
QStringList ordered(const QStringList& preferred, const QStringList& defaults);

// Sets the orders (both directions) on a session before it connects; empty orders change nothing.
void apply(ssh_session_struct* session, const SshAlgorithmOrders& orders);

} // namespace SshAlgorithms
