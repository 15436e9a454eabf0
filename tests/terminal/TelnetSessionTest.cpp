#include "support/LoopbackSession.h"
#include "support/ScreenDump.h"
#include "support/WaitUntil.h"

#include "terminal/TelnetSession.h"
#include "terminal/TelnetTrace.h"

#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

namespace {

// The server side of a Telnet connection on loopback, played byte by byte by the test.
struct TelnetPeer
{
    QTcpServer server;
    QTcpSocket* client = nullptr;
    QByteArray received;

    TelnetPeer()
    {
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            client = server.nextPendingConnection();
            received.clear();
            QObject::connect(client, &QTcpSocket::readyRead, [this] { received += client->readAll(); });
        });
    }
    QVariantMap record(int rows = 24, int columns = 80) const
    {
        return {{"session.protocol", "Telnet"}, {"session.target", "127.0.0.1"},
                {"session.port", QString::number(server.serverPort())}, {"session.term", "vt100"},
                {"session.charset", "ISO-8859-1"}, {"window.autoAdjustRows", true}, {"window.autoAdjustColumns", true},
                {"window.rows", rows}, {"window.columns", columns}};
    }
    // The next count bytes the client sent (empty when they do not come).
    QByteArray take(int count)
    {
        if (!processEventsUntil([&] { return received.size() >= count; }))
            return received;
        const QByteArray taken = received.left(count);
        received.remove(0, count);
        return taken;
    }
    void say(const QByteArray& bytes)
    {
        client->write(bytes);
        client->flush();
    }
};

const QByteArray kOffers("\xff\xfb\x1f\xff\xfb\x18\xff\xfd\x01\xff\xfd\x03\xff\xfb\x03", 15);
const QByteArray kNop("\xff\xf1", 2);

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

// A Telnet session connected to the peer, past the client's opening offers.
struct Connected
{
    TelnetPeer peer;
    std::unique_ptr<TelnetSession> session;
    explicit Connected(int rows = 24, int columns = 80)
    {
        session.reset(new TelnetSession(sessionRecord(peer.record(rows, columns))));
        session->open();
        opened = processEventsUntil([&] { return peer.client != nullptr; }) && peer.take(15) == kOffers;
    }
    // What the session answers to the server's bytes (empty when it answers nothing). A DO of
    // an unknown option goes behind them: its refusal tells that they were all handled. A
    // keep-alive NOP then ends what is collected.
    QByteArray answer(const QByteArray& fromServer)
    {
        const QByteArray refusal = bytes({255, 252, 99});
        peer.say(fromServer + bytes({255, 253, 99}));
        if (!processEventsUntil([&] { return peer.received.contains(refusal); }))
            return "<not handled>";
        session->keepAlive();
        if (!processEventsUntil([&] { return peer.received.endsWith(kNop); }))
            return "<no keep-alive>";
        QByteArray reply = peer.received;
        peer.received.clear();
        reply.chop(kNop.size());
        reply.remove(reply.indexOf(refusal), refusal.size());
        return reply;
    }
    bool opened = false;
};

} // namespace

TEST(TelnetSession, OffersItsOptionsInOrderOnConnect)
{
    Connected c;
    ASSERT_TRUE(c.opened) << c.peer.received.toHex().constData();
    EXPECT_TRUE(c.session->lineMode());
    EXPECT_TRUE(c.session->localEchoActive());
}

