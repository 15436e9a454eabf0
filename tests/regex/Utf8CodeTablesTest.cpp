#include "regex/Utf8CodeTables.h"

#include "regex/CallbackEncoding.h"
#include "regex/UnicodeScript.h"

#include <gtest/gtest.h>

#include <map>

namespace {

constexpr CodePoint LastScalar = 0x10FFFF;

// The tables are built from ranges; these are the same sets asked of the library and of the
// script look-up one code point at a time, as the matcher asks them.

TEST(Utf8CodeTables, WordCodesAreTheLibrarysWordTypeAtEveryCodePoint)
{
    const OnigEncoding library = CallbackEncodingUTF8.library;
    CodeSet expected = asciiWordCodes();
    for (CodePoint code = 0x80; code <= LastScalar; ++code) {
        if ((code < 0xD800 || code > 0xDFFF) && library->is_code_ctype(code, ONIGENC_CTYPE_WORD) != 0)
            expected.add(code);
    }
    EXPECT_EQ(utf8WordCodes().ranges(), expected.ranges());
}

TEST(Utf8CodeTables, ScriptCodesAndRunsAgreeWithTheScriptOfEveryCodePoint)
{
    std::map<int, CodeSet> expected;
    for (CodePoint code = 0; code <= LastScalar; ++code)
        expected[onigenc_unicode_script_of(code)].add(code);
    ASSERT_GT(expected.size(), 50u);
    for (const auto& [script, codes] : expected)
        EXPECT_EQ(utf8ScriptCodes(script).ranges(), codes.ranges()) << "script " << script;
    EXPECT_TRUE(utf8ScriptCodes(500).empty());

    // The runs cover every code point once, in order.
    CodePoint next = 0;
    for (const UnicodeScriptRun& run : unicodeScriptRuns()) {
        ASSERT_EQ(run.from, next);
        ASSERT_LE(run.from, run.to);
        next = run.to + 1;
    }
    EXPECT_EQ(next, LastScalar + 1);
}

} // namespace
