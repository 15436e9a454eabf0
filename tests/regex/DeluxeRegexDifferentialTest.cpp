// The dual-engine pattern against the callback matcher alone: random patterns, subjects and
// windows (the whole text, the blocks of a gap buffer, slices that start mid-line or stop inside
// a match), every position, groups included. Whatever PCRE2 decides must be what the callback
// matcher says.
#include "RandomPatterns.h"
#include "WindowedSubject.h"

#include "regex/CallbackEncoding.h"
#include "regex/DeluxeRegex.h"
#include "regex/OnigRegion64.h"
#include "regex/PatternMatcher.h"
#include "regex/PatternProgram.h"
#include "support/Printable.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// A match's length and its capture spans, comparable between the two engines. A length below zero
// means no match and leaves groups empty, so two failures are equal only if their negative lengths
// agree too.
struct Outcome {
    int64_t length = -1;
    std::vector<std::pair<int64_t, int64_t>> groups;
    bool operator==(const Outcome& other) const
    {
        return length == other.length && groups == other.groups;
    }
};

// Puts the length first and then one begin,end pair per group, so a 3 byte match at 2 with one
// group reads "3 [2,5] [2,3]".
std::string describe(const Outcome& outcome)
{
    std::string s = std::to_string(outcome.length);
    for (const auto& group : outcome.groups)
        s += " [" + std::to_string(group.first) + "," + std::to_string(group.second) + "]";
    return s;
}

// Runs the dual-engine matcher at one position. The groups are read back through the subject, so
// they must be copied before it is matched again.
Outcome viaDeluxe(WindowedSubject& subject, const DeluxeRegexHandle& regex, int64_t gpos, int64_t at,
                  int64_t end, int groupCount, int& pcreAnswers)
{
    Outcome outcome;
    outcome.length = DeluxeRegex::matchAt(subject, regex, gpos, at, end);
    // Every state but 2 counts here, a wider test than the state of 1 that marks a failure message
    // as PCRE2's.
    if (subject.state != 2)
        ++pcreAnswers;
    if (outcome.length >= 0) {
        // Inclusive bound: pair 0 is the whole match, so a pattern with 2 groups yields 3 pairs.
        for (int i = 0; i <= groupCount; ++i)
            outcome.groups.emplace_back(MatchSubject::groupBegin(subject, i), MatchSubject::groupEnd(subject, i));
    }
    return outcome;
}

Outcome viaCallback(WindowedSubject& subject, const PatternProgram* program, int64_t gpos, int64_t at,
                    int64_t end, int groupCount)
{
    Outcome outcome;
    OnigRegion64* region = threadOnigRegion();
    // The order here is end, gpos, at, while matchAt takes gpos, at, end. All are int64_t, so a
    // swap would compile silently.
    outcome.length = onig_match_cb(&subject, program, end, gpos, at, region, 0);
    if (outcome.length >= 0) {
        for (int i = 0; i <= groupCount; ++i)
            outcome.groups.emplace_back(onigRegionBegin(region, i), onigRegionEnd(region, i));
    }
    return outcome;
}

// VELM_DIFFERENTIAL_SEED picks another seed for longer runs by hand.
uint32_t differentialSeed()
{
    // Unset gives the fixed seed 91; text without leading digits parses as 0.
    const char* seed = std::getenv("VELM_DIFFERENTIAL_SEED");
    return seed ? uint32_t(std::strtoul(seed, nullptr, 10)) : 91u;
}

TEST(DeluxeRegexDifferential, PcreAnswersAreTheCallbackMatchersAnswers)
{
    RandomPatterns random(differentialSeed());
    // The draw below uses the literal 8, which has to follow this array's length.
    const RegexOptions optionSets[] = {0x8100, 0x100, 0, 0x8101, 0x8104, 0x8108, 0x8120, 0x18100};
    int compiled = 0;
    int rendered = 0;
    int calls = 0;
    int pcreAnswers = 0;
    int failures = 0;
    // The failure limit is tested only between rounds, so one round can report more than 10.
    // Stopping early can also trip the compiled count check at the end.
    for (int round = 0; round < 700 && failures < 10; ++round) {
        const std::string pattern = random.pattern(2 + random.pick(2));
        const RegexOptions options = optionSets[random.pick(8)];
        std::string error;
        const DeluxeRegexHandle regex = DeluxeRegex::create(pattern, options, &CallbackEncodingASCII, error);
        // A pattern that create rejects is skipped, not failed; the check on compiled tolerates at
        // most 299 of these in 700 rounds.
        if (!regex)
            continue;
        ++compiled;
        rendered += regex->pcreCode() != nullptr;
        const int groupCount = regex->onigRegex()->groupCount;
        for (int s = 0; s < 3; ++s) {
            const std::string text = random.subject(12);
            WindowedSubject subject(text);
            const int64_t size = subject.size();
            for (int w = 0; w < 3; ++w) {
                switch (w) {
                case 0: subject.setShape(WindowedSubject::Shape::Whole); break;
                // The gap can fall at any offset from 0 to size, both ends included.
                case 1: subject.setShape(WindowedSubject::Shape::Gap, random.pick(int(size) + 1)); break;
                default:
                    subject.setShape(WindowedSubject::Shape::Slice, random.pick(4), 1 + random.pick(8));
                    break;
                }
                // A shortened end may be 0, which leaves the single position 0 to try.
                const int64_t end = random.chance(80) ? size : random.pick(int(size) + 1);
                // Position end itself is included, since an empty match can succeed there.
                for (int64_t at = 0; at <= end; ++at) {
                    // Usually the search anchor equals the position; otherwise it lies anywhere
                    // from 0 to end, before or after at.
                    const int64_t gpos = random.chance(80) ? at : random.pick(int(end) + 1);
                    const Outcome deluxe = viaDeluxe(subject, regex, gpos, at, end, groupCount, pcreAnswers);
                    // Saved before the callback run, which works on the same subject.
                    const bool byPcre = subject.state == 1;
                    const Outcome callback = viaCallback(subject, regex->onigRegex(), gpos, at, end, groupCount);
                    ++calls;
                    if (!(deluxe == callback)) {
                        ++failures;
                        ADD_FAILURE() << "pattern " << printable(pattern) << " options " << std::hex << options
                                      << std::dec << " text \"" << printable(text) << "\" end " << end
                                      << " at " << at << " gpos " << gpos << " window " << w << " ["
                                      << subject.window.start << "+" << subject.window.length << "]"
                                      << (byPcre ? " by PCRE2" : "") << ": deluxe " << describe(deluxe)
                                      << ", callback " << describe(callback);
                    }
                }
            }
        }
    }
    // The run must have exercised PCRE2, not only the fallback.
    EXPECT_GT(compiled, 400);
    // Strictly more than half must render: 500 compiled patterns need at least 251.
    EXPECT_GT(rendered * 2, compiled);
    // Strictly more than a quarter: 1000 calls need at least 251 PCRE2 answers.
    EXPECT_GT(pcreAnswers * 4, calls);
    std::printf("%d of %d patterns rendered for PCRE2; PCRE2 decided %d of %d matches\n", rendered,
                compiled, pcreAnswers, calls);
}

} // namespace
