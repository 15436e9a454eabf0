// The search over a range of starts: direction and range, the anchors that narrow the starts
// (watched through the bytes the search reads), the .* line skip, empty subjects, every kind of
// candidate finder forwards and backwards, and the region after a failed search.

#include "PatternMatchSupport.h"
#include "RecordingSubject.h"

#include "regex/MemorySubject.h"
#include "regex/PatternMatcher.h"
#include "regex/PatternSearch.h"

#include <gtest/gtest.h>

namespace {

using namespace RegexOption;

// Runs searches whose results can be worked out by hand, and checks both the position found and,
// where the point is to avoid work, how much of the subject was read. This helper covers the plain
// cases by wrapping a string in a MemorySubject with its size as the end. Tests that count reads
// build a RecordingSubject instead and call forget() between searches, so that one search's reads
// don't count for the next. A range below start searches backwards, and -1 means no match.
int64_t search(const OnigRegexHandle& program, const std::string& subject, int64_t start, int64_t range,
               OnigRegion64* region = nullptr)
{
    MemorySubject memory(subject.data(), int64_t(subject.size()));
    return onigSearch(memory, program, int64_t(subject.size()), start, range, region);
}

TEST(PatternSearch, BackwardFindsTheGreatestStartNotAboveStart)
{
    OnigRegexHandle program = compilePattern("a", 0);
    const std::string subject = "a a a";
    EXPECT_EQ(search(program, subject, 5, 0), 4);
    EXPECT_EQ(search(program, subject, 3, 0), 2);
    EXPECT_EQ(search(program, subject, 4, 3), 4);
    EXPECT_EQ(search(program, subject, 3, 3), -1); // range == start tries start alone
    EXPECT_EQ(search(program, subject, 2, 2), 2);
    EXPECT_EQ(search(program, subject, 1, 1), -1);
    // Forwards the range bounds the starts, not the match.
    OnigRegexHandle word = compilePattern("b\\w+", 0);
    // The b at 1 lies below the range of 2, and its match runs on to 4. In the next line b stands
    // at 2, which the range excludes, so forwards the range is an exclusive bound.
    EXPECT_EQ(search(word, "abcd", 0, 2), 1);
    EXPECT_EQ(search(word, "aabcd", 0, 2), -1);
}

TEST(PatternSearch, StartOutsideTheSubjectIsAMismatch)
{
    // An empty pattern matches at any valid position, so -1 can only come from the start itself.
    // Start 2, the end of the subject, is still valid.
    OnigRegexHandle program = compilePattern("", 0);
    EXPECT_EQ(search(program, "ab", 3, 0), -1);
    EXPECT_EQ(search(program, "ab", -1, 2), -1);
    EXPECT_EQ(search(program, "ab", 2, 2), 2);
}

TEST(PatternSearch, EmptySubject)
{
    const struct {
        const char* pattern;
        int64_t expected;
    } cases[] = {{"", 0}, {"x*", 0}, {"$", 0}, {"^$", 0}, {"\\A\\z", 0}, {"a", -1}, {"[ab]", -1}, {"abc", -1}};
    for (const auto& c : cases) {
        OnigRegexHandle program = compilePattern(c.pattern, 0);
        EXPECT_EQ(search(program, "", 0, 0), c.expected) << c.pattern;
        // A range past the end of the subject changes nothing: patterns that can match empty still
        // succeed at 0, and those needing a character still fail.
        EXPECT_EQ(search(program, "", 0, 1), c.expected) << c.pattern;
    }
}

TEST(PatternSearch, DollarAtTheEndOfARangeEndingAtEnd)
{
    // The only match is at 3, which equals the range. An exclusive bound would miss it, so a range
    // that reaches the end also lets the end itself be tried.
    OnigRegexHandle program = compilePattern("$", 0);
    EXPECT_EQ(search(program, "abc", 0, 3), 3);
    EXPECT_EQ(search(program, "abc", 1, 3), 3);
}

TEST(PatternSearch, BeginBufferAnchorAfterZeroMakesNoAttempt)
{
    OnigRegexHandle program = compilePattern("\\Aab", 0);
    // The subject has a second "ab" at 2, so only the anchor can make the search from 2 fail. Zero
    // reads show that it was rejected before any attempt.
    RecordingSubject subject("abab");
    EXPECT_EQ(onigSearch(subject, program, 4, 2, 4, nullptr), -1);
    EXPECT_EQ(subject.reads, 0);
    EXPECT_EQ(onigSearch(subject, program, 4, 0, 4, nullptr), 0);
    // Backwards it may reach 0 only when the range does.
    subject.forget();
    EXPECT_EQ(onigSearch(subject, program, 4, 3, 1, nullptr), -1);
    EXPECT_EQ(subject.reads, 0);
    EXPECT_EQ(onigSearch(subject, program, 4, 3, 0, nullptr), 0);
}

TEST(PatternSearch, EndAnchoredPatternTriesOnlyStartsNearTheEnd)
{
    const std::string text = std::string(100000, 'x') + "abc\n";
    for (const char* pattern : {"a[bc]c\\z", "a[bc]c\\Z", "a[bc]c$\\z"}) {
        OnigRegexHandle program = compilePattern(pattern, 0);
        RecordingSubject subject(text);
        const int64_t end = subject.size();
        const int64_t found = onigSearch(subject, program, end, 0, end, nullptr);
        // Only \Z accepts the line end after "abc". With $\z the $ holds before that line end, but
        // \z then fails at the same position, so both other patterns find nothing.
        EXPECT_EQ(found, std::string(pattern) == "a[bc]c\\Z" ? 100000 : -1) << pattern;
        EXPECT_GE(subject.lowestRead, end - 8) << pattern;
        // Backwards as well.
        subject.forget();
        onigSearch(subject, program, end, end, 0, nullptr);
        EXPECT_GE(subject.lowestRead, end - 8) << pattern;
    }
}

TEST(PatternSearch, BeginPositionPatternTriesOnlyTheStart)
{
    OnigRegexHandle program = compilePattern("\\G[a-z]o", 0);
    RecordingSubject subject(std::string(5000, 'x') + "foo");
    const int64_t end = subject.size();
    // "fo" at 5000 would match if later starts were tried. The anchor ties the match to the given
    // start, where "xx" fails, and the bound on highestRead shows that the search did not scan on.
    EXPECT_EQ(onigSearch(subject, program, end, 10, end, nullptr), -1);
    EXPECT_LE(subject.highestRead, 12);
    EXPECT_EQ(onigSearch(subject, program, end, 5000, end, nullptr), 5000);
    subject.forget();
    EXPECT_EQ(onigSearch(subject, program, end, 4000, 0, nullptr), -1);
    EXPECT_GE(subject.lowestRead, 3999); // the character before start only
}

TEST(PatternSearch, LeadingDotStarTriesLineStartsOnly)
{
    // Every start of a line is tried once; the line itself is read a small number of times,
    // not once per position.
    std::string text;
    // Each line has 200 filler bytes, so an attempt at every position would read about 100 bytes
    // per position on average. The limit of 8 reads per byte below separates that from trying line
    // starts only.
    for (int line = 0; line < 50; ++line)
        text += std::string(200, 'x') + "\n";
    text += "yy foo";
    const int64_t length = int64_t(text.size());
    for (const char* pattern : {".*foo", "(.*)foo", ".*[f]oo"}) {
        OnigRegexHandle program = compilePattern(pattern, CaptureGroup);
        RecordingSubject subject(text);
        ScopedRegion region;
        // The match begins at the last line, "yy foo", six bytes before the end, since .* takes in
        // the "yy " before foo.
        EXPECT_EQ(onigSearch(subject, program, length, 0, length, &region), length - 6) << pattern;
        EXPECT_EQ(region.group(0).second, length) << pattern;
        EXPECT_LT(subject.reads, 8 * length) << pattern;
    }
    // Not when the .* is not what the pattern begins with.
    OnigRegexHandle bounded = compilePattern("\\b.*foo", 0);
    EXPECT_EQ(search(bounded, "x yfoo", 0, 6), 0);
    OnigRegexHandle lookahead = compilePattern("(?=y).*foo", 0);
    // The match starts at 2, in the middle of a line. Skipping to line starts would lose it, so a
    // look-ahead in front must turn the skip off.
    EXPECT_EQ(search(lookahead, "x yfoo", 0, 6), 2);
    // A .* that crosses lines: one attempt forwards; backwards every start still counts.
    OnigRegexHandle dotAll = compilePattern("(?m).*a", 0);
    EXPECT_EQ(search(dotAll, "xax\nb", 0, 5), 0);
    // Starts 3 and 2 have no a at or after them. Start 1 matches with an empty .*, and being
    // greater than 0 it is the backward answer, so backwards the starts can't be cut down to 0.
    EXPECT_EQ(search(dotAll, "xax\nb", 3, 0), 1);
}

struct KindCase {
    const char* pattern;
    RegexOptions options;
    const CallbackEncoding* encoding;
    // The finder the pattern is expected to get. Results alone would look the same with any
    // correct finder, so without this check a row could stop covering its kind unnoticed.
    PatternOptimize kind;
};

class CandidateFinder : public ::testing::TestWithParam<KindCase>
{
};

// Every kind of candidate finder agrees with an attempt at every start, forwards and backwards,
// over a text with matches at the ends, in the middle and next to multi-byte characters.
TEST_P(CandidateFinder, AgreesWithTryingEveryStart)
{
    const KindCase& c = GetParam();
    OnigRegexHandle program = compilePattern(c.pattern, c.options, *c.encoding);
    ASSERT_TRUE(program);
    EXPECT_EQ(program->optimize.kind, c.kind) << c.pattern;
    // Single-byte encodings get the accented letter as one byte. All others, Shift_JIS included,
    // get the two bytes of its UTF-8 form.
    std::string unit = c.encoding->isSingleByte() ? "Hello \xE9t\xE9 world\nhello WORLD hElLo; "
                                                   : "Hello \xC3\xA9t\xC3\xA9 world\nhello WORLD hElLo; ";
    std::string text;
    for (int i = 0; i < 12; ++i)
        text += unit;
    text += "hello";
    MemorySubject memory(text.data(), int64_t(text.size()));
    const int64_t end = int64_t(text.size());
    std::vector<int64_t> matches;
    // Builds the reference list by matching at every character head, and at the end of the text,
    // without the search. Positions inside a multi-byte character are left out because a match may
    // not begin there.
    for (int64_t at = 0; at <= end; ++at) {
        if (at < end && c.encoding->left_adjust_char_head_cb(&memory, 0, at) != at)
            continue;
        if (onig_match_cb(&memory, program.get(), end, at, at, nullptr, 0) >= 0)
            matches.push_back(at);
    }
    ASSERT_FALSE(matches.empty()) << c.pattern;
    for (int64_t start = 0; start <= end; start += 7) {
        // Moves the start back to a character head, as it may fall inside a multi-byte character.
        // The end of the text has no character to adjust to and is used as it is.
        const int64_t start0 = start < end ? c.encoding->left_adjust_char_head_cb(&memory, 0, start) : end;
        int64_t forward = -1;
        int64_t backward = -1;
        // The matches are in ascending order, so the first one not below start0 is the forward
        // answer and the last one not above it the backward answer. Either stays -1 when there is
        // none.
        for (int64_t m : matches) {
            if (m >= start0 && forward < 0)
                forward = m;
            if (m <= start0)
                backward = m;
        }
        EXPECT_EQ(onig_search_cb(&memory, program.get(), end, start0, start0, end, nullptr), forward)
            << c.pattern << " forwards from " << start0;
        EXPECT_EQ(onig_search_cb(&memory, program.get(), end, start0, start0, 0, nullptr), backward)
            << c.pattern << " backwards from " << start0;
    }
}

// The same pattern can get different finders in different encodings: "lo" is ExactSkip in UTF-8
// but Exact in Shift_JIS. There the second byte of a character can equal an ASCII letter, so equal
// bytes may lie across a character boundary, which can't happen in UTF-8. A row whose pattern
// matches nowhere in the test text fails, because the test requires at least one match.
const KindCase kindCases[] = {
    {"lo", 0, &CallbackEncodingUTF8, PatternOptimize::ExactSkip},
    {"l", 0, &CallbackEncodingUTF8, PatternOptimize::Map},
    {"lo", 0, &CallbackEncodingSJIS, PatternOptimize::Exact},
    {"llo", 0, &CallbackEncodingSJIS, PatternOptimize::ExactSkipNotReversible},
    {"o W", 0, &CallbackEncodingSJIS, PatternOptimize::ExactSkipNotReversible},
    {"hello", 0, &CallbackEncodingUTF8, PatternOptimize::ExactSkip},
    {"\xC3\xA9t\xC3\xA9", 0, &CallbackEncodingUTF8, PatternOptimize::ExactSkip},
    {"x?world", 0, &CallbackEncodingUTF8, PatternOptimize::ExactSkip},
    {"\\w{1,3}Lo; ", 0, &CallbackEncodingUTF8, PatternOptimize::ExactSkip},
    {"[hw][eo]", 0, &CallbackEncodingUTF8, PatternOptimize::Map},
    {"[\xC3\xA9w]", 0, &CallbackEncodingUTF8, PatternOptimize::Map},
    {"hello", IgnoreCase, &CallbackEncodingUTF8, PatternOptimize::ExactIgnoreCase},
    {"\xC3\x89T\xC3\x89", IgnoreCase, &CallbackEncodingUTF8, PatternOptimize::ExactIgnoreCase},
    {"^hello", 0, &CallbackEncodingUTF8, PatternOptimize::ExactSkip},
    {"hello$", 0, &CallbackEncodingUTF8, PatternOptimize::ExactSkip},
    {"\xE9t\xE9", 0, &CallbackEncodingISO_8859_1, PatternOptimize::ExactSkip},
    {"WORLD", IgnoreCase, &CallbackEncodingISO_8859_1, PatternOptimize::ExactIgnoreCase},
    {"[lo]", 0, &CallbackEncodingISO_8859_1, PatternOptimize::Map},
    // A leading \b is tested before an attempt is made, next to ASCII and other letters.
    {"\\b\\w+lo\\b", 0, &CallbackEncodingUTF8, PatternOptimize::ExactSkip},
    {"\\b\\w{1,3}lo\\b", 0, &CallbackEncodingUTF8, PatternOptimize::ExactSkip},
    {"\\b\\w+lo\\b", 0, &CallbackEncodingSJIS, PatternOptimize::Exact},
    {"\\b\xC3\xA9t", 0, &CallbackEncodingUTF8, PatternOptimize::ExactSkip},
    {"\\b\xC9T", IgnoreCase, &CallbackEncodingISO_8859_1, PatternOptimize::ExactIgnoreCase},
    {"\\b\\w", 0, &CallbackEncodingUTF8, PatternOptimize::Map},
    {"\\b\\w", 0, &CallbackEncodingSJIS, PatternOptimize::None},
};

// Each row becomes a test of its own, so a new row needs no other change.
INSTANTIATE_TEST_SUITE_P(Kinds, CandidateFinder, ::testing::ValuesIn(kindCases));

TEST(PatternSearch, LongExactStringUsesTheIntSkipTable)
{
    // At 300 bytes the needle is longer than 255, the largest distance an 8-bit entry can hold.
    const std::string needle = std::string(150, 'a') + std::string(150, 'b');
    OnigRegexHandle program = compilePattern(needle, 0);
    ASSERT_FALSE(program->optimize.intSkip.empty());
    // The extra runs create near misses: starts 0 to 999 all begin with 150 a's but meet b too
    // late. The matches are at 1000 and, in a text of 2600 bytes, at 2300, so a search from 1001
    // must go on to the second.
    const std::string text = std::string(1000, 'a') + needle + std::string(1000, 'b') + needle;
    EXPECT_EQ(search(program, text, 0, int64_t(text.size())), 1000);
    EXPECT_EQ(search(program, text, int64_t(text.size()), 0), int64_t(text.size() - needle.size()));
    EXPECT_EQ(search(program, text, 1001, int64_t(text.size())), int64_t(text.size() - needle.size()));
}

TEST(PatternSearch, BackwardSkipTableIsBuiltOnceOnFirstLongBackwardSearch)
{
    OnigRegexHandle program = compilePattern("needle", 0);
    // The needles stand at 0 and 506 in 1012 bytes, which leaves the last search, from 505, only
    // the first one.
    const std::string text = "needle" + std::string(500, '.') + "needle" + std::string(500, '.');
    EXPECT_EQ(search(program, text, 50, 0), 0); // short: the plain comparison
    EXPECT_EQ(program->backwardSkip.load(), nullptr);
    EXPECT_EQ(search(program, text, int64_t(text.size()), 0), 506);
    const int* table = program->backwardSkip.load();
    ASSERT_NE(table, nullptr);
    // An entry tells how far back the needle can move when that byte lies under its first
    // position: the smallest index above 0 where the byte occurs. In "needle" e is at 1 and l at
    // 4, while n occurs only at 0 and so gives the full length, 6.
    EXPECT_EQ(table[uint8_t('e')], 1);
    EXPECT_EQ(table[uint8_t('n')], 6);
    EXPECT_EQ(table[uint8_t('l')], 4);
    EXPECT_EQ(search(program, text, 505, 0), 0);
    // The same pointer shows that the later search reused the table and did not build another.
    EXPECT_EQ(program->backwardSkip.load(), table);
}

TEST(PatternSearch, FailedSearchWithFindNotEmptyClearsTheRegion)
{
    OnigRegexHandle filled = compilePattern("(b)", CaptureGroup);
    OnigRegexHandle program = compilePattern("(x)*", CaptureGroup | FindNotEmpty);
    ScopedRegion region;
    // Fills the region with real positions first, so that anything left over from this match would
    // show after the failed search.
    ASSERT_EQ(search(filled, "abc", 0, 3, &region), 1);
    // In "abc" the pattern can only match empty, which FindNotEmpty rejects at every start. The
    // region still takes this program's size, the whole match and one group, with both set to -1.
    EXPECT_EQ(search(program, "abc", 0, 3, &region), -1);
    EXPECT_EQ(region.num_regs, 2);
    EXPECT_EQ(region.group(0), std::make_pair(int64_t(-1), int64_t(-1)));
    EXPECT_EQ(region.group(1), std::make_pair(int64_t(-1), int64_t(-1)));
}

TEST(PatternSearch, NullHandleIsAMismatch)
{
    MemorySubject memory("a", 1);
    // A handle without a program gives the same -1 as a search that finds nothing, so the result
    // alone doesn't tell the two apart.
    EXPECT_EQ(onigSearch(memory, OnigRegexHandle(), 1, 0, 1, nullptr), -1);
}

} // namespace
