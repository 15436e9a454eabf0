#include "editkit/FileWatcher.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>

#include <sys/stat.h>

namespace {

// A change counts as settled once the file was last modified longer ago than this.
constexpr int64_t SettleMs = 800;
// A file that keeps changing is reported anyway once it is this far past the stored time.
constexpr int64_t LongestSettleMs = 60000;
constexpr unsigned long SettlingPassMs = 400;
constexpr unsigned long QuietPassMs = 1000;

FileWatcher* theWatcher = nullptr;

void deleteTheWatcher()
{
    delete theWatcher;
    theWatcher = nullptr;
}

QString keyOf(const QString& path)
{
    return QDir::fromNativeSeparators(path.trimmed());
}

// Whether the path, or a folder on it, is a symbolic link (a dangling one too).
bool leadsThroughLink(const QString& path)
{
    const QFileInfo info(path);
    if (info.isSymLink())
        return true;
    const QString canonical = info.canonicalFilePath();
    return !canonical.isEmpty() && canonical != QDir::cleanPath(info.absoluteFilePath());
}

// What polling compares: whether the path names a file, and that file's identity, size and
// last modification (milliseconds since the epoch; now for a missing file).
struct Look
{
    bool exists = false;
    int64_t size = 0;
    int64_t modified = 0;
    uint64_t identity = 0;
};

Look lookAt(const QString& key)
{
    Look look;
    struct stat st;
    if (::stat(QFile::encodeName(key).constData(), &st) != 0) {
        look.modified = QDateTime::currentMSecsSinceEpoch();
        return look;
    }
    look.exists = true;
    look.size = st.st_size;
    look.modified = int64_t(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    // Device and inode folded into one word: a link pointed at another file, or a file
    // replaced under its name, shows as another identity.
    look.identity = (uint64_t(st.st_dev) << 40) ^ uint64_t(st.st_ino);
    return look;
}

// Raises the busy flag for as long as a writer waits for or holds the write lock.
class BusyWriter
{
public:
    BusyWriter(std::atomic<bool>& busy, QReadWriteLock& lock) : m_busy(busy), m_lock(lock)
    {
        m_busy.store(true);
        m_lock.lockForWrite();
    }
    ~BusyWriter()
    {
        m_lock.unlock();
        m_busy.store(false);
    }
    BusyWriter(const BusyWriter&) = delete;
    BusyWriter& operator=(const BusyWriter&) = delete;

private:
    std::atomic<bool>& m_busy;
    QReadWriteLock& m_lock;
};

} // namespace

FileWatcher::FileWatcher()
    : m_system(new QFileSystemWatcher(this))
{
    connect(m_system, &QFileSystemWatcher::fileChanged, this, &FileWatcher::systemChanged);
}

FileWatcher::~FileWatcher()
{
    requestInterruption();
    {
        QMutexLocker locker(&m_sleepMutex);
        m_wake.wakeAll();
    }
    wait();
}

FileWatcher* FileWatcher::instance()
{
    // None is made once the application object is gone (a view deleted at exit).
    if (!theWatcher && QCoreApplication::instance()) {
        theWatcher = new FileWatcher;
        theWatcher->start(QThread::InheritPriority);
        qAddPostRoutine(deleteTheWatcher);
    }
    return theWatcher;
}

void FileWatcher::addPath(const QString& path)
{
    const QString native = QDir::toNativeSeparators(path.trimmed());
    if (native.isEmpty())
        return;
    rearm(native);
    if (watchBySystem(native))
        return;
    insertEntry(keyOf(native), QFile::exists(native), Polled);
}

bool FileWatcher::watchBySystem(const QString& native)
{
    // A watch stays with the file it was made for: after a rename over the path (while some
    // reader still holds the old file open) it would report the old file. Made again, it
    // follows the file the path names now.
    if (m_system->files().contains(native))
        m_system->removePath(native);
    // A path through a symbolic link is polled instead: the system watches the file the link
    // leads to now and never hears of the link being pointed elsewhere.
    if (leadsThroughLink(native))
        return false;
    return m_system->addPath(native);
}

void FileWatcher::removePath(const QString& path)
{
    const QString native = QDir::toNativeSeparators(path.trimmed());
    if (native.isEmpty())
        return;
    if (m_system->files().contains(native))
        m_system->removePath(native);
    BusyWriter writer(m_busy, m_lock);
    m_entries.erase(keyOf(native));
}

void FileWatcher::rearm(const QString& path)
{
    const QString key = keyOf(path);
    bool watchAgain = false;
    {
        QWriteLocker locker(&m_lock);
        const auto it = m_entries.find(key);
        if (it == m_entries.end() || it->second.mode.load() != Reported)
            return;
        Entry& entry = it->second;
        if (entry.polled) {
            // Dropping the entry would end the polling for good: nothing else would add it. The
            // baseline is what is there now, so that a change before the next pass counts.
            storeBaseline(entry, key);
            entry.mode.store(Polled);
        } else {
            m_entries.erase(it);
            watchAgain = true;
        }
    }
    const QString native = QDir::toNativeSeparators(key);
    // A file replaced by rename took its system watch with it.
    if (watchAgain && !watchBySystem(native))
        insertEntry(key, QFile::exists(native), Polled);
}

bool FileWatcher::isReported(const QString& path) const
{
    QReadLocker locker(&m_lock);
    const auto it = m_entries.find(keyOf(path));
    return it != m_entries.end() && it->second.mode.load() == Reported;
}

int FileWatcher::entryCount() const
{
    QReadLocker locker(&m_lock);
    return int(m_entries.size());
}

void FileWatcher::systemChanged(const QString& path)
{
    insertEntry(keyOf(path), true, Changed);
}

void FileWatcher::insertEntry(const QString& key, bool exists, Mode mode)
{
    BusyWriter writer(m_busy, m_lock);
    const auto inserted = m_entries.try_emplace(key);
    if (!inserted.second)
        return;
    Entry& entry = inserted.first->second;
    entry.exists.store(exists);
    entry.mode.store(mode);
    entry.polled = mode == Polled;
    // A polled file's baseline is taken now: a link pointed elsewhere before the next pass is
    // a change too.
    if (entry.polled)
        storeBaseline(entry, key);
}

void FileWatcher::storeBaseline(Entry& entry, const QString& key)
{
    const Look look = lookAt(key);
    entry.exists.store(look.exists);
    // A missing file's baseline is left to the pass, as before.
    entry.size.store(look.exists ? look.size : 0);
    entry.modified.store(look.exists ? look.modified : 0);
    entry.identity.store(look.identity);
}

void FileWatcher::report(const QString& key, Entry& entry, bool exists, int64_t size, int64_t modified)
{
    entry.exists.store(exists);
    entry.size.store(size);
    entry.modified.store(modified);
    entry.mode.store(Reported);
    emit fileChanged(key);
}

bool FileWatcher::pollOnce()
{
    bool settling = false;
    QReadLocker locker(&m_lock);
    for (auto& item : m_entries) {
        if (isInterruptionRequested() || m_busy.load())
            break;
        Entry& entry = item.second;
        const uint8_t mode = entry.mode.load();
        if (mode == Reported)
            continue;
        const Look look = lookAt(item.first);
        const bool exists = look.exists;
        const int64_t size = look.size;
        const int64_t now = QDateTime::currentMSecsSinceEpoch();
        const int64_t modified = look.modified;
        if (entry.modified.load() == 0) {
            entry.size.store(size);
            entry.modified.store(modified);
            entry.identity.store(look.identity);
        }
        if (mode == Polled) {
            if (exists != entry.exists.load() || size != entry.size.load() || modified != entry.modified.load()
                || (exists && look.identity != entry.identity.load()))
                entry.mode.store(Changed);
            continue;
        }
        if (exists) {
            const int64_t age = now - modified;
            const int64_t sinceStored = modified - entry.modified.load();
            const bool recent = age <= SettleMs || age < 0 || size != entry.size.load();
            if (recent && (sinceStored <= LongestSettleMs || sinceStored < 0)) {
                entry.size.store(size);
                settling = true;
            } else {
                report(item.first, entry, exists, size, modified);
            }
        } else if (entry.exists.load()) {
            report(item.first, entry, exists, size, modified);
        }
    }
    return settling;
}

void FileWatcher::run()
{
    while (!isInterruptionRequested()) {
        const bool settling = pollOnce();
        // A writer waits: the next pass queues behind it at once.
        if (isInterruptionRequested() || m_busy.load())
            continue;
        QMutexLocker locker(&m_sleepMutex);
        if (!isInterruptionRequested())
            m_wake.wait(&m_sleepMutex, settling ? SettlingPassMs : QuietPassMs);
    }
}
