/*
 * Drives wrapping and folding through engine messages and reads the result back from the display
 * lines. Wrapping takes a fixed order: send mode and width, call SetupWrap(), then repeat
 * WrapIdleStep() until it returns false. The fold test hides a range directly and opens it again
 * by a message that names a text position.
 */
#include "document/FoldAnalyzerInterface.h"
#include "editor/EngineMessages.h"
#include "tests/view/LayoutTesting.h"
#include "view/ScrollState.h"

#include <vector>

TEST(WrapMessages, ModeAndColumnWrapInIdleStepsAndLinesConvert)
{
    LayoutThemedEngine fixture;
    HeadlessEngine& engine = fixture.engine;
    fixture.setText("hello world foo bar\nnext line here");
    // The two names are crossed: setWrapColumn carries the wrap mode, and setWrapMode the width in
    // spaces.
    engine.send(Message::setWrapColumn, 2); // word wrap
    engine.send(Message::setWrapMode, 8); // at eight space widths
    engine.SetupWrap();
    DisplayLines& lines = fixture.lines();
    EXPECT_EQ(lines.wrapWidth(), 8.0 * engine.viewStyle().spaceWidth);
    EXPECT_TRUE(engine.idle) << "wrapping goes on in the background";
    int steps = 0;
    // The cap on steps turns wrapping that never finishes into a failed check instead of a hang.
    while (engine.WrapIdleStep() && steps < 10)
        ++steps;
    EXPECT_FALSE(engine.idle);
    // "foo bar" fits in eight cells, "next line" needs nine and breaks at 25.
    EXPECT_EQ(displayLineStarts(lines), (std::vector<int64_t>{0, 6, 12, 20, 25, 30}));
    EXPECT_EQ(engine.send(Message::displayLineOfLine, 1).toLongLong(), 3);
    EXPECT_EQ(engine.send(Message::lineOfDisplayLine, 5).toLongLong(), 1);
    EXPECT_EQ(engine.send(Message::lineOfDisplayLine, 2).toLongLong(), 0);

    // Typing on screen wraps the edited lines at once.
    engine.document()->InsertText(0, "big ", 4);
    // "big hello" needs nine cells, so "hello" moves to a row of its own at 4.
    EXPECT_EQ(lines.lineStart(1), 4);
    EXPECT_EQ(lines.lineStart(2), 10);

    // Wrapping off: one display line per document line again.
    engine.send(Message::setWrapColumn, 0);
    engine.SetupWrap();
    EXPECT_EQ(lines.lineCount(), 2);
    EXPECT_EQ(engine.send(Message::displayLineOfLine, 1).toLongLong(), 1);
}

TEST(WrapMessages, ExpandingAtAPositionOpensItsFoldAndShowsItsLine)
{
    LayoutThemedEngine fixture;
    HeadlessEngine& engine = fixture.engine;
    std::string text;
    for (int i = 0; i < 100; ++i)
        text += "row\n";
    fixture.setText(text);
    FoldRange range;
    range.bodyStart = 3;
    range.bodyEnd = 4 * 99 + 3; // lines 1 .. 99 hidden behind line 0
    ASSERT_TRUE(fixture.lines().hideRanges({range}));
    EXPECT_EQ(fixture.lines().lineCount(), 2);
    EXPECT_TRUE(engine.send(Message::unfoldPosition, 4 * 60 + 1).toBool());
    EXPECT_EQ(fixture.lines().lineCount(), 101);
    const int64_t top = engine.TopLine();
    EXPECT_LE(top, 60);
    EXPECT_GT(top + engine.LinesOnScreen(false), 60) << "the expanded line is in view";
    // The fold is already open, so a second request reports no change.
    EXPECT_FALSE(engine.send(Message::unfoldPosition, 4 * 60 + 1).toBool());
    EXPECT_EQ(engine.scrollState().pendingFlags(), 0);
}
