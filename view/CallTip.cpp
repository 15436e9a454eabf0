/*
 * Sizes, paints and hit-tests a popup of one or more text lines that can hold arrows, tabs and a
 * highlighted range. A single layout walk serves both measuring and painting: start() runs it
 * without a Drawing to get the popup's rectangle, and paint() runs it again with one. Both passes
 * also record where the arrows lie, and clickAt() looks a point up in those rectangles, so it
 * answers for the latest pass.
 */
#include "view/CallTip.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <vector>

namespace {

// Later special bytes of a chunk stay inside its text segments.
constexpr int MaxSegmentBoundaries = 10;

// A tab counts only when tabSize is at least 1, which also keeps the modulo in chunk() from
// dividing by zero.
bool isSpecial(char byte, int tabSize) { return byte == 1 || byte == 2 || (byte == '\t' && tabSize >= 1); }

} // namespace

// What a painting pass needs; a null pointer to it means measure only. It holds references, so it
// must not outlive the paint() call that builds it.
struct CallTip::Drawing
{
    QPainter& painter;
    const Colours& colours;
    double ascent;
};

QRectF CallTip::start(int64_t caret, const QPointF& at, double viewLineHeight, const QString& tipText,
                      const QFont& tipFont)
{
    clickPlace = 0;
    text = tipText;
    utf8 = tipText.toUtf8();
    highlightStart = highlightEnd = 0;
    active = true;
    position = caret;
    point = at;
    font = tipFont;
    upArrowRect = downArrowRect = QRectF();
    // Must be set before measuring: chunk() moves it past the last arrow, and the left edge below
    // is then shifted so that the text after the arrows, not the popup's border, lines up with the
    // given point.
    textOffset = inset;
    windowRect = QRectF();

    lineHeight = std::max(1, int(QFontMetricsF(font).height()));
    // The measured x already includes the inset on the left; this adds the one on the right.
    const double width = measureContents() + inset;
    const int lines = 1 + int(utf8.count('\n'));
    const double height = lines * lineHeight + 2 * borderHeight;
    const double left = at.x() - textOffset;
    double top;
    if (above)
        top = at.y() - verticalOffset - height;
    else
        top = at.y() + verticalOffset + viewLineHeight;
    return QRectF(left, top, width, height);
}

double CallTip::measureContents() { return layout(nullptr); }

void CallTip::measureChunk(int& x, int start, int end, double top, double bottom)
{
    chunk(x, start, end, top, bottom, nullptr, false);
}

double CallTip::layout(Drawing* drawing)
{
    const QRectF client = windowRect.isEmpty() ? QRectF(0, 0, 1000, 1000) : windowRect.adjusted(0, 0, 1, 1);
    double widest = 0;
    double top = client.top();
    int lineStart = 0;
    // With <= a text that ends in a newline still gets its last, empty line, matching the line
    // count in start().
    while (lineStart <= utf8.size()) {
        int lineEnd = utf8.indexOf('\n', lineStart);
        if (lineEnd < 0)
            lineEnd = utf8.size();
        int x = inset;
        // Clamping cuts the highlight to this line: a highlight of 3 to 8 on a line of 5 to 10
        // gives 5 to 8. On a line it misses, both ends coincide and the middle chunk is empty.
        const int hs = std::clamp(highlightStart, lineStart, lineEnd);
        const int he = std::clamp(highlightEnd, hs, lineEnd);
        chunk(x, lineStart, hs, top, top + lineHeight, drawing, false);
        chunk(x, hs, he, top, top + lineHeight, drawing, true);
        chunk(x, he, lineEnd, top, top + lineHeight, drawing, false);
        widest = std::max(widest, double(x));
        top += lineHeight;
        lineStart = lineEnd + 1;
    }
    return widest;
}

void CallTip::chunk(int& x, int start, int end, double top, double bottom, Drawing* drawing, bool highlighted)
{
    if (start >= end)
        return;
    std::vector<int> bounds{start};
    int taken = 0;
    // Gives each special byte a segment of its own: "ab", an arrow byte and "c" yield the bounds
    // 0, 2, 3, 4. A special byte right after another finds its start already there and adds only
    // its end.
    for (int i = start; i < end && taken < MaxSegmentBoundaries; ++i) {
        if (!isSpecial(utf8[i], tabSize))
            continue;
        if (bounds.back() != i) {
            bounds.push_back(i);
            ++taken;
        }
        if (taken < MaxSegmentBoundaries && i + 1 < end) {
            bounds.push_back(i + 1);
            ++taken;
        }
    }
    if (bounds.back() != end)
        bounds.push_back(end);

    QFont drawFont = font;
    if (drawing && highlighted && drawing->colours.boldHighlight)
        drawFont.setBold(true);
    const QFontMetricsF metrics(drawFont);
    for (size_t s = 0; s + 1 < bounds.size(); ++s) {
        const int a = bounds[s];
        const int b = bounds[s + 1];
        const char byte = utf8[a];
        if (b - a == 1 && (byte == 1 || byte == 2)) {
            const QRectF arrow(QPointF(x, top), QPointF(x + arrowWidth, bottom));
            (byte == 1 ? upArrowRect : downArrowRect) = arrow;
            if (drawing) {
                // A filled triangle, pointing up or down, centred in the arrow's box.
                const double cx = arrow.center().x();
                const double half = std::max(2.0, std::min(arrow.width(), arrow.height()) / 2 - 3);
                const double cy = arrow.center().y();
                QPolygonF triangle;
                if (byte == 1)
                    triangle << QPointF(cx - half, cy + half / 2) << QPointF(cx + half, cy + half / 2)
                             << QPointF(cx, cy - half / 2 - 1);
                else
                    triangle << QPointF(cx - half, cy - half / 2) << QPointF(cx + half, cy - half / 2)
                             << QPointF(cx, cy + half / 2 + 1);
                drawing->painter.setPen(Qt::NoPen);
                drawing->painter.setBrush(drawing->colours.text);
                drawing->painter.drawPolygon(triangle);
            }
            x += arrowWidth;
            textOffset = x;
        } else if (b - a == 1 && byte == '\t' && tabSize >= 1) {
            // Moves to the next tab stop, counted from the inset and always past x: with inset 5
            // and tabSize 40, both 5 and 20 go to 45.
            x = x + tabSize - ((x + tabSize - inset) % tabSize);
        } else {
            const QString piece = QString::fromUtf8(utf8.constData() + a, b - a);
            if (drawing) {
                drawing->painter.setFont(drawFont);
                drawing->painter.setPen(highlighted ? drawing->colours.highlight : drawing->colours.text);
                drawing->painter.drawText(QPointF(x, top + drawing->ascent), piece);
            }
            x = int(x + metrics.horizontalAdvance(piece));
        }
    }
}

void CallTip::paint(QPainter& painter, const QSizeF& size, const Colours& colours)
{
    windowRect = QRectF(QPointF(0, 0), size);
    painter.fillRect(windowRect, colours.background);
    Drawing drawing{painter, colours, QFontMetricsF(font).ascent()};
    layout(&drawing);
}

int CallTip::clickAt(const QPointF& at)
{
    // Empty rectangles contain no point, so a tip without arrows gives 0.
    clickPlace = upArrowRect.contains(at) ? 1 : downArrowRect.contains(at) ? 2 : 0;
    return clickPlace;
}
