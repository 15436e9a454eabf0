// The text area of an editor widget in an 800 x 600 window on the X server, grabbed and checked
// at places computed from the engine's metrics.
#include "PaintedWindow.h"
#include "document/Document.h"
#include "editor/EngineMessages.h"
#include "editor/EngineTypes.h"
#include "support/CompilePattern.h"
#include "support/GraphemeClusters.h"
#include "support/ViewTheme.h"
#include "support/WaitUntil.h"
#include "view/DisplayLines.h"
#include "view/EngineEditBase.h"
#include "view/EngineQt.h"
#include "view/ScrollState.h"
#include "view/ViewStyle.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QImage>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

QColor at(const QImage& image, double x, double y) { return image.pixelColor(int(x), int(y)); }

bool anyDark(const QImage& image, const QRect& rect)
{
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (image.pixelColor(x, y).green() < 0x90)
                return true;
    return false;
}

} // namespace

TEST(TextPaintingWindow, TextWithTheCaretLineHighlighted)
{
    PaintedWindow w;
    w.setText("first line\nsecond line\nthird line\n");
    w.engine()->viewStyle().highlightCaretLine = true;
    w.engine()->SetEmptySelection(SelectionPosition(12));
    w.engine()->SetFocusState(true);
    const QImage image = w.grab();
    EXPECT_EQ(at(image, 700, w.top(1) + 3), ViewTheme::background("line.highlight"));
    EXPECT_EQ(at(image, 700, w.top(2) + 3), ViewTheme::lineBackground(0));
    // Glyphs of the first line in the default style's colour.
    EXPECT_TRUE(anyDark(image, QRect(int(w.x(0)), int(w.top(0)), int(w.x(5) - w.x(0)), int(w.engine()->LineHeight()))));
}

TEST(TextPaintingWindow, TheWrapSymbolEndsWrappedLines)
{
    PaintedWindow w;
    w.setText(QByteArray(300, 'a') + "\nshort\n");
    w.engine()->viewStyle().wrapSymbolVisible = true;
    w.editor->send(Message::setWrapColumn, qlonglong(1)); // wrap at characters
    w.engine()->SetupWrap();
    for (int steps = 0; w.engine()->WrapIdleStep() && steps < 10; ++steps) {
    }
    ASSERT_GT(w.engine()->displayLines().lineCount(), 3);
    ASSERT_FALSE(w.engine()->displayLines().lineHasBreak(0));
    const QImage image = w.grab();
    const double wrapX = w.engine()->TextStart() + w.engine()->displayLines().wrapWidth();
    const double average = w.engine()->AverageCharWidth();
    EXPECT_TRUE(anyDark(image, QRect(int(wrapX), int(w.top(0)), int(average), int(w.engine()->LineHeight()))));
    // The last display line of the short line ends at a break: no symbol there.
    const int64_t shortLine = w.engine()->displayLines().displayFromDocLine(1);
    EXPECT_FALSE(anyDark(image, QRect(int(wrapX), int(w.top(shortLine)), int(average), int(w.engine()->LineHeight()))));
}

