#pragma once
// The shared state of a find in files: the tree of folders as the workers list them, the files
// they hand each other to search, and the result text of each file.
//
// Every worker of a run both walks and searches: it lists a folder waiting to be listed when
// there is one and few files wait (the folders wait on a stack, so the walk goes depth first,
// and every worker takes from it), and otherwise searches the next file of the listed folders. A listed folder
// hands over all its files in one batch; workers take files from a batch by counting up an
// atomic index, so neither handing over nor taking a file costs a lock per file. The run
// collects the result text in enumeration order (a folder's files, then its sub-folders, depth
// first), whatever order the files are searched in, by walking the same tree.
//
// In a replace all, a worker leaves a replaced file, its new text complete, to the run's
// committers, which put it in place and publish its result text, while the worker searches on.

#include <QByteArray>
#include <QSet>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

struct GrepFolder;

// The last step of a replaced file, whose new text is complete beside it: putting it in place
// mostly waits for the disk, so a worker may leave it to the run's committers and search on.
class GrepCommit
{
public:
    virtual ~GrepCommit() = default;
    // Puts the new text in place (or drops it) and publishes the entry's text, finished.
    virtual void run() = 0;
};

struct GrepEntry
{
    GrepFolder* folder = nullptr; // the folder holding it (a root file: a folder of its own)
    // The file's name in its folder's name block, in the system's own encoding; a root file's
    // is its whole path.
    const char* name = nullptr;
    int64_t size = -1;     // the file's size when it was listed, -1 when not known
    QByteArray output;     // result text not yet collected; guarded by the queue's lock
    std::atomic<bool> finished{false}; // set once the last output is in

    // The path as the system takes it: the folder's path and the name.
    QByteArray nativePath() const;
    QString path() const;
};

struct GrepFolder
{
    QByteArray nativePath; // ends with '/'; empty for the run's top, whose folders are the roots
    // Filled by the worker that lists the folder, before `listed`; read-only afterwards.
    std::unique_ptr<GrepEntry[]> files;
    // The names of the files, each ended by a zero byte: one block for all, so a walk of tens of
    // thousands of files does not allocate a path for each.
    std::unique_ptr<char[]> names;
    int fileCount = 0;
    std::vector<std::unique_ptr<GrepFolder>> folders;
    std::atomic<bool> listed{false};
    // Workers take files by counting this up; a value at or past fileCount means none is left.
    std::atomic<int> nextFile{0};
    // The next listed folder with files, in listing order: the batches form one list that
    // every worker walks forwards.
    std::atomic<GrepFolder*> nextBatch{nullptr};
    // The folder kept open while its files are searched, so that each opens by its name instead
    // of the system walking its whole path again; -1 when not kept. Closed by whoever searches
    // its last file (filesLeft counts down), or with the folder.
    std::atomic<int> folderFd{-1};
    std::atomic<int> filesLeft{0};

    GrepFolder() = default;
    GrepFolder(const GrepFolder&) = delete;
    GrepFolder& operator=(const GrepFolder&) = delete;
    ~GrepFolder();
};

class GrepQueue
{
public:
    // openPaths: the cleaned paths of the documents open in views, searched whatever their size
    // on disk. minimumSize: files smaller than this many bytes cannot hold the find text.
    GrepQueue(QSet<QString> openPaths, int64_t minimumSize);
    ~GrepQueue();

    bool isOpen(const QString& path) const;
    bool hasOpenPaths() const { return !m_openPaths.isEmpty(); }
    // Whether a file of this size (-1 unknown) may hold the find text.
    bool mayHold(const QString& path, int64_t size) const;

    // ---- Setting up, before any worker runs ----
    // The roots in order: a folder to list, or a file alone.
    void addRootFolder(const QByteArray& nativePath);
    void addRootFile(const QByteArray& nativePath, int64_t size);

    // ---- Workers ----
    // What a worker does next: list `folder`, search `file`, or end (both null).
    struct Work
    {
        GrepFolder* folder = nullptr;
        GrepEntry* file = nullptr;
    };
    // Waits for work. Ends when the walk is over and every file is taken, or when the run stops.
    // batch is the worker's own place in the list of batches, null at first.
    Work next(GrepFolder*& batch);
    // The listing of a folder taken from next() is in (its files and folders filled in).
    void listed(GrepFolder* folder);
    // Appends a piece of the entry's result text (may be empty) and, with finished, marks the
    // entry done.
    void publish(GrepEntry* entry, QByteArray piece, bool finished);
    // A worker has returned for good.
    void workerEnded();

