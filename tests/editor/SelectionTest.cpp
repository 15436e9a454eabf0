/*
 * Checks the rules a selection keeps over its list of ranges: how ranges move with edits, merge,
 * split into lines, invert, rotate and get dropped. Expectations are written as (anchor, caret)
 * pairs, so the direction of a range is part of what is compared. Tests that need nothing but
 * arithmetic use a bare Selection, while those that need lines or the text length use the one
 * owned by a HeadlessEngine. The last tests cover edits inside an update, where moving the ranges
 * behind an edit is put off, and compare the result with moving them at once.
 */
#include "EditorText.h"
#include "document/Document.h"
#include "editor/EditGuard.h"
#include "editor/EditorUpdateGuard.h"
#include "editor/Selection.h"
#include "support/HeadlessEngine.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using Span = std::pair<int64_t, int64_t>; // anchor, caret

// Leaving the id at 0 lets the Selection number the range when it is added; a series of four gets
// the ids 1 to 4.
SelectionRange rangeOf(int64_t anchor, int64_t caret, uint32_t id = 0, uint32_t type = 0)
{
    SelectionRange range(anchor, caret, type);
    range.SetId(id);
    return range;
}

std::vector<Span> spans(const std::vector<SelectionRange>& ranges)
{
    std::vector<Span> out;
    for (const SelectionRange& range : ranges)
        out.emplace_back(range.anchor.position, range.caret.position);
    return out;
}

// Goes through CopyRanges and not the ranges field, because during an update the entries of that
// field may still wait for a shift.
std::vector<Span> spans(Selection& selection)
{
    std::vector<SelectionRange> copy;
    selection.CopyRanges(copy);
    return spans(copy);
}

// The list must not be empty, as its first entry replaces the old selection. The others are added
// without normalising, so overlaps and disorder stay as given, and the last one becomes the main
// range.
void setRanges(Selection& selection, const std::vector<Span>& list)
{
    selection.SetSelection(rangeOf(list[0].first, list[0].second));
    for (size_t i = 1; i < list.size(); ++i)
        selection.AddSelection(rangeOf(list[i].first, list[i].second));
}

} // namespace

TEST(SelectionModel, RangesFollowReplacements)
{
    struct Case {
        const char* name;
        std::vector<Span> before;
        int64_t at, inserted, deleted;
        bool growing;
        std::vector<Span> after;
    };
    // Text inserted at 2 or 6 stays outside the selection 2..6 unless it is growing: at 2 the
    // whole range moves to 5..9, or with growing only its end moves, giving 2..9. An empty range
    // has no inside, so an insertion at its place pushes it along.
    const std::vector<Case> cases = {
        {"insertion at a caret pushes it behind", {{0, 0}, {5, 5}, {10, 10}}, 5, 1, 0, false, {{0, 0}, {6, 6}, {11, 11}}},
        {"deletion over a caret brings it to the start", {{7, 7}}, 5, 0, 4, false, {{5, 5}}},
        {"insertion at a selection's end stays out", {{2, 6}}, 6, 3, 0, false, {{2, 6}}},
        {"insertion at a selection's start stays out", {{2, 6}}, 2, 3, 0, false, {{5, 9}}},
        {"replace text grows at the end", {{2, 6}}, 6, 3, 0, true, {{2, 9}}},
        {"replace text grows at the start", {{2, 6}}, 2, 3, 0, true, {{2, 9}}},
        {"a replaced range collapses behind the new text", {{2, 6}}, 2, 1, 4, false, {{3, 3}}},
        {"a replaced range covers the new text while growing", {{2, 6}}, 2, 1, 4, true, {{2, 3}}},
        {"deletion ending at an empty range leaves it", {{4, 4}}, 2, 0, 2, false, {{2, 2}}},
        {"deletion starting at an empty range leaves it", {{4, 4}}, 4, 0, 2, false, {{4, 4}}},
    };
    for (const Case& c : cases) {
        Selection selection;
        setRanges(selection, c.before);
        // The arguments are the place, the inserted length and the deleted length. Replacing 2..6
        // by one character leaves a caret at 3, or the range 2..3 while growing.
        selection.MoveForReplace(SelectionPosition(c.at), c.inserted, c.deleted, c.growing);
        EXPECT_EQ(spans(selection), c.after) << c.name;
    }
}

