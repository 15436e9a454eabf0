// Conversions between document positions, display lines and points in the text widget.
#include "editor/Editor.h"

#include "document/Document.h"
#include "view/DisplayLines.h"
#include "view/ScrollState.h"
#include "widgets/ScrollBar.h"

#include <algorithm>
#include <cmath>

// Turns document positions into display lines and points of the text widget, and back. Vertical
// places are counted in display lines from TopLine, horizontal ones in pixels from TextStart less
// the horizontal scroll. A position carries its measured x with it, where a negative value means
// not measured, so code that changes a position must also reset its x. Positions pass through
// ClampPosition and the MovePosition methods to reach a place where a caret may stand.
QRectF Editor::GetTextRectangle() const
{
    QRectF rectangle = ClientRectangle();
    rectangle.setLeft(rectangle.left() + TextStart());
    rectangle.setRight(rectangle.right() - m_rightMarginWidth);
    return rectangle;
}

QPointF Editor::DocumentPointFromView(const QPointF& point) const
{
    // Only the scroll offset is added; the left margins are still part of x, and PositionFromPoint
    // takes TextStart off afterwards.
    return point + QPointF(double(XOffset()), double(TopLine()) * LineHeight());
}

int64_t Editor::TopLine() const { return m_scrollState->topLine(); }

int64_t Editor::XOffset() const { return int64_t(m_scrollState->horizontalPosition()); }

int64_t Editor::LinesOnScreen(bool partial) const
{
    const double height = ClientRectangle().height();
    // A height of 105 with lines of 20 gives 5 whole lines, or 6 with the partial one; even a tiny
    // view counts as one line.
    int64_t lines = int64_t(std::floor(height / LineHeight()));
    if (partial && std::fmod(height, LineHeight()) > 0)
        ++lines;
    return std::max<int64_t>(1, lines);
}

int64_t Editor::LastVisibleLine(bool partial) const
{
    const int64_t last = std::min(TopLine() + LinesOnScreen(partial) - 1, m_displayLines->lineCount() - 1);
    return std::max<int64_t>(0, last);
}

int64_t Editor::FirstVisiblePosition() const { return m_displayLines->lineStart(TopLine()); }

SelectionPosition Editor::VisibleEnd() const
{
    // The end is the start of the line after the last visible one. At the document's end it takes
    // the largest virtual space, so that places past the last text still compare as inside the
    // view.
    const int64_t line = LastVisibleLine(true) + 1;
    const int64_t length = m_document->Length();
    const int64_t start = line >= m_displayLines->lineCount() ? length : m_displayLines->lineStart(line);
    return SelectionPosition(start, start >= length ? SelectionPosition::MaxVirtualSpace : 0);
}

int64_t Editor::ColumnsOnScreen(bool reserveWrapSymbol) const
{
    double scrollBarWidth = 0;
    if (ScrollBar* bar = ScrollBarObject(0))
        scrollBarWidth = bar->sizeHint().width();
    double width = ClientRectangle().width() - m_rightMarginWidth - TextStart() - scrollBarWidth;
    if (reserveWrapSymbol)
        width -= AverageCharWidth();
    // One column fewer than would fit, and at least 1: 805 pixels at 10 per character give 79.
    return std::max<int64_t>(1, int64_t(std::floor(width / AverageCharWidth())) - 1);
}

SelectionPosition Editor::ClampPosition(SelectionPosition position) const
{
    const int64_t length = m_document->Length();
    // A position outside the document is replaced by its nearest end, and loses its virtual space
    // and measured x.
    if (position.position < 0 || position.position > length)
        return SelectionPosition(position.position < 0 ? 0 : length);
    // Virtual space survives in the hex view anywhere before the document's end, and in text only
    // at a line end with wrapping off. Dropping it moves the place, so the cached x goes too.
    if (position.virtualSpace > 0) {
        if (m_hexView) {
            if (position.position == length) {
                position.virtualSpace = 0;
                position.x = -1.0;
            }
        } else if (!m_document->IsLineEndPosition(position.position) || m_displayLines->wrapMode() != 0) {
            position.virtualSpace = 0;
            position.x = -1.0;
        }
    }
    return position;
}

double Editor::XOfPosition(SelectionPosition& position) const
{
    if (position.x >= 0)
        return position.x;
    // Measured with the theme's widths (hex rows: digit cells and group gaps).
    SelectionPosition probe = position;
    // Only the probe is clamped: the caller's position stays as it is and merely receives the x.
    probe.position = std::clamp<int64_t>(position.position, 0, m_document->Length());
    position.x = m_displayLines->xFromPosition(probe);
    return position.x;
}

void Editor::MeasureRange(SelectionRange& range) const
{
    XOfPosition(range.caret);
    XOfPosition(range.anchor);
}

QPointF Editor::LocationFromPosition(SelectionPosition position) const
{
    if (position.position < 0 || position.position > m_document->Length())
        return QPointF(0, 0);
    const int64_t line = m_displayLines->lineFromPosition(position.position);
    const double x = XOfPosition(position) + TextStart() - double(XOffset());
    // The result is relative to the view, so a line above the top one gets a negative y.
    return QPointF(x, double(line - TopLine()) * LineHeight());
}

int64_t Editor::LineFromY(double y, bool checkBounds) const
{
    const int64_t line = TopLine() + int64_t(y / LineHeight());
    if (checkBounds && line >= m_displayLines->lineCount())
        return -1;
    return line;
}

