/*
 * Carries out drawing and text measuring with QPainter on a widget, another paint device or a
 * pixmap of its own. An init call stores the device; painter() then borrows or creates the painter
 * at the first drawing call, and release() undoes both. Private helpers use m_painter unchecked,
 * so the drawing methods ask painter() first. Smoothing is switched per call, off where a shape
 * fills whole pixels. m_clip mirrors the painter's clip for the direct glyph drawing and has to
 * change together with it. Text goes through cached glyph runs, with QPainter's own text drawing
 * as the fallback.
 */
#include "view/SurfaceImpl.h"

#include "view/ColourGlyphs.h"

#include "view/GlyphRunCache.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPolygon>
#include <QWidget>

#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

namespace {

// Empty text counts as blank too. Other white space, such as a no-break space, does not, and takes
// the normal drawing path.
bool isBlank(const QString& text)
{
    for (const QChar c : text)
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t'))
            return false;
    return true;
}

// Coordinates are cut towards zero, so 2.9 becomes 2 and -0.5 becomes 0. A negative count gives an
// empty polygon.
QPolygon integerPolygon(const QPointF* points, int count)
{
    QPolygon polygon(std::max(0, count));
    for (int i = 0; i < count; ++i)
        polygon.setPoint(i, int(points[i].x()), int(points[i].y()));
    return polygon;
}

// Exclusive right and bottom become Qt's rectangle that strokes one pixel less.
QRectF innerRect(const QRectF& rectangle)
{
    return QRectF(rectangle.left(), rectangle.top(), rectangle.width() - 1, rectangle.height() - 1);
}

bool integral(double value) { return value == std::floor(value); }

// The modulo also tests the closing edge: (0,0), (4,0), (4,4) fails because the way back from
// (4,4) to (0,0) is slanted.
bool rectilinear(const QPolygon& polygon)
{
    const int count = polygon.size();
    for (int i = 0; i < count; ++i) {
        const QPoint& a = polygon.at(i);
        const QPoint& b = polygon.at((i + 1) % count);
        if (a.x() != b.x() && a.y() != b.y())
            return false;
    }
    return true;
}

// Stamps of small shapes drawn with antialiasing, kept between frames: blending one onto the
// device gives the pixels of drawing the shape there.
struct StampKey
{
    int width;
    int height;
    QRgb outline;
    QRgb fill;
    bool operator==(const StampKey& other) const
    {
        return width == other.width && height == other.height && outline == other.outline && fill == other.fill;
    }
};

// Stamp sides are at most 32, less than the factor 131, so two different sizes give different
// sums: 16 x 8 gives 2104.
uint qHash(const StampKey& key, uint seed = 0)
{
    return ::qHash(key.outline, seed) ^ ::qHash(key.fill, seed) ^ uint(key.width * 131 + key.height);
}

// These two bounds limit the cache's memory: a stamp has at most 34 x 34 pixels of 4 bytes, 4624
// bytes, so 256 of them take about 1.2 MB.
constexpr int LargestStamp = 32;
constexpr int StampCount = 256;

// One table serves the surfaces of the whole process. It has no lock and relies on drawing staying
// on the GUI thread.
QHash<StampKey, QImage>& ellipseStamps()
{
    static QHash<StampKey, QImage> stamps;
    return stamps;
}

} // namespace

SurfaceImpl::~SurfaceImpl() { release(); }

// release() has to run before the new device is stored, because it deletes an owned pixmap through
// m_device.
void SurfaceImpl::initOnDevice(QPaintDevice* device, QWidget*)
{
    release();
    m_device = device;
}

void SurfaceImpl::initOnWidget(QWidget* widget)
{
    release();
    m_device = widget;
}

void SurfaceImpl::initPixmap(int width, int height, bool utf8)
{
    release();
    // A new QPixmap has undefined content, so the caller has to paint it before copying from it.
    // The lower bound of 1 keeps a zero or negative size from making a null pixmap, which cannot
    // be painted on.
    m_device = new QPixmap(std::max(width, 1), std::max(height, 1));
    m_ownsPixmap = true;
    m_utf8 = utf8;
}