TEST(SelectionModel, DeletionDropsTheVirtualSpaceOfAPositionInside)
{
    SelectionPosition position(6, 3);
    position.x = 40;
    // Deletes 4..9, which contains position 6, so the position falls back to 4. Its virtual space
    // and x described the old place and no longer apply.
    position.MoveForReplace(SelectionPosition(4), 0, 5);
    EXPECT_EQ(position.position, 4);
    EXPECT_EQ(position.virtualSpace, 0);
    EXPECT_EQ(position.x, -1.0);

    SelectionPosition before(3, 0);
    before.x = 24;
    before.MoveForReplace(SelectionPosition(4), 2, 0);
    EXPECT_EQ(before.x, 24) << "a position before the change keeps its measured x";
}

TEST(SelectionModel, NormaliseMergesAndCutsOverlaps)
{
    struct Case {
        const char* name;
        std::vector<Span> before;
        std::vector<Span> after;
    };
    // An overlap is cut, not merged, so both ranges live on. For 0..10 and 5..20 the second anchor
    // moves from 5 to 10; for the backward pair the first anchor moves from 10 to 5, so that no
    // caret moves. A caret touching a range is absorbed, while two non-empty ranges may touch.
    const std::vector<Case> cases = {
        {"a caret at a range's end merges into it", {{0, 10}, {10, 10}}, {{0, 10}}},
        {"a caret at a range's start merges into it", {{10, 10}, {10, 20}}, {{10, 20}}},
        {"two carets at one place become one", {{4, 4}, {4, 4}}, {{4, 4}}},
        {"forward overlaps are cut at the first caret", {{0, 10}, {5, 20}}, {{0, 10}, {10, 20}}},
        {"backward overlaps keep their carets", {{10, 0}, {20, 5}}, {{5, 0}, {20, 5}}},
        {"a range inside another disappears", {{0, 20}, {5, 8}}, {{0, 20}}},
        {"touching ranges stay apart", {{0, 5}, {5, 9}}, {{0, 5}, {5, 9}}},
        {"order follows the starts", {{30, 30}, {2, 4}, {10, 12}}, {{2, 4}, {10, 12}, {30, 30}}},
    };
    for (const Case& c : cases) {
        Selection selection;
        setRanges(selection, c.before);
        selection.Normalise(false);
        EXPECT_EQ(spans(selection), c.after) << c.name;
        EXPECT_TRUE(selection.IsOrderedAndDisjoint()) << c.name;
    }
}

TEST(SelectionModel, MixedDirectionOverlapCutsTheOlderRange)
{
    // The forward range has the smaller id, so its caret moves to the other's caret.
    Selection selection;
    setRanges(selection, {{0, 10}, {20, 5}});
    selection.Normalise(false);
    // Both carets lie at the ends of the overlap 5..10, so one of them has to give way. Afterwards
    // the two ranges share the caret position 5 and still count as two, because they merely touch.
    EXPECT_EQ(spans(selection), (std::vector<Span>{{0, 5}, {20, 5}}));
}

TEST(SelectionModel, NormaliseKeepsTheMainRangeByItsCaret)
{
    Selection selection;
    setRanges(selection, {{30, 30}, {2, 4}, {10, 12}});
    selection.SetMainIndex(0);
    selection.Normalise(false);
    // Sorting moves the caret at 30 from index 0 to index 2, and the main index follows it. Kept
    // at 0, it would name the range 2..4 instead.
    EXPECT_EQ(selection.MainIndex(), 2);
    EXPECT_EQ(selection.MainRange().caret.position, 30);
}

// Inverting needs the length of the text to build the last gap, hence the engine. A caret splits
// the text in two; selecting everything leaves no gap, and the result is one caret at 0, as a
// selection is not left without a range.
TEST(SelectionModel, InvertSelectsTheGaps)
{
    HeadlessEngine engine;
    fill(engine, "0123456789");
    Selection& selection = engine.selection();

    setRanges(selection, {{5, 5}});
    selection.Invert();
    EXPECT_EQ(spans(selection), (std::vector<Span>{{0, 5}, {5, 10}}));
    EXPECT_EQ(selection.MainRange().RangeType(), uint32_t(SelectionRange::Selecting));

    setRanges(selection, {{0, 10}});
    // Cleared so that no state recorded by the previous inversion can affect the next one.
    selection.stateFlags = 0;
    selection.Invert();
    EXPECT_EQ(spans(selection), (std::vector<Span>{{0, 0}}));

    setRanges(selection, {{2, 4}, {7, 8}});
    selection.stateFlags = 0;
    selection.Invert();
    EXPECT_EQ(spans(selection), (std::vector<Span>{{0, 2}, {4, 7}, {8, 10}}));
}

