#pragma once
#include <atomic>
#include <cstdint>

// The program's lock for short critical sections shared by the GUI thread and worker
// threads: one 32-bit word, bit 0 set while held, no kernel object. Not recursive: a thread
// that locks it twice waits for itself. Zero-initialised means unlocked.
//
// It meets the standard Lockable requirements, so `std::lock_guard<SpinLock>` is the scope
// guard that always releases; `SpinLockGuard` is the one that may give the lock up early or
// take it conditionally.
class SpinLock
{
public:
    constexpr SpinLock() noexcept = default;
    SpinLock(const SpinLock&) = delete;
    SpinLock& operator=(const SpinLock&) = delete;

    // Test-and-set with a back-off: two immediate retries, then yielding up to the 16th
    // attempt, then 100 ns sleeps up to the 32nd, then 10 us sleeps. No fairness.
    void lock() noexcept
    {
        if (!(word.fetch_or(1u, std::memory_order_acquire) & 1u))
            return;
        lockContended();
    }

    bool try_lock() noexcept { return !(word.fetch_or(1u, std::memory_order_acquire) & 1u); }

    // A plain release store, no read-modify-write.
    void unlock() noexcept { word.store(0u, std::memory_order_release); }

    bool isLocked() const noexcept { return word.load(std::memory_order_relaxed) & 1u; }

private:
    void lockContended() noexcept;

    std::atomic<uint32_t> word{0};
};

// Holds {lock, owns}: releases at scope exit only while it owns the lock.
class SpinLockGuard
{
public:
    explicit SpinLockGuard(SpinLock& lock, bool acquire = true) noexcept : spinLock(lock)
    {
        if (acquire)
            this->lock();
    }
    ~SpinLockGuard()
    {
        if (owns)
            spinLock.unlock();
    }
    SpinLockGuard(const SpinLockGuard&) = delete;
    SpinLockGuard& operator=(const SpinLockGuard&) = delete;

    void lock() noexcept
    {
        if (!owns) {
            spinLock.lock();
            owns = true;
        }
    }
    void unlock() noexcept
    {
        if (owns) {
            owns = false;
            spinLock.unlock();
        }
    }
    bool ownsLock() const noexcept { return owns; }

private:
    SpinLock& spinLock;
    bool owns = false;
};
