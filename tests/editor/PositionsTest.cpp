/*
 * Checks how the engine translates between pixels, positions and lines, and how it clamps
 * positions and limits what counts as visible. Expected coordinates are built from the engine's
 * own line height, character width and text start, so most checks hold for whatever font is in
 * use. One test pins the font through a temporary theme to get a fractional advance. Tests that
 * scroll set the client rectangle, update the scroll bars and then move the view, in that order.
 * Strict queries answer -1 for a point off the text, where the plain ones give the nearest
 * position.
 */
#include "EditorText.h"
#include "document/Document.h"
#include "editor/EngineMessages.h"
#include "editor/EngineTypes.h"
#include "support/HeadlessEngine.h"
#include "support/TestFonts.h"
#include "theme/Theme.h"
#include "view/ScrollState.h"

#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Each line takes 11 bytes with its newline, so line n starts at n * 11. The tests below use this
// to write positions as multiples of 11.
std::string lines(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "0123456789\n";
    return text;
}

} // namespace

TEST(Positions, PointsMapToPositionsAndBack)
{
    HeadlessEngine engine;
    fill(engine, "abcdef\nxy\n");
    const double height = engine.LineHeight();
    const double width = engine.AverageCharWidth();
    const double left = engine.TextStart();

    // One pixel into the fourth cell and halfway down the first row, which is the letter d at
    // position 3.
    const QPointF onD(left + 3 * width + 1, height * 0.5);
    EXPECT_EQ(engine.send(Message::positionAtPoint, onD.x(), onD.y()).toLongLong(), 3);
    EXPECT_EQ(engine.send(Message::positionAtPointStrict, onD.x(), onD.y()).toLongLong(), 3);
    // The answered x includes the fixed width of the margins, not just the three cells before the
    // position.
    EXPECT_EQ(engine.send(Message::xOfPosition, 3).toDouble(), 3 * width + engine.viewStyle().fixedColumnWidth);
    EXPECT_EQ(engine.send(Message::yOfPosition, 8).toDouble(), height);

    // Past a line's end the position carries virtual space when asked to keep it.
    const SelectionPosition beyond = engine.PositionFromPoint(QPointF(left + 5 * width, height * 1.5), false, 2, true);
    // The line xy covers 7 to 9, and the point is five cells along, so three cells past the end
    // become virtual space.
    EXPECT_EQ(beyond.position, 9);
    EXPECT_EQ(beyond.virtualSpace, 3);
    EXPECT_EQ(engine.PositionFromPoint(QPointF(left + 5 * width, height * 1.5), false, 2, false).virtualSpace, 0);

    // Below the last line: the end of the document, or invalid.
    EXPECT_EQ(engine.send(Message::positionAtPoint, left + 1, height * 7).toLongLong(), engine.document()->Length());
    EXPECT_EQ(engine.send(Message::positionAtPointStrict, left + 1, height * 7).toLongLong(), -1);
    // Left of the text: invalid, or the line's start.
    EXPECT_EQ(engine.send(Message::positionAtPointStrict, left - 1, height * 1.5).toLongLong(), -1);
    EXPECT_EQ(engine.send(Message::positionAtPoint, left - 1, height * 1.5).toLongLong(), 7);

    // A negative position answers integer 0, not a double.
    const QVariant negative = engine.send(Message::xOfPosition, -4);
    // The type is checked on its own because toInt would turn a double 0 into the same number.
    EXPECT_EQ(negative.userType(), int(QMetaType::Int));
    EXPECT_EQ(negative.toInt(), 0);
}

// A click lands on the nearer side of a character cell whatever the font's advance: 30% into cell
// k is position k, 70% into it is k + 1. The cells are the font's advance in whole pixels (what
// the glyphs are drawn in), here for two sizes whose advances are far from whole.
TEST(Positions, ClicksLandOnTheNearerSideOfACell)
{
    for (const int size : {10, 12}) {
        SCOPED_TRACE(size);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("scheme.theme"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"styles": [{"name": "text.default", "style": {"fontFamily": ")" + QByteArray(PinnedMonospaceFamily)
                   + R"(", "fontSize": )" + QByteArray::number(size) + "}}]}");
        // Closing writes out what is still buffered, so that the theme loads a complete file.
        file.close();
        // The engine gets a pointer to the theme, so the theme is declared first and is destroyed
        // after the engine.
        Theme theme;
        ASSERT_TRUE(theme.load(path));
        HeadlessEngine engine;
        engine.send(Message::setTheme, QVariant::fromValue(ThemeRef{&theme}));
        fill(engine, "abcdefghij\n");

        QFont font{QString::fromLatin1(PinnedMonospaceFamily)};
        font.setPointSize(size);
        const double advance = QFontMetricsF(font).horizontalAdvance(QLatin1Char('a'));
        // If the advance were close to a whole number, rounded and unrounded cells would look
        // alike and the checks below would prove nothing.
        ASSERT_GT(std::abs(advance - std::round(advance)), 0.2) << "the size must give a fractional advance";
        const double cell = engine.AverageCharWidth();
        EXPECT_EQ(cell, std::round(advance));
        const double left = engine.TextStart();
        const double y = engine.LineHeight() * 0.5;
        // The last round reaches the line's end: 70% into the cell of j, k = 9, gives position 10.
        // Cells of the unrounded advance would be more than 9 * 0.2 = 1.8 pixels off by then.
        for (int k = 0; k < 10; ++k) {
            EXPECT_EQ(engine.send(Message::xOfPosition, k).toDouble(), k * cell + engine.viewStyle().fixedColumnWidth)
                << k;
            EXPECT_EQ(engine.send(Message::positionAtPoint, left + (k + 0.3) * cell, y).toLongLong(), k) << k;
            EXPECT_EQ(engine.send(Message::positionAtPoint, left + (k + 0.7) * cell, y).toLongLong(), k + 1) << k;
        }
    }
}

