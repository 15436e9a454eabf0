// Constructs on which the engine answers like the library version it follows, where the
// system's Oniguruma (the oracle of the generated tests) answers otherwise: each row compiles a
// pattern in one encoding and either expects the compile error or searches a subject and checks
// the match and its first group. Pattern and subject are written in UTF-8 and transcoded.

#include "ShortEncodingNames.h"
#include "PatternMatchSupport.h"

#include "regex/MemorySubject.h"
#include "regex/PatternCompiler.h"
#include "regex/PatternSearch.h"

#include <gtest/gtest.h>

namespace {

constexpr int NoError = 0;

struct ModelCase {
    const char* pattern;
    const CallbackEncoding* encoding;
    int error;           // the compile error expected, or NoError
    const char* subject; // searched from 0 when the pattern compiles
    int64_t begin;       // expected match, in code units of the encoded subject; -1 none
    int64_t end;
    int64_t group1Begin; // -2: the pattern has no group 1 to check
    int64_t group1End;
};

void PrintTo(const ModelCase& c, std::ostream* out)
{
    *out << "/" << c.pattern << "/ in " << c.encoding->name << " on \"" << c.subject << "\"";
}

// UTF-8 text in `encoding`: ASCII-only text as it is in the non-Unicode encodings.
std::string encode(const std::string& text, const CallbackEncoding& encoding)
{
    if (&encoding == utf8 || !encoding.isUnicode())
        return text;
    std::string out;
    const auto* p = reinterpret_cast<const OnigUChar*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const int length = CallbackEncodingUTF8.mbc_enc_len(p);
        const OnigCodePoint code = CallbackEncodingUTF8.mbc_to_code(p, end);
        OnigUChar buffer[ONIGENC_CODE_TO_MBC_MAXLEN];
        const int written = encoding.code_to_mbc(code, buffer);
        out.append(reinterpret_cast<const char*>(buffer), size_t(written));
        p += length;
    }
    return out;
}

class ModelVersion : public ::testing::TestWithParam<ModelCase>
{
};

TEST_P(ModelVersion, CompilesAndMatchesLikeTheLibraryVersion)
{
    const ModelCase& c = GetParam();
    const std::string pattern = encode(c.pattern, *c.encoding);
    PatternFailure failure;
    const auto* begin = reinterpret_cast<const uint8_t*>(pattern.data());
    std::unique_ptr<PatternProgram> program =
        compilePatternProgram(begin, begin + pattern.size(), 0, *c.encoding, regexSyntax, failure);
    if (c.error != NoError) {
        EXPECT_FALSE(program);
        EXPECT_EQ(failure.code, c.error);
        return;
    }
    ASSERT_TRUE(program) << "error " << failure.code;
    const std::string subject = encode(c.subject, *c.encoding);
    const int64_t unit = c.encoding->min_enc_len;
    MemorySubject memory(subject.data(), int64_t(subject.size()));
    ScopedRegion region;
    const int64_t end = int64_t(subject.size());
    const int64_t found = onig_search_cb(&memory, program.get(), end, 0, 0, end, &region);
    if (c.begin < 0) {
        EXPECT_EQ(found, ONIG_MISMATCH);
        return;
    }
    ASSERT_EQ(found, c.begin * unit);
    EXPECT_EQ(region.group(0), std::make_pair(c.begin * unit, c.end * unit));
    if (c.group1Begin != -2) {
        EXPECT_EQ(region.group(1), std::make_pair(c.group1Begin * unit, c.group1End * unit));
    }
}

