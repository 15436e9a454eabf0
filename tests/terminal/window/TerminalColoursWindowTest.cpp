// Cells coloured by the host, painted by a real text view in terminal mode with the shipped
// theme: the emulator's snapshot goes through the same message the view uses.
#include "TerminalScreenWindow.h"

#include <QDir>

#include <gtest/gtest.h>


TEST(TerminalColoursWindow, RenditionsShowTheirColours)
{
    TerminalScreenWindow w;
    w.emulator.selectGraphicRendition("48;2;32;128;192");
    w.emulator.print("AB");                                // 0-1: true-colour background
    w.emulator.selectGraphicRendition("0;38;2;200;30;40;7");
    w.emulator.print("CD");                                // 2-3: inverse of a true-colour foreground
    w.emulator.selectGraphicRendition("0;7");
    w.emulator.print("EF");                                // 4-5: inverse of the theme's colours
    w.emulator.selectGraphicRendition("0");
    w.emulator.print("MM");                                // 6-7: plain
    w.emulator.selectGraphicRendition("2");
    w.emulator.print("MM");                                // 8-9: faint
    w.emulator.selectGraphicRendition("0;41");
    w.emulator.print("  ");                                // 10-11: palette background
    w.emulator.moveCursor(3, 1); // off the first line, which the caret-line highlight would cover
    w.show();
    const QImage image = w.grab();
    image.save(QDir::temp().filePath(QStringLiteral("velm-terminal-colours.png")));

    EXPECT_EQ(w.cellBackground(image, 0), QColor(32, 128, 192));
    EXPECT_EQ(w.cellBackground(image, 1), QColor(32, 128, 192));
    EXPECT_EQ(w.cellBackground(image, 2), QColor(200, 30, 40));
    const QColor plain = w.cellBackground(image, 6);
    const QColor inverse = w.cellBackground(image, 4);
    EXPECT_NE(inverse, plain) << "inverse swaps the theme's colours";
    EXPECT_LT(qGray(inverse.rgb()), qGray(plain.rgb()));
    EXPECT_EQ(w.cellBackground(image, 10), QColor(0xCD, 0, 0));
    EXPECT_GT(w.darkest(image, 8), w.darkest(image, 6)) << "faint text is lighter";
}

// Lines across the text show on blanks as on letters: below the baseline for the underline (any
// of its styles), through the middle when crossed out, above the letters for the overline.
TEST(TerminalColoursWindow, UnderlineCrossedOutAndOverlineAreDrawnAcrossTheCells)
{
    TerminalScreenWindow w;
    w.emulator.selectGraphicRendition("4");
    w.emulator.print("  ");   // 0-1
    w.emulator.selectGraphicRendition("0;4:3");
    w.emulator.print("  ");   // 2-3: curly, shown as the underline
    w.emulator.selectGraphicRendition("0;9");
    w.emulator.print("  ");   // 4-5
    w.emulator.selectGraphicRendition("0;53");
    w.emulator.print("  ");   // 6-7
    w.emulator.selectGraphicRendition("0");
    w.emulator.print("  x");  // 8-9 plain
    w.emulator.moveCursor(3, 1);
    w.show();
    const QImage image = w.grab();
    const int height = int(w.engine()->LineHeight());

    for (int64_t cell : {0, 1, 2, 3}) {
        const std::vector<int> rows = w.rowsAcross(image, cell);
        ASSERT_FALSE(rows.empty()) << "underlined cell " << cell;
        EXPECT_GT(rows.front(), height / 2) << "underlined cell " << cell;
    }
    const std::vector<int> crossed = w.rowsAcross(image, 4);
    ASSERT_FALSE(crossed.empty());
    EXPECT_GT(crossed.front(), height / 4);
    EXPECT_LT(crossed.back(), height * 3 / 4);
    const std::vector<int> over = w.rowsAcross(image, 6);
    ASSERT_FALSE(over.empty());
    EXPECT_LT(over.back(), height / 2);
    EXPECT_TRUE(w.rowsAcross(image, 8).empty()) << "a plain blank has no line";
}
