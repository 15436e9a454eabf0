// What the editor asks of its scroll state (keep the caret, a range or a line in view), the
// commands that move the view directly, and the wrap settings that decide the horizontal bar.
#include "editor/Editor.h"
#include "editor/EngineMessages.h"

#include "document/Document.h"
#include "editor/EditorUpdateGuard.h"
#include "view/DisplayLines.h"
#include "view/SurfaceImpl.h"
#include "view/LinePainter.h"
#include "view/MarginPainter.h"
#include "view/Preedit.h"
#include "view/ScrollState.h"
#include "widgets/ScrollBar.h"

#include <QTextCodec>

#include <algorithm>
#include <cmath>

namespace {

// The centre of a preview and of a jump: the display line at fraction of the document.
int64_t lineAtFraction(int64_t lineCount, double fraction)
{
    return int64_t(double(lineCount) * fraction);
}

double clampedFraction(double fraction)
{
    if (std::isnan(fraction))
        return 0.0;
    return std::clamp(fraction, 0.0, 1.0);
}

} // namespace

void Editor::EnsureCaretVisible(int rangeIndex)
{
    // The caret is shown at once after it moved, for a whole blink period, when the view has
    // the focus (or is a terminal); otherwise it is not drawn.
    constexpr int32_t ActiveAndOn = 1 | 4;
    if (HasFocus() || m_viewMode == ViewMode::Terminal) {
        m_caretState |= ActiveAndOn;
        m_dropCaretCountdown = m_caretState >> 3;
        SetTicking(true);
    } else {
        m_caretState &= ~ActiveAndOn;
    }
    if (m_selection->ranges.empty())
        return;
    if (rangeIndex < 0) {
        if (m_selection->Count() > 1 && m_selection->multipleCaretsEnabled) {
            for (const SelectionRange& range : m_selection->ranges) {
                if (IsPositionVisible(range.caret, true, false))
                    return;
            }
        }
        rangeIndex = m_selection->MainIndex();
    }
    rangeIndex = std::min(rangeIndex, m_selection->Count() - 1);
    const SelectionRange& range = m_selection->ranges[size_t(rangeIndex)];
    if (m_dropCaret.IsValid())
        RequestPositionVisible(m_dropCaret, 1);
    else if (range.Empty())
        RequestPositionVisible(range.caret, 1);
    else
        RequestRangeVisible(range, 2);
}

void Editor::RequestPositionVisible(SelectionPosition position, int kind)
{
    ScrollUpdateGuard guard(*m_scrollState,
                            kind == 1 ? ScrollState::CaretVisible : ScrollState::CaretVisible | ScrollState::Centre);
    m_scrollState->requestRange = SelectionRange(position);
}

void Editor::RequestRangeVisible(SelectionRange range, int kind)
{
    ScrollUpdateGuard guard(*m_scrollState,
                            kind == 1 ? ScrollState::RangeVisible : ScrollState::RangeVisible | ScrollState::Centre);
    m_scrollState->requestRange = range;
}

void Editor::SetPendingScrollLine(int64_t documentLine)
{
    ScrollUpdateGuard guard(*m_scrollState, ScrollState::ShowPendingLine);
    m_scrollState->pendingDocumentLine = documentLine;
}

void Editor::KeepAtBottom() { ScrollUpdateGuard guard(*m_scrollState, ScrollState::GoToBottom); }

bool Editor::ScrollTo(int64_t displayLine) { return m_scrollState->setVerticalPosition(displayLine); }

void Editor::MoveCaretInsideView()
{
    if (m_selection->Count() != 1)
        return;
    SelectionPosition caret = m_selection->Main().caret;
    if (IsPositionVisible(caret, false, false))
        return;
    EditorUpdateGuard guard(this, EditorUpdateGuard::CaretVisible);
    const double x = XOfPosition(caret);
    int64_t line = m_displayLines->lineFromPosition(caret);
    const int64_t top = TopLine();
    const int64_t bottom = LastVisibleLine(false);
    if (line < top)
        line = top;
    else if (line > bottom)
        line = bottom;
    SetEmptySelection(PositionFromLineX(line, x, 2, VirtualSpaceAllowed(false)));
}

std::pair<int64_t, int64_t> Editor::PreviewRange(double fraction) const
{
    const int64_t count = m_displayLines->lineCount();
    const int64_t shown = std::min<int64_t>(count, 16);
    const int64_t centre = lineAtFraction(count, clampedFraction(fraction));
    const int64_t first = std::max<int64_t>(0, centre - shown / 2);
    return {first, std::min(first + shown, count)};
}

