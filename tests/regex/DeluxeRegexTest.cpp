// The dual-engine pattern: which engine answers for which pattern, window and position, and
// what the handle records of its PCRE2 form.
#include "WindowedSubject.h"

#include "regex/CallbackEncoding.h"
#include "regex/DeluxeRegex.h"
#include "regex/MatchedNamedGroups.h"
#include "regex/OnigRegion64.h"
#include "regex/PatternProgram.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using Shape = WindowedSubject::Shape;

DeluxeRegexHandle compile(const std::string& pattern, RegexOptions options = 0x8100,
                          const CallbackEncoding* encoding = &CallbackEncodingASCII)
{
    std::string error;
    DeluxeRegexHandle regex = DeluxeRegex::create(pattern, options, encoding, error);
    EXPECT_NE(regex, nullptr) << pattern << ": " << error;
    EXPECT_TRUE(error.empty()) << pattern;
    return regex;
}

TEST(DeluxeRegex, RefusedPatternReportsTheLibraryMessage)
{
    std::string error;
    EXPECT_EQ(DeluxeRegex::create("a(", 0x8100, &CallbackEncodingASCII, error), nullptr);
    EXPECT_EQ(error, "end pattern with unmatched parenthesis");

    WindowedSubject subject("abc");
    subject.state = 1;
    EXPECT_EQ(DeluxeRegex::matchAt(subject, nullptr, 0, 0, 3), -1);
    EXPECT_EQ(subject.state, 0);
}

TEST(DeluxeRegex, PatternsWithoutPcreFormAlwaysRunOnTheCallbackMatcher)
{
    // PCRE2 refuses this one as too large; UTF-8 patterns get no PCRE2 form at all.
    const std::string text = std::string(10000, 'a').replace(0, 2, "cd");
    for (const DeluxeRegexHandle& regex :
         {compile("(?:ab|cd|a){5000}"), compile("(?:ab|cd|a){5000}", 0x8100, &CallbackEncodingUTF8)}) {
        ASSERT_NE(regex, nullptr);
        EXPECT_EQ(regex->pcreCode(), nullptr);
        EXPECT_EQ(regex->lookbehindGate(), DeluxeRegex::ClosedGate);
        EXPECT_EQ(regex->minLengthGate(), DeluxeRegex::ClosedGate);
        EXPECT_EQ(regex->firstBytes(), nullptr);
        WindowedSubject subject(text);
        EXPECT_EQ(DeluxeRegex::matchAt(subject, regex, 0, 0, subject.size()), 5001);
        EXPECT_EQ(subject.state, 2);
        EXPECT_EQ(MatchSubject::groupEnd(subject, 0), 5001);
    }
}

TEST(DeluxeRegex, HandleRecordsWhatItsPcreFormNeeds)
{
    const DeluxeRegexHandle behind = compile("(?<=ab)(c)");
    ASSERT_NE(behind->pcreCode(), nullptr);
    EXPECT_EQ(behind->lookbehindGate(), 2u);
    EXPECT_EQ(behind->minLengthGate(), 1u);
    EXPECT_TRUE(behind->flags() & DeluxeRegex::HasCaptures);
    EXPECT_FALSE(behind->flags() & DeluxeRegex::HasAnchorEscapes);

    const DeluxeRegexHandle optional = compile("a?", 0x8120);
    EXPECT_EQ(optional->minLengthGate(), 0u);
    EXPECT_EQ(optional->lookbehindGate(), 0u);
    EXPECT_FALSE(optional->flags() & DeluxeRegex::HasCaptures);
    EXPECT_TRUE(optional->flags() & DeluxeRegex::FindNotEmpty);

    EXPECT_TRUE(compile("\\Gx")->flags() & DeluxeRegex::HasAnchorEscapes);
    // \A and \z render exactly: only \G ties PCRE2 to its start offset.
    EXPECT_FALSE(compile("\\Ax\\z")->flags() & DeluxeRegex::HasAnchorEscapes);

    const DeluxeRegexHandle digits = compile("[0-9]x");
    ASSERT_NE(digits->firstBytes(), nullptr);
    EXPECT_EQ(digits->firstBytes()->offset, 0x30);
    EXPECT_EQ(digits->firstBytes()->bits.size(), 10);
}

