#pragma once
// A session kind for tests: it opens the bridge its protocol option picks on the record's
// target and port, sends data unchanged and counts keep-alive calls. No meta-object of its own:
// its invokables are the session's.

#include "services/JsonSettings.h"
#include "terminal/CTerminalConfig.h"
#include "terminal/SuperBridge.h"
#include "terminal/SuperSession.h"

#include <QVariant>

class LoopbackSession : public SuperSession
{
public:
    explicit LoopbackSession(JsonSettings* options) : SuperSession(options, CTerminalConfig::instance()) {}

    qint64 send(const QByteArray& bytes, int) override { return writeToBridge(bytes); }
    void open() override
    {
        if (SuperBridge* made = createBridge())
            made->open(option("session.target").toString(), quint16(option("session.port").toUInt()));
    }
    void close() override
    {
        if (bridge())
            bridge()->close();
    }
    void keepAlive() override { ++keepAlives; }

    int keepAlives = 0;

    // Registers the kind under the given protocol names (once per process).
    static void registerAs(const QList<QByteArray>& names)
    {
        static bool done = false;
        if (done)
            return;
        done = true;
        for (const QByteArray& name : names)
            registerProtocol(name, [](JsonSettings* options) -> SuperSession* { return new LoopbackSession(options); });
    }
};

// Session options as a record holds them.
inline JsonSettings* sessionRecord(const QVariantMap& values)
{
    auto* settings = new JsonSettings;
    for (auto it = values.begin(); it != values.end(); ++it)
        settings->setUserValue(it.key().toUtf8().constData(), it.value());
    return settings;
}
