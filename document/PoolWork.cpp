#include "document/PoolWork.h"

#include "document/PoolHandOff.h"

#include <QRunnable>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

// What the helpers and the calling thread share; the last one out frees it.
struct Shared
{
    Shared(int64_t count, const std::function<void(int64_t)>& work) : count(count), work(work) {}

    // Takes and runs items until none are left.
    void drain()
    {
        for (int64_t k; (k = next.fetch_add(1, std::memory_order_relaxed)) < count;) {
            work(k);
            if (done.fetch_add(1, std::memory_order_acq_rel) + 1 == count) {
                std::lock_guard<std::mutex> lock(mutex);
                finished.notify_all();
            }
        }
    }

    const int64_t count;
    // Valid while the calling thread waits; a helper that starts later finds no item left and
    // never calls it.
    const std::function<void(int64_t)>& work;
    std::atomic<int64_t> next{0};
    std::atomic<int64_t> done{0};
    std::mutex mutex;
    std::condition_variable finished;
};

class Helper : public QRunnable
{
public:
    explicit Helper(std::shared_ptr<Shared> shared) : m_shared(std::move(shared))
    {
        setAutoDelete(true);
        PoolHandOff::queued(this);
    }
    void run() override
    {
        PoolHandOff::taken(this);
        m_shared->drain();
    }

private:
    std::shared_ptr<Shared> m_shared;
};

} // namespace

void PoolWork::run(QThreadPool* pool, int64_t count, const std::function<void(int64_t)>& work)
{
    if (count <= 0)
        return;
    auto shared = std::make_shared<Shared>(count, work);
    if (pool && count > 1) {
        const int64_t helpers = std::min<int64_t>(count - 1, std::max(1, pool->maxThreadCount()));
        for (int64_t i = 0; i < helpers; ++i) {
            pool->start(new Helper(shared));
        }
    }
    shared->drain();
    std::unique_lock<std::mutex> lock(shared->mutex);
    shared->finished.wait(lock, [&] { return shared->done.load(std::memory_order_acquire) == count; });
}
