/*
 * Runs real shell programs on a pseudo terminal and checks sizes, echo, exit codes, closing,
 * descriptors and large transfers. Output gathers what the program prints through the process's
 * signals, so text and hang-up arrive only while events are processed. The tests therefore start a
 * program, wait for a marker in its output, act on it, and wait again for the result.
 */
#include "platform/PtyProcess.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Collects a program's output until it holds text (or the program hangs up).
struct Output
{
    explicit Output(PtyProcess& process) : process(process)
    {
        QObject::connect(&process, &PtyProcess::readyRead, [this] { text += this->process.readAll(); });
        QObject::connect(&process, &PtyProcess::hungUp, [this] { hungUp = true; });
    }
    // A hang-up ends the wait early, so the text is checked once more to tell success from a
    // program that ended without printing it. The text is never cleared: a wanted string that came
    // earlier matches at once.
    bool waitFor(const QByteArray& wanted)
    {
        return processEventsUntil([&] { return text.contains(wanted) || hungUp; }) && text.contains(wanted);
    }
    PtyProcess& process;
    QByteArray text;
    bool hungUp = false;
};

// A zombie still has its /proc entry, so false means the child has been reaped as well as ended.
bool processExists(pid_t pid) { return QFile::exists(QStringLiteral("/proc/%1").arg(pid)); }

QStringList sh(const QString& script) { return {"/bin/sh", "-c", script}; }

} // namespace

TEST(PtyProcess, ProgramSeesTheTerminalSizeAndItsResize)
{
    for (const char* shell : {"/bin/sh", "/bin/bash"}) {
        SCOPED_TRACE(shell);
        PtyProcess process;
        Output out(process);
        // The program waits for a line, so the resize lands while it runs.
        ASSERT_TRUE(process.start({shell, "-c", "stty size; tput cols; read line; stty size"}, 24, 300, "xterm"))
            << qPrintable(process.errorString());
        // stty prints rows before columns, tput the columns alone. The terminal turns each newline
        // of the output into "\r\n".
        ASSERT_TRUE(out.waitFor("24 300\r\n300\r\n"));
        ASSERT_TRUE(process.resize(50, 132));
        // The carriage return acts as the Enter key: the terminal turns it into the newline that
        // read waits for.
        process.write("go\r");
        ASSERT_TRUE(out.waitFor("50 132\r\n"));
        ASSERT_TRUE(processEventsUntil([&] { return out.hungUp; }));
    }
}

TEST(PtyProcess, EchoesInputAndReturnsTheExitCodeOfAReapedChild)
{
    PtyProcess process;
    Output out(process);
    ASSERT_TRUE(process.start(sh("read line; printf 'got <%s>\\n' \"$line\"; exit 3"), 24, 80));
    const pid_t pid = process.processId();
    process.write("hello\r");
    ASSERT_TRUE(out.waitFor("got <hello>"));
    EXPECT_TRUE(out.text.startsWith("hello\r\n")) << out.text.constData(); // the terminal's own echo
    // The script has to end by itself before close(), or the hang-up could end it and the exit
    // code would not be 3.
    ASSERT_TRUE(processEventsUntil([&] { return out.hungUp; }));
    bool finished = false;
    QObject::connect(&process, &PtyProcess::finished, [&] { finished = true; });
    process.close();
    ASSERT_TRUE(processEventsUntil([&] { return finished; }));
    EXPECT_EQ(process.exitCode(), 3);
    EXPECT_FALSE(process.isRunning());
    EXPECT_FALSE(processExists(pid)); // reaped, no zombie left
}

