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

    // The session's last error. When the connection is gone with it (the server closed it, or
    // said why it ends it), the failure ends the connection and says so in words.
    static SshFailure of(ssh_session session)
    {
        SshFailure failure{ssh_get_error_code(session), QByteArray(ssh_get_error(session))};
        if (connectionLost(session)) {
            failure.ends = true;
            failure.message = serverEndText(failure.message);
        }
        return failure;
    }

    static bool connectionLost(ssh_session session)
    {
        return (ssh_get_status(session) & (SSH_CLOSED | SSH_CLOSED_ERROR)) != 0;
    }

    // libssh's "Received SSH_MSG_DISCONNECT: 2:Too many authentication failures" and "Socket
    // error: disconnected" as a person reads them; any other text as it is.
    static QByteArray serverEndText(const QByteArray& error)
    {
        static const QByteArray closed = QByteArrayLiteral("the server closed the connection");
        const QByteArray marker = QByteArrayLiteral("SSH_MSG_DISCONNECT: ");
        const int at = error.indexOf(marker);
        if (at >= 0) {
            // After the marker: the reason code, a colon and the server's own words.
            const int colon = error.indexOf(':', at + marker.size());
            const QByteArray said = error.mid(colon >= 0 ? colon + 1 : at + marker.size()).trimmed();
            return said.isEmpty() || said == "no error" ? closed : closed + ": " + said;
        }
        if (error.isEmpty() || error.contains("Socket error: disconnected"))
            return closed;
        return error;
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
