/*
 * Sends numbered messages to a headless engine and reads back where carets, anchors and the top
 * line end up. The usual path fills the document directly, places a range with selectRange, turns
 * a unit name into its code and sends moveTo with a signed count. Tests build their own engines,
 * so state such as the selection, the wanted column or the overtype flag carries over only between
 * steps of one test. Those steps depend on their order, since a later expectation starts from
 * where the previous message left the caret.
 */
#include "document/Document.h"
#include "editor/CaretMover.h"
#include "SelectionSpans.h"
#include "editor/EngineMessages.h"
#include "support/HeadlessEngine.h"
#include "view/ScrollState.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

void fill(HeadlessEngine& engine, const std::string& text)
{
    engine.document()->InsertText(0, text.data(), int64_t(text.size()));
}

// Takes two messages: unitCode turns the name into a number, and moveTo receives that number with
// the count. A misspelled name becomes 0, so the caret would stay put without an error.
void moveTo(HeadlessEngine& engine, const char* unit, int count)
{
    engine.send(Message::moveTo, engine.send(Message::unitCode, QByteArray(unit)), count);
}

// One move of an empty caret by a named unit and where it must land.
struct UnitCase {
    int64_t from;
    const char* unit;
    int count;
    int64_t expected;
};

void expectMoves(HeadlessEngine& engine, const std::vector<UnitCase>& cases)
{
    for (const UnitCase& c : cases) {
        // Starts again from an empty caret, so a case does not depend on where the one before it
        // ended.
        engine.send(Message::selectRange, qlonglong(c.from), qlonglong(c.from));
        moveTo(engine, c.unit, c.count);
        EXPECT_EQ(engine.selection().Main().caret.position, c.expected) << c.unit << " from " << c.from;
    }
}

} // namespace

TEST(CaretUnits, NamesMatchInAnyCaseAndUnknownNamesGiveZero)
{
    HeadlessEngine engine;
    // Apart from case, a name has to match as a whole: "lines" and "line " with a trailing blank
    // both give 0. Tests below send some of these codes directly, such as 1 for char.
    const std::vector<std::pair<QByteArray, int>> cases = {
        {"char", 1},        {"LINE", 5},           {"Line", 5},     {"lInE", 5},        {"wordend", 3},
        {"linehome", 6},    {"StutteredPage", 10}, {"pairEnd", 17}, {"documentend", 20}, {"", 0},
        {"lines", 0},       {"line ", 0},          {"scope", 18},   {"paragraphcolumn", 12},
    };
    for (const auto& [name, code] : cases)
        EXPECT_EQ(engine.send(Message::unitCode, name).toInt(), code) << name.constData();
    EXPECT_EQ(engine.send(Message::unitCode, QStringLiteral("Fold")).toInt(), 13) << "text strings are names too";

    fill(engine, "abc def");
    engine.send(Message::selectRange, 2, 2);
    moveTo(engine, "nonsense", 3);
    EXPECT_EQ(selectionSpans(engine), (std::vector<Span>{{2, 2}})) << "an unknown unit moves nothing";
    moveTo(engine, "char", 0);
    EXPECT_EQ(selectionSpans(engine), (std::vector<Span>{{2, 2}})) << "a zero count moves nothing";
}

TEST(CaretUnits, CharMovesCollapseASelectionFirst)
{
    HeadlessEngine engine;
    fill(engine, "0123456789");
    struct Case {
        int64_t anchor, caret;
        int count;
        int64_t expected;
    };
    // With a non-empty selection the first step is spent on collapsing to the edge in the
    // direction of the move, whichever end holds the caret. From 2 to 5 by 2 the caret goes to 5,
    // then 6; by -3 it goes to 2, 1, then 0. An empty selection uses the full count, so 4 by 3
    // gives 7.
    const Case cases[] = {
        {2, 5, 1, 5},  // right by one only collapses to the end
        {5, 2, 1, 5},
        {2, 5, 2, 6},  // by two collapses and then moves
        {2, 5, -1, 2}, // left collapses to the start
        {2, 5, -3, 0}, // and moves, not below 0
        {4, 4, 3, 7},
        {9, 9, 5, 10}, // not beyond the end
    };
    for (const Case& c : cases) {
        engine.send(Message::selectRange, qlonglong(c.anchor), qlonglong(c.caret));
        engine.send(Message::moveTo, 1, c.count);
        EXPECT_EQ(selectionSpans(engine), (std::vector<Span>{{c.expected, c.expected}}))
            << c.anchor << "," << c.caret << " by " << c.count;
    }
}