const ModelCase cases[] = {
    // A negative look-behind nests in a positive one (and the other way round).
    {"(?<=(?<!A)B)C", utf8, NoError, "BBC", 2, 3, -2, 0},
    {"(?<=(?<!A)B)C", utf8, NoError, "ABC", -1, 0, -2, 0},
    {"(?<=(?<!A)B)C", utf16le, NoError, "BBC", 2, 3, -2, 0},
    {"(?<!(?<=A)B)C", utf8, NoError, "ABCBBC", 5, 6, -2, 0},
    // A word boundary may be quantified; it stays zero-width.
    {"a\\b?a", utf8, NoError, "aa", 0, 2, -2, 0},
    {"a\\b?a", latin1, NoError, "aa", 0, 2, -2, 0},
    {"a\\B*b", utf8, NoError, "ab", 0, 2, -2, 0},
    {"(?:\\b)+a", utf8, NoError, " a", 1, 2, -2, 0},
    {"a^?a", utf8, PatternError::TargetOfRepeatOperatorInvalid, "", 0, 0, 0, 0},
    // An empty iteration that only moves an already empty capture fails instead of looping on.
    {"(?:\\1a|())*", utf8, NoError, "a", 0, 1, 0, 0},
    {"(?:\\1a|())*", eucJp, NoError, "a", 0, 1, 0, 0},
    {"(a|)*", utf8, NoError, "aa", 0, 2, 2, 2},
    // A loop whose body is one group around capture-free text ends after an empty iteration
    // without trying again what the iterations before it tried: same answers, linear time.
    {"a(b|)+d", utf8, NoError, "abbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbcd", -1, 0, 0, 0},
    {"(b|)+d", utf8, NoError, "bbd", 0, 3, 2, 2},
    {"(|b)+d", utf8, NoError, "bbd", 0, 3, 2, 2},
    {"(b|)+?d", utf8, NoError, "bbd", 0, 3, 1, 2},
    {"(?:()|a)*b", utf8, NoError, "aab", 0, 3, 0, 0}, // the first iteration's capture stays
    // \X in the big-endian Unicode encodings: a base character with its combining marks.
    {"\\X{5}", utf16be, NoError, "あいab\n", 0, 5, -2, 0},
    {"\\X{5}", utf16le, NoError, "あいab\n", 0, 5, -2, 0},
    {"\\X", utf16be, NoError, "\xE3\x81\xAF\xE3\x82\x9A\n", 0, 2, -2, 0},
    {"\\X", utf32be, NoError, "\xE3\x81\xAF\xE3\x82\x9A\n", 0, 2, -2, 0},
    {"\\X", utf32le, NoError, "ぱ\n", 0, 1, -2, 0},
    // Property names ignore case in every encoding.
    {"\\p{lower}", eucJp, NoError, "Aa", 1, 2, -2, 0},
    {"\\p{WoRd}", shiftJis, NoError, "-a", 1, 2, -2, 0},
    {"\\p{^UPPER}", latin1, NoError, "Aa", 1, 2, -2, 0},
    {"\\p{lower}", utf8, NoError, "Aa", 1, 2, -2, 0},
    {"\\p{Lowr}", eucJp, PatternError::InvalidCharPropertyName, "", 0, 0, 0, 0},
    // A class member beyond the encoding's range.
    {"[\\x{110000}a]", utf16le, NoError, "ba", 1, 2, -2, 0},
    {"[\\x{110000}]", eucJp, PatternError::TooBigWideCharValue, "", 0, 0, 0, 0},
    {"[\\x{110000}]", shiftJis, PatternError::TooBigWideCharValue, "", 0, 0, 0, 0},
    // Conditionals: a number may carry a nest level; the bracketed forms take names only.
    {"(a)(?(1+0)b|c)d", utf8, NoError, "abd", 0, 3, 0, 1},
    {"(a)(?(1+0)b|c)d", shiftJis, NoError, "abd", 0, 3, 0, 1},
    {"(?:aa|())(?('1')aa|bb|cc)a", utf8, PatternError::InvalidGroupName, "", 0, 0, 0, 0},
    {"()(?(<1>)a|b)", utf8, PatternError::InvalidGroupName, "", 0, 0, 0, 0},
    {"(?<n>a)?(?(<n>)b|c)", utf8, NoError, "ab", 0, 2, 0, 1},
    {"(a)(?(1)b|c|d)", utf8, PatternError::InvalidConditionPattern, "", 0, 0, 0, 0},
    // A call back to the start that consumes nothing first never ends, even under {0}.
    {"(\\O|(?=z\\g<2>*))(\\g<0>){0}", utf8, PatternError::NeverEndingRecursion, "", 0, 0, 0, 0},
    {"(\\O|(?=z\\g<2>*))(\\g<0>){0}", utf32le, PatternError::NeverEndingRecursion, "", 0, 0, 0, 0},
    {"(?<a>b\\g<a>?){0}\\g<a>", utf8, NoError, "bb", 0, 2, 0, 2},
};

INSTANTIATE_TEST_SUITE_P(Constructs, ModelVersion, ::testing::ValuesIn(cases));

} // namespace