SelectionPosition Editor::PositionFromLineX(int64_t displayLine, double x, int mode, bool keepVirtualSpace) const
{
    // Needs at least one display line, because std::clamp requires an upper bound not below the
    // lower one.
    displayLine = std::clamp<int64_t>(displayLine, 0, m_displayLines->lineCount() - 1);
    double at = std::max(0.0, x);
    // Mode 1 asks for the character under x (its start), any other mode for the nearer edge.
    SelectionPosition found = m_displayLines->positionFromX(displayLine, at, mode == 1 ? 0 : 2);
    // The hex view keeps the virtual space whatever the caller asked for.
    if (!keepVirtualSpace && !m_hexView)
        found.virtualSpace = 0;
    return found;
}

SelectionPosition Editor::PositionFromPoint(const QPointF& point, bool canReturnInvalid, int mode,
                                            bool keepVirtualSpace) const
{
    if (canReturnInvalid) {
        const QRectF text = GetTextRectangle();
        if (point.x() < text.left() || point.x() > text.right() || point.y() < std::max(0.0, text.top())
            || point.y() > text.bottom())
            return SelectionPosition();
    }
    QPointF documentPoint = DocumentPointFromView(point);
    documentPoint.rx() -= TextStart();
    const double lineY = std::floor(documentPoint.y() / LineHeight());
    // The bound keeps the conversion within the range of int64_t, outside which its result would
    // be undefined.
    int64_t line = lineY < 0 ? -1 : lineY >= 9.2e18 ? INT64_MAX : int64_t(lineY);
    if (line < 0) {
        if (canReturnInvalid)
            return SelectionPosition();
        line = 0;
    }
    if (line < m_displayLines->lineCount())
        return PositionFromLineX(line, documentPoint.x(), mode, keepVirtualSpace);
    if (canReturnInvalid)
        return SelectionPosition();
    // A point below the last line means the document's end for callers that need a valid position.
    return SelectionPosition(m_document->Length());
}

int64_t Editor::PositionFromPoint(const QPointF& point) const
{
    return PositionFromPoint(point, true, 2, false).position;
}

QRectF Editor::RectangleFromRange(const SelectionPosition& a, const SelectionPosition& b) const
{
    int64_t first = m_displayLines->lineFromPosition(a.position);
    int64_t last = m_displayLines->lineFromPosition(b.position);
    if (first > last)
        std::swap(first, last);
    const QRectF client = ClientRectangle();
    // With no horizontal scroll the rectangle starts one pixel further left, inside the margin, if
    // there is a margin to take it from.
    const double left = XOffset() == 0 && m_leftMarginWidth >= 1 ? TextStart() - 1 : TextStart();
    const double top = std::max(client.top(), double(first - TopLine()) * LineHeight());
    const double bottom = std::min(client.bottom(), double(last - TopLine() + 1) * LineHeight());
    return QRectF(QPointF(left, top), QPointF(client.right() - m_rightMarginWidth, bottom));
}

bool Editor::IsPositionVisible(SelectionPosition position, bool partial, bool remeasure) const
{
    if (position.position < FirstVisiblePosition())
        return false;
    const int64_t next = LastVisibleLine(partial) + 1;
    if (next < m_displayLines->lineCount() && position.position >= m_displayLines->lineStart(next))
        return false;
    // Position is a copy, so this forces a fresh measure here without touching the caller's cached
    // x.
    if (remeasure)
        position.x = -1.0;
    const double x = XOfPosition(position);
    const double offset = double(XOffset());
    // The right edge is exclusive: a caret exactly at offset plus width counts as not visible.
    return offset <= x && x < offset + GetTextRectangle().width();
}

bool Editor::VirtualSpaceAllowed(bool requested) const
{
    if (m_hexView)
        return true;
    // A terminal's cursor stands in virtual space past a line's text also where its lines
    // break at the screen's width.
    if (m_viewMode == ViewMode::Terminal && requested)
        return true;
    return m_displayLines->wrapMode() == 0 && (m_selection->virtualSpaceEnabled || requested);
}

SelectionPosition Editor::MovePositionOutsideChar(SelectionPosition position, int direction, bool checkLineEnd) const
{
    if (position.virtualSpace > 0) {
        // In the hex view's insert mode a caret cannot stay in virtual space: moving forwards it
        // goes to the next byte, at most to the document's end, otherwise back to the start of its
        // own byte.
        if (m_hexView && !m_overtype) {
            position.virtualSpace = 0;
            if (direction > 0)
                position.position = std::min(position.position + 1, m_document->Length());
            position.x = -1.0;
        }
        return position;
    }
    if (m_hexView)
        return position;
    const int64_t moved = m_document->MovePositionOutsideChar(position.position, direction, checkLineEnd);
    if (moved != position.position) {
        position.position = moved;
        position.x = -1.0;
    }
    return position;
}

SelectionPosition Editor::MovePositionSoVisible(SelectionPosition position, int direction) const
{
    // The order matters: first into the document, then out of a folded range, and last off the
    // inside of a character, since the fold's edge is checked as well.
    position = ClampPosition(position);
    if (position.virtualSpace == 0) {
        int64_t at = position.position;
        if (m_displayLines->foldedRangeAt(at, direction, 0) != 0 && at != position.position) {
            position.position = at;
            position.x = -1.0;
        }
    }
    return MovePositionOutsideChar(position, direction, true);
}
