#pragma once
// The images a margin marker can show: XPM text as scripts and configuration give it, and raw
// RGBA pixels. Both come from outside the program, so the parsers accept only sane sizes and
// give an empty (null) image for anything else; an empty image draws nothing.

#include <QByteArray>
#include <QImage>
#include <QList>

namespace MarkerImages {

// Largest accepted side of an XPM image and largest number of colours.
constexpr int MaxXpmSide = 1024;
constexpr int MaxXpmColours = 256;

// An XPM in its usual text form: the image lines are the double-quoted strings.
QImage fromXpmText(const QByteArray& text);
// An XPM given as its lines (header, colours, pixel rows), without quotes.
QImage fromXpmLines(const QList<QByteArray>& lines);
// width x height pixels of 4 bytes (red, green, blue, alpha); null when the bytes are fewer than
// that or a side is not positive. scale is the number of image pixels per drawn pixel.
QImage fromRgba(int width, int height, const QByteArray& pixels, double scale);

} // namespace MarkerImages
