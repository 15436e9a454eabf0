// The pair and fold units over small real analyzers: brackets "(" ")" pair up, and every "{"
// to its "}" is a fold block.
#include "document/Document.h"
#include "document/FoldAnalyzerInterface.h"
#include "document/PairAnalyzerInterface.h"
#include "editor/EngineMessages.h"
#include "support/FixedAnalyzer.h"
#include "support/HeadlessEngine.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using Span = std::pair<int64_t, int64_t>;

// The brackets of the whole text, matched at once: each pair as its open and close position.
std::vector<Span> matchBrackets(const Document& document, char open, char close)
{
    // Pairs are listed in the order their closing brackets appear, so an inner pair comes before
    // the one around it: "f(a, (b), c)" gives (5, 7), then (1, 11).
    std::vector<Span> pairs;
    std::vector<int64_t> stack;
    for (int64_t p = 0; p < document.Length(); ++p) {
        const char c = document.CharAt(p);
        if (c == open) {
            // An opening bracket that is never closed stays on the stack and yields no pair; a
            // closing one that finds the stack empty is skipped.
            stack.push_back(p);
        } else if (c == close && !stack.empty()) {
            pairs.emplace_back(stack.back(), p);
            stack.pop_back();
        }
    }
    return pairs;
}

// Matches the brackets afresh from the document's current text on each query, so there is no
// cached result to go stale after an edit, and the whole length can be reported as valid.
class BracketPairs : public FixedAnalyzer<PairAnalyzer>
{
public:
    static constexpr uint32_t Open = (2u << 25) | (1u << 28);
    static constexpr uint32_t Close = (2u << 25) | (3u << 28);

    explicit BracketPairs(const Document& document) : m_document(document) {}
    int64_t ValidUpTo() const override { return m_document.Length(); }

    // The innermost pair whose brackets hold position (on a bracket or between them).
    void findPair(int64_t position, PairQueryResult& result) override
    {
        // Clears whatever an earlier query left; when no pair is found, the result keeps these
        // defaults and the status is not set below.
        result = PairQueryResult();
        const std::vector<Span> pairs = matchBrackets(m_document, '(', ')');
        const Span* best = nullptr;
        // The position just behind the closing bracket counts too: the pair (5, 7) answers for 5
        // to 8. Only a strictly shorter pair replaces the best, so between "()" and "()" in
        // "()()", position 2 gives the first.
        for (const Span& pair : pairs) {
            if (pair.first <= position && position <= pair.second + 1
                && (!best || pair.second - pair.first < best->second - best->first))
                best = &pair;
        }
        if (!best)
            return;
        result.status = 0;
        result.parts = {{best->first, best->first + 1, Open}, {best->second, best->second + 1, Close}};
    }

private:
    const Document& m_document;
};

// Serves both fold queries from the same freshly computed blocks, which cover whole lines rather
// than the span between the braces.
class BraceFolds : public FixedAnalyzer<FoldAnalyzer>
{
public:
    explicit BraceFolds(const Document& document) : m_document(document) {}
    int64_t ValidUpTo() const override { return m_document.Length(); }

    void foldRangeAt(int64_t position, FoldBlockInfo& info, int32_t) override
    {
        info = FoldBlockInfo();
        int64_t bestSize = -1;
        for (const FoldRange& range : blocks()) {
            // The end is exclusive, so a caret at the very end of the "}" line is outside the
            // block. The smallest block wins, which for nested blocks is the innermost; -1 marks
            // that none has been found yet.
            if (range.blockStart <= position && position < range.blockEnd
                && (bestSize < 0 || range.blockEnd - range.blockStart < bestSize)) {
                bestSize = range.blockEnd - range.blockStart;
                info.blockStart = range.blockStart;
                info.blockEnd = range.blockEnd;
            }
        }
    }
    void foldRangesBetween(int64_t start, int64_t end, int32_t, std::vector<FoldRange>& ranges) override
    {
        ranges.clear();
        for (const FoldRange& range : blocks()) {
            // Overlap is tested half-open: a block that merely touches start or end is left out.
            if (range.blockEnd > start && range.blockStart < end)
                ranges.push_back(range);
        }
    }

private:
    // A block runs from the start of the "{" line to the end of the "}" line.
    std::vector<FoldRange> blocks() const
    {
        std::vector<FoldRange> out;
        for (const Span& pair : matchBrackets(m_document, '{', '}')) {
            FoldRange range;
            // LineStart takes a line number, hence the conversion, while LineEndPosition is given
            // the position itself. Braces at 8 and 18 in the fold test's text give the block 4 to
            // 19, without the final newline.
            range.blockStart = m_document.LineStart(m_document.LineFromPosition(pair.first));
            range.blockEnd = m_document.LineEndPosition(pair.second);
            out.push_back(range);
        }
        return out;
    }
    const Document& m_document;
};