    // Whether a listed folder may stay open for its files to be opened through (its descriptor
    // then goes to its folderFd): only a few folders are kept open at once, so that they never
    // take the descriptors the files need. fileSearched() on the folder's last file closes it.
    bool mayKeepFolderOpen();
    // A file taken from next() is searched and closed.
    void fileSearched(GrepEntry* entry);
    // A worker about to change a file (or the document of a view showing it) asks first: false
    // once the run stops. After a true, endChange() follows once the change is done and, when it
    // happened, counted (fileChanged) and its result text published.
    bool beginChange();
    void endChange();
    // A file (or the document of a view showing it) was changed by a replacement.
    void fileChanged() { m_filesChanged.fetch_add(1, std::memory_order_relaxed); }
    int filesChanged() const { return m_filesChanged.load(std::memory_order_relaxed); }
    // Closes the folder kept open for its files, if it is.
    void releaseFolder(GrepFolder& folder);
    // Leaves a commit to the committers; false, the commit kept, when there are none or enough
    // commits wait already: the worker then runs it itself.
    bool handOff(std::unique_ptr<GrepCommit>& commit);
    // A worker has searched its last file: it hands off nothing more.
    void searchEnded();

    // ---- Committers ----
    // Waits for the next commit; null once every worker has searched its last file and no
    // commit waits. A stopped run's commits still come, to be dropped.
    std::unique_ptr<GrepCommit> nextCommit();

    // ---- The run ----
    // Starts `workers` workers' and `committers` committers' worth of counting:
    // waitForWorkers() returns when all of them have ended (workerEnded()).
    void expectWorkers(int workers, int committers = 0);
    void waitForWorkers();
    // After stop(): waits until no change is under way. The count of files changed and the text
    // published are final then, though workers may still be busy dropping the writes the stop
    // came too early for.
    void waitForChanges();
    // Collects the text ready in enumeration order: when none is, waits until the deadline
    // passes, the workers end, or (with wakeForText) new text comes, and looks again; text that
    // comes without a wake is found within a few tens of milliseconds. done is set when every
    // file is collected.
    QByteArray collect(std::chrono::steady_clock::time_point deadline, bool wakeForText, bool& done);
    // After a stop, once no change is under way: the text of every file finished that collect did
    // not reach, in enumeration order, passing over the files and folders the stop left
    // unsearched or still being searched.
    QByteArray collectSearched();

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
    // Workers waiting for the GUI thread now.
    int waitingCalls() const { return m_waitingCalls.load(); }

private:
    // Moves the collecting walk on as far as the tree allows, appending the text it passes.
    // Returns what it stopped at: a folder not yet listed or a file not yet finished (both null
    // when everything is collected).
    // With passUnsearched (after a stop, the workers ended) it passes over the folders not listed
    // and the files not searched instead of stopping at them.
    Work advance(QByteArray& text, bool passUnsearched = false);
    // Links a folder with files at the end of the batches (lock held).
    void addBatch(GrepFolder* folder);

    const QSet<QString> m_openPaths;
    const int64_t m_minimumSize;
    std::atomic<uint8_t> m_stopping{0};
    std::atomic<int> m_waitingCalls{0};
    std::atomic<int> m_filesChanged{0};

    // The top of the tree; its folders are the roots (a file root is a listed folder holding
    // that file alone). Fixed before the workers start.
    GrepFolder m_top;

    mutable std::mutex m_lock; // guards everything below, the entries' output, and GuiCall
    std::condition_variable m_work;    // workers wait here for folders and files
    std::condition_variable m_changed; // the run waits here for text, workers for the GUI thread
    std::condition_variable m_ended;   // the run waits here for the workers' end and changes
    std::condition_variable m_commitsReady; // committers wait here for commits
    std::vector<GrepFolder*> m_unlisted;     // folders waiting to be listed, the next one last
    int m_listing = 0;                        // folders taken and not yet listed
    GrepFolder* m_lastBatch = nullptr;        // the end of the list of batches
    int m_idleWorkers = 0;
    // Read without the lock: the first batch, and whether a folder waits to be listed (workers
    // list before they search, so the walk stays ahead).
    std::atomic<GrepFolder*> m_firstBatch{nullptr};
    std::atomic<int> m_unlistedCount{0};
    // Files listed and files taken: a worker lists a folder first only while few files wait,
    // so that files are searched (and the first results shown) while the walk goes on.
    std::atomic<int64_t> m_filesListed{0};
    std::atomic<int64_t> m_filesTaken{0};
    std::atomic<int> m_keptFolders{0};
    int m_workersLeft = 0;
    int m_searching = 0;       // workers that may still hand off a commit
    int m_committers = 0;
    std::deque<std::unique_ptr<GrepCommit>> m_commits; // handed off, not yet taken
    int m_changing = 0;        // changes begun and not ended
    uint64_t m_outputs = 0;    // pieces of result text published so far
    bool m_collecting = false; // the run waits to be woken for new text

    // The collecting walk (the run's thread only): the folders from the top down to the one
    // being collected, each with the next file or sub-folder to collect.
    struct Cursor
    {
        GrepFolder* folder;
        int file;
        size_t subFolder;
    };
    std::vector<Cursor> m_path;
};
