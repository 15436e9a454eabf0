/*
 * Checks where the view ends up after scroll requests, and what depends on the scroll state:
 * wrapping, the preview, the hover and the pending container changes. Most tests fill a document
 * with numbered lines and size the client area to a whole number of them, then send a message or
 * call the engine and read back the top line or the ScrollState. Expected values are worked out
 * from the page height, so the client rectangle has to be set before the scroll bars are updated.
 */
#include "document/Document.h"
#include "editor/EngineEvents.h"
#include "editor/EngineMessages.h"
#include "support/HeadlessEngine.h"
#include "view/DisplayLines.h"
#include "view/LinePainter.h"
#include "view/ScrollState.h"
#include "widgets/ScrollBar.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Every line ends in a newline, so the document has one more, empty line at the end. With a count
// of 1000 it has 1001 lines, which the expected bottom positions below include.
std::string numberedLines(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "line " + std::to_string(i) + "\n";
    return text;
}

// An engine over count lines whose client area holds exactly page whole lines.
void setUp(HeadlessEngine& engine, int count, int page)
{
    const std::string text = numberedLines(count);
    engine.document()->InsertText(0, text.data(), int64_t(text.size()));
    engine.setClientRectangle(QRectF(0, 0, 600, page * engine.LineHeight()));
    // The scroll ranges depend on both the number of lines and the client height, so they are
    // brought up to date last. Scrolling before this would be limited by old ranges.
    engine.scrollState().updateScrollBars();
}

int64_t lineStart(HeadlessEngine& engine, int64_t line) { return engine.document()->LineStart(line); }

} // namespace

// At fraction 1.0 the top is 1001 lines minus a page of 20, which is 981. Five lines fit into one
// page, so that document stays at 0 whatever the fraction.
TEST(Scrolling, JumpToFractionKeepsTheRelativePlace)
{
    struct Case {
        int lines;
        double fraction;
        int64_t top;
    };
    // 0.5 of 1000 lines: preview 492..508, top 500 - 10. Fractions outside 0..1 clamp.
    for (const Case& c : {Case{1000, 0.5, 490}, Case{1000, 0.0, 0}, Case{1000, -3.0, 0}, Case{1000, 1.0, 981},
                          Case{1000, 7.0, 981}, Case{5, 0.5, 0}}) {
        HeadlessEngine engine;
        setUp(engine, c.lines, 20);
        engine.send(Message::jumpToFraction, c.fraction);
        EXPECT_EQ(engine.TopLine(), c.top) << c.lines << " at " << c.fraction;
    }
    HeadlessEngine engine;
    setUp(engine, 1000, 20);
    // The second number is exclusive: 492 to 508 is 16 lines, the height the preview pixmap test
    // expects too.
    EXPECT_EQ(engine.PreviewRange(0.5), std::make_pair(int64_t(492), int64_t(508)));
    HeadlessEngine empty;
    // A document without text still has one empty line, so the range is never empty.
    EXPECT_EQ(empty.PreviewRange(0.5), std::make_pair(int64_t(0), int64_t(1)));
}

TEST(Scrolling, CaretAndRangeRequestsUseTheirFlags)
{
    HeadlessEngine engine;
    setUp(engine, 200, 20);
    // An empty range: brought just inside the nearest edge.
    engine.SetEmptySelection(SelectionPosition(lineStart(engine, 100)));
    engine.send(Message::revealCaret);
    EXPECT_EQ(engine.TopLine(), 100 - 19);
    // A non-empty range is requested as a whole: the caret (line 151) lands half of the page
    // plus the range's height down.
    engine.ScrollTo(0);
    engine.SetSelection(SelectionPosition(lineStart(engine, 150)), SelectionPosition(lineStart(engine, 151)));
    engine.send(Message::revealCaret);
    // The range is one line high, and (20 + 1) / 2 is 10 in integer division, so the top is 141.
    EXPECT_EQ(engine.TopLine(), 151 - (20 + 1) / 2);
    // A caret already in view does not scroll.
    engine.SetEmptySelection(SelectionPosition(lineStart(engine, 145)));
    engine.send(Message::revealCaret);
    EXPECT_EQ(engine.TopLine(), 141);
    // After a direct scroll the caret is brought back.
    engine.ScrollTo(0);
    engine.send(Message::revealCaret);
    EXPECT_EQ(engine.TopLine(), 145 - 19);
}

