// Text blended straight into an image's pixels must give exactly the pixels the painter would
// have drawn: over a busy background in many colours, under the transforms and clips it takes,
// and on a shown widget's own backing store. Where the painter's state is one it cannot
// reproduce it must leave the drawing to the painter.
#include "view/DirectGlyphPainter.h"
#include "view/GlyphBlend.h"
#include "view/SurfaceImpl.h"

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

namespace {

QFont monospace()
{
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(13);
    return font;
}

void paintBackground(QPainter& painter, const QRect& area)
{
    for (int y = area.top(); y <= area.bottom(); y += 3)
        for (int x = area.left(); x <= area.right(); x += 5)
            painter.fillRect(QRect(x, y, 5, 3), QColor((x * 7 + y * 3) % 256, (x * 2 + y * 11) % 256, (x * 13) % 256));
}

// Lines of text in runs of colours, fitted to cells narrower than the font's advance as a
// terminal's grid fits them, and at the font's own advance (drawn twice, the second time from
// kept glyph runs).
void drawText(SurfaceImpl& surface)
{
    const QFont font = monospace();
    const QString words[] = {QStringLiteral("grid of cells"), QStringLiteral("fitted @#&%"),
                             QStringLiteral("MWmw|il.,;")};
    for (int row = 0; row < 6; ++row) {
        const QColor colour((row * 97) % 256, (row * 53 + 40) % 256, 255 - row * 40);
        const QString& text = words[row % 3];
        surface.drawTextFitted(QRectF(4, row * 17, text.size() * 7, 17), font, row * 17 + 13, text, colour);
        surface.drawTextTransparent(QRectF(110, 0, 200, 17), font, row * 17 + 13, text, QColor(colour.rgb() ^ 0x00ffffff));
    }
}

bool sameImages(const QImage& a, const QImage& b)
{
    return a.convertToFormat(QImage::Format_RGB32) == b.convertToFormat(QImage::Format_RGB32);
}

// A child widget that paints its text through a surface, as the text view does.
class TextWidget : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        paintBackground(painter, rect());
        SurfaceImpl surface;
        surface.initOnDevice(this, this);
        surface.setClipRectangle(QRectF(0, 0, width() - 9, height()));
        drawText(surface);
    }
};

} // namespace

TEST(DirectGlyphPainter, BlendsThePaintersPixelsAndTakesTheDirectWayOnlyWhereItCan)
{
    struct Case
    {
        const char* name;
        QTransform transform;
        QRectF clip; // none where empty
        int penAlpha;
        bool direct;
    };
    const Case cases[] = {
        {"plain", QTransform(), QRectF(), 255, true},
        {"moved by whole pixels", QTransform::fromTranslate(5, 7), QRectF(), 255, true},
        {"clipped through glyphs", QTransform::fromTranslate(2, 3), QRectF(20, 9, 180, 60), 255, true},
        {"moved by half a pixel", QTransform::fromTranslate(0.5, 0), QRectF(), 255, false},
        {"scaled", QTransform::fromScale(1.5, 1.5), QRectF(), 255, false},
        {"clipped off the pixel grid", QTransform(), QRectF(20.5, 9, 180, 60), 255, false},
        {"translucent pen", QTransform(), QRectF(), 128, false},
    };
    for (const bool wide : {true, false}) { // eight pixels at a time where the processor can, and four
        setWideBlending(wide);
        for (const Case& c : cases) {
            const auto draw = [&](bool direct) {
                DirectGlyphPainter::setEnabled(direct);
                QImage image(330, 110, QImage::Format_RGB32);
                QPainter painter(&image);
                paintBackground(painter, image.rect());
                painter.setTransform(c.transform);
                SurfaceImpl surface;
                surface.initOnDevice(&image, nullptr); // draws with the image's active painter
                if (!c.clip.isEmpty())
                    surface.setClipRectangle(c.clip);
                if (c.penAlpha == 255) {
                    drawText(surface);
                } else {
                    const QFont font = monospace();
                    for (int row = 0; row < 6; ++row)
                        surface.drawTextFitted(QRectF(4, row * 17, 13 * 7, 17), font, row * 17 + 13,
                                               QStringLiteral("grid of cells"), QColor(200, 40, 40, c.penAlpha));
                }
                surface.release();
                painter.end();
                return image;
            };
            const QImage byPainter = draw(false);
            const long long before = DirectGlyphPainter::blendedGlyphs();
            // Twice: a font's first glyphs are drawn by the painter until their blend is proven.
            draw(true);
            const QImage blended = draw(true);
            const long long taken = DirectGlyphPainter::blendedGlyphs() - before;
            EXPECT_TRUE(sameImages(blended, byPainter)) << c.name << (wide ? "" : ", four at a time");
            EXPECT_EQ(taken > 0, c.direct) << c.name << ": " << taken << " glyphs blended";
        }
    }
    setWideBlending(true);
    DirectGlyphPainter::setEnabled(true);
}

// What a window shows comes from its backing store: the widget's painter there has the widget's
// place in the window as its transform and the repainted region as its system clip.
TEST(DirectGlyphPainter, AShownWidgetsBackingStoreHoldsThePaintersPixels)
{
    QWidget window;
    window.resize(380, 150);
    TextWidget text(&window);
    text.setGeometry(13, 21, 330, 110);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const auto shown = [&](bool direct, const QRegion& repainted) {
        DirectGlyphPainter::setEnabled(direct);
        text.repaint(repainted);
        return window.screen()->grabWindow(window.winId()).toImage();
    };
    // The whole widget, and two strips of it: a system clip of two rectangles.
    const QRegion regions[] = {QRegion(text.rect()), QRegion(40, 5, 60, 30) + QRegion(150, 50, 100, 40)};
    shown(true, text.rect()); // proves the font's blend where it is not yet proven
    for (const QRegion& region : regions) {
        const QImage byPainter = shown(false, text.rect());
        const long long before = DirectGlyphPainter::blendedGlyphs();
        const QImage blended = shown(true, region);
        EXPECT_GT(DirectGlyphPainter::blendedGlyphs(), before) << region.rectCount() << " rectangles";
        EXPECT_TRUE(sameImages(blended, byPainter)) << region.rectCount() << " rectangles";
    }
    DirectGlyphPainter::setEnabled(true);
}
