#pragma once
// How many different colours an area of a picture holds: a drawn widget has many, an empty one
// a few.

#include <QImage>
#include <QRect>
#include <QSet>

inline int colourCount(const QImage& image, const QRect& area)
{
    QSet<QRgb> colours;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x)
            colours.insert(image.pixel(x, y));
    }
    return colours.size();
}
