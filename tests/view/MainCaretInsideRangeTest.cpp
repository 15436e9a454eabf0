// The main caret drawn dotted while it lies inside another selected range, solid elsewhere.
#include "PaintingFixture.h"

#include "editor/Selection.h"

namespace {

// Rows of a display line on which a caret pixel lies in the columns around x.
int caretRows(const QImage& image, PaintingEngine& p, double x, int64_t line)
{
    const QColor caret = ViewTheme::foreground("line.caret");
    int rows = 0;
    for (int y = int(p.top(line)) + 1; y < int(p.top(line) + p.lineHeight()) - 1; ++y)
        rows += anyPixel(image, QRect(int(x) - 2, y, 4, 1), caret);
    return rows;
}

} // namespace

TEST(MainCaretInsideRange, IsDottedOnlyInsideAnotherRange)
{
    PaintingEngine p;
    p.setText("abcdefghijkl\nsecond line\n");
    const int full = int(p.lineHeight()) - 2;

    // A lone caret is one solid stroke.
    p.engine.SetEmptySelection(SelectionPosition(4));
    const int solid = caretRows(p.paint(), p, p.x(4), 0);
    EXPECT_GE(solid, full - 2);

    // The same caret as the main range inside a selected range: every other pixel or so.
    Selection& selection = p.engine.selection();
    selection.SetSelection(SelectionRange(int64_t(1), int64_t(9)));
    selection.AddSelection(SelectionRange(int64_t(4)));
    ASSERT_EQ(selection.Count(), 2);
    ASSERT_EQ(selection.MainCaret().position, 4);
    const int dotted = caretRows(p.paint(), p, p.x(4), 0);
    EXPECT_GT(dotted, 2) << "the caret is drawn";
    EXPECT_LT(dotted, solid * 3 / 4) << "with gaps";

    // A main caret outside the other range is solid again, and so is the other range's caret.
    selection.SetSelection(SelectionRange(int64_t(1), int64_t(3)));
    selection.AddSelection(SelectionRange(int64_t(6)));
    const QImage image = p.paint();
    EXPECT_GE(caretRows(image, p, p.x(6), 0), full - 2);
    EXPECT_GE(caretRows(image, p, p.x(3), 0), full - 2);
}
