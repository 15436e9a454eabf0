/*
 * Checks how FoldController turns clicks on header lines into hidden and shown text, with a fixed
 * table of folds and a plain list of hidden runs behind it. One FixedFolds serves both as the
 * document's folder and as the table ListedRuns consults, so a test that edits it changes what
 * both see. Folding wires these to one small document, and the tests mostly compare the starts of
 * the runs left in the list. That list persists between calls, so each step in a test depends on
 * the steps before it.
 */
#include "document/Document.h"
#include "document/FoldAnalyzerInterface.h"
#include "editor/Selection.h"
#include "support/FixedAnalyzer.h"
#include "support/HeadlessEngine.h"
#include "view/FoldController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <tuple>

namespace {

// Fold ranges given by the test: (body start, body end, fold word).
class FixedFolds : public FixedAnalyzer<FoldAnalyzer>
{
public:
    void foldRangeAt(int64_t position, FoldBlockInfo& info, int32_t) override
    {
        info = FoldBlockInfo();
        // When blocks nest, the largest bodyStart wins, which is the innermost block: position 5
        // lies in a (0 to 15) and in b (4 to 13), and b's 8 beats a's 2. A position in no block
        // leaves info at its defaults.
        for (const FoldRange& range : ranges)
            if (range.blockStart <= position && position < range.blockEnd && range.bodyStart > info.bodyStart) {
                info.blockStart = range.blockStart;
                info.blockEnd = range.blockEnd;
                info.bodyStart = range.bodyStart;
                info.bodyEnd = range.bodyEnd;
            }
    }
    // Selects by where the body starts, both ends inclusive, so a fold may reach past end. A
    // filter of 0 takes every kind; otherwise it must equal the low 14 bits of the fold word.
    void foldRangesBetween(int64_t start, int64_t end, int32_t filter, std::vector<FoldRange>& out) override
    {
        out.clear();
        for (const FoldRange& range : ranges)
            if (range.bodyStart >= start && range.bodyStart <= end && (filter == 0 || (range.level & 0x3FFF) == uint32_t(filter)))
                out.push_back(range);
    }
    void add(int64_t blockStart, int64_t bodyStart, int64_t bodyEnd, uint32_t word)
    {
        FoldRange range;
        range.blockStart = blockStart;
        range.bodyStart = bodyStart;
        range.bodyEnd = range.blockEnd = bodyEnd;
        range.level = word;
        ranges.push_back(range);
    }
    std::vector<FoldRange> ranges;
};

// Hidden runs as a list; display lines are the document's lines (hidden text merges none).
class ListedRuns : public FoldLayers
{
public:
    ListedRuns(Document& owner, FixedFolds& analyzer) : document(owner), folds(analyzer) {}

    int64_t lineCount() const override { return document.Lines(); }
    int64_t lineStart(int64_t line) const override { return document.LineStart(line); }
    int64_t lineFromPosition(int64_t position) const override { return document.LineFromPosition(position); }
    int64_t docLineFromDisplay(int64_t line) const override { return line; }
    bool lineHasFoldedText(int64_t line) const override { return firstIn(line) != runs.end(); }
    bool hideRanges(const std::vector<FoldRange>& ranges) override
    {
        // Appends without looking for duplicates: a range hidden twice is listed twice.
        for (const FoldRange& range : ranges)
            runs.emplace_back(range.bodyStart, range.bodyEnd, range.level & 0x3FFF);
        return !ranges.empty();
    }
    // Only runs lying wholly inside start to end can open. Kind 1 opens those whose word matches,
    // kind 2 those whose exact body the analyzer does not list, and other kinds open them all. The
    // result tells whether the list shrank.
    bool showRanges(int64_t start, int64_t end, int kind, uint32_t word, int) override
    {
        const size_t before = runs.size();
        runs.erase(std::remove_if(runs.begin(), runs.end(),
                                  [&](const Run& run) {
                                      if (std::get<0>(run) < start || std::get<1>(run) > end)
                                          return false;
                                      if (kind == 1)
                                          return std::get<2>(run) == word;
                                      if (kind == 2) {
                                          for (const FoldRange& range : folds.ranges)
                                              if (range.bodyStart == std::get<0>(run) && range.bodyEnd == std::get<1>(run))
                                                  return false;
                                      }
                                      return true;
                                  }),
                   runs.end());
        return runs.size() != before;
    }
    // Opening removes one run, the earliest on the line, while closing hides every fold whose body
    // starts there. A line with several runs needs several calls before it is fully open.
    bool toggleLineFold(int64_t line) override
    {
        auto first = firstIn(line);
        if (first != runs.end()) {
            runs.erase(first);
            return true;
        }
        std::vector<FoldRange> ranges;
        folds.foldRangesBetween(document.LineStart(line), document.LineStart(line + 1) - 1, 0, ranges);
        return hideRanges(ranges);
    }
    bool showExactRun(int64_t start, int64_t end) override
    {
        for (auto it = runs.begin(); it != runs.end(); ++it)
            if (std::get<0>(*it) == start && std::get<1>(*it) == end) {
                runs.erase(it);
                return true;
            }
        return false;
    }
    // Both edges count as visible: with a run from 18 to 25, position 22 gives 18, while 18 and 25
    // come back unchanged. Where runs nest, the one listed first decides.
    int64_t hiddenRunStart(int64_t position) const override
    {
        for (const Run& run : runs)
            if (std::get<0>(run) < position && position < std::get<1>(run))
                return std::get<0>(run);
        return position;
    }