TEST(CaretUnits, VirtualSpaceGrowsAtALineEndAndShrinks)
{
    HeadlessEngine engine;
    fill(engine, "ab\ncd");
    engine.SetVirtualSpaceEnabled(true);
    // Position 2 is the end of "ab". With virtual space on, steps to the right stay on that line:
    // the position remains 2 and virtualSpace counts up to 3.
    engine.send(Message::selectRange, 2, 2);
    engine.send(Message::moveTo, 1, 3);
    SelectionRange main = engine.selection().Main();
    EXPECT_EQ(main.caret.position, 2);
    EXPECT_EQ(main.caret.virtualSpace, 3);
    engine.send(Message::moveTo, 1, -1);
    EXPECT_EQ(engine.selection().Main().caret.virtualSpace, 2) << "one virtual space per step back";

    // The virtual space stops at its limit.
    engine.selection().Main().caret = SelectionPosition(2, SelectionPosition::MaxVirtualSpace - 1);
    // The anchor has to follow, or the range would not be empty and the first step would go into
    // collapsing it. One step reaches the limit; the other four are dropped and do not spill onto
    // the next line.
    engine.selection().Main().anchor = engine.selection().Main().caret;
    engine.send(Message::moveTo, 1, 5);
    EXPECT_EQ(engine.selection().Main().caret.virtualSpace, SelectionPosition::MaxVirtualSpace);
    EXPECT_EQ(engine.selection().Main().caret.position, 2);

    // Without virtual space a step back leaves it all in one step.
    engine.SetVirtualSpaceEnabled(false);
    engine.selection().Main().caret = SelectionPosition(2, 4);
    engine.selection().Main().anchor = engine.selection().Main().caret;
    engine.send(Message::moveTo, 1, -1);
    EXPECT_EQ(engine.selection().Main().caret, SelectionPosition(2));
    engine.send(Message::moveTo, 1, 1);
    EXPECT_EQ(engine.selection().Main().caret, SelectionPosition(3)) << "over the line end";
}

TEST(CaretUnits, LineMovesKeepTheColumnOverAShortLine)
{
    HeadlessEngine engine;
    fill(engine, "0123456789\nab\n0123456789\n");
    engine.send(Message::selectRange, 7, 7);
    // Column 7 is remembered between moves: the short line clamps the caret to its end at 13, yet
    // the long line after it gives 14 + 7 = 21. The caret is not placed again inside the loop
    // because the carried column is what counts. By -5 the move stops on the first line, still in
    // column 7.
    const std::vector<std::pair<int, int64_t>> steps = {{1, 13}, {1, 21}, {-1, 13}, {-1, 7}, {2, 21}, {-5, 7}};
    for (const auto& [count, expected] : steps) {
        moveTo(engine, "line", count);
        EXPECT_EQ(engine.selection().Main().caret.position, expected) << "by " << count;
    }
}

TEST(CaretUnits, LineEdgesAndDocumentEnds)
{
    HeadlessEngine engine;
    fill(engine, "  ab cd\n\tx\nlast");
    // linehome alternates between the first non-blank and the line start: 5 goes to 2, 2 to 0, and
    // 0 back to 2. On the second line, which starts at 8 with a tab, 9 and 8 swap likewise. The
    // sign does not turn these units round, as lineend by -1 still goes to 15, but a count of 0
    // moves nothing.
    expectMoves(engine, {
        {5, "linehome", 1, 2},  {2, "linehome", 1, 0},      {0, "linehome", 1, 2},
        {9, "linehome", -1, 8}, {8, "linehome", 1, 9},      {5, "linestart", 3, 0},
        {1, "lineend", 1, 7},   {12, "lineend", -1, 15},    {8, "documentstart", 1, 0},
        {3, "documentend", -1, 15}, {0, "wordstart", 0, 0},
    });
}

TEST(CaretUnits, PageDownMovesAPageAndALineAndScrollsAsFar)
{
    HeadlessEngine engine;
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += "line " + std::to_string(i) + "\n";
    fill(engine, text);
    const int64_t page = int64_t(engine.ClientRectangle().height()) / int64_t(engine.LineHeight());
    ASSERT_GT(page, 2);
    engine.send(Message::selectRange, 0, 0);
    moveTo(engine, "page", 1);
    EXPECT_EQ(engine.document()->LineFromPosition(engine.selection().Main().caret.position), page + 1);
    EXPECT_EQ(engine.scrollState().topLine(), page + 1);
    moveTo(engine, "page", -1);
    EXPECT_EQ(engine.document()->LineFromPosition(engine.selection().Main().caret.position), 0);
}