TEST(Positions, VisibleLinesFollowTheClientHeight)
{
    struct Case {
        int lineCount;
        int64_t top;
        int64_t lastPartial, lastWhole;
    };
    for (const Case& c : {Case{30, 10, 15, 14}, Case{11, 0, 5, 4}, Case{11, 10, 11, 11}}) {
        HeadlessEngine engine;
        fill(engine, lines(c.lineCount));
        const double height = engine.LineHeight();
        // Five whole lines and part of a sixth.
        engine.setClientRectangle(QRectF(0, 0, 400, 5 * height + height / 2));
        engine.scrollState().updateScrollBars();
        engine.scrollState().setVerticalPosition(c.top);
        EXPECT_EQ(engine.LinesOnScreen(false), 5);
        EXPECT_EQ(engine.LinesOnScreen(true), 6);
        EXPECT_EQ(engine.send(Message::pageLines).toLongLong(), 5);
        const int64_t top = engine.TopLine();
        // The empty line after the last newline has the index lineCount, which is why the count
        // itself is the upper limit and not the count less one.
        EXPECT_EQ(engine.LastVisibleLine(true), std::min<int64_t>(top + 5, c.lineCount)) << c.lineCount;
        EXPECT_EQ(engine.LastVisibleLine(false), std::min<int64_t>(top + 4, c.lineCount)) << c.lineCount;
        EXPECT_EQ(engine.FirstVisiblePosition(), top * 11);
        // The view may stop short of the asked top line near the end of the document, so the
        // table's own numbers are compared when that line was reached, while the formulas above
        // hold in either case.
        if (top == c.top) {
            EXPECT_EQ(engine.LastVisibleLine(true), c.lastPartial);
            EXPECT_EQ(engine.LastVisibleLine(false), c.lastWhole);
        }
    }
}

TEST(Positions, LineFromPointChecksTheLineCount)
{
    HeadlessEngine engine;
    fill(engine, lines(3));
    const double height = engine.LineHeight();
    EXPECT_EQ(engine.send(Message::lineFromPoint, QPoint(5, int(height * 2.5))).toLongLong(), 2);
    EXPECT_EQ(engine.send(Message::lineFromPoint, QPoint(5, int(height * 3.5))).toLongLong(), 3)
        << "the empty last line";
    EXPECT_EQ(engine.send(Message::lineFromPoint, QPoint(5, int(height * 4.5))).toLongLong(), -1);
}

TEST(Positions, ClampingKeepsVirtualSpaceOnlyWhereItCanBe)
{
    HeadlessEngine engine;
    fill(engine, "abc\ndef");
    struct Case {
        SelectionPosition in;
        int64_t position, virtualSpace;
    };
    // Virtual space survives at a line's end, here 3 and 7, and is dropped inside a line.
    // Positions outside the document are moved to 0 or 7 and lose it as well, so 99 with 2 becomes
    // plain 7 although 7 is a line end.
    for (const Case& c : {Case{SelectionPosition(3, 3), 3, 3}, Case{SelectionPosition(1, 3), 1, 0},
                          Case{SelectionPosition(-5, 2), 0, 0}, Case{SelectionPosition(99, 2), 7, 0},
                          Case{SelectionPosition(7, 2), 7, 2}}) {
        const SelectionPosition out = engine.ClampPosition(c.in);
        EXPECT_EQ(out.position, c.position) << c.in.position;
        EXPECT_EQ(out.virtualSpace, c.virtualSpace) << c.in.position;
    }
    engine.send(Message::setViewMode, 0); // the hex view: virtual space is the digit inside a byte cell
    EXPECT_EQ(engine.ClampPosition(SelectionPosition(1, 1)).virtualSpace, 1);
    EXPECT_EQ(engine.ClampPosition(SelectionPosition(7, 1)).virtualSpace, 0) << "no digit at the document end";
}

TEST(Positions, RectangleOfARangeStaysInsideTheClient)
{
    HeadlessEngine engine;
    fill(engine, lines(50));
    const double height = engine.LineHeight();
    engine.setClientRectangle(QRectF(0, 0, 400, 10 * height));
    engine.scrollState().updateScrollBars();
    engine.scrollState().setVerticalPosition(20);
    const QRectF above = engine.RectangleFromRange(SelectionPosition(0), SelectionPosition(22 * 11));
    EXPECT_EQ(above.top(), 0) << "a range starting above the view is cut at the client top";
    EXPECT_EQ(above.bottom(), 3 * height);
    // The rectangle starts one pixel left of the text.
    EXPECT_EQ(above.left(), engine.TextStart() - 1);
    const QRectF below = engine.RectangleFromRange(SelectionPosition(25 * 11), SelectionPosition(45 * 11));
    EXPECT_EQ(below.top(), 5 * height);
    EXPECT_EQ(below.bottom(), 10 * height);
    EXPECT_TRUE(engine.IsPositionVisible(SelectionPosition(21 * 11 + 2), false, true));
    EXPECT_FALSE(engine.IsPositionVisible(SelectionPosition(19 * 11), false, true));
    EXPECT_FALSE(engine.IsPositionVisible(SelectionPosition(31 * 11), true, true));
}
