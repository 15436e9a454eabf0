// What a full-screen program draws shows on the terminal's cell grid: the cursor's row keeps the
// colours the program gave it, characters stand in the cells the emulator gave them, and
// box-drawing characters join their neighbours across cells and rows.
#include "TerminalScreenWindow.h"

#include "document/Document.h"
#include "support/TestFonts.h"
#include "view/DisplayLines.h"

#include <QDir>
#include <QFontDatabase>

#include <gtest/gtest.h>

#include <string>

namespace {

// Ink: a pixel much darker than the theme's white background.
bool inked(const QImage& image, int x, int y) { return qGray(image.pixel(x, y)) < 128; }

// The first and one past the last column of pixels with ink in [left, right) x [top, bottom).
std::pair<int, int> inkColumns(const QImage& image, int left, int right, int top, int bottom)
{
    int first = right;
    int last = left;
    for (int x = left; x < right; ++x)
        for (int y = top; y < bottom; ++y)
            if (inked(image, x, y)) {
                first = std::min(first, x);
                last = std::max(last, x + 1);
            }
    return {first, last};
}

} // namespace

// less's status line, vim's visual selection and htop's key labels are drawn where the cursor
// is: reverse video and a background colour there look as they do on any other row.
TEST(TerminalGridWindow, TheCursorsRowKeepsItsBackgroundsAndReverseVideo)
{
    TerminalScreenWindow w;
    for (int row : {3, 1}) { // the same text on another row first, then on the cursor's
        w.emulator.moveCursor(row, 1);
        w.emulator.selectGraphicRendition("7");
        w.emulator.print("rev");
        w.emulator.selectGraphicRendition("0");
        w.emulator.print(" ");
        w.emulator.selectGraphicRendition("44;37");
        w.emulator.print("blue");
        w.emulator.selectGraphicRendition("0");
        w.emulator.print(" ");
    }
    w.show();
    ASSERT_EQ(w.engine()->document()->LineFromPosition(w.engine()->terminalCaret().position), 0)
        << "the cursor stays on the first row";
    const QImage image = w.grab();
    image.save(QDir::temp().filePath(QStringLiteral("velm-terminal-cursor-row.png")));

    const int64_t other = w.engine()->document()->LineStart(2);
    const QColor plain = w.cellBackground(image, 3);
    for (int64_t position : {0, 1, 2, 4, 5, 6, 7}) {
        SCOPED_TRACE(position);
        EXPECT_EQ(w.cellBackground(image, position), w.cellBackground(image, other + position));
        EXPECT_NE(w.cellBackground(image, position), plain);
    }
    EXPECT_LT(qGray(w.cellBackground(image, 0).rgb()), 128) << "reverse video is dark on a light theme";
    const QColor blue = w.cellBackground(image, 4);
    EXPECT_GT(blue.blue(), blue.red() + 64);
    EXPECT_EQ(plain, w.cellBackground(image, other + 3)) << "no fill over the cursor's row";
}

