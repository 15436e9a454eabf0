/*
 * Compares the identity sequence 0 .. oldCount - 1 with the new order through dtl and translates
 * its edit sequence into steps, counting the edits. A separate function finds only how many lines
 * can stay, without building a script.
 */
#include "document/LineDiff.h"

#include <dtl/dtl.hpp>

#include <algorithm>
#include <numeric>

LineDiff diffLines(int32_t oldCount, const std::vector<int32_t>& order)
{
    std::vector<int32_t> old(size_t(std::max(oldCount, 0)));
    std::iota(old.begin(), old.end(), 0);
    dtl::Diff<int32_t> diff(old, order);
    LineDiff result;
    // Only the new order's size decides, and the mode has to be set before compose() does the
    // work.
    result.huge = order.size() >= HugeLineDiff;
    if (result.huge) {
        diff.onHuge();
        diff.onUnserious();
    }
    diff.compose();
    const auto& sequence = diff.getSes().getSequence();
    result.script.reserve(sequence.size());
    for (const auto& [line, info] : sequence) {
        const auto kind = info.type == dtl::SES_DELETE ? LineDiffStep::Deletion
            : info.type == dtl::SES_ADD               ? LineDiffStep::Addition
                                                      : LineDiffStep::Common;
        result.script.push_back({line, kind});
        if (kind != LineDiffStep::Common)
            ++result.edits;
    }
    return result;
}

int64_t commonLineCount(const std::vector<int32_t>& order)
{
    // tails[k]: the smallest last value of an increasing subsequence of length k + 1.
    std::vector<int32_t> tails;
    for (const int32_t value : order) {
        // Values are distinct, so each one extends the longest subsequence or lowers a tail. Order
        // 2 0 1 gives tails 2, then 0, then 0 1: two lines stay.
        const auto at = std::lower_bound(tails.begin(), tails.end(), value);
        if (at == tails.end())
            tails.push_back(value);
        else
            *at = value;
    }
    return int64_t(tails.size());
}