TEST(DeluxeRegex, BeginPositionUsesPcreOnlyAtTheBeginPosition)
{
    const DeluxeRegexHandle regex = compile("\\Gab");
    WindowedSubject subject("xxabab");
    EXPECT_EQ(DeluxeRegex::matchAt(subject, regex, 2, 2, 6), 2);
    EXPECT_EQ(subject.state, 1);
    EXPECT_EQ(DeluxeRegex::matchAt(subject, regex, 2, 4, 6), -1);
    EXPECT_EQ(subject.state, 2);
    EXPECT_EQ(DeluxeRegex::matchAt(subject, regex, 4, 4, 6), 2);
    EXPECT_EQ(subject.state, 1);
}

TEST(DeluxeRegex, MatchRunningIntoTheWindowEndIsDecidedByTheCallbackMatcher)
{
    // A gap buffer with the gap after "aaa": PCRE2 sees "aaa" and cannot tell where a+ ends.
    const DeluxeRegexHandle regex = compile("a+b");
    WindowedSubject subject("aaaxab");
    subject.setShape(Shape::Gap, 3);
    EXPECT_EQ(DeluxeRegex::matchAt(subject, regex, 0, 0, 6), -1);
    EXPECT_EQ(subject.state, 2);
    EXPECT_EQ(subject.pcreResult, -2); // partial
    // The second block reaches the text's end: PCRE2 decides, matches and failures alike.
    EXPECT_EQ(DeluxeRegex::matchAt(subject, regex, 4, 4, 6), 2);
    EXPECT_EQ(subject.state, 1);
    EXPECT_EQ(MatchSubject::groupBegin(subject, 0), 4);
    EXPECT_EQ(MatchSubject::groupEnd(subject, 0), 6);
    EXPECT_EQ(DeluxeRegex::matchAt(subject, regex, 3, 3, 6), -1);
    EXPECT_EQ(subject.state, 0);
    // A greedy loop that runs to the text's end is complete there.
    EXPECT_EQ(DeluxeRegex::matchAt(subject, compile("b*"), 5, 5, 6), 1);
    EXPECT_EQ(subject.state, 1);
}

TEST(DeluxeRegex, WindowStartingAtTheMatchPosition)
{
    WindowedSubject subject("xxabcd");
    // No byte before the window: a look-behind needs the callback matcher.
    subject.setShape(Shape::Slice, 0, 4);
    EXPECT_EQ(DeluxeRegex::matchAt(subject, compile("(?<=xa)b"), 3, 3, 6), 1);
    EXPECT_EQ(subject.state, 2);
    // ^ and \b look at the byte before too.
    EXPECT_EQ(DeluxeRegex::matchAt(subject, compile("^b"), 3, 3, 6), -1);
    EXPECT_EQ(subject.state, 2);
    // With enough window before the position PCRE2 answers.
    subject.setShape(Shape::Slice, 2, 4);
    EXPECT_EQ(DeluxeRegex::matchAt(subject, compile("(?<=xa)b"), 3, 3, 6), 1);
    EXPECT_EQ(subject.state, 1);
    // A window that starts at the text's start has nothing before it to miss.
    subject.setShape(Shape::Slice, 0, 6);
    EXPECT_EQ(DeluxeRegex::matchAt(subject, compile("^x"), 0, 0, 6), 1);
    EXPECT_EQ(subject.state, 1);

    // A pattern that cannot match empty needs two bytes of window from the position on.
    const DeluxeRegexHandle ab = compile("ab");
    subject.setShape(Shape::Slice, 0, 1);
    EXPECT_EQ(DeluxeRegex::matchAt(subject, ab, 2, 2, 6), 2);
    EXPECT_EQ(subject.state, 2);
    subject.setShape(Shape::Slice, 0, 2);
    EXPECT_EQ(DeluxeRegex::matchAt(subject, ab, 2, 2, 6), 2);
    EXPECT_EQ(subject.state, 1);
}

TEST(DeluxeRegex, FindNotEmptyRefusesEmptyMatchesOnBothEngines)
{
    const DeluxeRegexHandle regex = compile("a*", 0x8120);
    WindowedSubject subject("baa");
    EXPECT_EQ(DeluxeRegex::matchAt(subject, regex, 0, 0, 3), -1);
    EXPECT_EQ(subject.state, 0);
    EXPECT_EQ(DeluxeRegex::matchAt(subject, regex, 1, 1, 3), 2);
    EXPECT_EQ(subject.state, 1);
    EXPECT_EQ(DeluxeRegex::matchAt(subject, compile("a*"), 0, 0, 3), 0);
}

