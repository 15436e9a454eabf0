// The anchored match: line and buffer anchors with the system's own line rules (the empty last
// line, CR LF as one terminator, Unicode line separators), the whole-word option, the library
// features the differential test leaves out (calls, nest-level back-references, capture
// history, find-longest and find-not-empty), the match-stack ceiling and concurrent use.

#include "ShortEncodingNames.h"
#include "PatternMatchSupport.h"

#include "regex/MatchStack.h"
#include "regex/MemorySubject.h"
#include "regex/PatternCompiler.h"
#include "regex/PatternMatcher.h"
#include "regex/PatternSearch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using namespace RegexOption;

struct AnchoredCase {
    const char* pattern;
    RegexOptions options;
    const CallbackEncoding* encoding;
    const char* subject;
    int64_t at;
    RegexOptions searchOptions;
    int64_t expected; // match length from `at`, or -1
};

void PrintTo(const AnchoredCase& c, std::ostream* out)
{
    *out << "/" << c.pattern << "/ at " << c.at << " in " << c.encoding->name;
}

class AnchoredMatch : public ::testing::TestWithParam<AnchoredCase>
{
};

TEST_P(AnchoredMatch, LengthFromThePosition)
{
    const AnchoredCase& c = GetParam();
    OnigRegexHandle program = compilePattern(c.pattern, c.options, *c.encoding);
    ASSERT_TRUE(program);
    const std::string subject = c.subject;
    MemorySubject memory(subject.data(), int64_t(subject.size()));
    EXPECT_EQ(onig_match_cb(&memory, program.get(), int64_t(subject.size()), c.at, c.at, nullptr, c.searchOptions),
              c.expected);
}


const AnchoredCase lineCases[] = {
    // The empty last line after a final LF has a line start.
    {"^", 0, utf8, "a\n", 2, 0, 0},
    {"^$", 0, utf8, "a\n", 2, 0, 0},
    {"^", 0, utf8, "a\nb", 1, 0, -1},
    // NOTBOL and NOTEOL concern the subject's ends only.
    {"^", 0, utf8, "ab", 0, NotBeginOfLine, -1},
    {"^b", 0, utf8, "a\nb", 2, NotBeginOfLine, 1},
    {"$", 0, utf8, "ab", 2, NotEndOfLine, -1},
    {"$", 0, utf8, "a\nb", 1, NotEndOfLine, 0},
    {"\\Z", 0, utf8, "ab", 2, NotEndOfLine, -1},
    {"\\z", 0, utf8, "ab", 2, NotEndOfLine, 0},
    // A CR LF pair is one terminator: lines end before the CR and begin after the LF.
    {"$", NewlineCrLf, utf8, "a\r\nb", 1, 0, 0},
    {"$", NewlineCrLf, utf8, "a\r\nb", 2, 0, -1},
    {"^", NewlineCrLf, utf8, "a\r\nb", 3, 0, 0},
    {"^", NewlineCrLf, utf8, "a\r\nb", 2, 0, -1},
    {".", NewlineCrLf, utf8, "\r\n", 0, 0, -1},
    {".", NewlineCrLf, utf8, "\r\n", 1, 0, -1},
    {"$", NewlineCrLf, latin1, "a\r\nb", 1, 0, 0},
    {"$", NewlineCrLf, latin1, "a\r\nb", 2, 0, -1},
    {"^", NewlineCrLf, latin1, "a\r\nb", 3, 0, 0},
    {".", NewlineCrLf, latin1, "\rb", 0, 0, 1}, // a lone CR is an ordinary character here
    {"a\\Z", NewlineCrLf, latin1, "a\r\n", 0, 0, 1},
    {"^", NewlineCrLf, utf8, "\r\n", 2, 0, 0},
    // Without the option, CR ends a line in the Unicode encodings only.
    {"$", 0, utf8, "a\r\nb", 1, 0, 0},
    {"$", 0, utf8, "a\r\nb", 2, 0, 0},
    {"^", 0, utf8, "a\r\nb", 2, 0, 0},
    {"$", 0, latin1, "a\r\nb", 1, 0, -1},
    {"$", 0, latin1, "a\r\nb", 2, 0, 0},
    {"a\\Z", 0, latin1, "a\r\n", 0, 0, -1},
    // U+2028 ends a line in UTF-8; the same bytes are three characters elsewhere.
    {"$", 0, utf8, "a\xE2\x80\xA8" "b", 1, 0, 0},
    {"^", 0, utf8, "a\xE2\x80\xA8" "b", 4, 0, 0},
    {".", 0, utf8, "\xE2\x80\xA8", 0, 0, -1},
    {"$", 0, latin1, "a\xE2\x80\xA8" "b", 1, 0, -1},
    {"^", 0, latin1, "a\xE2\x80\xA8" "b", 4, 0, -1},
    {"$", 0, shiftJis, "a\x0D" "b", 1, 0, -1},
    {"$", 0, shiftJis, "a\x0A" "b", 1, 0, 0},
    // Look-behind at 0 sees no previous character; \G holds at gpos only.
    {"(?<!\\n)a", 0, utf8, "a", 0, 0, 1},
    {"(?<=.)a", 0, utf8, "a", 0, 0, -1},
    {"(?<=\xC3\xA9)a", 0, utf8, "\xC3\xA9" "a", 2, 0, 1},
    {"\\Ga", 0, utf8, "aa", 1, 0, 1},
    // A character cut by the end of the subject is its lead byte alone, as every reader of the
    // text steps over it.
    {".", 0, utf8, "\xE6\xBC", 0, 0, 1},
    {"[^a]", 0, utf8, "\xE6\xBC", 0, 0, 1},
};

