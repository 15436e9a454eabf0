#include "support/FreePort.h"
#include "support/LoopbackSession.h"
#include "support/MessageBoxes.h"
#include "support/PrivateNamespace.h"
#include "support/ScreenDump.h"
#include "support/TerminalViewSize.h"
#include "support/WaitUntil.h"

#include "terminal/TelnetSession.h"
#include "terminal/TerminalView.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <memory>

#include <unistd.h>

namespace {

// A real Telnet daemon on loopback, serving exactly one connection (socat without fork), with
// a plain shell in place of the login program. The daemon notes each login in the login
// records: run as root, it does so in namespaces of its own, which keep them from the machine's.
struct TelnetDaemon
{
    QProcess socat;
    quint16 port = 0;
    QByteArray log;
    bool namespaced = false;

    bool start(QString& why)
    {
        const QString telnetd = QStringLiteral("/usr/sbin/telnetd");
        if (!QFileInfo(telnetd).isExecutable() || QStandardPaths::findExecutable("socat").isEmpty()) {
            why = "telnetd (inetutils-telnetd) or socat is not installed";
            return false;
        }
        port = freeLoopbackPort();
        if (port == 0) {
            why = "no free port";
            return false;
        }
        QObject::connect(&socat, &QProcess::readyReadStandardError, [this] { log += socat.readAllStandardError(); });
        const QStringList arguments = {"-d", "-d", QStringLiteral("TCP-LISTEN:%1,bind=127.0.0.1,reuseaddr").arg(port),
                                       QStringLiteral("EXEC:%1 --exec-login=/bin/sh,nofork").arg(telnetd)};
        namespaced = geteuid() == 0; // a user's daemon cannot write the login records
        if (namespaced && !privateNamespacesAvailable(why))
            return false;
        if (namespaced)
            startInPrivateNamespaces(socat, QStringList{systemProgram(QStringLiteral("socat"))} + arguments);
        else
            socat.start("socat", arguments);
        if (!socat.waitForStarted() || !processEventsUntil([&] { return log.contains("listening on"); })) {
            why = "socat did not listen: " + QString::fromLocal8Bit(log);
            return false;
        }
        return true;
    }
    ~TelnetDaemon()
    {
        if (namespaced) {
            stopPrivateNamespaces(socat);
            return;
        }
        socat.terminate();
        if (!socat.waitForFinished(3000))
            socat.kill();
        socat.waitForFinished();
    }
};

} // namespace

TEST(TelnetDaemon, NegotiatesReachesTheShellAndReportsTypeAndSize)
{
    TelnetDaemon daemon;
    QString why;
    if (!daemon.start(why))
        GTEST_SKIP() << qPrintable(why);

    TelnetSession session(sessionRecord({{"session.protocol", "Telnet"}, {"session.target", "127.0.0.1"},
                                         {"session.port", daemon.port}, {"session.term", "vt100"},
                                         {"window.rows", 30}, {"window.columns", 100}}));
    session.open();
    // The daemon offers SUPPRESS GO AHEAD and ECHO once it knows the terminal type: from then on
    // typed bytes go out at once and the daemon echoes them.
    ASSERT_TRUE(processEventsUntil([&] { return !session.lineMode() && !session.localEchoActive(); }))
        << usedScreenText(session.terminal().screen()) << qPrintable(QString::fromLocal8Bit(daemon.log));
    EXPECT_EQ(session.optionState(0), 1); // NAWS
    EXPECT_EQ(session.optionState(2), 1); // TERMINAL TYPE

    session.write("echo \"sum=$((6*7)) term=$TERM\"; stty size\r");
    ASSERT_TRUE(processEventsUntil([&] {
        return usedScreenText(session.terminal().screen()).find("sum=42 term=vt100|30 100|") != std::string::npos;
    }))
        << usedScreenText(session.terminal().screen());
    session.write("exit\r");
    ASSERT_TRUE(processEventsUntil([&] { return session.state() == int(Orsk::Unconnected); }));
}

// The path a person takes: a Telnet record opened in a terminal view reaches the shell, and
// what is typed there is answered on the view's screen.
TEST(TelnetDaemon, TerminalViewConnectsAndShowsTheShellsAnswer)
{
    TelnetDaemon daemon;
    QString why;
    if (!daemon.start(why))
        GTEST_SKIP() << qPrintable(why);

    TerminalView view;
    view.resize(800, 500);
    view.show();
    // Made directly: other tests of this binary put a loopback kind over the "Telnet" name.
    auto* session = new TelnetSession(sessionRecord({{"session.protocol", "Telnet"}, {"session.target", "127.0.0.1"},
                                                     {"session.port", daemon.port}, {"session.term", "xterm"},
                                                     {"window.rows", 24}, {"window.columns", 80}}));
    view.setSession(session);
    // The shell's prompt shows once the daemon has negotiated and started it.
    ASSERT_TRUE(processEventsUntil([&] {
        const QString text = view.subString(0, view.length());
        return text.contains('#') || text.contains('$');
    })) << qPrintable(QString::fromLocal8Bit(daemon.log));
    view.sendText(QStringLiteral("echo view-$((6*7))\r"));
    EXPECT_TRUE(processEventsUntil([&] { return view.subString(0, view.length()).contains(QStringLiteral("view-42")); }))
        << view.subString(0, view.length()).toStdString() << qPrintable(QString::fromLocal8Bit(daemon.log));
    EXPECT_TRUE(view.isConnected());
    // The window size the daemon is told (NAWS) follows the view as it grows and shrinks.
    int queries = 0;
    for (const QSize size : {QSize(1000, 640), QSize(520, 300)}) {
        const QSize told = resizeAndAskTheShell(view, size, queries);
        EXPECT_EQ(told, cellsInView(view)) << size.width() << "x" << size.height();
    }

    // The daemon closes the connection when the shell ends: an orderly end, shown on the
    // screen, not an error.
    view.sendText(QStringLiteral("exit\r"));
    EXPECT_TRUE(processEventsUntil([&] {
        return view.subString(0, view.length()).contains(QStringLiteral("[Session ended: the host closed the connection]"));
    })) << view.subString(0, view.length()).toStdString();
    EXPECT_FALSE(view.isConnected());
    // An error of the close would have come before the end it caused.
    EXPECT_EQ(messageBarText(&view, QStringLiteral("SessionErrorMessage")), QString());
}
