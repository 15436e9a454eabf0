#include "terminal/ShellSession.h"

#include "terminal/SessionKeys.h"
#include "terminal/ShellBridge.h"

ShellSession::ShellSession(JsonSettings* options, const CTerminalConfig* kit) : SuperSession(options, kit) {}

qint64 ShellSession::send(const QByteArray& bytes, int)
{
    return bytes.isEmpty() ? 0 : writeToBridge(bytes);
}

void ShellSession::open()
{
    // Another protocol in the options gives another bridge kind: nothing to open then.
    auto* shell = qobject_cast<ShellBridge*>(createBridge());
    if (shell == nullptr)
        return;
    shell->open(option(SessionKeys::Target).toString(), portOption(0));
}
