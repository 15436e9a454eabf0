/*
 * Exercises ThreadLocal, which keeps one value per thread inside an owner object and frees it when
 * either the thread or the owner ends, whichever comes first. Probe makes this visible: it records
 * the token of the thread that made it and counts live instances. ParkedThread holds a thread at a
 * known point with its entry in place, so tests can inspect slots, end threads in a chosen order
 * or destroy the owner under them. The later tests repeat this with Qt's threads and with threads
 * that race the owner's destruction.
 */
#include "base/ThreadLocal.h"

#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

// A per-thread value that remembers which thread made it and counts live instances.
struct Probe
{
    // Shared by the tests in this program and changed from several threads. Tests compare against
    // a count taken at their start instead of assuming zero.
    static std::atomic<int> alive;
    static std::atomic<int> made;
    // Read while the object is constructed, so it names the thread that ran the factory, and a
    // value handed to the wrong thread shows up as a token mismatch.
    const uint64_t token = ThreadLocalWatcher::currentThreadToken();
    Probe()
    {
        ++alive;
        ++made;
    }
    ~Probe() { --alive; }
};
std::atomic<int> Probe::alive{0};
std::atomic<int> Probe::made{0};

// The factory runs only if the calling thread has no entry yet. The storage owns the new object
// and deletes it.
Probe* localProbe(ThreadLocal<Probe>& storage)
{
    return storage.local([] { return new Probe(); });
}

// Thread exits from QThread may complete their thread-local teardown a moment after wait()
// returns, so conditions that depend on it are polled.
bool eventually(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A thread that takes its entry, reports where it sits, and ends only when told to.
class ParkedThread
{
public:
    // lookAgain: look the value up once more after being released (the owner must still live).
    explicit ParkedThread(ThreadLocal<Probe>& storage, bool lookAgain = true)
    {
        // Started in the body, not in the initializer list: thread is declared before mutex, ready
        // and released, which the lambda uses and which must be constructed by then.
        thread = std::thread([this, &storage, lookAgain] {
            Probe* probe = localProbe(storage);
            std::unique_lock<std::mutex> lock(mutex);
            value = probe;
            token = ThreadLocalWatcher::currentThreadToken();
            slot = storage.slotOf(token);
            ready.notify_all();
            // The predicate covers spurious wake-ups and a release that comes before this wait
            // begins.
            ready.wait(lock, [this] { return released; });
            // With lookAgain false the && stops before the storage is touched, which matters when
            // the owner is already gone; the result is then false.
            sameAfterWait = lookAgain && localProbe(storage) == probe;
        });
        std::unique_lock<std::mutex> lock(mutex);
        // value doubles as the ready flag. It is set under the mutex together with token and slot,
        // so all three can be read once the constructor returns.
        ready.wait(lock, [this] { return value != nullptr; });
    }
    ~ParkedThread() { finish(); }

    // May be called repeatedly: after the join the thread is no longer joinable and later calls
    // return at once. When it returns, the thread has ended and its entry has been dropped.
    void finish()
    {
        if (!thread.joinable())
            return;
        {
            std::lock_guard<std::mutex> lock(mutex);
            released = true;
        }
        ready.notify_all();
        thread.join();
    }

    Probe* value = nullptr;
    uint64_t token = 0;
    // -1 is slotOf's answer for a thread without an entry, so -2 marks that it has not been asked
    // yet.
    int slot = -2;
    bool sameAfterWait = false;

private:
    std::thread thread;
    std::mutex mutex;
    std::condition_variable ready;
    bool released = false;
};

} // namespace

TEST(ThreadLocal, SevenThreadsFillTheSlotsThenTheOverflowAndAFinishedSlotIsReused)
{
    ThreadLocal<Probe> storage;
    std::vector<std::unique_ptr<ParkedThread>> threads;
    // Each constructor waits until its thread has an entry, so the threads take their places one
    // after another and thread i gets index i.
    for (int i = 0; i < 7; ++i)
        threads.push_back(std::make_unique<ParkedThread>(storage));

    std::set<Probe*> values;
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(threads[i]->slot, i) << "thread " << i;
        EXPECT_EQ(threads[i]->value->token, threads[i]->token);
        values.insert(threads[i]->value);
    }
    EXPECT_EQ(values.size(), 7u);
    EXPECT_EQ(storage.entryCount(), 7);

    threads[2]->finish();
    EXPECT_EQ(storage.entryCount(), 6);
    EXPECT_EQ(storage.slotOf(threads[2]->token), -1);

    ParkedThread next(storage);
    // The newcomer takes the freed place 2, although the seventh thread sits in the overflow;
    // entries are not moved up.
    EXPECT_EQ(next.slot, 2);
    EXPECT_EQ(storage.slotOf(threads[6]->token), ThreadLocalWatcher::InlineSlots); // still in the overflow

    for (auto& thread : threads) {
        // Thread 2 was finished above, so this call returns at once and its earlier result is
        // checked.
        thread->finish();
        EXPECT_TRUE(thread->sameAfterWait);
    }
    next.finish();
    EXPECT_EQ(storage.entryCount(), 0);
}

TEST(ThreadLocal, OwnerThreadEntryOutlivesOtherThreadsAndGoesWithTheObject)
{
    const int aliveBefore = Probe::alive;
    {
        ThreadLocal<Probe> storage;
        Probe* mine = localProbe(storage);
        EXPECT_EQ(localProbe(storage), mine);
        for (int i = 0; i < 3; ++i) {
            // Each thread is joined before the next starts, so its entry is gone again and only
            // this thread's remains for the count of 1.
            std::thread([&] { EXPECT_NE(localProbe(storage), mine); }).join();
        }
        EXPECT_EQ(storage.entryCount(), 1);
        EXPECT_EQ(localProbe(storage), mine);
        EXPECT_EQ(Probe::alive, aliveBefore + 1);
    }
    // This thread is still running, so it was the storage's destructor that freed the value, not a
    // thread exit.
    EXPECT_EQ(Probe::alive, aliveBefore);
}

