#pragma once
// A terminal session over a serial line: the port named by "session.target", set up from the
// "serial.*" options, with bytes passed through unchanged. Usable as soon as the port opens;
// port errors arrive through the bridge. Window sizes stay inside the emulator.

#include "terminal/CTerminalConfig.h"
#include "terminal/SuperSession.h"

class SerialSession : public SuperSession
{
public:
    // options: owned from here on; kit: the defaults behind the options.
    explicit SerialSession(JsonSettings* options, const CTerminalConfig* kit = CTerminalConfig::instance());

    // Empty bytes send nothing; kind is not looked at.
    qint64 send(const QByteArray& bytes, int kind) override;
    void open() override;
    // The bridge closes with the session or is replaced by the next open.
    void close() override {}
};
