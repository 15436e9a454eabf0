// The paint step's bookkeeping (which lines are drawn, which are reported as shown), the
// invalidation operations, the caret's blink settings and text measuring.
#include "editor/Editor.h"
#include "editor/EngineMessages.h"

#include "theme/TextStyle.h"
#include "document/AttributeRuns.h"
#include "document/Document.h"
#include "editor/PaintEvents.h"
#include "view/CaretStyleBits.h"
#include "view/DisplayLines.h"
#include "view/SurfaceImpl.h"
#include "view/LinePainter.h"
#include "view/ScrollState.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Draws the visible lines and margins and works out which rectangles need drawing again. Paint
// wraps the lines on screen first, stops if that abandons the paint, and then lays down the white
// underlay, the margins and the text in that order. AllocateGraphics creates the line and margin
// buffers and RefreshPixMaps gives them their size; with buffered drawing each text line goes
// through the line buffer to the surface. The invalidation methods turn positions or display lines
// into rectangles for a later paint. The caret's state bits and its blink period share the one int
// m_caretState.
constexpr int MinimumCaretPeriod = 100;
// The period shares an int with the caret's state bits below PeriodShift.
constexpr int MaximumCaretPeriod = std::numeric_limits<int>::max() >> PeriodShift;

} // namespace

// Creates the surfaces only where they are missing, so repeated calls are harmless. They have no
// pixmap until RefreshPixMaps runs, which does nothing while the line buffer is null.
void Editor::AllocateGraphics()
{
    if (!m_lineBuffer)
        m_lineBuffer = std::make_shared<SurfaceImpl>();
    if (!m_marginBuffer)
        m_marginBuffer = std::make_shared<SurfaceImpl>();
}

void Editor::RefreshPixMaps(Surface* target)
{
    if (!m_bufferedDraw || !m_lineBuffer || m_lineBuffer->isInitialised())
        return;
    const QRectF client = ClientRectangle();
    const bool utf8 = target ? target->utf8Mode() : true;
    // The line buffer is one text line high and as wide as the client, so a line keeps its client
    // x in it; the margin buffer is as wide as the margins and as high as the client. Each side is
    // at least 1, since a collapsed window or hidden margins would otherwise ask for an empty
    // pixmap.
    m_lineBuffer->initPixmap(std::max(1, int(client.width())), std::max(1, int(LineHeight())), utf8);
    m_marginBuffer->initPixmap(std::max(1, int(m_viewStyle.fixedColumnWidth)), std::max(1, int(client.height())), utf8);
}

