/*
 * Exercises SuperSession from its creation to its asynchronous requests, with a loopback session
 * kind registered under a protocol name. Parsing tests hand bytes to processData and read the
 * screen back; sending tests open the session against Peer, a local TCP server that keeps what
 * arrives. Sockets, timers and queued requests make progress only while the event loop runs, so
 * those tests wait with processEventsUntil before they check a result. The protocol registration
 * outlives a single test, whereas sessions and peers are built afresh in each.
 */
#include "support/LoopbackSession.h"
#include "support/ScreenDump.h"
#include "support/WaitUntil.h"

#include "terminal/SessionKeys.h"
#include "terminal/SessionRequests.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextCodec>
#include <QTimer>

#include <memory>

namespace {

std::unique_ptr<SuperSession> makeSession(QVariantMap values)
{
    // Registered on every call, so a test does not depend on which one ran before it.
    LoopbackSession::registerAs({"Telnet"});
    // The result is null when create finds no kind for the record's protocol; a created session
    // takes over the record.
    return std::unique_ptr<SuperSession>(SuperSession::create(sessionRecord(values)));
}

// Rows count from 0. Trimming drops blanks on both sides, so text placed at column 3 compares
// without its two leading spaces.
QString screenRow(SuperSession& session, int row)
{
    return session.terminal().screen().line(row).text(0, session.terminal().windowColumns()).trimmed();
}

// A peer on loopback that keeps everything it receives.
struct Peer {
    QTcpServer server;
    // Null until the event loop delivers newConnection. The session can report Connected earlier
    // than that, so a test that writes through this pointer has to wait for both.
    QTcpSocket* client = nullptr;
    QByteArray received;
    Peer()
    {
        // No port is given, so the system picks a free one; record() reads it back, which is why
        // the peer must exist before the session's record is made.
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            client = server.nextPendingConnection();
            // TCP may deliver one write in several pieces, so bytes are appended and tests wait
            // for a total size before comparing.
            QObject::connect(client, &QTcpSocket::readyRead, [this] { received += client->readAll(); });
        });
    }
    QVariantMap record() const
    {
        return {{"session.protocol", "Telnet"}, {"session.target", "127.0.0.1"},
                {"session.port", QString::number(server.serverPort())}};
    }
};

} // namespace

TEST(SuperSession, ProtocolNamesMatchInAnyCaseAndOnlyFromTheRecord)
{
    // makeSession registers only "Telnet" itself; "serial" has to be known to create by another
    // registration.
    for (const char* name : {"Telnet", "telnet", "TELNET", "serial"})
        EXPECT_TRUE(makeSession({{"session.protocol", name}})) << name;
    LoopbackSession::registerAs({"Telnet"});
    EXPECT_EQ(SuperSession::create(nullptr), nullptr);
    for (const char* name : {"", "Gopher"}) {
        JsonSettings* record = sessionRecord({{"session.protocol", name}});
        EXPECT_EQ(SuperSession::create(record), nullptr) << name;
        delete record; // stays with the caller when no session takes it
    }
    // A missing protocol is not filled in from a default, unlike a missing session.term.
    JsonSettings* none = sessionRecord({{"session.term", "vt100"}});
    EXPECT_EQ(SuperSession::create(none), nullptr);
    delete none;
}

