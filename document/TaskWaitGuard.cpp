/*
 * The group depth is read once at construction, so the destructor cancels exactly when the
 * constructor saw an open group, even if the depth changes between.
 */
#include "document/TaskWaitGuard.h"

#include "document/Document.h"

#include <cstdint>

TaskWaitGuard::TaskWaitGuard(Document& document) : m_document(document), m_inGroup(document.groupDepth != 0)
{
    if (!m_inGroup)
        return;
    if (m_document.pendingChange.position != INT64_MIN)
        m_document.FlushPendingChange(m_document.pendingChange);
    if (m_document.analysisEnabled)
        m_document.StartTask(*m_document.languageTask);
}

TaskWaitGuard::~TaskWaitGuard()
{
    if (m_inGroup)
        m_document.CancelTasks();
}