void SurfaceImpl::release()
{
    // A painter lent by the device goes back as it was taken: smoothing everything.
    if (m_painter && !m_ownsPainter)
        setAntialiased(true);
    // The painter goes before the pixmap: a paint device must not be destroyed while a QPainter is
    // still active on it.
    if (m_ownsPainter)
        delete m_painter; // ends painting on the device
    if (m_ownsPixmap)
        delete static_cast<QPixmap*>(m_device);
    m_painter = nullptr;
    m_device = nullptr;
    m_glyphDevice.reset();
    m_directGlyphs.reset();
    m_clip = {};
    m_ownsPainter = false;
    m_ownsPixmap = false;
}

// Returns null while there is no device; otherwise the painter is found once and kept until
// release().
QPainter* SurfaceImpl::painter()
{
    if (m_painter || !m_device)
        return m_painter;
    // Qt allows one active painter per device, so when the device is already being painted its
    // painter is borrowed, and m_ownsPainter keeps release() from deleting it.
    if (m_device->paintingActive() && m_device->paintEngine() && m_device->paintEngine()->painter()) {
        m_painter = m_device->paintEngine()->painter();
        m_ownsPainter = false;
    } else {
        m_painter = new QPainter(m_device);
        m_ownsPainter = true;
    }
    m_painter->setRenderHint(QPainter::Antialiasing, true);
    m_painter->setRenderHint(QPainter::TextAntialiasing, true);
    // A clip that was set before this surface took the painter has an unknown shape, so it is
    // recorded as Unknown and not as a rectangle.
    m_clip.kind = m_painter->hasClipping() ? PainterClip::Kind::Unknown : PainterClip::Kind::None;
    m_directGlyphs.reset();
    return m_painter;
}

void SurfaceImpl::setAntialiased(bool on)
{
    // The test first avoids a painter state change when the hint already has the wanted value,
    // which is common in runs of similar calls.
    if (m_painter->testRenderHint(QPainter::Antialiasing) != on)
        m_painter->setRenderHint(QPainter::Antialiasing, on);
}

// True when the rectangle's edges fall on whole device pixels. With a shift of 3 a left edge of 10
// maps to 13 and passes; with a shift of 0.5 it maps to 10.5 and fails. Scaling, rotation and
// shearing are refused outright. Needs m_painter to be set.
bool SurfaceImpl::onPixelGrid(const QRectF& rectangle) const
{
    const QTransform transform = m_painter->deviceTransform();
    if (transform.type() > QTransform::TxTranslate)
        return false;
    const QRectF mapped = rectangle.translated(transform.dx(), transform.dy());
    return integral(mapped.left()) && integral(mapped.top()) && integral(mapped.right()) && integral(mapped.bottom());
}

void SurfaceImpl::setPen(const QColor& colour, double width, int penStyle)
{
    if (QPainter* p = painter()) {
        QPen pen(QBrush(colour), width, Qt::PenStyle(penStyle), Qt::SquareCap, Qt::BevelJoin);
        // The flat cap replaces the square one given above. It ends a line exactly at its end
        // points, and lineTo() requires it before it turns a line into a fill.
        pen.setCapStyle(Qt::FlatCap);
        p->setPen(pen);
    }
}

// The caller must have obtained the painter already. Smoothing is switched on here, so a method
// that wants it off has to do so after this call, as drawPolygon() does.
void SurfaceImpl::setOutlineAndFill(const QColor& outline, const QColor& fill)
{
    setAntialiased(true);
    setPen(outline, 1.0, Qt::SolidLine);
    m_painter->setBrush(QBrush(fill));
}

// Without a device the usual 96 dpi is assumed.
int SurfaceImpl::logicalDpiY() const { return m_device ? m_device->logicalDpiY() : 96; }

void SurfaceImpl::moveTo(double x, double y)
{
    m_currentX = x;
    m_currentY = y;
}

