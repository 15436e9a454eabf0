// What the Qt host asks of the engine beyond the numbered messages.
#include "editor/Editor.h"

#include "document/Document.h"
#include "view/DisplayLines.h"
#include "view/Surface.h"

namespace {

constexpr int NeverDwell = 10000000;

} // namespace

void Editor::EndHover()
{
    m_dwellCountdown = NeverDwell;
    if (m_hoverShown && m_dwellTime < NeverDwell) {
        m_hoverShown = false;
        PostHoverEvent(false, m_lastMousePoint.x(), m_lastMousePoint.y());
    }
}

bool Editor::IdleWork()
{
    if (m_displayLines->wrapMode() == 0 || m_document->Length() == 0)
        return false;
    return WrapScreenLines(0, m_displayLines->lineCount());
}

void Editor::ReleaseGraphics()
{
    for (Surface* buffer : {m_lineBuffer.get(), m_marginBuffer.get()})
        if (buffer)
            buffer->release();
}