// Call load first in each test: the text goes in at 0 of the new engine's document, then both
// analyzers are stored in the document they refer to. The helpers act through engine messages and
// read back the main selection.
struct AnalyzedFixture : ::testing::Test {
    HeadlessEngine engine;
    void load(const std::string& text)
    {
        Document& document = *engine.document();
        document.InsertText(0, text.data(), int64_t(text.size()));
        document.pairs = std::make_unique<BracketPairs>(document);
        document.folder = std::make_unique<BraceFolds>(document);
    }
    int64_t caret() { return engine.selection().Main().caret.position; }
    void place(int64_t at) { engine.send(Message::selectRange, qlonglong(at), qlonglong(at)); }
    void move(int unit, int count) { engine.send(Message::moveTo, unit, count); }
    Span selected()
    {
        const SelectionRange& main = engine.selection().Main();
        // Anchor comes first, so comparisons also check the direction: an expected {5, 8} needs
        // the caret at 8.
        return {main.anchor.position, main.caret.position};
    }
};

} // namespace

TEST_F(AnalyzedFixture, PairUnitsJumpBetweenBrackets)
{
    load("f(a, (b), c)");
    struct Case {
        int64_t from;
        int unit;
        int count;
        int64_t expected;
    };
    // Jumps land before the bracket, on its own position. From 3 the end unit gives 11 although
    // the ")" at 7 is nearer, because only the outer pair encloses 3; from 6 the inner pair
    // applies and gives 7.
    const Case cases[] = {
        {1, 15, 1, 11},  // on the opening bracket: to its partner
        {11, 15, 1, 1},
        {5, 15, -1, 7},
        {0, 15, 1, 0},   // outside every pair: no move
        {3, 17, 1, 11},  // pairend: the next boundary after the caret
        {3, 16, 1, 1},   // pairstart: the previous one
        {6, 17, 1, 7},
    };
    for (const Case& c : cases) {
        // Placing the caret anew keeps each case independent of where the previous one ended.
        place(c.from);
        move(c.unit, c.count);
        EXPECT_EQ(caret(), c.expected) << "unit " << c.unit << " from " << c.from;
    }
}

TEST_F(AnalyzedFixture, SelectPairGrowsOutward)
{
    load("f(a, (b), c)");
    place(6);
    engine.send(Message::selectUnit, 5);
    EXPECT_EQ(selected(), (Span{5, 8})) << "the innermost pair";
    // The caret is now at 8, where findPair still answers with the inner pair, so growing to 1 to
    // 12 takes more than a lookup at the caret.
    engine.send(Message::selectUnit, 5);
    EXPECT_EQ(selected(), (Span{1, 12})) << "applied again: the pair around it";
}

TEST_F(AnalyzedFixture, FoldUnitsVisitFoldPointsAndSelectBlocks)
{
    load("top\n  a {\n    b\n  }\nmid\nc {\n}\nend\n");
    place(0);
    // The block starts at 4, but the caret goes past the two blanks of "  a {" to 6.
    move(13, 1);
    EXPECT_EQ(caret(), 6) << "the first non-blank of the first block";
    move(13, 1);
    EXPECT_EQ(caret(), 24);
    move(13, 1);
    EXPECT_EQ(caret(), 24) << "no fold point after it: no move";
    // The first step back from 24 reaches 6; no fold point lies before it for the second, so the
    // caret stays there instead of the whole move being dropped.
    move(13, -2);
    EXPECT_EQ(caret(), 6);

    // Position 13 is in the indent of the "b" line, away from both braces, so the block is found
    // by its lines.
    place(13);
    engine.send(Message::selectUnit, 6);
    EXPECT_EQ(selected(), (Span{4, 19})) << "the block around the caret";
}
