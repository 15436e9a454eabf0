#include "view/BoxDrawing.h"

#include "view/Surface.h"

#include <QColor>
#include <QPointF>

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t First = 0x2500;
constexpr uint32_t LastLine = 0x257F;
constexpr uint32_t Last = 0x259F;
constexpr double QuarterTurn = 1.5707963267948966;

enum Weight : int { None = 0, Light = 1, Heavy = 2, Double = 3 };

// The arms of U+2500..U+257F from the centre to the edges: up, right, down, left, each a Weight.
// Dashed lines, arcs and diagonals have their arms here too; draw() shapes them apart.
constexpr const char* Arms[LastLine - First + 1] = {
    "0101", "0202", "1010", "2020", "0101", "0202", "1010", "2020", // 2500
    "0101", "0202", "1010", "2020", "0110", "0210", "0120", "0220", // 2508
    "0011", "0012", "0021", "0022", "1100", "1200", "2100", "2200", // 2510
    "1001", "1002", "2001", "2002", "1110", "1210", "2110", "1120", // 2518
    "2120", "2210", "1220", "2220", "1011", "1012", "2011", "1021", // 2520
    "2021", "2012", "1022", "2022", "0111", "0112", "0211", "0212", // 2528
    "0121", "0122", "0221", "0222", "1101", "1102", "1201", "1202", // 2530
    "2101", "2102", "2201", "2202", "1111", "1112", "1211", "1212", // 2538
    "2111", "1121", "2121", "2112", "2211", "1122", "1221", "2212", // 2540
    "1222", "2122", "2221", "2222", "0101", "0202", "1010", "2020", // 2548
    "0303", "3030", "0310", "0130", "0330", "0013", "0031", "0033", // 2550
    "1300", "3100", "3300", "1003", "3001", "3003", "1310", "3130", // 2558
    "3330", "1013", "3031", "3033", "0313", "0131", "0333", "1303", // 2560
    "3101", "3303", "1313", "3131", "3333", "0110", "0011", "1001", // 2568
    "1100", "0000", "0000", "0000", "0001", "1000", "0100", "0010", // 2570
    "0002", "2000", "0200", "0020", "0201", "1020", "0102", "2010", // 2578
};

enum Side : int { Up = 0, Right = 1, Down = 2, Left = 3 };

// Along one axis: [from, to) of each stroke of an arm.
struct Strokes
{
    double from[2] = {0, 0};
    double to[2] = {0, 0};
    int count = 0;
    double low() const { return from[0]; }
    double high() const { return to[count - 1]; }
};

class Cell
{
public:
    Cell(Surface& surface, const QRectF& rect, const QColor& colour)
        : surface(surface), colour(colour)
        , left(std::floor(rect.left())), top(std::floor(rect.top()))
        , right(std::max(left + 1, std::floor(rect.right()))), bottom(std::max(top + 1, std::floor(rect.bottom())))
        , cx(left + std::floor((right - left) / 2)), cy(top + std::floor((bottom - top) / 2))
        , light(std::max(1.0, std::round((right - left) / 8)))
    {
    }

    void fill(double x0, double y0, double x1, double y1) const
    {
        if (x1 > x0 && y1 > y0)
            surface.fillRectangle(QRectF(QPointF(x0, y0), QPointF(x1, y1)), colour);
    }

    // The strokes of an arm of weight w across the axis whose centre is c.
    Strokes strokes(int w, double c) const
    {
        Strokes s;
        const double half = std::floor(light / 2);
        if (w == Double) {
            s.from[0] = c - half - light;
            s.from[1] = c - half + light;
            s.count = 2;
        } else {
            const double width = w == Heavy ? 2 * light : light;
            s.from[0] = c - std::floor(width / 2);
            s.to[0] = s.from[0] + width;
            s.count = 1;
            return s;
        }
        s.to[0] = s.from[0] + light;
        s.to[1] = s.from[1] + light;
        return s;
    }

    void lines(const int arms[4]) const;
    void dashes(const int arms[4], int count) const;
    void arc(const int arms[4]) const;
    void diagonals(uint32_t codePoint) const;
    void block(uint32_t codePoint) const;