TEST(PtyProcess, CloseHangsUpAndKillsAChildThatIgnoresTheHangUp)
{
    struct Case {
        const char* name;
        QString script;
    };
    // Both scripts print ready only once they are set up; in the second the trap is in place by
    // then, so a hang-up alone cannot end it.
    const Case cases[] = {
        {"ends on SIGHUP", "echo ready; sleep 100"},
        {"ignores SIGHUP", "trap '' HUP; echo ready; while :; do sleep 1; done"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PtyProcess process;
        Output out(process);
        ASSERT_TRUE(process.start(sh(c.script), 24, 80));
        const pid_t pid = process.processId();
        ASSERT_TRUE(out.waitFor("ready"));
        bool finished = false;
        QObject::connect(&process, &PtyProcess::finished, [&] { finished = true; });
        process.close(100);
        ASSERT_TRUE(processEventsUntil([&] { return finished; }));
        EXPECT_FALSE(processExists(pid));
        EXPECT_EQ(process.write("late"), -1);
    }
}

TEST(PtyProcess, DestroyingTheObjectEndsTheChild)
{
    pid_t pid = 0;
    {
        PtyProcess process;
        Output out(process);
        ASSERT_TRUE(process.start(sh("trap '' HUP; echo ready; while :; do sleep 1; done"), 24, 80));
        pid = process.processId();
        ASSERT_TRUE(out.waitFor("ready"));
    }
    // No events are processed after the block, so the destructor itself has to kill and reap the
    // child, which ignores the hang-up.
    EXPECT_FALSE(processExists(pid));
}

TEST(PtyProcess, OtherChildrenKeepTheirExitStatus)
{
    QProcess tool;
    tool.start("/bin/sh", {"-c", "sleep 0.2; exit 7"});
    ASSERT_TRUE(tool.waitForStarted());
    PtyProcess process;
    Output out(process);
    // This child ends while the tool is probably still sleeping. Reaping must wait for its own pid
    // only: a wait for any child could take the tool's status, and QProcess would lose the 7.
    ASSERT_TRUE(process.start(sh("exit 0"), 24, 80));
    ASSERT_TRUE(processEventsUntil([&] { return out.hungUp; }));
    process.close();
    ASSERT_TRUE(tool.waitForFinished());
    EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(tool.exitCode(), 7);
}

TEST(PtyProcess, ReportsAProgramThatCannotRun)
{
    PtyProcess process;
    // The failed exec is reported by start() itself, with the system's reason, and not later as an
    // exit code.
    EXPECT_FALSE(process.start({"/no/such/program"}, 24, 80));
    EXPECT_EQ(process.errorString(), QStringLiteral("No such file or directory"));
    EXPECT_FALSE(process.isRunning());
    EXPECT_FALSE(process.start({}, 24, 80));
}

TEST(PtyProcess, ArgumentsArriveAsWrittenAndNoDescriptorLeaks)
{
    // A descriptor of ours without close-on-exec must not reach the program either.
    const int stray = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(stray, 0);
    PtyProcess process;
    Output out(process);
    // Had a shell parsed this again, the quotes would vanish and $(echo no) would become no.
    const QString argument = "two words 'quoted' \"double\" ; $(echo no)";
    // The word after the script becomes $0, so the argument is $1. The unquoted list of ls is
    // split into words, each printed after a space, and the dot marks its end.
    ASSERT_TRUE(process.start({"/bin/sh", "-c", "printf '[%s]' \"$1\"; printf ' %s' $(ls /proc/self/fd); echo .",
                               "name", argument},
                              24, 200));
    ASSERT_TRUE(out.waitFor(".\r\n"));
    ::close(stray);
    EXPECT_TRUE(out.text.contains(("[" + argument + "]").toUtf8())) << out.text.constData();
    // The list of ls itself: the three standard descriptors and the one ls opens to read the folder.
    const QByteArray fds = out.text.mid(out.text.indexOf(']') + 1).trimmed();
    // A leaked stray would add a fifth number here.
    EXPECT_EQ(fds, QByteArray("0 1 2 3.")) << fds.constData();
}

TEST(PtyProcess, LargeWriteArrivesWhole)
{
    QByteArray data;
    for (int i = 0; data.size() < 1024 * 1024; ++i)
        data += QByteArray::number(i) + (i % 7 == 0 ? '\n' : ' ');
    // Cut to exactly the 1048576 bytes that head reads. The running numbers make lost or swapped
    // pieces change the checksum.
    data.truncate(1024 * 1024);
    PtyProcess process;
    Output out(process);
    // Raw and without echo, so that the terminal passes every byte as it is.
    ASSERT_TRUE(process.start(sh("stty raw -echo; echo ready; head -c 1048576 | md5sum"), 24, 80));
    // Writing earlier could reach the terminal before stty has switched it to raw, where input is
    // still edited and echoed.
    ASSERT_TRUE(out.waitFor("ready"));
    EXPECT_EQ(process.write(data), data.size());
    const QByteArray sum = QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex();
    EXPECT_TRUE(out.waitFor(sum)) << out.text.right(200).constData();
}

TEST(PtyProcess, OutputBeyondTheReadPauseArrivesWhole)
{
    // Far more than is read before the reader waits for the output to be taken.
    PtyProcess process;
    Output out(process);
    ASSERT_TRUE(process.start(sh("head -c 3000000 /dev/zero | tr '\\0' x; echo; echo end"), 24, 80));
    // The line break before end ties the match to the last line, and the terminal keeps order, so
    // every x has arrived by then.
    ASSERT_TRUE(out.waitFor("\r\nend\r\n"));
    EXPECT_EQ(out.text.count('x'), 3000000);
}
