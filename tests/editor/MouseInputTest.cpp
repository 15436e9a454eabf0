/*
 * These tests replay mouse input on a headless engine and check what it leaves behind: selection
 * spans, click unit, drag state, mouse capture, cursor shapes and posted events. Presses, moves
 * and releases are sent as direct calls with made-up times in milliseconds, and timer work runs
 * only when a test calls Tick, so nothing depends on the real clock. A small fixture supplies a
 * known three-line text and turns columns into pixels; a second one derives from it for a wrapped
 * terminal. Expected positions are offsets into those texts, so changing a text means recomputing
 * them.
 */
#include "document/Document.h"
#include "document/HighlightLayers.h"
#include "editor/EngineEvents.h"
#include "editor/EngineMessages.h"
#include "editor/KeyModifiers.h"
#include "editor/PointerEvents.h"
#include "editor/ViewMode.h"
#include "SelectionSpans.h"
#include "support/HeadlessEngine.h"
#include "view/ScrollState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int Shift = KeyModifier::Shift;
constexpr int Ctrl = KeyModifier::Ctrl;

struct MouseFixture : ::testing::Test {
    HeadlessEngine engine;
    void SetUp() override
    {
        const std::string text = "alpha beta gamma\nsecond line here\nthird\n";
        engine.document()->InsertText(0, text.data(), int64_t(text.size()));
        // Presses in the tests are either 100 ms apart, to count as one sequence, or well over 500
        // ms apart, to start afresh.
        engine.setDoubleClickInterval(500);
    }
    // The client point in the middle of the cell at a column of a display line.
    QPointF at(int line, double column) const
    {
        // The column may be fractional: 7.3 lies past the left edge of cell 7 but nearer to it
        // than to the right edge, so a click there gives caret 7. Half a line height is added so
        // that the point is not on the border of two rows.
        return QPointF(const_cast<HeadlessEngine&>(engine).TextStart()
                           + column * const_cast<HeadlessEngine&>(engine).AverageCharWidth(),
                       (line + 0.5) * const_cast<HeadlessEngine&>(engine).LineHeight());
    }
    // The release follows at the same point, so a click never turns into a drag. The interval
    // between two clicks is the difference of the times passed in.
    void click(const QPointF& point, int32_t time, int modifiers = 0)
    {
        engine.ButtonDown(point, time, modifiers);
        engine.ButtonUp(point, time + 10, modifiers);
    }
    // Returns its own copy, so a value taken before a drop can still be compared after it.
    std::string text() const { return const_cast<HeadlessEngine&>(engine).document()->TextBytes(0, const_cast<HeadlessEngine&>(engine).document()->Length()).toStdString(); }
    // Counts what has been recorded since the test began, so later checks in a test expect running
    // totals.
    int count(int type) const { return int(engine.eventsOf(type).size()); }
};

} // namespace

TEST_F(MouseFixture, ClicksCountByDistanceAndInterval)
{
    struct Step {
        double dx;
        int32_t time;
        Span expected;
        int clickUnit;
    };
    // Each click of a sequence, relative to the first point (column 7.3 of line 0).
    const std::vector<Step> steps = {
        {0, 1000, {7, 7}, 0},   // caret
        {2, 1100, {6, 10}, 1},  // 2 px away inside the interval: the word
        {2, 1200, {0, 17}, 2},  // a third: the display line
        {1, 1300, {7, 7}, 0},   // a fourth starts again
        {1, 2000, {7, 7}, 0},   // too late for a double click
        {5, 2100, {8, 8}, 0},   // 4 px away from the last: two single clicks
    };
    const QPointF origin = at(0, 7.3);
    double lastX = 0;
    for (const Step& step : steps) {
        // A dx of 5 marks the step measured from the previous click instead of the first point.
        // There lastX is 1, so the click lands at 1 + 4 = 5; it comes 100 ms after the click
        // before, so distance alone keeps it from being a double click.
        lastX = step.dx == 5 ? lastX + 4 : step.dx;
        click(origin + QPointF(lastX, 0), step.time);
        EXPECT_EQ(selectionSpans(engine), (std::vector<Span>{step.expected})) << "click at " << step.time;
        EXPECT_EQ(engine.clickUnit(), step.clickUnit) << "click at " << step.time;
    }
    EXPECT_EQ(engine.HaveMouseCapture(), false);
}

