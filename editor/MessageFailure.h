#pragma once
// The Qt layer's entry into the engine: a failure while a message or an input operation is
// handled is kept as the editor's failure status (2 out of memory, 1 anything else) instead of
// leaving the handler as an exception. A change the document refused for want of memory counts
// as running out of memory too, though nothing was thrown.

#include "document/Document.h"
#include "editor/Editor.h"

#include <QVariant>

#include <new>

template <typename Operation>
void runRecordingFailure(Editor& editor, Operation operation)
{
    try {
        operation();
    } catch (const std::bad_alloc&) {
        editor.RecordOutOfMemory();
    } catch (...) {
        editor.setFailureStatus(1);
    }
    if (Document* document = editor.document(); document && document->TakeRoomRefusal())
        editor.RecordOutOfMemory();
}

// A message through runRecordingFailure; a failed one answers int 0.
QVariant sendRecordingFailure(Editor& editor, int message, const QVariant& wParam, const QVariant& lParam);
