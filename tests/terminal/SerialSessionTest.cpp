/*
 * Runs serial sessions against real pseudo-terminals: the session opens one end of a linked pair,
 * and the test plays the device at the far end through a QSerialPort of its own. Each test makes
 * its session from a record, attaches its signal spies before open() so that no early signal is
 * missed, and then turns the event loop until the awaited state, signal or screen text appears.
 * Between them the tests take a line that works, a port that cannot open and a line that dies in
 * use. Those that need the pair are skipped when it does not start.
 */
#include "support/LoopbackSession.h"
#include "support/PtyPair.h"
#include "support/ScreenDump.h"
#include "support/WaitUntil.h"

#include "terminal/SerialSession.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QSerialPort>
#include <QSignalSpy>

#include <memory>

namespace {

// The port's settings as another process sees them.
QString sttyOf(const QString& port)
{
    // stty is a separate process that asks the device itself, so the answer does not depend on
    // what the session's port object believes it has set. If stty cannot run, the text is empty
    // and the caller's search for its flags fails.
    QProcess stty;
    stty.start(QStringLiteral("stty"), {QStringLiteral("-F"), port, QStringLiteral("-a")});
    stty.waitForFinished(-1);
    return QString::fromLocal8Bit(stty.readAllStandardOutput());
}

} // namespace

TEST(SerialSession, SettingsReachThePortAndBytesPassBothWays)
{
    PtyPair pair;
    if (!pair.start())
        GTEST_SKIP() << "socat is not installed";
    // 19200 baud and two stop bits differ from the 9600 baud and one stop bit a record without
    // them gives, so a setting lost on the way would show.
    std::unique_ptr<SuperSession> session(SuperSession::create(sessionRecord(
        {{"session.protocol", "Serial"}, {"session.target", pair.a}, {"serial.baudRate", 19200},
         {"serial.stopBits", 2}, {"serial.flowControl", "XON/XOFF"}})));
    ASSERT_TRUE(dynamic_cast<SerialSession*>(session.get()));
    QSignalSpy states(session.get(), &SuperSession::stateChanged);
    session->open();
    ASSERT_TRUE(processEventsUntil([&] { return session->state() == int(Orsk::Connected); }));

    // A pseudo-terminal keeps 8 data bits without parity whatever it is asked; the rest shows.
    const QString settings = sttyOf(pair.a);
    // stty prints a flag that is off with a minus, as in "-ixon"; the leading space keeps that
    // form from matching.
    for (const char* flag : {"speed 19200 baud", " cstopb", " ixon", " ixoff"})
        EXPECT_TRUE(settings.contains(QLatin1String(flag))) << flag << "\n" << settings.toStdString();

    QSerialPort other(pair.b);
    ASSERT_TRUE(other.open(QIODevice::ReadWrite));
    other.write("from the line");
    ASSERT_TRUE(processEventsUntil([&] { return usedScreenText(session->terminal().screen()).find("from the line") != std::string::npos; }));

    EXPECT_EQ(session->write(QByteArray()), 0);
    EXPECT_EQ(session->write("typed"), 5);
    QByteArray received;
    // The bytes may arrive in pieces, so they are gathered until they make the whole word. The
    // comparison is exact: one byte too many and it never holds, and the wait fails with what was
    // received.
    EXPECT_TRUE(processEventsUntil([&] {
        other.waitForReadyRead(5);
        received += other.readAll();
        return received == "typed";
    })) << received.constData();
}

