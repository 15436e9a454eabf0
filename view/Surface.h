#pragma once
// What the engine draws on and measures with: text lines, margins, markers, call tips and the
// scroll-bar preview all go through this interface. Rectangles are left, top, right, bottom in
// device pixels with exclusive right and bottom edges, held as a QRectF (right = x + width);
// text always arrives decoded.
//
// GUI thread only.

#include <QGlyphRun>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <Qt>

class QColor;
class QFont;
class QPaintDevice;
class QPixmap;
class QWidget;

class Surface
{
public:
    virtual ~Surface() = default;

    virtual void initOnDevice(QPaintDevice* device, QWidget* widget) = 0;
    virtual void initOnWidget(QWidget* widget) = 0;
    // A pixmap of at least 1 x 1 owned by the surface.
    virtual void initPixmap(int width, int height, bool utf8) = 0;
    virtual void release() = 0;
    virtual bool isInitialised() const = 0;
    virtual void setPen(const QColor& colour, double width, int penStyle) = 0;
    virtual int logicalDpiY() const = 0;
    virtual int deviceFontHeight(int size) const = 0;
    virtual void moveTo(double x, double y) = 0;
    virtual void lineTo(double x, double y) = 0;
    virtual void drawPolyline(const QPointF* points, int count) = 0;
    virtual void drawPolygon(const QPointF* points, int count, const QColor& outline, const QColor& fill) = 0;
    virtual void drawRectangle(const QRectF& rectangle, const QColor& outline, const QColor& fill) = 0;
    virtual void fillRectangleWithPattern(const QRectF& rectangle, Surface& pattern) = 0;
    virtual void fillRectangle(const QRectF& rectangle, const QColor& colour) = 0;
    // Whether filling the rectangle with an opaque colour gives each pixel under it that colour
    // whatever it held before (whole pixels, painted over): what lies under such a fill need not
    // be drawn.
    virtual bool opaqueFillReplaces(const QRectF&) { return false; }
    virtual void drawRoundRectangle(const QRectF& rectangle, const QColor& outline, const QColor& fill) = 0;
    virtual void drawCornerRectangle(const QRectF& rectangle, int cornerSize, const QColor& fill,
                                     const QColor& outline) = 0;
    // width x height pixels as bytes R, G, B, A.
    virtual void drawRgbaImage(const QRectF& rectangle, int width, int height, const unsigned char* pixels) = 0;
    virtual void drawEllipse(const QRectF& rectangle, const QColor& outline, const QColor& fill) = 0;
    // Copies source from `from` to its right and bottom edges onto the rectangle's top-left.
    virtual void copyFrom(const QRectF& rectangle, const QPointF& from, Surface& source) = 0;
    virtual void drawTextOpaque(const QRectF& rectangle, const QFont& font, double baseline, const QString& text,
                                const QColor& foreground, const QColor& background) = 0;
    virtual void drawTextClipped(const QRectF& rectangle, const QFont& font, double baseline, const QString& text,
                                 const QColor& foreground, const QColor& background) = 0;
    // The upper or lower half of a text line stretched to the rectangle's height; the baseline
    // is an offset from the rectangle's top.
    virtual void drawTextDoubleHeight(const QRectF& rectangle, const QFont& font, double baselineOffset,
                                      const QString& text, const QColor& foreground, bool upperHalf) = 0;
    virtual void drawTextTransparent(const QRectF& rectangle, const QFont& font, double baseline, const QString& text,
                                     const QColor& foreground) = 0;
    // Text that spans exactly the rectangle's width, its glyphs spread or drawn closer together to
    // fit: the text area lays characters out in whole pixels, and the glyphs must land in those
    // cells, not where the font's fractional advances would put them.
    virtual void drawTextFitted(const QRectF& rectangle, const QFont& font, double baseline, const QString& text,
                                const QColor& foreground)
    {
        drawTextTransparent(rectangle, font, baseline, text, foreground);
    }
    // One character on a terminal's cell grid, the rectangle being its cells: centred in them
    // when its glyph is narrower, cut at their edges when wider, so that it never reaches into
    // a neighbour's cell; the font's lines run across the whole rectangle.
    virtual void drawTextInCells(const QRectF& rectangle, const QFont& font, double baseline, const QString& text,
                                 const QColor& foreground)
    {
        drawTextTransparent(rectangle, font, baseline, text, foreground);
    }
    // Glyphs placed by a text layout, drawn at origin (their baseline at its y).
    virtual void drawGlyphRuns(const QPointF& origin, const QList<QGlyphRun>& runs, const QColor& foreground) = 0;
    virtual double textWidth(const QFont& font, const QString& text) const = 0;
    virtual double charWidth(const QFont& font, QChar ch) const = 0;
    virtual double ascent(const QFont& font) const = 0;
    virtual double descent(const QFont& font) const = 0;
    virtual double internalLeading(const QFont& font) const = 0;
    virtual double externalLeading(const QFont& font) const = 0;
    virtual double height(const QFont& font) const = 0;
    virtual double averageCharWidth(const QFont& font) const = 0;
    virtual void setClipRectangle(const QRectF& rectangle) = 0;
    virtual void resetPenAndBrush() = 0;
    virtual bool utf8Mode() const = 0;
    virtual void setUtf8Mode(bool utf8) = 0;
    virtual QPixmap* pixmap() = 0;
};
