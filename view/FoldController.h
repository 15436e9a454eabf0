#pragma once
// Folds and unfolds an editor's text. No text is folded yet: every request finds no fold.

#include <cstdint>

class DisplayLines;
class Document;
class Editor;

class FoldController
{
public:
    FoldController(Editor* editor, Document* document, DisplayLines* lines)
        : m_editor(editor), m_document(document), m_lines(lines)
    {
    }

    // Mode 0..3; whether a fold was toggled.
    bool toggleFoldAt(int64_t, int) { return false; }
    void setExpanded(int64_t, bool) {}
    void foldRange(int64_t, int64_t, bool) {}
    void reset() {}

private:
    Editor* m_editor;
    Document* m_document;
    DisplayLines* m_lines;
};
