#include "terminal/SerialSession.h"

#include "terminal/SerialBridge.h"
#include "terminal/SessionKeys.h"

SerialSession::SerialSession(JsonSettings* options, const CTerminalConfig* kit) : SuperSession(options, kit) {}

qint64 SerialSession::send(const QByteArray& bytes, int)
{
    return bytes.isEmpty() ? 0 : writeToBridge(bytes);
}

void SerialSession::open()
{
    // Another protocol in the options gives another bridge kind: nothing to open then.
    auto* serial = qobject_cast<SerialBridge*>(createBridge());
    if (serial == nullptr)
        return;
    serial->configure([this](const char* key) { return option(QString::fromLatin1(key)); });
    serial->open(option(SessionKeys::Target).toString(), 0);
}
