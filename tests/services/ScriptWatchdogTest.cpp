#include "services/JsEngine.h"
#include "services/ScriptWatchdog.h"

#include <QEventLoop>
#include <QJSEngine>
#include <QObject>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Holds the stop key down from the moment a run has gone past its grace time (unless the run
// has returned before).
void holdStopKeyOnceLong(ScriptWatchdog* watchdog, std::atomic<bool>& keyDown, const std::atomic<bool>& returned)
{
    while (!watchdog->isRunningLong() && !returned)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    keyDown = !returned;
}

// What a script calls to open a dialog: an event loop of its own, here ended by a timer.
class DialogOpener : public QObject
{
    Q_OBJECT
public:
    Q_INVOKABLE void waitForUser(int milliseconds)
    {
        QEventLoop loop;
        QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
        loop.exec();
    }
};

} // namespace

TEST(ScriptWatchdog, ShortRunsGoOnWithTheStopKeyHeld)
{
    QObject window;
    JsEngine engine(&window);
    // Escape is also an ordinary key: a script that returns at once is never stopped by it.
    engine.watchdog()->setStopKeyProbe([] { return true; });
    const QJSValue nested = engine.evaluateScript(QStringLiteral("x => x * 2"));
    EXPECT_EQ(engine.evaluateScript(QStringLiteral("6 * 7")).toInt(), 42);
    EXPECT_EQ(engine.call(nested, QJSValue(), {QJSValue(21)}).toInt(), 42);
    EXPECT_FALSE(engine.lastRunStopped());
}

TEST(ScriptWatchdog, AStoppedNestedRunEndsTheWholeScriptAndTheEngineRunsOn)
{
    QObject window;
    JsEngine engine(&window);
    ScriptWatchdog* watchdog = engine.watchdog();
    watchdog->setGrace(std::chrono::milliseconds(100));
    std::atomic<bool> keyDown{false};
    watchdog->setStopKeyProbe([&keyDown] { return keyDown.load(); });
    const QJSValue spin = engine.evaluateScript(QStringLiteral("() => { for (;;) {} }"));
    ASSERT_TRUE(spin.isCallable());
    engine.evaluateScript(QStringLiteral("var after = 0;"));

    // The outer script calls the looping function and would go on after it.
    engine.engine()->globalObject().setProperty(QStringLiteral("spin"), spin);
    std::atomic<bool> returned{false};
    std::thread user([&] { holdStopKeyOnceLong(watchdog, keyDown, returned); });
    const QJSValue result = engine.evaluateScript(QStringLiteral("spin(); after = 1; 'done'"));
    returned = true;
    user.join();
    EXPECT_TRUE(result.isError());
    EXPECT_TRUE(engine.lastRunStopped());
    EXPECT_EQ(engine.evaluateScript(QStringLiteral("after")).toInt(), 0) << "the script went on after the stop";

    // Key released: the next runs, long or short, finish as they would.
    keyDown = false;
    EXPECT_EQ(engine.evaluateScript(QStringLiteral("'again'")).toString(), "again");
    EXPECT_FALSE(engine.lastRunStopped());

    // A stop asked for when nothing runs does not touch the next run.
    watchdog->requestStop();
    EXPECT_EQ(engine.evaluateScript(QStringLiteral("let n = 0; for (let i = 0; i < 1000; ++i) n += i; n")).toInt(),
              499500);
}

TEST(ScriptWatchdog, ADialogTheScriptOpenedIsNotAStuckScript)
{
    QObject window;
    JsEngine engine(&window);
    ScriptWatchdog* watchdog = engine.watchdog();
    watchdog->setGrace(std::chrono::milliseconds(100));
    // Escape held all along, as when the user closes the dialog with it.
    std::atomic<bool> keyDown{true};
    watchdog->setStopKeyProbe([&keyDown] { return keyDown.load(); });
    DialogOpener opener;
    opener.setParent(&window); // with a parent it stays C++'s to delete
    engine.engine()->globalObject().setProperty(QStringLiteral("dialog"), engine.engine()->newQObject(&opener));

    const QJSValue result = engine.evaluateScript(QStringLiteral("dialog.waitForUser(600); 'closed'"));
    EXPECT_EQ(result.toString(), "closed");
    EXPECT_FALSE(engine.lastRunStopped());

    // After its dialog, a script that loops holds the thread again and can be stopped.
    keyDown = false;
    std::atomic<bool> returned{false};
    std::thread user([&] { holdStopKeyOnceLong(watchdog, keyDown, returned); });
    const QJSValue spun = engine.evaluateScript(QStringLiteral("dialog.waitForUser(300); for (;;) {}"));
    returned = true;
    user.join();
    EXPECT_TRUE(spun.isError());
    EXPECT_TRUE(engine.lastRunStopped());
}

#include "ScriptWatchdogTest.moc"
