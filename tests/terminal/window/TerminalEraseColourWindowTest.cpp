// A clear in a background colour, as a real bash prints it in a terminal view in a real window:
// every row of the screen takes the colour, those never written included, across the whole
// width, as in xterm.
#include "ShellViewWindow.h"

#include "document/Document.h"
#include "support/ShippedThemes.h"
#include "theme/Theme.h"

#include <gtest/gtest.h>

namespace {

constexpr int kRows = 20;
constexpr int kColumns = 60;

// The shipped theme, loaded before the view that uses it and kept until it is gone.
struct ShippedTheme
{
    ShippedTheme() { EXPECT_TRUE(theme.load(shippedThemesFolder() + QStringLiteral("/Default/scheme.theme"))); }
    Theme theme;
};

class ColourWindow : private ShippedTheme, public ShellViewWindow
{
public:
    ColourWindow() : ShellViewWindow(QSize(820, 520), kColumns, false, &theme) {}

    EngineQt* engine() { return view.editor()->engine(); }

    // A pixel inside the screen's cell (row, column), clear of any glyph: its background.
    QColor cellBackground(const QImage& image, int row, int column)
    {
        Document* document = engine()->document();
        const int64_t line = document->screenTopLine + row;
        const QPointF start = engine()->LocationFromPosition(SelectionPosition(document->LineStart(line)));
        const double cell = engine()->viewStyle().spaceWidth;
        return image.pixelColor(int(start.x() + column * cell) + 1, int(start.y()) + 1);
    }
};

} // namespace

TEST(TerminalEraseColourWindow, ColouredClearFillsEveryRowToTheRightEdge)
{
    ColourWindow w;
    w.view.sendText(QStringLiteral("clear; printf '\\e[44m\\e[2J\\e[12;5HX\\e[0m'\r"));
    ASSERT_TRUE(processEventsUntil([&] { return lineBeforeCursor(w.view).endsWith(QStringLiteral("X$ ")); }))
        << w.text().toStdString();
    ASSERT_EQ(w.engine()->document()->Lines() - w.engine()->document()->screenTopLine, kRows)
        << "every row of the screen is in the view's text";
    const QImage image = w.grab(QStringLiteral("erase-colour-clear.png"));

    const QColor blue(0, 0, 0xEE); // palette entry 4
    for (int row = 0; row < kRows; ++row) {
        for (int column : {0, 3, kColumns / 2, kColumns - 1})
            EXPECT_EQ(w.cellBackground(image, row, column), blue) << "row " << row << ", column " << column;
    }
    EXPECT_EQ(w.cellBackground(image, 11, 4), blue) << "the X, printed in the colour";
    EXPECT_NE(w.cellBackground(image, 11, 5), blue) << "the prompt, printed after SGR 0";
}

// dialog paints its backdrop by clearing the screen in blue: the whole screen is blue around
// the box, down to the last row, until the box is closed.
TEST(TerminalEraseColourWindow, DialogBackdropCoversTheWholeScreen)
{
    ColourWindow w;
    w.view.sendText(QStringLiteral("dialog --msgbox hello 10 30; echo closed\r"));
    ASSERT_TRUE(w.shows(QStringLiteral("hello"))) << w.text().toStdString();
    ASSERT_TRUE(processEventsUntil([&] {
        return w.engine()->document()->Lines() - w.engine()->document()->screenTopLine == kRows;
    })) << "the backdrop never reached the last row";
    const QImage image = w.grab(QStringLiteral("erase-colour-dialog.png"));
    const QColor blue(0, 0, 0xEE);
    for (int row = 0; row < kRows; ++row) {
        EXPECT_EQ(w.cellBackground(image, row, 0), blue) << "row " << row;
        EXPECT_EQ(w.cellBackground(image, row, kColumns - 1), blue) << "row " << row;
    }
    w.view.sendText(QStringLiteral("\r"));
    EXPECT_TRUE(w.shows(QStringLiteral("\nclosed"))) << w.text().toStdString();
}