TEST(SelectionModel, DroppingRangesMovesTheMainIndexAndKeepsACaret)
{
    Selection selection;
    setRanges(selection, {{1, 1}, {3, 3}, {5, 5}});
    EXPECT_EQ(selection.MainIndex(), 2);
    selection.DropRange(0);
    EXPECT_EQ(selection.MainIndex(), 1);
    EXPECT_EQ(spans(selection), (std::vector<Span>{{3, 3}, {5, 5}}));
    // An index past the end changes nothing, and the count stays at two.
    selection.DropRange(7);
    EXPECT_EQ(selection.Count(), 2);
    // Removes the main range itself, so the range before it takes over.
    selection.DropRange(1);
    EXPECT_EQ(selection.MainIndex(), 0);

    selection.SetSelection(rangeOf(2, 9));
    selection.DropRange(0);
    EXPECT_EQ(spans(selection), (std::vector<Span>{{9, 9}})) << "the last range collapses to its caret";
}

TEST(SelectionModel, IdsGroupRangesAndRotationSkipsTheMainGroup)
{
    Selection selection;
    selection.SetSelection(rangeOf(0, 0));
    selection.AddSelection(rangeOf(5, 5));
    selection.AddSelection(rangeOf(9, 9));
    selection.AddSelection(rangeOf(14, 14));
    EXPECT_EQ(selection.ranges[0].Id(), 1u);
    EXPECT_EQ(selection.ranges[3].Id(), 4u);
    // Ranges 1 and 2 become pieces of one rectangle.
    selection.ranges[2].SetId(selection.ranges[1].Id());
    selection.SetMainIndex(0);
    selection.RotateMain(true);
    EXPECT_EQ(selection.MainIndex(), 1);
    // Range 2 shares the id of range 1, now the main one, so the step passes over it and lands on
    // 3. The next step forward wraps round to 0, and a step back from there wraps to 3.
    selection.RotateMain(true);
    EXPECT_EQ(selection.MainIndex(), 3);
    selection.RotateMain(true);
    EXPECT_EQ(selection.MainIndex(), 0);
    selection.RotateMain(false);
    EXPECT_EQ(selection.MainIndex(), 3);
}

TEST(SelectionModel, LockedSelectionReplacesOnlyTheMainGroup)
{
    Selection selection;
    setRanges(selection, {{1, 1}, {4, 4}});
    // With several carets switched off, only the group of the main range takes part. The caret at
    // 1 therefore survives the replacement, while with the switch on a replacement leaves just the
    // new range.
    selection.multipleCaretsEnabled = false;
    EXPECT_TRUE(selection.IsActive(1));
    EXPECT_FALSE(selection.IsActive(0));
    selection.ReplaceMainGroup(rangeOf(8, 8));
    EXPECT_EQ(spans(selection), (std::vector<Span>{{1, 1}, {8, 8}}));
    selection.multipleCaretsEnabled = true;
    selection.ReplaceMainGroup(rangeOf(3, 3));
    EXPECT_EQ(spans(selection), (std::vector<Span>{{3, 3}}));
}