// Column c starts at c cell widths whatever the glyphs' advances: each wide character's ink lies
// inside its two cells and every row ends where the emulator's row ends.
TEST(TerminalGridWindow, WideCharactersKeepToTheirCells)
{
    // The CJK font from its file, so that the glyphs do not depend on the machine's fallbacks.
    const int cjk = QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc"));
    ASSERT_GE(cjk, 0) << "fonts-wqy-zenhei is missing (run scripts/install-deps)";
    for (const char* family : {"Consolas", "monospace", PinnedMonospaceFamily})
        QFont::insertSubstitution(QLatin1String(family), QStringLiteral("WenQuanYi Zen Hei"));

    TerminalScreenWindow w(4, 40);
    // Columns: 中 0-1, 文 2-3, a 4, 한 5-6, 국 7-8, b 9, e with an acute accent 10, 字 11-12, c 13.
    w.emulator.print("\xE4\xB8\xAD\xE6\x96\x87" "a" "\xED\x95\x9C\xEA\xB5\xAD" "b" "e\xCC\x81"
                     "\xE5\xAD\x97" "c");
    w.emulator.moveCursor(2, 1);
    std::string twenty; // twenty wide characters fill a 40-column row exactly
    for (int i = 0; i < 20; ++i)
        twenty += "\xE4\xB8\xAD";
    w.emulator.print(twenty.c_str());
    w.emulator.moveCursor(3, 1);
    std::string header(38, '-'); // a header line with a triangle in it, as htop's, 40 columns
    header += "\xE2\x96\xBD" "x";
    w.emulator.print(header.c_str());
    w.emulator.moveCursor(4, 1);
    w.show();
    const QImage image = w.grab();
    image.save(QDir::temp().filePath(QStringLiteral("velm-terminal-grid.png")));

    EXPECT_EQ(w.engine()->displayLines().lineCount(), w.engine()->document()->Lines())
        << "no row wraps: the view measures a row as the emulator filled it";
    const Document* document = w.engine()->document();
    EXPECT_EQ(int(w.left(document->LineEnd(1))), w.columnLeft(40)) << "twenty wide characters end at column 40";
    EXPECT_EQ(int(w.left(document->LineEnd(2))), w.columnLeft(40));

    struct Glyph
    {
        const char* name;
        int column;
        int cells;
    };
    const Glyph glyphs[] = {{"zhong", 0, 2}, {"wen", 2, 2}, {"a", 4, 1}, {"han", 5, 2}, {"guk", 7, 2},
                            {"b", 9, 1}, {"e acute", 10, 1}, {"zi", 11, 2}, {"c", 13, 1}};
    for (const Glyph& glyph : glyphs) {
        SCOPED_TRACE(glyph.name);
        const int left = w.columnLeft(glyph.column);
        const int right = w.columnLeft(glyph.column + glyph.cells);
        const auto [first, last] = inkColumns(image, left, right, 0, w.lineHeight());
        ASSERT_LT(first, last) << "the character has ink in its cells";
        // Centred in its cells: off by a few pixels a character lands in its neighbour's cell.
        EXPECT_LE(std::abs((first + last) - (left + right)), (right - left) / 2)
            << "ink " << first << ".." << last << " in cells " << left << ".." << right;
    }
    // Nothing between the cells: the ink of one character never reaches into the next cell.
    for (size_t i = 0; i + 1 < std::size(glyphs); ++i) {
        const int edge = w.columnLeft(glyphs[i].column + glyphs[i].cells);
        SCOPED_TRACE(glyphs[i].name);
        const auto [first, last] = inkColumns(image, edge - 1, edge + 1, 0, w.lineHeight());
        EXPECT_FALSE(first == edge - 1 && last == edge + 1) << "ink runs across the cell edge";
    }
}

// Vertical lines meet the lines of the rows above and below, horizontal lines those of the
// cells beside them, and a full block fills its whole cell.
TEST(TerminalGridWindow, BoxDrawingJoinsAcrossCellsAndRows)
{
    TerminalScreenWindow w(4, 40);
    // Rows 1-3: a frame of light lines; row 4: a double frame's top and a full block.
    w.emulator.print("\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x80\xE2\x94\x90");  // ┌──┐
    w.emulator.moveCursor(2, 1);
    w.emulator.print("\xE2\x94\x82  \xE2\x94\x82");                      // │  │
    w.emulator.moveCursor(3, 1);
    w.emulator.print("\xE2\x94\x94\xE2\x94\x80\xE2\x94\x80\xE2\x94\x98"); // └──┘
    w.emulator.moveCursor(4, 1);
    w.emulator.print("\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 \xE2\x96\x88"); // ╔═╗ █
    w.emulator.moveCursor(4, 10);
    w.show();
    const QImage image = w.grab();
    image.save(QDir::temp().filePath(QStringLiteral("velm-terminal-box.png")));

    const int height = w.lineHeight();
    // The left vertical: one column of pixels inked from the corner's centre down to the next
    // corner's, through both row edges.
    const auto [lineLeft, lineRight] = inkColumns(image, w.columnLeft(0), w.columnLeft(1), w.rowTop(1),
                                                  w.rowTop(1) + height);
    ASSERT_LT(lineLeft, lineRight);
    for (int y = w.rowTop(0) + height / 2 + 1; y < w.rowTop(2) + height / 2; ++y)
        ASSERT_TRUE(inked(image, lineLeft, y)) << "gap in the vertical line at y " << y;
    // The top line: inked across the corner's right half, both horizontals and into the right
    // corner, through every cell edge.
    const std::vector<int> across = w.rowsAcrossColumn(image, 0, 1);
    ASSERT_FALSE(across.empty());
    for (int x = w.columnLeft(0) + w.cellWidth() / 2 + 1; x < w.columnLeft(3) + w.cellWidth() / 2; ++x)
        ASSERT_TRUE(inked(image, x, across.front())) << "gap in the horizontal line at x " << x;
    // The double top line joins its corners: two lines across every cell of the row.
    EXPECT_EQ(w.rowsAcrossColumn(image, 3, 1).size(), 2u * across.size());
    // The full block: every pixel of its cell.
    const int blockLeft = w.columnLeft(4);
    int blank = 0;
    for (int y = w.rowTop(3); y < w.rowTop(3) + height; ++y)
        for (int x = blockLeft; x < blockLeft + w.cellWidth(); ++x)
            blank += inked(image, x, y) ? 0 : 1;
    EXPECT_EQ(blank, 0) << "the full block leaves pixels of its cell empty";
}
// The screen's first row stands at the view's top even where it continues a line whose start
// went into the history, and pointer rows count from it as soon as the image is applied, before
// any paint: a click right after a program's output lands on the row under the pointer.
TEST(TerminalGridWindow, ScreenContinuingAWrappedHistoryLineStandsAtTheTop)
{
    TerminalScreenWindow w(5, 10);
    const auto line = [&](const char* text) {
        w.emulator.print(QByteArray(text));
        w.emulator.carriageReturn();
        w.emulator.lineFeed();
    };
    for (const char* text : {"one", "two", "three", "four"})
        line(text);
    w.show();
    // Four rows; the first scrolls into the history, the other three stay on the screen.
    line("AAAAAAAAAABBBBBBBBBBCCCCCCCCCCDD");
    line("five");
    w.show();
    const Document& document = *w.engine()->document();
    const int64_t screenStart = document.LineStart(document.screenTopLine);
    ASSERT_EQ(w.view.subString(screenStart - 11, screenStart + 10).toStdString(), "AAAAAAAAAA\nBBBBBBBBBB");
    const auto rowAt = [&](int viewRow) {
        return w.view.send(Message::terminalRowAt, QPointF(w.cellWidth(), (viewRow + 0.5) * w.lineHeight())).toInt();
    };
    for (int row = 0; row < 5; ++row)
        EXPECT_EQ(rowAt(row), row) << "before a paint";
    EXPECT_EQ(w.top(screenStart), 0) << "the screen's first row is the view's";
    EXPECT_LT(w.top(screenStart - 11), 0) << "the history's last row stands above the view";
    const QImage image = w.grab();
    EXPECT_EQ(w.top(screenStart), 0);
    EXPECT_EQ(rowAt(4), 4);
    EXPECT_LT(w.darkest(image, screenStart), 128) << "the screen's first row has its text";
}

