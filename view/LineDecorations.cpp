// Decorations of styled ranges on one display line, outlines of ranges that span display lines,
// and the painting layers refilled for every painted line.
#include "view/LinePainter.h"

#include "theme/TextStyle.h"
#include "theme/Theme.h"
#include "theme/ThemeIcons.h"
#include "document/Document.h"
#include "document/HighlightLayers.h"
#include "document/MarkScanner.h"
#include "document/RunStyles.h"
#include "editor/Editor.h"
#include "editor/PairHighlight.h"
#include "editor/SearchScope.h"
#include "view/BidiLine.h"
#include "view/DisplayLines.h"
#include "view/LineContext.h"
#include "view/Surface.h"
#include "view/ViewStyle.h"

#include <QPointF>

#include <algorithm>
#include <cmath>

namespace {

// Callers pass the low six bits of a layer value, up to 63; paintDecoration drops codes above this
// bound.
constexpr int LastDecorationCode = 18;

// A plain range test: it relies on Box being the lowest and DottedBox the highest of a contiguous
// block of box codes.
bool isBoxKind(int code) { return code >= TextStyle::Box && code <= TextStyle::DottedBox; }

double screenScale()
{
    // Asked for on the first call and kept for the life of the process.
    static const double scale = displayScaleFactor();
    return scale;
}

// One side of an outline where it continues from the neighbouring line whose part spans
// [other left, other right): the x of the outer point (at the line edge) and of the inner point.
void leftJoin(double left, double otherLeft, double i, double& outer, double& inner)
{
    // With i = 1, left 10 and otherLeft 30 give outer 29 and inner 28; seen from the other line,
    // left 30 and otherLeft 10 give outer 29 too, so both outlines meet at x 29 on the shared
    // edge. When the two sides are less than 2 * i apart there is no room for that step, and the
    // point moves just i inwards.
    if (left < otherLeft) {
        if (left + i > otherLeft - i) {
            outer = left + i;
            inner = left;
        } else {
            outer = otherLeft - i;
            inner = otherLeft - 2 * i;
        }
    } else if (left > otherLeft) {
        outer = left - i;
        inner = left;
    } else {
        outer = inner = left;
    }
}

// The mirror of leftJoin: right 50 against otherRight 30 with i = 1 gives outer 31 and inner 32,
// and the other line also computes outer 31. The std::min keeps inner from passing right when the
// two ends nearly coincide.
void rightJoin(double right, double otherRight, double i, double& outer, double& inner)
{
    if (right > otherRight) {
        outer = std::min(otherRight + i, right - i);
        inner = outer + i;
    } else if (right < otherRight) {
        outer = right + i;
        inner = right;
    } else {
        outer = inner = right;
    }
}

} // namespace

// The width grows or shrinks with the logarithm of the zoom, from a base of half the display scale
// but at least 1. At scale 1, zoom 0 gives 1, zoom 10 gives 1 + 1 = 2, and zoom -10 gives 1 - 1 =
// 0, which the lower bound raises to 0.01.
double LinePainter::decorationLineWidth(int zoom)
{
    const double s = screenScale();
    const double z = std::abs(double(zoom));
    // The logarithm of 0 is minus infinity, so zooms from -1 to 1 count as no change.
    const double g = z >= 2 ? std::log10(z) : 0;
    const double w = (zoom > 0 ? g : -g) + std::max(s / 2, 1.0);
    return std::max(w, 0.01);
}

// Without a theme the zoom counts as 0, which leaves the base width.
double LinePainter::decorationLineWidth() const
{
    const Theme* theme = m_editor->viewStyle().theme();
    return decorationLineWidth(theme ? theme->zoom() : 0);
}

