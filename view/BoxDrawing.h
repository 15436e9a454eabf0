#pragma once
// Box-drawing and block characters (U+2500 to U+259F) drawn from the geometry of their cell, as
// terminals draw them: a line runs to the cell's edges, so that it joins the lines of the cells
// beside, above and below it, and a block fills exactly its part of the cell. A font's glyphs
// for them are sized for text and leave gaps between rows.

#include <QRectF>

#include <cstdint>

class QColor;
class Surface;

namespace BoxDrawing {

bool covers(uint32_t codePoint);
// Draws the character over the whole of cell (one row's height, its cells' width).
void draw(Surface& surface, const QRectF& cell, uint32_t codePoint, const QColor& colour);

} // namespace BoxDrawing
