// A selection on a terminal's screen is drawn over every cell it holds, also on the rows of a
// line that wraps: a row wholly inside the selection is highlighted from its first cell to its
// last, as a triple click on a wrapped line selects it.
#include "TerminalScreenWindow.h"

#include <gtest/gtest.h>

TEST(TerminalSelectionWindow, RowsOfAWrappedLineInsideTheSelectionAreHighlightedWhole)
{
    TerminalScreenWindow w(5, 20);
    w.emulator.print(QByteArray(50, 'x')); // rows 0 and 1 whole, 10 cells of row 2
    w.emulator.moveCursor(5, 1);
    w.show();
    // The selection's fill is blue (the theme's, half through without the focus); cells are white.
    const auto highlighted = [&](const QImage& image, int row, int column) {
        const QColor pixel = image.pixelColor(w.columnLeft(column) + 1, w.rowTop(row) + 2);
        return pixel.blue() - pixel.red() > 10;
    };

    const struct
    {
        int start;
        int end;
        const char* what;
    } cases[] = {
        {0, 51, "the whole logical line, as a triple click takes it"},
        {5, 45, "from inside the first row to inside the last"},
    };
    for (const auto& c : cases) {
        w.view.send(Message::setSelection, c.end, c.start);
        const QImage image = w.grab();
        for (int row = 0; row < 3; ++row)
            for (int column : {0, 10, 19}) {
                const int position = row * 20 + column;
                const bool inside = position >= c.start && position < c.end; // 50: the line's end
                EXPECT_EQ(highlighted(image, row, column), inside)
                    << c.what << ": row " << row << ", column " << column;
            }
    }
}