TEST(CaretUnits, EveryActiveRangeMoves)
{
    HeadlessEngine engine;
    fill(engine, "one\ntwo\nthree\n");
    engine.send(Message::selectRange, 1, 1);
    engine.send(Message::addSelectionRange, 5, 5);
    engine.send(Message::addSelectionRange, 9, 9);
    moveTo(engine, "lineend", 1);
    EXPECT_EQ(selectionSpans(engine), (std::vector<Span>{{3, 3}, {7, 7}, {13, 13}}));
    // Spans list the anchor before the caret, so {3, 1} is a backward selection. Only the carets
    // move, each by -2.
    engine.send(Message::selectTo, 1, -2);
    EXPECT_EQ(selectionSpans(engine), (std::vector<Span>{{3, 1}, {7, 5}, {13, 11}})) << "extending keeps each anchor";
}

TEST(CaretUnits, ColumnSelections)
{
    HeadlessEngine engine;
    fill(engine, "0123456789\n0123456789\n0123456789\n");
    engine.send(Message::selectRange, 3, 3);
    // The caret at 3 becomes the anchor of the rectangle. Char steps change the column of the
    // other corner, 3 + 3 = 6, and line steps its row: two lines down is 22 + 6 = 28.
    engine.send(Message::selectColumnTo, engine.send(Message::unitCode, QByteArray("char")), 3);
    EXPECT_TRUE(engine.selection().Main().IsRectangle());
    EXPECT_EQ(engine.selection().Main().caret.position, 6) << "three columns on";
    engine.send(Message::selectColumnTo, 5, 2);
    const SelectionRange block = engine.selection().Main();
    EXPECT_TRUE(block.IsRectangle());
    EXPECT_EQ(block.anchor.position, 3);
    EXPECT_EQ(block.caret.position, 28);

    // Home gives a column of carets at the line starts.
    moveTo(engine, "linestart", 1);
    const SelectionRange column = engine.selection().Main();
    EXPECT_TRUE(column.IsRectangle());
    EXPECT_EQ(column.caret.position, 22);
    EXPECT_EQ(column.anchor.position, 0);
    // Left from there is blocked on every row.
    engine.send(Message::moveTo, 1, -1);
    EXPECT_EQ(engine.selection().Main().caret.position, 22);
    EXPECT_EQ(engine.selection().Main().anchor.position, 0);
    EXPECT_TRUE(engine.selection().Main().IsRectangle());

    // Any other unit leaves a plain caret.
    moveTo(engine, "documentend", 1);
    EXPECT_FALSE(engine.selection().Main().IsRectangle());
    EXPECT_TRUE(engine.selection().Main().Empty());
}

TEST(CaretUnits, FoldUnitWithoutFoldPointsStays)
{
    HeadlessEngine engine;
    fill(engine, "a {\n  b\n}\n");
    engine.send(Message::selectRange, 2, 2);
    // The engine is given no language here, so the caret stays at 2 although a brace stands there.
    moveTo(engine, "fold", 1);
    EXPECT_EQ(engine.selection().Main().caret.position, 2);
    moveTo(engine, "pair", 1);
    EXPECT_EQ(engine.selection().Main().caret.position, 2) << "no pair analyzer, no jump";
}

TEST(SelectionUnits, WordLineAndDocument)
{
    HeadlessEngine engine;
    fill(engine, "alpha beta  gamma\nsecond line\nlast");
    struct Case {
        int64_t anchor, caret;
        int unit;
        Span expected;
    };
    // selectUnit has its own numbering: 10 takes the whole document here, while for moveTo it is
    // stutteredpage. Line units include the line end, so the first line gives 0 to 18; the last
    // line has none and stops at 34, the document length.
    const Case cases[] = {
        {2, 2, 2, {0, 5}},    // a caret inside a word: the word
        {0, 5, 2, {0, 6}},    // a selected word grows over the run after it
        {7, 9, 2, {6, 10}},   // inside one word: to its boundaries
        {7, 7, 4, {0, 18}},   // display line
        {7, 20, 3, {0, 30}},  // document lines of both ends
        {32, 32, 4, {30, 34}}, // the last line: to the end
        {3, 3, 10, {0, 34}},
    };
    for (const Case& c : cases) {
        engine.send(Message::selectRange, qlonglong(c.anchor), qlonglong(c.caret));
        engine.send(Message::selectUnit, c.unit);
        EXPECT_EQ(selectionSpans(engine), (std::vector<Span>{c.expected})) << c.anchor << "," << c.caret << " unit " << c.unit;
        EXPECT_EQ(engine.selection().Main().RangeType(), uint32_t(SelectionRange::Selecting));
    }
}

