/*
 * Draws glyph runs of colour fonts from cached images. A run's first glyph is what isColourFont
 * tests when the font has no verdict yet; after that imageOf finds or renders each glyph's picture
 * and draw puts it at the rounded pixel position. Both caches live in one Kept object and are
 * emptied on reaching their bound, so a picture or verdict may be worked out again later.
 */
#include "view/ColourGlyphs.h"

#include <QCoreApplication>
#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QRawFont>

#include <cmath>
#include <unordered_map>

namespace {

// One glyph's picture with the offset of its top left from the glyph's origin.
struct GlyphImage
{
    QImage image;
    QPoint offset;
};

// Bounds that keep the caches small whatever text passes through.
constexpr int MaxFonts = 64;
constexpr int MaxGlyphs = 4096;

// The picture covers just the glyph's box, with the origin moved to fit: a box starting at (-1,
// -12) is drawn at (1, 12) and keeps (-1, -12) as the offset that draw adds back. An empty box
// leaves the image null.
GlyphImage render(const QRawFont& font, quint32 glyph, const QColor& pen)
{
    const QRect box = font.boundingRect(glyph).toAlignedRect();
    GlyphImage made;
    made.offset = box.topLeft();
    if (box.isEmpty())
        return made;
    made.image = QImage(box.size(), QImage::Format_ARGB32_Premultiplied);
    made.image.fill(Qt::transparent);
    QGlyphRun single;
    single.setRawFont(font);
    single.setGlyphIndexes({glyph});
    single.setPositions({QPointF(0, 0)});
    QPainter painter(&made.image);
    painter.setPen(pen);
    painter.drawGlyphRun(QPointF(-box.left(), -box.top()), single);
    return made;
}

// The kept fonts and glyph images. Their fonts go with the application: a font outliving it
// would be freed after the font system it belongs to.
struct GlyphKey
{
    QRawFont font;
    quint32 glyph;
    bool operator==(const GlyphKey& other) const { return glyph == other.glyph && font == other.font; }
};
struct GlyphKeyHash
{
    size_t operator()(const GlyphKey& key) const { return qHash(key.font) ^ (size_t(key.glyph) * 0x9E3779B1u); }
};
struct Kept
{
    QHash<QRawFont, bool> colourFonts;
    std::unordered_map<GlyphKey, GlyphImage, GlyphKeyHash> images;
};

Kept& kept()
{
    // The object itself is never deleted, only emptied by the post routine, so no static
    // destructor frees fonts after the application has gone.
    static Kept* made = [] {
        qAddPostRoutine([] {
            kept().colourFonts.clear();
            kept().images.clear();
        });
        return new Kept;
    }();
    return *made;
}

bool isColourFont(const QRawFont& font, quint32 glyph)
{
    QHash<QRawFont, bool>& known = kept().colourFonts;
    const auto found = known.constFind(font);
    if (found != known.constEnd())
        return *found;
    if (known.size() >= MaxFonts)
        known.clear();
    const GlyphImage dark = render(font, glyph, Qt::black);
    if (dark.image.isNull())
        return false; // an empty glyph tells nothing: the font's next glyph decides
    // Either verdict is kept, so an ordinary font costs two renderings once and a lookup
    // afterwards.
    const bool colour = dark.image == render(font, glyph, Qt::white).image;
    known.insert(font, colour);
    return colour;
}

// The reference points into the cache and lasts until a later call clears it, so it must be used
// before the next glyph is asked for.
const GlyphImage& imageOf(const QRawFont& font, quint32 glyph)
{
    auto& images = kept().images;
    const GlyphKey key{font, glyph};
    const auto found = images.find(key);
    if (found != images.end())
        return found->second;
    if (images.size() >= MaxGlyphs)
        images.clear();
    return images.emplace(key, render(font, glyph, Qt::black)).first->second;
}

} // namespace

namespace ColourGlyphs {

bool draw(QPainter& painter, const QPointF& origin, const QGlyphRun& run)
{
    const QVector<quint32> glyphs = run.glyphIndexes();
    if (glyphs.isEmpty())
        return false;
    const QRawFont font = run.rawFont();
    if (!isColourFont(font, glyphs.front()))
        return false;
    const QVector<QPointF> positions = run.positions();
    for (int i = 0; i < glyphs.size() && i < positions.size(); ++i) {
        const GlyphImage& kept = imageOf(font, glyphs[i]);
        // A glyph without a picture, such as a space, is passed over, yet the run still counts as
        // drawn.
        if (kept.image.isNull())
            continue;
        const QPointF at = origin + positions[i];
        painter.drawImage(QPoint(int(std::lround(at.x())) + kept.offset.x(), int(std::lround(at.y())) + kept.offset.y()),
                          kept.image);
    }
    return true;
}

} // namespace ColourGlyphs
