#include "editkit/GrepQueue.h"

#include <QDir>
#include <QFile>

#include <cstring>

#include <unistd.h>

QByteArray GrepEntry::nativePath() const
{
    return folder->nativePath + name;
}

QString GrepEntry::path() const
{
    return QFile::decodeName(nativePath());
}

namespace {

// Files waiting to be searched that let the workers search before they list more folders.
constexpr int64_t PlentyOfFiles = 512;
// Folders kept open at once for their files: few enough to leave the process's descriptors to
// the files, enough for the folders the walk is ahead by.
constexpr int KeptFolders = 64;
// Commits handed off and not yet taken, at most: each holds its new text's file open.
constexpr int WaitingCommits = 64;
// How long the run waits at most before it looks again for text that came without a wake.
constexpr auto CollectPoll = std::chrono::milliseconds(20);

} // namespace

GrepFolder::~GrepFolder()
{
    const int fd = folderFd.exchange(-1);
    if (fd >= 0)
        ::close(fd);
}

GrepQueue::GrepQueue(QSet<QString> openPaths, int64_t minimumSize)
    : m_openPaths(std::move(openPaths)), m_minimumSize(minimumSize)
{
    m_top.listed.store(true);
    m_path.push_back({&m_top, 0, 0});
}

GrepQueue::~GrepQueue() = default;

bool GrepQueue::isOpen(const QString& path) const
{
    // Letter case counts: two paths that differ only in case are two files here.
    return !m_openPaths.isEmpty() && m_openPaths.contains(QDir::cleanPath(path));
}

bool GrepQueue::mayHold(const QString& path, int64_t size) const
{
    return size < 0 || size >= m_minimumSize || isOpen(path);
}

void GrepQueue::addRootFolder(const QByteArray& nativePath)
{
    auto folder = std::make_unique<GrepFolder>();
    folder->nativePath = nativePath.endsWith('/') ? nativePath : nativePath + '/';
    m_top.folders.push_back(std::move(folder));
}

void GrepQueue::addRootFile(const QByteArray& nativePath, int64_t size)
{
    if (!mayHold(QFile::decodeName(nativePath), size))
        return;
    auto folder = std::make_unique<GrepFolder>();
    folder->names.reset(new char[size_t(nativePath.size()) + 1]);
    std::memcpy(folder->names.get(), nativePath.constData(), size_t(nativePath.size()) + 1);
    folder->files.reset(new GrepEntry[1]);
    folder->fileCount = 1;
    folder->files[0].folder = folder.get();
    folder->files[0].name = folder->names.get();
    folder->files[0].size = size;
    folder->filesLeft.store(1);
    folder->listed.store(true);
    std::lock_guard<std::mutex> guard(m_lock);
    addBatch(folder.get());
    m_filesListed.fetch_add(1);
    m_top.folders.push_back(std::move(folder));
}

void GrepQueue::addBatch(GrepFolder* folder)
{
    if (m_lastBatch)
        m_lastBatch->nextBatch.store(folder, std::memory_order_release);
    else
        m_firstBatch.store(folder, std::memory_order_release);
    m_lastBatch = folder;
}

void GrepQueue::expectWorkers(int workers, int committers)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_workersLeft = workers + committers;
    m_searching = workers;
    m_committers = committers;
    // The root folders wait to be listed, the first one last on the stack.
    for (auto folder = m_top.folders.rbegin(); folder != m_top.folders.rend(); ++folder) {
        if (!(*folder)->listed.load())
            m_unlisted.push_back(folder->get());
    }
    m_unlistedCount.store(int(m_unlisted.size()));
}

