#pragma once
// Glyphs of colour fonts (emoji) drawn from images kept between paints. The painter draws such a
// glyph by decoding and scaling the font's picture every time, which costs far more than the
// rest of a line; kept as an image per font and glyph, it costs one image blit. A font counts as
// a colour font when its first glyph comes out the same whatever the pen: its colours are its own.
//
// GUI thread only.

class QGlyphRun;
class QPainter;
class QPointF;

namespace ColourGlyphs {

// Draws run at origin (its baseline) from kept images when its font is a colour font; false,
// drawing nothing, for any other font.
bool draw(QPainter& painter, const QPointF& origin, const QGlyphRun& run);

} // namespace ColourGlyphs
