/*
 * Sends messages and direct calls to a headless engine to check movement through a document:
 * selecting everything, bringing a line or position into view, finding display line edges,
 * exchanging scroll values and highlighting the fold block around the caret. Where scrolling
 * matters, the text goes in first, then the client rectangle is set and the scroll bars are
 * updated, because the expected top lines follow from the line count and the page height. The
 * highlight test puts a fixed block into the document's folder pointer, so its line numbers depend
 * on no real fold analysis.
 */
#include "document/Document.h"
#include "document/FoldAnalyzerInterface.h"
#include "editor/EngineMessages.h"
#include "support/FixedAnalyzer.h"
#include "support/HeadlessEngine.h"
#include "view/ScrollState.h"
#include "widgets/ScrollBar.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The newline after the last line opens one more, empty line: a count of 100 gives 101 document
// lines.
void fillLines(HeadlessEngine& engine, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "line " + std::to_string(i) + "\n";
    engine.document()->InsertText(0, text.data(), int64_t(text.size()));
}

// A fold analyzer with one fixed block.
class OneBlock : public FixedAnalyzer<FoldAnalyzer>
{
public:
    void foldRangeAt(int64_t position, FoldBlockInfo& info, int32_t) override
    {
        // The reset comes first so that a position outside the block reports the default block and
        // not what the caller's object held before. Both ends of the block count as inside.
        info = FoldBlockInfo();
        if (position >= start && position <= end) {
            info.blockStart = start;
            info.blockEnd = end;
        }
    }
    int64_t start = 0;
    int64_t end = 0;
};

} // namespace

TEST(Navigation, SelectAllAndGoTo)
{
    HeadlessEngine empty;
    empty.send(Message::selectAll);
    ASSERT_EQ(empty.selection().Count(), 1);
    EXPECT_TRUE(empty.selection().Main().Empty());
    EXPECT_EQ(empty.selection().Main().caret.position, 0);

    HeadlessEngine engine;
    fillLines(engine, 200);
    // The page is 20 whole lines high, which makes a quarter page 5 lines and half a page 10.
    engine.setClientRectangle(QRectF(0, 0, 400, 20 * engine.LineHeight()));
    engine.scrollState().updateScrollBars();
    engine.send(Message::selectAll);
    EXPECT_EQ(engine.selection().Main().anchor.position, 0);
    EXPECT_EQ(engine.selection().Main().caret.position, engine.document()->Length());

    engine.SetEmptySelection(SelectionPosition(7));
    struct Case {
        int location;
        int64_t top;
    };
    for (const Case& c : {Case{0, 100}, Case{1, 95}, Case{2, 90}, Case{3, 85}, Case{4, 80}}) {
        engine.send(Message::gotoLine, 100, c.location);
        EXPECT_EQ(engine.TopLine(), c.top) << c.location;
    }
    EXPECT_EQ(engine.selection().Main().caret.position, 7) << "going to a line keeps the caret";
    // Without a location argument the line lands half a page down, as with location 2 above.
    engine.send(Message::gotoPosition, qlonglong(engine.document()->LineStart(150)));
    EXPECT_EQ(engine.TopLine(), 150 - 10);
    EXPECT_EQ(engine.selection().Main().caret.position, 7);
}

TEST(Navigation, DisplayLineEdges)
{
    HeadlessEngine engine;
    // The newline is at 26 and the text is 31 bytes long, so the end edge of the first line is the
    // position before its newline.
    engine.document()->InsertText(0, "abcdefghijklmnopqrstuvwxyz\n0123", 31);
    EXPECT_EQ(engine.DisplayLineEdge(SelectionPosition(5), true), SelectionPosition(0));
    EXPECT_EQ(engine.DisplayLineEdge(SelectionPosition(5), false), SelectionPosition(26));
    engine.send(Message::setViewMode, 0);
    // Rows now hold 16 bytes. Position 5 is in the row 0 to 15, whose end is given as byte 15 plus
    // one virtual space, because plain 16 is already the start of the next row.
    EXPECT_EQ(engine.DisplayLineEdge(SelectionPosition(5), false), SelectionPosition(15, 1));
    EXPECT_EQ(engine.DisplayLineEdge(SelectionPosition(20), true), SelectionPosition(16));
}

