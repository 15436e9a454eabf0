/*
 * Stores one value per thread for each owner and frees it when the thread or, at the latest, the
 * owner ends. insert puts the entry in the owner's slots or overflow list and, for threads other
 * than the owner's, normally also links it into the calling thread's ThreadRecord. The destructors
 * of the record and of the owner each undo both links, meeting under registryMutex. Values are
 * destroyed only after these locks are released, since their destructors may come back into this
 * code.
 */
#include "base/ThreadLocal.h"

#include <algorithm>
#include <mutex>

namespace {

// Guards every thread's registry list and every owner's `registeredEntries`. Lock order:
// this mutex first, then an owner's spin lock.
std::mutex registryMutex;

std::atomic<uint64_t> lastToken{0};

// Kept apart from threadRecord because a plain enum has no destructor and so can still be read
// while the thread's other thread_local objects are being destroyed.
enum RecordState : unsigned char { RecordUnborn, RecordAlive, RecordDead };
thread_local RecordState recordState = RecordUnborn;

} // namespace

// The entries a thread holds in owners other than their creating thread's; the thread_local
// instance's destructor runs when the thread ends and drops them all.
struct ThreadRecord
{
    using Entry = ThreadLocalWatcher::Entry;

    Entry* head = nullptr; // guarded by registryMutex

    void link(Entry* entry) noexcept
    {
        entry->record = this;
        entry->prev = nullptr;
        entry->next = head;
        if (head)
            head->prev = entry;
        head = entry;
    }

    // Needs registryMutex held and a non-null record. It works from any thread, because the entry
    // names the list it is in; the cleared record then marks the entry as unregistered.
    static void unlink(Entry* entry) noexcept
    {
        ThreadRecord* record = entry->record;
        if (entry->prev)
            entry->prev->next = entry->next;
        else
            record->head = entry->next;
        if (entry->next)
            entry->next->prev = entry->prev;
        entry->record = nullptr;
        entry->prev = entry->next = nullptr;
    }

    ~ThreadRecord()
    {
        Entry* doomed = nullptr;
        {
            std::lock_guard<std::mutex> registry(registryMutex);
            while (Entry* entry = head) {
                unlink(entry);
                ThreadLocalWatcher* owner = entry->owner;
                {
                    std::lock_guard<SpinLock> guard(owner->lock);
                    owner->detachLocked(entry->token);
                }
                // The last access to the owner: once the count is 0, the owner's destructor no
                // longer waits for registryMutex.
                owner->registeredEntries.fetch_sub(1, std::memory_order_release);
                entry->next = doomed; // the owner may go away once the mutex is released
                doomed = entry;
            }
        }
        // Set before the values are destroyed, so that a destructor which stores a new per-thread
        // value gets no record and does not link into this dying one.
        recordState = RecordDead;
        // Values are destroyed outside the mutex: their destructors may own structures that
        // have per-thread storage of their own.
        while (Entry* entry = doomed) {
            doomed = entry->next;
            ThreadLocalWatcher::destroyEntry(entry);
        }
    }
};

namespace {

thread_local ThreadRecord threadRecord;

// The calling thread's registry, or null while the thread is already being torn down.
ThreadRecord* currentRecord() noexcept
{
    if (recordState == RecordDead)
        return nullptr;
    recordState = RecordAlive;
    return &threadRecord;
}

} // namespace

// fetch_add returns the old count, so the first thread gets 1, and 0 stays free to mark an empty
// slot. Relaxed order is enough because only uniqueness matters.
uint64_t ThreadLocalWatcher::newToken() noexcept
{
    return lastToken.fetch_add(1, std::memory_order_relaxed) + 1;
}

ThreadLocalWatcher::ThreadLocalWatcher(Deleter deleter) noexcept
    : ownerToken(currentThreadToken())
    , deleter(deleter)
{
}

// No thread may still be using the owner here. A count above 0 means thread records point at
// entries, so the mutex must keep ending threads out while both links are cut; at 0 no record
// does, and the spin lock alone will do.
ThreadLocalWatcher::~ThreadLocalWatcher()
{
    std::vector<Entry*> doomed;
    auto collect = [&] {
        std::lock_guard<SpinLock> guard(lock);
        for (Slot& slot : entrySlots) {
            if (Entry* entry = slot.entry.load(std::memory_order_relaxed)) {
                slot.token.store(0, std::memory_order_release);
                slot.entry.store(nullptr, std::memory_order_relaxed);
                doomed.push_back(entry);
            }
        }
        if (std::vector<Entry*>* list = overflow.load(std::memory_order_relaxed)) {
            doomed.insert(doomed.end(), list->begin(), list->end());
            overflow.store(nullptr, std::memory_order_relaxed);
            delete list;
        }
    };
    if (registeredEntries.load(std::memory_order_acquire) > 0) {
        // Some entries sit in other threads' registries: take them out before freeing.
        std::lock_guard<std::mutex> registry(registryMutex);
        collect();
        for (Entry* entry : doomed) {
            if (entry->record)
                ThreadRecord::unlink(entry);
        }
        registeredEntries.store(0, std::memory_order_relaxed);
    } else {
        collect();
    }
    for (Entry* entry : doomed)
        destroyEntry(entry);
}

void ThreadLocalWatcher::destroyEntry(Entry* entry) noexcept
{
    entry->deleter(entry->value);
    delete entry;
}