TEST(SuperSession, OptionsFallBackToKitDefaultsAndSizeIsClamped)
{
    auto session = makeSession({{"session.protocol", "Telnet"}, {"window.rows", "0"}, {"window.columns", "0"}});
    ASSERT_TRUE(session);
    EXPECT_EQ(session->option("session.term").toString(), QStringLiteral("xterm-256color"));
    EXPECT_EQ(session->terminal().definitionName(), QByteArray("xterm-256color"));
    // Zero rows and columns are raised to the smallest size, 2 rows by 1 column.
    EXPECT_EQ(session->terminal().windowRows(), 2);
    EXPECT_EQ(session->terminal().windowColumns(), 1);
    EXPECT_EQ(session->codec()->name(), QByteArray("UTF-8"));

    auto vt = makeSession({{"session.protocol", "Telnet"}, {"session.term", "VT100"}, {"session.charset", "no-such"}});
    EXPECT_EQ(vt->terminal().definitionName(), QByteArray("vt100"));
    // An unknown charset name gives ISO-8859-1, while a record without one gets the UTF-8 default.
    EXPECT_EQ(vt->codec()->name(), QByteArray("ISO-8859-1"));
    // An unknown terminal name leaves the current definition in place.
    vt->setTerm("unknown");
    EXPECT_EQ(vt->terminal().definitionName(), QByteArray("vt100"));
    EXPECT_TRUE(vt->terminal().mode(TerminalEmulator::ProtectGuarded));
}

TEST(SuperSession, ReceivedBytesDriveTheScreenAcrossChunks)
{
    auto session = makeSession({{"session.protocol", "Telnet"}});
    // The cursor sequence is cut after "2;", so the parser must keep its parameters between calls;
    // "3H" then completes a move to row 2, column 3.
    session->processData("hello\x1b[2;");
    session->processData("3Hworld\x1b[99999999999999999999999999999");
    session->processData("Cz"); // a 30-digit count saturates: the cursor goes to the last column
    EXPECT_EQ(screenRow(*session, 0), QStringLiteral("hello"));
    // "world" fills columns 3 to 7 and "z" lands in column 80, which leaves columns 8 to 79, 72
    // blanks, between them.
    EXPECT_EQ(screenRow(*session, 1), QStringLiteral("world") + QString(72, ' ') + "z");
    // A CR inside a sequence acts first; the sequence then completes.
    session->processData("\x1b[3;1Habc\x1b[1\rC!");
    // After "abc" the CR returns to column 1, the finished sequence moves one column right, and
    // "!" replaces the "b".
    EXPECT_EQ(screenRow(*session, 2), QStringLiteral("a!c"));
}

TEST(SuperSession, ScreenIsTheSameWhetherOutputComesInOneWriteOrByteByByte)
{
    // Colours, cursor motion, modes, margins, scrolling, erasing, charsets, titles and text.
    const QByteArray stream = "\x1b[2J\x1b[H\x1b[1;31mred\x1b[0m \x1b[38;5;202;48;2;1;2;3mcell\x1b[m\r\n"
                              "\x1b[5;10Hplaced\x1b[2A\x1b[3Cup\x1b[?7l\x1b[3;20r\x1b[20;1H\n\n\x1b[r"
                              "\x1b(0lqk\x1b(B\x1b]2;title\x07\x1b[4h\x1b[1;1Hins\x1b[4l\x1b[2K\x1b[?25l"
                              "\xe6\x97\xa5\xe6\x9c\xac e\xcc\x81\x1b[2\rB\x1b[1;2;3;4;5;6~\x1b" "7\x1b[10;10Hx\x1b" "8y";
    auto whole = makeSession({{"session.protocol", "Telnet"}});
    auto split = makeSession({{"session.protocol", "Telnet"}});
    whole->processData(stream);
    // Splitting also cuts UTF-8 characters of two and three bytes, so the decoder has to hold
    // incomplete ones as the parser holds incomplete sequences.
    for (char byte : stream)
        split->processData(QByteArray(1, byte));
    EXPECT_EQ(screenDump(split->terminal().screen()), screenDump(whole->terminal().screen()));
    EXPECT_EQ(split->terminal().windowTitle(), QStringLiteral("title"));
    EXPECT_EQ(whole->terminal().windowTitle(), QStringLiteral("title"));
}

