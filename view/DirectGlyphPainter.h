#pragma once
// Glyph runs drawn on a raster painter's image by blending each glyph's kept coverage straight
// into the pixels, which skips the painter's work per glyph: on a full terminal screen that
// work is most of a repaint. Where the painter's state is one this cannot reproduce (a transform
// other than a move by whole pixels, a clip it was not told of, a pen that is not one opaque
// colour, a device that is not a 32-bit image) it declines and the painter draws. A font is
// trusted only once its first glyphs, drawn by the painter and compared pixel for pixel, came
// out alike; a font that differs is left to the painter for good.
//
// GUI thread only.

#include "view/GlyphCoverage.h"

#include <QRect>
#include <QRgb>
#include <QVector>

class QGlyphRun;
class QImage;
class QPainter;
class QPointF;
class QRectF;

// The clip a painter was given, as whoever gave it knows it.
struct PainterClip
{
    enum class Kind { None, Rectangle, Unknown };
    Kind kind = Kind::Unknown;
    QRect device; // a Rectangle's pixels on the device

    // rectangle set as the clip under painter's present transform; Unknown where that is no
    // rectangle of whole device pixels.
    static PainterClip rectangle(const QPainter& painter, const QRectF& rectangle);
    bool operator==(const PainterClip& other) const { return kind == other.kind && device == other.device; }
};

class DirectGlyphPainter
{
public:
    // Forgets the painter: the next draw looks at its device and system clip afresh.
    void reset();
    // Draws run at origin as painter.drawGlyphRun would, inside clip, the painter's clip;
    // false where the painter must draw it.
    bool draw(QPainter& painter, const PainterClip& clip, const QPointF& origin, const QGlyphRun& run);

    // Glyphs blended so far, over all painters; for tests to see the direct way taken.
    static long long blendedGlyphs();
    // Off, every run is left to the painter: for comparing the two ways' pixels.
    static void setEnabled(bool enabled);

private:
    bool prepare(QPainter& painter);
    // Sets the device rectangles a glyph may change: the system clip's, cut to clip.
    void clipTo(const PainterClip& clip);
    // Draws by the painter glyph by glyph, comparing each with its blend, until the font is
    // proven or found to differ.
    void drawComparing(QPainter& painter, GlyphCoverageCache::Font& font, const QPointF& origin, const QGlyphRun& run,
                       QPoint move, QRgb colour);
    bool inside(const QRect& box) const;

    QPainter* m_painter = nullptr; // the painter the fields below describe
    QImage* m_image = nullptr;     // its device, null where it cannot be drawn on directly
    QVector<QRect> m_systemClip;   // device rectangles, the image's own where the system sets none
    PainterClip m_lastClip;        // the clip m_clip was cut to
    QVector<QRect> m_clip;         // the rectangles glyphs may change
};
