#include "support/LoopbackSession.h"
#include "support/ScreenDump.h"
#include "support/WaitUntil.h"

#include "platform/PtyProcess.h"
#include "terminal/ShellBridge.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPointer>
#include <QSignalSpy>

#include <memory>

namespace {

// A session of the test kind over a shell bridge running command.
std::unique_ptr<LoopbackSession> shellSession(const QString& command, int rows = 24, int columns = 100)
{
    return std::make_unique<LoopbackSession>(sessionRecord(
        {{"session.protocol", "Shell"}, {"session.target", command}, {"session.term", "vt100"},
         {"window.rows", rows}, {"window.columns", columns}, {"window.autoAdjustRows", true},
         {"window.autoAdjustColumns", true}}));
}

bool screenShows(SuperSession& session, const std::string& wanted)
{
    return processEventsUntil(
        [&] { return usedScreenText(session.terminal().screen()).find(wanted) != std::string::npos; });
}

// Whether the bridge let go of its process. A deletion asked for outside any event loop (as when
// the child was reaped at once) is left by processEvents to an event loop: it is run here.
bool deleted(const QPointer<PtyProcess>& process)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return process.isNull();
}

} // namespace

TEST(ShellBridge, ShellSeesTheScreenSizeAndFollowsResizes)
{
    auto session = shellSession("/bin/bash -c \"stty size; echo term=$TERM; read x; stty size; tput cols\"");
    session->open();
    ASSERT_TRUE(screenShows(*session, "24 100|term=vt100|")) << usedScreenText(session->terminal().screen());
    EXPECT_EQ(session->state(), int(Orsk::Connected));
    session->terminal().resize(30, 120);
    session->write("\r");
    EXPECT_TRUE(screenShows(*session, "30 120|120|")) << usedScreenText(session->terminal().screen());
}

TEST(ShellBridge, ShellExitEndsTheSessionAndItsChildIsReaped)
{
    auto session = shellSession("/bin/sh -c \"echo started; exit 3\"");
    QSignalSpy states(session.get(), &SuperSession::stateChanged);
    session->open();
    auto* bridge = qobject_cast<ShellBridge*>(session->bridge());
    ASSERT_NE(bridge, nullptr);
    QPointer<PtyProcess> process = bridge->process();
    ASSERT_FALSE(process.isNull());
    const pid_t pid = process->processId();
    int exitCode = -1;
    QObject::connect(process, &PtyProcess::finished, [&] { exitCode = process->exitCode(); });
    QSignalSpy detached(bridge, &SuperBridge::detached);

    ASSERT_TRUE(processEventsUntil([&] { return deleted(process); }));
    EXPECT_EQ(exitCode, 3);
    EXPECT_FALSE(QFile::exists(QStringLiteral("/proc/%1").arg(pid))); // no zombie
    EXPECT_EQ(detached.count(), 1);
    // The end comes after Connecting and Connected, whose signals may still be queued.
    ASSERT_TRUE(processEventsUntil([&] {
        return !states.isEmpty() && states.last().first().value<Orsk::SessionState>() == Orsk::Unconnected;
    })) << "the session never reported Unconnected";
    EXPECT_EQ(session->state(), int(Orsk::Unconnected));
    EXPECT_TRUE(screenShows(*session, "started|"));
}

TEST(ShellBridge, CloseHangsUpTheShellAndReapsIt)
{
    auto session = shellSession("/bin/sh -c \"echo ready; while :; do sleep 1; done\"");
    session->open();
    auto* bridge = qobject_cast<ShellBridge*>(session->bridge());
    ASSERT_NE(bridge, nullptr);
    ASSERT_TRUE(screenShows(*session, "ready|"));
    QPointer<PtyProcess> process = bridge->process();
    const pid_t pid = process->processId();
    QSignalSpy detached(bridge, &SuperBridge::detached);
    session->close();
    EXPECT_EQ(detached.count(), 1);
    EXPECT_EQ(bridge->process(), nullptr);
    EXPECT_EQ(bridge->write("late"), 0);
    ASSERT_TRUE(processEventsUntil([&] { return deleted(process); }));
    EXPECT_FALSE(QFile::exists(QStringLiteral("/proc/%1").arg(pid)));

    bridge->close(); // without a shell it still reports the end
    EXPECT_EQ(detached.count(), 2);
}

TEST(ShellBridge, AMissingProgramIsReportedOnceAndNeverConnects)
{
    auto session = shellSession("no-such-shell-here --login");
    QSignalSpy errors(session.get(), &SuperSession::error);
    QSignalSpy states(session.get(), &SuperSession::stateChanged);
    session->open();
    ASSERT_TRUE(processEventsUntil([&] { return errors.count() == 1; }));
    EXPECT_EQ(errors.first().at(1).toString(), QStringLiteral("no-such-shell-here --login: No such file or directory"));
    EXPECT_EQ(session->state(), int(Orsk::Unconnected));
    EXPECT_EQ(session->lastErrorString(), QStringLiteral("No such file or directory"));
    EXPECT_EQ(session->lastErrorString(), QString()); // taken once
    // The attempt ends as visibly as a shell that ran: Connecting, then Unconnected with the
    // reason, never Connected.
    ASSERT_TRUE(processEventsUntil([&] { return states.count() == 2; }));
    EXPECT_EQ(states.at(0).at(0).value<Orsk::SessionState>(), Orsk::Connecting);
    EXPECT_EQ(states.at(1).at(0).value<Orsk::SessionState>(), Orsk::Unconnected);
    EXPECT_EQ(states.at(1).at(1).toString(), QStringLiteral("No such file or directory"));
}

TEST(ShellBridge, ArgumentsReachTheProgramAsWritten)
{
    // Double quotes group (three of them stand for one), and ";", "$(...)" and single quotes
    // are plain text: no shell reads the target.
    auto session = shellSession(R"(/usr/bin/printf "<%s>" "two words; $(echo x) 'single'" "a """q""" b")", 24, 120);
    session->open();
    EXPECT_TRUE(screenShows(*session, R"(<two words; $(echo x) 'single'><a "q" b>)"))
        << usedScreenText(session->terminal().screen());
}

TEST(ShellBridge, ShellNamesResolveThroughTheConfiguredList)
{
    const QVariantList shells = {
        QVariantMap{{"name", "PowerShell"}, {"path", "powershell.exe"}},
        QVariantMap{{"name", "zsh"}, {"path", "/bin/zsh"}},
        QVariantMap{{"name", "ZSH"}, {"path", "/usr/bin/zsh -l"}},
    };
    struct Case {
        const char* name;
        const char* command;
    };
    const Case cases[] = {
        {"powershell", "powershell.exe"},
        {"zsh", "/usr/bin/zsh -l"}, // the last match wins
        {"/bin/dash -i", "/bin/dash -i"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShellBridge::resolveShell(c.name, shells), QString::fromUtf8(c.command)) << c.name;

    // Without a configured list, the system's shells answer to their base names.
    const QString sh = ShellBridge::resolveShell("SH", ShellBridge::configuredShells());
    EXPECT_TRUE(sh.endsWith("/sh")) << qPrintable(sh);
}