void Editor::Paint(Surface* surface, const QRectF& area)
{
    const int64_t top = m_scrollState->topLine();
    const QRectF client = ClientRectangle();
    m_paintingAllText = area.contains(client);
    const double lineHeight = LineHeight();
    const int64_t screenLines = std::max<int64_t>(1, int64_t(client.height() / lineHeight));
    // New wrapping can move lines outside the area being painted, so the paint is abandoned where
    // that is allowed. With abandoning suppressed, the paint goes on with the new wrapping.
    if (WrapScreenLines(top, screenLines)) {
        if (AbandonPaint())
            return;
        RefreshPixMaps(surface);
    }
    AllocateGraphics();
    RefreshStyles();
    // Catches a paint abandoned by anything other than the wrap above, before a pixel is drawn.
    if (m_paintState == 2)
        return;
    RefreshPixMaps(surface);
    m_rewrapPending = false;

    const int64_t lineCount = m_displayLines->lineCount();
    // Counted in rows from the view's top, not from the document's start. With 16-pixel lines an
    // area starting at 40 gives row 2, and drawing then begins at y 32, a little above the area.
    const int64_t paintFirst = int64_t(area.top() / lineHeight);
    // The lines shown are the client's, whatever part of it this paint covers: a scroll that
    // repaints only the strip it brought in still shows a whole page.
    const int64_t lineEnd = std::min(lineCount, top + int64_t((client.bottom() - 1) / lineHeight) + 1);
    // Reported only when the span differs from the last one reported, so repainting an unmoved
    // view posts nothing.
    if (top != m_shownTop || lineEnd != m_shownEnd) {
        m_shownTop = top;
        m_shownEnd = lineEnd;
        if (IsNotificationEnabled(PaintEventType::ShownLinesBit))
            PostEvent(std::make_shared<SciShownLinesChangeEvent>(lineEnd, top));
    }
    double y = double(paintFirst) * lineHeight;
    // In the line buffer each line is drawn at the top and then copied to y. Drawn directly, drawY
    // moves down together with y.
    double drawY = m_bufferedDraw ? 0 : y;
    if (PostContainerChange())
        RefreshStyles();

    if (!m_bufferedDraw)
        surface->setClipRectangle(area);
    fillUnderPaint(surface, area, paintFirst, lineCount);
    const QColor background = m_viewStyle.StyleColour(m_viewMode == ViewMode::Terminal ? "terminal" : "default", false);
    // State 2 was ruled out above, so it can only come from what has run since, such as the posted
    // event or the container change. The margins and text are then skipped, but the underlay has
    // been filled.
    const bool abandoned = m_paintState == 2;
    const double textStart = TextStart();
    if (!abandoned) {
        m_linePainter->paintMargins(*surface, area);
        // The blank strips beside the text take the text's background: what lies under them
        // started white, a light line at the gutter's edge in a dark theme.
        const QRectF leftStrip(textStart - m_leftMarginWidth, client.top(), m_leftMarginWidth, client.height());
        const QRectF rightStrip(client.right() - m_rightMarginWidth, client.top(), m_rightMarginWidth, client.height());
        for (const QRectF& strip : {leftStrip, rightStrip})
            if (strip.width() > 0 && strip.intersects(area))
                surface->fillRectangle(strip.intersected(area), background);
    }
    // The one pixel left of the text is drawn with it, but only when the view is not scrolled
    // sideways and the left margin has room for it.
    const double overlap = m_scrollState->horizontalPosition() == 0 && m_leftMarginWidth >= 1 ? 1 : 0;
    if (!abandoned && textStart - overlap < area.right()) {
        Surface* target = m_bufferedDraw ? m_lineBuffer.get() : surface;
        const bool utf8 = target->utf8Mode();
        Q_UNUSED(utf8);
        const QRectF text(QPointF(textStart, client.top()), QPointF(client.right() - m_rightMarginWidth, client.bottom()));
        if (!m_bufferedDraw)
            surface->setClipRectangle(text.adjusted(-overlap, 0, 0, 0));
        for (int64_t line = top + paintFirst; line < lineCount && y < area.bottom(); ++line) {
            const QRectF lineRect(textStart, drawY, text.width(), lineHeight);
            // The copy below takes this pixel along, so it has to be given the background afresh;
            // the line's own rectangle starts one pixel further right.
            if (m_bufferedDraw && overlap == 1)
                m_lineBuffer->fillRectangle(QRectF(textStart - 1, 0, 1, lineHeight), background);
            m_linePainter->paintLine(*target, line, lineRect);
            if (m_bufferedDraw)
                surface->copyFrom(QRectF(textStart - overlap, y, text.width() + overlap, lineHeight),
                               QPointF(textStart - overlap, 0), *m_lineBuffer);
            if (m_scrollState->trackHorizontalWidth && !m_scrollState->paintedUnmeasuredLine) {
                // The stub painter measures every line whole. A hex row's end position lies in
                // its digit area; the characters column after it is as wide as the row's bytes.
                SelectionPosition end(m_displayLines->lineEnd(line));
                const int64_t right = m_hexView ? int64_t(std::ceil(HexRowWidth())) : int64_t(XOfPosition(end));
                // The width only grows here: a longer line widens the scroll range, while a
                // shorter one never narrows it.
                if (right > m_scrollState->horizontalScrollWidth) {
                    m_scrollState->horizontalScrollWidth = right;
                    m_scrollState->updateHorizontalRange();
                }
            }
            y += lineHeight;
            if (!m_bufferedDraw)
                drawY += lineHeight;
        }
        // Measured from the view's top: 12 lines in all with top 10 and 16-pixel lines end at y
        // 32, and the rest of the area is painted as empty space.
        const double afterLast = double(lineCount - top) * lineHeight;
        if (afterLast < area.bottom())
            m_linePainter->paintAfterLastLine(
                *surface, QRectF(QPointF(textStart, afterLast), QPointF(text.right(), area.bottom())));
        if (IsNotificationEnabled(PaintEventType::PaintBit))
            PostEvent(std::make_shared<SciPaintEvent>());
    }
    // The lines were not drawn, so with wrapping on the wrap is set up again.
    if (abandoned && m_displayLines->wrapMode() != 0)
        SetupWrap();
}

