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
    const int64_t first = std::max<int64_t>(0, line - 1);
    // No scroll guard of its own: the edit's command already holds one whose requests must stand.
    const bool onScreen = line >= top && line <= top + page;
    if (onScreen && m_displayLines->rewrapLines(first, std::max<int64_t>(1, top + page - first))) {
        m_selection->ResetCachedX();
        SetHorizontalBarPolicy();
    }
    // An edit off screen (a terminal dropping its oldest lines) unwraps lines too, and nothing
    // else would come back for them.
    ContinueWrapping();
}

void Editor::RewrapText(int64_t start, int64_t end)
{
    if (m_displayLines->wrapMode() == 0)
        return;
    const int64_t first = m_displayLines->lineFromPosition(std::max<int64_t>(0, start));
    const int64_t last = end < 0 ? -1 : m_displayLines->lineFromPosition(end) + 1;
    m_displayLines->invalidateWrap(first, last);
    ContinueWrapping();
}

void Editor::ContinueWrapping()
{
    if (!m_displayLines->rewrapDone())
        SetIdle(true);
}