INSTANTIATE_TEST_SUITE_P(LineRules, AnchoredMatch, ::testing::ValuesIn(lineCases));

const AnchoredCase libraryCases[] = {
    {"(?>a+)a", 0, utf8, "aaa", 0, 0, -1},
    {"a++a", 0, utf8, "aaa", 0, 0, -1},
    {"a+a", 0, utf8, "aaa", 0, 0, 3},
    {"a{2,3}?", 0, utf8, "aaaa", 0, 0, 2},
    {"(?:ab){3,100}", 0, utf8, "abababababx", 0, 0, 10},
    {"(?:ab){3,100}?", 0, utf8, "abababababx", 0, 0, 6},
    {"(?:a|b){7}c", 0, utf8, "abababac", 0, 0, 8},
    {"(?i)(a)\\1", 0, utf8, "aA", 0, 0, 2},
    {"(?i)stra\xC3\x9F" "e", 0, utf8, "STRASSE", 0, 0, 7},
    {"(?<n>a)(?<n>b)\\k<n>", 0, utf8, "aba", 0, 0, 3}, // the later group first, then the earlier
    {"(a)?(?(1)b|c)", 0, utf8, "ab", 0, 0, 2},
    {"(a)?(?(1)b|c)", 0, utf8, "c", 0, 0, 1},
    {"(a)?(?(1)b|c)", 0, utf8, "ac", 0, 0, -1},
    // Balanced parentheses through a recursive call; palindromes through a nest-level reference.
    {"\\A(?<p>\\((?:[^()]|\\g<p>)*\\))\\z", 0, utf8, "(a(b)(c(d)))", 0, 0, 12},
    {"\\A(?<p>\\((?:[^()]|\\g<p>)*\\))\\z", 0, utf8, "(a(b)(c(d))", 0, 0, -1},
    {"\\A(?<a>|.|(?:(?<b>.)\\g<a>\\k<b+0>))\\z", 0, utf8, "abcba", 0, 0, 5},
    {"\\A(?<a>|.|(?:(?<b>.)\\g<a>\\k<b+0>))\\z", 0, utf8, "abcbb", 0, 0, -1},
    {"(?<e>\\g<s>[^<]*\\g<t>){0}(?<s><\\g<n>>){0}(?<n>[a-z]+){0}(?<t></\\k<n+1>>){0}\\g<e>", 0, utf8,
     "<foo>x</foo>", 0, 0, 12},
    {"(?<e>\\g<s>[^<]*\\g<t>){0}(?<s><\\g<n>>){0}(?<n>[a-z]+){0}(?<t></\\k<n+1>>){0}\\g<e>", 0, utf8,
     "<foo>x</bar>", 0, 0, -1},
    // Loops stop after an iteration that consumed nothing and changed no group.
    {"(?:a*)*b", 0, utf8, "aab", 0, 0, 3},
    {"(a|)*", 0, utf8, "aa", 0, 0, 2},
    {"(?:a|()){2,}b", 0, utf8, "aab", 0, 0, 3},
    // Counted repeats nest and recurse.
    {"(?:(?:ab){2,80}c){2,80}d", 0, utf8, "ababcabababcd", 0, 0, 13},
    {"(?<r>a(?:b{2,90}\\g<r>?)?c)", 0, utf8, "abbabbbaccc", 0, 0, 11},
};

