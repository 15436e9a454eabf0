#include "document/TaskRunner.h"

#include "document/Document.h"
#include "document/PoolHandOff.h"
#include "document/TaskSlot.h"

#include <QtGlobal>

#include <exception>
#include <mutex>

namespace {

// Counts a body as running for exactly as long as it runs, also when it throws.
class RunningCount
{
public:
    RunningCount(std::atomic<int32_t>& documentCount, std::atomic<int32_t>& slotCount)
        : m_documentCount(documentCount), m_slotCount(slotCount)
    {
        m_documentCount.fetch_add(1);
        m_slotCount.fetch_add(1);
    }
    ~RunningCount()
    {
        m_slotCount.fetch_sub(1);
        m_documentCount.fetch_sub(1);
    }
    RunningCount(const RunningCount&) = delete;
    RunningCount& operator=(const RunningCount&) = delete;

private:
    std::atomic<int32_t>& m_documentCount;
    std::atomic<int32_t>& m_slotCount;
};

} // namespace

TaskRunner::TaskRunner(Document& document, TaskSlot& slot)
    : m_document(document), m_slot(slot), m_generation(document.taskGeneration.load())
{
    setAutoDelete(true);
    PoolHandOff::queued(this);
}

void TaskRunner::run()
{
    PoolHandOff::taken(this);
    if (m_document.taskGeneration.load() != m_generation)
        return;
    if (m_slot.cancel.load(std::memory_order_relaxed))
        return;
    std::lock_guard<SpinLock> hold(m_slot.lock);
    // A cancellation may have come between the test above and taking the lock.
    if (m_slot.cancel.load(std::memory_order_relaxed) || !m_slot.body)
        return;
    RunningCount counting(m_document.runningTasks, m_slot.running);
    try {
        m_slot.body(m_document);
    } catch (const std::exception& error) {
        // An exception leaving a pool thread would end the program and every unsaved document
        // with it; a failed analysis only leaves its results behind.
        qWarning("A background task of the document failed: %s", error.what());
    }
}
