/*
 * Uses tmux as the reference for the emulator: a shell command is recorded once through a
 * pseudo-terminal, and the same bytes are shown in a tmux pane and fed to a Telnet session. Both
 * screens are reduced to rows without trailing blanks and compared as text, so colours and cursor
 * are not covered. The session must have the pane's 80 by 24 size for wraps and cursor addressing
 * to agree.
 */
#include "ProgramOutput.h"
#include "support/LoopbackSession.h"
#include "support/ScreenDump.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// The bytes a program writes to a terminal, recorded through a pseudo-terminal by script.
QByteArray record(const QString& shellCommand)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // tput inside the command picks its sequences by TERM, so the type is fixed here, whatever
    // terminal runs the tests.
    environment.insert("TERM", "xterm-256color");
    environment.insert("LC_ALL", "C.UTF-8");
    process.setProcessEnvironment(environment);
    process.start("script", {"-q", "-c", shellCommand, "/dev/null"});
    process.closeWriteChannel();
    // A command that hangs for 15 seconds yields an empty result, which the test reports as a
    // failure.
    if (!process.waitForFinished(15000))
        return QByteArray();
    return process.readAllStandardOutput();
}

// What an 80x24 tmux pane shows after the bytes are written to it.
QStringList tmuxScreen(const QString& file)
{
    // The process number gives each run its own tmux server, so killing it touches no other.
    const QString socket = QStringLiteral("velm-oracle-%1").arg(QCoreApplication::applicationPid());
    // The signal is sent only after cat has written everything, and the sleep keeps the pane alive
    // until it is captured.
    run("tmux", {"-L", socket, "-f", "/dev/null", "new-session", "-d", "-x", "80", "-y", "24",
                 QStringLiteral("cat '%1'; tmux -L %2 wait-for -S shown; sleep 60").arg(file, socket)});
    run("tmux", {"-L", socket, "wait-for", "shown"});
    const QByteArray pane = run("tmux", {"-L", socket, "capture-pane", "-p"});
    run("tmux", {"-L", socket, "kill-server"});
    QStringList rows = QString::fromUtf8(pane).split('\n');
    while (!rows.isEmpty() && rows.last().isEmpty())
        rows.removeLast();
    return rows;
}

} // namespace

// Output of real programs, recorded once, goes to tmux and to a session: both screens must
// show the same text.
TEST(TmuxOracle, RecordedProgramOutputMatchesTmux)
{
    if (QStandardPaths::findExecutable("tmux").isEmpty() || QStandardPaths::findExecutable("script").isEmpty())
        GTEST_SKIP() << "tmux or script is not installed";
    // The text at column 70 has 24 characters, so 10 stay on row 20 and 14 wrap to row 21.
    // Inserting two lines at row 15 then moves both down to the last two rows.
    const QString command = QStringLiteral(
        "printf 'plain\\n\\033[1;31mred\\033[0m \\033[4munder\\033[0m\\n';"
        "ls --color=always -d /usr /tmp /bin;"
        "tput cup 10 5; printf 'at 10,5'; tput cub 2; tput el; printf '\\tT\\n';"
        "tput setaf 2; printf 'green \\342\\224\\200 \\344\\275\\240\\345\\245\\275\\n'; tput sgr0;"
        "tput cup 20 70; printf 'wrapping past the margin'; tput cup 15 0; tput il 2; printf 'inserted';"
        "tput cup 3 3; tput ech 4; tput cup 16 0; tput dch 2");
    const QByteArray stream = record(command);
    ASSERT_FALSE(stream.isEmpty());
    QTemporaryDir dir;
    QFile file(dir.filePath("stream.bin"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(stream);
    file.close();
    const QStringList expected = tmuxScreen(file.fileName());
    ASSERT_FALSE(expected.isEmpty());

    LoopbackSession::registerAs({"Telnet"});
    std::unique_ptr<SuperSession> session(SuperSession::create(sessionRecord({{"session.protocol", "Telnet"}})));
    ASSERT_TRUE(session);
    for (int at = 0; at < stream.size(); at += 7) // odd chunks: sequences split everywhere
        session->processData(stream.mid(at, 7));
    QStringList shown;
    for (const std::string& row : usedScreenRows(session->terminal().screen())) {
        QString text = QString::fromStdString(row);
        while (text.endsWith(' '))
            text.chop(1);
        shown << text;
    }
    EXPECT_EQ(shown, expected) << screenDump(session->terminal().screen());
}