GrepQueue::Work GrepQueue::next(GrepFolder*& batch)
{
    for (;;) {
        if (isStopping())
            return {};
        // Without the lock: the next file of the batches, unless a folder waits to be listed
        // and few files are left.
        if (m_unlistedCount.load(std::memory_order_acquire) == 0
            || m_filesListed.load(std::memory_order_relaxed) - m_filesTaken.load(std::memory_order_relaxed)
                >= PlentyOfFiles) {
            GrepFolder* at = batch ? batch : m_firstBatch.load(std::memory_order_acquire);
            while (at) {
                batch = at;
                if (at->nextFile.load(std::memory_order_relaxed) < at->fileCount) {
                    const int file = at->nextFile.fetch_add(1, std::memory_order_relaxed);
                    if (file < at->fileCount) {
                        m_filesTaken.fetch_add(1, std::memory_order_relaxed);
                        return {nullptr, &at->files[file]};
                    }
                }
                at = at->nextBatch.load(std::memory_order_acquire);
            }
        }
        std::unique_lock<std::mutex> guard(m_lock);
        if (isStopping())
            return {};
        if (!m_unlisted.empty()) {
            GrepFolder* folder = m_unlisted.back();
            m_unlisted.pop_back();
            m_unlistedCount.store(int(m_unlisted.size()), std::memory_order_release);
            ++m_listing;
            return {folder, nullptr};
        }
        // Batches are linked under the lock: whether one came since the look above.
        const bool moreFiles = batch ? batch->nextBatch.load() != nullptr
                                           || batch->nextFile.load() < batch->fileCount
                                     : m_firstBatch.load() != nullptr;
        if (moreFiles)
            continue;
        if (m_listing == 0)
            return {}; // the walk is over and every file is taken
        ++m_idleWorkers;
        m_work.wait(guard);
        --m_idleWorkers;
    }
}

void GrepQueue::listed(GrepFolder* folder)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (folder->fileCount > 0) {
            addBatch(folder);
            m_filesListed.fetch_add(folder->fileCount, std::memory_order_relaxed);
        }
        // Depth first: the first sub-folder is listed next.
        for (auto sub = folder->folders.rbegin(); sub != folder->folders.rend(); ++sub)
            m_unlisted.push_back(sub->get());
        m_unlistedCount.store(int(m_unlisted.size()), std::memory_order_release);
        --m_listing;
        folder->listed.store(true);
        // Idle workers wake for new work, or to end with the walk.
        if (m_idleWorkers > 0 && (folder->fileCount > 0 || !folder->folders.empty() || m_listing == 0))
            m_work.notify_all();
    }
}

void GrepQueue::publish(GrepEntry* entry, QByteArray piece, bool finished)
{
    if (piece.isEmpty()) {
        // Most files: nothing to show, so nobody is woken for them; the run looks again soon.
        if (finished)
            entry->finished.store(true, std::memory_order_release);
        return;
    }
    bool wake;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        entry->output += piece;
        if (finished)
            entry->finished.store(true, std::memory_order_release);
        ++m_outputs;
        wake = m_collecting;
    }
    if (wake)
        m_changed.notify_all();
}

bool GrepQueue::mayKeepFolderOpen()
{
    if (m_keptFolders.fetch_add(1, std::memory_order_relaxed) < KeptFolders)
        return true;
    m_keptFolders.fetch_sub(1, std::memory_order_relaxed);
    return false;
}

void GrepQueue::fileSearched(GrepEntry* entry)
{
    GrepFolder* folder = entry->folder;
    if (folder && folder->filesLeft.fetch_sub(1, std::memory_order_acq_rel) == 1)
        releaseFolder(*folder);
}

void GrepQueue::releaseFolder(GrepFolder& folder)
{
    const int fd = folder.folderFd.exchange(-1);
    if (fd >= 0) {
        ::close(fd);
        m_keptFolders.fetch_sub(1, std::memory_order_relaxed);
    }
}

bool GrepQueue::handOff(std::unique_ptr<GrepCommit>& commit)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_committers == 0 || m_commits.size() >= size_t(WaitingCommits))
            return false;
        m_commits.push_back(std::move(commit));
    }
    m_commitsReady.notify_one();
    return true;
}

void GrepQueue::searchEnded()
{
    bool last;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        last = --m_searching == 0;
    }
    if (last)
        m_commitsReady.notify_all();
}

