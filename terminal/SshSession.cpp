/*
 * Connects a terminal session to its SSH bridge: opening replaces the bridge and starts the
 * connection, and keep-alive and resizing do nothing without one.
 */
#include "terminal/SshSession.h"

#include "terminal/SessionKeys.h"
#include "terminal/SshBridge.h"

SshSession::SshSession(JsonSettings* settings, const CTerminalConfig* kitConfig) : SuperSession(settings, kitConfig)
{
    connect(this, &SuperSession::windowResized, this, &SshSession::resizePty);
}

SshSession::~SshSession()
{
    // Deleted while this is still an SshSession, before the base destructor runs.
    delete bridge();
}

const ActionHandler::MethodTable& SshSession::methods() const
{
    static const MethodTable table = collectMethods();
    return table;
}

qint64 SshSession::send(const QByteArray& bytes, int kind)
{
    Q_UNUSED(kind);
    return bytes.isEmpty() ? 0 : writeToBridge(bytes);
}

void SshSession::open()
{
    auto* ssh = qobject_cast<SshBridge*>(createBridge());
    if (ssh != nullptr)
        ssh->open(option(SessionKeys::Target).toString(), portOption(22));
}

void SshSession::keepAlive()
{
    if (SshBridge* ssh = sshBridge())
        ssh->sendIgnore();
}

void SshSession::resizePty(int rows, int columns)
{
    // After 24 by 80 was handled, a second 24 by 80 stops here, so the server hears only of
    // changes.
    if (rows == lastRows && columns == lastColumns)
        return;
    lastRows = rows;
    lastColumns = columns;
    if (SshBridge* ssh = sshBridge())
        ssh->changePtySize(rows, columns);
}
