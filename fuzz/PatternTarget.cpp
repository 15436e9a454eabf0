/*
 * Runs one pattern over one text with two matchers and compares where they match and what each
 * group spans. The first bytes of the input choose encoding, options, a cut and the pattern; up to
 * 1024 bytes of the rest are the text. The block search is given the text in cut blocks besides
 * the whole subject, the callback matcher only the subject, so a match that depends on where a
 * block ends shows as a difference.
 */
#include "fuzz/FuzzTargets.h"

#include "fuzz/FuzzInput.h"

#include "CutText.h"
#include "regex/BlockRegexSearch.h"
#include "regex/CallbackEncoding.h"
#include "regex/MemorySubject.h"
#include "regex/OnigRegion64.h"
#include "regex/PatternProgram.h"
#include "regex/PatternSearch.h"
#include "regex/RegexLibrary.h"
#include "support/Printable.h"

#include <array>
#include <vector>

namespace {

const std::array<const CallbackEncoding*, 8> Encodings = {
    &CallbackEncodingUTF8,      &CallbackEncodingUTF8,   &CallbackEncodingUTF8,  &CallbackEncodingGB18030,
    &CallbackEncodingSJIS,      &CallbackEncodingBIG5,   &CallbackEncodingEUC_JP, &CallbackEncodingISO_8859_1,
};

// Option sets of the program's searches: plain, regular-expression searches and grammar
// rules, with ignore case, with a dot that matches line ends.
constexpr std::array<RegexOptions, 4> OptionSets = {0, 0x8100, 0x8101, 0x8104};

struct Answer {
    int64_t at = ONIG_MISMATCH;
    std::vector<std::pair<int64_t, int64_t>> groups;
    bool operator==(const Answer& other) const { return at == other.at && groups == other.groups; }
};

// Groups are collected only for a match, so two mismatches compare equal whatever the regions
// still hold from an earlier search. Group 0 is the whole match, hence groupCount + 1 pairs.
Answer answerOf(int64_t at, const OnigRegion64& region, int groupCount)
{
    Answer answer{at, {}};
    if (at >= 0) {
        for (int i = 0; i <= groupCount; ++i)
            answer.groups.emplace_back(onigRegionBegin(&region, i), onigRegionEnd(&region, i));
    }
    return answer;
}

} // namespace

std::string fuzzPattern(const uint8_t* data, size_t size)
{
    initializeRegexLibrary();
    FuzzInput input(data, size);
    const uint8_t choice = input.byte();
    const CallbackEncoding* encoding = Encodings[choice % Encodings.size()];
    // The low three bits pick the encoding and the next two the options: 11 gives GB18030 (11 % 8
    // = 3) and 0x8100 (11 >> 3 = 1).
    const RegexOptions options = OptionSets[(choice >> 3) % OptionSets.size()];
    const uint8_t cutSeed = input.byte();
    const QByteArray pattern = input.take(input.byte() % 64);
    const std::string text = input.rest().left(1024).toStdString();

    std::string error;
    const BlockRegexSearchHandle search =
        BlockRegexSearch::create(pattern.toStdString(), options, encoding, error);
    if (!search)
        return {};
    const int64_t length = int64_t(text.size());
    std::vector<int64_t> cuts;
    // Both cuts fall inside the text: with length 10 and cutSeed 20 they are 1 + 20 % 9 = 3 and 10
    // / 2 = 5. They can be equal or out of order. Length 1 gets none, as it would divide by zero.
    if (length > 1)
        cuts = {1 + cutSeed % (length - 1), length / 2};
    CutText blocks(text, cuts);
    MemorySubject subject(text.data(), length);
    OnigRegion64 byBlocks{};
    OnigRegion64 byCallback{};
    std::string finding;
    const int64_t middle = length / 3;
    // Find Next and Find Previous over the whole text and from a point inside it.
    const std::pair<int64_t, int64_t> searches[] = {{0, length},          {length, 0},     {middle, length},
                                                    {middle, 0},          {length / 2, 0}, {length / 2, length},
                                                    {length - middle, 0}};
    for (const auto& [start, range] : searches) {
        const int groupCount = search->program()->groupCount;
        const Answer blocksAnswer =
            answerOf(search->search(subject, blocks, length, start, range, &byBlocks), byBlocks, groupCount);
        const Answer callbackAnswer = answerOf(
            onig_search_cb(&subject, search->program().get(), length, start, start, range, &byCallback), byCallback,
            groupCount);
        if (!(blocksAnswer == callbackAnswer)) {
            finding = "pattern \"" + printable(pattern.toStdString()) + "\" in " + encoding->name + " with options "
                + std::to_string(options) + ", text \"" + printable(text) + "\" from " + std::to_string(start)
                + " to " + std::to_string(range) + ": the block search answers " + std::to_string(blocksAnswer.at)
                + ", the callback matcher " + std::to_string(callbackAnswer.at);
            // Leaves the loop rather than the function, so both regions are still freed below.
            break;
        }
    }
    onig_region64_free_contents(&byBlocks);
    onig_region64_free_contents(&byCallback);
    return finding;
}
