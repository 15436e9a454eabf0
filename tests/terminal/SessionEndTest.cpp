// A connection that cannot be made ends its session as visibly as one that ran: once, with
// one line on the screen saying why, whatever the kind of session.
#include "support/FreePort.h"
#include "support/LoopbackSession.h"
#include "support/ScreenDump.h"
#include "support/WaitUntil.h"

#include "terminal/SshSession.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

TEST(SessionEnd, AnAttemptThatFailsEndsOnceWithItsReason)
{
    QTemporaryDir sshFolder;
    // A port without a listener refuses at once, so the Telnet and SSH cases need no timeout. The
    // number 0 would mean that no port was found.
    const quint16 closedPort = freeLoopbackPort(); // nobody listens there
    ASSERT_NE(closedPort, 0);
    struct Case {
        const char* name;
        QVariantMap record;
        const char* why; // what the reason says, in any case
    };
    const Case cases[] = {
        {"Telnet, refused", {{"session.protocol", "Telnet"}, {"session.target", "127.0.0.1"}, {"session.port", closedPort}}, "refused"},
        {"SSH, refused", {{"session.protocol", "SSH"}, {"session.target", "127.0.0.1"}, {"session.port", closedPort}}, "refused"},
        {"Serial, no device", {{"session.protocol", "Serial"}, {"session.target", "/nonexistent/ttyNONE"}}, "no such file"},
        {"Shell, no program", {{"session.protocol", "Shell"}, {"session.target", "no-such-shell-here"}}, "no such file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<SuperSession> session(SuperSession::create(sessionRecord(c.record)));
        ASSERT_NE(session, nullptr);
        // The folder has to be set before open(); for the other kinds of session the cast gives
        // null and the step is skipped.
        if (auto* ssh = dynamic_cast<SshSession*>(session.get()))
            ssh->setSshFolder(sshFolder.path());
        QSignalSpy ended(session.get(), &SuperSession::ended);
        session->open();
        ASSERT_TRUE(processEventsUntil([&] { return ended.count() > 0; }));
        const QString reason = ended.first().first().toString();
        EXPECT_TRUE(reason.contains(QLatin1String(c.why), Qt::CaseInsensitive)) << reason.toStdString();
        EXPECT_EQ(session->state(), int(Orsk::Unconnected));
        EXPECT_EQ(session->write("typed"), 0) << "nothing goes to a connection that is not there";
        // One more turn of the event loop lets a second end that was queued arrive before the
        // count is checked.
        QCoreApplication::processEvents();
        EXPECT_EQ(ended.count(), 1);
        session->terminal().emitSnapshot();
        const std::string screen = usedScreenText(session->terminal().screen());
        // The screen has to carry the very text the signal carried, not just some notice of an
        // end.
        const std::string line = "[Session ended: " + reason.toStdString() + "]";
        const size_t first = screen.find(line);
        EXPECT_NE(first, std::string::npos) << screen;
        // If the line was not found, first is npos and first + 1 wraps to 0, so this search covers
        // the whole screen and also reports a notice that gives another reason.
        EXPECT_EQ(screen.find("[Session ended", first + 1), std::string::npos) << screen;
    }
}
