// Carets on a painted line (every caret of the selection, the drop caret, the terminal cursor)
// and the input method's composition text with its underlines and cursor.
#include "view/LinePainter.h"

#include "theme/TextStyle.h"
#include "editor/Editor.h"
#include "view/CaretStyleBits.h"
#include "view/DisplayLines.h"
#include "view/LineContext.h"
#include "view/Surface.h"
#include "view/ViewStyle.h"

#include <algorithm>
#include <cmath>

namespace {

// One caret to draw on the line. Entries are gathered first, so terminal, drop and selection
// carets share the code that picks a shape.
struct CaretEntry
{
    SelectionPosition position;
    bool blinks = false;
    bool empty = false;
    bool rectangular = false;
    bool inside = false;
};

} // namespace

// Gathers the line's carets from one source (the terminal cursor, else a valid drag position, else
// the selection), then gives each a shape and a rectangle and draws it. During a drag the
// selection's own carets are therefore left out.
void LinePainter::paintCarets(Surface& surface, LineContext& context) const
{
    Editor& editor = *m_editor;
    ViewStyle& view = *context.viewStyle;
    const QRectF& r = context.rect;
    const bool terminal = editor.viewMode() == ViewMode::Terminal;
    const SelectionPosition& drag = editor.dragPosition();
    std::vector<CaretEntry> entries;
    if (terminal) {
        const SelectionPosition& cursor = editor.terminalCaret();
        if (editor.terminalCursorShown() && context.containsPosition(cursor))
            entries.push_back({cursor, true, true, false, false});
    } else if (drag.IsValid()) {
        if (context.containsPosition(drag))
            entries.push_back({drag, false, false, false, false});
    } else if (!editor.selectionHidden()) {
        const SelectionRange& main = context.mainRange;
        const auto onLine = [&](const SelectionPosition& caret) {
            return context.containsPosition(caret) && m_lines->lineFromPosition(caret) == context.line;
        };
        bool mainDrawn = false;
        for (const SelectionRange& range : context.ranges) {
            if (!onLine(range.caret))
                continue;
            const bool isMain = range == main && range.caret == main.caret;
            // Another range whose caret stands at the main caret's place is skipped, so that the
            // caret there is drawn once, with the main caret's blinking.
            if (!isMain && range.caret == main.caret)
                continue;
            mainDrawn = mainDrawn || isMain;
            CaretEntry entry;
            entry.position = range.caret;
            entry.blinks = editor.allCaretsBlink() || isMain;
            entry.inside = isMain && context.mainCaretInOtherRange;
            entry.empty = range.Empty();
            entry.rectangular = range.IsRectangle();
            entries.push_back(entry);
        }
        // A main range inside another one was merged into it when the line's ranges were
        // normalised: its caret is still drawn, dotted.
        if (!mainDrawn && context.mainCaretInOtherRange && main.IsValid() && onLine(main.caret))
            entries.push_back({main.caret, true, main.Empty(), main.IsRectangle(), true});
    }
    const int32_t state = editor.caretState();
    // Both bits are needed: a state of 5 (CaretActive 1 and CaretOn 4) shows blinking carets,
    // while 3 (active, but without CaretOn) hides them.
    const bool phaseVisible = (state & CaretOn) && (state & CaretActive);
    for (const CaretEntry& entry : entries) {
        const double x = context.xOfPosition(entry.position, entry.empty || entry.rectangular);
        if (x > r.right())
            continue;
        int shape = view.caretShape;
        // An entry that does not blink ignores the phase, the caret width and a hidden selection;
        // the drop caret relies on this.
        bool drawn = (phaseVisible && view.caretWidth >= 1 && !editor.selectionHidden()) || !entry.blinks;
        if (terminal && !editor.HasFocus()) {
            shape = RectangleCaret;
            drawn = true;
        }
        // In hex view a block turns into a line for a non-empty range. Otherwise overtype gives an
        // empty range the underline, but only before the line's end: at the end there is no
        // character to overwrite, so the shape stays.
        if (context.hexView && !entry.empty && shape == BlockCaret)
            shape = LineCaret;
        else if (editor.IsOvertype() && entry.empty && entry.position.position < context.lineEnd)
            shape = UnderlineCaret;
        if (!drawn && drag.IsValid() && !terminal)
            drawn = true;
        if (!drawn)
            continue;
        QRectF caret;
        switch (shape) {
        case BlockCaret:
            // A block before the line's end is not drawn here: with lineEnd 20, a caret at 12 is
            // skipped and one at 20 is drawn.
            if (entry.position.position < context.lineEnd)
                continue;
            caret = QRectF(QPointF(x, r.top()), QPointF(x + context.widthAt(entry.position), r.bottom()));
            break;
        case RectangleCaret:
            caret = QRectF(QPointF(x, r.top() + decorationLineWidth()),
                           QPointF(x + context.widthAt(entry.position), r.bottom()));
            break;
        case UnderlineCaret: {
            double w = context.widthAt(entry.position);
            w = w < 3 ? view.spaceWidth : 3;
            caret = QRectF(QPointF(x + 1, r.bottom() - 2), QPointF(x + w, r.bottom()));
            break;
        }
        default: {
            // A line caret moves one pixel left, except at the fixed column's edge, where it would
            // land inside that column: with a column of 40, x 50 gives 49 but x 40 stays 40. A
            // rectangular range's caret starts at the very top of the line, so that carets of
            // adjacent rows join up.
            const double left = x > editor.viewStyle().fixedColumnWidth ? x - 1 : x;
            caret = QRectF(QPointF(left, entry.rectangular ? r.top() : r.top() + 1),
                           QPointF(left + view.caretWidth, r.bottom()));
            break;
        }
        }
        if (caret.right() >= r.left())
            drawCaret(shape, surface, caret, entry.inside ? Qt::DotLine : Qt::SolidLine, shape != RectangleCaret);
    }
}