// d is the band below the baseline that holds the decoration, r the rectangle of the whole line.
// Codes 10 and 12 take their vertical place from r, the others from d.
void LinePainter::drawDecorationLine(Surface& surface, const QRectF& d, const QRectF& r, int code,
                                     const QColor& colour) const
{
    if (d.width() <= 0 || d.height() <= 0 || code <= 1)
        return;
    const double base = decorationLineWidth();
    const double p = code == 4 || code == 10 ? base + 1 : base;
    int penStyle = Qt::SolidLine;
    switch (code) {
    case 6: penStyle = Qt::DotLine; break;
    case 7: penStyle = Qt::DashLine; break;
    case 8: penStyle = Qt::DashDotLine; break;
    case 9: penStyle = Qt::DashDotDotLine; break;
    default: break;
    }
    surface.setPen(colour, p, penStyle);
    // Codes above 12 have no shape here: they leave the pen set and draw nothing.
    if (code > 12)
        return;
    const double m = (d.top() + d.bottom()) / 2;
    const double y = std::floor(m);
    switch (code) {
    case 3:
        // Two parallel lines, one pen width above and one below the middle of the band, so their
        // centres lie 2 * p apart.
        surface.moveTo(d.left(), y - p);
        surface.lineTo(d.right(), y - p);
        surface.moveTo(d.left(), y + p);
        surface.lineTo(d.right(), y + p);
        break;
    case 10: {
        const double middle = std::floor((r.top() + r.bottom()) / 2);
        surface.moveTo(d.left(), middle);
        surface.lineTo(d.right(), middle);
        break;
    }
    case 11: {
        const double h = (d.bottom() - d.top()) / 2;
        surface.moveTo(d.left(), m);
        // A sine wave sampled every 1.1 units. A full period takes 2 * h samples: for a band 8
        // high, h is 4, so a wave is 8 samples or 8.8 units long and swings 1.8 to either side of
        // m. The height check at the top keeps h above 0, so the division holds.
        for (int n = 1;; ++n) {
            const double x = d.left() + 1.1 * (n - 1);
            if (x >= d.right())
                break;
            surface.lineTo(x, m + 0.45 * h * std::sin(M_PI * n / h));
        }
        break;
    }
    case 12:
        // Takes the top and bottom of the line, not of the band, so the background reaches behind
        // the text as well.
        surface.drawCornerRectangle(QRectF(QPointF(d.left(), r.top()), QPointF(d.right(), r.bottom())), 0, colour,
                                    colour);
        break;
    default:
        surface.moveTo(d.left(), y);
        surface.lineTo(d.right(), y);
        break;
    }
}

// Draws one range on this line in one of two phases: phase 0 draws the line decorations in the
// outline colour, phase 1 the boxes and the background decoration, which use the fill colour. A
// caller that wants every kind has to run both phases.
void LinePainter::paintDecoration(LineContext& context, const SelectionRange& range, int code, const QColor& outline,
                                  const QColor& fill, int phase) const
{
    // Layers filled through messages may carry any six-bit code: unknown ones draw nothing.
    if (code <= TextStyle::Hidden || code > LastDecorationCode || code == TextStyle::LineBackground
        || code == TextStyle::LineEndingBackground)
        return;
    // The test takes the ends of the whole range, not of its part on this line, so a hit drops the
    // decoration on every line the range touches.
    if (m_lines->hiddenRunBetween(range.Start().position, range.End().position))
        return;
    if (isBoxKind(code)) {
        if (phase == 1)
            drawRangeOutline(context, range, code, outline, fill);
        return;
    }
    const SelectionRange part = context.clipRangeToLine(range);
    if (part.Empty())
        return;
    const bool virtualSpace = range.IsRectangle();
    const QRectF& r = context.rect;
    const double ascent = context.viewStyle->ascent;
    const double top = r.top() + ascent + 1;
    // At least 2 units below top, so that drawDecorationLine does not reject the band as empty. In
    // a line from 0 to 20 with ascent 15 the band is 16 to 19; with ascent 18 it is 19 to 21, one
    // unit past the line.
    const double bottom = std::max(r.bottom() - 1, r.top() + ascent + 3);
    const auto draw = [&](double left, double right) {
        const QRectF d(QPointF(left, top), QPointF(right, bottom));
        if (code == TextStyle::BackgroundDecoration) {
            if (phase == 1)
                drawDecorationLine(*context.surface, d, r, code, fill);
        } else if (phase == 0) {
            drawDecorationLine(*context.surface, d, r, code, outline);
        }
    };
    if (context.bidi && !virtualSpace) {
        // The caret places of a range's ends need not bound its text in a line of both
        // directions: each piece its characters fill is decorated.
        for (const auto& [left, right] : context.bidi->spans(part.Start().position, part.End().position))
            draw(context.originX + left, context.originX + right);
        return;
    }
    draw(context.xOfPosition(part.Start(), virtualSpace), context.xOfPosition(part.End(), virtualSpace));
}

