/*
 * Draws with a SurfaceImpl and checks single pixels of the result. In most tests the surface makes
 * its own pixmap, and imageOf then takes the picture out and releases the surface. A surface has
 * to be initialised before it draws, and initialised again after a release. It opens a painter
 * only when something is drawn, or borrows one already active on the device, so some tests look at
 * ownsPainter as well as at colours. Sample points sit on both sides of an expected edge, which
 * pins down truncation and the exclusive right and bottom ends.
 */
#include "view/SurfaceImpl.h"

#include <QFont>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The copy is made first because release leaves the surface uninitialised; a test that wants to
// draw again has to call initPixmap.
QImage imageOf(SurfaceImpl& surface)
{
    QPixmap copy = *surface.pixmap();
    surface.release();
    return copy.toImage();
}

// Pixels of a colour in a row.
std::vector<int> columnsOf(const QImage& image, int y, QColor colour)
{
    // Exact matches only, in rising order: a pixel blended at an edge is not counted.
    std::vector<int> columns;
    for (int x = 0; x < image.width(); ++x)
        if (QColor(image.pixel(x, y)) == colour)
            columns.push_back(x);
    return columns;
}

} // namespace

TEST(SurfaceImpl, InitialisationAndRelease)
{
    SurfaceImpl surface;
    EXPECT_FALSE(surface.isInitialised());
    surface.initOnWidget(nullptr);
    EXPECT_FALSE(surface.isInitialised());
    // Sizes below 1 are raised to 1, so even 0 by -5 gives a pixmap that can be painted on.
    surface.initPixmap(0, -5, true);
    ASSERT_TRUE(surface.isInitialised());
    EXPECT_EQ(surface.pixmap()->size(), QSize(1, 1));
    EXPECT_EQ(surface.pixmap()->devicePixelRatio(), 1.0);
    EXPECT_TRUE(surface.utf8Mode());
    surface.fillRectangle(QRectF(0, 0, 1, 1), Qt::red);
    EXPECT_TRUE(surface.ownsPainter());
    surface.release();
    EXPECT_FALSE(surface.isInitialised());
    EXPECT_TRUE(surface.utf8Mode()) << "release keeps the flag";
    surface.fillRectangle(QRectF(0, 0, 1, 1), Qt::red); // uninitialised: nothing happens
}

TEST(SurfaceImpl, PatternCellsStartAtTheTruncatedCorner)
{
    SurfaceImpl pattern;
    pattern.initPixmap(8, 8, false);
    pattern.fillRectangle(QRectF(0, 0, 8, 8), Qt::white);
    pattern.fillRectangle(QRectF(0, 0, 1, 1), Qt::red); // one red pixel marks each cell's origin

    SurfaceImpl target;
    target.initPixmap(40, 20, false);
    target.fillRectangle(QRectF(0, 0, 40, 20), Qt::black);
    target.fillRectangleWithPattern(QRectF(QPointF(3.7, 0), QPointF(23.7, 10)), pattern);
    const QImage image = imageOf(target);
    // The left edge 3.7 becomes 3 and cells follow every 8 pixels: 3, 11, 19. The next, 27, is
    // past the right edge. Row 8 is the top of the second row of cells, so it shows the same
    // columns.
    EXPECT_EQ(columnsOf(image, 0, Qt::red), (std::vector<int>{3, 11, 19}));
    EXPECT_EQ(columnsOf(image, 8, Qt::red), (std::vector<int>{3, 11, 19}));
    // Widths 8, 8 and 4 (23.7 truncates the last cell to 4), heights 8 and 2.
    EXPECT_EQ(QColor(image.pixel(22, 1)), QColor(Qt::white));
    EXPECT_EQ(QColor(image.pixel(23, 1)), QColor(Qt::black));
    EXPECT_EQ(QColor(image.pixel(4, 9)), QColor(Qt::white));
    EXPECT_EQ(QColor(image.pixel(4, 10)), QColor(Qt::black));
    EXPECT_EQ(QColor(image.pixel(2, 1)), QColor(Qt::black));
}

TEST(SurfaceImpl, OutlinedRectanglesCoverOnePixelLessThanAFill)
{
    // Painting is antialiased: an outline's last column is only partly covered where a fill of
    // the same rectangle covers it fully; nothing reaches past the exclusive right edge.
    const struct
    {
        const char* name;
        void (*draw)(SurfaceImpl&, const QRectF&);
        bool lastColumnFull;
    } cases[] = {
        {"fill", [](SurfaceImpl& s, const QRectF& r) { s.fillRectangle(r, Qt::blue); }, true},
        {"rectangle", [](SurfaceImpl& s, const QRectF& r) { s.drawRectangle(r, Qt::blue, Qt::blue); }, false},
        {"corner rectangle",
         [](SurfaceImpl& s, const QRectF& r) { s.drawCornerRectangle(r, 2, Qt::blue, Qt::blue); }, false},
    };
    for (const auto& c : cases) {
        SurfaceImpl surface;
        surface.initPixmap(30, 30, false);
        surface.fillRectangle(QRectF(0, 0, 30, 30), Qt::white);
        c.draw(surface, QRectF(QPointF(10, 10), QPointF(20, 20)));
        const QImage image = imageOf(surface);
        // From 10 to 20 a fill covers columns 10 to 19, so 19 is the last column and 20 has to
        // stay white for every shape.
        EXPECT_EQ(QColor(image.pixel(19, 15)) == QColor(Qt::blue), c.lastColumnFull) << c.name;
        EXPECT_EQ(QColor(image.pixel(20, 15)), QColor(Qt::white)) << c.name;
        EXPECT_EQ(QColor(image.pixel(15, 15)), QColor(Qt::blue)) << c.name;
    }
}