    using Run = std::tuple<int64_t, int64_t, uint32_t>;
    std::vector<Run> runs;

private:
    // Finds the run with the smallest start on the line, whatever the list order. The end iterator
    // means that none starts there, even if a run from an earlier line covers it.
    std::vector<Run>::const_iterator firstIn(int64_t line) const
    {
        const int64_t start = document.LineStart(line);
        const int64_t end = document.LineStart(line + 1);
        auto best = runs.end();
        for (auto it = runs.begin(); it != runs.end(); ++it)
            if (std::get<0>(*it) >= start && std::get<0>(*it) < end && (best == runs.end() || std::get<0>(*it) < std::get<0>(*best)))
                best = it;
        return best;
    }
    Document& document;
    FixedFolds& folds;
};

// "a {" with a nested "b {" block and a second top block "c {" of another fold word.
struct Folding
{
    Folding()
    {
        const char text[] = "a {\n  b {\n  }\n}\nc {\n  x\n}\n";
        // sizeof counts the closing NUL, which must stay out of the document.
        document.InsertText(0, text, int64_t(sizeof text - 1));
        auto fixed = std::make_unique<FixedFolds>();
        // The raw pointers stay valid after the moves below, since moving a unique_ptr leaves its
        // object in place.
        folds = fixed.get();
        folds->add(0, 2, 15, 0x20);   // a: lines 0-3
        folds->add(4, 8, 13, 0x20);   // b: lines 1-2
        folds->add(16, 18, 25, 0x40); // c: lines 4-6
        document.folder = std::move(fixed);
        auto listed = std::make_unique<ListedRuns>(document, *folds);
        runs = listed.get();
        controller.setLayers(std::move(listed));
    }
    // This body runs before the members are destroyed, so the analyzer goes while the engine,
    // document and controller still exist.
    ~Folding() { document.folder.reset(); }

    std::vector<int64_t> hiddenStarts() const
    {
        std::vector<int64_t> starts;
        for (const auto& run : runs->runs)
            starts.push_back(std::get<0>(run));
        // Sorted so that expected lists do not depend on the order in which runs were hidden.
        std::sort(starts.begin(), starts.end());
        return starts;
    }

    // Declared first because document and controller are built from it; members are destroyed in
    // reverse order.
    HeadlessEngine engine;
    Document& document = *engine.document();
    FixedFolds* folds = nullptr;
    ListedRuns* runs = nullptr;
    FoldController controller{&engine, &document};
};

} // namespace

TEST(FoldController, HeaderStatesAndTypeZeroToggles)
{
    Folding f;
    EXPECT_EQ(f.controller.foldState(0), FoldController::HeaderState);
    EXPECT_EQ(f.controller.foldState(2), 0);
    // Not a header: nothing happens.
    EXPECT_FALSE(f.controller.toggleFoldAt(2, false, 0));
    EXPECT_TRUE(f.controller.toggleFoldAt(0, false, 0));
    EXPECT_EQ(f.controller.foldState(0), FoldController::CollapsedState);
    // Collapsing everything, then type 0 on the outer header opens only its own run.
    f.controller.foldRange(0, f.document.Length(), 0u);
    // The fold at 2 was already collapsed and must still be listed once, though hideRanges itself
    // would add it again.
    EXPECT_EQ(f.hiddenStarts(), (std::vector<int64_t>{2, 8, 18}));
    EXPECT_TRUE(f.controller.toggleFoldAt(0, false, 0));
    EXPECT_EQ(f.hiddenStarts(), (std::vector<int64_t>{8, 18}));
}