TEST_F(MouseFixture, CtrlClicksAddAndRemoveCarets)
{
    click(at(0, 2), 1000);
    click(at(1, 3), 3000, Ctrl);
    EXPECT_EQ(selectionSpans(engine), (std::vector<Span>{{2, 2}, {20, 20}})) << "Ctrl+click adds a caret";

    // A Ctrl double click replaces the added caret by the word.
    click(at(1, 3), 3100, Ctrl);
    EXPECT_EQ(selectionSpans(engine), (std::vector<Span>{{2, 2}, {17, 23}}));

    // Ctrl+click on one of several ranges, released without moving, removes it.
    click(at(1, 4), 6000, Ctrl);
    EXPECT_EQ(selectionSpans(engine), (std::vector<Span>{{2, 2}}));
}

TEST_F(MouseFixture, PressOnSelectionWithoutDragLeavesACaret)
{
    engine.send(Message::selectRange, 0, 5);
    // Offset 2 is inside the selection 0 to 5, so the press only arms a drag (state 1) and leaves
    // the decision to the move or the release. As 3 px is too little to start one, the release
    // collapses the selection to a caret at 2.
    engine.ButtonDown(at(0, 2), 1000, 0);
    EXPECT_EQ(engine.dragState(), 1);
    engine.MouseMove(at(0, 2) + QPointF(3, 0), 0); // within the built-in threshold
    engine.ButtonUp(at(0, 2) + QPointF(3, 0), 1050, 0);
    EXPECT_EQ(engine.dragStarts, 0);
    EXPECT_EQ(selectionSpans(engine), (std::vector<Span>{{2, 2}}));
    EXPECT_EQ(engine.dragState(), 0);
}

TEST_F(MouseFixture, ShiftClickExtendsAndMovesWithTheButtonHeldSelect)
{
    click(at(0, 2), 1000);
    click(at(1, 4), 3000, Shift);
    EXPECT_EQ(selectionSpans(engine), (std::vector<Span>{{2, 21}}));

    engine.ButtonDown(at(0, 1), 5000, 0);
    engine.MouseMove(at(1, 2), 0);
    engine.ButtonUp(at(1, 2), 5100, 0);
    EXPECT_EQ(selectionSpans(engine), (std::vector<Span>{{1, 19}})) << "the selection follows the pointer";
}

TEST_F(MouseFixture, DraggingTheSelectionAndDropping)
{
    engine.send(Message::selectRange, 0, 5);
    engine.ButtonDown(at(0, 2), 1000, 0);
    // Two whole columns are enough to pass the threshold, so the armed drag starts here and the
    // engine gives up the mouse capture.
    engine.MouseMove(at(0, 4), 0);
    EXPECT_EQ(engine.dragStarts, 1);
    EXPECT_EQ(engine.dragText(), QByteArray("alpha"));
    EXPECT_FALSE(engine.HaveMouseCapture());
    EXPECT_TRUE(engine.dragPosition().IsValid());
    // Sets by hand the state from which the drops below start: a drag from this very engine whose
    // source text is still waiting to be removed.
    engine.setDragState(2);
    engine.setDragOutPending(true);

    // Onto its own start or end: nothing changes.
    const std::string before = text();
    // The fourth argument is true for a move and false for a copy. Both edges of the source range
    // 0 to 5 count as dropping it onto itself.
    EXPECT_FALSE(engine.DropAt(SelectionPosition(5), "alpha", 5, true, 0));
    EXPECT_FALSE(engine.DropAt(SelectionPosition(0), "alpha", 5, true, 0));
    EXPECT_EQ(text(), before);
    EXPECT_FALSE(engine.dragOutPending()) << "the source must not delete the text again";

    // After its source: the position is measured after the source text left.
    EXPECT_TRUE(engine.DropAt(SelectionPosition(17), "alpha", 5, true, 0));
    EXPECT_EQ(text(), " beta gamma\nalphasecond line here\nthird\n");
    EXPECT_EQ(selectionSpans(engine), (std::vector<Span>{{17, 17}}));
    EXPECT_FALSE(engine.dragPosition().IsValid()) << "the drop caret is hidden";
    EXPECT_TRUE(engine.document()->CanUndo());
}

TEST_F(MouseFixture, DropIntoAReadOnlyDocumentKeepsTheSource)
{
    engine.send(Message::selectRange, 0, 5);
    engine.document()->SetReadOnly(true);
    const std::string before = text();
    EXPECT_FALSE(engine.DropAt(SelectionPosition(17), "alpha", 5, true, 0));
    EXPECT_EQ(text(), before);
    // The refused move must leave the selection as well as the text, since the source range is
    // still in place.
    EXPECT_EQ(selectionSpans(engine), (std::vector<Span>{{0, 5}}));
    // A copy into it inserts nothing either.
    EXPECT_FALSE(engine.DropAt(SelectionPosition(17), "xyz", 3, false, 0));
    EXPECT_EQ(text(), before);
}

