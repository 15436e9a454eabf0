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
        int64_t expectedTop;
    } cases[] = {
        {"top line wins over everything", 0, 4 | 1 | 16, 40},
        {"pending line before the caret", 0, 1 | 16, 51},
        {"caret below the view", 0, 16, 71},
        {"caret below the view, centred", 0, 16 | 64, 75},
        {"caret already visible", 76, 16, 79},
        {"range shows both ends", 0, 32, 71},
        {"go to the bottom", 0, 128, 91},
        {"bottom only when at the bottom", 5, 256, 5},
        {"restore the first visible line", 30, 2, 30},
        {"top line request, then the restore", 30, 2 | 4, 30},
    };
    for (const Case& c : cases) {
        HundredLines fixture;
        ScrollState& state = fixture.engine.scrollState();
        state.setVerticalPosition(c.startTop);
        {
            ScrollUpdateGuard guard(state, c.flags);
            state.topLineRequest = 40;
            state.pendingDocumentLine = 60;
            state.requestRange.anchor.position = 70 * 11;
            state.requestRange.caret.position = 80 * 11;
            {
                ScrollUpdateGuard nested(state, 0); // a nested open with 0 keeps the requests
                state.scrollVerticalBy(3);
            }
            if (c.flags == 2)
                EXPECT_EQ(state.topLine(), c.startTop + 3) << c.name << ": nested guard did nothing yet";
        }
        EXPECT_EQ(state.topLine(), c.expectedTop) << c.name;
        EXPECT_EQ(fixture.engine.ScrollBarObject(0)->value(), c.expectedTop) << c.name;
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
    EXPECT_EQ(lines.lineFromPosition(16), 2);
    EXPECT_FALSE(lines.lineHasBreak(0));
    int64_t position = 5;
    EXPECT_EQ(lines.foldedRangeAt(position, 1, 0), 0);
    EXPECT_EQ(position, 5);
}