TEST(Scrolling, OneVisibleCaretOfManyIsEnough)
{
    HeadlessEngine engine;
    setUp(engine, 200, 20);
    engine.SetEmptySelection(SelectionPosition(lineStart(engine, 5)));
    engine.AddSelection(SelectionPosition(lineStart(engine, 150)), SelectionPosition(lineStart(engine, 150)));
    engine.ScrollTo(0);
    // The main caret is far below, but the first one is visible.
    engine.send(Message::revealCaret);
    EXPECT_EQ(engine.TopLine(), 0);
    // With multiple carets off only the main one counts.
    engine.selection().multipleCaretsEnabled = false;
    engine.send(Message::revealCaret);
    EXPECT_EQ(engine.TopLine(), 150 - 19);
}

TEST(Scrolling, TheDragCaretTakesThePlaceOfTheMainCaret)
{
    HeadlessEngine engine;
    setUp(engine, 200, 20);
    engine.dragCaret() = SelectionPosition(lineStart(engine, 120));
    engine.EnsureCaretVisible(-1);
    EXPECT_EQ(engine.TopLine(), 120 - 19);
}

TEST(Scrolling, MoveCaretIntoViewKeepsTheColumn)
{
    HeadlessEngine engine;
    setUp(engine, 200, 20);
    engine.SetEmptySelection(SelectionPosition(lineStart(engine, 3) + 4));
    engine.ScrollTo(50);
    engine.send(Message::moveCaretInsideView);
    // The caret was above the view, so it goes to the first visible line. Its offset of 4 within
    // the line is kept, and the view itself must not move.
    EXPECT_EQ(engine.selection().Main().caret.position, lineStart(engine, 50) + 4);
    EXPECT_EQ(engine.TopLine(), 50);
    // Below the view: onto the last whole line.
    engine.SetEmptySelection(SelectionPosition(lineStart(engine, 190) + 2));
    engine.ScrollTo(10);
    engine.send(Message::moveCaretInsideView);
    EXPECT_EQ(engine.selection().Main().caret.position, lineStart(engine, 29) + 2);
    // Two carets: nothing moves.
    engine.AddSelection(SelectionPosition(lineStart(engine, 150)), SelectionPosition(lineStart(engine, 150)));
    engine.ScrollTo(100);
    engine.send(Message::moveCaretInsideView);
    EXPECT_EQ(engine.selection().Count(), 2);
    EXPECT_EQ(engine.selection().ranges[0].caret.position, lineStart(engine, 29) + 2);
}

TEST(Scrolling, PendingLineBottomAndRestore)
{
    HeadlessEngine engine;
    setUp(engine, 200, 20);
    // The pending line is centred.
    engine.SetPendingScrollLine(80);
    // Half of the 20-line page goes above the line, so the top is 70.
    EXPECT_EQ(engine.TopLine(), 80 - 10);
    engine.KeepAtBottom();
    EXPECT_EQ(engine.TopLine(), engine.scrollState().maxTopLine());
    // 30085 stores the mode byte and restores the first visible line.
    engine.ScrollTo(40);
    engine.send(Message::setScrollMode, 3);
    EXPECT_EQ(engine.scrollState().scrollMode, 3);
    EXPECT_EQ(engine.TopLine(), 40);
    // 2226 gives the vertical bar the range of the display lines.
    engine.send(Message::revealLines, 1, 2);
    // The maximum is the top line at which the last page is shown: 201 lines minus 20 gives 181.
    EXPECT_EQ(engine.ScrollBarObject(0)->maximum(), 200 + 1 - 20);
}

// setWrapColumn changes what wrapMode answers, while setWrapMode changes the column kept by the
// display lines. Each of the two leaves the other value alone.
TEST(Scrolling, WrapColumnAndModeAreSetApart)
{
    HeadlessEngine engine;
    setUp(engine, 10, 5);
    engine.scrollState().setHorizontalPosition(30);
    engine.send(Message::setWrapColumn, 1);
    EXPECT_EQ(engine.send(Message::wrapMode).toInt(), 1);
    EXPECT_EQ(engine.displayLines().wrapColumn(), 0);
    // Turning wrapping on takes the view back to the left edge from position 30.
    EXPECT_EQ(engine.scrollState().horizontalPosition(), 0);
    // A view that has its size rewraps at once, not on its next resize.
    EXPECT_FALSE(engine.rewrapPending());
    EXPECT_FALSE(engine.scrollState().wrappingOff());
    engine.send(Message::setWrapMode, 20000);
    // 20000 is above the limit, so the column is cut to MaxWrapColumn and not refused.
    EXPECT_EQ(engine.displayLines().wrapColumn(), DisplayLines::MaxWrapColumn);
    EXPECT_EQ(engine.send(Message::wrapMode).toInt(), 1);
    engine.send(Message::setWrapMode, 0);
    engine.send(Message::setWrapColumn, 0);
    EXPECT_EQ(engine.send(Message::wrapMode).toInt(), 0);
    EXPECT_EQ(engine.displayLines().wrapColumn(), 0);
}

