// How each marker shape is drawn into a margin cell.
#include "view/ViewStyle.h"

#include "view/RectEdges.h"
#include "view/Surface.h"

#include <QFont>
#include <QImage>
#include <QRectF>

#include <algorithm>
#include <cmath>

namespace {

// Centres the image in the cell; its device pixel ratio is the number of image pixels per drawn
// pixel.
void drawImage(Surface& surface, const QRectF& cell, const QImage& image)
{
    // A null image leaves the cell as it was, not even filled with the background.
    if (image.isNull())
        return;
    // The pixel bytes are handed to the surface raw below, so they must be in RGBA order, four
    // bytes a pixel.
    const QImage rgba = image.format() == QImage::Format_RGBA8888 ? image : image.convertToFormat(QImage::Format_RGBA8888);
    // A ratio of zero or less counts as 1, which keeps the divisions below valid. A 32 pixel wide
    // image with ratio 2 is drawn 16 wide.
    const double scale = image.devicePixelRatio() > 0 ? image.devicePixelRatio() : 1.0;
    const double w = rgba.width() / scale;
    const double h = rgba.height() / scale;
    double x, y;
    if (scale == 1.0) {
        // The cast drops fractions, so the image starts on a whole pixel. An image larger than its
        // cell gets a negative offset and hangs over on both sides: width 20 in a cell of 16
        // starts 2 pixels to the left.
        x = int(cell.left() + (cell.width() - w) / 2);
        y = int(cell.top() + (cell.height() - h) / 2);
    } else {
        x = int((cell.left() + cell.right() - w) / 2);
        y = int((cell.top() + cell.bottom() - h) / 2);
    }
    // The surface draws pixels one to one: a scaled image is resampled to its drawn size first.
    QImage packed = rgba;
    if (scale != 1.0) {
        // Rounding could give a size of 0 for a tiny image, hence the minimum of one pixel.
        packed = rgba.scaled(std::max(1, int(std::lround(w))), std::max(1, int(std::lround(h))), Qt::IgnoreAspectRatio,
                             Qt::SmoothTransformation)
                     .convertToFormat(QImage::Format_RGBA8888);
        packed.setDevicePixelRatio(1.0);
    }
    // Rows must be contiguous for the surface's pixel operation.
    if (packed.bytesPerLine() != packed.width() * 4)
        packed = packed.copy();
    // The bytes belong to packed, so they are valid only until this function returns.
    surface.drawRgbaImage(QRectF(x, y, w, h), packed.width(), packed.height(), packed.constBits());
}

} // namespace