// Draws the part of a box that lies on this line as a polygon of 16 points: 0 to 7 run down the
// left side, 8 to 15 back up the right side. Points 0, 1, 14 and 15 form the top joint, 6 to 9 the
// bottom one. Where the range goes on into a neighbouring line, that line is measured too, so that
// both parts meet on the shared edge.
void LinePainter::drawRangeOutline(LineContext& context, const SelectionRange& range, int kind,
                                   const QColor& outline, const QColor& fill) const
{
    SelectionRange part = context.clipRangeToLine(range);
    if (part.Empty())
        return;
    const double i = m_inset;
    const double sp = context.viewStyle->spaceWidth;
    const bool virtualSpace = range.IsRectangle();
    const QRectF& r = context.rect;
    if (context.bidi && !virtualSpace) {
        // The text of a logical range lies in as many pieces of the line as the bidirectional
        // order cut it into: each is filled as it is shown.
        for (const auto& [left, right] : context.bidi->spans(part.Start().position, part.End().position))
            context.surface->drawRectangle(QRectF(QPointF(context.originX + left, r.top()),
                                                  QPointF(context.originX + right, r.bottom())),
                                           outline, fill);
        // The selected line end has no glyph of its own, so it shows as a strip one space wide
        // after the text. The last line has no line end to show.
        if (part.End().position == context.nextLineStart && !context.isLastLine()) {
            const double end = context.originX + context.bidi->width();
            context.surface->drawRectangle(QRectF(QPointF(end, r.top()), QPointF(end + sp, r.bottom())), outline, fill);
        }
        return;
    }
    const int64_t line = context.line;
    SelectionPosition partEnd = part.End();
    if (context.hexView && partEnd.position == context.lineEnd && partEnd.position != context.lineStart)
        partEnd.lineEndFlag = true;

    // Strictly less: a range that begins exactly at the line start gets a closed top.
    bool fromAbove = range.Start().position < context.lineStart;
    double pl = -1;
    double pr = -1;
    if (fromAbove && line > 0) {
        // Gets this line's rectangle, which does no harm because just the x extents are read from
        // it.
        LineContext above(m_editor, context.surface, line - 1, r);
        const SelectionRange previous = above.clipRangeToLine(range);
        if (!previous.Empty()) {
            pl = above.xOfPosition(previous.Start(), virtualSpace) + i;
            pr = above.xOfPosition(previous.End(), virtualSpace) - i;
            if (previous.End().position == above.nextLineStart && !previous.End().lineEndFlag)
                pr += sp;
        }
    }
    const double left = context.xOfPosition(part.Start(), virtualSpace) + i;
    if (left > r.right())
        return;
    double right = context.xOfPosition(partEnd, virtualSpace) - i;
    // Makes room for the selected line end. On an empty line at x 0 with inset 1 and a space 8
    // wide, left is 1 and right is 7; without this, right would be -1.
    if (!context.hexView && partEnd.position == context.nextLineStart && !partEnd.lineEndFlag && !context.isLastLine())
        right += sp;
    // A part that ends left of the painted area still matters when the part above begins inside or
    // right of it: the connector between them crosses the visible stretch.
    if (right < r.left() && !(fromAbove && pl >= r.left()))
        return;
    bool toBelow = false;
    double nl = -1;
    double nr = -1;
    if (range.End().position > context.nextLineStart && !context.isLastLine()) {
        LineContext below(m_editor, context.surface, line + 1, r);
        const SelectionRange next = below.clipRangeToLine(range);
        if (!next.Empty()) {
            // Set just when the part below has been measured, unlike fromAbove. The bottom joint
            // can therefore use nl and nr without testing for -1.
            toBelow = true;
            nl = below.xOfPosition(next.Start(), virtualSpace) + i;
            nr = below.xOfPosition(next.End(), virtualSpace) - i;
            if (next.End().position == below.nextLineStart && !next.End().lineEndFlag && !below.isLastLine())
                nr += sp;
        }
    }
    const double top = r.top() + i;
    double bottom = r.bottom() - i;
    if (bottom <= top)
        bottom = r.bottom();
    const double mid = (left + right) / 2;
    // A round box has its corners cut diagonally by c. With a pen width of 1, c is 2, and a box at
    // most 4 wide or high falls back to square corners because two cuts would not fit.
    double c = kind == TextStyle::RoundBox ? decorationLineWidth() + 1 : 0;
    if (2 * c >= right - left || 2 * c >= bottom - top)
        c = 0;

    QPointF p[16];
    p[2] = QPointF(left + c, top);
    p[3] = QPointF(left, top + c);
    p[4] = QPointF(left, bottom - c);
    p[5] = QPointF(left + c, bottom);
    p[10] = QPointF(right - c, bottom);
    p[11] = QPointF(right, bottom - c);
    p[12] = QPointF(right, top + c);
    p[13] = QPointF(right - c, top);
    bool connector = false;
    double connectorFrom = 0;
    double connectorTo = 0;
    if (!fromAbove) {
        // A closed top: the four joint points fall together in the middle of the top edge, where
        // the two strokes of the outline meet.
        p[0] = p[1] = p[14] = p[15] = QPointF(mid, top);
    } else if (right <= pl) {
        // This part lies wholly left of the one above, so they share no stretch of the edge. With
        // i = 1, right 20 and pl 60, a short tail rises from the right end to (20, r.top()) and
        // the connector runs from there to x 60.
        p[15] = p[0] = QPointF(right, r.top());
        p[1] = QPointF(right - i, top);
        p[14] = QPointF(right, top);
        connector = true;
        connectorFrom = right;
        connectorTo = pl;
    } else if (pr >= 0 && left >= pr) {
        p[15] = p[0] = QPointF(left, r.top());
        p[1] = QPointF(left, top);
        p[14] = QPointF(left + i, top);
        connector = true;
        connectorFrom = left;
        connectorTo = pr;
    } else {
        double outer = left;
        double inner = left;
        if (pl >= 0)
            leftJoin(left, pl, i, outer, inner);
        p[0] = QPointF(outer, r.top());
        p[1] = QPointF(inner, top);
        outer = inner = right;
        if (pr >= 0)
            rightJoin(right, pr, i, outer, inner);
        p[15] = QPointF(outer, r.top());
        p[14] = QPointF(inner, top);
    }
    if (fromAbove) {
        // Where the side runs straight into the joint, the corner point moves back onto the side,
        // which undoes the round cut there. The exact comparison holds because the joint stores
        // left or right itself in those cases.
        if (p[1].x() == left)
            p[2].setX(left);
        if (p[14].x() == right)
            p[13].setX(right);
    }
    if (!toBelow) {
        p[6] = p[7] = p[8] = p[9] = QPointF(mid, bottom);
    } else {
        // No connector is recorded for the bottom: the line below draws it along its own top edge
        // when it is painted.
        if (right <= nl) {
            p[7] = p[8] = QPointF(right, r.bottom());
            p[6] = QPointF(right - i, bottom);
            p[9] = QPointF(right, bottom);
        } else if (left >= nr) {
            p[7] = p[8] = QPointF(left, r.bottom());
            p[6] = QPointF(left, bottom);
            p[9] = QPointF(left + i, bottom);
        } else {
            double outer = left;
            double inner = left;
            leftJoin(left, nl, i, outer, inner);
            p[7] = QPointF(outer, r.bottom());
            p[6] = QPointF(inner, bottom);
            rightJoin(right, nr, i, outer, inner);
            p[8] = QPointF(outer, r.bottom());
            p[9] = QPointF(inner, bottom);
        }
        if (p[6].x() == left)
            p[5].setX(left);
        if (p[9].x() == right)
            p[10].setX(right);
    }
    Surface& surface = *context.surface;
    // The fill goes first and without a visible pen, because stroking the closed polygon would
    // also draw the edges shared with the neighbouring lines.
    surface.drawPolygon(p, 16, Qt::transparent, fill);
    // A fully transparent outline colour falls back to the fill colour.
    const QColor pen = outline.alpha() == 0 ? fill : outline;
    const int penStyle = kind == TextStyle::DashedBox ? Qt::DashLine : kind == TextStyle::DottedBox ? Qt::DotLine
                                                                                                    : Qt::SolidLine;
    surface.setPen(pen, decorationLineWidth(), penStyle);
    if (connector && connectorFrom != connectorTo) {
        const QPointF joint[2] = {QPointF(connectorFrom, r.top()), QPointF(connectorTo, r.top())};
        surface.drawPolyline(joint, 2);
    }
    // Two open strokes leave the gaps between points 7 and 8 and between 15 and 0 undrawn, so a
    // range over several lines looks like one shape. On a closed end the two points coincide and
    // no gap shows.
    surface.drawPolyline(p, 8);
    surface.drawPolyline(p + 8, 8);
}

