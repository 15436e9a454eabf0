// Wrapping in steps: in the background on the idle timer, and at once for the lines on screen
// after an edit.
#include "editor/Editor.h"

#include "document/Document.h"
#include "editor/Selection.h"
#include "view/DisplayLines.h"

#include <algorithm>

bool Editor::WrapIdleStep()
{
    if (m_displayLines->wrapMode() != 0 && m_document->Length() > 0)
        WrapScreenLines(-1, -1);
    if (m_displayLines->rewrapDone()) {
        SetIdle(false);
        return false;
    }
    return true;
}

void Editor::WrapAfterChange(int64_t position)
{
    if (m_displayLines->wrapMode() == 0)
        return;
    const int64_t line = m_displayLines->lineFromPosition(position);
    const int64_t top = TopLine();
    const int64_t page = std::max<int64_t>(1, LinesOnScreen(false));
    if (line < top || line > top + page)
        return;
    const int64_t first = std::max<int64_t>(0, line - 1);
    // No scroll guard of its own: the edit's command already holds one whose requests must stand.
    if (m_displayLines->rewrapLines(first, std::max<int64_t>(1, top + page - first))) {
        m_selection->ResetCachedX();
        SetHorizontalBarPolicy();
    }
    if (!m_displayLines->rewrapDone())
        SetIdle(true);
}