TEST(SuperSession, ControlsGoOutInEightBitsOnlyUnderS8C1T)
{
    Peer peer;
    auto session = makeSession(peer.record());
    session->open();
    ASSERT_TRUE(processEventsUntil([&] { return session->state() == Orsk::Connected && peer.client; }));
    session->write("\x1b[1A");
    session->select8BitC1Control();
    // ESC [ becomes the single byte 0x9b, but ESC c has no C1 equivalent and a final ESC has
    // nothing to combine with, so both go out unchanged. The literal is split because "c" would
    // otherwise be read as part of the hex escape.
    session->write("\x1b[1A\x1b" "c\x1b");
    const QByteArray expected = "\x1b[1A\x9b" "1A\x1b" "c\x1b";
    ASSERT_TRUE(processEventsUntil([&] { return peer.received.size() >= expected.size(); }));
    EXPECT_EQ(peer.received, expected);
    // The host's ENQ is answered with the default answer-back text.
    peer.client->write("\x05");
    ASSERT_TRUE(processEventsUntil([&] { return peer.received.endsWith("Velm"); }));
}

TEST(SuperSession, SnapshotIntervalsGrowUnderOutputAndLocalEchoDrawsAtOnce)
{
    Peer peer;
    auto session = makeSession(peer.record());
    QSignalSpy snapshots(session.get(), &SuperSession::screenChanged);
    QVector<int> intervals, expected;
    // The expected delays are 10, 12 and so on up to 98 ms, 45 values, one for each round of
    // output and snapshot.
    for (int ms = 10; ms < 100; ms += 2)
        expected << ms;
    // The cap of 60 rounds ends the loop if the interval stops growing.
    while (session->refreshInterval() < 100 && intervals.size() < 60) {
        intervals << session->refreshInterval();
        session->terminal().print("x");
        session->refreshScreen();
        session->refreshScreen(); // covered by the pending one
        // Counted after both requests, so only a snapshot emitted later, from the event loop, ends
        // the wait.
        const int before = snapshots.count();
        ASSERT_TRUE(processEventsUntil([&] { return snapshots.count() > before; }));
    }
    EXPECT_EQ(intervals, expected);
    session->open();
    ASSERT_TRUE(processEventsUntil([&] { return session->state() == Orsk::Connected; }));
    // Drops snapshots taken while connecting, so the wait below sees only the echo's.
    snapshots.clear();
    session->resetMode("12"); // SRM reset: the terminal echoes what is typed
    session->write("k");
    // Local echo cuts the grown delay to 2 ms, so typed text shows without the lag that steady
    // output builds up.
    EXPECT_EQ(session->refreshInterval(), 2);
    ASSERT_TRUE(processEventsUntil([&] { return snapshots.count() > 0; }));
    EXPECT_EQ(screenRow(*session, 0).right(1), QStringLiteral("k"));
}

TEST(SuperSession, KeepAliveFollowsTheOption)
{
    auto off = makeSession({{"session.protocol", "Telnet"}, {"session.keepAlive", "0"}});
    // The search covers all descendants, so a disabled keep-alive must not even create its timer.
    EXPECT_TRUE(off->findChildren<QTimer*>().isEmpty());
    auto on = makeSession({{"session.protocol", "Telnet"}, {"session.keepAlive", "1"}});
    // The cast holds because makeSession put LoopbackSession under the "Telnet" name.
    ASSERT_TRUE(processEventsUntil([&] { return static_cast<LoopbackSession*>(on.get())->keepAlives > 0; }));
}

