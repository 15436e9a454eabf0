// A repaint leaves no pixel of its area as it found it, and what lies under translucent line
// backgrounds is white, however little of the area is filled before the lines.
#include "PaintingFixture.h"

#include "theme/TextStyle.h"

namespace {

// Pixels of the picture left in the colour it had before the paint.
int untouched(const QImage& image, const QRect& area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += image.pixelColor(x, y) == QColor(Qt::magenta);
    return count;
}

} // namespace

TEST(RepaintCoverage, EveryPixelIsPaintedWithOpaqueAndTranslucentLineBackgrounds)
{
    PaintingEngine p;
    // Fewer lines than the window holds: the part below the text is painted too.
    p.setText("first line\n\tsecond\nthird line that is somewhat longer\n");
    const QRect client(0, 0, 800, 600);
    EXPECT_EQ(untouched(p.paint(), client), 0);

    TextStyle* background = p.fixture.theme()->style("line.background");
    ASSERT_NE(background, nullptr);
    background->setBackground(QStringLiteral("#80000000"));
    p.engine.RefreshStyles();
    const QImage translucent = p.paint();
    EXPECT_EQ(untouched(translucent, client), 0);
    // Half-black over the white the area starts with; a point right of the text.
    const QColor blended = translucent.pixelColor(700, int(p.middle(2)));
    EXPECT_NEAR(blended.red(), 127, 2);
    EXPECT_EQ(blended.green(), blended.red()) << "no magenta shows through";
}
