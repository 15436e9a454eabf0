// The real program at rest uses no processor time: after a session that opens a file, finds,
// wraps, shows hex, changes the theme, enters command mode, runs a tool and closes the view, a
// person turns to another window and leaves the program alone; its own CPU clock (user and system
// time of the process) and the wake-ups of its main thread are read over ten seconds while
// another process keeps a core busy, so the limits hold on a loaded machine. Keys come from
// xdotool through the X server, as a person's do.
#include "ScreenGrab.h"
#include "support/AddressSanitizer.h"
#include "support/AppWindowsFixture.h"
#include "support/TestProfile.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QWidget>

#include <cstdio>
#include <unistd.h>

namespace {

// User plus system time of a process in clock ticks (fields 14 and 15 of /proc/PID/stat); -1
// when it cannot be read.
qint64 processorTicks(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // The command name in parentheses may hold blanks: the fields count from after it.
    const int close = line.lastIndexOf(')');
    if (close < 0)
        return -1;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    // After the name, field 3 (state) is at index 0: utime (14) and stime (15) at 11 and 12.
    if (fields.size() < 13)
        return -1;
    return fields[11].toLongLong() + fields[12].toLongLong();
}

// How often the process's main thread went to sleep waiting (its voluntary context switches):
// each wake-up of the event loop ends in one. -1 when it cannot be read.
qint64 mainThreadWakeUps(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/task/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("voluntary_ctxt_switches:"))
            return line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
    }
    return -1;
}

class IdleProgramWindowTest : public AppWindowsFixture
{
protected:
    ~IdleProgramWindowTest() override
    {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(10000);
        }
    }

    QString xdotool(const QStringList& arguments)
    {
        QProcess run;
        run.start(tool, arguments);
        if (!run.waitForFinished(30000))
            ADD_FAILURE() << "xdotool " << arguments.join(' ').toStdString() << " did not end";
        return QString::fromLatin1(run.readAllStandardOutput()).trimmed();
    }
    void keys(const QString& sequence)
    {
        for (const QString& key : sequence.split(' ', Qt::SkipEmptyParts))
            xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), key});
    }
    void type(const QString& text) { xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text}); }
    QString focused() { return xdotool({QStringLiteral("getwindowfocus")}); }

    // Until two screens 300 ms apart agree: the program has done what the keys asked for.
    void settle()
    {
        QImage previous;
        for (int i = 0; i < 100; ++i) {
            QTest::qWait(300);
            const QImage shot = grabScreen();
            if (shot == previous)
                return;
            previous = shot;
        }
    }
    // A dialog took the keyboard: the X input focus left the main window.
    bool dialogFocused()
    {
        return QTest::qWaitFor([this] { return (dialog = focused()) != mainWindow; }, 20000);
    }
    // The dialog went away; without a window manager nobody hands the focus back, so the test
    // does, as a person clicking the window would.
    bool mainFocused()
    {
        if (!QTest::qWaitFor([this] { return focused() != dialog; }, 20000))
            return false;
        return focusMain();
    }
    // A popup that closed (the palette) can leave the X focus on no window at all: keys would
    // then reach nobody.
    bool focusMain()
    {
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), mainWindow});
        return QTest::qWaitFor([this] { return focused() == mainWindow; }, 20000);
    }

    QString tool;
    QProcess program;
    QString mainWindow;
    QString dialog;
};

} // namespace

