#pragma once
// One background task of a document: its body, the lock held while the body runs, the flag that
// asks it to stop and the number of runners executing it now.

#include "base/SpinLock.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <utility>

class Document;

struct TaskSlot {
    explicit TaskSlot(std::function<void(Document&)> taskBody = {}) : body(std::move(taskBody)) {}
    TaskSlot(const TaskSlot&) = delete;
    TaskSlot& operator=(const TaskSlot&) = delete;

    // Asks the body to stop and returns once a running body has returned.
    void Stop()
    {
        cancel.exchange(1);
        lock.lock();
        lock.unlock();
    }

    std::function<void(Document&)> body;
    SpinLock lock;                  // held while body runs
    std::atomic<uint8_t> cancel{0}; // set to ask the body to stop
    std::atomic<int32_t> running{0};
    // Runners made for this slot and not yet finished or dropped by the pool: a runner waiting
    // in the queue counts as well as one running.
    std::atomic<int32_t> pending{0};
};
