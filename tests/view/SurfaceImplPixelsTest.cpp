// The surface skips work where it cannot change pixels: whole-pixel fills and level lines
// without the antialiasing rasteriser, text from kept glyph runs, small ellipses from kept
// stamps. Each is checked against a plain painter that smooths everything, over a busy
// background so that any difference in blending shows.
#include "view/GlyphRunCache.h"
#include "view/SurfaceImpl.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

namespace {

// Each channel rises by its own step and wraps at 256, so neighbouring pixels differ: (0, 0) is
// 0,0,0, (1, 0) is 7,2,13 and (0, 1) is 3,11,0. RGB32 carries no alpha, so comparing three
// channels compares the whole pixel.
QImage background()
{
    QImage image(160, 60, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb((x * 7 + y * 3) % 256, (x * 2 + y * 11) % 256, (x * 13) % 256));
    return image;
}

// Draws on a fresh background through a SurfaceImpl. A new surface is made for each call, so
// whatever is reused between two calls has to be kept outside the surface object. The release
// comes before the image is handed back, so that the surface has finished with it.
QImage bySurface(const std::function<void(SurfaceImpl&)>& draw)
{
    QImage image = background();
    SurfaceImpl surface;
    surface.initOnDevice(&image, nullptr);
    draw(surface);
    surface.release();
    return image;
}

// The reference for bySurface: the same background, but one painter with both smoothing hints on
// for every drawing, so it takes none of the surface's shortcuts.
QImage byPainter(const std::function<void(QPainter&)>& draw)
{
    QImage image = background();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    draw(painter);
    return image;
}

// The largest difference of a colour channel over the two pictures.
int largestDifference(const QImage& a, const QImage& b)
{
    // Both pictures must have the same size, as the loops run over that of the first. Pixels
    // 10,20,30 and 12,15,30 differ by 2, 5 and 0, which gives 5; a result of 0 means equal
    // pictures.
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q))});
        }
    return largest;
}

QFont font(bool bold)
{
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPointSizeF(10);
    font.setBold(bold);
    return font;
}

} // namespace

TEST(SurfaceImplPixels, FillsOnAndOffThePixelGridMatchASmoothingPainter)
{
    // In turn: whole pixels, fractions on all sides, a one-pixel column of the full height, and a
    // strip from 30.5 to 31.5 that half covers rows 30 and 31.
    const QRectF rectangles[] = {QRectF(3, 4, 50, 20), QRectF(3.5, 4.25, 50.3, 19.6), QRectF(100, 0, 1, 60),
                                 QRectF(10, 30.5, 80, 1)};
    // The translucent colour shows a pixel that is painted twice, or replaced instead of blended,
    // which an opaque one would hide.
    const QColor colours[] = {QColor(20, 200, 90), QColor(200, 10, 10, 120)};
    for (const QRectF& rectangle : rectangles)
        for (const QColor& colour : colours) {
            const QImage fast = bySurface([&](SurfaceImpl& s) { s.fillRectangle(rectangle, colour); });
            const QImage plain = byPainter([&](QPainter& p) { p.fillRect(rectangle, colour); });
            EXPECT_EQ(largestDifference(fast, plain), 0) << rectangle.x() << "," << rectangle.y();
        }
}

