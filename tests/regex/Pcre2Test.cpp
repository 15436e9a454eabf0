// The PCRE2 wrapper: anchoring wrap, partial matching, what a code reveals about itself, its
// first-byte sets and name tables, and per-thread JIT contexts.
#include "regex/Pcre2.h"

// pcre2.h needs the code unit width before it is included. With 8, unsuffixed names such as
// pcre2_code and pcre2_jit_match mean the 8-bit library, so subjects are passed and offsets
// counted in bytes.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace {

using CodeHandle = std::unique_ptr<pcre2_code, decltype(&pcreCodeDeleter)>;

// The handle owns the code. A pattern that PCRE2 refuses gives an empty handle, which a test must
// rule out before it matches with the code.
CodeHandle compiled(const std::string& pattern, uint32_t options, bool wrap, bool partial)
{
    return CodeHandle(Pcre2::compile(pattern, options, wrap, partial), &pcreCodeDeleter);
}

// Runs a JIT match of `code` on `subject` from `offset`; the result code.
int jitMatch(const pcre2_code* code, const std::string& subject, size_t offset,
             Pcre2::JitContext& context, uint32_t options = 0)
{
    // This call skips the checks that pcre2_match makes, so the code must already be JIT-compiled.
    // A positive result is the highest group that matched plus one: 1 means that only the whole
    // match is set. The offsets land in context.matchData.
    return pcre2_jit_match(code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(),
                           offset, options, context.matchData, context.matchContext);
}

// Bit i stands for byte offset + i, so bit 5 of a set with offset 0x30 gives 0x35, the digit '5'.
std::set<int> bytesOf(const FirstByteSet& set)
{
    std::set<int> bytes;
    for (int i = 0; i < set.bits.size(); ++i) {
        if (set.bits.testBit(i))
            bytes.insert(set.offset + i);
    }
    return bytes;
}

// At offset 0 the wrapped pattern meets 'a' and must not move on to the b's. At offset 1 it takes
// both, and the group reads 1 to 3 because offsets count from the start of the subject, not from
// the start offset.
TEST(Pcre2Compile, WrapMatchesOnlyAtTheStartOffset)
{
    const CodeHandle code = compiled("b+", 0, true, false);
    ASSERT_TRUE(code);
    Pcre2::JitContext context(2);
    EXPECT_EQ(jitMatch(code.get(), "abb", 0, context), PCRE2_ERROR_NOMATCH);
    ASSERT_EQ(jitMatch(code.get(), "abb", 1, context), 1);
    EXPECT_EQ(Pcre2::groupBegin(0, &context), 1u);
    EXPECT_EQ(Pcre2::groupEnd(0, &context), 3u);

    // Without the wrap the same call scans forward and finds "bb", so the refusal above comes from
    // the wrap alone.
    const CodeHandle unwrapped = compiled("b+", 0, false, false);
    EXPECT_EQ(jitMatch(unwrapped.get(), "abb", 0, context), 1);
}

TEST(Pcre2Compile, PartialModeReportsMatchesRunningIntoTheEnd)
{
    const CodeHandle code = compiled("abc", 0, true, true);
    ASSERT_TRUE(code);
    Pcre2::JitContext context(1);
    // From offset 1 the subject ends after "ab" while the pattern still wants 'c', which is a
    // partial match. With "xabc" the pattern is complete without looking past the end, so it is a
    // full one.
    EXPECT_EQ(jitMatch(code.get(), "xab", 1, context, PCRE2_PARTIAL_HARD), PCRE2_ERROR_PARTIAL);
    EXPECT_EQ(jitMatch(code.get(), "xabc", 1, context, PCRE2_PARTIAL_HARD), 1);
    // Partial codes are compiled with dot matching a line feed.
    const CodeHandle dot = compiled("a.b", 0, true, true);
    EXPECT_EQ(jitMatch(dot.get(), "a\nb", 0, context, PCRE2_PARTIAL_HARD), 1);
}

// In extended mode a # comment runs to the end of its line, so anything the wrap puts behind the
// pattern on that line would be swallowed by it.
TEST(Pcre2Compile, WrappedPatternEndingInAnExtendedCommentCompiles)
{
    EXPECT_TRUE(compiled("(?x)abc # note", 0, true, false));
    EXPECT_TRUE(compiled("abc # note", PCRE2_EXTENDED, true, true));
    const CodeHandle code = compiled("(?x)a b c # note", 0, true, false);
    ASSERT_TRUE(code);
    Pcre2::JitContext context(1);
    EXPECT_EQ(jitMatch(code.get(), "abc", 0, context), 1);
    // A parenthesis that is really missing stays an error.
    EXPECT_FALSE(compiled("(abc", 0, true, false));
    EXPECT_FALSE(compiled("(abc", 0, false, false));
    EXPECT_FALSE(compiled("a)", 0, true, false));
}