TEST(Navigation, ScrollBarMessages)
{
    HeadlessEngine engine;
    fillLines(engine, 100);
    engine.setClientRectangle(QRectF(0, 0, 400, 10 * engine.LineHeight()));
    engine.scrollState().updateScrollBars();
    // 2 is the value of Qt::Vertical. The 7 further down is no Qt orientation, and the query
    // answers 0 for it.
    engine.send(Message::setScrollValue, 2, 30);
    EXPECT_EQ(engine.TopLine(), 30);
    EXPECT_EQ(engine.send(Message::scrollValue, 2).toLongLong(), 30);
    // The maximum is the top line at which the last page is still full: 101 lines, the empty last
    // one included, less the 10 on a page.
    EXPECT_EQ(engine.send(Message::scrollBarMaximum, 2).toLongLong(), 101 - 10);
    EXPECT_EQ(engine.send(Message::scrollBarPageStep, 2).toInt(), 10);
    EXPECT_EQ(engine.send(Message::scrollBarMaximum, 7).toLongLong(), 0);
    engine.send(Message::setScrollExtent, 5000);
    EXPECT_EQ(engine.send(Message::scrollExtent).toLongLong(), 5000);
    // Setting an extent by hand leaves the automatic tracking of the width switched off.
    EXPECT_FALSE(engine.scrollState().trackHorizontalWidth);
    engine.send(Message::setScrollStateFlag, true);
    EXPECT_TRUE(engine.send(Message::scrollStateFlag).toBool());
}

TEST(FoldHighlight, HighlightsTheBlockAtTheCaretWithAFoldMargin)
{
    HeadlessEngine engine;
    fillLines(engine, 30);
    auto folds = std::make_unique<OneBlock>();
    folds->start = engine.document()->LineStart(3);
    folds->end = engine.document()->LineStart(8);
    // The block has to be set before this move, since folds is null afterwards.
    engine.document()->folder = std::move(folds);
    engine.SetEmptySelection(SelectionPosition(engine.document()->LineStart(5)));
    // No fold margin: nothing.
    engine.send(Message::highlightFoldHere);
    EXPECT_EQ(engine.highlightedFoldBlock(), nullptr);

    QVariantMap margin;
    margin.insert("name", QByteArray("folds"));
    margin.insert("type", QByteArray("fold"));
    margin.insert("width", 12);
    engine.send(Message::setMargin, margin);
    // Adding the margin may redraw by itself, so the log is emptied to count the highlight's own
    // redraws.
    engine.redraws.clear();
    engine.send(Message::highlightFoldHere);
    ASSERT_NE(engine.highlightedFoldBlock(), nullptr);
    EXPECT_EQ(engine.highlightedFoldBlock()->bodyStartLine, 3);
    EXPECT_EQ(engine.highlightedFoldBlock()->bodyEndLine, 8);
    EXPECT_FALSE(engine.foldHighlightFollowsMouse());
    // The block's margin lines, then every visible margin line.
    ASSERT_EQ(engine.redraws.size(), 2u);
    EXPECT_EQ(engine.redraws[0].top(), 3 * engine.LineHeight());
    EXPECT_EQ(engine.redraws[1].top(), 0);
    // Outside the block: the old block's lines are redrawn, nothing is highlighted.
    engine.SetEmptySelection(SelectionPosition(engine.document()->LineStart(20)));
    engine.redraws.clear();
    engine.HighlightFoldAt(engine.document()->LineStart(20), true);
    // The block object stays in place with a start line of -1, so a null check alone does not tell
    // whether something is highlighted.
    EXPECT_EQ(engine.highlightedFoldBlock()->bodyStartLine, -1);
    ASSERT_EQ(engine.redraws.size(), 1u);
    EXPECT_EQ(engine.redraws[0].top(), 3 * engine.LineHeight());
    EXPECT_TRUE(engine.foldHighlightFollowsMouse());
    int64_t runEnd = 0;
    EXPECT_EQ(engine.DecorationAt(4, runEnd), 0);
    EXPECT_EQ(runEnd, engine.document()->Length());
}

TEST(FoldHighlight, UnfoldedLinesAnswerTheFoldQueries)
{
    HeadlessEngine engine;
    fillLines(engine, 10);
    // Filling in text creates no fold layer, and the queries must still answer as for plain
    // visible lines.
    EXPECT_TRUE(engine.send(Message::isLineShown, 3).toBool());
    EXPECT_TRUE(engine.send(Message::isFoldOpen, 3).toBool());
    EXPECT_TRUE(engine.send(Message::hasNoFoldLayer).toBool());
    EXPECT_FALSE(engine.send(Message::unfoldPosition, qlonglong(12)).toBool()) << "nothing hides the position";
}