void Editor::fillUnderPaint(Surface* surface, const QRectF& area, int64_t paintFirst, int64_t lineCount)
{
    // Lines that cover their rectangles opaquely need nothing under them; the rest of the area
    // starts white.
    const double lineHeight = LineHeight();
    const QRectF client = ClientRectangle();
    const double left = TextStart();
    const double right = client.right() - m_rightMarginWidth;
    // Lines left from the first painted row down: of 100 lines with top 95 and row 2 there are 3.
    // Past the end of the text it is 0 and the whole area is filled.
    const int64_t lines = std::max<int64_t>(0, lineCount - m_scrollState->topLine() - paintFirst);
    const double linesTop = double(paintFirst) * lineHeight;
    const double linesBottom = std::min(area.bottom(), linesTop + double(lines) * lineHeight);
    if (lines <= 0 || left >= right || linesBottom <= area.top() || !m_linePainter->linesCoverTheirRectangles()) {
        surface->fillRectangle(area, Qt::white);
        return;
    }
    const QRectF covered = QRectF(QPointF(left, linesTop), QPointF(right, linesBottom)).intersected(area);
    if (covered.isEmpty()) {
        surface->fillRectangle(area, Qt::white);
        return;
    }
    // The pieces surround the covered part without overlapping: left and right run the area's full
    // height, while above and below keep to the covered width. For an 800 by 600 area with text
    // from x 50 to 790 and 320 high from the top, they are 0 to 50, 790 to 800, an empty one
    // above, and 320 to 600 below.
    const QRectF pieces[] = {
        QRectF(QPointF(area.left(), area.top()), QPointF(covered.left(), area.bottom())),
        QRectF(QPointF(covered.right(), area.top()), QPointF(area.right(), area.bottom())),
        QRectF(QPointF(covered.left(), area.top()), QPointF(covered.right(), covered.top())),
        QRectF(QPointF(covered.left(), covered.bottom()), QPointF(covered.right(), area.bottom())),
    };
    for (const QRectF& piece : pieces)
        if (piece.width() > 0 && piece.height() > 0)
            surface->fillRectangle(piece, Qt::white);
}

// Takes the two ends in either order and returns false when the range lies wholly out of view.
// Both comparisons are strict, so an empty range on the first or last visible position is still
// redrawn, which a caret there needs.
bool Editor::InvalidateRange(SelectionPosition a, SelectionPosition b)
{
    const SelectionPosition first(FirstVisiblePosition());
    const SelectionPosition end = VisibleEnd();
    const SelectionPosition low = std::min(a, b);
    const SelectionPosition high = std::max(a, b);
    if (high < first || low > end)
        return false;
    RedrawRect(RectangleFromRange(low, high));
    return true;
}

void Editor::InvalidateBlinkRuns()
{
    // Cleared before the early return, so a document without attributes leaves it false as well.
    m_blinkingText = false;
    if (!m_document->attributeRuns)
        return;
    const Uint64RunStyles& runs = m_document->attributeRuns->Values();
    // The runs may cover less than the visible text, so the scan stops at whichever ends first.
    const int64_t end = std::min(VisibleEnd().position, runs.Length());
    for (int64_t position = std::max<int64_t>(FirstVisiblePosition(), 0); position < end;) {
        const int64_t runEnd = std::min(runs.EndRun(position), end);
        if (runs.ValueAt(position) & BlinkingTextAttribute)
            InvalidateRange(SelectionPosition(position), SelectionPosition(runEnd));
        // Moves on by at least one position, so a run that ends where it starts cannot hang the
        // loop.
        position = std::max(runEnd, position + 1);
    }
}

