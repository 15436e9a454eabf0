#pragma once
// A terminal session over SSH. Bytes pass unchanged; the login steps are the session's
// requests; keep-alive is an SSH ignore message and a new window size resizes the remote
// pseudo-terminal once.

#include "terminal/CTerminalConfig.h"
#include "terminal/SuperSession.h"

class SshSession : public SuperSession
{
    Q_OBJECT
public:
    // options: owned from here on; kit: the defaults behind the options and the SSH folder.
    explicit SshSession(JsonSettings* options, const CTerminalConfig* kit = CTerminalConfig::instance());
    ~SshSession() override;

    qint64 send(const QByteArray& bytes, int kind) override;
    void open() override;
    void close() override {}
    void keepAlive() override;

    const MethodTable& methods() const override;

    // Where known_hosts lives for the next open; the kit's SSH folder until set.
    void setSshFolder(const QString& folder) { sshFolder = folder; }

private:
    void resizePty(int rows, int columns);
};
