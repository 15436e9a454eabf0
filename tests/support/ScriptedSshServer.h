#pragma once
// A small SSH server on 127.0.0.1 made with libssh, for what a stock server will not do on
// request: keyboard-interactive logins of several rounds (one of them without prompts) and a
// server that stops answering after the key exchange. Serves one connection, on its own thread.

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <atomic>
#include <thread>

class ScriptedSshServer
{
public:
    // One keyboard-interactive round: the prompts it asks and the answers it wants.
    struct Round {
        QList<QByteArray> prompts;
        QList<QByteArray> answers;
    };
    enum Behaviour { Interactive, SilentAfterKeyExchange };

    ScriptedSshServer(Behaviour behaviour, QList<Round> rounds = {});
    ~ScriptedSshServer();

    // 0 when the server could not listen.
    quint16 port() const { return m_port; }
    // Answers received in every round, in order; empty until the login has ended.
    QList<QList<QByteArray>> received() const;
    bool loggedIn() const { return m_loggedIn; }
    // A silent server has received the request it will never answer.
    bool requestSeen() const { return m_requestSeen; }

    static constexpr const char* Name = "velm-login";
    static constexpr const char* Instruction = "Answer every question.";

private:
    void serve();

    Behaviour m_behaviour;
    QList<Round> m_rounds;
    void* m_bind = nullptr;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_loggedIn{false};
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_requestSeen{false};
    QList<QList<QByteArray>> m_received;
    std::thread m_worker;
};
