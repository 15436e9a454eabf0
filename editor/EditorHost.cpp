// What the Qt host asks of the engine beyond the numbered messages.
#include "editor/Editor.h"

#include "document/Document.h"
#include "view/DisplayLines.h"
#include "view/Preedit.h"
#include "view/Surface.h"

void Editor::EndHover()
{
    m_dwellCountdown = NeverDwell;
    if (m_hoverShown && m_dwellTime < NeverDwell) {
        m_hoverShown = false;
        PostHoverEvent(false, m_lastMousePoint.x(), m_lastMousePoint.y());
    }
}

void Editor::RestartHover()
{
    m_dwellCountdown = m_dwellTime;
    // The tick counts the hover down (and stops at once when there is none).
    SetTicking(true);
    if (m_hoverShown && m_dwellTime < NeverDwell) {
        m_hoverShown = false;
        PostHoverEvent(false, m_lastMousePoint.x(), m_lastMousePoint.y());
    }
}

int64_t Editor::PreeditRowCount() const
{
    // The composition wraps at the view's width into rows below the caret's line.
    return m_preedit && m_preedit->isActive() ? m_preedit->lastRow() + 1 : 0;
}

void Editor::ReleaseGraphics()
{
    for (Surface* buffer : {m_lineBuffer.get(), m_marginBuffer.get()})
        if (buffer)
            buffer->release();
}
