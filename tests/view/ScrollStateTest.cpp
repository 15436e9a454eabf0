/*
 * Turns scroll requests into a top line and checks the result on a HeadlessEngine. A test opens a
 * ScrollUpdateGuard with request flags, fills in the request's data (topLineRequest,
 * pendingDocumentLine, requestRange) while the guard is open, and reads topLine after the
 * outermost guard has closed, since that close carries the request out. The client rectangle, the
 * text and an updateScrollBars call come first, because page size and scroll range depend on them.
 * The last test checks DisplayLines alone, with rows of a fixed length.
 */
#include "document/Document.h"
#include "support/HeadlessEngine.h"
#include "view/DisplayLines.h"
#include "view/ScrollState.h"
#include "widgets/ScrollBar.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// An engine showing 100 lines of which ten fit the client area.
struct HundredLines
{
    HundredLines()
    {
        engine.setClientRectangle(QRectF(0, 0, 400, 10 * engine.LineHeight()));
        std::string text;
        for (int i = 0; i < 100; ++i)
            text += "0123456789\n";
        engine.document()->InsertText(0, text.data(), int64_t(text.size()));
        engine.scrollState().updateScrollBars();
    }
    HeadlessEngine engine;
};

} // namespace

TEST(ScrollState, OutermostGuardCarriesOutOneRequestByPrecedence)
{
    struct Case
    {
        const char* name;
        int startTop;
        int flags;
        int anchorLine; // the caret is on line 80
        int64_t expectedTop;
    } cases[] = {
        {"top line wins over everything", 0, 4 | 1 | 16, 70, 40},
        {"pending line before the caret, centred", 0, 1 | 16, 70, 55},
        {"caret below the view: onto the last row", 0, 16, 80, 71},
        {"caret below the view, centred", 0, 16 | 64, 80, 75},
        {"caret already visible", 76, 16, 80, 79},
        {"a selection: half a page plus its height above the caret", 0, 32, 70, 70},
        {"caret visible, the anchor above the view", 76, 16, 70, 70},
        {"go to the bottom", 0, 128, 80, 91},
        {"bottom only when at the bottom", 5, 256, 80, 5},
        {"restore the first visible line", 30, 2, 80, 30},
        {"top line request, then the restore", 30, 2 | 4, 80, 30},
    };
    for (const Case& c : cases) {
        HundredLines fixture;
        ScrollState& state = fixture.engine.scrollState();
        state.setVerticalPosition(c.startTop);
        {
            ScrollUpdateGuard guard(state, c.flags);
            state.topLineRequest = 40;
            state.pendingDocumentLine = 60;
            state.requestRange.anchor.position = c.anchorLine * 11;
            state.requestRange.caret.position = 80 * 11;
            {
                ScrollUpdateGuard nested(state, 0); // a nested open with 0 keeps the requests
                state.scrollVerticalBy(3);
            }
            if (c.flags == 2) {
                EXPECT_EQ(state.topLine(), c.startTop + 3) << c.name << ": nested guard did nothing yet";
            }
        }
        EXPECT_EQ(state.topLine(), c.expectedTop) << c.name;
        EXPECT_EQ(fixture.engine.ScrollBarObject(0)->value(), c.expectedTop) << c.name;
    }
}

TEST(ScrollState, RangeModesKeepAPageOneLineOrUpToTheTargetBelowTheLastLine)
{
    struct Case
    {
        uint8_t mode;
        int64_t target;
        // Mode 0 stops at a full last page, 101 - 10 = 91; mode 1 lets the last line reach the
        // top, 100; mode 2 takes the requested line but no less than 91, so 95 stays 95 while 50
        // and -1 give 91.
        int64_t maximum;
    } cases[] = {{0, -1, 91}, {1, -1, 100}, {2, 95, 95}, {2, 50, 91}, {2, -1, 91}};
    for (const Case& c : cases) {
        HundredLines fixture;
        ScrollState& state = fixture.engine.scrollState();
        state.scrollMode = c.mode;
        state.topLineRequest = c.target;
        state.updateScrollBars();
        EXPECT_EQ(state.maxTopLine(), c.maximum) << int(c.mode) << " " << c.target;
        EXPECT_EQ(fixture.engine.ScrollBarObject(0)->maximum(), c.maximum) << int(c.mode) << " " << c.target;
    }
}

