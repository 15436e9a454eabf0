/*
 * Keeps strings shaped into glyph runs, together with their widths, so that repeated text need not
 * be laid out again. Strings are grouped in one table per font and device resolution; table()
 * finds the table and entry() the string's slot in it. An Entry does that lookup once and fills
 * the slot step by step, shaping or measuring when first asked. The static functions at the end do
 * the same for a single question. Full tables are emptied whole, which ends the life of references
 * into them.
 */
#include "view/GlyphRunCache.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QTextLayout>
#include <QTextOption>

namespace {

// Strings per font before the font's table starts afresh; fonts before all tables do.
constexpr int MaximumTexts = 20000;
constexpr size_t MaximumFonts = 64;

} // namespace

std::vector<GlyphRunCache::FontTable>& GlyphRunCache::tables()
{
    static std::vector<FontTable> all;
    return all;
}

size_t& GlyphRunCache::lastTable()
{
    static size_t last = 0;
    return last;
}

// Counts strings that were merely looked up too, since entry() adds a slot before anything is
// shaped.
int GlyphRunCache::size()
{
    int count = 0;
    for (const FontTable& table : tables())
        count += table.texts.size();
    return count;
}

void GlyphRunCache::clear()
{
    tables().clear();
    // table() checks this index against the vector's size before using it, so 0 is fine while
    // there are no tables.
    lastTable() = 0;
}

// A null device gives a resolution of 0, and so tables of its own.
GlyphRunCache::Device::Device(const QPaintDevice* paintDevice)
    : device(paintDevice)
    , dpiX(paintDevice ? paintDevice->logicalDpiX() : 0)
    , dpiY(paintDevice ? paintDevice->logicalDpiY() : 0)
{
}

GlyphRunCache::FontTable& GlyphRunCache::table(const QFont& font, const Device& device)
{
    const int dpiX = device.dpiX;
    const int dpiY = device.dpiY;
    std::vector<FontTable>& all = tables();
    size_t& last = lastTable();
    // Consecutive segments mostly share a font: try the last one first, and the very same
    // font object (a style's) before comparing fonts.
    const auto matches = [&](const FontTable& table) {
        // QFont's equality ignores which attributes were set explicitly, so the resolve masks are
        // compared as well. isCopyOf() is a cheap test that spares the full comparison.
        return table.dpiX == dpiX && table.dpiY == dpiY && table.font.resolve() == font.resolve()
            && (table.font.isCopyOf(font) || table.font == font);
    };
    if (last < all.size() && matches(all[last]))
        return all[last];
    for (size_t i = 0; i < all.size(); ++i) {
        if (matches(all[i])) {
            last = i;
            return all[i];
        }
    }
    if (all.size() >= MaximumFonts)
        all.clear();
    all.push_back(FontTable{font, dpiX, dpiY, {}});
    last = all.size() - 1;
    return all.back();
}

QList<QGlyphRun> GlyphRunCache::shape(const QFont& font, const QString& text, const Device& device)
{
    // The same shaping and direction as QPainter::drawText of a string at a point.
    QTextLayout layout(text, font, const_cast<QPaintDevice*>(device.device));
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    layout.setCacheEnabled(false);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // Makes the one line take in the whole text.
    if (line.isValid())
        line.setNumColumns(text.size());
    layout.endLayout();
    if (!line.isValid())
        return {};
    QList<QGlyphRun> runs = line.glyphRuns();
    // Positions are multiples of 1/64 pixel, so moving them to the baseline is exact.
    const qreal ascent = line.ascent();
    // The layout measures y from the line's top. With an ascent of 12, a glyph on the baseline
    // goes from y 12 to 0, so callers can draw the runs at a baseline point.
    for (QGlyphRun& run : runs) {
        QVector<QPointF> positions = run.positions();
        for (QPointF& position : positions)
            position.ry() -= ascent;
        run.setPositions(positions);
        // The old rectangle described the positions before the move; with an empty one, QGlyphRun
        // works it out from the glyphs.
        run.setBoundingRect(QRectF());
    }
    return runs;
}

