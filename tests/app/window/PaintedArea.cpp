/*
 * Unites one-pixel rectangles of the non-black pixels, so an all-black or empty picture gives a
 * null QRect.
 */
#include "PaintedArea.h"

QRect paintedArea(const QImage& screen)
{
    const QImage image = screen.convertToFormat(QImage::Format_RGB32);
    QRect area;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // The mask drops the alpha byte, which Format_RGB32 holds at 0xFF even for black.
            if ((line[x] & 0xFFFFFF) != 0)
                area |= QRect(x, y, 1, 1);
        }
    }
    return area;
}
