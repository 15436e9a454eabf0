/*
 * Runs a libssh server whose login follows a script. The constructor listens and starts serve() on
 * a worker thread, which takes one client through the key exchange and then either plays the
 * rounds or goes quiet. The caller's thread follows progress through atomics, and the destructor
 * raises m_stop and joins the worker.
 */
#include "ScriptedSshServer.h"

#include <libssh/libssh.h>
#include <libssh/server.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <vector>

ScriptedSshServer::ScriptedSshServer(Behaviour behaviour, QList<Round> rounds)
    : m_behaviour(behaviour), m_rounds(std::move(rounds))
{
    ssh_key key = nullptr;
    if (ssh_pki_generate(SSH_KEYTYPE_ED25519, 0, &key) != SSH_OK)
        return;
    ssh_bind bind = ssh_bind_new();
    const unsigned int anyPort = 0;
    ssh_bind_options_set(bind, SSH_BIND_OPTIONS_BINDADDR, "127.0.0.1");
    ssh_bind_options_set(bind, SSH_BIND_OPTIONS_BINDPORT, &anyPort);
    ssh_bind_options_set(bind, SSH_BIND_OPTIONS_IMPORT_KEY, key); // the bind owns the key now
    if (ssh_bind_listen(bind) != SSH_OK) {
        ssh_bind_free(bind);
        return;
    }
    // Port 0 was asked for, so the system's choice is known only after listening; it comes in
    // network byte order.
    sockaddr_in address{};
    socklen_t length = sizeof address;
    getsockname(ssh_bind_get_fd(bind), reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    m_bind = bind;
    m_worker = std::thread([this] { serve(); });
}

ScriptedSshServer::~ScriptedSshServer()
{
    // The order matters: stop, join, then free, because the worker uses the bind. After a failed
    // start there is no thread to join.
    m_stop = true;
    if (m_worker.joinable())
        m_worker.join();
    if (m_bind != nullptr)
        ssh_bind_free(static_cast<ssh_bind>(m_bind));
}

QList<QList<QByteArray>> ScriptedSshServer::received() const
{
    // m_received has no lock: the worker sets m_done after its last write, so the list is read
    // only once that flag is up.
    return m_done ? m_received : QList<QList<QByteArray>>();
}

void ScriptedSshServer::serve()
{
    auto bind = static_cast<ssh_bind>(m_bind);
    // Waits for the client without blocking the destructor for ever.
    pollfd listening{ssh_bind_get_fd(bind), POLLIN, 0};
    while (!m_stop && ::poll(&listening, 1, 50) <= 0) {
    }
    ssh_session session = ssh_new();
    if (m_stop || ssh_bind_accept(bind, session) != SSH_OK || ssh_handle_key_exchange(session) != SSH_OK) {
        ssh_free(session);
        m_done = true;
        return;
    }
    int round = 0;
    while (!m_stop && m_behaviour == Interactive) {
        // Blocking: the client's next message may already wait inside libssh, where polling the
        // socket would not see it. A client that goes away ends the wait.
        ssh_message message = ssh_message_get(session);
        if (message == nullptr)
            break;
        const bool interactive = ssh_message_type(message) == SSH_REQUEST_AUTH
            && ssh_message_subtype(message) == SSH_AUTH_METHOD_INTERACTIVE;
        // Other requests are refused with keyboard-interactive as the one method on offer, which
        // steers the client to it.
        if (!interactive) {
            ssh_message_auth_set_methods(message, SSH_AUTH_METHOD_INTERACTIVE);
            ssh_message_reply_default(message);
            ssh_message_free(message);
            continue;
        }
        if (ssh_message_auth_kbdint_is_response(message) != 0) {
            QList<QByteArray> answers;
            const int count = ssh_userauth_kbdint_getnanswers(session);
            for (int i = 0; i < count; ++i)
                answers << QByteArray(ssh_userauth_kbdint_getanswer(session, unsigned(i)));
            m_received << answers;
            // Wrong answers are already recorded here, then the script restarts. With rounds
            // wanting a and b, the answers a, x leave both in m_received and round goes from 1 to
            // 0.
            if (answers != m_rounds.at(round).answers) {
                ssh_message_auth_set_methods(message, SSH_AUTH_METHOD_INTERACTIVE);
                ssh_message_reply_default(message);
                ssh_message_free(message);
                round = 0;
                continue;
            }
            ++round;
        }
        // Reached by a request to begin and by a right answer. With two rounds, 0 to 1 sends the
        // second prompts and 1 to 2 logs in; an empty script logs in at once.
        if (round == m_rounds.size()) {
            ssh_message_auth_reply_success(message, 0);
            ssh_message_free(message);
            m_loggedIn = true;
            break;
        }
        // These pointers borrow from m_rounds, which stays unchanged while serving. Echo 0 asks
        // the client to hide what is typed.
        std::vector<const char*> prompts;
        std::vector<char> echo;
        for (const QByteArray& prompt : m_rounds.at(round).prompts) {
            prompts.push_back(prompt.constData());
            echo.push_back(0);
        }
        ssh_message_auth_interactive_request(message, Name, Instruction, unsigned(prompts.size()),
                                             prompts.data(), echo.data());
        ssh_message_free(message);
    }
    m_done = true;
    if (m_behaviour == SilentAfterKeyExchange) {
        // The client's first request after the key exchange is taken and never answered.
        if (ssh_message message = ssh_message_get(session))
            ssh_message_free(message);
        m_requestSeen = true;
    }
    // The connection stays open, silent, until the server is told to stop.
    while (!m_stop)
        ::poll(nullptr, 0, 20);
    ssh_disconnect(session);
    ssh_free(session);
}