TEST(TextPaintingWindow, TheHexViewAlternatesColumnColours)
{
    PaintedWindow w;
    w.setText("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    w.engine()->viewStyle().alternatingHexColumnColors = true;
    w.engine()->SetViewMode(0);
    const QImage image = w.grab();
    // Two "hex.column" colours: the digits of consecutive bytes alternate (byte k takes colour k
    // for its first digit and k + 2 for its last).
    const double top = w.top(0) + 2;
    const double cell = w.engine()->AverageCharWidth();
    const double firstByte = w.engine()->TextStart() + 1;
    EXPECT_EQ(at(image, firstByte, top), ViewTheme::hexColumn(0)) << at(image, firstByte, top).name().toStdString();
    EXPECT_EQ(at(image, firstByte + cell, top), ViewTheme::hexColumn(0));
    // The second byte starts after two digits and the gap before it.
    const double gap = w.engine()->HexGapWidth(SelectionPosition(1));
    EXPECT_EQ(at(image, firstByte + 2 * cell + gap + 1, top), ViewTheme::hexColumn(1));
}

namespace {

// The columns of row `top`..`top + height` that hold ink (dark pixels) outside every given cell
// widened by a pixel on each side; empty when the glyphs stay in their cells.
std::vector<int> inkOutside(const QImage& image, int top, int height, const std::vector<std::pair<double, double>>& cells)
{
    std::vector<int> outside;
    for (int x = 0; x < image.width(); ++x) {
        if (!anyDark(image, QRect(x, top, 1, height)))
            continue;
        bool inside = false;
        for (const auto& cell : cells)
            inside = inside || (x >= cell.first - 1 && x <= cell.second + 1);
        if (!inside)
            outside.push_back(x);
    }
    return outside;
}

} // namespace

// A line is drawn in pieces (a caret starts one, as a change of style does), and each piece's
// glyphs must land in the cells the layout gave its characters: the font's own advance is not a
// whole pixel, and drawing a piece at its natural width would shift everything after it or let it
// run over the blank that follows.
TEST(TextPaintingWindow, GlyphsStayInTheirCellsHoweverTheLineIsCut)
{
    PaintedWindow w;
    const std::string text = "FindPrevious = 0; constexpr uint8_t x;";
    w.setText(QByteArray::fromStdString(text + "\n"));
    w.engine()->SetFocusState(false);
    const int top = int(w.top(0)) + 1;
    const int height = int(w.engine()->LineHeight()) - 2;
    for (const int64_t caret : {int64_t(0), int64_t(13), int64_t(18), int64_t(28)}) {
        SCOPED_TRACE(caret);
        w.engine()->SetEmptySelection(SelectionPosition(caret));
        const QImage image = w.grab();
        std::vector<std::pair<double, double>> cells;
        for (size_t i = 0; i < text.size(); ++i)
            if (text[i] != ' ')
                cells.emplace_back(w.x(int64_t(i)), w.x(int64_t(i + 1)));
        EXPECT_EQ(inkOutside(image, top, height, cells), std::vector<int>());
        // Every glyph is there: the cells of "=" and of the last ";" hold ink.
        EXPECT_TRUE(anyDark(image, QRect(int(w.x(13)), top, int(w.x(14) - w.x(13)), height)));
        EXPECT_TRUE(anyDark(image, QRect(int(w.x(37)), top, int(w.x(38) - w.x(37)), height)));
    }
}

// With word wrap on, rows end within the text area left of the vertical scroll bar, also when the
// bar comes only after the text was wrapped; and the glyphs of a row end where its last cell ends.
TEST(TextPaintingWindow, WrappedRowsEndLeftOfTheScrollBar)
{
    PaintedWindow w;
    QByteArray line;
    for (int i = 0; i < 120; ++i)
        line += "m" + QByteArray::number(i % 10);
    w.setText(line + "\n");
    w.engine()->viewStyle().wrapSymbolVisible = false;
    w.editor->send(Message::setWrapColumn, qlonglong(1)); // wrap at characters
    w.engine()->SetupWrap();
    for (int steps = 0; w.engine()->WrapIdleStep() && steps < 10; ++steps) {
    }
    ASSERT_FALSE(w.editor->verticalScrollBar()->isVisible());
    const double before = w.engine()->displayLines().wrapWidth();
    // Enough lines to need the vertical scroll bar, which takes its width from the viewport.
    const QByteArray more = QByteArray("line\n").repeated(100);
    w.engine()->document()->InsertText(w.engine()->document()->Length(), more.constData(), more.size());
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::processEvents();
        return w.editor->verticalScrollBar()->isVisible();
    }));
    for (int steps = 0; w.engine()->WrapIdleStep() && steps < 10; ++steps) {
    }
    EXPECT_LT(w.engine()->displayLines().wrapWidth(), before) << "the rows were not wrapped again";
    const QWidget* viewport = w.editor->viewport();
    const double right = w.engine()->TextStart() + w.engine()->displayLines().wrapWidth();
    EXPECT_LE(right, viewport->width()) << "the wrap width reaches under the scroll bar";
    const QImage image = w.grab();
    // The row's last cell: "m" and a digit are one cell each.
    const int64_t last = w.engine()->displayLines().lineStart(1) - 1;
    const double lastRight = w.x(last) + (w.x(1) - w.x(0));
    const int top = int(w.top(0)) + 1;
    const int height = int(w.engine()->LineHeight()) - 2;
    EXPECT_EQ(inkOutside(image, top, height, {{w.x(0), lastRight}}), std::vector<int>())
        << "the first row's glyphs run past its last cell";
    EXPECT_TRUE(anyDark(image, QRect(int(w.x(last)), top, int(lastRight - w.x(last)), height)));
}

