// Box-drawing characters are drawn so that they join whatever stands beside, above or below them:
// a line meets each edge of its cell in one of three fixed patterns (light, heavy, double),
// centred alike in every cell. Blocks fill exactly their part of the cell.
#include "view/BoxDrawing.h"
#include "view/SurfaceImpl.h"

#include <QImage>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int Width = 16;
constexpr int Height = 32;

QImage drawn(uint32_t codePoint)
{
    QImage image(Width, Height, QImage::Format_RGB32);
    image.fill(Qt::white);
    SurfaceImpl surface;
    surface.initOnDevice(&image, nullptr);
    BoxDrawing::draw(surface, QRectF(0, 0, Width, Height), codePoint, Qt::black);
    surface.release();
    return image;
}

bool inked(const QImage& image, int x, int y) { return qGray(image.pixel(x, y)) < 128; }

enum Edge { Top, Right, Bottom, Left };

// The ink along one edge of the cell, one character a pixel: '#' ink, '.' none.
std::string edgePattern(const QImage& image, Edge edge)
{
    std::string pattern;
    const bool across = edge == Top || edge == Bottom;
    const int length = across ? Width : Height;
    for (int i = 0; i < length; ++i) {
        const int x = across ? i : edge == Left ? 0 : Width - 1;
        const int y = across ? (edge == Top ? 0 : Height - 1) : i;
        pattern += inked(image, x, y) ? '#' : '.';
    }
    return pattern;
}

// The patterns a light, heavy and double line leaves on the edges it crosses.
std::vector<std::string> linePatterns(bool vertical)
{
    const uint32_t lines[2][3] = {{0x2500, 0x2501, 0x2550}, {0x2502, 0x2503, 0x2551}};
    std::vector<std::string> patterns{std::string(size_t(vertical ? Width : Height), '.')};
    for (uint32_t codePoint : lines[vertical])
        patterns.push_back(edgePattern(drawn(codePoint), vertical ? Top : Left));
    return patterns;
}

int weightOf(const std::string& pattern, const std::vector<std::string>& patterns)
{
    for (size_t i = 0; i < patterns.size(); ++i)
        if (pattern == patterns[i])
            return int(i);
    return -1;
}

} // namespace

TEST(BoxDrawing, EveryLineMeetsItsCellEdgesInTheStraightLinesPatterns)
{
    const std::vector<std::string> vertical = linePatterns(true);
    const std::vector<std::string> horizontal = linePatterns(false);
    ASSERT_NE(vertical[1], vertical[2]) << "light and heavy differ";
    for (uint32_t codePoint = 0x2500; codePoint <= 0x257F; ++codePoint) {
        const bool dashed = (codePoint >= 0x2504 && codePoint <= 0x250B) || (codePoint >= 0x254C && codePoint <= 0x254F);
        if (dashed || (codePoint >= 0x2571 && codePoint <= 0x2573))
            continue; // dashes leave gaps on purpose; diagonals end in the corners
        const QImage image = drawn(codePoint);
        SCOPED_TRACE(std::to_string(codePoint));
        EXPECT_GE(weightOf(edgePattern(image, Top), vertical), 0) << edgePattern(image, Top);
        EXPECT_GE(weightOf(edgePattern(image, Bottom), vertical), 0) << edgePattern(image, Bottom);
        EXPECT_GE(weightOf(edgePattern(image, Left), horizontal), 0) << edgePattern(image, Left);
        EXPECT_GE(weightOf(edgePattern(image, Right), horizontal), 0) << edgePattern(image, Right);
    }
}

