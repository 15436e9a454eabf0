/*
 * Checks two things that have to move along with document edits: the ranges of a highlighted pair
 * and the position of the terminal caret. Both are set directly on the engine, then the document
 * alone is changed, so any movement comes from the engine's own handling of the edit.
 */
#include "document/Document.h"
#include "editor/EngineMessages.h"
#include "editor/PairHighlight.h"
#include "support/HeadlessEngine.h"

#include <gtest/gtest.h>

TEST(PairHighlight, RangesFollowEditsAndVanishWithDeletedText)
{
    struct Case
    {
        const char* name;
        int64_t position, deleted;
        const char* inserted;
        std::vector<std::pair<int64_t, int64_t>> after;
    } cases[] = {
        {"insert before", 0, 0, "ab", {{4, 5}, {10, 11}}},
        {"insert at the start of a range", 2, 0, "ab", {{4, 5}, {10, 11}}},
        {"insert between", 5, 0, "ab", {{2, 3}, {10, 11}}},
        {"insert after", 12, 0, "ab", {{2, 3}, {8, 9}}},
        {"delete before", 0, 1, "", {{1, 2}, {7, 8}}},
        {"delete over one end", 2, 1, "", {{7, 8}}},
        {"replace over both", 1, 10, "z", {}},
    };
    for (const Case& c : cases) {
        HeadlessEngine engine;
        engine.document()->InsertText(0, "0123456789abcdef", 16);
        PairHighlight& pair = engine.pairHighlight();
        // The ranges cover byte 2 and byte 8. Deleting byte 2 drops the first range and moves the
        // second to 7-8, while an insertion right at 2 pushes the first range along without
        // widening it.
        pair.ranges = {{2, 3, 1}, {8, 9, 1}};
        engine.document()->ReplaceRange(c.position, int64_t(strlen(c.inserted)), c.inserted, c.deleted);
        std::vector<std::pair<int64_t, int64_t>> after;
        for (const PairHighlight::Range& range : pair.ranges)
            after.emplace_back(range.start, range.end);
        EXPECT_EQ(after, c.after) << c.name;
    }
}

TEST(PairHighlight, TerminalCaretMovesOnlyInTerminalMode)
{
    HeadlessEngine engine;
    engine.document()->InsertText(0, "prompt> ", 8);
    engine.terminalCaret().position = 8;
    engine.document()->InsertText(0, "ab", 2);
    // The text has moved by two bytes, but outside the terminal mode the caret stays at 8.
    EXPECT_EQ(engine.terminalCaret().position, 8);
    engine.send(Message::setViewMode, 2);
    // The terminal mode makes the document read-only; the terminal's own feed lifts it.
    engine.document()->SetReadOnly(false);
    engine.document()->InsertText(0, "ab", 2);
    EXPECT_EQ(engine.terminalCaret().position, 10);
}