TEST(TelnetSession, AnswersTheServersNegotiation)
{
    // Each step runs on the state the steps before it left.
    struct Step {
        const char* what;
        QByteArray server;
        QByteArray client;
    };
    const Step steps[] = {
        {"DO NAWS completes the offer and reports the size", bytes({255, 253, 31}),
         bytes({255, 250, 31, 0, 80, 0, 24, 255, 240})},
        {"a repeated DO NAWS is ignored", bytes({255, 253, 31}), {}},
        {"DO TTYPE completes the offer", bytes({255, 253, 24}), {}},
        {"TTYPE SEND is answered with IS and the name", bytes({255, 250, 24, 1, 255, 240}),
         QByteArray("\xff\xfa\x18\x00vt100\xff\xf0", 11)},
        {"WILL ECHO answers our DO", bytes({255, 251, 1}), {}},
        {"WILL SGA answers our DO", bytes({255, 251, 3}), {}},
        {"WILL LINEMODE is refused", bytes({255, 251, 34}), bytes({255, 254, 34})},
        {"DO LINEMODE is refused", bytes({255, 253, 34}), bytes({255, 252, 34})},
        {"the daemon's other offers are refused", // AUTHENTICATION, ENCRYPT, TSPEED, XDISPLOC, NEW-ENVIRON
         bytes({255, 253, 37, 255, 253, 38, 255, 253, 32, 255, 253, 35, 255, 253, 39}),
         bytes({255, 252, 37, 255, 252, 38, 255, 252, 32, 255, 252, 35, 255, 252, 39})},
        {"WONT and DONT of unknown options are ignored", bytes({255, 252, 34, 255, 254, 34}), {}},
        {"DO BINARY is accepted", bytes({255, 253, 0}), bytes({255, 251, 0})},
        {"DONT NAWS while in effect is acknowledged", bytes({255, 254, 31}), bytes({255, 252, 31})},
        {"DONT TTYPE while in effect goes off silently", bytes({255, 254, 24}), {}},
        {"TTYPE SEND after that is not answered", bytes({255, 250, 24, 1, 255, 240}), {}},
    };
    Connected c;
    ASSERT_TRUE(c.opened);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        EXPECT_EQ(c.answer(step.server).toHex(' '), step.client.toHex(' '));
    }
    EXPECT_FALSE(c.session->lineMode());
    EXPECT_FALSE(c.session->localEchoActive());
    EXPECT_EQ(c.session->optionState(0), 0); // NAWS off
    EXPECT_EQ(c.session->optionState(10), 1); // our BINARY in effect
}

TEST(TelnetSession, ReportsTheWindowSizeIntactAndOnlyWhenItChanges)
{
    struct Case {
        int rows, columns;
        QByteArray report; // between IAC SB NAWS and IAC SE; empty: nothing is sent
    };
    const Case cases[] = {
        {24, 300, bytes({1, 44, 0, 24})},
        {24, 300, {}},                             // the same size again
        {13, 269, bytes({1, 13, 0, 13})},          // a size byte 13 gets no NUL after it
        {24, 255, bytes({0, 255, 255, 0, 24})},    // a size byte 255 is doubled
        {300, 80, bytes({0, 80, 1, 44})},
    };
    Connected c;
    ASSERT_TRUE(c.opened);
    ASSERT_EQ(c.answer(bytes({255, 253, 31})), bytes({255, 250, 31, 0, 80, 0, 24, 255, 240}));
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.rows << "x" << k.columns);
        c.session->terminal().resize(k.rows, k.columns);
        const QByteArray expected =
            k.report.isEmpty() ? QByteArray() : bytes({255, 250, 31}) + k.report + bytes({255, 240});
        EXPECT_EQ(c.answer({}).toHex(' '), expected.toHex(' '));
    }
}

TEST(TelnetSession, ReconnectNegotiatesFromTheStart)
{
    Connected c;
    ASSERT_TRUE(c.opened);
    ASSERT_EQ(c.answer(bytes({255, 253, 31, 255, 251, 3, 255, 251, 1})), bytes({255, 250, 31, 0, 80, 0, 24, 255, 240}));
    ASSERT_FALSE(c.session->lineMode());

    c.session->close();
    EXPECT_EQ(c.session->bridge(), nullptr);
    c.peer.client = nullptr;
    c.session->open();
    ASSERT_TRUE(processEventsUntil([&] { return c.peer.client != nullptr; }));
    EXPECT_EQ(c.peer.take(15).toHex(' '), kOffers.toHex(' '));
    EXPECT_TRUE(c.session->lineMode());
    EXPECT_TRUE(c.session->localEchoActive());
    // The same window size is reported again to the new connection.
    EXPECT_EQ(c.answer(bytes({255, 253, 31})), bytes({255, 250, 31, 0, 80, 0, 24, 255, 240}));
}

TEST(TelnetSession, EscapesSentDataInCharacterMode)
{
    Connected c;
    ASSERT_TRUE(c.opened);
    ASSERT_EQ(c.answer(bytes({255, 251, 3, 255, 251, 1})), QByteArray()); // SGA and ECHO: character mode
    ASSERT_FALSE(c.session->lineMode());

    c.session->write(QByteArray("a\xff" "b\rc", 5));
    EXPECT_EQ(c.answer({}).toHex(' '), QByteArray("a\xff\xff" "b\r\0c", 7).toHex(' '));
    ASSERT_EQ(c.answer(bytes({255, 253, 0})), bytes({255, 251, 0})); // BINARY: CR goes alone
    c.session->write("x\ry");
    EXPECT_EQ(c.answer({}), QByteArray("x\ry"));
    c.session->keepAlive();
    EXPECT_EQ(c.peer.take(2), kNop); // unescaped
}