// Paints the runs of the highlight layers between the line's edges, in the layers' own order. The
// fill methods below have to run first for the same line, since they replace the contents of the
// layers read here.
void LinePainter::paintLayerDecorations(LineContext& context, int phase) const
{
    HighlightLayers* layers = m_document->highlights.get();
    if (!layers)
        return;
    const HighlightLayers::Layer* styleLayer = layers->FindLayer("Style");
    uint32_t t = 0;
    for (HighlightLayers::Layer* layer : layers->Order()) {
        const int64_t last = layer->RunFromPosition(context.rightEdge.position);
        for (int64_t run = layer->RunFromPosition(context.leftEdge.position); run <= last && run < layer->Runs();
             ++run) {
            const int64_t start = layer->RunStart(int(run));
            const uint32_t value = layer->ValueAt(start);
            // Zero marks a stretch without decoration.
            if (value == 0)
                continue;
            const QByteArray name = layers->StyleNameOf(value);
            if (name.isEmpty())
                continue;
            TextStyle* runStyle = style(name.constData());
            const int64_t end = layer->RunEnd(int(run));
            if (layer == styleLayer) {
                const StyleData& data = runStyle->data();
                // A style without decoration colours of its own counts its text colours instead.
                // The hash, which reads document text, is worth computing just when there are at
                // least two colours to choose from.
                const int fore = data.decorationForeground.isEmpty() ? data.foreground.size()
                                                                     : data.decorationForeground.size();
                const int back = data.decorationBackground.isEmpty() ? data.background.size()
                                                                     : data.decorationBackground.size();
                if (fore >= 2 || back >= 2)
                    t = tokenHash(*m_document, start, end);
            }
            const SelectionRange range(start, end);
            // The low six bits of the value are the decoration code, while the whole value was the
            // key to the style name. Masking the hash with 0x7FFFFFFF keeps the colour index from
            // turning negative as an int.
            paintDecoration(context, range, int(value & 0x3F), runStyle->decorationForeground(int(t & 0x7FFFFFFF)),
                            runStyle->decorationBackground(int(t & 0x7FFFFFFF)), phase);
        }
    }
}

