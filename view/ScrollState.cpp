/*
 * Keeps an editor's scroll position, as a top display line with the document position where it
 * starts and a horizontal offset in pixels, and keeps the scroll bars in step. Scrolling goes
 * through setVerticalPosition and setHorizontalPosition, which limit the value, record the change,
 * move the bar and ask for a redraw. Requests made during an update are held as flags: guards
 * nest, and when the outermost one closes, carryOutRequests refreshes the ranges and scrolls once.
 * Edits in between reach adjustForChange, so a remembered position still points at the same text
 * afterwards.
 */
#include "view/ScrollState.h"

#include "document/Document.h"
#include "editor/Editor.h"
#include "editor/TerminalScreenLine.h"
#include "view/DisplayLines.h"
#include "widgets/ScrollBar.h"

#include <algorithm>
#include <cstdlib>

namespace {

// The editor's container-change bits a scroll sets.
constexpr int HorizontalScrolled = 0x1;
constexpr int VerticalScrolled = 0x2;

} // namespace

ScrollState::ScrollState(Editor* editor, DisplayLines* lines, Document* document)
    : m_editor(editor), m_lines(lines), m_document(document)
{
}

// Returns to the origin without touching bars or display; margins and pending requests stay as
// they are.
void ScrollState::reset(DisplayLines* lines, Document* document)
{
    m_lines = lines;
    m_document = document;
    m_topLine = 0;
    m_topPosition = 0;
    m_xOffset = 0;
}

// Counts whole rows only, so a height of 650 with lines of 20 gives 32. The minimum of 1 keeps
// page arithmetic valid in a tiny window.
int64_t ScrollState::linesOnScreen() const
{
    const double height = m_editor->ClientRectangle().height();
    return std::max<int64_t>(1, int64_t(height / m_editor->LineHeight()));
}

int64_t ScrollState::maxTopLine() const
{
    // The lines kept below the last one: a page (mode 0), one line (mode 1: the last line may
    // reach the top), or in mode 2 no more than reach from the target document line to the end.
    const int64_t page = linesOnScreen();
    int64_t total = m_lines->lineCount();
    // A composition wrapped over several rows is shown below the caret's line: the view must be
    // able to scroll down to its last row.
    const int64_t preeditRows = m_editor->PreeditRowCount();
    if (preeditRows > 1)
        total = std::max(total, m_lines->lineFromPosition(m_editor->selection().Main().caret) + preeditRows);
    int64_t spare = page;
    if (scrollMode == 1)
        spare = 1;
    else if (scrollMode == 2 && topLineRequest >= 0)
        spare = std::max<int64_t>(0, std::min(page, total - m_lines->displayFromDocLine(topLineRequest)));
    // A terminal's screen, main or alternate, stands at the top of the view with blank rows
    // below its text, as in a terminal: the view can always reach its first row, and at the
    // bottom no history shows above it.
    return std::max({int64_t(0), total - spare, terminalScreenDisplayLine(*m_editor)});
}

// With more than one guard open, the flags may be the request of an enclosing guard and are kept.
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
    // The state is updated before the bar is moved: should the bar's new value lead back here with
    // the same line, the comparison above ends the call.
    const int64_t moved = line - m_topLine;
    m_topLine = line;
    m_topPosition = m_lines->lineStart(line);
    m_editor->AddContainerChange(VerticalScrolled);
    if (ScrollBar* bar = m_editor->ScrollBarObject(0))
        bar->setValue(line);
    m_editor->RedrawScrolled(moved);
    return true;
}

void ScrollState::setHorizontalPosition(double x)
{
    x = std::max(0.0, x);
    // Scrolling past the widest text known widens the range to reach it.
    const double textWidth = m_editor->GetTextRectangle().width();
    if (ScrollBar* bar = m_editor->ScrollBarObject(1)) {
        // The range has to grow before the bar gets the value. With a maximum of 500, a text area
        // of 800 and x at 700, the width becomes 1500, which allows an offset of at least 700.
        if (x > double(bar->maximum())) {
            horizontalScrollWidth = std::max(horizontalScrollWidth, int64_t(textWidth + x));
            updateHorizontalRange();
        }
    }
    if (x == m_xOffset)
        return;
    m_xOffset = x;
    m_editor->AddContainerChange(HorizontalScrolled);
    if (ScrollBar* bar = m_editor->ScrollBarObject(1))
        bar->setValue(int64_t(x));
    m_editor->Redraw();
}