// Works out a centre and sizes from the cell, then draws by kind. A case that returns has drawn
// all it wants; one that breaks out of the switch gets the whole cell filled with the background
// colour.
void LineMarker::draw(Surface& surface, const QRectF& cell, const QFont& font, int highlight, double ascent) const
{
    const QColor& fore = colour1;
    const QColor& back = colour2;
    // Highlighting changes only what is drawn with pen. Characters and kinds 16 and 17 use fore
    // and look the same in every state.
    const QColor& pen = highlight == 1 ? colour3 : highlight == 2 ? colour4 : colour1;
    const double left = cell.left();
    const double top = cell.top();
    const double right = cell.right();
    const double bottom = cell.bottom();
    const double top1 = top + 1;
    const double bottom1 = bottom - 1;
    const double w = right - left;
    const double h = bottom1 - top1;
    // Example: a cell from (0, 0) to (16, 18) gives w 16, h 16, minDim 15, cx 7, cy 9, r 7, q 3
    // and arm 6.
    const int minDim = int(std::min(w, h)) - 1;
    const int cx = int(std::ceil(w / 2) + left - 1);
    const int cy = int(std::floor(h / 2) + top1);
    // The minimum of 2 keeps shapes visible in very small cells and arm at least 1; q may still
    // become 0.
    const int r = std::max(minDim / 2, 2);
    const int q = minDim / 4;
    const int arm = r - 1;

    auto polygon = [&](std::initializer_list<QPointF> points) {
        surface.drawPolygon(points.begin(), int(points.size()), pen, back);
    };
    auto line = [&](double x1, double y1, double x2, double y2, double width) {
        surface.setPen(pen, width, Qt::SolidLine);
        surface.moveTo(x1, y1);
        surface.lineTo(x2, y2);
    };
    const double lineWidth = highlight == 1 || highlight == 2 ? 2 : 1;

    // Kinds from 10000 on carry a UTF-16 unit: 10065 draws "A". One unit is all that fits, so
    // characters needing a surrogate pair cannot be given.
    if (kind >= 10000) {
        const QString character = QString(QChar(char16_t(std::min(kind - 10000, 0xFFFF))));
        const double c = surface.textWidth(font, character);
        // A character wider than the cell starts at its left edge and is cut at the right one.
        const double left1 = left + std::max(0, int((w - c) / 2));
        const double width = std::min(c, right - left1);
        surface.drawTextClipped(edges(left1, top1, left1 + width, bottom1), font, top + ascent, character, fore, back);
        return;
    }
    switch (kind) {
    // These kinds draw nothing; without their own return they would reach the fill at the end.
    case 0:
    case 15:
    case 21:
    case 22:
        return;
    case 1:
        surface.drawEllipse(edges(cx - r, cy - r, cx + r, cy + r), pen, back);
        return;
    case 2:
        surface.drawRoundRectangle(edges(left + 1, top1, right - 1, bottom1), pen, back);
        return;
    case 3:
        polygon({QPointF(cx - q, cy - r), QPointF(cx - q, cy + r), QPointF(cx + r - q, cy)});
        return;
    case 4:
        surface.drawRectangle(edges(left + 1, top1 + 2, right - 1, bottom1 - 2), pen, back);
        return;
    case 5:
        polygon({QPointF(cx, cy + r), QPointF(cx + r, cy), QPointF(cx, cy - r), QPointF(cx, cy - q),
                 QPointF(cx - q, cy - q), QPointF(cx - q, cy + q), QPointF(cx, cy + q), QPointF(cx, cy + r)});
        return;
    case 6:
        polygon({QPointF(cx - r, cy - q), QPointF(cx + r, cy - q), QPointF(cx, cy + r - q)});
        return;
    case 7:
        polygon({QPointF(cx - r, cy + q), QPointF(cx + r, cy + q), QPointF(cx, cy + q - r)});
        return;
    case 8:
        // The bar spans the same arms as the cross of kind 9, so the two line up.
        polygon({QPointF(cx - arm, cy - 1), QPointF(cx + arm, cy - 1), QPointF(cx + arm, cy + 1),
                 QPointF(cx - arm, cy + 1)});
        return;
    case 9:
        polygon({QPointF(cx - arm, cy - 1), QPointF(cx - 1, cy - 1), QPointF(cx - 1, cy - arm),
                 QPointF(cx + 1, cy - arm), QPointF(cx + 1, cy - 1), QPointF(cx + arm, cy - 1),
                 QPointF(cx + arm, cy + 1), QPointF(cx + 1, cy + 1), QPointF(cx + 1, cy + arm),
                 QPointF(cx - 1, cy + arm), QPointF(cx - 1, cy + 1), QPointF(cx - arm, cy + 1)});
        return;
    case 10:
        // Kinds 10 and 11 run to the cell's real edge, not to top1 or bottom1, so that lines in
        // cells stacked above each other meet.
        line(cx, top, cx, cy, lineWidth);
        return;
    case 11:
        line(cx, cy, cx, bottom, lineWidth);
        return;
    case 12:
        line(cx, cy, right - 2, cy, lineWidth);
        return;
    case 13:
        // The extra pixel makes the side odd, 2r + 1, so the one pixel bar at cy has equal space
        // above and below.
        surface.drawRectangle(edges(cx - r, cy - r, cx + r + 1, cy + r + 1), pen, back);
        surface.fillRectangle(edges(cx - r + 2, cy, cx + r - 1, cy + 1), pen);
        return;
    case 14:
        // The same box as kind 13 with colours swapped: filled with pen, its cross cut in the
        // background colour.
        surface.drawRectangle(edges(cx - r, cy - r, cx + r + 1, cy + r + 1), pen, pen);
        surface.fillRectangle(edges(cx, cy - r + 2, cx + 1, cy + r - 1), back);
        surface.fillRectangle(edges(cx - r + 2, cy, cx + r - 1, cy + 1), back);
        return;
    case 16:
        // Three 2 by 2 dots, 5 pixels apart, at fixed offsets that do not grow with the cell.
        for (const int x : {cx - 6, cx - 1, cx + 4})
            surface.fillRectangle(edges(x, bottom1 - 4, x + 2, bottom1 - 2), fore);
        return;
    case 17:
        surface.setPen(fore, 1, Qt::SolidLine);
        for (const int x : {cx - 2, cx + 2, cx + 6}) {
            surface.moveTo(x, cy);
            surface.lineTo(x - arm, cy - arm);
            surface.moveTo(x, cy);
            surface.lineTo(x - arm, cy + arm);
        }
        return;
    case 18:
    case 23:
        // Without an image the cell is filled below.
        if (image) {
            drawImage(surface, cell, *image);
            return;
        }
        break;
    case 20:
        surface.fillRectangle(edges(left, top, left + 4, bottom), back);
        return;
    case 24: {
        // With minDim 15, t is 5: a band 10 high whose right end is notched 5 pixels deep.
        const int t = minDim / 3;
        polygon({QPointF(left, cy - t), QPointF(right - 3, cy - t), QPointF(right - 3 - t, cy),
                 QPointF(right - 3, cy + t), QPointF(left, cy + t)});
        return;
    }
    default:
        break;
    }
    surface.fillRectangle(cell, back);
}