TEST_F(MouseFixture, HoverDwell)
{
    engine.EnableNotifications((uint64_t(1) << 18) | (uint64_t(1) << 19));
    // The pointer goes to a new cell before each series of ticks, so that each series begins with
    // a fresh move.
    engine.MouseMove(at(0, 3), 0);
    for (int i = 0; i < 200; ++i)
        engine.Tick();
    EXPECT_EQ(count(EngineEvent::HoverEnter), 0) << "the initial dwell of 10,000,000 ms never hovers";

    // Setting the same huge delay explicitly must behave like the initial one.
    engine.send(Message::setHoverDelayMs, 10000000);
    engine.MouseMove(at(0, 4), 0);
    for (int i = 0; i < 200; ++i)
        engine.Tick();
    EXPECT_EQ(count(EngineEvent::HoverEnter), 0);

    engine.send(Message::setHoverDelayMs, 300);
    engine.MouseMove(at(0, 5), 0);
    // With a delay of 300, two ticks after the move are too few and the third posts the event.
    engine.Tick();
    engine.Tick();
    EXPECT_EQ(count(EngineEvent::HoverEnter), 0);
    engine.Tick();
    EXPECT_EQ(count(EngineEvent::HoverEnter), 1);
    EXPECT_TRUE(engine.hoverShown());
    // Moving away ends the hover within the move itself; no tick is needed for the leave event.
    engine.MouseMove(at(1, 5), 0);
    EXPECT_EQ(count(EngineEvent::HoverLeave), 1);
    EXPECT_FALSE(engine.hoverShown());
}

TEST_F(MouseFixture, CursorShapesFollowThePointer)
{
    engine.send(Message::selectRange, 0, 5);
    engine.MouseMove(at(0, 2), 0);
    // The engine's cursor changes are kept in a list, so back() is the shape set last.
    EXPECT_EQ(engine.cursors.back(), 2) << "the arrow over the selection";
    engine.MouseMove(at(1, 2), 0);
    EXPECT_EQ(engine.cursors.back(), 1) << "the text cursor elsewhere";
}

TEST_F(MouseFixture, MarginClicksSelectLinesAndPostEvents)
{
    QVariantMap fold;
    fold.insert(QStringLiteral("name"), QByteArray("folds"));
    fold.insert(QStringLiteral("type"), QStringLiteral("fold"));
    fold.insert(QStringLiteral("width"), 16);
    fold.insert(QStringLiteral("visible"), true);
    fold.insert(QStringLiteral("cursor"), QStringLiteral("arrow"));
    ASSERT_TRUE(engine.viewStyle().DefineMargin(fold, 1.0));
    // The margin list has changed, so this comes before any margin index, hit test or text start
    // is read.
    engine.InvalidateStyleData();
    const int index = engine.viewStyle().MarginIndex("folds");
    // Adds up the widths of the shown margins in front of the new one; hidden ones take no room.
    // Two pixels further on is inside its width of 16, which the two assertions confirm before any
    // click is sent.
    double left = 0;
    for (int i = 0; i < index; ++i)
        left += engine.viewStyle().margins[size_t(i)].IsShown() ? engine.viewStyle().margins[size_t(i)].totalWidth() : 0;
    ASSERT_EQ(engine.MarginAtPoint(left + 2), index);
    ASSERT_LT(left + 2, engine.TextStart());
    engine.EnableNotifications(uint64_t(1) << 21);

    const QPointF inMargin(left + 2, engine.LineHeight() * 1.5);
    click(inMargin, 1000);
    // The list stays in a named variable because event points at an object held through it.
    const auto clicks = engine.eventsOf(SciMarginClickEvent::TypeId);
    ASSERT_EQ(clicks.size(), 1u);
    const auto* event = static_cast<const SciMarginClickEvent*>(clicks[0].get());
    EXPECT_EQ(event->margin, index);
    EXPECT_EQ(event->line, 1);
    EXPECT_EQ(event->modifiers, 0);
    // No fold there to toggle: the click selects the line.
    EXPECT_EQ(selectionSpans(engine), (std::vector<Span>{{17, 34}}));
    EXPECT_EQ(engine.clickUnit(), 2);

    // A double click in the margin without a fold range: the document line; with Ctrl, the document.
    click(inMargin, 1100);
    EXPECT_EQ(engine.clickUnit(), 3);
    EXPECT_EQ(selectionSpans(engine), (std::vector<Span>{{17, 34}}));
    // 3900 ms after the last click this counts as a first click again, so the Ctrl click 100 ms
    // later is the second of a new pair.
    click(inMargin, 5000);
    click(inMargin, 5100, Ctrl);
    EXPECT_EQ(engine.clickUnit(), 7);
    EXPECT_EQ(engine.selection().Main().Start().position, 0);
    EXPECT_EQ(engine.selection().Main().End().position, 40);

    engine.MouseMove(inMargin + QPointF(1, 0), 0);
    EXPECT_EQ(engine.cursors.back(), 2) << "the margin's own cursor";
}

