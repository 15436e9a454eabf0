#pragma once
// The shared queue of a find in files: the directory scanner appends file entries in
// enumeration order, the file scanners take them in that order and publish their result text
// into them, and the run collects that text from the front, so the output keeps enumeration
// order whatever order the scanners finish in. Waiting sides wait on conditions, not in loops.

#include <QByteArray>
#include <QSet>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

struct GrepEntry
{
    int64_t index = 0;  // running number given by the directory scanner
    int64_t size = 0;   // the file's size when it was listed, -1 when not known
    QString path;
    QByteArray output;  // result text not yet collected
    bool finished = false;
};

class GrepQueue
{
public:
    // openPaths: the cleaned paths of the documents open in views, searched whatever their size
    // on disk. minimumSize: files smaller than this many bytes cannot hold the find text.
    GrepQueue(QSet<QString> openPaths, int64_t minimumSize);

    bool isOpen(const QString& path) const;

    // ---- Directory scanner ----
    // Appends a file, or drops it when it is too small to hold the find text; size -1 when
    // not known.
    void enqueue(int64_t index, const QString& path, int64_t size);
    // The last file is in.
    void finishScan();

    // ---- File scanners ----
    // The next entry not yet taken; waits for one. Null when every entry is taken and the scan
    // is done, or when the run stops.
    GrepEntry* take();
    // Appends a piece of the entry's result text and, with finished, marks it done.
    void publish(GrepEntry* entry, QByteArray piece, bool finished);

    // ---- The run ----
    // Waits until text is ready at the front, until the deadline, or until the run ends, and
    // moves out the text of the finished front entries and what the first unfinished one has
    // published. done is set when every entry is collected and the scan is over.
    QByteArray collect(std::chrono::steady_clock::time_point deadline, bool& done);

    // ---- Stopping ----
    // Wakes every waiter; from now on waits return at once.
    void stop();
    bool isStopping() const { return m_stopping.load(std::memory_order_relaxed); }
    const std::atomic<uint8_t>* stopFlag() const { return &m_stopping; }

    // A call another thread makes on the GUI thread: the caller waits until it is answered or
    // the run stops, so the GUI thread never waits on a thread that waits for it.
    struct GuiCall
    {
        bool answered = false;
    };
    void answer(GuiCall& call);
    // True when answered, false when the run stopped first.
    bool waitForAnswer(const GuiCall& call);
    // Scanners waiting for the GUI thread now.
    int waitingCalls() const { return m_waitingCalls.load(); }

private:
    bool frontReady() const;

    const QSet<QString> m_openPaths;
    const int64_t m_minimumSize;
    std::atomic<uint8_t> m_stopping{0};
    std::atomic<int> m_waitingCalls{0};

    mutable std::mutex m_lock; // guards everything below, and the entries' output and finished mark
    std::condition_variable m_work;    // scanners wait here for entries
    std::condition_variable m_changed; // the run waits here for output, scanners for the GUI thread
    std::deque<std::unique_ptr<GrepEntry>> m_entries;
    size_t m_taken = 0; // entries of m_entries handed to scanners
    bool m_scanDone = false;
};