bool ScrollState::updateScrollBars()
{
    // Both updates run before the test; joined by || in one condition, the second would be skipped
    // whenever the first reports a change.
    const bool horizontal = updateHorizontalRange();
    const bool vertical = updateVerticalRange();
    if (!horizontal && !vertical)
        return false;
    m_editor->RestartHover();
    return true;
}

bool ScrollState::updateVerticalRange()
{
    const int64_t page = linesOnScreen();
    // Lines may have gone since the last scroll: when 100 lines shrink to 50 with a page of 30 in
    // mode 0, a top line of 60 becomes 20. This happens even without a bar.
    m_topLine = std::min(m_topLine, maxTopLine());
    ScrollBar* bar = m_editor->ScrollBarObject(0);
    if (!bar)
        return false;
    const int64_t maximum = maxTopLine();
    // The minimum is lowered along with the maximum where needed, so the range is never inverted.
    bool changed = bar->setRange(std::min<int64_t>(bar->minimum(), maximum), maximum);
    changed |= bar->setPageStep(int(std::min<int64_t>(page, INT32_MAX)));
    bar->setSingleStep(1);
    bar->setValue(m_topLine);
    return changed;
}

bool ScrollState::updateHorizontalRange()
{
    ScrollBar* bar = m_editor->ScrollBarObject(1);
    if (!bar)
        return false;
    // The widest text plus the caret margin may scroll into the text area.
    const double average = m_editor->AverageCharWidth();
    const int64_t width = int64_t(m_editor->GetTextRectangle().width());
    const int64_t margin = int64_t(horizontalMargin() * average);
    // With a widest text of 1000, a margin of 4 characters of 8 pixels and a text area of 600, the
    // maximum is 432; it is 0 when everything fits.
    const int64_t maximum = std::max<int64_t>(0, horizontalScrollWidth + margin - width);
    bool changed = bar->setRange(std::min<int64_t>(bar->minimum(), maximum), maximum);
    changed |= bar->setPageStep(int(std::max<int64_t>(1, width)));
    if (average > 0)
        changed |= bar->setSingleStep(int(average));
    return changed;
}

// Moves the remembered positions along with an edit. For 5 units deleted and 2 inserted at 10, a
// position of 20 becomes 17, one of 13 inside the deleted text becomes 12, just after the
// insertion, and 10 itself stays. The value -1, for no position, is left alone because it lies
// before every edit.
void ScrollState::adjustForChange(int64_t position, int64_t inserted, int64_t deleted)
{
    for (int64_t* anchor : {&m_topPosition, &m_firstVisibleAtOpen}) {
        if (*anchor > position + deleted)
            *anchor += inserted - deleted;
        else if (*anchor > position)
            *anchor = inserted > 0 ? position + inserted : position;
    }
}

// The policy word packs both margins: this one in bits 1 to 30, the vertical one in bits 31 to 60.
// The clamp keeps a value within its 30 bits so it can't spill into its neighbour.
void ScrollState::setHorizontalMargin(int32_t characters)
{
    const uint64_t value = uint64_t(std::clamp(characters, 0, 0x3FFFFFFF));
    m_policy = (m_policy & ~(uint64_t(0x3FFFFFFF) << 1)) | (value << 1);
}