    Surface& surface;
    const QColor& colour;
    const double left, top, right, bottom;
    const double cx, cy; // the pixel the centre lines start at
    const double light;  // the width of a light stroke
};

void Cell::lines(const int arms[4]) const
{
    // Each arm's strokes lie across its own axis: x for up and down, y for left and right.
    Strokes strokesOf[4];
    for (int side : {Up, Down})
        strokesOf[side] = strokes(arms[side], cx);
    for (int side : {Left, Right})
        strokesOf[side] = strokes(arms[side], cy);

    for (int side : {Up, Right, Down, Left}) {
        const int w = arms[side];
        if (!w)
            continue;
        const bool vertical = side == Up || side == Down;
        // The arms across this one: left and right of a vertical arm, up and down of a
        // horizontal one; "first" is the one on the low side of the axis.
        const int first = vertical ? Left : Up;
        const int second = vertical ? Right : Down;
        const Strokes& a = strokesOf[first];
        const Strokes& b = strokesOf[second];
        const bool hasFirst = arms[first];
        const bool hasSecond = arms[second];
        const bool towardsHigh = side == Up || side == Left; // running from the low edge in
        const bool opposite = arms[(side + 2) % 4];
        const double centre = vertical ? cy : cx;
        const double edge = side == Up ? top : side == Down ? bottom : side == Left ? left : right;
        const Strokes& s = strokesOf[side];
        auto fillStroke = [&](int k, double end) {
            const double from = std::min(edge, end);
            const double to = std::max(edge, end);
            if (vertical)
                fill(s.from[k], from, s.to[k], to);
            else
                fill(from, s.from[k], to, s.to[k]);
        };
        if (w != Double) {
            // A single stroke meets the lines across it: at their near edge when they go on
            // through the cell, at their far edge at a corner, so that the corner is filled.
            double end = opposite ? centre : centre + (towardsHigh ? light : 0);
            if (hasFirst || hasSecond) {
                const double low = hasFirst && hasSecond ? std::min(a.low(), b.low()) : hasFirst ? a.low() : b.low();
                const double high = hasFirst && hasSecond ? std::max(a.high(), b.high()) : hasFirst ? a.high() : b.high();
                const bool through = hasFirst && hasSecond;
                end = through == towardsHigh ? low : high;
            }
            fillStroke(0, end);
            continue;
        }
        // Of a double arm, the stroke on a side turns into the near stroke of a double line (or
        // of any line ending at that corner) coming in from that side, goes on into a straight
        // continuation, and at a corner runs to the far edge of the line across, so that the
        // two strokes nest.
        auto doubleEnd = [&](int sideWeight, const Strokes& sideStrokes, int otherWeight, const Strokes& otherStrokes) {
            if (sideWeight == Double || (sideWeight && !opposite))
                return towardsHigh ? sideStrokes.to[0] : sideStrokes.from[sideStrokes.count - 1];
            if (opposite)
                return centre;
            if (otherWeight)
                return towardsHigh ? otherStrokes.high() : otherStrokes.low();
            return centre;
        };
        fillStroke(0, doubleEnd(arms[first], a, arms[second], b));
        fillStroke(1, doubleEnd(arms[second], b, arms[first], a));
    }
}

void Cell::dashes(const int arms[4], int count) const
{
    if (arms[Left]) {
        const Strokes s = strokes(arms[Left], cy);
        const double step = (right - left) / count;
        for (int i = 0; i < count; ++i)
            fill(std::round(left + step * i + step / 4), s.from[0], std::round(left + step * i + step * 3 / 4), s.to[0]);
    } else {
        const Strokes s = strokes(arms[Up], cx);
        const double step = (bottom - top) / count;
        for (int i = 0; i < count; ++i)
            fill(s.from[0], std::round(top + step * i + step / 4), s.to[0], std::round(top + step * i + step * 3 / 4));
    }
}

