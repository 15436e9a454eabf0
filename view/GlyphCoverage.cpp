/*
 * Finds out how much of each pixel a glyph covers by letting QPainter draw it in white on a small
 * transparent image and reading the alpha back. font() picks the table of a font, and coverage()
 * looks the glyph up there, calling draw() on a miss. Results that cannot be blended are kept as
 * well, so such a glyph is not drawn again at each lookup. Both levels of the cache are emptied
 * whole when full.
 */
#include "view/GlyphCoverage.h"

#include <QGlyphRun>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Coverages per font before the font's table starts afresh; fonts before all tables do.
constexpr int MaximumCoverages = 4096;
constexpr size_t MaximumCoverageFonts = 32;
// Room around the font's box of a glyph: hinting and smoothing may reach a pixel past it.
constexpr int ScratchMargin = 4;

// The glyph takes bits 0 to 31, fractionX starts at bit 32 and fractionY at bit 40. Fractions of 0
// to 63 fit their eight bits, so keys cannot collide.
quint64 glyphKey(quint32 glyph, int fractionX, int fractionY)
{
    return quint64(glyph) | quint64(fractionX) << 32 | quint64(fractionY) << 40;
}

} // namespace

std::vector<GlyphCoverageCache::Font>& GlyphCoverageCache::fonts()
{
    static std::vector<Font> all;
    return all;
}

// The reference points into a vector: a later call that adds a font may move or clear the
// elements, so don't hold it across such a call.
GlyphCoverageCache::Font& GlyphCoverageCache::font(const QRawFont& font)
{
    std::vector<Font>& all = fonts();
    // Consecutive runs mostly share a font.
    static size_t last = 0;
    if (last < all.size() && all[last].font == font)
        return all[last];
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i].font == font) {
            last = i;
            return all[i];
        }
    }
    if (all.size() >= MaximumCoverageFonts)
        all.clear();
    all.push_back(Font{font, Agreement::Unproven, 0, {}});
    last = all.size() - 1;
    return all.back();
}

const GlyphCoverage& GlyphCoverageCache::coverage(Font& font, quint32 glyph, int fractionX, int fractionY)
{
    const quint64 key = glyphKey(glyph, fractionX, fractionY);
    auto found = font.glyphs.constFind(key);
    if (found != font.glyphs.constEnd())
        return found.value();
    if (font.glyphs.size() >= MaximumCoverages)
        font.glyphs.clear();
    return font.glyphs.insert(key, draw(font.font, glyph, fractionX, fractionY)).value();
}

GlyphCoverage GlyphCoverageCache::draw(const QRawFont& font, quint32 glyph, int fractionX, int fractionY)
{
    GlyphCoverage coverage;
    const QRectF bounds = font.boundingRect(glyph);
    if (!bounds.isValid() || bounds.width() > 512 || bounds.height() > 512)
        return coverage; // nothing to draw, or too large to keep: the painter draws it
    // White on transparent black: the painter's blend leaves each channel at the coverage.
    const int originX = ScratchMargin - int(std::floor(bounds.left()));
    // A top of -9.5 floors to -10, giving an origin of 14, so the ink starts near row 4.5, clear
    // of the edge.
    const int originY = ScratchMargin - int(std::floor(bounds.top()));
    // The 2 extra pixels make up for the flooring above and the pen's fraction, each of which
    // shifts the ink by less than one pixel.
    QImage scratch(int(std::ceil(bounds.width())) + 2 * ScratchMargin + 2, int(std::ceil(bounds.height())) + 2 * ScratchMargin + 2,
                   QImage::Format_ARGB32_Premultiplied);
    scratch.fill(0);
    {
        // The scope ends the painter before the image's pixels are read.
        QPainter painter(&scratch);
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        painter.setPen(Qt::white);
        QGlyphRun one;
        one.setRawFont(font);
        one.setGlyphIndexes({glyph});
        one.setPositions({QPointF(0, 0)});
        painter.drawGlyphRun(QPointF(originX + fractionX / 64.0, originY + fractionY / 64.0), one);
    }
    // The box starts inside out, so the first inked pixel sets all four sides and right stays -1
    // if there is none.
    int left = scratch.width();
    int right = -1;
    int top = scratch.height();
    int bottom = -1;
    for (int y = 0; y < scratch.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(scratch.constScanLine(y));
        for (int x = 0; x < scratch.width(); ++x) {
            const QRgb pixel = row[x];
            if (pixel == 0)
                continue;
            const int alpha = qAlpha(pixel);
            if (qRed(pixel) != alpha || qGreen(pixel) != alpha || qBlue(pixel) != alpha) {
                coverage.coloured = true;
                return coverage;
            }
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    // Set before the blank test: a blank glyph counts as blendable with width 0, for which
    // blendCoverage() returns at once.
    coverage.blendable = true;
    if (right < 0)
        return coverage; // a blank
    if (left == 0 || top == 0 || right == scratch.width() - 1 || bottom == scratch.height() - 1) {
        coverage.blendable = false; // reaching the scratch's edge, perhaps past it
        return coverage;
    }
    coverage.left = left - originX;
    coverage.top = top - originY;
    coverage.width = right - left + 1;
    coverage.height = bottom - top + 1;
    // A width of 5 gives a stride of 8, and a width of 8 stays 8. The spare columns keep the level
    // 0 assigned below.
    coverage.stride = (coverage.width + 3) & ~3;
    coverage.levels.assign(size_t(coverage.stride) * size_t(coverage.height), 0);
    for (int y = top; y <= bottom; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(scratch.constScanLine(y));
        uint8_t* level = coverage.levels.data() + size_t(y - top) * size_t(coverage.stride);
        for (int x = left; x <= right; ++x)
            *level++ = uint8_t(qAlpha(row[x]));
    }
    return coverage;
}
