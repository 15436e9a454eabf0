// Blinking text in a real text view in terminal mode: it shows and hides in turn while the
// view has the focus, stands shown without it, is not drawn bold, and each change of phase
// repaints only the blinking text.
#include "TerminalScreenWindow.h"

#include "support/WaitUntil.h"

#include <QPaintEvent>

#include <gtest/gtest.h>

namespace {

// The pixels of a cell darker than mid-grey: its ink.
int inkPixels(TerminalScreenWindow& w, const QImage& image, int row, int column)
{
    int ink = 0;
    for (int y = w.rowTop(row); y < w.rowTop(row) + w.lineHeight(); ++y)
        for (int x = w.columnLeft(column); x < w.columnLeft(column + 1); ++x)
            ink += qGray(image.pixel(x, y)) < 128;
    return ink;
}

// The view as drawn in the blink phase it shows (visible or not), taken between two phase
// changes so that the picture holds that phase alone.
QImage grabPhase(TerminalScreenWindow& w, bool visible)
{
    QImage image;
    const bool taken = processEventsUntil([&] {
        const uint32_t phases = w.engine()->textBlinkPhases();
        if (w.engine()->textBlinkVisible() != visible)
            return false;
        image = w.grab();
        return w.engine()->textBlinkPhases() == phases;
    });
    EXPECT_TRUE(taken) << "the blink phase " << (visible ? "shown" : "hidden") << " never came";
    return image;
}

// The bounding rectangles of the view's paints.
class PaintRects : public QObject
{
public:
    explicit PaintRects(QWidget* widget) { widget->installEventFilter(this); }
    std::vector<QRect> rects;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            rects.push_back(static_cast<QPaintEvent*>(event)->region().boundingRect());
        return false;
    }
};

} // namespace

TEST(TerminalBlinkWindow, BlinkingTextShowsAndHidesInTurnAndIsNotBold)
{
    TerminalScreenWindow w;
    w.view.setCaretBlink(false); // only the text blinks
    w.emulator.moveCursor(2, 1);
    w.emulator.print("MM ");
    w.emulator.selectGraphicRendition("5");
    w.emulator.print("MM ");
    w.emulator.selectGraphicRendition("0;6");
    w.emulator.print("MM");
    w.emulator.selectGraphicRendition("0");
    w.emulator.moveCursor(4, 1);
    w.show();
    w.view.activateWindow();
    w.view.editor()->setFocus();
    ASSERT_TRUE(processEventsUntil([&] { return w.engine()->HasFocus(); })) << "the view never had the focus";

    const QImage shown = grabPhase(w, true);
    const QImage hidden = grabPhase(w, false);
    const int plain = inkPixels(w, shown, 1, 0);
    ASSERT_GT(plain, 0);
    EXPECT_EQ(inkPixels(w, hidden, 1, 0), plain) << "plain text does not blink";
    for (int column : {3, 6}) { // SGR 5 and SGR 6
        EXPECT_EQ(inkPixels(w, shown, 1, column), plain) << "column " << column << ": shown, and no bolder than plain";
        EXPECT_EQ(inkPixels(w, hidden, 1, column), 0) << "column " << column << ": hidden";
    }
    const QImage again = grabPhase(w, true);
    EXPECT_EQ(inkPixels(w, again, 1, 3), plain) << "shown again";

    // A change of phase repaints the blinking row, not the view.
    PaintRects paints(w.view.editor()->viewport());
    const uint32_t phases = w.engine()->textBlinkPhases();
    ASSERT_TRUE(processEventsUntil([&] { return w.engine()->textBlinkPhases() != phases && !paints.rects.empty(); }));
    for (const QRect& rect : paints.rects) {
        EXPECT_LE(rect.height(), w.lineHeight()) << "a paint taller than one row";
        EXPECT_GE(rect.top(), w.rowTop(1)) << "a paint above the blinking row";
    }

    // Without the focus the text stands shown.
    w.view.editor()->clearFocus();
    ASSERT_TRUE(processEventsUntil([&] { return !w.engine()->HasFocus() && w.engine()->textBlinkVisible(); }))
        << "blinking text was not shown once the view lost the focus";
    EXPECT_EQ(inkPixels(w, w.grab(), 1, 3), plain);
}
