#pragma once
// A terminal session with a local shell on a pseudo-terminal: "session.target" names the shell
// (see ShellBridge), bytes pass through unchanged, and the bridge follows the window size.

#include "terminal/CTerminalConfig.h"
#include "terminal/SuperSession.h"

class ShellSession : public SuperSession
{
public:
    // options: owned from here on; kit: the defaults behind the options.
    explicit ShellSession(JsonSettings* options, const CTerminalConfig* kit = CTerminalConfig::instance());

    // Empty bytes send nothing; kind is not looked at.
    qint64 send(const QByteArray& bytes, int kind) override;
    void open() override;
    // The bridge closes with the session or is replaced by the next open.
    void close() override {}
};
