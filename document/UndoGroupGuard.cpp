/*
 * Nested guards share the document's groupDepth, and the work around a text change runs just on
 * its steps from 0 to 1 and back. The history group opens before that work and ends ahead of the
 * closing notifications.
 */
#include "document/UndoGroupGuard.h"

#include "document/Document.h"
#include "document/UndoHistory.h"

UndoGroupGuard::UndoGroupGuard(Document& document, const char* name, int flags) : m_document(document), m_flags(flags)
{
    if (!(m_flags & NoHistoryGroup))
        m_document.undo->BeginGroup(name);
    if (m_document.groupDepth++ == 0) {
        m_document.BeginGroupNotify();
        m_document.CancelTasks();
        // A nested guard's ReplaceText flag has no effect, neither here nor in close().
        if (m_flags & ReplaceText)
            m_document.inReplaceTextGroup = true;
        // Only the outermost group reports a change of the save state, once, when it closes.
        m_wasAtSavePoint = m_document.undo->CompareToSavePoint(true) == 0;
    }
}

UndoGroupGuard::~UndoGroupGuard()
{
    close();
}

void UndoGroupGuard::close()
{
    if (!m_open)
        return;
    m_open = false;
    if (!(m_flags & NoHistoryGroup))
        m_document.undo->EndGroup(m_flags & MayMerge);
    if (--m_document.groupDepth != 0)
        return;
    m_document.EndGroupNotify();
    m_document.RestartTasks();
    if (m_flags & ReplaceText)
        m_document.inReplaceTextGroup = false;
    // EndGroup has run, so a new step counts: saved at step 5, now at 6, gives false.
    const bool atSavePoint = m_document.undo->CompareToSavePoint(true) == 0;
    if (m_document.undo->IsCollecting() && atSavePoint != m_wasAtSavePoint)
        m_document.PostSaveStateChange(atSavePoint);
}
