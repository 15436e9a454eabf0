// Stopping a match from outside: the subject's cancel flag ends any call within a few thousand
// steps, and its step budget ends a call that would take too long with an error of its own, on
// the anchored match, the search and the dual-engine pattern's callback path alike.

#include "PatternMatchSupport.h"

#include "regex/DeluxeRegex.h"
#include "regex/MemorySubject.h"
#include "regex/PatternMatcher.h"
#include "regex/PatternSearch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Patterns whose failing match takes exponential or otherwise huge time, each with a subject.
struct RunawayCase {
    const char* pattern;
    std::string subject;
};

void PrintTo(const RunawayCase& c, std::ostream* out)
{
    *out << "/" << c.pattern << "/ on " << c.subject.size() << " bytes";
}

const RunawayCase runaways[] = {
    {"(x+x+)+y", std::string(36, 'x')},
    {"(a*)*b", std::string(40, 'a')},
    {"(a|aa)*c", std::string(60, 'a')},
    {"^(\\w+\\s?)*$", std::string(40, 'a') + "!"},
    {"(a?){30}a{30}", std::string(30, 'a')},
    {"(.*a){20}$", std::string(60, 'a') + "b"},
    {"(?:a{0,100000}){0,100000}b", std::string(50, 'a')},
    {"a((b)|)+d", "a" + std::string(40, 'b') + "cd"},
};

class Runaway : public ::testing::TestWithParam<RunawayCase>
{
};

TEST_P(Runaway, StepBudgetEndsTheMatchAndTheSearch)
{
    const RunawayCase& c = GetParam();
    OnigRegexHandle program = compilePattern(c.pattern);
    ASSERT_TRUE(program);
    MemorySubject memory(c.subject.data(), int64_t(c.subject.size()));
    const int64_t end = memory.size();
    memory.stepBudget = 200000;
    EXPECT_EQ(onig_match_cb(&memory, program.get(), end, 0, 0, nullptr, 0), MatchStepBudgetOver);
    ScopedRegion region;
    EXPECT_EQ(onig_search_cb(&memory, program.get(), end, 0, 0, end, &region), MatchStepBudgetOver);
    EXPECT_EQ(matchErrorText(MatchStepBudgetOver), "pattern too complex");
    EXPECT_EQ(matchErrorText(ONIG_MISMATCH), "");
    EXPECT_NE(matchErrorText(MatchCancelled), matchErrorText(MatchStepBudgetOver));
}

TEST_P(Runaway, CancelFlagStopsARunningSearch)
{
    const RunawayCase& c = GetParam();
    OnigRegexHandle program = compilePattern(c.pattern);
    ASSERT_TRUE(program);
    MemorySubject memory(c.subject.data(), int64_t(c.subject.size()));
    std::atomic<uint8_t> cancel{0};
    memory.cancel = &cancel;
    std::thread canceller([&cancel] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        cancel.store(1);
    });
    const int64_t end = memory.size();
    const int64_t result = onig_search_cb(&memory, program.get(), end, 0, 0, end, nullptr);
    canceller.join();
    EXPECT_EQ(result, MatchCancelled);
}

INSTANTIATE_TEST_SUITE_P(Patterns, Runaway, ::testing::ValuesIn(runaways));

TEST(MatchLimits, BudgetCountsEveryAttemptOfOneCallAndNothingElse)
{
    // Each failed attempt takes a few steps; a search over many starts adds them up.
    OnigRegexHandle program = compilePattern("a+b");
    const std::string text(5000, 'a');
    MemorySubject memory(text.data(), int64_t(text.size()));
    const int64_t end = memory.size();
    memory.stepBudget = 5000;
    EXPECT_EQ(onig_search_cb(&memory, program.get(), end, 0, 0, end, nullptr), MatchStepBudgetOver);
    // Each call starts with the whole budget: short calls never run out.
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(onig_match_cb(&memory, program.get(), end, 4990, 4990, nullptr, 0), ONIG_MISMATCH);
    // A budget that suffices changes no answer; none at all is the default.
    const std::string found = text + "b";
    MemorySubject enough(found.data(), int64_t(found.size()));
    enough.stepBudget = 1000000;
    ScopedRegion region;
    EXPECT_EQ(onig_search_cb(&enough, program.get(), enough.size(), 0, 0, enough.size(), &region), 0);
    EXPECT_EQ(region.group(0), std::make_pair(int64_t(0), enough.size()));
    EXPECT_EQ(MemorySubject(nullptr, 0).stepBudget, 0);
}

TEST(MatchLimits, SetFlagStopsEveryEntryBeforeItStarts)
{
    OnigRegexHandle program = compilePattern("(x+x+)+y");
    const std::string text(28, 'x');
    MemorySubject memory(text.data(), int64_t(text.size()));
    const int64_t end = memory.size();
    std::atomic<uint8_t> cancel{1};
    memory.cancel = &cancel;
    EXPECT_EQ(onig_match_cb(&memory, program.get(), end, 0, 0, nullptr, 0), MatchCancelled);
    EXPECT_EQ(onigSearch(memory, program, end, 0, end, nullptr), MatchCancelled);
    EXPECT_EQ(onigSearch(memory, program, end, end, 0, nullptr), MatchCancelled);
    cancel.store(0);
    EXPECT_EQ(onig_match_cb(&memory, compilePattern("x+").get(), end, 0, 0, nullptr, 0), 28);
}

TEST(MatchLimits, DualEnginePatternStopsOnItsCallbackPath)
{
    // A UTF-8 pattern has no PCRE2 form: every match runs on the callback matcher.
    std::string error;
    DeluxeRegexHandle regex = DeluxeRegex::create("(x+x+)+y", 0x8100, &CallbackEncodingUTF8, error);
    ASSERT_NE(regex, nullptr) << error;
    const std::string text(36, 'x');
    MemorySubject memory(text.data(), int64_t(text.size()));
    std::atomic<uint8_t> cancel{0};
    memory.cancel = &cancel;
    std::thread canceller([&cancel] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        cancel.store(1);
    });
    const int64_t result = DeluxeRegex::matchAt(memory, regex, 0, 0, memory.size());
    canceller.join();
    EXPECT_EQ(result, MatchCancelled);
    EXPECT_EQ(memory.state, 2);

    cancel.store(0);
    memory.stepBudget = 100000;
    EXPECT_EQ(DeluxeRegex::matchAt(memory, regex, 0, 0, memory.size()), MatchStepBudgetOver);
}

} // namespace