bool Editor::InvalidateDisplayLines(int64_t first, int64_t last)
{
    const int64_t top = TopLine();
    if (last < top || first > LastVisibleLine(true))
        return false;
    return InvalidateRange(SelectionPosition(m_displayLines->lineStart(first)),
                           SelectionPosition(m_displayLines->lineEnd(last)));
}

void Editor::RedrawSelMargin(int64_t line, int64_t count)
{
    // AbandonPaint does more than ask: called during a paint, it abandons that paint unless this
    // is suppressed. It also runs first, so this happens even for a negative line.
    if (AbandonPaint() || line < 0)
        return;
    count = std::max<int64_t>(0, count);
    QRectF rectangle = ClientRectangle();
    bool wholeWidth = false;
    // Markers in this mask colour the line itself, so one marked line among those redrawn makes
    // the rectangle span the full client width instead of just the margins.
    if (m_viewStyle.maskInLine != 0) {
        const int64_t last = std::min(line + count, LastVisibleLine(false));
        const int64_t firstDoc = m_displayLines->docLineFromDisplay(line);
        // The scan is cut off at the last visible line. If the first line already lies below that,
        // only its own document line is looked at.
        const int64_t lastDoc = m_displayLines->docLineFromDisplay(std::max(line, last));
        // Only the redrawn lines matter: a search to the document's end costs a scan of every
        // line of a large file on each caret move.
        for (int64_t docLine = firstDoc; docLine <= lastDoc && !wholeWidth; ++docLine)
            wholeWidth = (m_document->perLine.MarkValue(int(docLine)) & m_viewStyle.maskInLine) != 0;
    }
    if (!wholeWidth)
        rectangle.setRight(rectangle.left() + m_viewStyle.fixedColumnWidth);
    const QRectF lines = RectangleFromRange(SelectionPosition(m_displayLines->lineStart(line)),
                                            SelectionPosition(m_displayLines->lineStart(line + count)));
    double y0 = lines.top();
    double y1 = lines.bottom();
    // A count of 0 means the one line given, whose start and end positions are the same here.
    if (count == 0)
        y1 = y0 + LineHeight();
    // Markers taller than a line reach into its neighbours, so the strip grows both ways: a height
    // of 19 on 16-pixel lines adds (19 - 16 + 1) / 2 = 2 above and below, kept within the client.
    if (m_viewStyle.largestMarkerHeight > LineHeight()) {
        const double grow = (m_viewStyle.largestMarkerHeight - LineHeight() + 1) / 2;
        y0 = std::max(ClientRectangle().top(), y0 - grow);
        y1 = std::min(ClientRectangle().bottom(), y1 + grow);
    }
    rectangle.setTop(y0);
    rectangle.setBottom(y1);
    if (rectangle.height() > 0 && rectangle.width() > 0)
        RedrawRect(rectangle);
}

void Editor::RedrawMarginOfKind(int kind)
{
    if (m_viewStyle.IsMarginKindShown(kind))
        RedrawSelMargin(TopLine(), LinesOnScreen(false));
}

