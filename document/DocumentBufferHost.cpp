/*
 * Answers the text buffer's questions from the document's members at the moment of each call and
 * stores no answer, so a changed encoding or pool shows at the next call.
 */
#include "document/DocumentBufferHost.h"

#include "document/Document.h"
#include "document/DocumentCharset.h"
#include "document/UndoHistory.h"
#include "document/WideLineEnds.h"

PerLineData* DocumentBufferHost::PerLine() { return &m_document.perLine; }

LineChangeStates* DocumentBufferHost::LineStates() { return m_document.lineStates.get(); }

// Also false while the document has no undo history.
bool DocumentBufferHost::IsCollectingUndo() const { return m_document.undo && m_document.undo->IsCollecting(); }

bool DocumentBufferHost::IsSaving() const { return m_document.snapshotsRefused; }

QThreadPool* DocumentBufferHost::ScanPool() { return m_document.pool.get(); }

const WideLineEnds* DocumentBufferHost::WideEnds() const
{
    return m_document.charset ? WideLineEnds::For(m_document.charset->encoding) : nullptr;
}