INSTANTIATE_TEST_SUITE_P(LibraryFeatures, AnchoredMatch, ::testing::ValuesIn(libraryCases));

struct WholeWordCase {
    const char* pattern;
    const char* subject;
    int64_t expected; // start of the first whole-word match, or -1
};

class WholeWordSearch : public ::testing::TestWithParam<WholeWordCase>
{
};

TEST_P(WholeWordSearch, FirstMatchStart)
{
    const WholeWordCase& c = GetParam();
    OnigRegexHandle program = compilePattern(c.pattern, WholeWord | CaptureGroup | NewlineCrLf);
    ASSERT_TRUE(program);
    const std::string subject = c.subject;
    MemorySubject memory(subject.data(), int64_t(subject.size()));
    EXPECT_EQ(onigSearch(memory, program, int64_t(subject.size()), 0, int64_t(subject.size()), nullptr), c.expected)
        << c.pattern << " in " << c.subject;
}

const WholeWordCase wholeWordCases[] = {
    {"foo", "(foo)", 1},
    {"foo", "x foo", 2},
    {"foo", "\xE6\xBC\xA2" "foo", 3}, // Han then Latin: two words
    {"foo", "foobar", -1},
    {"foo", "foo1", -1}, // ASCII letters and digits are one word
    {"foo", "_foo", -1},
    {"foo", "foobar foo", 7},
    {"\\(x", "(x)", 0}, // the match may begin before a non-word character at 0
    {"a?", "!", -1},    // no whole-word match ends at 0
    {"\xC3\xA9", "a\xC3\xA9", -1}, // both at most 0xFF: one word
    {"\xC3\xA9", "\xE6\xBC\xA2\xC3\xA9", 3},
    {"\xE3\x82\xA2", "\xE3\x81\x82\xE3\x82\xA2", 3}, // Hiragana then Katakana
    {"\xE3\x82\xA2", "\xE3\x82\xA2\xE3\x82\xA4", -1},
};

INSTANTIATE_TEST_SUITE_P(Scripts, WholeWordSearch, ::testing::ValuesIn(wholeWordCases));

// ASCII text as UTF-16LE; "~" stands for U+2028.
std::string utf16(const std::string& ascii)
{
    std::string wide;
    for (char c : ascii) {
        if (c == '~')
            wide += std::string("\x28\x20", 2);
        else
            wide += std::string(1, c) + std::string(1, '\0');
    }
    return wide;
}

