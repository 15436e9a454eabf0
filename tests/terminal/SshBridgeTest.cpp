/*
 * Runs the SSH bridge against servers on this machine that follow a script or stay silent. One
 * test drives a keyboard-interactive login on the test's own thread, giving each call the answers
 * to the prompts the call before returned. The other puts the bridge on a worker thread, lets it
 * block in a handshake or a login and interrupts that thread; errors come back through a list
 * under a mutex.
 */
#include "support/ScriptedSshServer.h"
#include "support/WaitUntil.h"

#include "terminal/SshBridge.h"

#include <gtest/gtest.h>

#include <QMutex>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <functional>

namespace {

// Hands in the answers to the pending prompts. The result is the next prompts as a string list, or
// an authentication code once the rounds are over.
QVariant interactive(SshBridge& bridge, const QList<QByteArray>& answers)
{
    return bridge.authInteractive(answers, "someone");
}

} // namespace

TEST(SshBridge, KeyboardInteractiveGoesThroughEveryRound)
{
    ScriptedSshServer server(ScriptedSshServer::Interactive,
                             {{{}, {}}, // an instruction alone
                              {{"One: ", "Two: "}, {"1", "2"}},
                              {{"Three: "}, {"3"}}});
    ASSERT_NE(server.port(), 0);
    QTemporaryDir folder;
    SshBridge bridge(nullptr, folder.path());
    bool attached = false;
    QStringList errors;
    QObject::connect(&bridge, &SuperBridge::attached, [&] { attached = true; });
    QObject::connect(&bridge, &SuperBridge::error, [&](int, const QString& text) { errors << text; });
    bridge.open(QStringLiteral("127.0.0.1"), server.port());
    ASSERT_TRUE(processEventsUntil([&] { return attached || !errors.isEmpty(); }));
    ASSERT_TRUE(attached) << qPrintable(errors.join('\n'));

    // The first round has no prompts, so this one call passes it with an empty answer and returns
    // the prompts of the second.
    EXPECT_EQ(interactive(bridge, {}).toStringList(), QStringList({"One: ", "Two: "}));
    EXPECT_EQ(bridge.interactiveName(), QString::fromLatin1(ScriptedSshServer::Name));
    EXPECT_EQ(bridge.interactiveInstruction(), QString::fromLatin1(ScriptedSshServer::Instruction));
    // Too few answers go nowhere: the same prompts come back.
    EXPECT_EQ(interactive(bridge, {"1"}).toStringList(), QStringList({"One: ", "Two: "}));
    EXPECT_EQ(interactive(bridge, {"1", "2"}).toStringList(), QStringList({"Three: "}));
    EXPECT_EQ(interactive(bridge, {"3"}), int(Orsk::AuthSuccess));
    EXPECT_EQ(bridge.state(), Orsk::HostAuthed);
    ASSERT_TRUE(waitUntil([&] { return !server.received().isEmpty(); }));
    // Three entries for three rounds: the short answer {"1"} left no trace at the server.
    EXPECT_EQ(server.received(), (QList<QList<QByteArray>>{{}, {"1", "2"}, {"3"}}));
    EXPECT_TRUE(errors.isEmpty()) << qPrintable(errors.join('\n'));
}

// A stop asked of the session's thread while libssh keeps answering "try again" ends the call
// with the time-out failure, long before the minute the call would otherwise wait.
TEST(SshBridge, AStopDuringTryAgainEndsWithTimeOut)
{
    struct Case {
        const char* name;
        std::function<quint16()> listen;      // a server that never finishes the step
        std::function<void(SshBridge&)> step; // run on the bridge's thread once connected
        std::function<bool()> waiting;        // the server sees the client waiting for it
    };
    QTcpServer silent; // accepts and never speaks: the handshake waits
    std::unique_ptr<ScriptedSshServer> scripted;
    const Case cases[] = {
        {"handshake", [&] { return silent.listen(QHostAddress::LocalHost) ? silent.serverPort() : quint16(0); },
         nullptr, [&] { return processEventsUntil([&] { return silent.hasPendingConnections(); }); }},
        {"login",
         [&] {
             scripted = std::make_unique<ScriptedSshServer>(ScriptedSshServer::SilentAfterKeyExchange);
             return scripted->port();
         },
         [](SshBridge& bridge) { bridge.authPassword("secret", "someone"); },
         [&] { return waitUntil([&] { return scripted->requestSeen(); }); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const quint16 port = c.listen();
        ASSERT_NE(port, 0);
        QTemporaryDir folder;
        QThread thread;
        auto* bridge = new SshBridge(nullptr, folder.path());
        bridge->moveToThread(&thread);
        // The bridge now belongs to the worker thread, so its deletion is tied to the end of that
        // thread.
        QObject::connect(&thread, &QThread::finished, bridge, &QObject::deleteLater);
        QMutex mutex;
        QStringList errors;
        // Runs in the bridge's thread at the moment of the error, so the list shared with the test
        // needs the lock.
        QObject::connect(bridge, &SuperBridge::error, bridge, [&](int, const QString& text) {
            QMutexLocker locker(&mutex);
            errors << text;
        }, Qt::DirectConnection);
        if (c.step)
            QObject::connect(bridge, &SuperBridge::attached, bridge, [&] { c.step(*bridge); }, Qt::DirectConnection);
        thread.start();
        QMetaObject::invokeMethod(bridge, [&] { bridge->open(QStringLiteral("127.0.0.1"), port); });
        // The stop must come after the client is stuck in the step under test, or it would prove
        // nothing about a blocked call.
        ASSERT_TRUE(c.waiting());
        thread.requestInterruption();
        ASSERT_TRUE(waitUntil([&] {
            QMutexLocker locker(&mutex);
            return !errors.isEmpty();
        }));
        EXPECT_EQ(errors.first(), QStringLiteral("Time out, please try again."));
        thread.quit();
        // The lambdas above refer to locals of this pass, so the thread has to be over before they
        // go.
        thread.wait();
    }
}
