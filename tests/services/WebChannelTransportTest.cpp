/*
 * Runs the WebSocket wrapper and its transports against real sockets on this machine. The fixture
 * opens a server, lets a client connect and keeps the transport that the wrapper announces; its
 * tests then send frames both ways, put a web channel on top, or disconnect. The remaining tests
 * build their own server to check which peer addresses and Origin headers are refused. Results
 * arrive through the event loop, so each step waits on a signal spy before it looks at them.
 */
#include "services/WebSocketClientWrapper.h"
#include "services/WebSocketTransport.h"

#include "support/QtPrinters.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkInterface>
#include <QPointer>
#include <QSignalSpy>
#include <QWebChannel>
#include <QWebSocket>
#include <QWebSocketServer>

#include <gtest/gtest.h>

namespace {

// Collects the warnings written while it lives.
class WarningLog
{
public:
    // The pointer is set before the handler is installed, so the first message already finds its
    // log. Qt returns the handler that was active before, which is kept for the destructor.
    WarningLog() { s_current = this, m_previous = qInstallMessageHandler(&WarningLog::handle); }
    ~WarningLog()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    QStringList messages;

private:
    // Static because Qt takes a plain function pointer. Messages of other types are dropped while
    // the log lives, not passed on to the previous handler.
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& text)
    {
        if (type == QtWarningMsg && s_current)
            s_current->messages << text;
    }
    // One slot for the whole program, so only one log may live at a time: a second would take over
    // the messages, and its end would clear the pointer for both.
    static inline WarningLog* s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
};

// A real server on 127.0.0.1 with the wrapper, and one client connected to it.
class WebChannelTransportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Port 0 lets the system pick a free port, which is read back below for the URL.
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&wrapper, &WebSocketClientWrapper::clientConnected,
                         [this](WebSocketTransport* client) { transport = client; });
        QSignalSpy connected(&wrapper, &WebSocketClientWrapper::clientConnected);
        client.open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(server.serverPort())));
        ASSERT_TRUE(connected.wait(5000));
        ASSERT_FALSE(transport.isNull());
        // The server side can finish the handshake before the client has read the reply. The wait
        // is only for that case: once connected, the client would not emit the signal again and
        // the wait would time out.
        if (client.state() != QAbstractSocket::ConnectedState) {
            QSignalSpy clientUp(&client, &QWebSocket::connected);
            ASSERT_TRUE(clientUp.wait(5000));
        }
    }

    // The wrapper is given the server's address, so the server is declared first and is destroyed
    // after it.
    QWebSocketServer server{QStringLiteral("test"), QWebSocketServer::NonSecureMode};
    WebSocketClientWrapper wrapper{&server};
    QWebSocket client;
    // Becomes null by itself when the transport is deleted, which the disconnect test relies on.
    QPointer<WebSocketTransport> transport;
};

TEST_F(WebChannelTransportTest, ClientObjectArrivesAsMessageOfTheTransport)
{
    QSignalSpy received(transport.data(), &QWebChannelAbstractTransport::messageReceived);
    client.sendTextMessage(QStringLiteral("{\"type\": 3, \"id\": \"ü\"}"));
    ASSERT_TRUE(received.wait(5000));
    const QJsonObject message = received.first().first().toJsonObject();
    EXPECT_EQ(message.value(QStringLiteral("type")).toInt(), 3);
    EXPECT_EQ(message.value(QStringLiteral("id")).toString(), QStringLiteral("ü"));
    // The second signal argument names the transport itself, so that a receiver knows where an
    // answer has to go.
    EXPECT_EQ(received.first().at(1).value<QWebChannelAbstractTransport*>(), transport.data());
}

TEST_F(WebChannelTransportTest, SentObjectArrivesAsOneCompactTextFrame)
{
    QSignalSpy frames(&client, &QWebSocket::textMessageReceived);
    transport->sendMessage(QJsonObject{{QStringLiteral("a"), 1}, {QStringLiteral("b"), QStringLiteral("ä")}});
    ASSERT_TRUE(frames.wait(5000));
    ASSERT_EQ(frames.count(), 1);
    EXPECT_EQ(frames.first().first().toString(), QStringLiteral("{\"a\":1,\"b\":\"ä\"}"));
}

TEST_F(WebChannelTransportTest, FramesThatAreNoObjectAreLoggedAndDropped)
{
    QSignalSpy received(transport.data(), &QWebChannelAbstractTransport::messageReceived);
    WarningLog log;
    // Frames of one connection arrive in order, so once the valid third one is received, the two
    // before it have been handled and their warnings are logged.
    client.sendTextMessage(QStringLiteral("{broken"));
    client.sendTextMessage(QStringLiteral("[1, 2]"));
    client.sendTextMessage(QStringLiteral("{\"last\": true}"));
    ASSERT_TRUE(received.wait(5000));
    ASSERT_EQ(received.count(), 1);
    EXPECT_TRUE(received.first().first().toJsonObject().value(QStringLiteral("last")).toBool());
    ASSERT_EQ(log.messages.size(), 2);
    EXPECT_TRUE(log.messages[0].startsWith(QStringLiteral("Failed to parse text message as JSON object:")));
    EXPECT_TRUE(log.messages[0].contains(QStringLiteral("Error is:")));
    // "[1, 2]" is valid JSON, so it passes the parser and is turned down only for being an array.
    EXPECT_TRUE(log.messages[1].startsWith(QStringLiteral("Received JSON message that is not an object: ")));
}