// SetWrap takes the mode and the column, and SetupWrap then works out the width and the scroll
// bars from them. The values are therefore read only after SetupWrap.
TEST(Scrolling, WrapWidthFollowsTheColumnOrTheWindow)
{
    HeadlessEngine engine;
    setUp(engine, 10, 5);
    const double space = engine.viewStyle().spaceWidth;
    EXPECT_TRUE(engine.scrollState().wrappingOff());
    // Wrapping to the window.
    engine.SetWrap(1, 0);
    engine.SetupWrap();
    EXPECT_FALSE(engine.scrollState().wrappingOff());
    // A column of 0 means the width of the text area, so the lines fit and no horizontal bar is
    // needed.
    EXPECT_EQ(engine.displayLines().wrapWidth(), engine.GetTextRectangle().width());
    EXPECT_TRUE(engine.WrapFitsWidth());
    EXPECT_FALSE(engine.IsScrollBarVisible(1));
    EXPECT_FALSE(engine.rewrapPending());
    // A column of 80 in a text area narrower than 80 characters keeps the horizontal bar.
    engine.setClientRectangle(QRectF(0, 0, engine.TextStart() + 40 * engine.AverageCharWidth(), 100));
    engine.SetWrap(1, 80);
    engine.SetupWrap();
    EXPECT_EQ(engine.displayLines().wrapWidth(), 80 * space);
    // The scroll width has room for one space more than the wrap width: 81 against 80.
    EXPECT_EQ(engine.scrollState().horizontalScrollWidth, int64_t(81 * space));
    EXPECT_FALSE(engine.WrapFitsWidth());
    EXPECT_TRUE(engine.IsScrollBarVisible(1));
    // The width is fixed by the column, so it must not be measured from the lines as they are
    // painted.
    EXPECT_FALSE(engine.scrollState().trackHorizontalWidth);
    // Off again: measuring the scroll width comes back and nothing wraps.
    engine.SetWrap(0, 80);
    engine.SetupWrap();
    EXPECT_TRUE(engine.scrollState().wrappingOff());
    // With mode 0 the column of 80 has no effect, and a width of 0 stands for no wrapping.
    EXPECT_EQ(engine.displayLines().wrapWidth(), 0);
    EXPECT_TRUE(engine.scrollState().trackHorizontalWidth);
    EXPECT_FALSE(engine.WrapScreenLines(0, 5));
}

TEST(Scrolling, PreviewPixmapHoldsTheShownLines)
{
    HeadlessEngine engine;
    setUp(engine, 1000, 20);
    const QPixmap preview = engine.send(Message::previewPixmap, 0.5).value<QPixmap>();
    EXPECT_EQ(preview.height(), int(16 * engine.LineHeight()));
    EXPECT_EQ(preview.width(), 600);
    // The painter records each line it paints, so this shows that the lines outside the preview
    // were not painted as well.
    EXPECT_EQ(engine.linePainter().linesPainted.size(), 16u);
    HeadlessEngine narrow;
    narrow.setClientRectangle(QRectF(0, 0, 0, 100));
    // A client area without width leaves nothing to draw on, and the answer is a null pixmap.
    EXPECT_TRUE(narrow.send(Message::previewPixmap, 0.5).value<QPixmap>().isNull());
}

// The flag, the wrapping state and the margins share storage, so setting one must not disturb the
// others.
TEST(Scrolling, StateFlagSharesThePolicyWithTheMargins)
{
    HeadlessEngine engine;
    ScrollState& state = engine.scrollState();
    EXPECT_FALSE(engine.send(Message::scrollStateFlag).toBool());
    engine.send(Message::setScrollStateFlag, true);
    EXPECT_TRUE(engine.send(Message::scrollStateFlag).toBool());
    EXPECT_EQ(state.horizontalMargin(), 4);
    EXPECT_EQ(state.verticalMargin(), 2);
    EXPECT_TRUE(state.wrappingOff());
    // 0x3FFFFFFF has its 30 low bits set, so a margin written without care for its neighbours
    // would show up in the flags checked below.
    state.setHorizontalMargin(0x3FFFFFFF);
    state.setVerticalMargin(0x3FFFFFFF);
    engine.send(Message::setScrollStateFlag, false);
    EXPECT_FALSE(engine.send(Message::scrollStateFlag).toBool());
    EXPECT_TRUE(state.wrappingOff()) << "the largest margins leave the other bits alone";
    EXPECT_EQ(state.horizontalMargin(), 0x3FFFFFFF);
}