// These are C++ literals, so two backslashes here are one in the pattern. An odd run before the
// letter makes an anchor: three are an escaped backslash followed by \G, while four before the A
// are two escaped backslashes and a plain letter. \b does not count as an anchor here.
TEST(Pcre2Regex, AnchorEscapesCountOnlyUnescapedBackslashes)
{
    const struct {
        const char* pattern;
        bool anchors;
    } cases[] = {
        {"\\Gfoo", true},     {"\\\\Gfoo", false}, {"\\\\\\Gfoo", true}, {"a\\z", true},
        {"a\\Z", true},       {"\\Aa", true},      {"abc", false},       {"\\bword\\b", false},
        {"G\\\\z", false},    {"x\\\\\\\\A", false},
    };
    for (const auto& c : cases) {
        const Pcre2::Regex regex(c.pattern, true, 0);
        EXPECT_EQ(regex.hasAnchorEscapes(), c.anchors) << c.pattern;
    }
}

TEST(Pcre2Regex, ReadsCapturesLookbehindAndMinimumLength)
{
    const Pcre2::Regex groups("(a)(?:b)", true, 0);
    ASSERT_TRUE(groups.code());
    EXPECT_TRUE(groups.hasCaptures());
    // Only the anchor bit is masked out. The other flags must be exactly these three, so a stray
    // extra flag fails as well.
    EXPECT_EQ(groups.flags() & ~Pcre2::Regex::HasAnchorEscapes,
              Pcre2::Regex::HasCaptures | Pcre2::Regex::Wrapped | Pcre2::Regex::Partial);

    const Pcre2::Regex plain("(?:a)bc", false, 0);
    EXPECT_FALSE(plain.hasCaptures());
    EXPECT_EQ(plain.flags() & Pcre2::Regex::Wrapped, 0u);
    EXPECT_EQ(plain.minLength(), 3);
    EXPECT_EQ(plain.maxLookbehind(), 0);

    const Pcre2::Regex behind("(?<=ab)c", true, 0);
    // The lookbehind reaches two characters back but consumes nothing, so only the 'c' counts
    // towards the minimum length.
    EXPECT_EQ(behind.maxLookbehind(), 2);
    EXPECT_EQ(behind.minLength(), 1);

    const Pcre2::Regex refused("(", true, 0);
    EXPECT_EQ(refused.code(), nullptr);
    // -1 keeps "could not be read" apart from 0, which means that the pattern has no lookbehind.
    EXPECT_EQ(refused.maxLookbehind(), -1);
    EXPECT_TRUE(refused.hasCaptures()); // nothing could be read, so it keeps the safe answer
}

