// The PCRE2 rendering of patterns: what each construct becomes, what gets no rendering, and
// how far before the match position a rendering reads.
#include "regex/CallbackEncoding.h"
#include "regex/Pcre2.h"
#include "regex/Pcre2Emitter.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

Pcre2Rendering render(const std::string& pattern, RegexOptions options = 0x8100,
                      const CallbackEncoding& encoding = CallbackEncodingASCII)
{
    const auto* begin = reinterpret_cast<const uint8_t*>(pattern.data());
    return renderPcre2(begin, begin + pattern.size(), options, encoding, regexSyntax);
}

TEST(Pcre2Emitter, ConstructsRenderAsBytes)
{
    const struct {
        const char* pattern;
        RegexOptions options;
        const char* rendering;
        uint32_t reach;
    } cases[] = {
        {"ab.c", 0, "ab[^\\x{0a}]c", 0},
        {"a.", 0x8000, "a(?:[^\\x{0a}\\x{0d}]|\\x{0d}(?!\\x{0a}))", 0},
        {"(?m:.)", 0, "(?:[\\x{00}-\\x{ff}])", 0},
        {"^a$", 0, "(?:\\A|(?<=\\x{0a}))a(?=\\x{0a}|\\z)", 1},
        {"a$", 0x8000, "a(?:(?=\\x{0d}\\x{0a}|\\z)|(?<!\\x{0d})(?=\\x{0a}))", 1},
        {"\\Aa\\z", 0, "\\Aa\\z", 1},
        {"a\\Z", 0, "a(?=\\x{0a}?\\z)", 0},
        {"\\h", 0, "[\\x{30}-\\x{39}\\x{41}-\\x{46}\\x{61}-\\x{66}]", 0},
        {"[a-z&&[^aeiou]]", 0,
         "[\\x{62}-\\x{64}\\x{66}-\\x{68}\\x{6a}-\\x{6e}\\x{70}-\\x{74}\\x{76}-\\x{7a}]", 0},
        {"[[:digit:]x]", 0, "[\\x{30}-\\x{39}\\x{78}]", 0},
        {"(?i)aB1", 0, "(?:[\\x{41}\\x{61}][\\x{42}\\x{62}]1)", 0},
        {"(?i:[a-c])", 0, "(?:[\\x{41}-\\x{43}\\x{61}-\\x{63}])", 0},
        {"(a)(?:b)(?<n>c)", 0x100, "(a)b(c)", 0},
        {"(a)(?<n>c)", 0, "(?:a)(c)", 0},
        // One atom is repeated as it stands (PCRE2 optimises that), anything longer in a group.
        {"a*?b+c{2,3}d{,2}e{4}", 0, "a*?b+c{2,3}d{0,2}e{4}", 0},
        {"a++", 0, "(?>a+)", 0},
        {"[ab]+\\.?(?:ab)*", 0, "[\\x{61}-\\x{62}]+\\x{2e}?(?:ab)*", 0},
        {"(?<=ab)c(?<!x)", 0, "(?<=ab)c(?<!x)", 2},
        {"(?=a)(?!b)(?>c)", 0, "(?=a)(?!b)(?>c)", 0},
        {"(a)\\1", 0, "(a)(?:\\g{1})", 0},
        {"(a)(?i:\\1)", 0, "(a)(?:(?i:\\g{1}))", 0},
        {"(a)?(?(1)b|c)", 0, "(?:(a))?(?(1)(?:b)|(?:c))", 0},
        {"a|b|", 0, "(?:a|b|)", 0},
        {"\\Gab", 0, "\\Gab", 0},
        {"a\\Kb", 0, "a\\Kb", 0},
        // Words are PCRE2's own: its boundaries render as they stand.
        {"\\bw\\B", 0, "\\bw\\B", 1},
        {"\\R", 0, "(?>(?:\\x{0d}\\x{0a}|[\\x{0a}-\\x{0d}]))", 0},
        {"\\X", 0, "[\\x{00}-\\x{ff}]", 0},
        {"(?<=(?<=^a)b)c", 0, "(?<=(?<=(?:\\A|(?<=\\x{0a}))a)b)c", 3},
        {"\\x80\\xff", 0, "\\x{80}\\x{ff}", 0},
    };
    for (const auto& c : cases) {
        const Pcre2Rendering r = render(c.pattern, c.options);
        EXPECT_TRUE(r.exact) << c.pattern;
        EXPECT_EQ(r.pattern, c.rendering) << c.pattern;
        EXPECT_EQ(r.lookBehindReach, c.reach) << c.pattern;
        pcre2_real_code_8* code = Pcre2::compile(r.pattern, 0, true, true);
        EXPECT_NE(code, nullptr) << c.pattern;
        pcreCodeDeleter(code);
    }
}