TEST(SuperSession, AsynchronousRequestsRunInOrderOnTheSessionsThread)
{
    Peer peer;
    QVariantMap record = peer.record();
    record.insert("window.autoAdjustRows", true);
    record.insert("window.autoAdjustColumns", true);
    auto session = makeSession(record);
    session->open();
    ASSERT_TRUE(processEventsUntil([&] { return session->state() == Orsk::Connected && peer.client; }));

    // With automatic adjustment on for both directions, a 0 by 0 request passes through the same
    // clamping as the options and gives 2 by 1.
    emit session->asyncMessage(SessionRequests::ResizeScreen, 0, 0);
    emit session->asyncMessage(SessionRequests::SetRefreshDelay, 55, QVariant());
    emit session->asyncMessage(SessionRequests::SetOption, QByteArray("session.label"), "remote");
    emit session->asyncMessage(SessionRequests::ResetCodec, QVariant(), QVariant());
    // Focus changes are reported while focus events (mode 1004) are on, with or without a
    // mouse mode: not yet.
    emit session->asyncMessage(SessionRequests::FocusChanged, true, QVariant());
    emit session->asyncMessage(SessionRequests::OpenShellLater, QVariantList({"xterm", 24, 80}), QVariant()); // not SSH
    ASSERT_TRUE(processEventsUntil([&] { return session->refreshInterval() == 55; }));
    EXPECT_EQ(session->terminal().windowRows(), 2);
    EXPECT_EQ(session->terminal().windowColumns(), 1);
    EXPECT_EQ(session->option("session.label").toString(), QStringLiteral("remote"));
    // A reset without a charset name selects ISO-8859-1, not the UTF-8 a new session starts with.
    EXPECT_EQ(session->codec()->name(), QByteArray("ISO-8859-1"));

    session->setDecMode("1004");
    emit session->asyncMessage(SessionRequests::FocusChanged, false, QVariant());
    // Serves as a marker: requests run in order, so once the delay reads 66 the focus change
    // before it has been handled, ahead of the mouse mode set next.
    emit session->asyncMessage(SessionRequests::SetRefreshDelay, 66, QVariant());
    ASSERT_TRUE(processEventsUntil([&] { return session->refreshInterval() == 66; }));
    session->setDecMode("1000");
    emit session->asyncMessage(SessionRequests::FocusChanged, true, QVariant());
    emit session->asyncMessage(SessionRequests::FocusChanged, false, QVariant());
    ASSERT_TRUE(processEventsUntil([&] { return peer.received.size() >= 9; }));
    // Three reports of three bytes make the 9 awaited: focus out under mode 1004 alone, then in
    // and out with mouse mode 1000 added. The first focus change, sent before mode 1004, leaves no
    // bytes.
    EXPECT_EQ(peer.received, QByteArray("\x1b[O\x1b[I\x1b[O"));
}

TEST(SuperSession, SshRequestsOnOtherKindsGiveNeutralAnswers)
{
    Peer peer;
    auto session = makeSession(peer.record());
    EXPECT_EQ(session->hostName(), QStringLiteral("127.0.0.1")); // the target, before open
    // hostName() answers directly, but syncRequest returns an invalid variant until the session is
    // attached.
    EXPECT_FALSE(session->syncRequest(SessionRequests::HostName).isValid()); // not attached
    session->setAttached(true);
    EXPECT_EQ(session->syncRequest(SessionRequests::Fingerprint, int(Orsk::Sha1)).toString(), QString());
    EXPECT_EQ(session->syncRequest(SessionRequests::VerifyKnownHost).toInt(), 0);
    EXPECT_EQ(session->syncRequest(SessionRequests::WriteKnownHost).toInt(), 0);
    EXPECT_EQ(session->syncRequest(SessionRequests::AuthNone, "me").toInt(), int(Orsk::AuthError));
    EXPECT_EQ(session->syncRequest(SessionRequests::AuthPassword, "pw").toInt(), int(Orsk::AuthError));
    // An unknown request code also yields an invalid variant, even when attached.
    EXPECT_FALSE(session->syncRequest(42).isValid());

    QList<QPair<int, QVariant>> answers;
    QObject::connect(session.get(), &SuperSession::requestAnswered,
                     [&](int code, const QVariant& result) { answers.append({code, result}); });
    // Posted requests return nothing here; their results arrive through requestAnswered, in
    // posting order, each with its request code.
    session->postRequest(SessionRequests::HostName);
    session->postRequest(SessionRequests::AuthNone, "me");
    ASSERT_TRUE(processEventsUntil([&] { return answers.size() == 2; }));
    EXPECT_EQ(answers[0].first, SessionRequests::HostName);
    EXPECT_EQ(answers[0].second.toString(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(answers[1].second.toInt(), int(Orsk::AuthError));
}
