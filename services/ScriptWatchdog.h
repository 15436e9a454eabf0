#pragma once
#include <QMetaObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class QJSEngine;
class WindowTitleNote;

// Lets the user stop a script that holds the GUI thread: scripts run on that thread, so while
// one loops nothing else there can listen. A thread of its own watches each run (begin ... end,
// nested runs count as one); once a run has gone on for the grace time, the stop key held down
// (Escape, read from the display) or a stop request interrupts the engine, and the script ends
// with an error where it stands. While a long run goes on, the title of its window says how to
// stop it (nothing else on the screen can change then). A run that waits in an event loop of its
// own (a dialog it opened) holds nothing: the grace time counts from the last such wait, so
// Escape closes the dialog without stopping the script.
class ScriptWatchdog
{
public:
    // Answers, on the watching thread, whether the user holds the stop key.
    using StopKeyProbe = std::function<bool()>;

    explicit ScriptWatchdog(QJSEngine* engine);
    ~ScriptWatchdog();
    ScriptWatchdog(const ScriptWatchdog&) = delete;
    ScriptWatchdog& operator=(const ScriptWatchdog&) = delete;

    // GUI thread: a run starts and ends. window is the native id of the top-level window whose
    // title shows the note (0: none). end() answers whether the run that ends (the outermost
    // one) was interrupted; the engine then takes scripts again.
    void begin(unsigned long window = 0);
    bool end();

    // Any thread: stops the run going on now once it is past the grace time (at once when it
    // already is); nothing when no script runs.
    void requestStop();
    // Any thread: whether a run has gone on longer than the grace time.
    bool isRunningLong() const;

    // GUI thread, between runs: the engine to interrupt from now on.
    void setEngine(QJSEngine* engine);

    // Tests: the time a run may take before the stop key counts, and what reads the key.
    void setGrace(std::chrono::milliseconds grace);
    void setStopKeyProbe(StopKeyProbe probe);

    // How long the last interrupted run had gone on, in whole seconds.
    int lastStoppedSeconds() const { return m_lastStoppedSeconds; }

private:
    using Clock = std::chrono::steady_clock;
    void watch();
    // Waits until the run has held the GUI thread for the grace time: true, or false when the
    // run ends first.
    template <class RunOver>
    bool waitUntilHeld(std::unique_lock<std::mutex>& lock, const RunOver& runOver);
    // Shows the note and reads the stop key until the run ends or the GUI thread waits for
    // events again.
    template <class RunOver>
    void watchHeldRun(std::unique_lock<std::mutex>& lock, const RunOver& runOver);
    // When the GUI thread last waited for events, or now while it waits.
    Clock::time_point lastWait() const
    {
        return m_waiting ? Clock::now() : Clock::time_point(Clock::duration(m_lastWait.load()));
    }

    // Guards every member below it, except m_thread and m_lastStoppedSeconds (GUI thread).
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    QJSEngine* m_engine;
    int m_depth = 0;
    uint64_t m_run = 0; // counts outermost runs, so the watcher tells one from the next
    Clock::time_point m_started;
    std::chrono::milliseconds m_grace{2000};
    bool m_long = false;
    bool m_stopRequested = false;
    bool m_interrupted = false;
    bool m_quit = false;
    bool m_watcherIdle = false; // waiting for a run, so a new one must wake it
    StopKeyProbe m_probe;
    unsigned long m_window = 0;
    std::shared_ptr<WindowTitleNote> m_note; // used by the watching thread only
    QString m_noteText;
    int m_lastStoppedSeconds = 0;
    // Written by the GUI thread, without the lock.
    std::atomic<bool> m_waiting{false};
    std::atomic<Clock::rep> m_lastWait{0};
    QMetaObject::Connection m_waitBegins;
    QMetaObject::Connection m_waitEnds;
    std::thread m_thread;
};