void LinePainter::fillPairLayer(LineContext& context) const
{
    // Removed before any early return, so that pairs of an earlier paint do not linger.
    m_document->RemoveLayer("Pair");
    const PairHighlight& pair = m_editor->pairHighlight();
    if (pair.ranges.empty())
        return;
    TextStyle* pairStyle = style(pair.styleName);
    const int code = pairStyle->decorationStyle();
    if (code == 0)
        return;
    for (const PairHighlight::Range& range : pair.ranges) {
        if (range.end < context.leftEdge.position)
            continue;
        // Leaving the loop here relies on the pair ranges being sorted by start.
        if (range.start > context.rightEdge.position)
            break;
        m_document->FillHighlightLayer("Pair", range.start, range.end - range.start, uint32_t(code),
                                       pair.styleName, false, QByteArray());
    }
}

void LinePainter::fillHotSpotLayer(LineContext& context) const
{
    Q_UNUSED(context);
    m_document->RemoveLayer("HotSpot");
    // A start of -1 means that there is no hot spot.
    if (m_editor->hotSpotStart() == -1)
        return;
    const int code = style("text.hotSpot")->decorationStyle();
    if (code == 0)
        return;
    // Filled over its whole extent, not cut to the painted line; paintDecoration clips it later.
    m_document->FillHighlightLayer("HotSpot", m_editor->hotSpotStart(), m_editor->hotSpotEnd() - m_editor->hotSpotStart(),
                                   uint32_t(code), "text.hotSpot", false, QByteArray());
}