// Lines of double size: each character of a double-width line takes two cells, its ink spread
// over both; a double-height line shows the upper half of its glyphs, stretched to the row's
// height, on its first row and the lower half on the second, so that the two rows together
// show the text once at twice the height. A line of normal size beside them keeps its cells.
TEST(TerminalGridWindow, DoubleWidthAndDoubleHeightLinesFillTheirCells)
{
    TerminalScreenWindow w(5, 40);
    const auto line = [&](void (TerminalEmulator::*size)(), const char* text) {
        if (size != nullptr)
            (w.emulator.*size)();
        w.emulator.print(QByteArray(text));
        w.emulator.carriageReturn();
        w.emulator.lineFeed();
    };
    line(&TerminalEmulator::doubleLineWidth, "WIDE");
    line(&TerminalEmulator::doubleLineHeightTop, "HIGH HIGH HIGH H");
    line(&TerminalEmulator::doubleLineHeightBottom, "HIGH HIGH HIGH H");
    line(nullptr, "WIDE");
    w.show();
    const QImage image = w.grab();
    image.save(QDir::temp().filePath(QStringLiteral("velm-terminal-double.png")));

    const Document* document = w.engine()->document();
    EXPECT_EQ(int(w.left(document->LineEnd(0))), w.columnLeft(8)) << "four characters of double width end at column 8";
    EXPECT_EQ(int(w.left(document->LineStart(0) + 1)), w.columnLeft(2)) << "the second character starts at column 2";
    EXPECT_EQ(int(w.left(document->LineEnd(3))), w.columnLeft(4)) << "a line of normal size keeps one cell a character";
    EXPECT_EQ(w.engine()->displayLines().lineCount(), document->Lines()) << "no line of double size wraps";

    // The W of the double-width line inks well into both of its cells, about twice as wide as
    // the W of normal size.
    const int height = w.lineHeight();
    const auto [wideFirst, wideLast] = inkColumns(image, w.columnLeft(0), w.columnLeft(2), w.rowTop(0), w.rowTop(0) + height);
    ASSERT_LT(wideFirst, wideLast);
    EXPECT_LT(wideFirst, w.columnLeft(1)) << "the wide W starts in its first cell";
    const auto [normalFirst, normalLast] = inkColumns(image, w.columnLeft(0), w.columnLeft(1), w.rowTop(3), w.rowTop(3) + height);
    ASSERT_LT(normalFirst, normalLast);
    EXPECT_GE(wideLast - wideFirst, 2 * (normalLast - normalFirst) - 2)
        << "the wide W spans " << wideLast - wideFirst << " pixels, the normal one " << normalLast - normalFirst;

    // The H's two verticals run from the top row's lower part into the bottom row's upper part:
    // its ink reaches the top row's bottom edge and the bottom row's top edge, and the top row's
    // upper part (above the stretched cap height) is blank, as is the bottom row's lower part.
    const int left = w.columnLeft(0);
    const int right = w.columnLeft(2);
    const auto inkedRow = [&](int y) { return inkColumns(image, left, right, y, y + 1).first < right; };
    EXPECT_TRUE(inkedRow(w.rowTop(2) - 1)) << "the upper half reaches down to its row's bottom";
    EXPECT_TRUE(inkedRow(w.rowTop(2))) << "the lower half starts at its row's top";
    EXPECT_FALSE(inkedRow(w.rowTop(1) + 1)) << "the upper half leaves the top of its row blank";
    EXPECT_FALSE(inkedRow(w.rowTop(3) - 2)) << "the lower half leaves the bottom of its row blank";
    // Twice the height: the H's ink over both rows is about twice that of the normal W's row.
    int inkTop = -1;
    int inkBottom = -1;
    for (int y = w.rowTop(1); y < w.rowTop(3); ++y)
        if (inkedRow(y)) {
            inkTop = inkTop < 0 ? y : inkTop;
            inkBottom = y + 1;
        }
    int normalTop = -1;
    int normalBottom = -1;
    for (int y = w.rowTop(3); y < w.rowTop(4); ++y)
        if (inkColumns(image, w.columnLeft(0), w.columnLeft(1), y, y + 1).first < w.columnLeft(1)) {
            normalTop = normalTop < 0 ? y : normalTop;
            normalBottom = y + 1;
        }
    ASSERT_GT(normalBottom, normalTop);
    EXPECT_GE(inkBottom - inkTop, 2 * (normalBottom - normalTop) - 3) << "the H is not twice as tall as a W";
    // The line's last H, in columns 30 and 31, is drawn whole in both halves: its right
    // vertical inks the second of its cells.
    for (const int row : {1, 2}) {
        const auto [first, last] = inkColumns(image, w.columnLeft(30), w.columnLeft(32), w.rowTop(row), w.rowTop(row) + height);
        EXPECT_LT(first, w.columnLeft(31)) << "row " << row;
        EXPECT_GT(last, w.columnLeft(31)) << "row " << row << ": the last H is cut off";
    }
}

