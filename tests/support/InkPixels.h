#pragma once
// Whether text was painted in a grabbed picture, whatever the font: the pixels that stand out
// from the area's most common colour.
#include <QHash>
#include <QImage>
#include <QRect>

// The number of pixels clearly lighter or darker than the area's most common colour: glyphs on
// their background.
inline int inkPixels(const QImage& image, const QRect& area)
{
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb background = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    }
    int ink = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ink += qAbs(qGray(image.pixel(x, y)) - qGray(background)) > 80;
    return ink;
}