void SurfaceImpl::lineTo(double x, double y)
{
    if (QPainter* p = painter()) {
        // A level or upright line of a plain pen is the rectangle it covers; on whole pixels that
        // is a fill.
        const QPen& pen = p->pen();
        // A pen of width 1 from (3, 5.5) to (10, 5.5) covers x 3 to 10 and y 5 to 6, which is
        // seven whole pixels and becomes a fill. At y = 5 it would cover 4.5 to 5.5, so it is
        // drawn as a smoothed line.
        const double half = pen.widthF() / 2;
        const bool plain = pen.style() == Qt::SolidLine && pen.capStyle() == Qt::FlatCap
            && pen.brush().style() == Qt::SolidPattern && !pen.isCosmetic() && half > 0;
        QRectF covered;
        if (plain && y == m_currentY && x != m_currentX)
            covered = QRectF(QPointF(std::min(x, m_currentX), y - half), QPointF(std::max(x, m_currentX), y + half));
        else if (plain && x == m_currentX && y != m_currentY)
            covered = QRectF(QPointF(x - half, std::min(y, m_currentY)), QPointF(x + half, std::max(y, m_currentY)));
        // A slanted line, a line of no length or a pen that is not plain leaves the rectangle
        // empty and takes the drawLine branch.
        if (!covered.isEmpty() && onPixelGrid(covered)) {
            setAntialiased(false);
            p->fillRect(covered.toRect(), pen.color());
        } else {
            setAntialiased(true);
            p->drawLine(QLineF(m_currentX, m_currentY, x, y));
        }
    }
    // The position moves even when there is no painter, so a chain of lineTo() calls stays
    // consistent.
    m_currentX = x;
    m_currentY = y;
}

void SurfaceImpl::drawPolyline(const QPointF* points, int count)
{
    if (QPainter* p = painter()) {
        setAntialiased(true);
        p->drawPolyline(integerPolygon(points, count));
    }
}

void SurfaceImpl::drawPolygon(const QPointF* points, int count, const QColor& outline, const QColor& fill)
{
    if (!painter())
        return;
    setOutlineAndFill(outline, fill);
    // The corners are whole numbers after this, so testing the unit square below is enough: it
    // tells whether the painter's transform keeps whole coordinates on whole pixels.
    const QPolygon polygon = integerPolygon(points, count);
    // Without a visible outline, a polygon of whole-pixel corners and only level and upright
    // edges covers whole pixels: smoothing it changes nothing.
    if (outline.alpha() == 0 && rectilinear(polygon) && onPixelGrid(QRectF(0, 0, 1, 1)))
        setAntialiased(false);
    m_painter->drawPolygon(polygon, Qt::OddEvenFill);
}

void SurfaceImpl::drawRectangle(const QRectF& rectangle, const QColor& outline, const QColor& fill)
{
    if (!painter())
        return;
    setOutlineAndFill(outline, fill);
    m_painter->drawRect(innerRect(rectangle));
}

void SurfaceImpl::fillRectangleWithPattern(const QRectF& rectangle, Surface& pattern)
{
    // pixmap() is null for a surface that does not draw on a pixmap; nothing is painted then.
    QPixmap* tile = pattern.pixmap();
    if (!tile || !painter())
        return;
    setAntialiased(true);
    // Cells of 8 x 8 from the rectangle's truncated corner; the last ones are cut.
    for (int x = int(rectangle.left()); x < rectangle.right(); x += 8) {
        // A rectangle 20 wide from 0 gets cells of 8, 8 and 4. The cut cell shows the tile's left
        // part at its natural size and is not squeezed.
        const int width = x + 8 > rectangle.right() ? int(rectangle.right() - x) : 8;
        for (int y = int(rectangle.top()); y < rectangle.bottom(); y += 8) {
            const int height = y + 8 > rectangle.bottom() ? int(rectangle.bottom() - y) : 8;
            m_painter->drawPixmap(QRect(x, y, width, height), *tile, QRect(0, 0, width, height));
        }
    }
}

