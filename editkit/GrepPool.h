#pragma once
// The threads that find in files runs its workers on. They live as long as the program: each
// run borrows them instead of starting threads of its own, so the memory a thread keeps once it
// has run (the allocator's per-thread arenas, the pattern matchers' per-thread contexts) is
// reused by the next run instead of piling up with every search.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

class GrepPool
{
public:
    // The pool of the program; never destroyed (its threads may still wait when the program
    // ends).
    static GrepPool& instance();

    // Runs task once on each of count threads at once, starting threads while fewer than count
    // are idle, and ended on the same thread after each task, once that thread is free for the
    // next one. Returns at once.
    void run(int count, const std::function<void()>& task, const std::function<void()>& ended);

    // Threads started so far.
    int threadCount() const;

private:
    GrepPool() = default;
    void serve();

    mutable std::mutex m_lock; // guards everything below
    std::condition_variable m_work;
    struct Task
    {
        std::function<void()> run;
        std::function<void()> ended;
    };
    std::deque<Task> m_tasks;
    int m_threads = 0;
    int m_idle = 0; // threads waiting for a task
};