void Cell::arc(const int arms[4]) const
{
    // A quarter circle of light squares between the two arms' strokes, straight on to the
    // edges: whole pixels, so that the ends meet the light lines beside and below exactly.
    const double x = cx - std::floor(light / 2);
    const double y = cy - std::floor(light / 2);
    const double sx = arms[Right] ? 1 : -1;
    const double sy = arms[Down] ? 1 : -1;
    const double edgeX = sx > 0 ? right : left;
    const double edgeY = sy > 0 ? bottom : top;
    const double r = std::max(0.0, std::min(sx > 0 ? right - x - light : x - left,
                                            sy > 0 ? bottom - y - light : y - top));
    fill(x, std::min(edgeY, y + sy * r), x + light, std::max(edgeY, y + sy * r + light));
    fill(std::min(edgeX, x + sx * r), y, std::max(edgeX, x + sx * r + light), y + light);
    const int steps = std::max(8, int(4 * r));
    for (int k = 0; k <= steps; ++k) {
        const double angle = QuarterTurn * k / steps;
        const double px = std::round(x + sx * r - sx * r * std::cos(angle));
        const double py = std::round(y + sy * r - sy * r * std::sin(angle));
        fill(px, py, px + light, py + light);
    }
}

void Cell::diagonals(uint32_t codePoint) const
{
    surface.setPen(colour, light, Qt::SolidLine);
    if (codePoint != 0x2572) { // lower left to upper right
        surface.moveTo(left, bottom);
        surface.lineTo(right, top);
    }
    if (codePoint != 0x2571) {
        surface.moveTo(left, top);
        surface.lineTo(right, bottom);
    }
}

void Cell::block(uint32_t codePoint) const
{
    const double width = right - left;
    const double height = bottom - top;
    auto eighthsDown = [&](int n) { return top + std::round(height * n / 8); };
    auto eighthsAcross = [&](int n) { return left + std::round(width * n / 8); };
    if (codePoint == 0x2580) {
        fill(left, top, right, cy);
    } else if (codePoint <= 0x2588) { // lower one to eight eighths
        fill(left, eighthsDown(8 - int(codePoint - 0x2580)), right, bottom);
    } else if (codePoint <= 0x258F) { // left seven to one eighths
        fill(left, top, eighthsAcross(8 - int(codePoint - 0x2588)), bottom);
    } else if (codePoint == 0x2590) {
        fill(cx, top, right, bottom);
    } else if (codePoint <= 0x2593) { // shades: a quarter, half and three quarters of the ink
        QColor shade = colour;
        shade.setAlphaF(colour.alphaF() * double(codePoint - 0x2590) / 4);
        surface.fillRectangle(QRectF(QPointF(left, top), QPointF(right, bottom)), shade);
    } else if (codePoint == 0x2594) {
        fill(left, top, right, eighthsDown(1));
    } else if (codePoint == 0x2595) {
        fill(eighthsAcross(7), top, right, bottom);
    } else {
        // Quadrants: bit 1 upper left, 2 upper right, 4 lower left, 8 lower right.
        static constexpr int Quadrants[10] = {4, 8, 1, 13, 9, 7, 11, 2, 6, 14};
        const int q = Quadrants[codePoint - 0x2596];
        if (q & 1)
            fill(left, top, cx, cy);
        if (q & 2)
            fill(cx, top, right, cy);
        if (q & 4)
            fill(left, cy, cx, bottom);
        if (q & 8)
            fill(cx, cy, right, bottom);
    }
}

} // namespace

namespace BoxDrawing {

bool covers(uint32_t codePoint)
{
    return codePoint >= First && codePoint <= Last;
}

void draw(Surface& surface, const QRectF& cell, uint32_t codePoint, const QColor& colour)
{
    if (!covers(codePoint))
        return;
    const Cell shape(surface, cell, colour);
    if (codePoint > LastLine) {
        shape.block(codePoint);
        return;
    }
    const char* word = Arms[codePoint - First];
    const int arms[4] = {word[0] - '0', word[1] - '0', word[2] - '0', word[3] - '0'};
    if (codePoint >= 0x2504 && codePoint <= 0x250B)
        shape.dashes(arms, codePoint < 0x2508 ? 3 : 4);
    else if (codePoint >= 0x254C && codePoint <= 0x254F)
        shape.dashes(arms, 2);
    else if (codePoint >= 0x256D && codePoint <= 0x2570)
        shape.arc(arms);
    else if (codePoint >= 0x2571 && codePoint <= 0x2573)
        shape.diagonals(codePoint);
    else
        shape.lines(arms);
}

} // namespace BoxDrawing
