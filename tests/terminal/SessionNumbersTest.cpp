// Numbers in session files, as numbers, strings of digits and values of other types, at and
// beyond int's range: each session opens, and its timers, screen, scroll-back and serial line
// get a number inside their range, never one wrapped around by a conversion.
#include "support/LoopbackSession.h"
#include "support/WaitUntil.h"

#include "terminal/SerialBridge.h"
#include "terminal/SessionFile.h"
#include "terminal/TerminalScreen.h"

#include <QFile>
#include <QSerialPort>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Being a constexpr int, this product would not compile if the limit in seconds overflowed as
// milliseconds: 2147483 seconds make 2147483000, which fits, while 2147484 seconds go past
// 2147483647.
constexpr int MaxKeepAlive = SuperSession::MaxKeepAliveSeconds * 1000;

// The session a session file makes, read as the File menu reads it.
std::unique_ptr<SuperSession> sessionFromFile(const QByteArray& json)
{
    // The registration has to come before SuperSession::create below, which picks the kind of
    // session by the record's protocol.
    LoopbackSession::registerAs({"Telnet"});
    // One folder and one file name serve every call. Truncate drops the text of the previous case,
    // and close() flushes the new text before it is read back.
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("numbers.session"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(json);
    file.close();
    JsonSettings* settings = readSessionFile(path);
    EXPECT_NE(settings, nullptr) << json.constData();
    // A file that cannot be read gives a null session besides the failure recorded above; callers
    // assert the session before they use it.
    return std::unique_ptr<SuperSession>(settings ? SuperSession::create(settings) : nullptr);
}

QByteArray telnetWith(const QByteArray& members)
{
    // The members go into the object as they are written, so a case decides whether a value is a
    // number, a string or another type. At least one member is needed, or the comma would leave
    // invalid JSON.
    return "{\"session.protocol\": \"Telnet\", " + members + "}";
}

// A session that answers the port it would connect to.
class PortProbe : public LoopbackSession
{
public:
    using LoopbackSession::LoopbackSession;
    using SuperSession::portOption;
};

} // namespace

TEST(SessionNumbers, KeepAliveIsKeptInsideATimersRange)
{
    // Three rules show in the rows: a number above the range takes the maximum, a negative one
    // takes 0, and what is not a number takes the default. The long row of nines and 1e300 exceed
    // even 64 bits and still have to count as too large, not as unreadable, which would switch the
    // keep-alive off.
    const struct {
        const char* members;
        int milliseconds;
    } cases[] = {
        {R"("session.keepAlive": "60")", 60000},
        {R"("session.keepAlive": 60)", 60000},
        {R"("session.keepAlive": " 60 ")", 60000},
        {R"("session.keepAlive": "2147483")", MaxKeepAlive},
        {R"("session.keepAlive": "2147484")", MaxKeepAlive}, // the first whose milliseconds overflow
        {R"("session.keepAlive": "4294968")", MaxKeepAlive}, // wrapped, it was one every 0.7 s
        {R"("session.keepAlive": "7777777")", MaxKeepAlive},
        {R"("session.keepAlive": 7777777)", MaxKeepAlive},
        {R"("session.keepAlive": "777777777777777778")", MaxKeepAlive},
        {R"("session.keepAlive": 777777777777777778)", MaxKeepAlive},
        {R"("session.keepAlive": "99999999999999999999999")", MaxKeepAlive},
        {R"("session.keepAlive": 1e300)", MaxKeepAlive},
        {R"("session.keepAlive": "-5")", 0},
        {R"("session.keepAlive": -2147483649)", 0},
        {R"("session.keepAlive": "0")", 0},
        // Values of another type: the kit's default, which is off.
        {R"("session.keepAlive": true)", 0},
        {R"("session.keepAlive": "often")", 0},
        {R"("session.keepAlive": "12s")", 0},
        {R"("session.keepAlive": [60])", 0},
        {R"("session.keepAlive": {"seconds": 60})", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.members);
        const auto session = sessionFromFile(telnetWith(c.members));
        ASSERT_TRUE(session);
        EXPECT_EQ(session->keepAliveInterval(), c.milliseconds);
    }
}

TEST(SessionNumbers, ChangedKeepAliveTakesTheNewInterval)
{
    const auto session = sessionFromFile(telnetWith(R"("session.keepAlive": "7777777")"));
    ASSERT_TRUE(session);
    // The session starts at the maximum, so 5000 can only come from the new record. The 0 that
    // follows must replace the 5000 and not be taken for a missing value.
    session->applyOptions(sessionRecord({{"session.protocol", "Telnet"}, {"session.keepAlive", "5"}}));
    EXPECT_EQ(session->keepAliveInterval(), 5000);
    session->applyOptions(sessionRecord({{"session.protocol", "Telnet"}, {"session.keepAlive", "0"}}));
    EXPECT_EQ(session->keepAliveInterval(), 0);
}

