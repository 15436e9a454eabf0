#pragma once
// Glyph coverage kept between frames: how much of each pixel a glyph covers when the raster
// painter draws it in a font at a pen position with a given fraction of a pixel. The coverage is
// read back from the painter's own drawing, so blending a colour through it with the painter's
// rounding gives the painter's pixels.
//
// GUI thread only.

#include <QHash>
#include <QRawFont>

#include <cstdint>
#include <vector>

struct GlyphCoverage
{
    // The box of covered pixels, from the whole pixel the pen position falls in.
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    // Levels per row: the width rounded up to four, the spare columns uncovered, so that
    // blending may take four pixels at a time to a row's end.
    int stride = 0;
    // False for a glyph left to the painter: one too large to keep, or coloured.
    bool blendable = false;
    // Drawn in colours of its own or per colour channel (emoji, sub-pixel text): not one level
    // per pixel, and likely the whole font is so.
    bool coloured = false;
    std::vector<uint8_t> levels; // stride × height, row by row; 255 is fully covered
};

class GlyphCoverageCache
{
public:
    // Whether glyphs blended through their coverage were found to give the painter's pixels
    // where the painter draws this font.
    enum class Agreement { Unproven, Proven, Differs };

    struct Font
    {
        QRawFont font;
        Agreement agreement = Agreement::Unproven;
        int agreeingGlyphs = 0; // glyphs compared with the painter's drawing and found equal
        QHash<quint64, GlyphCoverage> glyphs;
    };

    // The kept coverages of font, made on first use.
    static Font& font(const QRawFont& font);
    // glyph's coverage at a pen position whose fractions of a pixel are fractionX/64 and
    // fractionY/64 (each 0 to 63).
    static const GlyphCoverage& coverage(Font& font, quint32 glyph, int fractionX, int fractionY);

private:
    static GlyphCoverage draw(const QRawFont& font, quint32 glyph, int fractionX, int fractionY);
    static std::vector<Font>& fonts();
};