// The reference stays good until the table or all tables are emptied, which a later lookup of a
// new string or font may do.
GlyphRunCache::FontTable::Text& GlyphRunCache::entry(const QFont& font, const QString& text,
                                                     const Device& device)
{
    FontTable& fonts = table(font, device);
    auto found = fonts.texts.find(text);
    if (found != fonts.texts.end())
        return found.value();
    if (fonts.texts.size() >= MaximumTexts)
        fonts.texts.clear();
    return fonts.texts.insert(text, FontTable::Text()).value();
}

GlyphRunCache::Entry::Entry(const QFont& font, const QString& text, const Device& device)
    : m_font(font), m_text(text), m_device(device), m_kept(GlyphRunCache::entry(font, text, device))
{
}

void GlyphRunCache::Entry::shape()
{
    if (!m_kept.shaped) {
        m_kept.runs = GlyphRunCache::shape(m_font, m_text, m_device);
        m_kept.shaped = true;
    }
}

const QList<QGlyphRun>* GlyphRunCache::Entry::runs()
{
    // The first request just marks the string and returns null, so the caller must draw it another
    // way. The second request shapes it, which spares text drawn once the cost of shaping and
    // storage.
    if (!m_kept.seen) {
        m_kept.seen = true;
        return nullptr;
    }
    shape();
    return &m_kept.runs;
}

const QList<QGlyphRun>& GlyphRunCache::Entry::fittedRuns(qreal width)
{
    if (m_kept.fittedWidth == width)
        return m_kept.fitted;
    shape();
    // Calling width() first makes sure m_kept.width is measured before the division. A natural
    // width of 80 fitted to 100 gives 1.25, moving a glyph from x 40 to 50; a width of 0 keeps the
    // positions.
    const qreal scale = this->width() > 0 ? width / m_kept.width : 1;
    // Starting from the unscaled runs keeps scales from piling up when the width changes.
    m_kept.fitted = m_kept.runs;
    for (QGlyphRun& run : m_kept.fitted) {
        QVector<QPointF> positions = run.positions();
        for (QPointF& position : positions)
            position.rx() *= scale;
        run.setPositions(positions);
    }
    // The runs are shaped by now, so the next runs() call can return them at once.
    m_kept.seen = true;
    m_kept.fittedWidth = width;
    return m_kept.fitted;
}

bool GlyphRunCache::Entry::missesGlyphs()
{
    shape();
    for (const QGlyphRun& run : m_kept.runs)
        if (run.glyphIndexes().contains(0)) // glyph 0 is a font's box for what it lacks
            return true;
    return false;
}

// Measured apart from shaping, so asking for a width does not lay out the string.
qreal GlyphRunCache::Entry::width()
{
    if (!m_kept.measured) {
        m_kept.width = QFontMetricsF(m_font, const_cast<QPaintDevice*>(m_device.device)).horizontalAdvance(m_text);
        m_kept.measured = true;
    }
    return m_kept.width;
}

const QList<QGlyphRun>* GlyphRunCache::runs(const QFont& font, const QString& text, const Device& device)
{
    return Entry(font, text, device).runs();
}

// One fitted list is kept per string, so asking for another width overwrites the list returned
// earlier.
const QList<QGlyphRun>& GlyphRunCache::fittedRuns(const QFont& font, const QString& text, qreal width,
                                                  const Device& device)
{
    return Entry(font, text, device).fittedRuns(width);
}

bool GlyphRunCache::missesGlyphs(const QFont& font, const QString& text, const Device& device)
{
    return Entry(font, text, device).missesGlyphs();
}

qreal GlyphRunCache::width(const QFont& font, const QString& text, const Device& device)
{
    return Entry(font, text, device).width();
}