void SurfaceImpl::fillRectangle(const QRectF& rectangle, const QColor& colour)
{
    if (!painter())
        return;
    // A rectangle on whole pixels covers them fully with or without antialiasing; without it the
    // fill skips the rasteriser.
    if (onPixelGrid(rectangle)) {
        setAntialiased(false);
        m_painter->fillRect(rectangle.toRect(), colour);
        return;
    }
    setAntialiased(true);
    m_painter->fillRect(rectangle, colour);
}

bool SurfaceImpl::opaqueFillReplaces(const QRectF& rectangle)
{
    // The answer depends on the painter's state at this moment: an opacity of 0.5 or another
    // composition mode would let the old pixels show through.
    return painter() && onPixelGrid(rectangle) && m_painter->compositionMode() == QPainter::CompositionMode_SourceOver
        && m_painter->opacity() == 1.0;
}

void SurfaceImpl::drawRoundRectangle(const QRectF& rectangle, const QColor& outline, const QColor& fill)
{
    if (!painter())
        return;
    setOutlineAndFill(outline, fill);
    // With RelativeSize the radii are percentages of half the sides: a rectangle 40 wide gets a
    // horizontal radius of 5.
    m_painter->drawRoundedRect(rectangle, 25, 25, Qt::RelativeSize);
}

void SurfaceImpl::drawCornerRectangle(const QRectF& rectangle, int cornerSize, const QColor& fill,
                                      const QColor& outline)
{
    if (!painter())
        return;
    setOutlineAndFill(outline, fill);
    // The radius is one more than cornerSize, so a size of 0 still rounds the corners by 1.
    m_painter->drawRoundedRect(innerRect(rectangle), cornerSize + 1, cornerSize + 1, Qt::AbsoluteSize);
}

void SurfaceImpl::drawRgbaImage(const QRectF& rectangle, int width, int height, const unsigned char* pixels)
{
    if (!pixels || width <= 0 || height <= 0 || !painter())
        return;
    setAntialiased(true);
    // R, G, B, A bytes become the B, G, R, A memory order of a 32-bit ARGB image.
    const size_t size = size_t(width) * size_t(height) * 4;
    std::vector<unsigned char> copy(pixels, pixels + size);
    // Swapping the first and third byte turns 10, 20, 30, 255 into 30, 20, 10, 255. The caller's
    // pixels are const, hence the copy.
    for (size_t i = 0; i < size; i += 4)
        std::swap(copy[i], copy[i + 2]);
    // The image refers to the copy's memory without owning it, so the vector has to outlive
    // drawImage(). Rows are packed, width * 4 bytes each.
    const QImage image(copy.data(), width, height, width * 4, QImage::Format_ARGB32);
    m_painter->drawImage(QPoint(int(rectangle.left()), int(rectangle.top())), image);
}

void SurfaceImpl::drawEllipse(const QRectF& rectangle, const QColor& outline, const QColor& fill)
{
    // The order matters: painter() fills m_painter, which drawEllipseStamp() reads unchecked.
    if (!painter() || drawEllipseStamp(rectangle, outline, fill))
        return;
    setOutlineAndFill(outline, fill);
    m_painter->drawEllipse(rectangle);
}