QPixmap Editor::PreviewPixmap(double fraction)
{
    const auto [first, last] = PreviewRange(fraction);
    const double lineHeight = LineHeight();
    const int width = int(ClientRectangle().width());
    const int height = int(double(last - first) * lineHeight);
    if (width <= 0 || height <= 0)
        return QPixmap();
    SurfaceImpl surface;
    QTextCodec* codec = m_document->Codec();
    surface.initPixmap(width, height, !codec || codec->name() == "UTF-8");
    const QRectF whole(0, 0, width, height);
    surface.fillRectangle(whole, m_viewStyle.StyleColour(m_viewMode == ViewMode::Terminal ? "terminal" : "default", false));
    for (int64_t line = first; line < last; ++line) {
        const QRectF row(0, double(line - first) * lineHeight, width, lineHeight);
        MarginPainter(*this).paintMarginLine(surface, line, 0, row);
        m_linePainter->paintPreviewLine(surface, line, row);
    }
    QPixmap picture = *surface.pixmap();
    surface.release();
    return picture;
}

void Editor::ScrollToFraction(double fraction)
{
    fraction = clampedFraction(fraction);
    ScrollUpdateGuard guard(*m_scrollState, ScrollState::ScrollToTopLine);
    const int64_t centre = lineAtFraction(m_displayLines->lineCount(), fraction);
    const auto [first, last] = PreviewRange(fraction);
    const int64_t page = std::max<int64_t>(1, int64_t(ClientRectangle().height() / LineHeight()));
    // The target keeps the same relative place on the screen as in the document.
    int64_t top = std::max<int64_t>(0, centre - int64_t(double(page) * fraction));
    if (top > first)
        top = first;
    else if (top + page < last)
        top = last - page - 1;
    m_scrollState->topLineRequest = top;
    m_scrollState->topLineMode = 0;
}

void Editor::SetWrap(int mode, int column)
{
    column = std::clamp(column, 0, int(DisplayLines::MaxWrapColumn));
    // Rows of bytes never wrap.
    if (m_hexView)
        mode = 0;
    if (mode == m_displayLines->wrapMode() && column == m_displayLines->wrapColumn())
        return;
    m_selection->ResetCachedX();
    m_selection->Normalise(false);
    m_displayLines->setWrapMode(mode);
    m_displayLines->setWrapColumn(column);
    m_scrollState->setHorizontalPosition(0);
    m_rewrapPending = true;
    // A view already on screen rewraps now; one not yet sized does so on its first resize.
    if (GetTextRectangle().width() > 0)
        SetupWrap();
    InvalidateStyleRedraw();
}

bool Editor::WrapFitsWidth() const
{
    if (m_displayLines->wrapMode() == 0)
        return false;
    // The width lines are wrapped at (SetupWrap): measured with another width, a terminal whose
    // columns just fill the view would get a horizontal bar, and lose a row to it.
    RefreshStyles();
    double width = GetTextRectangle().width();
    // A terminal's columns follow the view's width a step behind a vertical bar that has just
    // appeared: a horizontal bar for the columns under it would take a row from the screen
    // until the session's resize, and the session would be told of a row lost and found again.
    const ScrollBar* vertical = ScrollBarObject(0);
    if (m_viewMode == ViewMode::Terminal && vertical != nullptr && IsScrollBarVisible(0))
        width += vertical->width();
    return width >= double(m_displayLines->wrapColumn()) * m_viewStyle.spaceWidth;
}

void Editor::SetHorizontalBarPolicy()
{
    const bool needed = !WrapFitsWidth()
        && double(m_scrollState->horizontalScrollWidth) > GetTextRectangle().width();
    SetScrollBarVisible(1, needed);
}

void Editor::SetupWrap()
{
    RefreshStyles();
    const double space = m_viewStyle.spaceWidth;
    const int32_t column = m_displayLines->wrapColumn();
    double width = 0;
    if (m_displayLines->wrapMode() != 0) {
        m_scrollState->trackHorizontalWidth = false;
        if (column != 0) {
            width = column * space;
            m_scrollState->horizontalScrollWidth = int64_t((column + 1) * space);
            m_scrollState->updateHorizontalRange();
        } else {
            width = GetTextRectangle().width();
            if (m_viewStyle.wrapSymbolVisible && width > 2 * space)
                width -= space;
        }
    } else {
        m_scrollState->trackHorizontalWidth = true;
    }
    m_scrollState->setWrappingOff(m_displayLines->wrapMode() == 0);
    m_displayLines->setWrapWidth(width);
    if (m_displayLines->wrapChanged() || m_rewrapPending) {
        if (m_displayLines->wrapMode() != 0)
            m_displayLines->invalidateWrap(-1, -1);
        else
            m_displayLines->unwrapAll();
        ScrollUpdateGuard guard(*m_scrollState, RewrapScrollFlags());
        SetHorizontalBarPolicy();
        m_preedit->setWrapWidth(m_displayLines->wrapMode() == 0 || width < 1 ? -1 : width);
    }
    m_displayLines->clearWrapChanged();
    m_rewrapPending = false;
    if (m_displayLines->wrapMode() != 0 && m_document->Length() > 0)
        SetIdle(true);
}