TEST(SelectionUnits, IndentationAndParagraph)
{
    HeadlessEngine engine;
    fill(engine, "a\n  b\n  c\n\n  d\ne\n");
    engine.send(Message::selectRange, 3, 3);
    // Starts on "  b", indented by two. "  c" and "  d" qualify, while "a" and "e" without
    // indentation bound the result, which runs from 2 to 15, the start of "e".
    engine.send(Message::selectUnit, 8);
    EXPECT_EQ(selectionSpans(engine), (std::vector<Span>{{2, 15}})) << "lines indented at least as far, blank ones passed";

    engine.send(Message::selectRange, 7, 7);
    engine.send(Message::selectUnit, 9);
    const std::vector<Span> paragraph = selectionSpans(engine);
    ASSERT_EQ(paragraph.size(), 1u);
    EXPECT_EQ(paragraph[0].first, 0);
    // The end comes from MoveByParagraph, so the selection has to agree with the document's own
    // paragraph rule.
    EXPECT_EQ(paragraph[0].second, engine.document()->MoveByParagraph(7, 1));
}

TEST(CaretWords, BoundaryMessagesAndSharedWords)
{
    HeadlessEngine engine;
    fill(engine, "foo bar\nfoo baz\nFOO bar\nfox bar");
    EXPECT_EQ(engine.send(Message::wordStart, 6, true).toLongLong(), 4);
    EXPECT_EQ(engine.send(Message::wordEnd, 5, true).toLongLong(), 7);

    // The carets accumulate at the first word of each line: foo, foo, FOO, then fox. The second
    // argument makes case count, so the set with FOO fails with true and passes with false.
    engine.send(Message::selectRange, 0, 0);
    engine.send(Message::addSelectionRange, 8, 8);
    EXPECT_TRUE(engine.CaretsShareWord(true, true));
    engine.send(Message::addSelectionRange, 16, 16);
    EXPECT_FALSE(engine.CaretsShareWord(true, true)) << "FOO differs in case";
    EXPECT_TRUE(engine.CaretsShareWord(true, false));
    engine.send(Message::addSelectionRange, 24, 24);
    EXPECT_FALSE(engine.CaretsShareWord(true, false)) << "fox differs in a letter";

    engine.send(Message::selectRange, 3, 3);
    EXPECT_TRUE(engine.CaretsShareWord(false, true)) << "a single caret always shares";
}

TEST(KeyCommands, EveryCommandIdReachesKeyCommand)
{
    struct Recorder : HeadlessEngine {
        std::vector<int> seen;
        QVariant KeyCommand(int message, const QVariant& w, const QVariant& l) override
        {
            // Records first and then forwards, so the real command still runs and its result
            // reaches the sender.
            seen.push_back(message);
            return HeadlessEngine::KeyCommand(message, w, l);
        }
    };
    Recorder engine;
    std::vector<int> ids;
    for (int id = 2324; id <= 2330; ++id)
        ids.push_back(id);
    for (int id : {2333, 2334, 2340, 2341, 2342, 2343, 2344, 2469, 20001, 20002})
        ids.push_back(id);
    for (int id = 20182; id <= 20194; ++id)
        ids.push_back(id);
    for (int id : ids)
        EXPECT_FALSE(engine.send(id, 0, 0).isValid()) << id;
    // Comparing the whole sequence catches an id that is lost, reordered or delivered twice, which
    // the return values alone would not show.
    EXPECT_EQ(engine.seen, ids);
}

TEST(KeyCommands, OvertypeZoomAndLineScrolls)
{
    HeadlessEngine engine;
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "row\n";
    fill(engine, text);
    EXPECT_FALSE(engine.IsOvertype());
    engine.send(Message::tabKey);
    EXPECT_TRUE(engine.IsOvertype());
    engine.send(Message::tabKey);
    EXPECT_FALSE(engine.IsOvertype());

    const int zoom = engine.send(Message::zoomFactor).toInt();
    engine.send(Message::zoomIn);
    engine.send(Message::zoomIn);
    engine.send(Message::zoomOut);
    EXPECT_EQ(engine.send(Message::zoomFactor).toInt(), zoom + 1);

    engine.send(Message::selectRange, 1, 1);
    engine.send(Message::scrollLineDown);
    EXPECT_EQ(engine.scrollState().topLine(), 1);
    EXPECT_EQ(engine.document()->LineFromPosition(engine.selection().Main().caret.position), 1)
        << "the caret follows onto the first visible line";
    EXPECT_EQ(engine.selection().Main().caret.position - engine.document()->LineStart(1), 1) << "at its column";
    engine.send(Message::scrollLineUp);
    EXPECT_EQ(engine.scrollState().topLine(), 0);
}