std::unique_ptr<GrepCommit> GrepQueue::nextCommit()
{
    std::unique_lock<std::mutex> guard(m_lock);
    m_commitsReady.wait(guard, [this] { return !m_commits.empty() || m_searching <= 0; });
    if (m_commits.empty())
        return nullptr;
    std::unique_ptr<GrepCommit> commit = std::move(m_commits.front());
    m_commits.pop_front();
    return commit;
}

void GrepQueue::workerEnded()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (--m_workersLeft == 0) {
        m_ended.notify_all();
        // Every file is searched: the run collects the rest at once.
        m_changed.notify_all();
    }
}

void GrepQueue::waitForWorkers()
{
    std::unique_lock<std::mutex> guard(m_lock);
    m_ended.wait(guard, [this] { return m_workersLeft <= 0; });
}

bool GrepQueue::beginChange()
{
    // Under the lock stop() sets the flag under: once stop() returned, no change begins.
    std::lock_guard<std::mutex> guard(m_lock);
    if (isStopping())
        return false;
    ++m_changing;
    return true;
}

void GrepQueue::endChange()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (--m_changing == 0)
        m_ended.notify_all();
}

void GrepQueue::waitForChanges()
{
    std::unique_lock<std::mutex> guard(m_lock);
    m_ended.wait(guard, [this] { return m_changing == 0; });
}

GrepQueue::Work GrepQueue::advance(QByteArray& text, bool passUnsearched)
{
    while (!m_path.empty()) {
        Cursor& cursor = m_path.back();
        GrepFolder* folder = cursor.folder;
        if (!folder->listed.load(std::memory_order_acquire)) {
            if (!passUnsearched)
                return {folder, nullptr};
            m_path.pop_back();
            continue;
        }
        if (cursor.file < folder->fileCount) {
            GrepEntry& entry = folder->files[cursor.file];
            if (!entry.finished.load(std::memory_order_acquire)) {
                if (passUnsearched) {
                    ++cursor.file;
                    continue;
                }
                // A large file's output comes in pieces while it is searched.
                std::lock_guard<std::mutex> guard(m_lock);
                text += entry.output;
                entry.output.clear();
                return {nullptr, &entry};
            }
            // Finished: nobody writes the entry any more.
            text += entry.output;
            entry.output = QByteArray();
            ++cursor.file;
            continue;
        }
        if (cursor.subFolder < folder->folders.size()) {
            GrepFolder* sub = folder->folders[cursor.subFolder++].get();
            m_path.push_back({sub, 0, 0});
            continue;
        }
        m_path.pop_back();
    }
    return {};
}

QByteArray GrepQueue::collect(std::chrono::steady_clock::time_point deadline, bool wakeForText, bool& done)
{
    QByteArray text;
    uint64_t outputs;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        outputs = m_outputs;
    }
    Work at = advance(text);
    if (text.isEmpty() && (at.folder || at.file) && !isStopping()) {
        // Woken for the workers' end and, when asked, for new result text only: a wake for
        // every file searched (or every file with matches) would take a CPU from the workers
        // hundreds or thousands of times a run. The rest is picked up by looking again soon.
        deadline = std::min(deadline, std::chrono::steady_clock::now() + CollectPoll);
        std::unique_lock<std::mutex> guard(m_lock);
        m_collecting = wakeForText;
        m_changed.wait_until(guard, deadline,
                             [&] { return isStopping() || m_outputs != outputs || m_workersLeft <= 0; });
        m_collecting = false;
        guard.unlock();
        at = advance(text);
    }
    done = !at.folder && !at.file;
    return text;
}

QByteArray GrepQueue::collectSearched()
{
    QByteArray text;
    advance(text, true);
    return text;
}

void GrepQueue::stop()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_stopping.store(1);
    }
    m_work.notify_all();
    m_changed.notify_all();
}

void GrepQueue::answer(GuiCall& call)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        call.answered = true;
    }
    m_changed.notify_all();
}

bool GrepQueue::waitForAnswer(const GuiCall& call)
{
    std::unique_lock<std::mutex> guard(m_lock);
    ++m_waitingCalls;
    m_changed.wait(guard, [&] { return isStopping() || call.answered; });
    --m_waitingCalls;
    return call.answered;
}