TEST_F(MouseFixture, FocusPostsEventsAndStartsTheTick)
{
    engine.SetFocusState(true);
    EXPECT_TRUE(engine.HasFocus());
    EXPECT_TRUE(engine.ticking);
    // Both bits of the mask 5 must be set with focus; after losing it only the lowest bit is
    // checked to be clear.
    EXPECT_EQ(engine.caretState() & 5, 5);
    engine.SetFocusState(false);
    EXPECT_FALSE(engine.HasFocus());
    EXPECT_EQ(engine.caretState() & 1, 0);
    const std::vector<int> types = engine.eventTypes();
    EXPECT_EQ(std::count(types.begin(), types.end(), int(EngineEvent::FocusIn)), 1);
    EXPECT_EQ(std::count(types.begin(), types.end(), int(EngineEvent::FocusOut)), 1);
}

TEST_F(MouseFixture, HeldButtonAutoscrollsBelowTheText)
{
    // 200 extra rows make the document far taller than the window, so there is room left to scroll
    // after the first move.
    std::string more;
    for (int i = 0; i < 200; ++i)
        more += "row\n";
    engine.document()->InsertText(engine.document()->Length(), more.data(), int64_t(more.size()));
    engine.ButtonDown(at(0, 1), 1000, 0);
    const QPointF below(engine.TextStart() + 4, engine.ClientRectangle().bottom() + 5 * engine.LineHeight());
    engine.MouseMove(below, 0);
    EXPECT_GT(engine.scrollState().topLine(), 0);
    // The move alone has already scrolled. Taking the top line now shows that the ticks scroll
    // further without another move.
    const int64_t top = engine.scrollState().topLine();
    for (int i = 0; i < 4; ++i)
        engine.Tick();
    EXPECT_GT(engine.scrollState().topLine(), top) << "the tick keeps scrolling while the button is held";
    engine.ButtonUp(below, 2000, 0);
    EXPECT_FALSE(engine.HaveMouseCapture());
}

TEST_F(MouseFixture, HotSpotsChangeTheCursorAndPostTheirEvents)
{
    HighlightLayers& layers = *engine.document()->highlights;
    // The range starts at 6 and is 4 long, so it ends at 10, the values the hover checks expect
    // below.
    layers.Fill(layers.EnsureLayer(true, "HotSpot"), 6, 4, 1, "hotspot", "link"); // "beta"
    engine.EnableNotifications((uint64_t(1) << 16) | (uint64_t(1) << 17) | (uint64_t(1) << 27));
    EXPECT_TRUE(engine.IsHotSpotAt(7));
    EXPECT_FALSE(engine.IsHotSpotAt(3));

    engine.MouseMove(at(0, 7.5), 0);
    EXPECT_EQ(engine.cursors.back(), 8) << "the pointing hand";
    EXPECT_EQ(engine.hotSpotStart(), 6);
    EXPECT_EQ(engine.hotSpotEnd(), 10);
    engine.MouseMove(at(0, 2.5), 0);
    EXPECT_EQ(engine.cursors.back(), 1);
    // Leaving the hot spot resets its start to -1, the value for none under the pointer.
    EXPECT_EQ(engine.hotSpotStart(), -1);

    click(at(0, 7.5), 1000);
    EXPECT_EQ(count(EngineEvent::MousePressed), 1);
    EXPECT_EQ(count(EngineEvent::HotSpotPressed), 1);
    EXPECT_EQ(count(EngineEvent::HotSpotReleased), 1);
    click(at(0, 2.5), 3000);
    EXPECT_EQ(count(EngineEvent::HotSpotPressed), 1) << "plain text is no hot spot";
    EXPECT_EQ(count(EngineEvent::MousePressed), 2);
}