TEST(SurfaceImplPixels, LevelAndUprightLinesMatchASmoothingPainter)
{
    struct Case
    {
        // A stroke reaches half its width to either side: width 2 at y 10 fills rows 9 and 10,
        // width 1 at x 40.5 fills column 40, width 1 at y 20 half covers rows 19 and 20, and width
        // 4 at y 30 fills rows 28 to 31, here drawn from right to left.
        QLineF line;
        double width;
    };
    // Wide pens on whole pixels become fills; one-pixel pens on pixel edges and slanted lines stay
    // smoothed strokes.
    const Case cases[] = {{QLineF(5, 10, 90, 10), 2}, {QLineF(40.5, 2, 40.5, 50), 1}, {QLineF(5, 20, 90, 20), 1},
                          {QLineF(90, 30, 5, 30), 4}, {QLineF(5, 5, 60, 40), 1}};
    for (const Case& c : cases) {
        const QColor colour(30, 60, 220);
        const QImage fast = bySurface([&](SurfaceImpl& s) {
            s.setPen(colour, c.width, Qt::SolidLine);
            s.moveTo(c.line.x1(), c.line.y1());
            s.lineTo(c.line.x2(), c.line.y2());
        });
        const QImage plain = byPainter([&](QPainter& p) {
            p.setPen(QPen(QBrush(colour), c.width, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
            p.drawLine(c.line);
        });
        EXPECT_EQ(largestDifference(fast, plain), 0) << c.line.x1() << "," << c.line.y1() << " width " << c.width;
    }
}

TEST(SurfaceImplPixels, PolygonsMatchASmoothingPainter)
{
    // A selection's stepped shape with repeated corners, the same with a slanted corner, and the
    // stepped shape with a visible outline.
    const std::vector<QPointF> stepped = {{40, 2},  {40, 2},  {40.7, 10}, {10, 10}, {10, 40}, {10, 40},
                                          {90, 40}, {90, 40}, {90, 30},   {120, 30}, {120, 2}};
    // A copy with one corner moved: the edge from (14, 10) to (10, 40) slants, so the shape no
    // longer consists of level and upright edges only.
    std::vector<QPointF> slanted = stepped;
    slanted[3] = QPointF(14, 10);
    struct Case
    {
        const std::vector<QPointF>& points;
        QColor outline;
    };
    const Case cases[] = {{stepped, Qt::transparent}, {slanted, Qt::transparent}, {stepped, QColor(0, 0, 0)}};
    for (const Case& c : cases) {
        const QColor fill(250, 200, 40, 180);
        const QImage fast = bySurface(
            [&](SurfaceImpl& s) { s.drawPolygon(c.points.data(), int(c.points.size()), c.outline, fill); });
        const QImage plain = byPainter([&](QPainter& p) {
            // Corners are truncated to whole pixels, so 40.7 becomes 40 and the edge from (40, 2)
            // to (40, 10) is upright; with the fraction kept it would slant.
            QPolygon polygon;
            for (const QPointF& point : c.points)
                polygon << QPoint(int(point.x()), int(point.y()));
            p.setPen(QPen(QBrush(c.outline), 1.0, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
            p.setBrush(fill);
            p.drawPolygon(polygon, Qt::OddEvenFill);
        });
        EXPECT_EQ(largestDifference(fast, plain), 0) << &c - cases;
    }
}

TEST(SurfaceImplPixels, SmallEllipsesBlendLikeDrawingThemDirectly)
{
    // Equal and unequal sides, a half-pixel origin, and one ellipse far larger than the rest.
    const QRectF rectangles[] = {QRectF(20, 20, 2, 2), QRectF(40, 10, 6, 6), QRectF(70, 5, 12, 9),
                                 QRectF(10.5, 40.5, 4, 4), QRectF(90, 5, 40, 40)};
    const QColor outline(10, 10, 10, 200);
    const QColor fill(250, 240, 0);
    for (int round = 0; round < 2; ++round) // the second round draws from kept stamps
        for (const QRectF& rectangle : rectangles) {
            const QImage fast = bySurface([&](SurfaceImpl& s) { s.drawEllipse(rectangle, outline, fill); });
            const QImage plain = byPainter([&](QPainter& p) {
                p.setPen(QPen(QBrush(outline), 1.0, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
                p.setBrush(fill);
                p.drawEllipse(rectangle);
            });
            // Blending a stamp rounds once more than drawing: a few steps of a channel where the
            // translucent outline crosses the fill, none that the eye can tell.
            EXPECT_LE(largestDifference(fast, plain), 3) << rectangle.x() << "," << rectangle.y();
        }
}

TEST(SurfaceImplPixels, TextFromKeptGlyphRunsMatchesDrawingTheString)
{
    const QString texts[] = {
        QStringLiteral("int main(void) { return 0; }"),
        QStringLiteral("tab\there  and spaces"),
        QStringLiteral("na\u00efve caf\u00e9 e\u0301"),
        QString::fromUtf8("\xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80 x"),
        QString::fromUtf8("abc \xd7\xa2\xd7\x91\xd7\xa8\xd7\x99\xd7\xaa def"),
        QStringLiteral("   "),
    };
    // The same text is drawn at three origins and in two weights, so a kept run must not depend on
    // where it was first drawn and must be told apart by its font.
    const QPointF origins[] = {QPointF(2, 16), QPointF(3.3, 30.5), QPointF(10.75, 47.2)};
    for (int round = 0; round < 2; ++round) // the second round draws from kept runs
        for (const bool bold : {false, true})
            for (const QString& text : texts)
                for (const QPointF& origin : origins) {
                    const QColor colour(40, 30, 160);
                    // A whole-pixel fill first leaves the painter unsmoothed: glyphs do not mind.
                    const QImage fast = bySurface([&](SurfaceImpl& s) {
                        s.fillRectangle(QRectF(0, 0, 4, 4), Qt::green);
                        s.drawTextTransparent(QRectF(origin.x(), 0, 150, 60), font(bold), origin.y(), text, colour);
                    });
                    const QImage plain = byPainter([&](QPainter& p) {
                        p.fillRect(QRectF(0, 0, 4, 4), Qt::green);
                        p.setFont(font(bold));
                        p.setPen(colour);
                        p.drawText(origin, text);
                    });
                    EXPECT_EQ(largestDifference(fast, plain), 0)
                        << text.toStdString() << " at " << origin.x() << "," << origin.y() << (bold ? " bold" : "");
                }
    EXPECT_GT(GlyphRunCache::size(), 0);
    // The cache is not tied to one surface, so runs kept here would otherwise stay for later tests
    // in the same process.
    GlyphRunCache::clear();
    EXPECT_EQ(GlyphRunCache::size(), 0);
}

TEST(SurfaceImplPixels, KeptWidthsAreTheFontMetricsWidths)
{
    QImage image = background();
    SurfaceImpl surface;
    surface.initOnDevice(&image, nullptr);
    const QString texts[] = {QStringLiteral("12345"), QStringLiteral("trailing  "), QStringLiteral("a	b"),
                             QString::fromUtf8("æ¥ ð"), QString()};
    // The second round asks for widths that were already measured. The metrics get the image as
    // their device so that both sides measure at the same resolution; trailing spaces count
    // towards the width.
    for (int round = 0; round < 2; ++round)
        for (const bool bold : {false, true})
            for (const QString& text : texts)
                EXPECT_EQ(surface.textWidth(font(bold), text), QFontMetricsF(font(bold), &image).horizontalAdvance(text))
                    << text.toStdString();
}

TEST(SurfaceImplPixels, UnderlinedAndOpaqueTextAfterAWholePixelFill)
{
    QFont underlined = font(false);
    // Underline and strike-out are drawn as lines, so unlike glyphs they can show whether
    // smoothing is back on after the whole-pixel fill; the baseline at 20.5 lies off the pixel
    // grid.
    underlined.setUnderline(true);
    underlined.setStrikeOut(true);
    const QString text = QStringLiteral("under  lined");
    const QRectF cell(3, 2, 60, 20);
    const QColor back(200, 230, 250);
    const QImage fast = bySurface([&](SurfaceImpl& s) {
        s.fillRectangle(cell, back);
        s.drawTextTransparent(QRectF(4.5, 0, 150, 60), underlined, 20.5, text, Qt::black);
        s.drawTextOpaque(QRectF(7.25, 30, 150, 20), font(false), 45.5, text, Qt::darkRed, back);
    });
    const QImage plain = byPainter([&](QPainter& p) {
        p.fillRect(cell, back);
        p.setFont(underlined);
        p.setPen(Qt::black);
        p.drawText(QPointF(4.5, 20.5), text);
        p.setFont(font(false));
        p.setPen(Qt::darkRed);
        // Set only now: opaque mode applies to all text drawn after it, and the underlined text
        // must have no box behind it.
        p.setBackground(back);
        p.setBackgroundMode(Qt::OpaqueMode);
        p.drawText(QPointF(7.25, 45.5), text);
    });
    EXPECT_EQ(largestDifference(fast, plain), 0);
}

TEST(SurfaceImplPixels, ALentPainterIsGivenBackSmoothing)
{
    QImage image = background();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    SurfaceImpl surface;
    surface.initOnDevice(&image, nullptr);
    // The image already has an active painter, so the surface draws through that one. A
    // whole-pixel fill works with smoothing off, and release has to restore the hint, or the
    // owner's next slanted line would come out jagged.
    surface.fillRectangle(QRectF(0, 0, 10, 10), Qt::red);
    surface.release();
    EXPECT_TRUE(painter.testRenderHint(QPainter::Antialiasing));
}
