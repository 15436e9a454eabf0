/*
 * Holds an input method's unfinished text as cells, one per character, and places them relative to
 * the main caret. set splits the text and layout gives each cell its row and x; row 0 is the
 * caret's display line, and x is in the same units as the horizontal scroll position. Scrolling,
 * redrawing and cursorPoint all work from those values, so they need a finished layout.
 */
#include "view/Preedit.h"

#include "theme/CharMetrics.h"
#include "theme/TextStyle.h"
#include "theme/Theme.h"
#include "editor/Editor.h"
#include "view/DisplayLines.h"
#include "view/ScrollState.h"

#include <algorithm>
#include <cmath>

namespace {

const PreeditCell& emptyCell()
{
    static const PreeditCell cell{QString(), 0, -1, -1, 1};
    return cell;
}

} // namespace

QString Preedit::text() const
{
    QString all;
    for (const PreeditCell& cell : m_cells)
        all += cell.text;
    return all;
}

void Preedit::clear()
{
    // Has to run while the old cells still exist, since their rows tell which lines to redraw;
    // with no cells it does nothing.
    invalidate();
    m_cells.clear();
    m_cursor = 0;
}

void Preedit::set(const QString& text, const std::vector<int>& attributes)
{
    invalidate();
    m_cells.clear();
    for (int i = 0; i < text.size(); ++i) {
        PreeditCell cell;
        // A surrogate pair stays in one cell. i then stands on its second half, so the pair takes
        // that unit's attribute: for units a, high, low, b the cells use entries 0, 2 and 3.
        // Missing entries count as 0.
        const int length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        cell.text = text.mid(i, length);
        i += length - 1;
        cell.attribute = size_t(i) < attributes.size() ? attributes[size_t(i)] : 0;
        m_cells.push_back(cell);
    }
    layout();
}

int Preedit::measure(const QString& text) const
{
    const Theme* theme = m_editor ? m_editor->viewStyle().theme() : nullptr;
    TextStyle* style = theme ? theme->defaultStyle() : nullptr;
    if (!style)
        return 8 * text.size();
    CharMetrics* metrics = style->metrics();
    if (text.size() == 1)
        return metrics->width(text.at(0).unicode());
    return metrics->horizontalAdvance(text.constData(), text.size());
}

// The cell that reaches the wrap width stays on its row, and the next starts a new row at x 0, not
// at the origin. With origin 80, wrap width 100 and cells 10 wide, two cells sit at 80 and 90 and
// the third at 0 on row 1. A wrap width of -1 turns wrapping off, and widths already measured are
// kept.
void Preedit::layout()
{
    int64_t x = int64_t(m_originX);
    int64_t row = 0;
    for (PreeditCell& cell : m_cells) {
        cell.row = row;
        cell.x = x;
        if (cell.width == -1)
            cell.width = measure(cell.text);
        x += cell.width;
        if (m_wrapWidth != -1 && m_wrapWidth <= double(x)) {
            ++row;
            x = 0;
        }
    }
    invalidate();
}

void Preedit::invalidate()
{
    if (m_cells.empty() || !m_editor)
        return;
    Editor& editor = *m_editor;
    const double scroll = editor.scrollState().horizontalPosition();
    const double width = editor.GetTextRectangle().width();
    // One cell within the visible width is enough to redraw all the rows, after which the loop
    // ends. Rows beyond the last display line have no line number to redraw, so the whole editor
    // is redrawn instead.
    for (const PreeditCell& cell : m_cells) {
        if (double(cell.x) < scroll || double(cell.x) > scroll + width)
            continue;
        const int64_t caretLine = editor.displayLines().lineFromPosition(editor.selection().MainCaret());
        const int64_t last = caretLine + m_cells.back().row;
        if (last >= editor.displayLines().lineCount())
            editor.Redraw();
        else
            editor.RedrawLines(caretLine, last);
        return;
    }
}

// The cursor counts UTF-16 units, and a cell is chosen when the cursor is inside it or just after
// it: for cells of 1, 2 and 1 units, cursor 2 gives the second. Cursor 0 gives the last cell, and
// one past the end gives the empty cell.
const PreeditCell& Preedit::cellAtCursor() const
{
    if (m_cells.empty())
        return emptyCell();
    if (m_cursor == 0)
        return m_cells.back();
    int sum = 0;
    for (const PreeditCell& cell : m_cells) {
        sum += cell.text.size();
        if (sum >= m_cursor)
            return cell;
    }
    return emptyCell();
}

void Preedit::makeVisible(double x, int64_t displayLine)
{
    ScrollState& scroll = m_editor->scrollState();
    const int64_t top = scroll.topLine();
    const int64_t lines = std::max<int64_t>(1, scroll.linesOnScreen());
    if (displayLine < top)
        scroll.setVerticalPosition(displayLine);
    else if (displayLine >= top + lines)
        scroll.setVerticalPosition(displayLine - lines + 1);
    const double left = scroll.horizontalPosition();
    const double width = m_editor->GetTextRectangle().width();
    if (x < left)
        scroll.setHorizontalPosition(std::max(0.0, x));
    else if (x > left + width)
        scroll.setHorizontalPosition(x - width + 1);
}

void Preedit::ensureVisible()
{
    if (!m_editor)
        return;
    if (m_cells.empty()) {
        m_editor->EnsureCaretVisible();
        return;
    }
    const int64_t line = m_editor->displayLines().lineFromPosition(m_editor->selection().MainCaret());
    const PreeditCell& cell = cellAtCursor();
    if (line + cell.row >= m_editor->displayLines().lineCount()) {
        m_editor->scrollState().updateScrollBars();
        return;
    }
    // The text's end is brought into view first and the cursor's cell second, so the cursor wins
    // when both do not fit.
    if (m_cursor < int(m_cells.size()) - 1)
        makeVisible(double(m_cells.back().x), line + m_cells.back().row);
    makeVisible(double(cell.x), line + cell.row);
}

QPointF Preedit::cursorPoint() const
{
    if (!m_editor)
        return QPointF();
    Editor& editor = *m_editor;
    QPointF point = editor.LocationFromPosition(editor.selection().MainCaret());
    const QRectF text = editor.GetTextRectangle();
    if (!m_cells.empty()) {
        const PreeditCell& cell = cellAtCursor();
        // The caret's own point serves while the cell is on row 0 and the caret is not left of the
        // text. Otherwise the point is worked out from the cell, taking off the scroll position
        // and the top line.
        if (cell.row > 0 || point.x() < text.left()) {
            const int64_t line = editor.displayLines().lineFromPosition(editor.selection().MainCaret());
            point.setX(double(cell.x) + editor.TextStart() - editor.scrollState().horizontalPosition());
            point.setY(double(line + cell.row - editor.TopLine()) * editor.LineHeight());
        }
    }
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires, when the rectangle has no extent.
    point.setX(std::clamp(point.x(), text.left(), std::max(text.left(), text.right())));
    point.setY(std::clamp(point.y(), 0.0, std::max(0.0, editor.ClientRectangle().bottom())));
    return point;
}
