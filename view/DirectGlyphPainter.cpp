/*
 * Draws a glyph run by blending cached coverage into the painter's image, or returns false to
 * leave the run to the painter. draw first checks the painter's device, clip, transform and pen
 * and the font, then cuts the clip to device rectangles. An unproven font goes through
 * drawComparing, which records its verdict in the font's cache entry; a proven one is blended
 * glyph by glyph. The device and system clip are looked up once and kept until another painter
 * comes or reset is called.
 */
#include "view/DirectGlyphPainter.h"

#include "view/GlyphBlend.h"

#include <QGlyphRun>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>

#include <cmath>
#include <vector>

namespace {

// Fonts larger than this the painter draws as outlines, not from its glyph cache.
constexpr double LargestCachedPixelSize = 64;
// Glyphs of a font compared with the painter's drawing, and found alike, before it is trusted.
// Only glyphs with partly covered pixels over another colour count: they show the rounding.
constexpr int GlyphsToProve = 3;

long long blendedCount = 0;
bool enabled = true;

bool wholePixels(double value) { return value == std::floor(value) && std::abs(value) < (1 << 24); }

// A glyph's place on the device: the pixel its pen position falls in and the fraction past it,
// in 64ths, as the painter fixes a position before drawing.
struct GlyphPlace
{
    int x, y, fractionX, fractionY;
};

// Splits a device position into pixel and fraction: 10.3 becomes 659 sixty-fourths, which is pixel
// 10 and fraction 19. The bound of 2^24 keeps the product with 64 within an int, and the negated
// test also turns NaN away.
bool placeOf(const QPointF& position, QPoint move, GlyphPlace& place)
{
    const double x = position.x() + move.x();
    const double y = position.y() + move.y();
    // Off the device's left or top the painter's rounding differs; nothing there shows anyway.
    if (!(x >= 0 && y >= 0 && x < (1 << 24) && y < (1 << 24)))
        return false;
    const int fixedX = int(x * 64);
    const int fixedY = int(y * 64);
    place = {fixedX >> 6, fixedY >> 6, fixedX & 63, fixedY & 63};
    return true;
}

QGlyphRun oneGlyph(const QGlyphRun& run, quint32 glyph, const QPointF& position)
{
    QGlyphRun one;
    one.setRawFont(run.rawFont());
    one.setGlyphIndexes({glyph});
    one.setPositions({position});
    return one;
}

} // namespace

PainterClip PainterClip::rectangle(const QPainter& painter, const QRectF& rectangle)
{
    const QTransform& transform = painter.deviceTransform();
    if (transform.type() > QTransform::TxTranslate)
        return {};
    const QRectF moved = rectangle.normalized().translated(transform.dx(), transform.dy());
    // An edge at 10.5 would cut through a pixel, which whole device rectangles cannot express; the
    // Unknown returned here makes draw decline.
    if (!wholePixels(moved.left()) || !wholePixels(moved.top()) || !wholePixels(moved.right())
        || !wholePixels(moved.bottom()))
        return {};
    return {Kind::Rectangle, moved.toRect()};
}

long long DirectGlyphPainter::blendedGlyphs() { return blendedCount; }

void DirectGlyphPainter::setEnabled(bool on) { enabled = on; }

void DirectGlyphPainter::reset()
{
    m_painter = nullptr;
    m_image = nullptr;
    m_systemClip.clear();
    m_lastClip = {};
    m_clip.clear();
}

bool DirectGlyphPainter::prepare(QPainter& painter)
{
    // The painter is known by its address alone, and a refusal is remembered as a null m_image. A
    // new painter at the same address, or a changed system clip, therefore needs reset() first.
    if (&painter == m_painter)
        return m_image;
    reset();
    m_painter = &painter;
    QPaintEngine* engine = painter.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster)
        return false;
    QPaintDevice* device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return false;
    QImage* image = static_cast<QImage*>(device);
    if ((image->format() != QImage::Format_RGB32 && image->format() != QImage::Format_ARGB32_Premultiplied)
        || image->devicePixelRatioF() != 1)
        return false;
    const QRegion system = engine->systemClip();
    // An empty system clip means no limit, so the whole image counts. Otherwise the rectangles are
    // cut to the image, since blending writes straight into its buffer.
    if (system.isEmpty()) {
        m_systemClip.append(image->rect());
    } else {
        for (const QRect& rectangle : system)
            if (const QRect cut = rectangle & image->rect(); !cut.isEmpty())
                m_systemClip.append(cut);
    }
    m_image = image;
    return true;
}

void DirectGlyphPainter::clipTo(const PainterClip& clip)
{
    // An empty list is cut again even for an equal clip, because it is also the state after
    // reset(), when m_lastClip describes nothing yet.
    if (clip == m_lastClip && !m_clip.isEmpty())
        return;
    m_lastClip = clip;
    if (clip.kind == PainterClip::Kind::None) {
        m_clip = m_systemClip;
        return;
    }
    m_clip.clear();
    for (const QRect& rectangle : m_systemClip)
        if (const QRect cut = rectangle & clip.device; !cut.isEmpty())
            m_clip.append(cut);
}

bool DirectGlyphPainter::inside(const QRect& box) const
{
    for (const QRect& rectangle : m_clip)
        if (rectangle.contains(box))
            return true;
    return false;
}

