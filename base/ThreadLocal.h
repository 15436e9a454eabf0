#pragma once
#include "base/SpinLock.h"

#include <atomic>
#include <cstdint>
#include <vector>

struct ThreadRecord;

// Per-thread instances of a cache object that belongs to one owner (a partitioning, a
// compiled pattern, a large-file reader).
//
// Threads are told apart by a 64-bit token that is never reused (operating-system thread ids
// are reused at once on Linux, so an entry keyed by them could be picked up by a new thread
// while the finished thread's entry is being freed). When a thread ends, a thread_local
// registry drops that thread's entries from every owner still alive; destroying an owner
// unregisters its entries from the threads that hold them. This works for every kind of
// thread: QThread, QThreadPool workers and std::thread alike.
//
// The owner's own thread is never registered: its entry lives as long as the owner.
class ThreadLocalWatcher
{
public:
    // The calling thread's token: 1, 2, 3 ... in order of first use, never 0, never reused.
    static uint64_t currentThreadToken() noexcept
    {
        if (threadToken == 0)
            threadToken = newToken();
        return threadToken;
    }

    // Drops and destroys the entry of the thread with this token; true when one existed.
    // The thread itself must not be using its value at the same time.
    bool remove(uint64_t token);

    // Diagnostics: the number of entries, and where a thread's entry sits (0..5 for the inline
    // slots, 6 + index in the overflow list, -1 when the thread has none).
    int entryCount() const;
    int slotOf(uint64_t token) const;

    static constexpr int InlineSlots = 6;

protected:
    using Deleter = void (*)(void*);

    explicit ThreadLocalWatcher(Deleter deleter) noexcept;
    ~ThreadLocalWatcher();
    ThreadLocalWatcher(const ThreadLocalWatcher&) = delete;
    ThreadLocalWatcher& operator=(const ThreadLocalWatcher&) = delete;

    // Lock-free for the first six threads: a slot's token is written last when it is filled
    // and first when it is emptied, and a thread dereferences a slot only when the slot holds
    // its own token, which no other thread ever writes.
    void* find(uint64_t token) const noexcept
    {
        for (const Slot& slot : entrySlots) {
            if (slot.token.load(std::memory_order_acquire) == token)
                return slot.entry.load(std::memory_order_relaxed)->value;
        }
        if (overflow.load(std::memory_order_acquire))
            return findInOverflow(token);
        return nullptr;
    }

    // Stores a new value made by the calling thread (after find() missed) and returns it.
    void* insert(uint64_t token, void* value);

private:
    friend struct ThreadRecord;

    // One thread's instance. While `record` is set the entry is also linked into that
    // thread's registry list (prev/next), guarded by the process-wide registry mutex.
    struct Entry
    {
        ThreadLocalWatcher* owner;
        uint64_t token;
        void* value;
        Deleter deleter;
        ThreadRecord* record = nullptr;
        Entry* prev = nullptr;
        Entry* next = nullptr;
    };

    struct Slot
    {
        std::atomic<uint64_t> token{0};
        std::atomic<Entry*> entry{nullptr};
    };

    void* findInOverflow(uint64_t token) const noexcept;
    void placeLocked(Entry* entry);
    Entry* detachLocked(uint64_t token) noexcept;
    static void destroyEntry(Entry* entry) noexcept;

    // Guarded by `lock`: changes of the slots and the overflow list. The list pointer is
    // atomic only so that threads can see without locking that there is no list.
    std::atomic<std::vector<Entry*>*> overflow{nullptr};
    Slot entrySlots[InlineSlots];
    const uint64_t ownerToken;
    mutable SpinLock lock;
    // Entries registered with their thread; changed under the process-wide registry mutex.
    std::atomic<int> registeredEntries{0};
    const Deleter deleter;

    static uint64_t newToken() noexcept;
    static inline thread_local uint64_t threadToken = 0;
};

template <class T>
class ThreadLocal : public ThreadLocalWatcher
{
public:
    ThreadLocal() noexcept : ThreadLocalWatcher(&destroy) {}

    // The calling thread's instance; `make()` creates it (returning an owned T*) the first time.
    template <class Factory>
    T* local(Factory&& make)
    {
        const uint64_t token = currentThreadToken();
        if (void* value = find(token))
            return static_cast<T*>(value);
        return static_cast<T*>(insert(token, make()));
    }

private:
    static void destroy(void* value) { delete static_cast<T*>(value); }
};