TEST_F(IdleProgramWindowTest, RestsAfterAMixedSession)
{
    // What is measured is the program as it ships. The sanitizer build runs the session several
    // times slower, and there its run-tool dialog was seen not to take the keyboard in time.
    if (builtWithAddressSanitizer)
        GTEST_SKIP() << "measures the program as built without the sanitizers";
    tool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    ASSERT_FALSE(tool.isEmpty()) << "xdotool is needed (scripts/install-deps)";
    const QString built = QCoreApplication::applicationDirPath();
    ASSERT_TRUE(QFile::exists(built + "/velmora")) << "build the velmora target first";
    ASSERT_TRUE(QFile::copy(built + "/velmora", profile.path(QStringLiteral("velmora"))));
    QFile::setPermissions(profile.path(QStringLiteral("velmora")), QFile::ReadOwner | QFile::ExeOwner | QFile::WriteOwner);
    for (const QString& folder : {QStringLiteral("Editor"), QStringLiteral("Terminal")}) {
        QDirIterator it(built + "/" + folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            const QString target = profile.path(folder + file.mid(built.size() + folder.size() + 1));
            QDir().mkpath(QFileInfo(target).absolutePath());
            QFile::copy(file, target);
        }
    }
    QByteArray text;
    for (int i = 0; i < 2000; ++i)
        text += "line " + QByteArray::number(i) + " alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu\n";
    const QString path = profile.path(QStringLiteral("idle.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();

    program.setProgram(profile.path(QStringLiteral("velmora")));
    program.setWorkingDirectory(profile.folder());
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start();
    ASSERT_TRUE(program.waitForStarted(10000));
    const QString pid = QString::number(program.processId());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !(mainWindow = xdotool({"search", "--onlyvisible", "--pid", pid})).isEmpty(); }, 60000));
    mainWindow = mainWindow.split('\n').last();
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), mainWindow});
    ASSERT_TRUE(QTest::qWaitFor([this] { return focused() == mainWindow; }, 20000));
    settle();

    // Open the file.
    keys(QStringLiteral("ctrl+o"));
    ASSERT_TRUE(dialogFocused());
    settle();
    type(path);
    keys(QStringLiteral("Return"));
    ASSERT_TRUE(mainFocused());
    settle();
    // Find, wrap at words and no wrap, hex view on and off, the dark theme through the palette,
    // command mode with a few motions.
    keys(QStringLiteral("ctrl+f"));
    type(QStringLiteral("alpha"));
    keys(QStringLiteral("Return Return Escape"));
    keys(QStringLiteral("ctrl+alt+2 ctrl+End ctrl+alt+0 ctrl+alt+h"));
    settle();
    keys(QStringLiteral("ctrl+alt+h ctrl+shift+p"));
    settle();
    type(QStringLiteral("Dark"));
    keys(QStringLiteral("Return"));
    settle();
    ASSERT_TRUE(focusMain());
    keys(QStringLiteral("ctrl+alt+m"));
    type(QStringLiteral("jjjw$0gg"));
    keys(QStringLiteral("ctrl+alt+m"));
    settle();
    // A tool run once, its output ignored.
    ASSERT_TRUE(focusMain());
    keys(QStringLiteral("ctrl+alt+r"));
    ASSERT_TRUE(dialogFocused());
    settle();
    // The command field is the dialog's top row; a click puts the typing there.
    xdotool({"mousemove", "--window", dialog, "200", "22", "click", "1"});
    type(QStringLiteral("echo idle"));
    if (qEnvironmentVariableIsSet("VELM_SHOT_DIR"))
        grabScreen().save(qEnvironmentVariable("VELM_SHOT_DIR") + "/tool-dialog.png");
    keys(QStringLiteral("Return"));
    ASSERT_TRUE(mainFocused());
    settle();
    // The view closes; the window stays.
    keys(QStringLiteral("ctrl+w"));
    settle();
    ASSERT_EQ(program.state(), QProcess::Running);

    // Another window takes the keyboard: the program's window turns inactive.
    QWidget elsewhere;
    elsewhere.setWindowTitle(QStringLiteral("elsewhere"));
    elsewhere.resize(200, 100);
    elsewhere.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&elsewhere));
    const QString elsewhereId = QString::number(elsewhere.winId());
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), elsewhereId});
    ASSERT_TRUE(QTest::qWaitFor([&] { return focused() == elsewhereId; }, 20000));
    settle();

    // A busy machine: one process spins beside the program for the whole measurement.
    QProcess spinner;
    spinner.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
    ASSERT_TRUE(spinner.waitForStarted(10000));
    const qint64 ticksPerSecond = sysconf(_SC_CLK_TCK);
    const qint64 before = processorTicks(program.processId());
    ASSERT_GE(before, 0);
    const qint64 wakeUpsBefore = mainThreadWakeUps(program.processId());
    ASSERT_GE(wakeUpsBefore, 0);
    QElapsedTimer wall;
    wall.start();
    // Sleeping, not running this process's event loop: nothing here talks to the program.
    QTest::qSleep(10000);
    const qint64 used = processorTicks(program.processId()) - before;
    const qint64 wakeUps = mainThreadWakeUps(program.processId()) - wakeUpsBefore;
    const double share = double(used) / double(ticksPerSecond) / (double(wall.elapsed()) / 1000.0);
    spinner.kill();
    spinner.waitForFinished(10000);
    std::printf("idle program: %.3f %% of a core (%.0f ms of processor time a minute), %lld wake-ups of its "
                "main thread in %lld ms\n",
                share * 100.0, share * 60000.0, static_cast<long long>(wakeUps), static_cast<long long>(wall.elapsed()));
    EXPECT_LT(share, 0.01) << used << " ticks of " << ticksPerSecond << " a second in " << wall.elapsed() << " ms";
    // A timer of 100 ms alone would wake it a hundred times; the count does not grow with the load.
    EXPECT_LT(wakeUps, 20) << "the main thread woke " << wakeUps << " times in " << wall.elapsed() << " ms";
}