// Draws the ellipse by blending a cached image, or returns false with nothing drawn so that the
// caller draws it directly. Off the pixel grid the image would have to be resampled and would no
// longer match a directly drawn shape.
bool SurfaceImpl::drawEllipseStamp(const QRectF& rectangle, const QColor& outline, const QColor& fill)
{
    const int width = int(rectangle.width());
    const int height = int(rectangle.height());
    if (width <= 0 || height <= 0 || width > LargestStamp || height > LargestStamp || !onPixelGrid(rectangle)
        || m_painter->compositionMode() != QPainter::CompositionMode_SourceOver || m_painter->opacity() != 1.0)
        return false;
    QHash<StampKey, QImage>& stamps = ellipseStamps();
    // The casts to int above lose nothing here, since onPixelGrid() has shown both edges to be
    // whole pixels under a pure shift. Colours are compared at 8 bits per channel.
    const StampKey key{width, height, outline.rgba(), fill.rgba()};
    auto found = stamps.constFind(key);
    if (found == stamps.constEnd()) {
        // A full cache is emptied at once. That invalidates the iterator, which insert() sets
        // again below.
        if (stamps.size() >= StampCount)
            stamps.clear();
        // The outline's pen reaches half a pixel outside the rectangle.
        QImage stamp(width + 2, height + 2, QImage::Format_ARGB32_Premultiplied);
        stamp.fill(Qt::transparent);
        QPainter painter(&stamp);
        painter.setRenderHint(QPainter::Antialiasing, true);
        QPen pen(QBrush(outline), 1.0, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin);
        painter.setPen(pen);
        painter.setBrush(QBrush(fill));
        // The ellipse sits one pixel inside the stamp to leave room for the outline: a 10 x 10
        // shape has a 12 x 12 stamp, and one wanted at x = 20 is blended from x = 19.
        painter.drawEllipse(QRectF(1, 1, width, height));
        painter.end();
        found = stamps.insert(key, stamp);
    }
    setAntialiased(true);
    m_painter->drawImage(QPointF(rectangle.left() - 1, rectangle.top() - 1), found.value());
    return true;
}

void SurfaceImpl::copyFrom(const QRectF& rectangle, const QPointF& from, Surface& source)
{
    QPixmap* image = source.pixmap();
    if (!image || !painter())
        return;
    setAntialiased(true);
    const QPoint origin(int(from.x()), int(from.y()));
    // A QRect made from two points includes the second one, hence the - 1. From (10, 5) of a 100 x
    // 50 pixmap it copies 90 x 45 pixels; the target rectangle's size is not used.
    m_painter->drawPixmap(QPoint(int(rectangle.left()), int(rectangle.top())), *image,
                          QRect(origin, QPoint(image->width() - 1, image->height() - 1)));
}

void SurfaceImpl::drawTextOpaque(const QRectF& rectangle, const QFont& font, double baseline, const QString& text,
                                 const QColor& foreground, const QColor& background)
{
    if (!painter())
        return;
    setAntialiased(true);
    m_painter->setFont(font);
    m_painter->setPen(QPen(foreground, 1, Qt::SolidLine));
    m_painter->setBackground(QBrush(background));
    // The background fills the area behind the text, not the whole rectangle, of which only the
    // left edge is used. The opaque mode stays set on the painter; setTextPen() turns it off again
    // before transparent text.
    m_painter->setBackgroundMode(Qt::OpaqueMode);
    m_painter->drawText(QPointF(rectangle.left(), baseline), text);
}

void SurfaceImpl::drawTextClipped(const QRectF& rectangle, const QFont& font, double baseline, const QString& text,
                                  const QColor& foreground, const QColor& background)
{
    // This replaces whatever clip the painter had, and clipping is switched off afterwards rather
    // than put back.
    setClipRectangle(rectangle);
    drawTextOpaque(rectangle, font, baseline, text, foreground, background);
    if (m_painter) {
        m_painter->setClipping(false);
        m_clip.kind = PainterClip::Kind::None;
    }
}

void SurfaceImpl::drawTextDoubleHeight(const QRectF& rectangle, const QFont& font, double baselineOffset,
                                       const QString& text, const QColor& foreground, bool upperHalf)
{
    const int width = int(rectangle.width());
    const int height = int(rectangle.height());
    if (width <= 0 || height <= 0 || !painter())
        return;
    // The line is drawn at normal size into a transparent pixmap first, so that the stretched half
    // can be blended over what is already on the device.
    QPixmap line(width, height);
    line.fill(Qt::transparent);
    {
        // The inner scope ends this painter before the pixmap is drawn from.
        QPainter linePainter(&line);
        linePainter.setFont(font);
        linePainter.setPen(foreground);
        // The glyphs span the rectangle's cells as other text on a terminal's grid does: at their
        // own advance the last ones of a long line would be cut off at its right edge.
        const double natural = GlyphRunCache::width(font, text, glyphDevice());
        if (natural <= 0 || std::abs(natural - rectangle.width()) < 1.0 / 128) {
            linePainter.drawText(QPointF(0, baselineOffset), text);
        } else {
            for (const QGlyphRun& run : GlyphRunCache::fittedRuns(font, text, rectangle.width(), glyphDevice()))
                linePainter.drawGlyphRun(QPointF(0, baselineOffset), run);
        }
    }
    // For a rectangle 20 high, rows 0 to 10 (upper half) or 10 to 20 (lower half) of the pixmap
    // are stretched to 20, which doubles the height and leaves the width alone.
    const double half = rectangle.height() / 2;
    setAntialiased(true);
    m_painter->drawPixmap(rectangle, line, QRectF(0, upperHalf ? 0 : half, rectangle.width(), half));
}

