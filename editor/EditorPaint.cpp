// Redrawing and the paint bracket the notifications consult.
#include "editor/Editor.h"

#include "view/DisplayLines.h"
#include "view/ScrollState.h"

#include <cmath>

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
    // Every range redraws its lines, an empty one too: the caret and the caret line's highlight
    // are drawn on the line of the caret, and a move erases them from the old line at the
    // update's open and draws them on the new one at its close.
    // Only ranges on lines in view repaint anything. With many ranges (after a find all) those
    // that lie well above or below the view are passed over by position, before the line
    // lookups: a margin of a line each way leaves the borderline ones to RedrawLines.
    int64_t aboveView = -1;         // a range ending before this lies above the view
    int64_t belowView = INT64_MAX;  // a range starting at or after this lies below it
    constexpr size_t FewRanges = 64;
    const double height = m_selection->ranges.size() > FewRanges ? LineHeight() : 0.0;
    const QRectF client = height > 0 ? ClientRectangle() : QRectF();
    constexpr double FarLines = 1e15;
    if (height > 0 && std::abs(client.top() / height) < FarLines && std::abs(client.bottom() / height) < FarLines) {
        const int64_t top = m_scrollState->topLine();
        const int64_t lines = m_displayLines->lineCount();
        // A range ending before this line's start ends on the line before it, whose bottom is
        // a line above the client's top.
        const int64_t firstLine = top + int64_t(std::floor(client.top() / height)) - 1;
        if (firstLine > 0 && firstLine < lines)
            aboveView = m_displayLines->lineStart(firstLine);
        // A range starting at this line's start starts on it or, at a wrap point, on the line
        // before, whose top is a line below the client's bottom.
        const int64_t lastLine = top + int64_t(std::ceil(client.bottom() / height)) + 2;
        if (lastLine > 0 && lastLine < lines - 1)
            belowView = m_displayLines->lineStart(lastLine);
    }
    for (const SelectionRange& range : m_selection->ranges) {
        if (range.End().position < aboveView || range.Start().position >= belowView)
            continue;
        RedrawLines(m_displayLines->lineFromPosition(range.Start()), m_displayLines->lineFromPosition(range.End()));
    }
}

void Editor::EnsureCaretVisible() { EnsureCaretVisible(-1); }