// Gives the visible lines that hold a caret, sorted and without duplicates; InvalidateCaret's
// binary search depends on that order.
std::vector<int64_t> Editor::CaretDisplayLines() const
{
    std::vector<int64_t> lines;
    const int64_t last = LastVisibleLine(true);
    for (const SelectionRange& range : m_selection->ranges) {
        const int64_t line = m_displayLines->lineFromPosition(range.caret);
        if (line >= TopLine() && line <= last)
            lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    return lines;
}

void Editor::InvalidateCaret()
{
    // A valid drop caret stands in for the others: while there is one, neither the terminal caret
    // nor the selection's carets are invalidated.
    if (m_dropCaret.IsValid()) {
        InvalidateRange(m_dropCaret, m_dropCaret);
        return;
    }
    if (m_viewMode == ViewMode::Terminal) {
        InvalidateRange(m_terminalCaret, m_terminalCaret);
        return;
    }
    // A caret is drawn where it is now and erased where it was last drawn. With few carets the
    // lines are looked up afresh each time; many (after a find all) keep the lines found once.
    constexpr size_t FewCarets = 64;
    // With more than 64 ranges the stored lines are reused until m_caretLinesBuilt is cleared, so
    // carets that have moved are not noticed before then.
    if (!m_caretLinesBuilt || m_selection->ranges.size() <= FewCarets) {
        std::vector<int64_t> lines = CaretDisplayLines();
        // Lines that held a caret before but hold none now, where the old one must be erased.
        for (const int64_t line : m_caretLines)
            if (!std::binary_search(lines.begin(), lines.end(), line))
                InvalidateDisplayLines(line, line);
        m_caretLines = std::move(lines);
        m_caretLinesBuilt = true;
    }
    for (const int64_t line : m_caretLines)
        InvalidateDisplayLines(line, line);
}

// Shows the caret at once and keeps the timer going. The setters below end here, so a changed
// setting is seen right away and not at the next blink.
void Editor::SetCaretOn()
{
    m_caretState |= CaretOn;
    InvalidateCaret();
    SetTicking(true);
}

void Editor::SetCaretBlink(bool on)
{
    // An unchanged setting returns early and leaves the present blink phase alone.
    if (bool(m_caretState & CaretBlink) == on)
        return;
    m_caretState = on ? m_caretState | CaretBlink : m_caretState & ~CaretBlink;
    SetCaretOn();
}

void Editor::SetCaretPeriod(int milliseconds)
{
    milliseconds = std::clamp(milliseconds, MinimumCaretPeriod, MaximumCaretPeriod);
    // Compared after clamping, so asking for 50 when the period is already the minimum of 100
    // changes nothing.
    if (milliseconds == m_caretState >> PeriodShift)
        return;
    // Replaces only the bits from PeriodShift up; the state bits below, such as CaretOn and
    // CaretBlink, are kept. Clamping to the maximum above keeps the shift from overflowing.
    m_caretState = (m_caretState & ((1 << PeriodShift) - 1)) | (milliseconds << PeriodShift);
    SetCaretOn();
}

void Editor::SetCaretShape(int shape)
{
    if (shape == m_viewStyle.caretShape)
        return;
    m_viewStyle.caretShape = shape;
    SetCaretOn();
}

int Editor::TextWidth(const QByteArray& styleName, const QByteArray& text) const
{
    RefreshStyles();
    const TextStyle* style = m_viewStyle.StyleByName(styleName.constData());
    // An unknown style measures as 1, not 0.
    if (!style)
        return 1;
    // The bytes are in the document's encoding and must be converted before Qt can measure them.
    // The width is cut to whole pixels, so 12.8 gives 12.
    const QString decoded = QString::fromUtf8(m_document->TextToUtf8(text));
    return int(QFontMetricsF(style->font()).horizontalAdvance(decoded));
}

QVariant Editor::HandlePaintingMessage(int message, const QVariant& wParam, const QVariant& lParam, bool& handled)
{
    // Assumed handled until the default case says otherwise, so a new case need not set it.
    handled = true;
    switch (Message(message)) {
    case Message::bufferedDraw:
        return m_bufferedDraw;
    case Message::setBufferedDraw:
        m_bufferedDraw = wParam.toBool();
        return QVariant();
    case Message::searchStub:
        // Measures nothing: the low 32 bits of the second argument.
        return int(uint32_t(lParam.toLongLong()));
    case Message::setSelectionHidden:
        // Redraws both windows, so an unchanged value is passed over.
        if (m_selectionHidden != wParam.toBool()) {
            m_selectionHidden = wParam.toBool();
            Redraw();
        }
        return QVariant();
    case Message::measureText:
        return TextWidth(wParam.toByteArray(), lParam.toByteArray());
    case Message::caretBlink:
        return int(bool(m_caretState & CaretBlink));
    case Message::setCaretBlink:
        SetCaretBlink(wParam.toBool());
        return QVariant();
    case Message::caretPeriod:
        return m_caretState >> PeriodShift;
    case Message::setCaretPeriod:
        SetCaretPeriod(wParam.toInt());
        return QVariant();
    case Message::setTerminalCaretShown:
        m_terminalCursorShown = wParam.toBool();
        InvalidateCaret();
        return QVariant();
    default:
        handled = false;
        return QVariant();
    }
}