TEST(BoxDrawing, ArmsHaveTheWeightsTheirNamesGive)
{
    const std::vector<std::string> vertical = linePatterns(true);
    const std::vector<std::string> horizontal = linePatterns(false);
    struct Case
    {
        uint32_t codePoint;
        int up, right, down, left; // 0 none, 1 light, 2 heavy, 3 double
    };
    const Case cases[] = {
        {0x253C, 1, 1, 1, 1}, // light vertical and horizontal
        {0x254B, 2, 2, 2, 2}, // heavy vertical and horizontal
        {0x256C, 3, 3, 3, 3}, // double vertical and horizontal
        {0x250D, 0, 2, 1, 0}, // down light and right heavy
        {0x2521, 2, 2, 1, 0}, // down light and right up heavy
        {0x2545, 1, 1, 2, 2}, // left down heavy and right up light
        {0x2554, 0, 3, 3, 0}, // double down and right
        {0x255F, 3, 1, 3, 0}, // vertical double and right single
        {0x2564, 0, 3, 1, 3}, // down single and horizontal double
        {0x256F, 1, 0, 0, 1}, // arc up and left
        {0x2574, 0, 0, 0, 1}, // light left
        {0x257D, 1, 0, 2, 0}, // light up and heavy down
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.codePoint));
        const QImage image = drawn(c.codePoint);
        EXPECT_EQ(weightOf(edgePattern(image, Top), vertical), c.up);
        EXPECT_EQ(weightOf(edgePattern(image, Right), horizontal), c.right);
        EXPECT_EQ(weightOf(edgePattern(image, Bottom), vertical), c.down);
        EXPECT_EQ(weightOf(edgePattern(image, Left), horizontal), c.left);
    }
}

// A double corner nests its two lines: the outer ones meet, the inner ones meet, nothing
// crosses the gap between them.
TEST(BoxDrawing, DoubleCornersNest)
{
    const QImage corner = drawn(0x2554); // double down and right
    const std::string top = edgePattern(drawn(0x2551), Top);
    const int outer = int(top.find('#'));
    const int inner = int(top.rfind('#'));
    const std::string left = edgePattern(drawn(0x2550), Left);
    const int outerY = int(left.find('#'));
    const int innerY = int(left.rfind('#'));
    EXPECT_TRUE(inked(corner, outer, outerY)) << "the outer lines meet";
    EXPECT_TRUE(inked(corner, inner, innerY)) << "the inner lines meet";
    EXPECT_FALSE(inked(corner, outer - 1, outerY)) << "nothing sticks out of the corner";
    EXPECT_FALSE(inked(corner, outer, outerY - 1));
    EXPECT_FALSE(inked(corner, (outer + inner) / 2, innerY + 2)) << "the gap between the verticals stays open";
    EXPECT_FALSE(inked(corner, inner + 2, (outerY + innerY) / 2)) << "the gap between the horizontals stays open";
}

TEST(BoxDrawing, BlocksFillTheirPartOfTheCell)
{
    struct Case
    {
        uint32_t codePoint;
        QRect part; // inked, everything else blank
    };
    const Case cases[] = {
        {0x2588, QRect(0, 0, Width, Height)},              // full block
        {0x2580, QRect(0, 0, Width, Height / 2)},          // upper half
        {0x2584, QRect(0, Height / 2, Width, Height / 2)}, // lower half
        {0x2582, QRect(0, Height * 3 / 4, Width, Height / 4)}, // lower one quarter
        {0x258C, QRect(0, 0, Width / 2, Height)},          // left half
        {0x2590, QRect(Width / 2, 0, Width / 2, Height)},  // right half
        {0x258F, QRect(0, 0, Width / 8, Height)},          // left one eighth
        {0x2594, QRect(0, 0, Width, Height / 8)},          // upper one eighth
        {0x2597, QRect(Width / 2, Height / 2, Width / 2, Height / 2)}, // quadrant lower right
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.codePoint));
        const QImage image = drawn(c.codePoint);
        int wrong = 0;
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x)
                wrong += inked(image, x, y) != c.part.contains(x, y) ? 1 : 0;
        EXPECT_EQ(wrong, 0);
    }
    // Shades cover the whole cell in a quarter, a half and three quarters of the ink.
    for (uint32_t codePoint : {0x2591u, 0x2592u, 0x2593u}) {
        const QImage image = drawn(codePoint);
        const int expected = 255 - int(255 * (codePoint - 0x2590) / 4);
        EXPECT_NEAR(qGray(image.pixel(0, 0)), expected, 2);
        EXPECT_EQ(image.pixel(0, 0), image.pixel(Width - 1, Height - 1));
    }
}
