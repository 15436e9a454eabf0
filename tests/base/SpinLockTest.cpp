#include "base/SpinLock.h"

#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

TEST(SpinLock, ContendingThreadsAllAcquireAndExcludeEachOther)
{
    SpinLock lock;
    int64_t counter = 0; // guarded by lock
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 50000; ++i) {
                std::lock_guard<SpinLock> guard(lock);
                ++counter;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(counter, 150000);
    EXPECT_FALSE(lock.isLocked());
}

TEST(SpinLock, WaiterGetsTheLockOnceAHolderThatSleepsReleasesIt)
{
    // The holder keeps the lock long enough for the waiter to pass from spinning through
    // yielding into sleeping; the waiter must still acquire it afterwards.
    SpinLock lock;
    lock.lock();
    std::atomic<bool> acquired{false};
    std::thread waiter([&] {
        lock.lock();
        acquired = true;
        lock.unlock();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(acquired.load());
    lock.unlock();
    waiter.join();
    EXPECT_TRUE(acquired.load());
}

TEST(SpinLock, TryLockFailsWhileHeldAndUnlockIsAPlainRelease)
{
    SpinLock lock;
    EXPECT_TRUE(lock.try_lock());
    EXPECT_FALSE(lock.try_lock());
    lock.unlock();
    EXPECT_FALSE(lock.isLocked());
    EXPECT_TRUE(lock.try_lock());
    lock.unlock();
}

TEST(SpinLockGuard, ReleasesOnlyWhatItOwns)
{
    SpinLock lock;
    {
        SpinLockGuard guard(lock);
        EXPECT_TRUE(guard.ownsLock());
        EXPECT_TRUE(lock.isLocked());
        guard.unlock(); // given up early
        EXPECT_FALSE(lock.isLocked());
        EXPECT_FALSE(guard.ownsLock());
    }
    EXPECT_FALSE(lock.isLocked());

    {
        SpinLockGuard guard(lock, false); // taken conditionally later
        EXPECT_FALSE(lock.isLocked());
        guard.lock();
        EXPECT_TRUE(lock.isLocked());
    }
    EXPECT_FALSE(lock.isLocked());

    // A guard that never acquired must not release a lock someone else holds.
    lock.lock();
    {
        SpinLockGuard guard(lock, false);
    }
    EXPECT_TRUE(lock.isLocked());
    lock.unlock();
}