void SurfaceImpl::drawTextTransparent(const QRectF& rectangle, const QFont& font, double baseline,
                                      const QString& text, const QColor& foreground)
{
    if (!painter())
        return;
    setTextPen(foreground);
    drawText(font, QPointF(rectangle.left(), baseline), text);
}

void SurfaceImpl::drawTextFitted(const QRectF& rectangle, const QFont& font, double baseline, const QString& text,
                                 const QColor& foreground)
{
    if (!painter())
        return;
    // One entry supplies the natural width as well as the plain or fitted runs.
    GlyphRunCache::Entry kept(font, text, glyphDevice());
    // For a rectangle 70 wide, a natural width of 70.004 is drawn as it is, while 70.3 is fitted.
    // A width of zero or less on either side cannot be fitted and is drawn plainly.
    const double natural = kept.width();
    // Within 1/128 pixel the glyphs already land where the layout put them.
    if (std::abs(natural - rectangle.width()) < 1.0 / 128 || natural <= 0 || rectangle.width() <= 0) {
        setTextPen(foreground);
        drawText(font, QPointF(rectangle.left(), baseline), text, &kept);
        return;
    }
    drawTextLines(rectangle, font, baseline, foreground); // underlined blanks show their line too
    if (isBlank(text))
        return;
    setTextPen(foreground);
    for (const QGlyphRun& run : kept.fittedRuns(rectangle.width()))
        drawGlyphRun(QPointF(rectangle.left(), baseline), run);
}

void SurfaceImpl::drawGlyphRuns(const QPointF& origin, const QList<QGlyphRun>& runs, const QColor& foreground)
{
    if (!painter() || runs.isEmpty())
        return;
    setTextPen(foreground);
    for (const QGlyphRun& run : runs)
        drawGlyphRun(origin, run);
}