// Find marks on the third row of a long wrapped line lie on the word they mark: a mark's x comes
// from the same layout as the glyphs, so it does not drift along the line.
TEST(TextPaintingWindow, MarksOnAWrappedRowCoverTheirWord)
{
    PaintedWindow w;
    // Unique words of varied length, so that every row holds words to find.
    QByteArray line;
    for (int i = 0; line.size() < 600; ++i)
        line += "k" + QByteArray::number(i) + QByteArray("abcdefg").left(i % 7) + ' ';
    w.setText(line + "\n");
    w.engine()->viewStyle().wrapSymbolVisible = false;
    w.editor->send(Message::setWrapColumn, qlonglong(1)); // wrap at characters
    w.engine()->SetupWrap();
    for (int steps = 0; w.engine()->WrapIdleStep() && steps < 10; ++steps) {
    }
    ASSERT_GT(w.engine()->displayLines().lineCount(), 3);
    // The first word that starts and ends on the third row.
    const int64_t rowStart = w.engine()->displayLines().lineStart(2);
    const int64_t rowEnd = w.engine()->displayLines().lineStart(3);
    const int64_t start = line.indexOf(" k", rowStart) + 1;
    const int64_t end = line.indexOf(' ', start);
    ASSERT_GT(start, 0);
    ASSERT_LT(end, rowEnd);
    const QByteArray word = line.mid(start, end - start);

    w.engine()->SetFocusState(false);
    const QImage plain = w.grab();
    w.editor->send(Message::highlightSearch, QVariant::fromValue(compilePattern("\\b" + word.toStdString() + "\\b")),
                   false);
    QImage marked;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (marked = w.grab()) != plain; })) << "the mark never showed";

    const QPointF at = w.engine()->LocationFromPosition(SelectionPosition(start));
    const int top = int(at.y()) + 1;
    const int bottom = int(at.y() + w.engine()->LineHeight()) - 2;
    int left = marked.width();
    int right = -1;
    for (int y = top; y <= bottom; ++y)
        for (int x = 0; x < marked.width(); ++x)
            if (marked.pixel(x, y) != plain.pixel(x, y)) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    ASSERT_GE(right, 0) << "nothing changed on the word's row";
    const double wordLeft = w.x(start);
    const double wordRight = w.x(end);
    EXPECT_NEAR(left, wordLeft, 2.0) << "the mark starts beside its word";
    EXPECT_NEAR(right, wordRight, 2.0) << "the mark ends beside its word";
}

// The block caret of command mode fills the cell of the character under it, wherever in a run
// of one style it stands, and a space's width at a line end: the text after it on the line keeps
// its own colours.
TEST(TextPaintingWindow, TheBlockCaretFillsOneCellWhereverItStands)
{
    PaintedWindow w;
    w.setText("alpha beta gamma\n\nlast\n");
    w.engine()->SetKeyMode(1);
    w.engine()->SetCaretBlink(false);
    w.engine()->SetFocusState(true);
    const QColor caret = ViewTheme::foreground("line.caret");
    const double space = w.engine()->viewStyle().spaceWidth;
    const struct {
        int64_t position;
        int64_t line;
        bool atLineEnd;
    } cases[] = {{0, 0, false}, {3, 0, false}, {7, 0, false}, {15, 0, false}, {16, 0, true}, {17, 1, true}, {20, 2, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        w.engine()->SetEmptySelection(SelectionPosition(c.position));
        const QImage image = w.grab();
        const double left = w.x(c.position);
        const double right = c.atLineEnd ? left + space : w.x(c.position + 1);
        int inCell = 0;
        int elsewhere = 0;
        for (int y = 0; y < int(w.top(3)); ++y) {
            for (int x = int(w.engine()->TextStart()); x < image.width(); ++x) {
                if (image.pixelColor(x, y) != caret)
                    continue;
                const bool inside = y >= w.top(c.line) && y < w.top(c.line + 1) && x >= left - 1 && x <= right;
                (inside ? inCell : elsewhere) += 1;
            }
        }
        EXPECT_EQ(elsewhere, 0) << "the caret's colour outside its cell";
        // Most of the cell is filled: the glyph drawn over it takes some pixels.
        EXPECT_GT(inCell, int((right - left) * w.engine()->LineHeight() / 2));
    }
}

// Lines in right-to-left scripts, with emoji sequences and with combining marks read the same
// on the screen wherever the caret stands in them: the caret cuts no line into pieces that are
// laid out on their own.
TEST(TextPaintingWindow, MixedScriptLinesShowTheSameWithTheCaretAnywhereOnThem)
{
    PaintedWindow w;
    w.engine()->viewStyle().caretWidth = 0; // the caret still cuts the line, but draws nothing
    for (const std::string& line : mixedScriptLines()) {
        w.setText(QByteArray::fromStdString(line + "\nx\n"));
        const QRect firstLine(0, int(w.top(0)), 800, int(w.engine()->LineHeight()));
        w.engine()->SetEmptySelection(SelectionPosition(w.engine()->document()->LineStart(1)));
        const QImage away = w.grab().copy(firstLine);
        for (const int64_t edge : clusterEdges(line)) {
            w.engine()->SetEmptySelection(SelectionPosition(edge));
            EXPECT_TRUE(w.grab().copy(firstLine) == away) << line << ", caret at " << edge;
        }
    }
}

namespace {

// The pixels of area that are not the line's background, as a mask.
std::vector<std::vector<bool>> pictureMask(const QImage& image, const QRect& area, const QColor& background)
{
    std::vector<std::vector<bool>> mask(size_t(area.height()), std::vector<bool>(size_t(area.width())));
    for (int y = 0; y < area.height(); ++y)
        for (int x = 0; x < area.width(); ++x) {
            const QColor c = image.pixelColor(area.left() + x, area.top() + y);
            mask[size_t(y)][size_t(x)] = std::abs(c.red() - background.red()) > 40
                || std::abs(c.green() - background.green()) > 40 || std::abs(c.blue() - background.blue()) > 40;
        }
    return mask;
}

// The horizontal extents of the 8-connected pieces of a mask with more than a few pixels.
std::vector<std::pair<int, int>> pieces(std::vector<std::vector<bool>> mask)
{
    std::vector<std::pair<int, int>> found;
    const int height = int(mask.size());
    const int width = height > 0 ? int(mask[0].size()) : 0;
    for (int y0 = 0; y0 < height; ++y0)
        for (int x0 = 0; x0 < width; ++x0) {
            if (!mask[size_t(y0)][size_t(x0)])
                continue;
            std::vector<std::pair<int, int>> stack{{x0, y0}};
            mask[size_t(y0)][size_t(x0)] = false;
            int left = x0, right = x0, count = 0;
            while (!stack.empty()) {
                const auto [x, y] = stack.back();
                stack.pop_back();
                ++count;
                left = std::min(left, x);
                right = std::max(right, x);
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        if (nx >= 0 && ny >= 0 && nx < width && ny < height && mask[size_t(ny)][size_t(nx)]) {
                            mask[size_t(ny)][size_t(nx)] = false;
                            stack.emplace_back(nx, ny);
                        }
                    }
            }
            if (count > 6)
                found.emplace_back(left, right);
        }
    return found;
}

// Pixels that no blend of the text's colour over the background gives: a picture's own colours.
int pictureColours(const QImage& image, const QRect& area, const QColor& text, const QColor& background)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const double t = double(background.green() - c.green()) / double(background.green() - text.green());
            const double red = background.red() + t * (text.red() - background.red());
            const double blue = background.blue() + t * (text.blue() - background.blue());
            count += std::abs(c.red() - red) > 40 || std::abs(c.blue() - blue) > 40;
        }
    return count;
}

} // namespace