TEST(TelnetSession, EditsLinesLocallyUntilTheServerSuppressesGoAhead)
{
    Connected c;
    ASSERT_TRUE(c.opened);
    TelnetSession& session = *c.session;
    EXPECT_EQ(session.send("ab", 0), 2);
    EXPECT_EQ(c.answer({}), QByteArray()); // nothing goes out before the CR
    EXPECT_EQ(usedScreenText(session.terminal().screen()), "ab|");
    EXPECT_EQ(session.send("\r\ncd", 0), 4);
    EXPECT_EQ(c.answer({}).toHex(' '), QByteArray("ab\r\0", 4).toHex(' ')); // the LF is not sent
    EXPECT_EQ(usedScreenText(session.terminal().screen()), "ab|cd|");
    EXPECT_EQ(session.terminal().screen().cursorRow, 1);
    EXPECT_EQ(session.terminal().screen().cursorColumn, 2);

    // With the server echoing, the line is still collected but not shown.
    ASSERT_EQ(c.answer(bytes({255, 251, 1})), QByteArray());
    session.send("e\r", 0);
    EXPECT_EQ(c.answer({}).toHex(' '), QByteArray("cde\r\0", 5).toHex(' '));
    EXPECT_EQ(usedScreenText(session.terminal().screen()), "ab|cd|");
}

// In line mode the key's own erase code works, whether the backarrow key sends DEL or BS, and
// what the terminal answers the host (here a cursor position report) goes out at once, neither
// shown nor held back in the line being typed.
TEST(TelnetSession, LineModeErasesOnTheKeysCodeAndSendsRepliesStraightAway)
{
    Connected c;
    ASSERT_TRUE(c.opened);
    TelnetSession& session = *c.session;
    session.send("abx\x7f", 0);
    EXPECT_EQ(usedScreenText(session.terminal().screen()), "ab|");
    session.send("y\b", 0);
    EXPECT_EQ(usedScreenText(session.terminal().screen()), "ab|");
    EXPECT_EQ(c.answer(QByteArray("\x1b[6n")).toHex(' '), QByteArray("\x1b[1;3R").toHex(' '));
    EXPECT_EQ(usedScreenText(session.terminal().screen()), "ab|");
    session.send("c\r", 0);
    EXPECT_EQ(c.answer({}).toHex(' '), QByteArray("abc\r\0", 5).toHex(' '));
}

TEST(TelnetSession, ReceivedCommandsLeaveTheDataAroundThem)
{
    Connected c;
    ASSERT_TRUE(c.opened);
    ASSERT_EQ(c.answer(bytes({255, 253, 24})), QByteArray());
    // Text, a doubled IAC (one data byte 255, shown as y-diaeresis in ISO 8859-1) and a
    // sub-negotiation cut in the middle by the read boundary.
    c.session->processData(QByteArray("x\xff\xffy\xff\xfa\x18", 7));
    c.session->processData(QByteArray("\x01\xff\xf0z", 4));
    EXPECT_EQ(usedScreenText(c.session->terminal().screen()), "x\xc3\xbfyz|");
    EXPECT_EQ(c.answer({}).toHex(' '), QByteArray("\xff\xfa\x18\x00vt100\xff\xf0", 11).toHex(' '));
}

TEST(TelnetSession, TraceNamesCommandsAndOptions)
{
    struct Case {
        bool server;
        int command, option;
        const char* line;
    };
    const Case cases[] = {
        {true, 253, 31, "Server:\tDO NAWS"},
        {false, 251, 24, "Client:\tWILL TERMINAL TYPE"},
        {false, 254, 49, "Client:\tDONT FORWARD_X"},
        {true, 250, 139, "Server:\tSB TELOPT SSPI LOGON"},
        {true, 235, 50, "Server:\t0xeb(Unknown Telnet Command) 0x32(Unknown Telnet Option)"},
    };
    for (const Case& k : cases)
        EXPECT_EQ(telnetTraceLine(k.server, k.command, k.option), QString::fromUtf8(k.line));
}