TEST(ScrollState, RequestsActOncePerOutermostGuard)
{
    HundredLines fixture;
    ScrollState& state = fixture.engine.scrollState();
    // An inner guard's flags replace the outer ones: caret request outside, pending line inside.
    {
        ScrollUpdateGuard outer(state, ScrollState::CaretVisible);
        state.requestRange = SelectionRange(SelectionPosition(90 * 11));
        {
            ScrollUpdateGuard inner(state, ScrollState::ShowPendingLine);
            state.pendingDocumentLine = 40;
        }
        EXPECT_EQ(state.topLine(), 0) << "nothing happens before the outermost close";
    }
    EXPECT_EQ(state.topLine(), 35);
    EXPECT_EQ(state.pendingFlags(), 0);
    // The request is not carried out again by a guard that asks for nothing.
    state.setVerticalPosition(0);
    {
        ScrollUpdateGuard quiet(state, 0);
    }
    EXPECT_EQ(state.topLine(), 0);
    // A fold expansion that finds nothing leaves no request behind.
    {
        ScrollUpdateGuard outer(state, ScrollState::GoToBottom);
        state.setVerticalPosition(5);
        // The call opens a guard of its own, whose flag replaces GoToBottom; as an inner guard it
        // leaves that flag pending until the outer close.
        EXPECT_FALSE(fixture.engine.displayLines().expandFoldsAt(500));
        EXPECT_EQ(state.pendingFlags(), ScrollState::ShowPendingLine) << "not the outermost guard";
    }
    EXPECT_FALSE(fixture.engine.displayLines().expandFoldsAt(500));
    EXPECT_EQ(state.pendingFlags(), 0);
}

TEST(ScrollState, CaretRowOnAThirtyLinePage)
{
    struct Case
    {
        int flags;
        int64_t caretRow;
    } cases[] = {{ScrollState::CaretVisible, 29}, {ScrollState::CaretVisible | ScrollState::Centre, 15}};
    for (const Case& c : cases) {
        HeadlessEngine engine;
        engine.setClientRectangle(QRectF(0, 0, 400, 30 * engine.LineHeight()));
        std::string text;
        for (int i = 0; i < 200; ++i)
            text += "line\n";
        engine.document()->InsertText(0, text.data(), int64_t(text.size()));
        ScrollState& state = engine.scrollState();
        state.updateScrollBars();
        {
            ScrollUpdateGuard guard(state, c.flags);
            state.requestRange = SelectionRange(SelectionPosition(100 * 5));
        }
        EXPECT_EQ(100 - state.topLine(), c.caretRow) << c.flags;
    }
}

TEST(ScrollState, HorizontalMarginOnlyWhereTheViewHasRoomForIt)
{
    for (int columns : {5, 12}) {
        HeadlessEngine engine;
        engine.document()->InsertText(0, std::string(300, 'x').data(), 300);
        const double average = engine.AverageCharWidth();
        const double chrome = engine.ClientRectangle().width() - engine.GetTextRectangle().width();
        engine.setClientRectangle(QRectF(0, 0, chrome + columns * average, 200));
        ScrollState& state = engine.scrollState();
        state.updateScrollBars();
        const double caretX = engine.displayLines().xFromPosition(SelectionPosition(200));
        {
            ScrollUpdateGuard guard(state, ScrollState::CaretVisible);
            state.requestRange = SelectionRange(SelectionPosition(200));
        }
        // The caret lands on the right edge, or the margin's width inside it; at five columns no
        // margin is kept.
        const double margin = columns > 5 ? state.horizontalMargin() * average : 0;
        EXPECT_EQ(state.horizontalPosition(), caretX - columns * average + margin) << columns;
    }
}

TEST(ScrollState, RestoredTopFollowsEditsAboveIt)
{
    HundredLines fixture;
    ScrollState& state = fixture.engine.scrollState();
    state.setVerticalPosition(30);
    {
        ScrollUpdateGuard guard(state, ScrollState::RestoreFirstVisible);
        fixture.engine.document()->InsertText(0, "new\nlines\n", 10); // two lines above the view
    }
    EXPECT_EQ(state.topLine(), 32);
}

TEST(DisplayLines, FixedLengthRowsCutTheTextIntoEqualLines)
{
    Document document;
    document.InsertText(0, "0123456789abcdefghij", 20);
    DisplayLines lines(&document);
    EXPECT_EQ(lines.lineCount(), 1);
    lines.setFixedLength(8);
    struct Case
    {
        int64_t line, start, end;
    } rows[] = {{0, 0, 8}, {1, 8, 16}, {2, 16, 20}, {3, 20, 20}};
    EXPECT_EQ(lines.lineCount(), 3);
    for (const Case& row : rows) {
        EXPECT_EQ(lines.lineStart(row.line), row.start) << row.line;
        EXPECT_EQ(lines.lineEnd(row.line), row.end) << row.line;
    }
    EXPECT_EQ(lines.lineFromPosition(15), 1);
    // A boundary position belongs to the row it starts: 15 is the last of row 1, 16 the first of
    // row 2. Row 0 ends by the cut and not by a line break.
    EXPECT_EQ(lines.lineFromPosition(16), 2);
    EXPECT_FALSE(lines.lineHasBreak(0));
    int64_t position = 5;
    EXPECT_EQ(lines.foldedRangeAt(position, 1, 0), 0);
    EXPECT_EQ(position, 5);
}