TEST(SerialSession, PortThatCannotOpenReportsItsErrorAndStaysUnconnected)
{
    std::unique_ptr<SuperSession> session(SuperSession::create(
        sessionRecord({{"session.protocol", "serial"}, {"session.target", "/nonexistent/ttyNONE"}})));
    // The protocol is in lower case here and capitalised in the other tests; both spellings have
    // to make a SerialSession.
    ASSERT_TRUE(dynamic_cast<SerialSession*>(session.get()));
    QSignalSpy errors(session.get(), &SuperSession::error);
    QSignalSpy ended(session.get(), &SuperSession::ended);
    session->open();
    ASSERT_TRUE(processEventsUntil([&] { return errors.count() > 0; }));
    EXPECT_NE(errors.first().first().toInt(), 0);
    EXPECT_EQ(session->state(), int(Orsk::Unconnected));
    // The attempt that failed ends the session on its screen, not with an empty view.
    ASSERT_TRUE(processEventsUntil([&] { return ended.count() > 0; }));
    // The wait stops as soon as there is an end, so this count catches a second one raised
    // together with the first.
    EXPECT_EQ(ended.count(), 1);
    EXPECT_FALSE(ended.first().first().toString().isEmpty());
}

// The far end of the line goes away (the other program is killed): the session ends once, with
// one line saying why, and typing afterwards touches no dead descriptor and raises no events.
TEST(SerialSession, FarEndGoneEndsTheSessionOnceAndTypingStaysQuiet)
{
    PtyPair pair;
    if (!pair.start())
        GTEST_SKIP() << "socat is not installed";
    std::unique_ptr<SuperSession> session(
        SuperSession::create(sessionRecord({{"session.protocol", "Serial"}, {"session.target", pair.a}})));
    QSignalSpy ended(session.get(), &SuperSession::ended);
    QSignalSpy errors(session.get(), &SuperSession::error);
    QSignalSpy states(session.get(), &SuperSession::stateChanged);
    session->open();
    ASSERT_TRUE(processEventsUntil([&] { return session->state() == int(Orsk::Connected); }));

    {
        QSerialPort other(pair.b);
        ASSERT_TRUE(other.open(QIODevice::ReadWrite));
        other.write("from the line");
        // The port closes at the end of this block, so its buffered bytes are written out first.
        other.waitForBytesWritten(1000);
    }
    ASSERT_TRUE(processEventsUntil([&] { return usedScreenText(session->terminal().screen()).find("from the line") != std::string::npos; }));
    // The line is taken away under an open session: nothing here calls close(), so the session has
    // to notice the loss by itself. The text awaited above shows that the line worked until then.
    pair.socat.kill();
    pair.socat.waitForFinished();
    ASSERT_TRUE(processEventsUntil([&] { return ended.count() > 0; })) << "errors: " << errors.count() << " first: " << (errors.isEmpty() ? 0 : errors.first().at(0).toInt()) << " " << (errors.isEmpty() ? std::string() : errors.first().at(1).toString().toStdString());
    EXPECT_FALSE(ended.first().first().toString().isEmpty()) << "the end names its reason";
    EXPECT_EQ(session->state(), int(Orsk::Unconnected));
    // Losing the line may raise errors and state changes of its own, however many; only what is
    // added after this point counts as noise.
    const int errorsAtEnd = errors.count();
    const int statesAtEnd = states.count();

    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(session->write("typed after the end"), 0);
    // A storm would show within a moment; a quiet line shows nothing however long one waits.
    QElapsedTimer quiet;
    quiet.start();
    // The condition holds only after 200 ms, which keeps the event loop turning all that time, so
    // a notifier left on the dead descriptor would get its chance to fire.
    processEventsUntil([&] { return quiet.elapsed() > 200; });
    EXPECT_EQ(ended.count(), 1);
    EXPECT_EQ(errors.count(), errorsAtEnd);
    EXPECT_EQ(states.count(), statesAtEnd);
    session->terminal().emitSnapshot();
    const std::string screen = usedScreenText(session->terminal().screen());
    const size_t first = screen.find("[Session ended: ");
    EXPECT_NE(first, std::string::npos) << screen;
    // Searching on from just past the first notice finds a second one whatever reason it gives.
    EXPECT_EQ(screen.find("[Session ended", first + 1), std::string::npos) << screen;
}
