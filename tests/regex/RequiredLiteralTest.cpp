// The literal every match of a pattern consumes: what it is for the shapes a search meets, and
// none where a match could do without it, cross a line, or hang on where the search started.
#include "regex/CallbackEncoding.h"
#include "regex/OnigCompile.h"
#include "regex/PatternProgram.h"
#include "regex/RegexSyntax.h"
#include "regex/RequiredLiteral.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct Case
{
    const char* pattern;
    RegexOptions options;
    const char* literal; // "" for none
    bool ignoreCase;
};

RequiredLiteral literalOf(const char* pattern, RegexOptions options, const CallbackEncoding* encoding,
                          const RegexSyntax* syntax = &regexSyntax)
{
    std::string error;
    const auto* begin = reinterpret_cast<const uint8_t*>(pattern);
    const OnigRegexHandle program =
        makeOnigRegex(begin, begin + std::strlen(pattern), options | RegexOption::CaptureGroup, encoding, syntax, error);
    EXPECT_NE(program, nullptr) << pattern << ": " << error;
    return program ? requiredLiteral(*program) : RequiredLiteral();
}

} // namespace

TEST(RequiredLiteral, IsTheLongestStretchEveryMatchConsumes)
{
    const Case cases[] = {
        {"[A-Z]+_SUSPEND", 0, "_SUSPEND", false},
        {"[A-Z]+_SUSPEND", RegexOption::WholeWord, "_SUSPEND", false},
        {"DEFAULT_TIMEOUT_MS", 0, "DEFAULT_TIMEOUT_MS", false},
        {"colou?r_value", 0, "r_value", false},
        {"(?:alpha|beta)_gamma\\d+", 0, "_gamma", false},
        {"(ab){2,}xyz(cd)?", 0, "xyz", false},
        {"(?<=prefix)needle", 0, "needle", false},
        {"needle(?=suffix_longer)", 0, "needle", false},
        {"(?<!no)body(?!tail_is_long)", 0, "body", false},
        {"\\bword_one\\b", 0, "word_one", false},
        {"^[ \\t]*return_value;$", 0, "return_value;", false},
        {"(ne)edle\\1", 0, "edle", false},
        {"(?i:UPPER_case)", 0, "UPPER_ca", true},
        // Ignoring case: no k or s (Kelvin sign, long s), no ligature pair, nothing beside a
        // letter another character folds to several of.
        {"default_timeout_ms", RegexOption::IgnoreCase, "default_timeout_m", true},
        {"[A-Z]+_SUSPEND", RegexOption::IgnoreCase, "PEND", true},
        {"final_offset", RegexOption::IgnoreCase, "nal_o", true},
        {"caf\xC3\xA9_bar_baz", RegexOption::IgnoreCase, "_bar_baz", true},
        // None.
        {"alpha|beta_gamma", 0, "", false},
        {"(?:optional_part)?x", 0, "x", false},
        {"(?=lookahead_only)", 0, "", false},
        {"needle\\s+haystack", 0, "", false},   // \s consumes a line feed
        {"^\\s*return_value;", 0, "", false},
        {"needle[^x]haystack", 0, "", false},   // so does a negated class
        {"(?m:needle.haystack)", 0, "", false}, // and a dot that matches line ends
        {"needle\\nhaystack", 0, "", false},
        {"\\Gneedle_text", 0, "", false},
        {"prefix\\Kneedle", 0, "", false},
    };
    for (const Case& c : cases) {
        const RequiredLiteral literal = literalOf(c.pattern, c.options, &CallbackEncodingUTF8);
        EXPECT_EQ(literal.bytes, c.literal) << c.pattern;
        if (!literal.empty()) {
            EXPECT_EQ(literal.ignoreCase, c.ignoreCase) << c.pattern;
        }
    }
}

TEST(RequiredLiteral, LiteralSyntaxGivesTheWholeTextAndOtherEncodingsGiveNone)
{
    EXPECT_EQ(literalOf("a.b*c[d]", 0, &CallbackEncodingUTF8, &literalSyntax).bytes, "a.b*c[d]");
    EXPECT_EQ(literalOf("needle_text", 0, &CallbackEncodingASCII).bytes, "needle_text");
    EXPECT_TRUE(literalOf("needle_text", 0, &CallbackEncodingUTF16_LE).empty());
}
