#pragma once
// The one thread that tells editor views when a file they show changed on disk. The system's
// file notifications (inotify) mark a path as changed; paths the system refuses (a missing file)
// are polled against a stored baseline, and so are paths through a symbolic link, whose target
// polling follows. A change is reported with fileChanged once the file has
// settled (last modified more than 800 ms ago and the same size for one pass, or at the latest
// 60 s past the stored modification time), and then the path stays quiet until it is re-armed.

#include <QMutex>
#include <QReadWriteLock>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <cstdint>
#include <map>

class QFileSystemWatcher;

class FileWatcher : public QThread
{
    Q_OBJECT
public:
    enum Mode : uint8_t { Changed = 0, Reported = 1, Polled = 2 };

    FileWatcher();
    // Stops the polling thread and waits for it.
    ~FileWatcher() override;

    // The program-wide watcher, made and started on first use (on the GUI thread); it lives
    // until the application object goes, and is null afterwards.
    static FileWatcher* instance();

    // Watches a file; a path already reported is armed again.
    void addPath(const QString& path);
    // Stops both the system watching and the polling of the path.
    void removePath(const QString& path);
    // Forgets a report so that the next change is reported again. A path that was polled goes
    // back to polling with a fresh baseline; one whose system watch went away (a file replaced
    // by rename) is handed to the system watcher again, else polled.
    void rearm(const QString& path);
    // Whether the path's entry is in the reported state (under the read lock).
    bool isReported(const QString& path) const;

    // One polling pass over every entry; true when an entry is still settling. The thread runs
    // it in a loop; a benchmark runs it directly.
    bool pollOnce();
    // The number of entries (polled and notified).
    int entryCount() const;

signals:
    void fileChanged(const QString& path);

protected:
    void run() override;

private:
    // The stored values are read by isReported and written by the pass under the read lock,
    // hence atomics.
    struct Entry
    {
        std::atomic<bool> exists{false};
        std::atomic<int64_t> size{0};
        std::atomic<int64_t> modified{0};
        std::atomic<uint8_t> mode{Changed};
        // The file's device and inode as polling last stored them (0 when none).
        std::atomic<uint64_t> identity{0};
        // Added because the system watcher refused the path.
        bool polled = false;
    };

    void systemChanged(const QString& path);
    // Gives the path to the system watcher afresh; false when it refuses it.
    bool watchBySystem(const QString& native);
    // Adds an entry unless the key has one; takes the busy flag and the write lock.
    void insertEntry(const QString& key, bool exists, Mode mode);
    // Stores what the key names now as the entry's baseline.
    static void storeBaseline(Entry& entry, const QString& key);
    void report(const QString& key, Entry& entry, bool exists, int64_t size, int64_t modified);

    QFileSystemWatcher* m_system;
    // Guards m_entries; the pass reads under the read lock, every change of the map writes.
    mutable QReadWriteLock m_lock;
    std::map<QString, Entry> m_entries;
    // Set while a writer waits for or holds the write lock: a pass stops between two entries.
    std::atomic<bool> m_busy{false};
    // Wakes the sleeping loop early when the watcher stops.
    QMutex m_sleepMutex;
    QWaitCondition m_wake;
};
