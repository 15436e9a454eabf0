#pragma once
// The colour of one pixel of a painted image.

#include <QColor>
#include <QImage>

inline QColor at(const QImage& image, int x, int y) { return QColor(image.pixel(x, y)); }
