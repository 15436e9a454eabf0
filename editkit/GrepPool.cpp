#include "editkit/GrepPool.h"

#include "platform/FreeMemory.h"

#include <algorithm>
#include <thread>

GrepPool& GrepPool::instance()
{
    static GrepPool* const pool = [] {
        // The workers' read buffers and result text are large blocks; arenas that keep them
        // would grow the program with every search.
        FreeMemory::keepLargeBlocksOutOfArenas();
        return new GrepPool;
    }();
    return *pool;
}

void GrepPool::run(int count, const std::function<void()>& task, const std::function<void()>& ended)
{
    int start = 0;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Idle threads not yet promised to a queued task take the new ones; every task beyond
        // them gets a thread of its own.
        const int spare = std::max(0, m_idle - int(m_tasks.size()));
        for (int i = 0; i < count; ++i)
            m_tasks.push_back({task, ended});
        start = std::max(0, count - spare);
        m_threads += start;
    }
    m_work.notify_all();
    for (int i = 0; i < start; ++i)
        std::thread([this] { serve(); }).detach();
}

int GrepPool::threadCount() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_threads;
}

void GrepPool::serve()
{
    std::unique_lock<std::mutex> guard(m_lock);
    ++m_idle;
    for (;;) {
        m_work.wait(guard, [this] { return !m_tasks.empty(); });
        --m_idle;
        Task task = std::move(m_tasks.front());
        m_tasks.pop_front();
        guard.unlock();
        task.run();
        task.run = nullptr;
        guard.lock();
        // Free before the owner hears of the end, so its next run finds this thread idle.
        ++m_idle;
        if (task.ended) {
            guard.unlock();
            task.ended();
            task.ended = nullptr;
            guard.lock();
        }
    }
}