TEST(FoldController, ModifierTypesActOnNestedKindAndAllFolds)
{
    Folding f;
    // Alt (1): the header's fold and those inside it.
    EXPECT_TRUE(f.controller.toggleFoldAt(0, false, 1));
    // c, starting at 18, lies outside a and stays open.
    EXPECT_EQ(f.hiddenStarts(), (std::vector<int64_t>{2, 8}));
    EXPECT_TRUE(f.controller.toggleFoldAt(0, false, 1));
    EXPECT_TRUE(f.hiddenStarts().empty());
    // Shift (2): every fold of the same kind.
    EXPECT_TRUE(f.controller.toggleFoldAt(4, false, 2));
    // c is the only fold with word 0x40, so a and b stay open.
    EXPECT_EQ(f.hiddenStarts(), (std::vector<int64_t>{18}));
    // Ctrl (3) on any header: the first header is expanded, so everything folds ...
    EXPECT_TRUE(f.controller.toggleFoldAt(1, false, 3));
    // The click was on b, and c was already hidden; it must not be listed twice.
    EXPECT_EQ(f.hiddenStarts(), (std::vector<int64_t>{2, 8, 18}));
    // ... and with the first header collapsed everything opens.
    EXPECT_TRUE(f.controller.toggleFoldAt(4, false, 3));
    EXPECT_TRUE(f.hiddenStarts().empty());
}

TEST(FoldController, HeaderLookupExpandedLinesAndStaleFolds)
{
    Folding f;
    // From inside a body, the header lookup toggles the enclosing block's header.
    EXPECT_TRUE(f.controller.toggleFoldAt(5, true, 0));
    EXPECT_EQ(f.hiddenStarts(), (std::vector<int64_t>{18}));
    f.controller.foldRange(0, f.document.Length(), 0u);
    // Expanding a line repeats until it holds no hidden text.
    f.runs->runs.emplace_back(3, 4, 0x20);
    EXPECT_TRUE(f.controller.setFoldExpanded(0, true));
    EXPECT_FALSE(f.runs->lineHasFoldedText(0));
    EXPECT_TRUE(f.controller.setFoldExpanded(0, false));
    // The line is already collapsed, so nothing changes, where a plain toggle would open it.
    EXPECT_FALSE(f.controller.setFoldExpanded(0, false));
    // A fold the analyzer no longer reports opens; the others stay.
    f.folds->ranges.erase(f.folds->ranges.begin() + 1);
    // The erased entry is b, so the run from 8 to 13 matches no listed body, while those of a and
    // c still do.
    EXPECT_TRUE(f.controller.removeStaleFolds());
    EXPECT_EQ(f.hiddenStarts(), (std::vector<int64_t>{2, 18}));
    // A click on folded text opens exactly that run.
    EXPECT_FALSE(f.controller.unfoldExact(2, 13));
    // The pair 2 and 13 mixed a's start with b's end and matched no run; here c's ends are
    // accepted in reverse order.
    EXPECT_TRUE(f.controller.unfoldExact(25, 18));
    EXPECT_EQ(f.hiddenStarts(), (std::vector<int64_t>{2}));
}

TEST(FoldController, CaretsInNewlyHiddenTextMoveToItsStart)
{
    Folding f;
    // The anchor at 10 is inside b and the caret at 22 inside c.
    f.engine.selection().SetSelection(SelectionRange(10, 22));
    EXPECT_TRUE(f.controller.toggleFoldAt(4, false, 1));
    EXPECT_EQ(f.engine.selection().Main().caret.position, 18);
    // Only c has closed, so 10 is still visible.
    EXPECT_EQ(f.engine.selection().Main().anchor.position, 10);
    EXPECT_TRUE(f.controller.toggleFoldAt(0, false, 1));
    // Now 10 is inside both a and b. The outer start is expected, because b's start at 8 is itself
    // hidden by a.
    EXPECT_EQ(f.engine.selection().Main().anchor.position, 2);
}