TEST(PatternMatcher, WideEncodingReadsWholeUnits)
{
    const struct {
        const char* pattern;
        const char* subject;
        int64_t at;
        int64_t expected;
    } cases[] = {
        {"$", "a~b", 2, 0},   {"^b", "a~b", 4, 2}, {".", "a~b", 2, -1}, {"[^a]", "a~b", 2, 2},
        {"a\\Z", "a\n", 0, 2}, {"(?i)B", "ab", 2, 2}, {"(?<=a)b", "ab", 2, 2}, {"\\bb", "a b", 4, 2},
    };
    for (const auto& c : cases) {
        OnigRegexHandle program = compilePattern(utf16(c.pattern), 0, CallbackEncodingUTF16_LE);
        ASSERT_TRUE(program) << c.pattern;
        const std::string subject = utf16(c.subject);
        MemorySubject memory(subject.data(), int64_t(subject.size()));
        EXPECT_EQ(onig_match_cb(&memory, program.get(), int64_t(subject.size()), c.at, c.at, nullptr, 0), c.expected)
            << c.pattern << " at " << c.at;
    }
    // The search steps by whole units.
    OnigRegexHandle program = compilePattern(utf16("b"), 0, CallbackEncodingUTF16_LE);
    const std::string subject = utf16("abab");
    MemorySubject memory(subject.data(), int64_t(subject.size()));
    EXPECT_EQ(onigSearch(memory, program, 8, 0, 8, nullptr), 2);
    EXPECT_EQ(onigSearch(memory, program, 8, 8, 0, nullptr), 6);
    EXPECT_EQ(onigSearch(memory, program, 8, 4, 8, nullptr), 6);
}

TEST(PatternMatcher, RegionHoldsGroupsAndTheKeepPosition)
{
    OnigRegexHandle program = compilePattern("(a)(x)?b\\K(c)", CaptureGroup);
    const std::string subject = "zabc";
    MemorySubject memory(subject.data(), 4);
    ScopedRegion region;
    EXPECT_EQ(onig_match_cb(&memory, program.get(), 4, 1, 1, &region, 0), 3);
    ASSERT_EQ(region.num_regs, 4);
    EXPECT_EQ(region.group(0), std::make_pair(int64_t(3), int64_t(4)));
    EXPECT_EQ(region.group(1), std::make_pair(int64_t(1), int64_t(2)));
    EXPECT_EQ(region.group(2), std::make_pair(int64_t(-1), int64_t(-1)));
    EXPECT_EQ(region.group(3), std::make_pair(int64_t(3), int64_t(4)));
    // A failed match clears the groups of the one before.
    EXPECT_EQ(onig_match_cb(&memory, program.get(), 4, 0, 0, &region, 0), -1);
    EXPECT_EQ(region.group(1), std::make_pair(int64_t(-1), int64_t(-1)));
    // POSIX_REGION leaves the region alone.
    EXPECT_EQ(onig_match_cb(&memory, program.get(), 4, 1, 1, &region, PosixRegion), 3);
    EXPECT_EQ(region.group(1), std::make_pair(int64_t(-1), int64_t(-1)));
}

TEST(PatternMatcher, ManyGroupsReportEveryPosition)
{
    std::string pattern;
    for (int i = 0; i < 60; ++i)
        pattern += "(a)";
    OnigRegexHandle program = compilePattern(pattern + "|x", CaptureGroup);
    const std::string subject = "x" + std::string(60, 'a');
    MemorySubject memory(subject.data(), int64_t(subject.size()));
    ScopedRegion region;
    ASSERT_EQ(onigSearch(memory, program, int64_t(subject.size()), 1, int64_t(subject.size()), &region), 1);
    ASSERT_EQ(region.num_regs, 61);
    for (int i = 1; i <= 60; ++i)
        EXPECT_EQ(region.group(i), std::make_pair(int64_t(i), int64_t(i + 1))) << i;
    EXPECT_EQ(onigSearch(memory, program, int64_t(subject.size()), 0, 1, &region), 0);
    EXPECT_EQ(region.group(60), std::make_pair(int64_t(-1), int64_t(-1)));
}

TEST(PatternMatcher, KeepIsUndoneByBacktracking)
{
    // \K in a branch that failed does not move the start of the match found by the other.
    OnigRegexHandle program = compilePattern("a(?:b\\Kx|bc)", 0);
    const std::string subject = "abc";
    MemorySubject memory(subject.data(), 3);
    ScopedRegion region;
    EXPECT_EQ(onig_match_cb(&memory, program.get(), 3, 0, 0, &region, 0), 3);
    EXPECT_EQ(region.group(0), std::make_pair(int64_t(0), int64_t(3)));
}

