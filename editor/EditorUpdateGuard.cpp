#include "editor/EditorUpdateGuard.h"

#include "document/Document.h"
#include "editor/Editor.h"
#include "editor/SearchScope.h"
#include "editor/Selection.h"

#include <algorithm>

EditorUpdateGuard::EditorUpdateGuard(Editor* editor, const int& flags)
    : m_editor(editor), m_selection(&editor->selection()), m_flags(flags)
{
    if (m_flags & HoldSelection) {
        m_selection->followChanges = false;
        return;
    }
    if (m_selection->updateDepth++ != 0 || (m_flags & NoViewWork))
        return;
    if (m_flags & Normalise)
        m_selection->Normalise(true);
    m_editor->RedrawSelection();
}

EditorUpdateGuard::~EditorUpdateGuard()
{
    if (m_flags & HoldSelection) {
        m_selection->followChanges = true;
        return;
    }
    if (--m_selection->updateDepth != 0)
        return;
    m_selection->FoldPendingShift();
    m_selection->stateFlags = 0;
    if (m_flags & NoViewWork)
        return;
    // The destructor is noexcept, as the document's guard is: closing counts as not throwing.
    if (m_flags & Normalise)
        m_selection->Normalise(false);
    if (m_flags & CaretVisible)
        m_editor->EnsureCaretVisible();
    m_editor->RedrawSelection();
    // The widget hears of the selection with the next paint, or within one turn of its loop
    // when nothing on screen changed: it follows the caret (pairs, the word under the caret,
    // the outline item, the status bar) from there.
    constexpr int SelectionChanged = 0x20;
    m_editor->AddContainerChange(SelectionChanged);
    DropLeftSearchScope();
}

void EditorUpdateGuard::DropLeftSearchScope()
{
    SearchScope* scope = m_editor->searchScope();
    if (!scope || m_editor->document()->inReplaceTextGroup)
        return;
    const SelectionRange& main = m_selection->Main();
    if (!scope->ranges.empty() && !main.Empty()) {
        // The selection left the scope when no scope range holds it: with several ranges each
        // match lies in only one of them.
        const bool inside = std::any_of(scope->ranges.begin(), scope->ranges.end(), [&](const SelectionRange& range) {
            const int64_t start = range.Start().position;
            const int64_t end = range.End().position;
            return main.caret.position >= start && main.caret.position <= end
                && main.anchor.position >= start && main.anchor.position <= end;
        });
        if (!inside) {
            scope->ranges.clear();
            m_editor->Redraw();
        }
    }
    if (scope->ranges.empty())
        m_editor->setSearchScope(nullptr);
    else
        scope->current = SelectionRange{};
}