TEST(DeluxeRegex, KeepMeasuresFromTheMatchPosition)
{
    const DeluxeRegexHandle regex = compile("a\\Kb");
    WindowedSubject subject("xab");
    EXPECT_EQ(DeluxeRegex::matchAt(subject, regex, 1, 1, 3), 2);
    EXPECT_EQ(subject.state, 1);
    EXPECT_EQ(MatchSubject::groupBegin(subject, 0), 2);
    EXPECT_EQ(MatchSubject::groupEnd(subject, 0), 3);
}

TEST(DeluxeRegex, LineEndsFollowTheCrLfOption)
{
    // With 0x8000 "$" holds before the CR of a pair, not between CR and LF; '.' takes neither.
    WindowedSubject subject("a\r\nbc");
    const DeluxeRegexHandle end = compile("a$");
    EXPECT_EQ(DeluxeRegex::matchAt(subject, end, 0, 0, 5), 1);
    EXPECT_EQ(subject.state, 1);
    EXPECT_EQ(DeluxeRegex::matchAt(subject, compile("a\\r$"), 0, 0, 5), -1);
    EXPECT_EQ(DeluxeRegex::matchAt(subject, compile("a\\r$", 0x100), 0, 0, 5), 2);
    EXPECT_EQ(DeluxeRegex::matchAt(subject, compile("a.", 0x100), 0, 0, 5), 2);
    EXPECT_EQ(DeluxeRegex::matchAt(subject, compile("a."), 0, 0, 5), -1);
    EXPECT_EQ(DeluxeRegex::matchAt(subject, compile("^b"), 3, 3, 5), 1);
    EXPECT_EQ(subject.state, 1);
}

TEST(DeluxeRegex, SearchOptionsOfTheSubjectGoToTheCallbackMatcher)
{
    WindowedSubject subject("ab");
    subject.searchOptions = RegexOption::NotBeginOfLine;
    EXPECT_EQ(DeluxeRegex::matchAt(subject, compile("^a"), 0, 0, 2), -1);
    EXPECT_EQ(subject.state, 2);
}

TEST(DeluxeRegex, ThreadsMatchOneHandleWithTheirOwnSubjects)
{
    const DeluxeRegexHandle regex = compile("(\\w+)\\s*=\\s*(\\d+)");
    const std::string text = "alpha = 12; beta=7; gamma  =  123456";
    std::vector<std::vector<int64_t>> results(6);
    std::vector<std::thread> threads;
    for (auto& result : results) {
        threads.emplace_back([&] {
            WindowedSubject subject(text);
            for (int round = 0; round < 50; ++round) {
                result.clear();
                for (int64_t at = 0; at < subject.size(); ++at)
                    result.push_back(DeluxeRegex::matchAt(subject, regex, at, at, subject.size()));
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(results[0][0], 10);
    for (const auto& result : results)
        EXPECT_EQ(result, results[0]);
}

TEST(DeluxeRegex, MatchedNamedGroupsListsTheGroupsThatTookPart)
{
    const DeluxeRegexHandle regex = compile("(?<a>x)(?<b>y)?(?<a>z)");
    WindowedSubject subject("xz");
    subject.searchOptions = RegexOption::NotEndOfLine; // keep the region's answer
    ASSERT_EQ(DeluxeRegex::matchAt(subject, regex, 0, 0, 2), 2);
    ASSERT_EQ(subject.state, 2);
    MatchedNamedGroups matched;
    matched.region = subject.region;
    EXPECT_EQ(onigForeachName(regex->onigRegex(), &collectMatchedNamedGroups, &matched), 0);
    ASSERT_EQ(matched.groups.size(), 2u);
    EXPECT_EQ(matched.groups[0].group, 1);
    EXPECT_EQ(matched.groups[0].name, "a");
    EXPECT_EQ(matched.groups[0].begin, 0);
    EXPECT_EQ(matched.groups[0].end, 1);
    EXPECT_EQ(matched.groups[1].group, 3);
    EXPECT_EQ(matched.groups[1].name, "a");
    EXPECT_EQ(matched.groups[1].begin, 1);
}

} // namespace
