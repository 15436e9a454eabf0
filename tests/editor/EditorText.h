#pragma once
// An editor's text set up for a test and read back.

#include "document/Document.h"
#include "editor/Editor.h"

#include <string>

// Puts text into the editor's empty document; the filling is no undo step.
inline void fill(Editor& editor, const std::string& text)
{
    editor.document()->InsertText(0, text.data(), int64_t(text.size()));
    editor.document()->DeleteUndoHistory();
}

inline std::string text(Editor& editor) { return editor.document()->GetTextRange(0, -1); }
