#pragma once
// Shaped text kept between frames: the glyph runs of a string in a font on a device, with their
// baseline at y 0, so that a line painted again (or a token seen before) is drawn without
// shaping it again. Drawing the runs at a baseline gives the same pixels as drawing the string.
// The string's advance width is kept beside them for the margins' measuring.
//
// GUI thread only.

#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QList>
#include <QString>

#include <vector>

class QPaintDevice;

class GlyphRunCache
{
public:
    // A paint device with its resolution, read once for the many strings drawn in one paint:
    // asking the device walks up to its window and screen every time.
    struct Device
    {
        explicit Device(const QPaintDevice* paintDevice);
        const QPaintDevice* device;
        int dpiX;
        int dpiY;
    };

    class Entry;

    // The runs of text in font on device, kept until the cache outgrows its bound; null the first
    // time a text is asked for: text seen once (a page scrolled into view) is cheaper to draw
    // as a string than to shape for keeping.
    static const QList<QGlyphRun>* runs(const QFont& font, const QString& text, const Device& device);
    // The runs of text with their glyphs moved so that the text spans width instead of its own
    // advance (every glyph's x scaled alike); shaped on first use and kept for the last width.
    static const QList<QGlyphRun>& fittedRuns(const QFont& font, const QString& text, qreal width,
                                              const Device& device);
    // Whether some character of text has no glyph in font on device nor in a fallback font.
    static bool missesGlyphs(const QFont& font, const QString& text, const Device& device);
    // QFontMetricsF's advance of text in font on device.
    static qreal width(const QFont& font, const QString& text, const Device& device);
    // Strings held, over all fonts.
    static int size();
    static void clear();

private:
    friend class Entry;
    struct FontTable
    {
        QFont font;
        int dpiX;
        int dpiY;
        struct Text
        {
            QList<QGlyphRun> runs;
            qreal width = 0;
            QList<QGlyphRun> fitted;
            qreal fittedWidth = -1;
            bool shaped = false;
            bool seen = false;
            bool measured = false;
        };
        QHash<QString, Text> texts;
    };
    static FontTable::Text& entry(const QFont& font, const QString& text, const Device& device);
    static FontTable& table(const QFont& font, const Device& device);
    static QList<QGlyphRun> shape(const QFont& font, const QString& text, const Device& device);

    static std::vector<FontTable>& tables();
    static size_t& lastTable();
};

// One string's kept data, looked up once for a drawing call that asks several things of it; the
// answers are those of the static functions of the same names. Valid until another string is
// looked up; the font, text and device must outlive it.
class GlyphRunCache::Entry
{
public:
    Entry(const QFont& font, const QString& text, const Device& device);
    const QList<QGlyphRun>* runs();
    const QList<QGlyphRun>& fittedRuns(qreal width);
    bool missesGlyphs();
    qreal width();

private:
    void shape();

    const QFont& m_font;
    const QString& m_text;
    const Device& m_device;
    FontTable::Text& m_kept;
};
