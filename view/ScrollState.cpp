#include "view/ScrollState.h"

#include "document/Document.h"
#include "editor/Editor.h"
#include "view/DisplayLines.h"
#include "widgets/ScrollBar.h"

#include <algorithm>

ScrollState::ScrollState(Editor* editor, DisplayLines* lines, Document* document)
    : m_editor(editor), m_lines(lines), m_document(document)
{
}

void ScrollState::reset(DisplayLines* lines, Document* document)
{
    m_lines = lines;
    m_document = document;
    m_topLine = 0;
    m_topPosition = 0;
    m_xOffset = 0;
}

int64_t ScrollState::linesOnScreen() const
{
    const double height = m_editor->ClientRectangle().height();
    return std::max<int64_t>(1, int64_t(height / m_editor->LineHeight()));
}

int64_t ScrollState::maxTopLine() const { return std::max<int64_t>(0, m_lines->lineCount() - linesOnScreen()); }

void ScrollState::clearPendingWhenOutermost()
{
    if (m_guardDepth <= 1)
        m_pendingFlags = 0;
}

void ScrollState::scrollVerticalBy(int64_t lines) { setVerticalPosition(m_topLine + lines); }

bool ScrollState::setVerticalPosition(int64_t line)
{
    line = std::clamp<int64_t>(line, 0, maxTopLine());
    if (line == m_topLine)
        return false;
    m_topLine = line;
    m_topPosition = m_lines->lineStart(line);
    if (ScrollBar* bar = m_editor->ScrollBarObject(0))
        bar->setValue(line);
    m_editor->Redraw();
    return true;
}

void ScrollState::setHorizontalPosition(double x)
{
    x = std::max(0.0, x);
    if (x == m_xOffset)
        return;
    m_xOffset = x;
    if (ScrollBar* bar = m_editor->ScrollBarObject(1))
        bar->setValue(int64_t(x));
    m_editor->Redraw();
}

void ScrollState::updateScrollBars()
{
    const int64_t page = linesOnScreen();
    m_topLine = std::min(m_topLine, maxTopLine());
    if (ScrollBar* bar = m_editor->ScrollBarObject(0)) {
        bar->setRange(0, maxTopLine());
        bar->setPageStep(int(std::min<int64_t>(page, INT32_MAX)));
        bar->setSingleStep(1);
        bar->setValue(m_topLine);
    }
    updateHorizontalRange();
}

void ScrollState::updateHorizontalRange()
{
    if (ScrollBar* bar = m_editor->ScrollBarObject(1)) {
        const int64_t width = int64_t(m_editor->ClientRectangle().width());
        bar->setRange(0, std::max<int64_t>(0, horizontalScrollWidth - width));
        bar->setPageStep(int(std::max<int64_t>(1, width)));
    }
}

void ScrollState::adjustForChange(int64_t position, int64_t inserted, int64_t deleted)
{
    for (int64_t* anchor : {&m_topPosition, &m_firstVisibleAtOpen}) {
        if (*anchor > position + deleted)
            *anchor += inserted - deleted;
        else if (*anchor > position)
            *anchor = inserted > 0 ? position + inserted : position;
    }
}

void ScrollState::makeLineVisible(int64_t line, bool centre)
{
    const int64_t page = linesOnScreen();
    if (line >= m_topLine && line < m_topLine + page)
        return;
    if (centre)
        setVerticalPosition(line - page / 2);
    else if (line < m_topLine)
        setVerticalPosition(line);
    else
        setVerticalPosition(line - page + 1);
}

void ScrollState::carryOutRequests()
{
    const uint16_t flags = m_pendingFlags;
    m_pendingFlags = 0;
    updateScrollBars();
    const bool centre = flags & Centre;
    if (flags & ScrollToTopLine) {
        // The mode places the line a fraction of the page down: 0 top ... 4 bottom.
        const int64_t page = linesOnScreen();
        const int64_t down = topLineMode == 1 ? page / 4 : topLineMode == 2 ? page / 2
            : topLineMode == 3 ? 3 * page / 4 : topLineMode == 4 ? page : 0;
        if (topLineRequest >= 0)
            setVerticalPosition(topLineRequest - down);
    } else if (flags & ShowPendingLine) {
        if (pendingDocumentLine >= 0)
            makeLineVisible(m_lines->displayFromDocLine(pendingDocumentLine), centre);
    } else if (flags & RangeVisible) {
        makeLineVisible(m_lines->lineFromPosition(requestRange.anchor), centre);
        makeLineVisible(m_lines->lineFromPosition(requestRange.caret), centre);
    } else if (flags & CaretVisible) {
        makeLineVisible(m_lines->lineFromPosition(requestRange.caret), centre);
    }
    if (flags & GoToBottom || (flags & BottomIfAtBottom && m_atBottomAtOpen))
        setVerticalPosition(maxTopLine());
    else if (flags & (RestoreFirstVisible | BottomIfAtBottom) && m_firstVisibleAtOpen >= 0)
        setVerticalPosition(m_lines->lineFromPosition(m_firstVisibleAtOpen));
}

ScrollUpdateGuard::ScrollUpdateGuard(ScrollState& state, int flags) : m_state(state)
{
    if (flags != 0)
        m_state.m_pendingFlags = uint16_t(flags);
    if (m_state.m_guardDepth++ != 0)
        return;
    m_state.m_atBottomAtOpen = m_state.m_topLine >= m_state.maxTopLine();
    m_state.m_firstVisibleAtOpen = -1;
    if (flags & (ScrollState::RestoreFirstVisible | ScrollState::GoToBottom | ScrollState::BottomIfAtBottom))
        m_state.m_firstVisibleAtOpen = m_state.m_topPosition;
}

ScrollUpdateGuard::~ScrollUpdateGuard()
{
    if (--m_state.m_guardDepth == 0)
        m_state.carryOutRequests();
}
