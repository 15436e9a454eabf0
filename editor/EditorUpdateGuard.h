#pragma once
// Brackets the view side of an editing command: counts the nesting of selection updates and, at
// the outermost open and close, normalises the selection, keeps the main caret visible, redraws
// the selected lines and drops a search scope the selection has left.

class Editor;
class Selection;

class EditorUpdateGuard
{
public:
    enum Flags : int {
        NoViewWork = 1,     // count the nesting and apply the pending shift only
        HoldSelection = 2,  // edits leave the selection alone until close; nothing else
        Normalise = 4,
        CaretVisible = 8,
        AfterEdit = Normalise | CaretVisible,  // what a change of the text needs
    };

    EditorUpdateGuard(Editor* editor, const int& flags);
    ~EditorUpdateGuard();
    EditorUpdateGuard(const EditorUpdateGuard&) = delete;
    EditorUpdateGuard& operator=(const EditorUpdateGuard&) = delete;

private:
    void DropLeftSearchScope();

    Editor* m_editor;
    Selection* m_selection;
    int m_flags;
};