void ScrollState::setVerticalMargin(int32_t lines)
{
    // Widened to 64 bits before the shift, as a 32-bit value moved up by 31 would lose nearly all
    // its bits.
    const uint64_t value = uint64_t(std::clamp(lines, 0, 0x3FFFFFFF));
    m_policy = (m_policy & ~(uint64_t(0x3FFFFFFF) << 31)) | (value << 31);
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

void ScrollState::scrollHorizontallyTo(bool centre)
{
    const bool wrapping = m_lines->wrapMode() != 0;
    if (wrapping && m_editor->WrapFitsWidth())
        return;
    SelectionPosition caret = requestRange.caret;
    SelectionPosition anchor = requestRange.anchor;
    const bool same = caret.position == anchor.position && caret.virtualSpace == anchor.virtualSpace;
    const double caretX = m_lines->xFromPosition(caret);
    const double anchorX = same ? caretX : m_lines->xFromPosition(anchor);
    const double average = m_editor->AverageCharWidth();
    const double textWidth = m_editor->GetTextRectangle().width();
    double margin = horizontalMargin() * average;
    if (margin + average >= textWidth)
        margin = 0; // a narrow view has no room for a margin
    const double offset = m_xOffset;
    // A block caret covers the character after it, which must fit in the view too.
    const bool blockCaret = m_editor->viewStyle().caretShape == 1;
    // Tells whether x is left of the comfortable band (-1), in it (0) or right of it (1). With
    // offset 100, width 600 and margin 32, the band runs from 132 up to but not including 668.
    auto side = [&](double x) { return x < offset + margin ? -1 : x >= offset + textWidth - margin ? 1 : 0; };
    int where = side(caretX);
    if (where == 0 && !same)
        where = side(anchorX);
    if (where == 0)
        return;
    const int64_t caretLine = m_lines->lineFromPosition(caret);
    const int64_t anchorLine = m_lines->lineFromPosition(anchor);
    double to = offset;
    // A lone caret lands one margin inside the edge it crossed: at x 900 with width 600 and margin
    // 32, the offset becomes 332 and the caret shows at 568.
    if (same) {
        if (centre)
            to = caretX - textWidth / 2;
        else if (where < 0)
            to = caretX - margin;
        else
            to = caretX - textWidth + margin + (blockCaret ? average : 0);
    } else if (std::abs(caretX - anchorX) > textWidth) {
        // Both ends can't be shown, so the caret's end wins, one character from the edge: the left
        // edge when the range runs to its right on the same line, else the right edge.
        to = caretLine == anchorLine && anchorX > caretX ? caretX - average : caretX - textWidth + average;
    } else if (caretLine == anchorLine) {
        const double right = std::max(caretX, anchorX);
        // Goes back to the line's start whenever the range's right end fits there, else puts that
        // end one margin from the right edge.
        to = right < textWidth ? 0 : right - textWidth + margin;
    } else {
        to = caretX - textWidth + average;
    }
    setHorizontalPosition(to);
}

void ScrollState::scrollRangeIntoView(bool centre)
{
    scrollHorizontallyTo(centre);
    const SelectionPosition& caret = requestRange.caret;
    const SelectionPosition& anchor = requestRange.anchor;
    const bool same = caret.position == anchor.position && caret.virtualSpace == anchor.virtualSpace;
    const int64_t page = linesOnScreen();
    // The vertical margin counts only for centred requests, and is dropped when it would take up
    // the whole page.
    const int64_t margin = centre && verticalMargin() < page ? verticalMargin() : 0;
    const int64_t caretLine = m_lines->lineFromPosition(caret);
    const int64_t anchorLine = same ? caretLine : m_lines->lineFromPosition(anchor);
    const int64_t top = m_topLine;
    auto side = [&](int64_t line) { return line < top + margin ? -1 : line >= top + page - margin ? 1 : 0; };
    int where = side(caretLine);
    if (where == 0 && !same)
        where = side(anchorLine);
    if (where == 0)
        return;
    // The row of the view where the caret will stand. With a page of 30 and the anchor 10 lines
    // above, (30 + 10) / 2 puts the caret on row 20 and the anchor on row 10, so the range sits in
    // the middle.
    int64_t row = 0;
    if (!same) {
        const int64_t distance = std::abs(caretLine - anchorLine);
        row = distance > page ? (page < 2 ? 0 : page - 1) : (page + distance) / 2;
    } else if (centre) {
        row = page / 2;
    } else {
        row = where < 0 ? 0 : page - 1;
    }
    int64_t newTop = caretLine - row;
    if (anchorLine < caretLine || centre) {
        if (caretLine < page / 4)
            newTop = 0;
        else if (anchorLine > m_lines->lineCount() - page / 4)
            newTop = maxTopLine();
    }
    setVerticalPosition(newTop);
}

// Runs when the outermost guard closes. The first group of requests excludes one another: a top
// line goes before a pending line, and that before the caret or range. The second group comes last
// and so overrides the position the first one chose.
void ScrollState::carryOutRequests()
{
    const uint16_t flags = m_pendingFlags;
    const int64_t pendingLine = pendingDocumentLine;
    // A request is carried out once: a later guard opened without flags must not repeat it.
    m_pendingFlags = 0;
    pendingDocumentLine = -1;
    // Brings the ranges up to date with the edits made under the guard, before a position is set
    // on the bars.
    updateScrollBars();
    minimalScroll = !(flags & Centre);
    const bool centre = flags & Centre;
    if (flags & ScrollToTopLine) {
        // The location places the line a fraction of the page down: 0 top ... 4 bottom.
        const int64_t page = int64_t(m_editor->ClientRectangle().height() / m_editor->LineHeight());
        const int64_t down = topLineMode == 1 ? page / 4 : topLineMode == 2 ? page / 2
            : topLineMode == 3 ? 3 * page / 4 : topLineMode == 4 ? page : 0;
        if (topLineRequest >= 0)
            setVerticalPosition(topLineRequest - down);
    } else if (flags & (ExpandPendingLine | ShowPendingLine)) {
        if (pendingLine >= 0) {
            const int64_t page = linesOnScreen();
            bool expanded = false;
            // Folds open before the display line is looked up, because unfolding renumbers the
            // display lines.
            if (flags & ExpandPendingLine)
                expanded = m_lines->expandFoldsAt(m_document->LineStart(pendingLine));
            const int64_t line = m_lines->displayFromDocLine(pendingLine);
            // This return also leaves out the restoring and bottom steps below.
            if (!expanded && line >= m_topLine && line < m_topLine + page)
                return;
            setVerticalPosition(line - std::min(page / 2, line));
        }
    } else if (flags & (CaretVisible | RangeVisible)) {
        scrollRangeIntoView(centre);
    }
    // The position has followed the edits, so the same text returns to the top even if lines were
    // inserted above it. With BottomIfAtBottom, a view that stood at the bottom follows new text,
    // and any other stays with its text.
    if (flags & RestoreFirstVisible && m_firstVisibleAtOpen >= 0)
        setVerticalPosition(m_lines->lineFromPosition(m_firstVisibleAtOpen));
    else if (flags & GoToBottom)
        setVerticalPosition(maxTopLine());
    else if (flags & BottomIfAtBottom && m_atBottomAtOpen)
        setVerticalPosition(maxTopLine());
    else if (flags & BottomIfAtBottom && m_firstVisibleAtOpen >= 0)
        setVerticalPosition(m_lines->lineFromPosition(m_firstVisibleAtOpen));
}

ScrollUpdateGuard::ScrollUpdateGuard(ScrollState& state, int flags) : m_state(state)
{
    // Non-zero flags replace an earlier request rather than add to it; a guard with 0 leaves it
    // standing.
    if (flags != 0)
        m_state.m_pendingFlags = uint16_t(flags);
    if (m_state.m_guardDepth++ != 0)
        return;
    // Taken before the guarded edits, since added lines would move the bottom away from the view.
    m_state.m_atBottomAtOpen = m_state.m_topLine >= m_state.maxTopLine();
    m_state.m_firstVisibleAtOpen = -1;
    // Only the outermost guard's flags decide whether the position is remembered; a nested guard
    // that asks for a restore finds -1 if the outermost did not, and the restore is skipped.
    if (flags & (ScrollState::RestoreFirstVisible | ScrollState::GoToBottom | ScrollState::BottomIfAtBottom))
        m_state.m_firstVisibleAtOpen = m_state.m_topPosition;
}

ScrollUpdateGuard::~ScrollUpdateGuard()
{
    if (--m_state.m_guardDepth == 0)
        m_state.carryOutRequests();
}