void SurfaceImpl::drawTextInCells(const QRectF& rectangle, const QFont& font, double baseline, const QString& text,
                                  const QColor& foreground)
{
    if (!painter())
        return;
    drawTextLines(rectangle, font, baseline, foreground);
    if (isBlank(text))
        return;
    // The font's lines are drawn across the cells above, not under the glyph alone. Copying a
    // font costs an allocation, so only a font with lines is copied.
    std::optional<QFont> withoutLines; // a QFont made empty copies the application's font
    if (font.underline() || font.overline() || font.strikeOut()) {
        withoutLines.emplace(font);
        withoutLines->setUnderline(false);
        withoutLines->setOverline(false);
        withoutLines->setStrikeOut(false);
    }
    const QFont& glyphs = withoutLines ? *withoutLines : font;
    setTextPen(foreground);
    // A sequence that no installed font draws (an emoji with its skin tone, joined emoji, a
    // character with its marks) shows as one replacement character, not as a box per part.
    const QString shown = text.size() > 2 && GlyphRunCache::missesGlyphs(glyphs, text, glyphDevice())
        ? QString(QChar::ReplacementCharacter)
        : text;
    GlyphRunCache::Entry kept(glyphs, shown, glyphDevice());
    const double natural = kept.width();
    // A glyph 9 wide in cells of 16 starting at 10 gets 10 + 3.5, rounded to 14: starting on a
    // whole pixel keeps it as sharp as its neighbours.
    if (natural <= rectangle.width()) {
        const double left = std::floor(rectangle.left() + (rectangle.width() - natural) / 2 + 0.5);
        drawText(glyphs, QPointF(left, baseline), shown, &kept);
        return;
    }
    // The painter's clip and its record are saved and restored as a pair; otherwise the direct
    // glyph drawing would work with a clip that no longer applies.
    const PainterClip outer = m_clip;
    m_painter->save();
    m_painter->setClipRect(rectangle, m_painter->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    m_clip = PainterClip::rectangle(*m_painter, rectangle);
    // An unknown outer clip stays unknown, because its overlap with the cells cannot be given as a
    // rectangle. Two known rectangles are intersected: 0 to 50 with 40 to 60 leaves 40 to 50. With
    // no outer clip the cells' rectangle stands.
    if (outer.kind == PainterClip::Kind::Unknown)
        m_clip = outer;
    else if (outer.kind == PainterClip::Kind::Rectangle && m_clip.kind == PainterClip::Kind::Rectangle)
        m_clip.device &= outer.device;
    drawText(glyphs, QPointF(rectangle.left(), baseline), shown, &kept);
    m_painter->restore();
    m_clip = outer;
}

// Built from the device at first use and dropped by release(), so it does not outlast the device
// it describes.
const GlyphRunCache::Device& SurfaceImpl::glyphDevice() const
{
    if (!m_glyphDevice)
        m_glyphDevice.emplace(m_device);
    return *m_glyphDevice;
}

void SurfaceImpl::setTextPen(const QColor& foreground)
{
    // Text is drawn a segment at a time, mostly in the colour of the segment before: keeping the
    // pen saves making one (and its brush) for every segment.
    const QPen& current = m_painter->pen();
    // The pen this set or found fit before is mostly still there: equal pens share their data.
    if (m_textPen && current == *m_textPen && m_textPen->color() == foreground) {
        // Checked even when the pen fits, because drawTextOpaque() leaves the opaque mode on.
        if (m_painter->backgroundMode() != Qt::TransparentMode)
            m_painter->setBackgroundMode(Qt::TransparentMode);
        return;
    }
    // These are the properties of QPen(foreground, 1, Qt::SolidLine), whose default cap is square
    // and join bevelled. The flat-capped pen from setPen() therefore does not pass and is
    // replaced.
    if (current.color() != foreground || current.style() != Qt::SolidLine || current.widthF() != 1
        || current.brush().style() != Qt::SolidPattern || current.capStyle() != Qt::SquareCap
        || current.joinStyle() != Qt::BevelJoin || current.isCosmetic()) {
        // An HSV colour can have the same rgba64 value as an RGB one while QColor treats the two
        // as different, so colours of other specs stay out of the table.
        if (foreground.spec() != QColor::Rgb) {
            m_painter->setPen(QPen(foreground, 1, Qt::SolidLine));
        } else {
            const quint64 key = foreground.rgba64();
            auto found = m_textPens.constFind(key);
            if (found == m_textPens.constEnd()) {
                if (m_textPens.size() >= 1024) // a bound for programs that draw in every colour
                    m_textPens.clear();
                found = m_textPens.insert(key, QPen(foreground, 1, Qt::SolidLine));
            }
            m_painter->setPen(*found);
        }
    }
    m_textPen = m_painter->pen();
    if (m_painter->backgroundMode() != Qt::TransparentMode)
        m_painter->setBackgroundMode(Qt::TransparentMode);
}

void SurfaceImpl::drawTextLines(const QRectF& rectangle, const QFont& font, double baseline, const QColor& foreground)
{
    // Fitted glyphs are drawn without the font, so its lines across the text are drawn here,
    // over the whole width the text was fitted to.
    if (!font.underline() && !font.overline() && !font.strikeOut())
        return;
    const QFontMetricsF metrics(font, m_device);
    // A line is at least one pixel thick: 0.4 becomes 1 and 1.6 becomes 2.
    const double thickness = std::max(1.0, std::round(metrics.lineWidth()));
    auto line = [&](double y) { m_painter->fillRect(QRectF(rectangle.left(), std::round(y), rectangle.width(), thickness), foreground); };
    // y grows downwards, so the underline is added to the baseline and the other two are
    // subtracted. An underline position of 0.6 is raised to 1 to keep the line off the baseline.
    if (font.underline())
        line(baseline + std::max(1.0, metrics.underlinePos()));
    if (font.strikeOut())
        line(baseline - metrics.strikeOutPos());
    if (font.overline())
        line(baseline - metrics.overlinePos());
}

// Draws from the caller's cache entry when one is given and looks the runs up itself when it is
// null. The caller sets the pen beforehand.
void SurfaceImpl::drawText(const QFont& font, const QPointF& baseline, const QString& text, GlyphRunCache::Entry* kept)
{
    // Lines across the text come with the font's own drawing.
    if (font.underline() || font.overline() || font.strikeOut()) {
        setAntialiased(true);
        m_painter->setFont(font);
        m_painter->drawText(baseline, text);
        return;
    }
    if (isBlank(text))
        return;
    const QList<QGlyphRun>* runs = kept ? kept->runs() : GlyphRunCache::runs(font, text, glyphDevice());
    // With no runs to draw, QPainter lays the text out itself.
    if (!runs) {
        m_painter->setFont(font);
        m_painter->drawText(baseline, text);
        return;
    }
    for (const QGlyphRun& run : *runs)
        drawGlyphRun(baseline, run);
}

// Tries the colour glyph drawing first, then the direct one, then QPainter; a true result from
// either of the first two means the run is done. The direct one is given m_clip, which is why the
// record must match the painter.
void SurfaceImpl::drawGlyphRun(const QPointF& origin, const QGlyphRun& run)
{
    if (ColourGlyphs::draw(*m_painter, origin, run))
        return;
    if (!m_directGlyphs.draw(*m_painter, m_clip, origin, run))
        m_painter->drawGlyphRun(origin, run);
}

// Uses the same cache as drawTextFitted(), so text placed in a rectangle of this width needs no
// fitting.
double SurfaceImpl::textWidth(const QFont& font, const QString& text) const
{
    return GlyphRunCache::width(font, text, glyphDevice());
}

double SurfaceImpl::charWidth(const QFont& font, QChar ch) const
{
    return QFontMetricsF(font, m_device).horizontalAdvance(ch);
}

// The metrics are taken for m_device, so they follow that device's resolution.
double SurfaceImpl::ascent(const QFont& font) const { return QFontMetricsF(font, m_device).ascent(); }

double SurfaceImpl::descent(const QFont& font) const { return QFontMetricsF(font, m_device).descent(); }

double SurfaceImpl::externalLeading(const QFont& font) const { return QFontMetricsF(font, m_device).leading(); }

// Qt's height is ascent plus descent; the leading is not part of it.
double SurfaceImpl::height(const QFont& font) const { return QFontMetricsF(font, m_device).height(); }

double SurfaceImpl::averageCharWidth(const QFont& font) const
{
    return QFontMetricsF(font, m_device).averageCharWidth();
}

void SurfaceImpl::setClipRectangle(const QRectF& rectangle)
{
    if (QPainter* p = painter()) {
        p->setClipRect(rectangle);
        // Recorded after the painter has taken the clip, and only when there is a painter.
        m_clip = PainterClip::rectangle(*p, rectangle);
    }
}

void SurfaceImpl::resetPenAndBrush()
{
    // Testing paintingActive() first keeps a mere reset from opening a painter on an idle device.
    if (!m_device || !m_device->paintingActive() || !painter())
        return;
    m_painter->setPen(QPen());
    m_painter->setBrush(QBrush());
}

QPixmap* SurfaceImpl::pixmap()
{
    // The type test is what makes the cast below valid. A pixmap handed to initOnDevice() is
    // returned as well, not just an owned one.
    if (!m_device || m_device->devType() != QInternal::Pixmap)
        return nullptr;
    return static_cast<QPixmap*>(m_device);
}
