#pragma once
// The picture of marks the vertical scroll bar lays over its groove: changed lines in the left
// third, matches of the find and caret-word scanners in the middle, the document's named mark
// sets on the right. Marks are drawn at most once per kind for each group of display lines that
// shares a mark's pixels, so the cost follows the groove height, not the document length.

#include <QPixmap>
#include <QSizeF>

#include <cstdint>

class DisplayLines;
class Document;
class Theme;

namespace ScrollMarks {

struct Geometry
{
    double markHeight = 0; // h
    double columnWidth = 0; // c
    int64_t group = 1;     // g: display lines per mark
};

// n display lines, a page of page lines, a groove height H and width W, at screen scale s.
Geometry geometry(double width, double height, int64_t lines, int64_t page, double scale);

// The screen scale marks are sized by: the device pixel ratio, or the primary screen's logical
// DPI / 96 when that ratio is 1. Computed once.
double screenScale();

struct Input
{
    const Document* document = nullptr;
    const DisplayLines* lines = nullptr;
    const Theme* theme = nullptr;
    double clientHeight = 0;
    int lineHeight = 1;
    double scale = 1;
};

// A transparent pixmap of size.toSize(); the marks are painted when its height is above 0.
QPixmap paint(const Input& input, const QSizeF& size);

} // namespace ScrollMarks