TEST(SessionNumbers, ScreenSizeAndScrollbackStayInRange)
{
    // A member a row leaves out takes its default: the second row names no scroll-back and gets
    // 10000, the third no rows and gets 24. Each value has its own lower limit, which the negative
    // row shows: 2 rows, 1 column and no scroll-back.
    const struct {
        const char* members;
        int rows;
        int columns;
        int scrollback;
    } cases[] = {
        {R"("window.rows": "40", "window.columns": "132", "window.scrollbackLimit": 500)", 40, 132, 500},
        {R"("window.rows": "99999999999", "window.columns": 99999999999)", TerminalScreen::kMaxRows,
         TerminalScreen::kMaxColumns, 10000},
        // 2^32 + 81 columns: a cut to int made 81 of it.
        {R"("window.columns": 4294967377, "window.scrollbackLimit": 777777777777777778)", 24,
         TerminalScreen::kMaxColumns, std::numeric_limits<int>::max()},
        {R"("window.rows": -5, "window.columns": "-1", "window.scrollbackLimit": "-1")", 2, 1, 0},
        // Other types: the kit's defaults.
        {R"("window.rows": true, "window.columns": "wide", "window.scrollbackLimit": false)", 24, 80, 10000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.members);
        const auto session = sessionFromFile(telnetWith(c.members));
        ASSERT_TRUE(session);
        EXPECT_EQ(session->terminal().windowRows(), c.rows);
        EXPECT_EQ(session->terminal().windowColumns(), c.columns);
        EXPECT_EQ(session->scrollbackLimit(), c.scrollback);
    }
}

TEST(SessionNumbers, PortsOutsideTheirRangeTakeTheProtocolsPort)
{
    // Unlike the keep-alive, a port outside its range is not moved to the nearest limit, which
    // would be a different service; it gives way to the fallback passed to portOption. 0 and 65535
    // are still inside the range. Cut to 16 bits, -1 would have passed for 65535.
    const struct {
        QVariant port;
        quint16 expected;
    } cases[] = {
        {"22", 22},
        {65535, 65535},
        {"0", 0},
        {"65536", 23},
        {"70000", 23},             // cut to 16 bits it was 4464
        {qlonglong(4294967318), 23}, // 2^32 + 22
        {"-1", 23},
        {true, 23},
        {"telnet", 23},
        {QVariant(), 23},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port.toString().toStdString());
        // The record is built directly, without a file, so each QVariant reaches the session with
        // the type the row gives it.
        PortProbe session(sessionRecord({{"session.protocol", "Telnet"}, {"session.port", c.port}}));
        EXPECT_EQ(session.portOption(23), c.expected);
    }
}

TEST(SessionNumbers, SerialRatesAndBitsStayInRange)
{
    // The two options treat excess differently: a rate that is too high is held at 99999999, while
    // stop bits out of range fall back to one.
    const struct {
        QVariantMap record;
        qint32 baud;
        QSerialPort::StopBits stopBits;
    } cases[] = {
        {{{"serial.baudRate", "115200"}, {"serial.stopBits", 2}}, 115200, QSerialPort::TwoStop},
        {{{"serial.baudRate", "7777777777"}}, 99999999, QSerialPort::OneStop},
        {{{"serial.baudRate", "fast"}, {"serial.stopBits", "two"}}, 9600, QSerialPort::OneStop},
        // 2^32 + 2 stop bits: a cut to int made two of it.
        {{{"serial.stopBits", qlonglong(4294967298)}}, 9600, QSerialPort::OneStop},
    };
    for (const auto& c : cases) {
        SerialBridge bridge(nullptr);
        // The bridge asks for its options by key. A key the row does not have answers with an
        // invalid QVariant, which has to lead to the defaults, 9600 baud and one stop bit.
        bridge.configure([&c](const char* key) { return c.record.value(QString::fromLatin1(key)); });
        EXPECT_EQ(bridge.port()->baudRate(), c.baud);
        EXPECT_EQ(bridge.port()->stopBits(), c.stopBits);
    }
}

TEST(SessionNumbers, SessionWithAnAbsurdKeepAliveConnects)
{
    QTcpServer server;
    // No port is named, so the system picks a free one, and the record below takes its number from
    // the server.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const auto session = sessionFromFile(telnetWith(R"("session.target": "127.0.0.1", "session.port": ")"
                                                    + QByteArray::number(server.serverPort())
                                                    + R"(", "session.keepAlive": "7777777")"));
    ASSERT_TRUE(session);
    session->open();
    ASSERT_TRUE(processEventsUntil([&] { return session->state() == Orsk::Connected; }));
    // The limit has to hold on a connected session too, not only on one just made from its file.
    EXPECT_EQ(session->keepAliveInterval(), MaxKeepAlive);
}