TEST(PatternMatcher, RecursiveGroupReportsItsOutermostLevel)
{
    OnigRegexHandle program = compilePattern("\\A(?<a>|.|(?:(?<b>.)\\g<a>\\k<b+0>))\\z", 0);
    const std::string subject = "abcba";
    MemorySubject memory(subject.data(), 5);
    ScopedRegion region;
    ASSERT_EQ(onig_match_cb(&memory, program.get(), 5, 0, 0, &region, 0), 5);
    EXPECT_EQ(region.group(1), std::make_pair(int64_t(0), int64_t(5)));
    EXPECT_EQ(region.group(2), std::make_pair(int64_t(1), int64_t(2))); // set last at level 1
}

TEST(PatternMatcher, CaptureHistoryRecordsEveryIteration)
{
    PatternFailure failure;
    const std::string pattern = "((a)b)+";
    const auto* begin = reinterpret_cast<const uint8_t*>(pattern.data());
    std::unique_ptr<PatternProgram> program =
        compilePatternProgram(begin, begin + pattern.size(), 0, CallbackEncodingUTF8, regexSyntax, failure);
    ASSERT_TRUE(program);
    program->captureHistory = (1u << 1) | (1u << 2);
    const std::string subject = "xababab";
    MemorySubject memory(subject.data(), int64_t(subject.size()));
    ScopedRegion region;
    ASSERT_EQ(onig_match_cb(&memory, program.get(), 7, 1, 1, &region, 0), 6);
    const OnigCaptureTreeNode64* root = region.history_root;
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->group, 0);
    EXPECT_EQ(root->beg, 1);
    EXPECT_EQ(root->end, 7);
    ASSERT_EQ(root->num_childs, 3);
    for (int i = 0; i < 3; ++i) {
        const OnigCaptureTreeNode64* child = root->childs[i];
        EXPECT_EQ(child->group, 1);
        EXPECT_EQ(child->beg, 1 + 2 * i);
        EXPECT_EQ(child->end, 3 + 2 * i);
        ASSERT_EQ(child->num_childs, 1);
        EXPECT_EQ(child->childs[0]->group, 2);
        EXPECT_EQ(child->childs[0]->beg, 1 + 2 * i);
        EXPECT_EQ(child->childs[0]->end, 2 + 2 * i);
    }
}

TEST(PatternMatcher, FindLongestKeepsTheLongestAlternative)
{
    OnigRegexHandle program = compilePattern("a|abc|ab", FindLongest);
    const std::string subject = "abcd";
    MemorySubject memory(subject.data(), 4);
    ScopedRegion region;
    EXPECT_EQ(onig_match_cb(&memory, program.get(), 4, 0, 0, &region, 0), 3);
    EXPECT_EQ(region.group(0), std::make_pair(int64_t(0), int64_t(3)));
    // The search keeps the longest match over all starts, the first of equal ones.
    OnigRegexHandle words = compilePattern("ab|abcd|b", FindLongest);
    const std::string text = "ab abcd abcd";
    MemorySubject memoryText(text.data(), int64_t(text.size()));
    EXPECT_EQ(onig_search_cb(&memoryText, words.get(), int64_t(text.size()), 0, 0, int64_t(text.size()), &region), 3);
    EXPECT_EQ(region.group(0), std::make_pair(int64_t(3), int64_t(7)));
}

