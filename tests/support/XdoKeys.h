#pragma once
// Keys and clicks sent through the X server with xdotool, as a keyboard and a mouse send them:
// they reach the window under the pointer or with the X input focus and take the program's whole
// path from the X connection on.
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTest>

// Runs xdotool with arguments (one command or a chain: "mousemove 10 10 click 3 key Down")
// and waits, with the event loop running, until it has ended; false when xdotool is missing or
// failed. What it sent is queued at the X server then; the caller waits for what it does.
inline bool xdoTool(const QStringList& arguments)
{
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (xdotool.isEmpty())
        return false;
    QProcess process;
    process.start(xdotool, arguments);
    if (!process.waitForStarted(10000))
        return false;
    if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 60000))
        return false;
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Presses and releases keys in turn (xdotool's names: "ctrl+Tab", "ctrl+Next", "KP_Enter").
inline bool xdoKeys(const QStringList& keys)
{
    return xdoTool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("20")} + keys);
}