TEST(SelectionModel, AddingRangesTogetherEqualsAddingThemOneByOne)
{
    std::mt19937 random(5);
    for (int round = 0; round < 10; ++round) {
        Selection together;
        Selection oneByOne;
        setRanges(together, {{3, 7}, {20, 12}});
        setRanges(oneByOne, {{3, 7}, {20, 12}});
        // Overlapping, touching, backwards and empty spans, in no order.
        std::vector<Span> added;
        for (int i = 0; i < 40; ++i) {
            const int64_t anchor = int64_t(random() % 60);
            // The caret lies between 3 before and 5 after the anchor, and an offset of 0 gives an
            // empty span. The cast makes the subtraction signed, and the maximum turns a caret
            // such as 1 - 3 into 0.
            added.emplace_back(anchor, std::max<int64_t>(0, anchor + int64_t(random() % 9) - 3));
        }
        together.AddSelections(added, SelectionRange::Selecting);
        for (const auto& [anchor, caret] : added)
            oneByOne.AddSelection(SelectionRange(anchor, caret, SelectionRange::Selecting));
        // Comparing the saved bytes and not the spans also covers ids, types and the main index,
        // which the spans leave out.
        EXPECT_EQ(together.SaveState(), oneByOne.SaveState()) << "round " << round;
        EXPECT_EQ(together.MainIndex(), together.Count() - 1);
        // One more range would get a different id if the bulk call had left the id counter in
        // another state. Normalising then shows that the ids settle overlaps alike in both.
        together.AddSelection(rangeOf(50, 50));
        oneByOne.AddSelection(rangeOf(50, 50));
        together.Normalise(false);
        oneByOne.Normalise(false);
        EXPECT_EQ(together.SaveState(), oneByOne.SaveState()) << "round " << round;
        EXPECT_EQ(spans(together), spans(oneByOne));
    }
    Selection unchanged;
    setRanges(unchanged, {{3, 7}});
    const QByteArray before = unchanged.SaveState();
    unchanged.AddSelections({}, SelectionRange::Selecting);
    EXPECT_EQ(unchanged.SaveState(), before);
}

TEST(SelectionModel, NegativeIndexesMeanTheMainRange)
{
    Selection selection;
    setRanges(selection, {{1, 1}, {4, 4}, {9, 9}});
    selection.SetMainIndex(1);
    // A negative index stands for the main range, so this keeps index 1, and reading index -5
    // gives the caret at 4. An index too large is brought down to the last range.
    selection.SetMainIndex(-7);
    EXPECT_EQ(selection.MainIndex(), 1);
    EXPECT_EQ(selection.Range(-5).caret.position, 4);
    EXPECT_EQ(selection.Range(50).caret.position, 9);
}

TEST(SelectionModel, SplitIntoLinesGivesOneRangePerLine)
{
    HeadlessEngine engine;
    fill(engine, "abc\ndefg\nhi");
    Selection& selection = engine.selection();
    setRanges(selection, {{1, 10}});
    selection.SplitIntoLines();
    // The line breaks at 3 and 8 belong to no piece, and the first and last pieces keep the old
    // ends 1 and 10.
    EXPECT_EQ(spans(selection), (std::vector<Span>{{1, 3}, {4, 8}, {9, 10}}));
    for (const SelectionRange& range : selection.ranges)
        EXPECT_EQ(range.RangeType(), uint32_t(SelectionRange::Selecting));
}

TEST(SelectionModel, RectanglesExpandIntoOnePiecePerLine)
{
    HeadlessEngine engine;
    fill(engine, "abcdef\nab\nabcdef\n");
    Selection& selection = engine.selection();
    // Columns 1 to 4 over lines 0-2, the caret on line 2.
    SelectionRange block(SelectionPosition(1), SelectionPosition(14), SelectionRange::Rectangle);
    selection.SetSelection(block);
    EXPECT_FALSE(selection.IsSingleLine());
    EXPECT_TRUE(selection.IsRectangular());
    selection.Normalise(true);
    ASSERT_EQ(selection.Count(), 3);
    // The middle line is only two columns wide, so its piece ends at 9, the end of the text, and
    // two columns of virtual space bring the caret to column 4. All pieces share one id, which
    // marks them as one rectangle.
    EXPECT_EQ(spans(selection), (std::vector<Span>{{1, 4}, {8, 9}, {11, 14}}));
    EXPECT_EQ(selection.ranges[1].caret.virtualSpace, 2) << "a short line is reached through virtual space";
    for (const SelectionRange& range : selection.ranges)
        EXPECT_EQ(range.Id(), 1u);
    EXPECT_TRUE(selection.AnyContains(SelectionPosition(12)));
    EXPECT_FALSE(selection.AnyContains(SelectionPosition(15)));
    EXPECT_EQ(selection.SelectedLines(false), (std::vector<int64_t>{0, 1, 2}));
}

TEST(SelectionModel, SelectedLinesLeaveOutALineEnteredAtItsStart)
{
    HeadlessEngine engine;
    fill(engine, "ab\ncd\nef\n");
    Selection& selection = engine.selection();
    setRanges(selection, {{0, 6}});
    EXPECT_EQ(selection.SelectedLines(false), (std::vector<int64_t>{0, 1}));
}

