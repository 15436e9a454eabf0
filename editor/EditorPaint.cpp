// Redrawing and the paint bracket the notifications consult.
#include "editor/Editor.h"

#include "view/DisplayLines.h"
#include "view/ScrollState.h"

void Editor::BeginPaint(const QRectF& rectangle)
{
    m_paintState = 1;
    m_paintAbandoned = false;
    m_paintRect = rectangle;
}

void Editor::EndPaint()
{
    m_paintState = 0;
    m_paintRect = QRectF();
}

bool Editor::AbandonPaint()
{
    if (m_paintState == 1 && !m_paintAbandonSuppressed) {
        m_paintState = 2;
        return true;
    }
    return m_paintState == 2;
}

bool Editor::PaintContains(const QRectF& rectangle) const
{
    if (rectangle.width() <= 0 || rectangle.height() <= 0)
        return true;
    return rectangle.left() >= m_paintRect.left() && rectangle.top() >= m_paintRect.top()
        && rectangle.right() <= m_paintRect.right() && rectangle.bottom() <= m_paintRect.bottom();
}

bool Editor::PaintCoversClient() const { return m_paintState == 1 && PaintContains(ClientRectangle()); }

void Editor::RedrawRect(const QRectF& rectangle)
{
    const QRectF clipped = rectangle.intersected(ClientRectangle());
    if (!clipped.isEmpty())
        m_mainWindow.invalidateRectangle(clipped);
}

void Editor::Redraw()
{
    m_mainWindow.invalidateAll();
    m_secondaryWindow.invalidateAll();
}

void Editor::RedrawLines(int64_t first, int64_t last)
{
    const int64_t top = m_scrollState->topLine();
    const QRectF client = ClientRectangle();
    const double y0 = double(first - top) * LineHeight();
    const double y1 = last < 0 ? client.bottom() : double(last - top + 1) * LineHeight();
    if (y1 <= client.top() || y0 >= client.bottom())
        return;
    RedrawRect(QRectF(QPointF(client.left(), y0), QPointF(client.right(), y1)));
}

void Editor::RedrawSelection()
{
    for (const SelectionRange& range : m_selection->ranges) {
        if (range.Empty())
            continue;
        RedrawLines(m_displayLines->lineFromPosition(range.Start()), m_displayLines->lineFromPosition(range.End()));
    }
}

void Editor::EnsureCaretVisible() { EnsureCaretVisible(-1); }
