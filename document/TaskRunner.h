#pragma once

#include <QRunnable>

#include <cstdint>

class Document;
struct TaskSlot;

// Runs one task slot's body once on the document's pool; the pool deletes it afterwards. It does
// nothing when the document's tasks were cancelled after it was made (its generation is stale) or
// when the slot is cancelled, so a runner left over from before a cancellation never races the
// modification that follows it.
class TaskRunner : public QRunnable
{
public:
    // Records the document's task generation at this moment.
    TaskRunner(Document& document, TaskSlot& slot);
    ~TaskRunner() override;

    void run() override;

private:
    Document& m_document;
    TaskSlot& m_slot;
    const int32_t m_generation;
};