bool DirectGlyphPainter::draw(QPainter& painter, const PainterClip& clip, const QPointF& origin, const QGlyphRun& run)
{
    // The clip passed in must agree with the painter: None while it clips, or Rectangle while it
    // does not, is declined.
    if (!enabled || !prepare(painter) || clip.kind == PainterClip::Kind::Unknown
        || painter.hasClipping() != (clip.kind == PainterClip::Kind::Rectangle))
        return false;
    const QTransform& transform = painter.deviceTransform();
    if (transform.type() > QTransform::TxTranslate || !wholePixels(transform.dx()) || !wholePixels(transform.dy()))
        return false;
    if (painter.opacity() != 1 || painter.compositionMode() != QPainter::CompositionMode_SourceOver
        || !painter.testRenderHint(QPainter::TextAntialiasing))
        return false;
    const QPen& pen = painter.pen();
    if (pen.style() == Qt::NoPen || !pen.isSolid())
        return false;
    // An opaque colour whose channels are whole bytes: the one the painter blends with.
    const QColor& penColour = pen.color();
    const QRgba64 wide = penColour.rgba64();
    // The colour must survive the trip through 8 bits: a 16-bit channel of 0x8080 comes back the
    // same, 0x8000 does not.
    const QRgb colour = wide.toArgb32();
    if (qAlpha(colour) != 255 || QRgba64::fromArgb32(colour) != wide)
        return false;
    if (run.overline() || run.underline() || run.strikeOut())
        return false;
    const QRawFont rawFont = run.rawFont();
    if (!rawFont.isValid() || rawFont.pixelSize() > LargestCachedPixelSize)
        return false;
    GlyphCoverageCache::Font& font = GlyphCoverageCache::font(rawFont);
    if (font.agreement == GlyphCoverageCache::Agreement::Differs)
        return false;
    clipTo(clip);
    const QPoint move(int(transform.dx()), int(transform.dy()));
    if (font.agreement == GlyphCoverageCache::Agreement::Unproven) {
        drawComparing(painter, font, origin, run, move, colour);
        return true;
    }
    const QVector<quint32> glyphs = run.glyphIndexes();
    const QVector<QPointF> positions = run.positions();
    // Calling bits() would detach an image that shares its data, and the glyphs would land in a
    // different buffer from the painter's.
    unsigned char* bits = const_cast<unsigned char*>(m_image->constBits()); // the buffer the painter draws into
    const ptrdiff_t bytesPerLine = m_image->bytesPerLine();
    for (int i = 0; i < glyphs.size() && i < positions.size(); ++i) {
        const QPointF position = origin + positions[i];
        GlyphPlace place;
        const GlyphCoverage* coverage = placeOf(position, move, place)
            ? &GlyphCoverageCache::coverage(font, glyphs[i], place.fractionX, place.fractionY)
            : nullptr;
        // Only this glyph goes to the painter, which applies its own transform and so gets the
        // origin without move.
        if (!coverage || !coverage->blendable) {
            painter.drawGlyphRun(origin, oneGlyph(run, glyphs[i], positions[i]));
            continue;
        }
        // The rectangles of a region do not overlap, so a glyph crossing several of them is not
        // blended twice at any pixel.
        for (const QRect& rectangle : qAsConst(m_clip))
            blendCoverage(bits, bytesPerLine, rectangle, place.x + coverage->left, place.y + coverage->top, *coverage,
                          colour);
        ++blendedCount;
    }
    return true;
}

// What stays on the image is always the painter's own drawing; the blend is made on a copy. Glyphs
// go one by one so that each "before" picture holds the earlier ones, and once the verdict falls
// within a run, the rest is simply painted.
void DirectGlyphPainter::drawComparing(QPainter& painter, GlyphCoverageCache::Font& font, const QPointF& origin,
                                       const QGlyphRun& run, QPoint move, QRgb colour)
{
    const QVector<quint32> glyphs = run.glyphIndexes();
    const QVector<QPointF> positions = run.positions();
    for (int i = 0; i < glyphs.size() && i < positions.size(); ++i) {
        const QGlyphRun one = oneGlyph(run, glyphs[i], positions[i]);
        GlyphPlace place;
        const GlyphCoverage* coverage = font.agreement == GlyphCoverageCache::Agreement::Unproven
                && placeOf(origin + positions[i], move, place)
            ? &GlyphCoverageCache::coverage(font, glyphs[i], place.fractionX, place.fractionY)
            : nullptr;
        const QRect box = coverage
            ? QRect(place.x + coverage->left, place.y + coverage->top, coverage->width, coverage->height)
            : QRect();
        if (coverage && coverage->coloured)
            font.agreement = GlyphCoverageCache::Agreement::Differs;
        // A box cut by the clip cannot be compared: the painter would draw part of it, the blend
        // on the copy all of it.
        if (!coverage || !coverage->blendable || box.isEmpty() || !inside(box)) {
            painter.drawGlyphRun(origin, one);
            continue;
        }
        // The glyph's box before, blended here, against the painter's drawing of it.
        const QImage before = m_image->copy(box);
        painter.drawGlyphRun(origin, one);
        // The two images share pixels until bits() detaches this one, so "before" stays unchanged
        // for the test further down.
        QImage blended = before;
        blendCoverage(blended.bits(), blended.bytesPerLine(), blended.rect(), 0, 0, *coverage, colour);
        if (blended != m_image->copy(box)) {
            font.agreement = GlyphCoverageCache::Agreement::Differs;
            continue;
        }
        bool telling = false;
        for (int y = 0; y < box.height() && !telling; ++y)
            for (int x = 0; x < box.width() && !telling; ++x) {
                const int level = coverage->levels[size_t(y) * size_t(coverage->stride) + size_t(x)];
                // A level of 128 in black over black gives black however it is rounded, and levels
                // 0 and 255 need no mixing, so such pixels prove nothing.
                telling = level > 0 && level < 255 && before.pixel(x, y) != colour;
            }
        // The count belongs to the font, so proof can build up over several runs; the third
        // telling glyph completes it.
        if (telling && ++font.agreeingGlyphs >= GlyphsToProve)
            font.agreement = GlyphCoverageCache::Agreement::Proven;
    }
}