TEST(CaretUnits, HexViewStepsByBytesOrDigits)
{
    HeadlessEngine engine;
    fill(engine, "alpha beta");
    engine.send(Message::setViewMode, 0);
    ASSERT_EQ(engine.viewMode(), ViewMode::Hex);
    ASSERT_TRUE(engine.IsOvertype()) << "the hex view turns overtype on";
    engine.send(Message::tabKey);
    ASSERT_FALSE(engine.IsOvertype());
    engine.send(Message::selectRange, 2, 2);
    engine.send(Message::moveTo, 1, 1);
    EXPECT_EQ(engine.selection().Main().caret, SelectionPosition(3)) << "a byte at a time without overtype";
    engine.send(Message::moveTo, 1, -2);
    EXPECT_EQ(engine.selection().Main().caret, SelectionPosition(1));
    moveTo(engine, "wordend", 1);
    EXPECT_EQ(engine.selection().Main().caret, SelectionPosition(1)) << "text units stay in the hex view";

    // With overtype each digit of a byte cell is a step.
    engine.send(Message::tabKey);
    // The second part of the position is the digit within the byte: right goes from (1, 0) to (1,
    // 1), then on to the next byte at (2, 0), and left returns to (1, 1).
    engine.send(Message::moveTo, 1, 1);
    EXPECT_EQ(engine.selection().Main().caret, SelectionPosition(1, 1));
    engine.send(Message::moveTo, 1, 1);
    EXPECT_EQ(engine.selection().Main().caret, SelectionPosition(2, 0));
    engine.send(Message::moveTo, 1, -1);
    EXPECT_EQ(engine.selection().Main().caret, SelectionPosition(1, 1));
    // Unlike wordend, documentstart works in the hex view. Had it been ignored, the step back
    // would end at byte 1 instead of 0.
    moveTo(engine, "documentstart", 1);
    engine.send(Message::moveTo, 1, -1);
    EXPECT_EQ(engine.selection().Main().caret, SelectionPosition(0)) << "nothing before the first digit";

    // A selection covers whole byte cells, whatever digit the caret reached.
    engine.send(Message::selectRange, 2, 2);
    // One digit step from 2 would stop inside that byte, so the caret is taken on to the byte's
    // end at 3.
    engine.send(Message::selectTo, 1, 1);
    EXPECT_EQ(engine.selection().Main().anchor, SelectionPosition(2));
    EXPECT_EQ(engine.selection().Main().caret, SelectionPosition(3));
}

TEST(CaretUnits, ParagraphUnits)
{
    HeadlessEngine engine;
    fill(engine, "one\n  two\n\n\n  three\nfour\n");
    // Filled and blank lines form separate blocks, with lines starting at 0 and 4, at 10 and 11,
    // and at 12 and 20. From the far line of its block, paragraphcolumn goes on to the far line of
    // the next: 5 leads to 11, where the blank line has no column 1. Backwards, 21 gives 12 + 1 =
    // 13.
    expectMoves(engine, {
        {0, "paragraph", 1, 10},       // to the blank block
        {10, "paragraph", 1, 14},      // on to the next block, over its leading spaces
        {14, "paragraph", -1, 10},
        {1, "paragraphcolumn", 1, 5},  // the far line of the block, keeping the column
        {5, "paragraphcolumn", 1, 11},
        {21, "paragraphcolumn", -1, 13},
    });
}

TEST(CaretUnits, StutteredPageStopsAtTheLastVisibleLineFirst)
{
    HeadlessEngine engine;
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += "row\n";
    fill(engine, text);
    const int64_t page = engine.LinesOnScreen(false);
    engine.send(Message::selectRange, 1, 1);
    moveTo(engine, "stutteredpage", 1);
    EXPECT_EQ(engine.document()->LineFromPosition(engine.selection().Main().caret.position), page - 1);
    EXPECT_EQ(engine.scrollState().topLine(), 0);
    moveTo(engine, "stutteredpage", 1);
    EXPECT_EQ(engine.document()->LineFromPosition(engine.selection().Main().caret.position), 2 * page);
    EXPECT_EQ(engine.selection().Main().caret.position - engine.document()->LineStart(2 * page), 1);
}
