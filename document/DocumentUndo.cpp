/*
 * Passes undo grouping, stepping and queries on to the document's undo object, which holds the
 * state. Clearing the history and setting the save point also announce a save-state change, after
 * the state itself has been updated.
 */
#include "document/Document.h"

#include "document/CSuperBufferBase.h"
#include "document/UndoHistory.h"
#include "document/UndoModel.h"

void Document::BeginUndoGroup(const char* name) { undo->BeginGroup(name); }
void Document::EndUndoGroup(bool mayMerge) { undo->EndGroup(mayMerge); }
bool Document::IsCollectingUndo() const { return undo->IsCollecting(); }
void Document::SetCollectingUndo(bool collect) { undo->SetCollecting(collect); }

void Document::DeleteUndoHistory()
{
    undo->Clear();
    PostSaveStateChange(true);
}

bool Document::CanUndo() const { return undo->CanUndo(); }
bool Document::CanRedo() const { return undo->CanRedo(); }
int Document::CompareToSavePoint(bool includeOpenGroup) const { return undo->CompareToSavePoint(includeOpenGroup); }

void Document::SetSavePoint()
{
    // The save point and the buffer's new base are both in place before the change is posted, so a
    // receiver sees them.
    undo->SetSavePoint();
    buffer->RebaseOnFile();
    PostSaveStateChange(true);
}

UndoStepResult Document::UndoStep(bool redo, DocWatcher* editor, bool restoreSelection)
{
    return undo->Step(redo, editor, restoreSelection);
}

UndoModel* Document::UndoListModel(bool redoSide) const { return undo->ListModel(redoSide); }