// Takes the lock because another thread's insert may reallocate the vector during the search.
void* ThreadLocalWatcher::findInOverflow(uint64_t token) const noexcept
{
    std::lock_guard<SpinLock> guard(lock);
    if (const std::vector<Entry*>* list = overflow.load(std::memory_order_relaxed)) {
        for (const Entry* entry : *list) {
            if (entry->token == token)
                return entry->value;
        }
    }
    return nullptr;
}

// Needs the lock held. The first six entries fill the slots and the seventh goes to the overflow
// list; a slot freed later goes to the next new entry, and entries already in the list stay there.
void ThreadLocalWatcher::placeLocked(Entry* entry)
{
    for (Slot& slot : entrySlots) {
        if (!slot.entry.load(std::memory_order_relaxed)) {
            slot.entry.store(entry, std::memory_order_relaxed);
            slot.token.store(entry->token, std::memory_order_release);
            return;
        }
    }
    std::vector<Entry*>* list = overflow.load(std::memory_order_relaxed);
    if (!list) {
        list = new std::vector<Entry*>();
        overflow.store(list, std::memory_order_release);
    }
    list->push_back(entry);
}

// Needs the lock held. It only takes the entry out of the owner: the caller must still unlink it
// from its record, adjust registeredEntries and destroy it.
ThreadLocalWatcher::Entry* ThreadLocalWatcher::detachLocked(uint64_t token) noexcept
{
    for (Slot& slot : entrySlots) {
        if (slot.token.load(std::memory_order_relaxed) == token) {
            // The token goes first: a reader that still sees it is the entry's own thread.
            slot.token.store(0, std::memory_order_release);
            Entry* entry = slot.entry.load(std::memory_order_relaxed);
            slot.entry.store(nullptr, std::memory_order_relaxed);
            return entry;
        }
    }
    if (std::vector<Entry*>* list = overflow.load(std::memory_order_relaxed)) {
        auto it = std::find_if(list->begin(), list->end(), [token](Entry* e) { return e->token == token; });
        if (it != list->end()) {
            Entry* entry = *it;
            list->erase(it); // keeps the order of the rest
            return entry;
        }
    }
    return nullptr;
}

// Owns value from the call on, so it is destroyed even when the entry cannot be allocated.
void* ThreadLocalWatcher::insert(uint64_t token, void* value)
{
    Entry* entry = nullptr;
    try {
        entry = new Entry{this, token, value, deleter};
    } catch (...) {
        deleter(value);
        throw;
    }
    Entry* leftover = nullptr;
    ThreadRecord* record = token == ownerToken ? nullptr : currentRecord();
    try {
        if (record) {
            std::lock_guard<std::mutex> registry(registryMutex);
            {
                std::lock_guard<SpinLock> guard(lock);
                // An entry for this token can exist although find() missed: make() may itself have
                // stored one through the same owner. The newer value replaces it, and pointers to
                // the older one become invalid.
                leftover = detachLocked(token);
                placeLocked(entry);
            }
            if (leftover && leftover->record) {
                ThreadRecord::unlink(leftover);
                registeredEntries.fetch_sub(1, std::memory_order_relaxed);
            }
            record->link(entry);
            registeredEntries.fetch_add(1, std::memory_order_release);
        } else {
            // The owner's own thread, or a thread past its registry's destruction: the entry
            // lives until the owner goes.
            std::lock_guard<SpinLock> guard(lock);
            leftover = detachLocked(token);
            placeLocked(entry);
        }
    } catch (...) {
        destroyEntry(entry);
        throw;
    }
    if (leftover)
        destroyEntry(leftover);
    return value;
}

// The record link may only be cut under registryMutex, which comes first in the lock order, so it
// is taken before knowing whether the entry exists or is registered.
bool ThreadLocalWatcher::remove(uint64_t token)
{
    Entry* entry = nullptr;
    {
        std::lock_guard<std::mutex> registry(registryMutex);
        {
            std::lock_guard<SpinLock> guard(lock);
            entry = detachLocked(token);
        }
        if (entry && entry->record) {
            ThreadRecord::unlink(entry);
            registeredEntries.fetch_sub(1, std::memory_order_relaxed);
        }
    }
    if (!entry)
        return false;
    destroyEntry(entry);
    return true;
}

int ThreadLocalWatcher::entryCount() const
{
    std::lock_guard<SpinLock> guard(lock);
    int count = 0;
    for (const Slot& slot : entrySlots)
        count += slot.entry.load(std::memory_order_relaxed) != nullptr;
    if (const std::vector<Entry*>* list = overflow.load(std::memory_order_relaxed))
        count += int(list->size());
    return count;
}

int ThreadLocalWatcher::slotOf(uint64_t token) const
{
    std::lock_guard<SpinLock> guard(lock);
    for (int i = 0; i < InlineSlots; ++i) {
        // The entry test keeps token 0 from matching an empty slot.
        if (entrySlots[i].entry.load(std::memory_order_relaxed) && entrySlots[i].token.load(std::memory_order_relaxed) == token)
            return i;
    }
    if (const std::vector<Entry*>* list = overflow.load(std::memory_order_relaxed)) {
        for (size_t i = 0; i < list->size(); ++i) {
            if ((*list)[i]->token == token)
                return InlineSlots + int(i);
        }
    }
    return -1;
}