TEST(Pcre2Emitter, WholeWordWrapsThePatternInWordTests)
{
    const Pcre2Rendering r = render("foo", 0x10000);
    ASSERT_TRUE(r.exact);
    const std::string w = "[\\x{30}-\\x{39}\\x{41}-\\x{5a}\\x{5f}\\x{61}-\\x{7a}]";
    EXPECT_EQ(r.pattern, "(?=[\\x{00}-\\x{ff}])(?:(?<!" + w + ")|(?!" + w + "))foo(?<=[\\x{00}-\\x{ff}])(?:(?<!"
                  + w + ")|(?!" + w + "))");
    EXPECT_EQ(r.lookBehindReach, 1u);
}

TEST(Pcre2Emitter, ConstructsWithoutAnExactRenderingGetNone)
{
    const struct {
        const char* pattern;
        RegexOptions options;
    } cases[] = {
        {"(?<n>a)\\g<n>", 0},              // subexpression call
        {"(?<n>a)(?<n>b)\\k<n>", 0},        // several groups under one name
        {"(?<n>a|b\\k<n+0>)", 0},           // back-reference with a level
        {"(a\\1?)", 0},                     // back-reference inside its own group
        {"(a(?(1)b|c))", 0},                // condition inside its own group
        {"a|b\\Kc", 0},                     // \K that backtracking may leave behind
        {"(?:a\\K)*", 0},
        {"(?=a\\K)", 0},
        {"a\\K", 0x20},                     // find-not-empty measures from the match position
        {"(a?)*", 0},                       // an empty loop that captures
        {"a", 0x10},                        // find-longest
        {"a{70000}", 0},                    // beyond PCRE2's repeat counts
    };
    for (const auto& c : cases) {
        const Pcre2Rendering r = render(c.pattern, c.options);
        EXPECT_FALSE(r.exact) << c.pattern;
        EXPECT_TRUE(r.pattern.empty()) << c.pattern;
    }
    EXPECT_FALSE(render("a", 0, CallbackEncodingUTF8).exact);
    EXPECT_FALSE(render("a", 0, CallbackEncodingISO_8859_1).exact);
    EXPECT_FALSE(render("a(", 0).exact);
}

} // namespace

