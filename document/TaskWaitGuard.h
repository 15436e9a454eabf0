#pragma once

class Document;

// Lets the GUI thread wait for an analysis while an undo group is open. Inside a group the
// document's tasks are cancelled, so nothing would advance: the guard flushes the pending change
// and starts the language task, and on destruction cancels every task again, so that the
// modification in progress does not race the analysis it started. Outside a group it does nothing.
class TaskWaitGuard
{
public:
    explicit TaskWaitGuard(Document& document);
    ~TaskWaitGuard();
    TaskWaitGuard(const TaskWaitGuard&) = delete;
    TaskWaitGuard& operator=(const TaskWaitGuard&) = delete;

private:
    Document& m_document;
    const bool m_inGroup;
};