// A row of coloured cells with wide characters, on the cursor's row, cut short by the program:
// its cells keep their colour up to the cut, and past it the row shows the background of an
// empty row, not the cells it held before.
TEST(TerminalGridWindow, ColouredCellsCutShortLeaveTheRowsBackgroundBeyondThem)
{
    TerminalScreenWindow w(4, 40);
    w.emulator.selectGraphicRendition("44;37");
    // Columns: ab 0-1, 中 2-3, cd 4-5, 한 6-7, efgh 8-11, 文 12-13, then letters up to column 29.
    w.emulator.print("ab\xE4\xB8\xAD" "cd\xED\x95\x9C" "efgh\xE6\x96\x87" "ijklmnopqrstuvwx");
    w.emulator.moveCursor(4, 1);
    w.show();
    const QImage whole = w.grab();
    const int top = w.rowTop(0) + 1; // above the glyphs
    const int emptyRow = w.rowTop(2) + 1;
    const QColor blue = whole.pixelColor(w.columnLeft(0) + 1, top);
    ASSERT_GT(blue.blue(), blue.red() + 64);
    ASSERT_EQ(whole.pixelColor(w.columnLeft(29) + 1, top), blue);
    const int rowRight = whole.width() - 30; // short of the scroll bar
    for (int x = w.columnLeft(30); x < rowRight; ++x)
        ASSERT_EQ(whole.pixelColor(x, top), whole.pixelColor(x, emptyRow)) << "right of the cells, x " << x;

    // The cut: columns 9 on erased in the default colours, the cursor left on it.
    w.emulator.selectGraphicRendition("0");
    w.emulator.moveCursor(1, 10);
    w.emulator.eraseLine(0);
    w.show();
    const QImage cut = w.grab();
    cut.save(QDir::temp().filePath(QStringLiteral("velm-terminal-cut-row.png")));
    ASSERT_EQ(w.engine()->document()->LineFromPosition(w.engine()->terminalCaret().position), 0)
        << "the cursor stays on the first row";
    for (int column = 0; column < 9; ++column) // the wide characters' cells among them
        EXPECT_EQ(cut.pixelColor(w.columnLeft(column) + 1, top), blue) << "column " << column;
    int stale = 0;
    for (int x = w.columnLeft(10); x < rowRight; ++x)
        stale += cut.pixelColor(x, top) != cut.pixelColor(x, emptyRow);
    EXPECT_EQ(stale, 0) << "pixels right of the cut differ from an empty row's";
}