TEST_F(WebChannelTransportTest, WebChannelAnswersTheClientsInitRequest)
{
    QWebChannel channel;
    QObject published;
    published.setObjectName(QStringLiteral("published"));
    channel.registerObject(QStringLiteral("editor"), &published);
    channel.connectTo(transport);

    QSignalSpy frames(&client, &QWebSocket::textMessageReceived);
    client.sendTextMessage(QStringLiteral("{\"type\": 3, \"id\": 7}")); // init
    ASSERT_TRUE(frames.wait(5000));
    const QJsonObject answer =
        QJsonDocument::fromJson(frames.last().first().toString().toUtf8()).object();
    // The answer repeats the request's id, and its data lists the object under the name it was
    // registered with, "editor", not under its object name.
    EXPECT_EQ(answer.value(QStringLiteral("id")).toInt(), 7);
    EXPECT_TRUE(answer.value(QStringLiteral("data")).toObject().contains(QStringLiteral("editor")));
}

TEST_F(WebChannelTransportTest, TransportGoesAwayWhenTheClientDisconnects)
{
    QSignalSpy destroyed(transport.data(), &QObject::destroyed);
    client.close();
    // QObject clears its QPointers before it emits destroyed, so the pointer is already null when
    // the wait returns.
    ASSERT_TRUE(destroyed.wait(5000));
    EXPECT_TRUE(transport.isNull());
}

TEST(WebSocketClientWrapperTest, ConnectionsFromOtherAddressesAreRefused)
{
    QHostAddress outside;
    // Takes the first IPv4 address that is not loopback; without one the test is skipped, since no
    // peer could then appear as a foreign address.
    for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
        if (!address.isLoopback() && address.protocol() == QAbstractSocket::IPv4Protocol) {
            outside = address;
            break;
        }
    }
    if (outside.isNull())
        GTEST_SKIP() << "the machine has no address besides loopback";

    QWebSocketServer server{QStringLiteral("test"), QWebSocketServer::NonSecureMode};
    ASSERT_TRUE(server.listen(outside, 0));
    WebSocketClientWrapper wrapper{&server};
    QSignalSpy wrapped(&wrapper, &WebSocketClientWrapper::clientConnected);
    QWebSocket client;
    QSignalSpy closed(&client, &QWebSocket::disconnected);
    // Connecting to the machine's own outside address makes the peer address a non-loopback one,
    // although both ends run here.
    client.open(QUrl(QStringLiteral("ws://%1:%2").arg(outside.toString()).arg(server.serverPort())));
    ASSERT_TRUE(closed.wait(5000));
    EXPECT_EQ(wrapped.count(), 0);
}

} // namespace

namespace {

// Opens a client with the given Origin header (none when empty); true when the wrapper took it.
bool connectsWithOrigin(const QString& origin, const QStringList& allowed)
{
    QWebSocketServer server{QStringLiteral("test"), QWebSocketServer::NonSecureMode};
    // EXPECT rather than ASSERT, because a failing ASSERT returns without a value and this
    // function returns bool.
    EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    WebSocketClientWrapper wrapper{&server};
    wrapper.setAllowedOrigins(allowed);
    QSignalSpy wrapped(&wrapper, &WebSocketClientWrapper::clientConnected);
    QWebSocket client(origin);
    QSignalSpy up(&client, &QWebSocket::connected);
    QSignalSpy down(&client, &QWebSocket::disconnected);
    client.open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(server.serverPort())));
    // Waits in slices of 100 ms, at most 50 of them or about 5 seconds, and stops early on either
    // outcome: the wrapper took the client, or the client was disconnected.
    for (int i = 0; i < 50 && wrapped.isEmpty() && down.isEmpty(); ++i)
        wrapped.wait(100);
    // The wrapper may announce the client before the client itself is up, so that signal gets 2
    // more seconds. If the wait sees it, the sum is above 0 whichever operand is evaluated first.
    const bool taken = !wrapped.isEmpty() && up.count() + (up.isEmpty() ? int(up.wait(2000)) : 0) > 0;
    client.abort();
    return taken;
}

} // namespace

TEST(WebSocketClientWrapperTest, HandshakesFromWebPagesAreRefusedUnlessTheirOriginIsAllowed)
{
    struct Case {
        const char* origin;
        QStringList allowed;
        bool accepted;
    };
    // Letter case and a trailing slash make no difference to a match, but the port does: 9999 is
    // refused where 8443 is allowed. An empty list refuses every origin listed here and still
    // admits a client without one.
    const Case cases[] = {
        {"", {}, true}, // a program, not a page
        {"https://attacker.example", {}, false},
        {"http://localhost:8080", {}, false},
        {"null", {}, false}, // a page opened from a file
        {"https://tool.example:8443", {"https://tool.example:8443"}, true},
        {"HTTPS://Tool.Example:8443", {"https://tool.example:8443/"}, true},
        {"https://tool.example:9999", {"https://tool.example:8443"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.origin);
        EXPECT_EQ(connectsWithOrigin(QString::fromLatin1(c.origin), c.allowed), c.accepted);
    }
}
