#include "services/ScriptWatchdog.h"

#include "platform/EscapeKeyProbe.h"
#include "platform/WindowTitleNote.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QJSEngine>

#include <memory>

namespace {

// How often the stop key is read while a long run goes on: short enough to catch a tap.
constexpr std::chrono::milliseconds kKeyPoll{20};

} // namespace

ScriptWatchdog::ScriptWatchdog(QJSEngine* engine)
    : m_engine(engine)
    , m_note(std::make_shared<WindowTitleNote>())
    , m_noteText(QCoreApplication::translate("ScriptWatchdog", "a script is running: hold Escape to stop it"))
{
    auto escape = std::make_shared<EscapeKeyProbe>();
    m_probe = [escape] { return escape->isDown(); };
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
        m_waitBegins = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [this] { m_waiting = true; });
        m_waitEnds = QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [this] {
            if (m_waiting.exchange(false))
                m_lastWait.store(Clock::now().time_since_epoch().count());
        });
    }
    m_thread = std::thread([this] { watch(); });
}

ScriptWatchdog::~ScriptWatchdog()
{
    QObject::disconnect(m_waitBegins);
    QObject::disconnect(m_waitEnds);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void ScriptWatchdog::begin(unsigned long window)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_depth++ > 0)
            return;
        ++m_run;
        m_window = window;
        m_started = Clock::now();
        // Running a script, the thread waits for nothing, whether or not its event
        // dispatcher said so when it woke.
        m_waiting = false;
        m_long = false;
        m_stopRequested = false;
        m_interrupted = false;
        // A watcher still timing an earlier run notices the new one when that wait ends.
        if (!m_watcherIdle)
            return;
    }
    m_wake.notify_all();
}

bool ScriptWatchdog::end()
{
    bool interrupted = false;
    bool watched = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_depth == 0 || --m_depth > 0)
            return false;
        interrupted = m_interrupted;
        watched = m_long;
        m_interrupted = false;
        m_long = false;
        if (interrupted)
            m_lastStoppedSeconds = int(std::chrono::duration_cast<std::chrono::seconds>(
                                           Clock::now() - m_started)
                                           .count());
    }
    // Scripts run by the thousand (state refreshes); only a run the watcher is busy with wakes it.
    if (watched || interrupted)
        m_wake.notify_all();
    if (interrupted)
        m_engine->setInterrupted(false);
    return interrupted;
}

void ScriptWatchdog::setEngine(QJSEngine* engine)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_engine = engine;
}

void ScriptWatchdog::requestStop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_depth == 0)
            return;
        m_stopRequested = true;
    }
    m_wake.notify_all();
}

bool ScriptWatchdog::isRunningLong() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_long;
}

void ScriptWatchdog::setGrace(std::chrono::milliseconds grace)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_grace = grace;
}

void ScriptWatchdog::setStopKeyProbe(StopKeyProbe probe)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_probe = std::move(probe);
}

void ScriptWatchdog::watch()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_watcherIdle = true;
        m_wake.wait(lock, [this] { return m_quit || m_depth > 0; });
        m_watcherIdle = false;
        if (m_quit)
            return;
        const uint64_t run = m_run;
        // The run this pass watches has ended (or the watcher is to quit).
        const auto runOver = [this, run] { return m_quit || m_depth == 0 || m_run != run; };
        while (waitUntilHeld(lock, runOver))
            watchHeldRun(lock, runOver);
    }
}

template <class RunOver>
bool ScriptWatchdog::waitUntilHeld(std::unique_lock<std::mutex>& lock, const RunOver& runOver)
{
    for (;;) {
        const auto heldSince = [this] { return std::max(m_started, lastWait()); };
        // Most runs end well within the grace time and never cost a look at the keyboard.
        if (m_wake.wait_until(lock, heldSince() + m_grace, runOver))
            return false;
        if (Clock::now() >= heldSince() + m_grace)
            return true;
    }
}

template <class RunOver>
void ScriptWatchdog::watchHeldRun(std::unique_lock<std::mutex>& lock, const RunOver& runOver)
{
    const Clock::time_point heldSince = std::max(m_started, lastWait());
    m_long = true;
    const unsigned long window = m_window;
    lock.unlock();
    m_note->show(window, m_noteText);
    lock.lock();
    while (!runOver()) {
        if (lastWait() > heldSince) { // a dialog of the script's waits for the user
            m_long = false;
            break;
        }
        bool stop = m_stopRequested;
        if (!stop) {
            const StopKeyProbe probe = m_probe;
            lock.unlock();
            stop = probe && probe();
            lock.lock();
            if (runOver())
                break;
        }
        if (stop) {
            m_interrupted = true;
            m_engine->setInterrupted(true);
            // Interrupted once; the run ends as soon as the engine notices.
            m_wake.wait(lock, runOver);
            break;
        }
        m_wake.wait_for(lock, kKeyPoll, [this, &runOver] { return runOver() || m_stopRequested; });
    }
    lock.unlock();
    m_note->hide();
    lock.lock();
}
