#pragma once
// Blending an opaque colour through a glyph's coverage onto 32-bit pixels (RGB32 or premultiplied
// ARGB32), with the raster painter's rounding: each channel becomes
// colour·level/255 + pixel·(255 − level)/255, each product rounded as the painter rounds it, so
// the pixels equal those the painter draws with a solid pen.

#include "view/GlyphCoverage.h"

#include <QRect>
#include <QRgb>

#include <cstddef>

// bits: the image's first scan line, bytesPerLine apart; the coverage's first pixel lands on
// (x, y); only pixels inside clip change. colour's alpha must be 255.
void blendCoverage(unsigned char* bits, ptrdiff_t bytesPerLine, const QRect& clip, int x, int y,
                   const GlyphCoverage& coverage, QRgb colour);

// Off, blending takes at most four pixels at a time even where the processor could take eight:
// for tests to cover both ways on one machine.
void setWideBlending(bool allowed);