int Editor::RewrapScrollFlags() const
{
    // A view at the top of its text stays there, even when the whole text fitted and so was
    // also at its bottom; otherwise a view at the bottom stays at the bottom.
    return m_scrollState->topLine() == 0 ? ScrollState::RestoreFirstVisible : ScrollState::BottomIfAtBottom;
}

bool Editor::WrapScreenLines(int64_t topLine, int64_t count)
{
    if (m_displayLines->wrapMode() == 0)
        return false;
    ScrollUpdateGuard guard(*m_scrollState, RewrapScrollFlags());
    if (!m_displayLines->rewrapLines(topLine, count))
        return false;
    m_selection->ResetCachedX();
    SetHorizontalBarPolicy();
    return true;
}

QVariant Editor::HandleScrollingMessage(int message, const QVariant& wParam, const QVariant& lParam, bool& handled)
{
    handled = true;
    switch (Message(message)) {
    case Message::revealCaret:
        EnsureCaretVisible(-1);
        return QVariant();
    case Message::revealLines:
        m_scrollState->updateScrollBars();
        Redraw();
        return QVariant();
    case Message::moveCaretInsideView:
        MoveCaretInsideView();
        return QVariant();
    case Message::previewPixmap:
        return PreviewPixmap(wParam.toDouble());
    case Message::jumpToFraction:
        ScrollToFraction(wParam.toDouble());
        return QVariant();
    case Message::setScrollMode: {
        ScrollUpdateGuard guard(*m_scrollState, ScrollState::RestoreFirstVisible);
        m_scrollState->scrollMode = uint8_t(wParam.toInt());
        return QVariant();
    }
    case Message::setScrollExtent: {
        const int64_t width = std::max<qlonglong>(1, wParam.toLongLong());
        if (width != m_scrollState->horizontalScrollWidth) {
            m_scrollState->horizontalScrollWidth = width;
            m_scrollState->trackHorizontalWidth = false;
            m_scrollState->updateHorizontalRange();
        }
        return QVariant();
    }
    case Message::scrollExtent:
        return qlonglong(m_scrollState->horizontalScrollWidth);
    case Message::setScrollStateFlag:
        m_scrollState->setStateFlag(wParam.toBool());
        return QVariant();
    case Message::scrollStateFlag:
        return m_scrollState->stateFlag();
    case Message::isHorizontalBarVisible:
        return IsScrollBarVisible(1);
    case Message::isVerticalBarVisible:
        return IsScrollBarVisible(0);
    case Message::addScrollbarMark: {
        // [name, style] and the lines to mark: each line is marked at its start; lines outside
        // the document are dropped.
        const QVariantList names = wParam.toList();
        if (names.size() < 2)
            return QVariant();
        const int64_t lines = m_document->Lines();
        QVariantList positions;
        for (const QVariant& element : lParam.toList()) {
            bool ok = false;
            const qulonglong line = element.toULongLong(&ok);
            if (ok && line < uint64_t(lines))
                positions.append(qlonglong(m_document->LineStart(int64_t(line))));
        }
        m_document->SetScrollbarMarks(names[0].toString(), names[1].toString(), positions);
        return QVariant();
    }
    case Message::removeScrollbarMark:
        m_document->RemoveScrollbarMarks(wParam.toString(), true);
        return QVariant();
    case Message::setHorizontalBarVisible:
        SetScrollBarVisible(1, wParam.toBool());
        return QVariant();
    case Message::setVerticalBarVisible:
        SetScrollBarVisible(0, wParam.toBool());
        return QVariant();
    case Message::scrollBarMaximum:
    case Message::scrollBarPageStep:
    case Message::scrollValue: {
        // which: 1 the horizontal bar, 2 the vertical one.
        const int which = wParam.toInt();
        const ScrollBar* bar = which == 1 || which == 2 ? ScrollBarObject(which == 1 ? 1 : 0) : nullptr;
        if (Message(message) == Message::scrollBarPageStep)
            return bar ? bar->pageStep() : 0;
        if (Message(message) == Message::scrollBarMaximum)
            return qlonglong(bar ? bar->maximum() : 0);
        return qlonglong(which == 1 ? int64_t(m_scrollState->horizontalPosition()) : m_scrollState->topLine());
    }
    case Message::scrollMode:
        return int(m_scrollState->scrollMode);
    case Message::setScrollValue:
        if (wParam.toInt() == 1)
            m_scrollState->setHorizontalPosition(double(lParam.toLongLong()));
        else if (wParam.toInt() == 2)
            m_scrollState->setVerticalPosition(lParam.toLongLong());
        return QVariant();
    case Message::wrapMode:
        return m_displayLines->wrapMode();
    case Message::setWrapMode:
        SetWrap(m_displayLines->wrapMode(), wParam.toInt());
        return QVariant();
    case Message::setWrapColumn:
        SetWrap(wParam.toInt(), m_displayLines->wrapColumn());
        return QVariant();
    default:
        handled = false;
        return QVariant();
    }
}
