#pragma once
// The guard pair of an editing command: an undo group named after the command on the document,
// then an update of the editor. It closes the undo group first, so that the document's update
// ends (change announcement, task restart, save-state event) before the view update closes.

#include "document/UndoGroupGuard.h"
#include "editor/EditorUpdateGuard.h"

class Editor;

class EditGuard
{
public:
    // name: an ASCII literal such as "Insert Text"; may be empty.
    EditGuard(Editor* editor, const char* name, int updateFlags, int undoFlags);
    ~EditGuard();
    EditGuard(const EditGuard&) = delete;
    EditGuard& operator=(const EditGuard&) = delete;

private:
    UndoGroupGuard m_undo;
    EditorUpdateGuard m_update;
};