TEST(SurfaceImpl, RgbaBytesAreDrawnUnscaledAndLeftUnchanged)
{
    const unsigned char pixels[] = {255, 0, 0, 255, 0, 0, 255, 255}; // red, blue
    // Kept to show that the caller's bytes are not changed in place for drawing.
    const std::vector<unsigned char> before(std::begin(pixels), std::end(pixels));
    SurfaceImpl surface;
    surface.initPixmap(10, 10, false);
    surface.fillRectangle(QRectF(0, 0, 10, 10), Qt::white);
    surface.drawRgbaImage(QRectF(QPointF(3.9, 2.2), QPointF(9, 9)), 2, 1, pixels);
    const QImage image = imageOf(surface);
    // The corner truncates to (3, 2) and the two source pixels take columns 3 and 4; the rectangle
    // reaches to 9, so a scaled picture would have coloured column 5.
    EXPECT_EQ(QColor(image.pixel(3, 2)), QColor(Qt::red));
    EXPECT_EQ(QColor(image.pixel(4, 2)), QColor(Qt::blue));
    EXPECT_EQ(QColor(image.pixel(5, 2)), QColor(Qt::white));
    EXPECT_EQ(std::vector<unsigned char>(std::begin(pixels), std::end(pixels)), before);
}

TEST(SurfaceImpl, CopyFromTakesTheSourceFromItsPointToItsEdges)
{
    SurfaceImpl source;
    source.initPixmap(20, 10, false);
    source.fillRectangle(QRectF(0, 0, 20, 10), Qt::blue);
    source.fillRectangle(QRectF(5, 0, 5, 10), Qt::green);
    SurfaceImpl target;
    target.initPixmap(30, 10, false);
    target.fillRectangle(QRectF(0, 0, 30, 10), Qt::white);
    // Only the corner of the rectangle counts, not its 1 by 1 size. From x 5 the source has 20 - 5
    // = 15 columns, which land on 2 to 16: source columns 5 to 9 put green on 2 to 6, and blue
    // follows.
    target.copyFrom(QRectF(2, 0, 1, 1), QPointF(5, 0), source);
    const QImage image = imageOf(target);
    EXPECT_EQ(QColor(image.pixel(1, 5)), QColor(Qt::white));
    EXPECT_EQ(QColor(image.pixel(2, 5)), QColor(Qt::green));
    EXPECT_EQ(QColor(image.pixel(7, 5)), QColor(Qt::blue));
    EXPECT_EQ(QColor(image.pixel(16, 5)), QColor(Qt::blue)) << "to the source's right edge";
    EXPECT_EQ(QColor(image.pixel(17, 5)), QColor(Qt::white));
}

TEST(SurfaceImpl, MeasuresWithoutAPainterAndDrawsDoubleHeightHalves)
{
    SurfaceImpl surface;
    surface.initPixmap(60, 40, true);
    const QFont font(QStringLiteral("DejaVu Sans Mono"), 10);
    EXPECT_GT(surface.textWidth(font, QStringLiteral("\u00e9t\u00e9")), surface.textWidth(font, QStringLiteral("\u00e9")));
    EXPECT_EQ(surface.textWidth(font, QString()), 0.0);
    EXPECT_GT(surface.height(font), surface.ascent(font));
    EXPECT_EQ(surface.internalLeading(font), 0.0);
    EXPECT_EQ(surface.deviceFontHeight(13), 13);
    EXPECT_FALSE(surface.ownsPainter()) << "measuring opened no painter";

    // "_" sits below the baseline: only the lower half shows it.
    // The rectangle is one text line (the cell of a double-height row).
    const double ascent = surface.ascent(font);
    // Rounded up, since a pixmap has whole rows and the cell must hold the full line.
    const int line = int(std::ceil(surface.height(font)));
    for (const bool upper : {true, false}) {
        // imageOf released the surface, so each half starts with a new pixmap.
        surface.initPixmap(60, line, true);
        surface.fillRectangle(QRectF(0, 0, 60, line), Qt::white);
        surface.drawTextDoubleHeight(QRectF(0, 0, 60, line), font, ascent, QStringLiteral("__"), Qt::black, upper);
        const QImage image = imageOf(surface);
        int dark = 0;
        for (int y = 0; y < line; ++y)
            for (int x = 0; x < 60; ++x)
                dark += qGray(image.pixel(x, y)) < 128;
        if (upper) {
            EXPECT_EQ(dark, 0);
        } else {
            EXPECT_GT(dark, 0);
        }
    }
}

TEST(SurfaceImpl, DrawsThroughAPainterAlreadyOpenOnTheDevice)
{
    QPixmap pixmap(10, 10);
    pixmap.fill(Qt::white);
    QPainter outer(&pixmap);
    {
        SurfaceImpl surface;
        surface.initOnDevice(&pixmap, nullptr);
        surface.fillRectangle(QRectF(0, 0, 5, 5), Qt::red);
        // Asked after a fill, because before the first drawing no painter is open and the answer
        // would be false anyway.
        EXPECT_FALSE(surface.ownsPainter());
        surface.release();
    }
    EXPECT_TRUE(outer.isActive()) << "release leaves someone else's painter open";
    outer.end();
    EXPECT_EQ(QColor(pixmap.toImage().pixel(2, 2)), QColor(Qt::red));
}