TEST(Pcre2FirstBytes, SetsComeFromBitmapsFirstUnitsOrProbing)
{
    const struct {
        const char* pattern;
        uint32_t options;
        std::set<int> bytes; // empty: null set, any byte may begin a match
    } cases[] = {
        {"(?i)a", 0, {'A', 'a'}},
        {"[0-9]x", 0, {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'}},
        {"foo|bar", 0, {'b', 'f'}},
        {"(?:a|b)?c?", 0, {'a', 'b', 'c'}}, // neither bitmap nor first unit: probed
        {"x*", 0, {'x'}},                    // probing refuses the empty match
        {"x*$", 0, {}},                      // an unescaped $ gives up before probing
        {"(?:^|x)y?", 0, {}},
        {"x?\\b", 0, {}},                    // so does an escaped b
        {"x?(?:\\\\b)?", 0, {'\\', 'x'}}, // an escaped backslash escapes nothing
        {"(?<=a)b?", 0, {}},                 // a lookbehind gives up too
        {"^abc", PCRE2_MULTILINE, {'A', 'a'}}, // a letter adds both cases
    };
    for (const auto& c : cases) {
        Pcre2::Regex regex(c.pattern, true, c.options);
        ASSERT_TRUE(regex.code()) << c.pattern;
        const std::unique_ptr<FirstByteSet> set = regex.firstByteSet(c.pattern);
        if (c.bytes.empty()) {
            EXPECT_EQ(set, nullptr) << c.pattern;
            // The checks below dereference the first and last element, which an empty set does not
            // have.
            continue;
        }
        ASSERT_NE(set, nullptr) << c.pattern;
        EXPECT_EQ(bytesOf(*set), c.bytes) << c.pattern;
        EXPECT_EQ(set->offset, *c.bytes.begin()) << c.pattern;
        // The bits run from the lowest to the highest byte, gaps included: 'b' and 'f' need 102 -
        // 98 + 1 = 5 bits, of which three stay clear.
        EXPECT_EQ(set->bits.size(), *c.bytes.rbegin() - *c.bytes.begin() + 1) << c.pattern;
    }
}

TEST(Pcre2FirstBytes, DigitClassIsStoredFromItsLowestByte)
{
    Pcre2::Regex regex("[0-9]x", true, 0);
    const std::unique_ptr<FirstByteSet> set = regex.firstByteSet("[0-9]x");
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->offset, 0x30);
    EXPECT_EQ(set->bits.size(), 10);
    EXPECT_EQ(set->bits.count(true), 10);
    EXPECT_TRUE(set->contains('5'));
    // 'x' is 0x78, which would be bit 72 of a ten-bit array, so contains() has to answer for bytes
    // outside the stored range.
    EXPECT_FALSE(set->contains('x'));

    uint8_t table[256];
    // The table starts out with a value that is neither 0 nor 1, so an entry that firstByteTable
    // leaves unwritten fails the loop below.
    std::memset(table, 7, sizeof table);
    firstByteTable(*set, table);
    for (int byte = 0; byte < 256; ++byte)
        EXPECT_EQ(table[byte], byte >= '0' && byte <= '9' ? 1 : 0) << byte;
}

TEST(Pcre2NameTable, ListsNamedGroupsWithTheirNumbers)
{
    const CodeHandle code = compiled("(?<year>\\d+)-(\\d+)-(?<day>\\d+)", 0, true, true);
    ASSERT_TRUE(code);
    // PCRE2 keeps its name table in alphabetical order, hence "day" before "year". The unnamed
    // group in the middle gets no entry but still uses up number 2.
    const std::vector<std::pair<std::string, int>> expected = {{"day", 3}, {"year", 1}};
    EXPECT_EQ(Pcre2::nameTable(code.get()), expected);
    const CodeHandle unnamed = compiled("(a)", 0, true, true);
    EXPECT_TRUE(Pcre2::nameTable(unnamed.get()).empty());
    EXPECT_TRUE(Pcre2::nameTable(nullptr).empty());
}

TEST(Pcre2JitContext, FreeStandingContextsHoldAtLeastOnePair)
{
    Pcre2::JitContext none(0);
    EXPECT_EQ(none.pairs, 1u);
    ASSERT_NE(none.ovector, nullptr);
    EXPECT_NE(none.jitStack, nullptr);
    EXPECT_NE(none.matchContext, nullptr);
    Pcre2::JitContext five(5);
    EXPECT_EQ(five.pairs, 5u);

    // Out-of-range groups and missing contexts read as unset.
    EXPECT_EQ(Pcre2::groupBegin(0, nullptr), Pcre2::UnsetOffset);
    // Five pairs hold groups 0 to 4, so group 5 is the first one out of range.
    EXPECT_EQ(Pcre2::groupEnd(5, &five), Pcre2::UnsetOffset);
    EXPECT_EQ(Pcre2::groupBegin(-1, &five), Pcre2::UnsetOffset);

    const CodeHandle code = compiled("(a)|(b)", 0, true, false);
    Pcre2::JitContext context(3);
    // The result is 3 because group 2 is the highest that matched, although group 1 is unset. A
    // group below the result code therefore still has to be checked for UnsetOffset.
    ASSERT_EQ(jitMatch(code.get(), "b", 0, context), 3);
    EXPECT_EQ(Pcre2::groupBegin(1, &context), Pcre2::UnsetOffset); // did not take part
    EXPECT_EQ(Pcre2::groupBegin(2, &context), 0u);
    EXPECT_EQ(Pcre2::groupEnd(2, &context), 1u);
}

TEST(Pcre2JitContext, EachThreadMatchesWithItsOwnContext)
{
    Pcre2::Regex regex("(\\d+)-(\\d+)", true, 0);
    ASSERT_TRUE(regex.code());
    Pcre2::JitContext* mine = regex.jitContext();
    EXPECT_EQ(regex.jitContext(), mine);
    EXPECT_GE(mine->pairs, 3u);

    constexpr int Threads = 8;
    std::atomic<int> wrong{0};
    std::atomic<int> shared{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t) {
        // t is copied because the loop goes on changing it. The rest is captured by reference,
        // which holds because the threads are joined before these locals go away.
        threads.emplace_back([&, t] {
            Pcre2::JitContext* context = regex.jitContext();
            if (context == mine)
                ++shared;
            for (int i = 0; i < 2000; ++i) {
                // Thread 3 at i = 17 matches "x3-17" from offset 1: group 2 must begin at 3 and
                // end at 5, the subject's size. Offsets left by a thread with a subject of another
                // length would show up here.
                const std::string subject = "x" + std::to_string(t) + "-" + std::to_string(i);
                const int rc = jitMatch(regex.code(), subject, 1, *context);
                if (rc != 3 || Pcre2::groupEnd(2, context) != subject.size()
                    || Pcre2::groupBegin(2, context) != subject.find('-') + 1
                    || regex.jitContext() != context)
                    ++wrong;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(shared.load(), 0);
    EXPECT_EQ(regex.jitContext(), mine);
}

} // namespace