TEST(SelectionModel, EditsInsideAnUpdateEqualTheSameEditsOneByOne)
{
    std::mt19937 random(21);
    for (int round = 0; round < 20; ++round) {
        HeadlessEngine lazy;
        HeadlessEngine direct;
        const std::string text(400, 'x');
        fill(lazy, text);
        fill(direct, text);
        std::vector<Span> carets;
        // The step varies by round between 17 and 23, and at % 3 mixes carets with spans of one or
        // two characters. The largest end possible is 398 + 2, the length of the text.
        for (int64_t at = 3 + round % 5; at < 400; at += 17 + round % 7)
            carets.emplace_back(at, at + (at % 3));
        setRanges(lazy.selection(), carets);
        setRanges(direct.selection(), carets);
        direct.selection().Normalise(false);
        direct.selection().stateFlags = 0; // every edit moves every range at once

        std::vector<std::tuple<int64_t, int64_t, int64_t>> edits;
        {
            // Keeps the update open over all 30 edits, so that the ranges may lag behind. The
            // block has to close before the two selections are compared.
            EditorUpdateGuard guard(&lazy, EditorUpdateGuard::Normalise | EditorUpdateGuard::NoViewWork);
            lazy.selection().Normalise(true);
            for (int edit = 0; edit < 30; ++edit) {
                const int64_t length = lazy.document()->Length();
                // The modulus cannot be 0: an edit deletes at most 5 characters, so at least 250
                // of the 400 remain after 30 edits.
                const int64_t at = int64_t(random() % uint32_t(length));
                const int64_t deleted = random() % 3 == 0 ? int64_t(random() % 6) : 0;
                const int64_t inserted = int64_t(random() % 4);
                const std::string insert(size_t(inserted), 'y');
                lazy.document()->ReplaceRange(at, inserted, insert.data(), std::min(deleted, length - at));
                // Notes the edit with the deletion already cut off at the end of the text, so that
                // the second engine gets the same edits without drawing new random numbers.
                edits.emplace_back(at, inserted, std::min(deleted, length - at));
                // Reading a middle range applies part of the pending shift.
                if (edit % 7 == 3)
                    lazy.selection().Range(lazy.selection().Count() / 2);
            }
        }
        for (const auto& [at, inserted, deleted] : edits) {
            const std::string insert(size_t(inserted), 'y');
            direct.document()->ReplaceRange(at, inserted, insert.data(), deleted);
        }
        direct.selection().Normalise(false);
        lazy.selection().stateFlags = 0;
        lazy.selection().Normalise(false);
        ASSERT_EQ(spans(lazy.selection()), spans(direct.selection())) << "round " << round;
    }
}

TEST(SelectionModel, ShiftPendingInsideAnUpdateIsAppliedOnRead)
{
    HeadlessEngine engine;
    fill(engine, std::string(100, 'x'));
    Selection& selection = engine.selection();
    setRanges(selection, {{10, 10}, {20, 20}, {30, 30}, {40, 40}, {50, 50}, {60, 60}});
    {
        // The undo group saves the selection as it opens, before the edits.
        EditGuard group(&engine, "Typing", 0, 0);
        EditorUpdateGuard guard(&engine, EditorUpdateGuard::Normalise | EditorUpdateGuard::NoViewWork);
        selection.Normalise(true);
        // The main range is now the caret at 10, before the edit at 15, and so not among those
        // that wait for the shift.
        selection.SetMainIndex(0);
        engine.document()->InsertText(15, "abc", 3);
        EXPECT_GE(selection.firstUnshifted, 0) << "ranges behind the edit wait for one shift";
        // Reading a range must give its true place even while the shift is pending: 40 plus the
        // three inserted characters.
        EXPECT_EQ(selection.Range(3).caret.position, 43);
        EXPECT_EQ(selection.SaveState().isEmpty(), false);
        EXPECT_EQ(selection.firstUnshifted, -1) << "saving folds the shift";
    }
    EXPECT_EQ(spans(selection),
              (std::vector<Span>{{10, 10}, {23, 23}, {33, 33}, {43, 43}, {53, 53}, {63, 63}}));
}
