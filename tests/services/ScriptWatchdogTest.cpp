#include "services/JsEngine.h"
#include "services/ScriptWatchdog.h"

#include <QObject>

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