TEST(ThreadLocal, DestroyingTheOwnerFreesEveryLiveThreadsValue)
{
    const int aliveBefore = Probe::alive;
    auto storage = std::make_unique<ThreadLocal<Probe>>();
    std::vector<std::unique_ptr<ParkedThread>> threads;
    // Eight threads reach past the inline slots into the overflow, so the destructor has to free
    // both kinds. They must not look up again, since the storage goes first.
    for (int i = 0; i < 8; ++i)
        threads.push_back(std::make_unique<ParkedThread>(*storage, false));
    EXPECT_EQ(Probe::alive, aliveBefore + 8);
    storage.reset();
    EXPECT_EQ(Probe::alive, aliveBefore);
    // The threads end after their owner: their registries must no longer list it.
    threads.clear();
    EXPECT_EQ(Probe::alive, aliveBefore);
}

TEST(ThreadLocal, ADroppedEntryIsRecreatedAndWatchedAgain)
{
    ThreadLocal<Probe> storage;
    std::thread([&] {
        Probe* first = localProbe(storage);
        const int madeBefore = Probe::made;
        EXPECT_TRUE(storage.remove(ThreadLocalWatcher::currentThreadToken()));
        EXPECT_FALSE(storage.remove(ThreadLocalWatcher::currentThreadToken()));
        EXPECT_EQ(storage.entryCount(), 0);
        // The count of constructions proves that this is a new object; comparing addresses would
        // not, as the allocator may hand out the same one again.
        Probe* second = localProbe(storage);
        EXPECT_EQ(Probe::made, madeBefore + 1);
        EXPECT_EQ(second->token, ThreadLocalWatcher::currentThreadToken());
        (void)first;
    }).join();
    EXPECT_EQ(storage.entryCount(), 0); // the new entry went with the thread as well
}

TEST(ThreadLocal, QThreadAndThreadPoolWorkersDropTheirEntriesWhenTheyEnd)
{
    ThreadLocal<Probe> storage;
    std::unique_ptr<QThread> thread(QThread::create([&] { localProbe(storage); }));
    thread->start();
    ASSERT_TRUE(thread->wait(5000));
    EXPECT_TRUE(eventually([&] { return storage.entryCount() == 0; }));

    {
        QThreadPool pool;
        pool.setMaxThreadCount(4);
        // Declared after the pool and so destroyed before it; waitForDone below ensures that no
        // task still uses it by then.
        std::atomic<int> done{0};
        for (int i = 0; i < 16; ++i) {
            pool.start([&] {
                Probe* probe = localProbe(storage);
                EXPECT_EQ(probe->token, ThreadLocalWatcher::currentThreadToken());
                EXPECT_GE(storage.entryCount(), 1);
                EXPECT_LE(storage.entryCount(), 4); // one entry per worker, not per task
                ++done;
            });
        }
        pool.waitForDone(); // also ends the pool's threads
        EXPECT_EQ(done, 16);
    }
    EXPECT_TRUE(eventually([&] { return storage.entryCount() == 0; }));
}

TEST(ThreadLocal, TokensAreNeverReusedAcrossThreads)
{
    std::set<uint64_t> tokens;
    tokens.insert(ThreadLocalWatcher::currentThreadToken());
    for (int i = 0; i < 20; ++i) {
        uint64_t token = 0;
        // Each thread ends before the next begins, so the system may reuse its thread id; the
        // token must still be new.
        std::thread([&] { token = ThreadLocalWatcher::currentThreadToken(); }).join();
        EXPECT_NE(token, 0u);
        EXPECT_TRUE(tokens.insert(token).second);
    }
}

TEST(ThreadLocal, StressThreadsComingAndGoingWhileOthersLookUpAndOwnersDie)
{
    // Threads end while other threads look up in the same owners and while owners are
    // destroyed: under the sanitizer build this must show no use after free.
    const int aliveBefore = Probe::alive;
    std::atomic<bool> stop{false};
    auto shared = std::make_unique<ThreadLocal<Probe>>();
    std::thread reader([&] {
        while (!stop) {
            Probe* probe = localProbe(*shared);
            ASSERT_EQ(probe->token, ThreadLocalWatcher::currentThreadToken());
        }
    });

    for (int round = 0; round < 30; ++round) {
        auto doomed = std::make_unique<ThreadLocal<Probe>>();
        std::atomic<int> used{0};
        std::vector<std::thread> workers;
        // Nine workers exceed the inline slots, so exits and destruction also meet in the
        // overflow.
        for (int t = 0; t < 9; ++t) {
            workers.emplace_back([&] {
                for (int i = 0; i < 20; ++i) {
                    ASSERT_EQ(localProbe(*shared)->token, ThreadLocalWatcher::currentThreadToken());
                    ASSERT_EQ(localProbe(*doomed)->token, ThreadLocalWatcher::currentThreadToken());
                }
                // Counted after the worker's last lookup: once used is 9, only the thread exits
                // still concern the doomed owner.
                ++used;
            });
        }
        // Destroy the owner as soon as the workers are done with it, racing their exits.
        while (used < 9)
            std::this_thread::yield();
        doomed.reset();
        for (std::thread& worker : workers)
            worker.join();
    }
    // The reader looks up in shared, so it has to be stopped and joined before shared is
    // destroyed.
    stop = true;
    reader.join();
    shared.reset();
    EXPECT_EQ(Probe::alive, aliveBefore);
}