// Rebuilds three layers from the document's scanners. The index ties together layer name, style
// name and scanner, so the two arrays and the scanner list must keep the same order.
void LinePainter::fillMarkLayers(LineContext& context) const
{
    static const char* const layerNames[] = {"Caret", "Mark", "Find"};
    static const char* const styleNames[] = {"grep.mark", "grep.match", "grep.match"};
    for (int index = 0; index < 3; ++index) {
        m_document->RemoveLayer(layerNames[index]);
        // Skipped after the removal above, so the hex view also clears what the text view left in
        // this layer.
        if (index == 0 && context.hexView)
            continue;
        if (size_t(index) >= m_document->scanners.size() || !m_document->scanners[size_t(index)])
            continue;
        const int code = style(styleNames[index])->decorationStyle();
        Uint8RunStyles marks;
        m_document->scanners[size_t(index)]->CopyMarks(context.leftEdge.position, context.rightEdge.position, marks);
        const SearchScope* scope = index == 2 ? m_editor->searchScope() : nullptr;
        const bool scoped = scope && !scope->ranges.empty();
        size_t cursor = 0;
        const int64_t last = marks.RunFromPosition(context.rightEdge.position);
        for (int64_t run = marks.RunFromPosition(context.leftEdge.position); run <= last && run < marks.Runs(); ++run) {
            const int64_t start = marks.RunStart(int(run));
            const int64_t end = marks.RunEnd(int(run));
            // A run counts as marked when one of its low four bits is set.
            if ((marks.ValueAt(start) & 0x0F) == 0)
                continue;
            if (scoped) {
                // Keeps a mark just when one scope range holds it whole. With ranges 10 to 20 and
                // 30 to 40, a mark 15 to 18 stays, while 18 to 32 moves the cursor to the second
                // range, which starts too late. The cursor never goes back, which needs both marks
                // and ranges in ascending order.
                while (cursor < scope->ranges.size() && scope->ranges[cursor].End().position < end)
                    ++cursor;
                if (cursor >= scope->ranges.size() || scope->ranges[cursor].Start().position > start)
                    continue;
            }
            m_document->FillHighlightLayer(layerNames[index], start, end - start, uint32_t(code), styleNames[index],
                                           false, QByteArray());
        }
    }
}

// Turns the lexer's style runs between the line's edges into the "Style" layer, the one layer for
// which paintLayerDecorations hashes the text to pick among several colours.
void LinePainter::fillStyleLayer(LineContext& context) const
{
    m_document->RemoveLayer("Style");
    if (!m_document->HasLexer())
        return;
    Theme* theme = m_editor->viewStyle().theme();
    const int32_t last = m_document->StyleRunFromPosition(context.rightEdge.position);
    for (int32_t run = m_document->StyleRunFromPosition(context.leftEdge.position); run <= last; ++run) {
        const int64_t start = m_document->StyleRunStart(run);
        const int64_t end = m_document->StyleRunEnd(run);
        if (end <= start)
            continue;
        TextStyle* runStyle = m_editor->viewStyle().StyleAt(start);
        if (!runStyle || runStyle->decorationStyle() == 0)
            continue;
        // The layer stores a style by name, but StyleAt yields the object, so the name is found by
        // comparing pointers. A style that is not in the theme's list goes under the default name.
        QByteArray name = Theme::kDefaultStyleName;
        for (const auto& entry : theme->styles()) {
            if (entry.second.get() == runStyle) {
                name = QByteArray::fromStdString(entry.first);
                break;
            }
        }
        m_document->FillHighlightLayer("Style", start, end - start, runStyle->decorationStyle(), name, false,
                                       QByteArray());
    }
}
