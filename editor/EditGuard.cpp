#include "editor/EditGuard.h"

#include "editor/Editor.h"

EditGuard::EditGuard(Editor* editor, const char* name, int updateFlags, int undoFlags)
    : m_undo(*editor->document(), name, undoFlags), m_update(editor, updateFlags)
{
}

EditGuard::~EditGuard()
{
    // Members would close in reverse order (view first); the document's update must end first.
    m_undo.close();
}