TEST_F(MouseFixture, NavigationReportsTheLinesAroundAMovedCaret)
{
    engine.EnableNotifications(uint64_t(1) << 29);
    engine.send(Message::selectRange, 20, 20);
    engine.NotifyNavigate();
    // The caret is still at 20, so the second call must post nothing.
    engine.NotifyNavigate();
    const auto events = engine.eventsOf(SciNavigateEvent::TypeId);
    ASSERT_EQ(events.size(), 1u) << "only when the caret moved";
    const auto* event = static_cast<const SciNavigateEvent*>(events[0].get());
    EXPECT_EQ(event->caret, 20);
    EXPECT_EQ(event->first, 0);
    EXPECT_EQ(event->last, engine.document()->Length());
}

namespace {

// A terminal's logical line of 25 characters, wrapped by the view at a screen 10 columns wide
// (display lines 0 to 2), and a short line after it (display line 3).
struct TerminalMouseFixture : MouseFixture {
    // Replaces the base SetUp without calling it, so the three-line text is not inserted and
    // offsets count from this text alone.
    void SetUp() override
    {
        const std::string text = "abcdefghij klmnopqr stuvw\nshort\n";
        engine.document()->InsertText(0, text.data(), int64_t(text.size()));
        engine.setDoubleClickInterval(500);
        engine.send(Message::setViewMode, int(ViewMode::Terminal));
        engine.send(Message::setWrapColumn, 1); // the wrap mode: by characters
        engine.send(Message::setWrapMode, 10);  // at ten space widths
        engine.SetupWrap();
        // Wrapping proceeds in idle steps. The loop runs until a step reports nothing left, and
        // the cap ends it even if that never happens.
        for (int steps = 0; engine.WrapIdleStep() && steps < 10; ++steps) {
        }
    }
    // The main range's start and end (a terminal's caret messages answer its cursor).
    std::vector<Span> selected()
    {
        const SelectionRange& main = engine.selection().Main();
        return {{main.Start().position, main.End().position}};
    }
};

} // namespace

TEST_F(TerminalMouseFixture, TripleClickSelectsTheLogicalLineAcrossItsWrappedRows)
{
    ASSERT_EQ(engine.send(Message::displayLineOfLine, 1).toLongLong(), 3);
    for (int row : {0, 1, 2}) {
        // Rows are 5000 ms apart, so the three clicks on one row never join those on the row
        // before.
        const int32_t time = 1000 + row * 5000;
        for (int k = 0; k < 3; ++k)
            click(at(row, 3.3), time + k * 100);
        EXPECT_EQ(selected(), (std::vector<Span>{{0, 26}})) << "triple click on row " << row;
    }
    for (int k = 0; k < 3; ++k)
        click(at(3, 1.3), 30000 + k * 100);
    EXPECT_EQ(selected(), (std::vector<Span>{{26, 32}})) << "an unwrapped line alone";

    // Dragging on from a triple click takes whole logical lines.
    engine.ButtonDown(at(1, 2.3), 40000, 0);
    engine.ButtonDown(at(1, 2.3), 40100, 0);
    engine.ButtonDown(at(1, 2.3), 40200, 0);
    engine.MouseMove(at(3, 2.3), 0);
    engine.ButtonUp(at(3, 2.3), 40300, 0);
    EXPECT_EQ(selected(), (std::vector<Span>{{0, 32}}));
}

TEST_F(TerminalMouseFixture, DragFromInsideTheSelectionStartsANewOne)
{
    engine.send(Message::selectRange, 0, 9);
    // Offset 2 is inside the selection 0 to 9. In the ordinary view such a press gives drag state
    // 1; here it sets a new anchor at 2, and the move to column 6 selects 2 to 6.
    engine.ButtonDown(at(0, 2.3), 1000, 0);
    EXPECT_EQ(engine.dragState(), 0) << "nothing is dragged out of a terminal";
    engine.MouseMove(at(0, 6.3), 0);
    engine.ButtonUp(at(0, 6.3), 1100, 0);
    EXPECT_EQ(engine.dragStarts, 0);
    EXPECT_EQ(selected(), (std::vector<Span>{{2, 6}}));

    // A quick drag, from inside that selection: its one move counts, and the selection ends
    // where the button comes up, past the last move taken.
    engine.ButtonDown(at(0, 4.3), 3000, 0);
    engine.MouseMove(at(0, 7.3), 0);
    // The release is one column beyond the move to 7, so an end of 8 shows that the release point
    // itself is taken into account.
    engine.ButtonUp(at(0, 8.3), 3100, 0);
    EXPECT_EQ(selected(), (std::vector<Span>{{4, 8}}));
}