TEST(Scrolling, ScrollsSetTheContainerChangeBits)
{
    HeadlessEngine engine;
    setUp(engine, 200, 20);
    engine.scrollState().horizontalScrollWidth = 5000;
    engine.scrollState().updateHorizontalRange();
    // Posting clears the bits that the set-up gathered, so the checks below see only their own
    // scrolls.
    engine.PostContainerChange();
    ScrollState& state = engine.scrollState();
    EXPECT_TRUE(state.setVerticalPosition(50));
    EXPECT_EQ(engine.pendingContainerChanges(), 0x2u);
    state.setHorizontalPosition(30);
    // Bits add up until they are posted: 0x2 from the vertical scroll is still there when the
    // horizontal one adds 0x1.
    EXPECT_EQ(engine.pendingContainerChanges(), 0x3u);
    engine.PostContainerChange();
    // Setting the values they already have is no scroll.
    EXPECT_FALSE(state.setVerticalPosition(50));
    state.setHorizontalPosition(30);
    EXPECT_EQ(engine.pendingContainerChanges(), 0u);
}

// A hover belongs to what lies under the mouse, so a change of the scroll ranges has to end it.
TEST(Scrolling, ChangedRangesEndTheHover)
{
    HeadlessEngine engine;
    setUp(engine, 200, 20);
    engine.EnableNotifications((uint64_t(1) << 18) | (uint64_t(1) << 19));
    engine.send(Message::setHoverDelayMs, 300);
    engine.MouseMove(QPointF(20, 5), 0);
    for (int i = 0; i < 3; ++i)
        engine.Tick();
    // A delay of 300 ms takes three ticks to run out, and the later restart of the countdown is
    // measured by the same number.
    ASSERT_TRUE(engine.hoverShown());
    EXPECT_FALSE(engine.scrollState().updateScrollBars()) << "nothing changed";
    EXPECT_TRUE(engine.hoverShown());

    // Halving the page from 20 lines to 10 changes the range of the vertical bar, which makes the
    // next update return true.
    engine.setClientRectangle(QRectF(0, 0, 600, 10 * engine.LineHeight()));
    EXPECT_TRUE(engine.scrollState().updateScrollBars());
    EXPECT_FALSE(engine.hoverShown());
    EXPECT_EQ(engine.eventsOf(EngineEvent::HoverLeave).size(), 1u);
    // The countdown starts again from the full delay.
    engine.Tick();
    engine.Tick();
    // Two ticks are not enough after the restart. If the countdown had kept its earlier progress,
    // the second HoverEnter would come too soon.
    EXPECT_EQ(engine.eventsOf(EngineEvent::HoverEnter).size(), 1u);
    engine.Tick();
    EXPECT_EQ(engine.eventsOf(EngineEvent::HoverEnter).size(), 2u);

    // A range change in a view without hovering posts nothing.
    engine.send(Message::setHoverDelayMs, 10000000);
    engine.setClientRectangle(QRectF(0, 0, 600, 12 * engine.LineHeight()));
    EXPECT_TRUE(engine.scrollState().updateScrollBars());
    // The count stays at 1 although HoverEnter was posted twice, so neither the new delay nor the
    // range change has posted another HoverLeave.
    EXPECT_EQ(engine.eventsOf(EngineEvent::HoverLeave).size(), 1u);
}

TEST(Scrolling, BlockCaretScrollsOneCharacterFurther)
{
    const std::string text(400, 'x');
    double offsets[2] = {0, 0};
    // The shape is also the index into offsets. Each shape gets a new engine, so both scrolls
    // start from the same position.
    for (int shape : {0, 1}) {
        HeadlessEngine engine;
        engine.document()->InsertText(0, text.data(), int64_t(text.size()));
        engine.setClientRectangle(QRectF(0, 0, 600, 10 * engine.LineHeight()));
        // The width is set by hand to 400 characters, because the caret at 200 can only be
        // scrolled to when the range reaches that far.
        engine.scrollState().horizontalScrollWidth = int64_t(400 * engine.AverageCharWidth());
        engine.scrollState().updateScrollBars();
        engine.send(Message::setCaretShape, shape);
        engine.SetEmptySelection(SelectionPosition(200));
        engine.send(Message::revealCaret);
        offsets[shape] = engine.scrollState().horizontalPosition();
    }
    EXPECT_GT(offsets[0], 0);
    HeadlessEngine metrics;
    // All else being equal, the difference between the two positions is the extra room for the
    // block caret, one average character.
    EXPECT_DOUBLE_EQ(offsets[1] - offsets[0], metrics.AverageCharWidth());
}