namespace {

Pcre2Rendering renderUtf8(const std::string& pattern, RegexOptions options = 0x8100)
{
    const auto* begin = reinterpret_cast<const uint8_t*>(pattern.data());
    return renderPcre2(begin, begin + pattern.size(), options, CallbackEncodingUTF8, regexSyntax,
                       Pcre2Subjects::ValidUtf8);
}

const std::string Utf8Newline = "[\\x{0a}-\\x{0d}\\x{85}\\x{2028}\\x{2029}]";

TEST(Pcre2EmitterUtf8, ConstructsRenderAsCodePoints)
{
    const std::string nl = Utf8Newline;
    const struct {
        const char* pattern;
        RegexOptions options;
        std::string rendering;
        uint32_t reach;
    } cases[] = {
        {"\xc3\xa9+\xf0\x9d\x94\xb8", 0, "\\x{e9}+\\x{1d538}", 0},
        {"[^a]", 0, "[\\x{00}-\\x{60}\\x{62}-\\x{d7ff}\\x{e000}-\\x{10ffff}]", 0},
        {"[\xc3\xa0-\xc3\xbf&&[^\xc3\xb7]]", 0, "[\\x{e0}-\\x{f6}\\x{f8}-\\x{ff}]", 0},
        // Case variants from the encoding's folds: the Kelvin sign is a k.
        {"(?i)k\xc3\x89", 0, "(?:[\\x{4b}\\x{6b}\\x{212a}][\\x{c9}\\x{e9}])", 0},
        {"(?<=(?i)k)a", 0, "(?<=(?:[\\x{4b}\\x{6b}\\x{212a}]))a", 4},
        // A CR is a line end of its own in UTF-8, with or without CR LF line ends.
        {"a.", 0x8000, "a[^\\x{0a}-\\x{0d}\\x{85}\\x{2028}\\x{2029}]", 0},
        {"(?m:.)", 0, "(?:(?s:.))", 0},
        {"^a$", 0, "(?:\\A|(?<=" + nl + "))a(?=" + nl + "|\\z)", 4},
        {"^a$", 0x8000,
         "(?:\\A|(?<=" + nl + ")(?!(?<=\\x{0d})\\x{0a}))a(?:\\z|(?=[\\x{0b}-\\x{0d}\\x{85}\\x{2028}\\x{2029}])|(?<!\\x{0d})(?=\\x{0a}))",
         4},
        {"a\\Z", 0, "a(?=" + nl + "?\\z)", 0},
        // Look-backs reach four bytes a character.
        {"(?<=ab)c(?<!\xc3\xa9)", 0, "(?<=ab)c(?<!\\x{e9})", 8},
        {"(a)\\1", 0, "(a)(?:\\g{1})", 0},
    };
    for (const auto& c : cases) {
        const Pcre2Rendering r = renderUtf8(c.pattern, c.options | 0x100);
        EXPECT_TRUE(r.exact && r.utf) << c.pattern;
        EXPECT_EQ(r.pattern, c.rendering) << c.pattern;
        EXPECT_EQ(r.lookBehindReach, c.reach) << c.pattern;
        pcre2_real_code_8* code = Pcre2::compile(r.pattern, 0x00080000u /* PCRE2_UTF */, true, true);
        EXPECT_NE(code, nullptr) << c.pattern;
        pcreCodeDeleter(code);
    }
    // \b tests Unicode words: the class holds the accented letters too. Next to a letter only the
    // other side of the boundary needs testing.
    const Pcre2Rendering word = renderUtf8("\\bk");
    EXPECT_EQ(word.lookBehindReach, 4u);
    EXPECT_EQ(word.pattern.compare(0, 4, "(?<!"), 0);
    EXPECT_NE(word.pattern.find("\\x{c0}-\\x{d6}"), std::string::npos);
    EXPECT_EQ(word.pattern.substr(word.pattern.size() - 2), ")k");
}

// Whole words end where word characters of two scripts meet: next to a known first or last
// letter, the characters of its script (and for Latin-1 letters all word characters below 0x100)
// must not continue the word.
TEST(Pcre2EmitterUtf8, WholeWordsTestTheScriptOfTheEdgeLetters)
{
    const Pcre2Rendering latin = renderUtf8("foo", 0x10000);
    ASSERT_TRUE(latin.exact);
    EXPECT_EQ(latin.pattern.compare(0, 4, "(?<!"), 0);
    EXPECT_EQ(latin.pattern.find("\\x{391}"), std::string::npos);  // no Greek
    EXPECT_EQ(latin.lookBehindReach, 4u);
    const Pcre2Rendering han = renderUtf8("\xe6\x97\xa5 x", 0x10000);
    ASSERT_TRUE(han.exact);
    const std::string prefix = han.pattern.substr(0, han.pattern.find(')') + 1);
    const std::string suffix = han.pattern.substr(han.pattern.rfind("(?!"));
    EXPECT_EQ(prefix.find("\\x{61}"), std::string::npos);
    EXPECT_NE(prefix.find("\\x{4e00}"), std::string::npos);
    EXPECT_NE(suffix.find("\\x{61}"), std::string::npos);
    // A first character that is no word character needs no test before it.
    EXPECT_EQ(renderUtf8("-a", 0x10000).pattern.compare(0, 7, "\\x{2d}a"), 0);
}

// Ignoring case, or beginning with a class, a whole word's edge character is one of several,
// which may make words with different neighbours: the Kelvin sign is a K that continues words of
// Latin letters only, an ASCII k any word character below 0x100 as well. Each group of edge
// characters gets its own test; one group keeps the single test.
TEST(Pcre2EmitterUtf8, WholeWordsTestEachGroupOfEdgeCharacters)
{
    const Pcre2Rendering kelvin = renderUtf8("kelvin", 0x10001);
    ASSERT_TRUE(kelvin.exact);
    EXPECT_EQ(kelvin.pattern.compare(0, 6, "(?:(?="), 0) << kelvin.pattern;
    EXPECT_NE(kelvin.pattern.find("\\x{212a}"), std::string::npos);
    EXPECT_EQ(kelvin.lookBehindReach, 4u);
    const Pcre2Rendering upper = renderUtf8("[A-Z]+_SUSPEND", 0x10000);
    ASSERT_TRUE(upper.exact);
    EXPECT_EQ(upper.pattern.compare(0, 4, "(?<!"), 0) << upper.pattern;
    EXPECT_TRUE(renderUtf8("(?:go|über)[a-z]+", 0x10001).exact);
    // Edges that may be empty or are not characters say nothing: no rendering.
    for (const char* pattern : {"a*b", "\\bfoo", ".foo", "foo|"})
        EXPECT_FALSE(renderUtf8(pattern, 0x10000).exact) << pattern;
}

TEST(Pcre2EmitterUtf8, ConstructsWithoutAnExactRenderingGetNone)
{
    const struct {
        const char* pattern;
        RegexOptions options;
    } cases[] = {
        {"(?i)ss", 0},           // sharp s folds to "ss"
        {"(?i)\xc3\x9f", 0},     // and "ss" is what sharp s folds to
        {"(?i)office", 0},       // the ffi ligature
        {"(a)(?i:\\1)", 0},      // PCRE2's own case folds
        {"\\w+", 0x10000},       // a whole word whose first character is not known
        {"\\xc3", 0},            // a literal that is no whole character
        {"(?<n>a)\\g<n>", 0},    // as in US-ASCII
    };
    for (const auto& c : cases)
        EXPECT_FALSE(renderUtf8(c.pattern, c.options).exact) << c.pattern;
    // Callers that hand PCRE2 any bytes get no UTF-8 rendering.
    EXPECT_FALSE(render("a", 0, CallbackEncodingUTF8).exact);
}

// Over subjects of plain ASCII, patterns of UTF-8 render without UTF mode: classes keep what
// lies below 0x80, characters beyond never match, and the word tests are PCRE2's own.
TEST(Pcre2EmitterUtf8, OverAsciiSubjectsClassesKeepTheirAsciiPart)
{
    const struct {
        const char* pattern;
        RegexOptions options;
        const char* rendering;
    } cases[] = {
        {"\\b\\w+ing\\b", 0, "\\b[\\x{30}-\\x{39}\\x{41}-\\x{5a}\\x{5f}\\x{61}-\\x{7a}]+ing\\b"},
        {"a.", 0x8000, "a[^\\x{0a}-\\x{0d}]"},
        {"(?i)k\xc3\x89", 0, "(?:[\\x{4b}\\x{6b}]\\x{ff})"},
        {"^a", 0, "(?:\\A|(?<=[\\x{0a}-\\x{0d}]))a"},
        {"[^a]", 0, "[\\x{00}-\\x{60}\\x{62}-\\x{7f}]"},
        {"\\B.", 0, "\\B[^\\x{0a}-\\x{0d}]"},
    };
    for (const auto& c : cases) {
        const auto* begin = reinterpret_cast<const uint8_t*>(c.pattern);
        const Pcre2Rendering r = renderPcre2(begin, begin + std::strlen(c.pattern), c.options | 0x100,
                                             CallbackEncodingUTF8, regexSyntax, Pcre2Subjects::Ascii);
        EXPECT_TRUE(r.exact) << c.pattern;
        EXPECT_FALSE(r.utf) << c.pattern;
        EXPECT_EQ(r.pattern, c.rendering) << c.pattern;
        pcre2_real_code_8* code = Pcre2::compile(r.pattern, 0, true, true);
        EXPECT_NE(code, nullptr) << c.pattern;
        pcreCodeDeleter(code);
    }
    // What has no exact UTF-8 rendering has none over ASCII either: sharp s folds to "ss".
    const std::string sharp = "(?i)\xc3\x9f";
    const auto* begin = reinterpret_cast<const uint8_t*>(sharp.data());
    EXPECT_FALSE(renderPcre2(begin, begin + sharp.size(), 0x100, CallbackEncodingUTF8, regexSyntax,
                             Pcre2Subjects::Ascii).exact);
}

} // namespace
