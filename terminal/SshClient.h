#pragma once
// Owning handles of one SSH connection and of its shell channel, and the failure record every
// SSH step raises. Only the SSH bridge uses them.

#include <libssh/libssh.h>

#include <QByteArray>
#include <QStringList>

// A failed SSH step: libssh's error code and text, or a fixed code and text.
struct SshFailure
{
    int code = -1;
    QByteArray message;
    // The connection cannot go on after it (the server stopped answering).
    bool ends = false;

    static SshFailure of(ssh_session session)
    {
        return {ssh_get_error_code(session), QByteArray(ssh_get_error(session))};
    }
};

class SshClient
{
public:
    SshClient() : session(ssh_new()) {}
    ~SshClient()
    {
        if (session != nullptr) {
            ssh_disconnect(session);
            ssh_free(session);
        }
    }
    SshClient(const SshClient&) = delete;
    SshClient& operator=(const SshClient&) = delete;

    ssh_session session;
    QByteArray user;     // fixed once set, for the rest of the connection
    QStringList prompts; // keyboard-interactive prompts still to be answered
};

class SshChannel
{
public:
    explicit SshChannel(ssh_session owner) : session(owner), channel(ssh_channel_new(owner)) {}
    ~SshChannel()
    {
        if (channel == nullptr)
            return;
        if (ssh_channel_is_open(channel) != 0) {
            ssh_channel_send_eof(channel);
            ssh_channel_close(channel);
        }
        ssh_channel_free(channel);
    }
    SshChannel(const SshChannel&) = delete;
    SshChannel& operator=(const SshChannel&) = delete;

    ssh_session session;
    ssh_channel channel;
};