TEST(TextPaintingWindow, EmojiSequencesAreEachOneColourPictureInTheCellTheCaretGivesThem)
{
    ASSERT_GE(QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf")), 0)
        << "the colour emoji font is missing (run scripts/install-deps)";
    PaintedWindow w;
    const struct
    {
        const char* name;
        std::string sequence;
    } cases[] = {
        {"rainbow flag", "\xF0\x9F\x8F\xB3\xEF\xB8\x8F\xE2\x80\x8D\xF0\x9F\x8C\x88"},
        {"woman shrugging", "\xF0\x9F\xA4\xB7\xE2\x80\x8D\xE2\x99\x80\xEF\xB8\x8F"},
        {"red heart", "\xE2\x9D\xA4\xEF\xB8\x8F"},
        {"keycap one", "1\xEF\xB8\x8F\xE2\x83\xA3"},
        {"keycap number sign", "#\xEF\xB8\x8F\xE2\x83\xA3"},
        {"thumbs up, medium skin tone", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"},
        {"flag of Japan", "\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5"},
    };
    const QColor text = ViewTheme::foreground("text.default");
    const QColor background = ViewTheme::lineBackground(0);
    for (const auto& c : cases) {
        w.setText(QByteArray::fromStdString("a " + c.sequence + " b\n"));
        const int64_t end = 2 + int64_t(c.sequence.size());
        const double left = w.x(2);
        const double right = w.x(end);
        ASSERT_GT(right - left, 4) << c.name;
        const QImage image = w.grab();
        const QRect cell(int(left) - 3, int(w.top(0)), int(right - left) + 6, int(w.engine()->LineHeight()));
        const auto found = pieces(pictureMask(image, cell, background));
        ASSERT_EQ(found.size(), 1u) << c.name << ": drawn as " << found.size() << " pictures";
        EXPECT_GE(found[0].second - found[0].first + 1, int(0.6 * (right - left))) << c.name << ": smaller than its cell";
        EXPECT_GT(pictureColours(image, cell, text, background), 20) << c.name << ": drawn in text style";
    }
}