TEST(PatternMatcher, FindNotEmptyRefusesEmptyMatches)
{
    OnigRegexHandle program = compilePattern("a*", FindNotEmpty);
    const std::string subject = "baa";
    MemorySubject memory(subject.data(), 3);
    ScopedRegion region;
    EXPECT_EQ(onig_match_cb(&memory, program.get(), 3, 0, 0, &region, 0), -1);
    EXPECT_EQ(onig_match_cb(&memory, program.get(), 3, 1, 1, &region, 0), 2);
    EXPECT_EQ(onig_search_cb(&memory, program.get(), 3, 0, 0, 3, &region), 1);
    EXPECT_EQ(region.group(0), std::make_pair(int64_t(1), int64_t(3)));
    // Backtracking goes on past the empty match: the lazy loop takes one character.
    OnigRegexHandle lazy = compilePattern("a*?", FindNotEmpty);
    EXPECT_EQ(onig_match_cb(&memory, lazy.get(), 3, 1, 1, &region, 0), 1);
}

TEST(PatternMatcher, UnknownInstructionIsAnError)
{
    PatternProgram program;
    program.encoding = &CallbackEncodingUTF8;
    program.code = {999u};
    const std::string subject = "a";
    MemorySubject memory(subject.data(), 1);
    EXPECT_EQ(onig_match_cb(&memory, &program, 1, 0, 0, nullptr, 0), ONIGERR_UNDEFINED_BYTECODE);
}

class MatchStackCeiling : public ::testing::Test
{
protected:
    void TearDown() override { setMatchStackLimit(0); }
};

TEST_F(MatchStackCeiling, DefaultIsAQuarterOfMemoryAtMostFourGiB)
{
    EXPECT_GT(matchStackLimit(), 0);
    EXPECT_LE(matchStackLimit(), int64_t(4) << 30);
    setMatchStackLimit(12345);
    EXPECT_EQ(matchStackLimit(), 12345);
    setMatchStackLimit(0);
    EXPECT_LE(matchStackLimit(), int64_t(4) << 30);
}

TEST_F(MatchStackCeiling, PathologicalPatternStopsWithTheLimitError)
{
    // Every character leaves two ways back: the stack grows with the subject.
    OnigRegexHandle program = compilePattern("(?:a|b)*c", 0);
    std::string subject;
    for (int i = 0; i < 200000; ++i)
        subject += i % 2 ? 'a' : 'b';
    MemorySubject memory(subject.data(), int64_t(subject.size()));
    setMatchStackLimit(256 << 10);
    EXPECT_EQ(onig_match_cb(&memory, program.get(), int64_t(subject.size()), 0, 0, nullptr, 0),
              ONIGERR_MATCH_STACK_LIMIT_OVER);
    EXPECT_EQ(onigSearch(memory, program, int64_t(subject.size()), 0, int64_t(subject.size()), nullptr),
              ONIGERR_MATCH_STACK_LIMIT_OVER);
    // With room enough the same match simply fails.
    setMatchStackLimit(0);
    EXPECT_EQ(onig_match_cb(&memory, program.get(), int64_t(subject.size()), 0, 0, nullptr, 0), -1);
}

TEST(PatternMatcher, ThreadsShareOneCompiledPattern)
{
    // Backward searches of an exact string over more than 100 bytes also race to build the
    // backward skip table.
    OnigRegexHandle program = compilePattern("(\\w+)@(needle)", CaptureGroup);
    std::string subject;
    for (int i = 0; i < 400; ++i)
        subject += "word" + std::to_string(i) + (i % 50 == 7 ? "@needle " : " ");
    const int64_t end = int64_t(subject.size());
    const int64_t first = int64_t(subject.find("word7@"));
    const int64_t last = int64_t(subject.rfind("@needle")) - 1; // the greatest start: one word character
    const int64_t lastNeedle = int64_t(subject.rfind("needle"));
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            MemorySubject memory(subject.data(), end);
            ScopedRegion region;
            for (int round = 0; round < 50; ++round) {
                if (onig_search_cb(&memory, program.get(), end, 0, 0, end, &region) != first)
                    ++wrong;
                if (onig_search_cb(&memory, program.get(), end, end, end, 0, &region) != last
                    || region.group(2).first != lastNeedle)
                    ++wrong;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_NE(program->backwardSkip.load(), nullptr);
}

} // namespace