// With isLine the caret is one vertical stroke as thick as the rectangle is wide, which serves
// line, block and underline carets alike; otherwise the rectangle is outlined and left unfilled. A
// caret style that is absent or sets no foreground gives black.
void LinePainter::drawCaret(int shape, Surface& surface, const QRectF& caret, int penStyle, bool isLine) const
{
    Q_UNUSED(shape);
    TextStyle* caretStyle = style("line.caret");
    const QColor colour = caretStyle && caretStyle->sets(TextStyle::Foreground) ? caretStyle->foreground(0)
                                                                                 : QColor(Qt::black);
    if (isLine) {
        const double width = std::floor(caret.width());
        if (width < 1)
            return;
        surface.setPen(colour, width, penStyle);
        // A pen spreads to both sides of its path, so the stroke runs down the middle: left 49 and
        // width 2 put it at x 50, covering 49 to 51.
        const double m = caret.left() + caret.width() / 2;
        surface.moveTo(m, caret.top());
        surface.lineTo(m, caret.bottom());
        return;
    }
    surface.setPen(colour, std::floor(decorationLineWidth()), penStyle);
    surface.drawRectangle(caret, colour, Qt::transparent);
}

void LinePainter::paintPreedit(Surface& surface, LineContext& context) const
{
    if (context.preeditSegments.empty())
        return;
    TextStyle* text = style("text.default");
    const QRectF& r = context.rect;
    const double baseline = r.top() + context.viewStyle->ascent;
    const double underlineTop = baseline + 1;
    // The underline gets at least two pixels of height: with top 0, ascent 12 and bottom 14 it
    // spans 13 to 15 instead of collapsing at 13.
    const double underlineBottom = std::max(r.bottom() - 1, baseline + 3);
    int runCode = TextStyle::Hidden;
    double runLeft = 0;
    double runRight = 0;
    for (size_t i = 0; i < context.preeditSegments.size(); ++i) {
        const PaintSegment& segment = context.preeditSegments[i];
        const double left = i == 0 && segment.left > 0 ? segment.left - 1 : segment.left;
        const QRectF cell(QPointF(left, r.top()), QPointF(segment.right, r.bottom()));
        surface.fillRectangle(cell, text->background(0));
        surface.drawTextTransparent(QRectF(QPointF(segment.left, r.top()), cell.bottomRight()), text->font(), baseline,
                                    segment.text, text->foreground(0));
        // Neighbours with the same decoration share one underline. For decorations A, A, B the
        // third segment draws A's line from the first one's left to the second one's right; the
        // call after the loop draws B's, which no later segment would end.
        if (segment.preeditDecoration != runCode) {
            drawDecorationLine(surface, QRectF(QPointF(runLeft, underlineTop), QPointF(runRight, underlineBottom)), r,
                               runCode, text->foreground(0));
            runCode = segment.preeditDecoration;
            runLeft = segment.left;
        }
        runRight = segment.right;
    }
    drawDecorationLine(surface, QRectF(QPointF(runLeft, underlineTop), QPointF(runRight, underlineBottom)), r, runCode,
                       text->foreground(0));
}

// The caret stands at the right edge of the segment that preeditCaretSegment names; a negative
// index, or one past the last segment, draws none. Unlike a line caret in paintCarets it is not
// moved a pixel left.
void LinePainter::paintPreeditCaret(Surface& surface, LineContext& context) const
{
    if (!caretBlinkVisible() || context.preeditCaretSegment < 0
        || size_t(context.preeditCaretSegment) >= context.preeditSegments.size())
        return;
    const QRectF& r = context.rect;
    const double x = context.preeditSegments[size_t(context.preeditCaretSegment)].right;
    drawCaret(LineCaret, surface, QRectF(QPointF(x, r.top() + 1), QPointF(x + context.viewStyle->caretWidth, r.bottom())),
              Qt::SolidLine, true);
}
