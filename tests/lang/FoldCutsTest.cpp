#include "lang/FoldCuts.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<int64_t> all(const Lang::FoldCuts& cuts)
{
    std::vector<int64_t> positions;
    for (int64_t i = 0; i < cuts.count(); ++i)
        positions.push_back(cuts.at(i));
    return positions;
}

} // namespace

// Cuts move with insertions after them, vanish with the text removed around them, and a rebuilt
// stretch swaps the cuts inside it for new ones.
TEST(FoldCuts, FollowEditsAndRebuiltStretches)
{
    Lang::FoldCuts cuts;
    cuts.reset(400);
    cuts.replace(0, 400, {100, 200, 300});
    EXPECT_EQ(all(cuts), (std::vector<int64_t>{0, 100, 200, 300, 400}));
    EXPECT_EQ(cuts.indexBefore(250), 2);

    const struct
    {
        int64_t position;
        int64_t delta;
        std::vector<int64_t> expected;
    } edits[] = {
        {150, 10, {0, 100, 210, 310, 410}},  // text inserted between cuts
        {100, 5, {0, 100, 215, 315, 415}},   // at a cut: the cut stays, later ones move
        {90, -20, {0, 195, 295, 395}},       // a cut inside the removed text goes
        {195, -100, {0, 195, 295}},          // and one at the removed text's end too
    };
    for (const auto& edit : edits) {
        cuts.shift(edit.position, edit.delta);
        EXPECT_EQ(all(cuts), edit.expected) << "edit at " << edit.position << " by " << edit.delta;
    }
    EXPECT_EQ(cuts.length(), 295);

    cuts.replace(0, 195, {50, 120});
    EXPECT_EQ(all(cuts), (std::vector<int64_t>{0, 50, 120, 195, 295}));
    cuts.replace(50, 295, {});
    EXPECT_EQ(all(cuts), (std::vector<int64_t>{0, 50, 295}));
}
