#pragma once
// The engine's Surface drawn with a QPainter: on the viewport while it paints, on a popup, or
// on a pixmap the surface owns (off-screen buffers, fill patterns, the scroll-bar preview).
// The painter is made on the first drawing call and closed by release; measuring never opens
// one.

#include "view/DirectGlyphPainter.h"
#include "view/GlyphRunCache.h"
#include "view/Surface.h"

#include <QHash>
#include <QPen>
#include <QPixmap>

#include <optional>

class QPainter;

class SurfaceImpl : public Surface
{
public:
    SurfaceImpl() = default;
    ~SurfaceImpl() override;
    SurfaceImpl(const SurfaceImpl&) = delete;
    SurfaceImpl& operator=(const SurfaceImpl&) = delete;

    void initOnDevice(QPaintDevice* device, QWidget* widget) override;
    void initOnWidget(QWidget* widget) override;
    void initPixmap(int width, int height, bool utf8) override;
    void release() override;
    bool isInitialised() const override { return m_device != nullptr; }
    void setPen(const QColor& colour, double width, int penStyle) override;
    int logicalDpiY() const override;
    int deviceFontHeight(int size) const override { return size; }
    void moveTo(double x, double y) override;
    void lineTo(double x, double y) override;
    void drawPolyline(const QPointF* points, int count) override;
    void drawPolygon(const QPointF* points, int count, const QColor& outline, const QColor& fill) override;
    void drawRectangle(const QRectF& rectangle, const QColor& outline, const QColor& fill) override;
    void fillRectangleWithPattern(const QRectF& rectangle, Surface& pattern) override;
    void fillRectangle(const QRectF& rectangle, const QColor& colour) override;
    bool opaqueFillReplaces(const QRectF& rectangle) override;
    void drawRoundRectangle(const QRectF& rectangle, const QColor& outline, const QColor& fill) override;
    void drawCornerRectangle(const QRectF& rectangle, int cornerSize, const QColor& fill,
                             const QColor& outline) override;
    void drawRgbaImage(const QRectF& rectangle, int width, int height, const unsigned char* pixels) override;
    void drawEllipse(const QRectF& rectangle, const QColor& outline, const QColor& fill) override;
    void copyFrom(const QRectF& rectangle, const QPointF& from, Surface& source) override;
    void drawTextOpaque(const QRectF& rectangle, const QFont& font, double baseline, const QString& text,
                        const QColor& foreground, const QColor& background) override;
    void drawTextClipped(const QRectF& rectangle, const QFont& font, double baseline, const QString& text,
                         const QColor& foreground, const QColor& background) override;
    void drawTextDoubleHeight(const QRectF& rectangle, const QFont& font, double baselineOffset, const QString& text,
                              const QColor& foreground, bool upperHalf) override;
    void drawTextTransparent(const QRectF& rectangle, const QFont& font, double baseline, const QString& text,
                             const QColor& foreground) override;
    void drawTextFitted(const QRectF& rectangle, const QFont& font, double baseline, const QString& text,
                        const QColor& foreground) override;
    void drawGlyphRuns(const QPointF& origin, const QList<QGlyphRun>& runs, const QColor& foreground) override;
    void drawTextInCells(const QRectF& rectangle, const QFont& font, double baseline, const QString& text,
                         const QColor& foreground) override;
    double textWidth(const QFont& font, const QString& text) const override;
    double charWidth(const QFont& font, QChar ch) const override;
    double ascent(const QFont& font) const override;
    double descent(const QFont& font) const override;
    double internalLeading(const QFont&) const override { return 0; }
    double externalLeading(const QFont& font) const override;
    double height(const QFont& font) const override;
    double averageCharWidth(const QFont& font) const override;
    void setClipRectangle(const QRectF& rectangle) override;
    void resetPenAndBrush() override;
    bool utf8Mode() const override { return m_utf8; }
    void setUtf8Mode(bool utf8) override { m_utf8 = utf8; }
    // The owned pixmap, or the device when it is one; null otherwise.
    QPixmap* pixmap() override;

    QPaintDevice* device() const { return m_device; }
    bool ownsPainter() const { return m_ownsPainter; }

private:
    // The painter of every drawing call: the device's active one, or one of our own.
    QPainter* painter();
    void setOutlineAndFill(const QColor& outline, const QColor& fill);
    // Antialiasing only where it changes pixels: shapes off the pixel grid and curves.
    void setAntialiased(bool on);
    bool onPixelGrid(const QRectF& rectangle) const;
    bool drawEllipseStamp(const QRectF& rectangle, const QColor& outline, const QColor& fill);
    // kept: the text's entry in the glyph-run cache when the caller has looked it up already.
    void drawText(const QFont& font, const QPointF& baseline, const QString& text,
                  GlyphRunCache::Entry* kept = nullptr);
    // A solid pen of one pixel in that colour and no text background, as text is drawn.
    void setTextPen(const QColor& foreground);
    void drawTextLines(const QRectF& rectangle, const QFont& font, double baseline, const QColor& foreground);
    // The painter's drawGlyphRun, blended straight into the device's pixels where that gives
    // the same pixels.
    void drawGlyphRun(const QPointF& origin, const QGlyphRun& run);
    // The device with its resolution as the shaped-text cache wants it, read once per device.
    const GlyphRunCache::Device& glyphDevice() const;

    QPaintDevice* m_device = nullptr;
    QPainter* m_painter = nullptr;
    bool m_ownsPixmap = false;
    bool m_ownsPainter = false;
    double m_currentX = 0;
    double m_currentY = 0;
    bool m_utf8 = false;
    std::optional<QPen> m_textPen; // the last pen found fit for text
    // Text pens made before, by their RGB colour's 16-bit channels: a screen of many colours
    // changes pen at every colour run, and a pen made anew costs two allocations.
    QHash<quint64, QPen> m_textPens;
    mutable std::optional<GlyphRunCache::Device> m_glyphDevice; // of m_device, until release
    PainterClip m_clip; // the painter's clip as this surface set it
    DirectGlyphPainter m_directGlyphs;
};
