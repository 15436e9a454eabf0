// The pattern table: what the compiler accepts, the error it reports otherwise, and the
// captures and names an accepted pattern has.

#include "regex/CallbackEncoding.h"
#include "regex/OnigCompile.h"
#include "regex/PatternCompiler.h"
#include "regex/PatternError.h"
#include "regex/RegexLibrary.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Compiles a table of UTF-8 patterns with compilePatternProgram and checks, row by row, either the
// failure code or the capture count and name list of the program. A row with a non-zero error ends
// after the code check, so its last two columns are not read. For an accepted row the names are
// flattened by describeNames into one string and compared as text. A second, smaller test follows
// failures one step further, to the message patternErrorText builds from them.
struct PatternCase {
    // Pattern text measured with strlen, so a row cannot contain a NUL byte; the escape \0 is
    // written as two characters and decoded by the compiler.
    const char* pattern;
    RegexOptions options;
    int error;            // 0 when the pattern compiles
    // Counts named and plain captures together, and a reused name counts once per group:
    // (?<n>a)(?<n>b) has 2.
    int groups;           // capture groups when it compiles
    const char* names;    // "name=1,other=2" in definition order
};

// Gives one entry per group rather than per name, so a name held by two groups appears twice, as
// in "n=1,n=2". A program without names gives the empty string that most rows expect.
std::string describeNames(const PatternProgram& program)
{
    std::string text;
    for (const PatternProgramName& name : program.names) {
        for (int group : name.groups) {
            // The comma goes before every entry but the first, which leaves no trailing comma to
            // upset the exact comparison.
            if (!text.empty())
                text += ",";
            text += name.name + "=" + std::to_string(group);
        }
    }
    return text;
}

// With CaptureGroup, plain groups go on capturing beside named ones, and numbers may refer to
// them. So (?<n>a)(b) has 1 group under options 0 but 2 under Search, and (?<n>a)\1 turns from an
// error into an accepted pattern.
constexpr RegexOptions Search = RegexOption::CaptureGroup | RegexOption::NewlineCrLf;

// Backslashes are doubled for C++, so the compiler receives escapes as text. A row with \xE3 alone
// therefore tests a lead byte whose character is never completed, while \xE3\x81\x82+ assembles
// three escapes into one character that the plus can repeat. Neighbouring rows often differ in one
// detail that flips the result: (?<=(a)) compiles with one capture, but (?<!(a)) is refused,
// because captures are accepted in the positive look-behind only.
const PatternCase patternTable[] = {
    // Literals, escapes, intervals.
    {"abc", 0, 0, 0, ""},
    {"a{,3}", 0, 0, 0, ""},
    {"a{2,1}", 0, PatternError::UpperSmallerThanLowerInRepeatRange, 0, ""},
    {"a{x}", 0, 0, 0, ""},           // invalid interval read literally
    {"a{", 0, 0, 0, ""},
    {"a{1,2", 0, 0, 0, ""},
    {"a{100001}", 0, PatternError::TooBigNumberForRepeatRange, 0, ""},
    {"a{3}?", 0, 0, 0, ""},
    {"*a", 0, PatternError::TargetOfRepeatOperatorNotSpecified, 0, ""},
    {"a|*", 0, PatternError::TargetOfRepeatOperatorNotSpecified, 0, ""},
    {"^*", 0, PatternError::TargetOfRepeatOperatorInvalid, 0, ""},
    {"(?=a)+", 0, PatternError::TargetOfRepeatOperatorInvalid, 0, ""},
    {"a**", 0, 0, 0, ""},
    {"\\", 0, PatternError::EndPatternAtEscape, 0, ""},
    {"\\x{110000}", 0, 0, 0, ""},
    {"\\x{123456789}", 0, PatternError::TooLongWideCharValue, 0, ""},
    {"\\xE3", 0, PatternError::TooShortMultiByteString, 0, ""},
    {"\\xE3\\x81\\x82+", 0, 0, 0, ""},
    {"\\M", 0, PatternError::EndPatternAtMeta, 0, ""},
    {"\\Mx", 0, PatternError::MetaCodeSyntax, 0, ""},
    {"\\C-", 0, PatternError::EndPatternAtControl, 0, ""},
    {"\\Cx", 0, PatternError::ControlCodeSyntax, 0, ""},
    {"\\c", 0, PatternError::EndPatternAtControl, 0, ""},
    {"\\cA\\C-b\\M-c\\M-\\C-d", 0, 0, 0, ""},
    {"\\n\\t\\v\\e\\a\\f\\r\\0\\01\\377", 0, 0, 0, ""},
    // Classes.
    {"[0-9-a]", 0, 0, 0, ""},
    {"[a-z&&[^aeiou]]", 0, 0, 0, ""},
    {"[]", 0, PatternError::EmptyCharClass, 0, ""},
    {"[]a]", 0, 0, 0, ""},
    {"[abc", 0, PatternError::PrematureEndOfCharClass, 0, ""},
    {"[z-a]", 0, PatternError::EmptyRangeInCharClass, 0, ""},
    {"[\\w-a]", 0, PatternError::UnmatchedRangeSpecifierInCharClass, 0, ""},
    {"[a-\\w]", 0, PatternError::CharClassValueAtEndOfRange, 0, ""},
    {"[a-]", 0, 0, 0, ""},
    {"[-a]", 0, 0, 0, ""},
    {"[[:alpha:][:^digit:]]", 0, 0, 0, ""},
    {"[[:alpah:]]", 0, PatternError::InvalidPosixBracketType, 0, ""},
    {"[[:a]", 0, PatternError::PrematureEndOfCharClass, 0, ""},
    {"[[:a]]", 0, 0, 0, ""},
    {"\\p{Greek}\\p{^Lu}\\P{L}", 0, 0, 0, ""},
    {"\\p{Nope}", 0, PatternError::InvalidCharPropertyName, 0, ""},
    {"[\\p{Alpha}\\h\\H]", 0, 0, 0, ""},
    // Groups.
    {"(a)(b(c))", 0, 0, 3, ""},
    {"(a", 0, PatternError::EndPatternWithUnmatchedParenthesis, 0, ""},
    {"a)", 0, PatternError::UnmatchedCloseParenthesis, 0, ""},
    {"(?", 0, PatternError::EndPatternInGroup, 0, ""},
    {"(?z)", 0, PatternError::UndefinedGroupOption, 0, ""},
    {"(?s)", 0, PatternError::UndefinedGroupOption, 0, ""},
    {"(?imx-imx)a(?i:b)", 0, 0, 0, ""},
    {"(?#comment)a", 0, 0, 0, ""},
    {"(?#comment", 0, PatternError::EndPatternInGroup, 0, ""},
    {"(?:a)(?>b)(?=c)(?!d)(?<=e)(?<!f)", 0, 0, 0, ""},
    {"(?<n>a)(b)", 0, 0, 1, "n=1"},
    {"(?<n>a)(b)", Search, 0, 2, "n=1"},
    {"(a)(?<n>b)(?<m>c)", 0, 0, 2, "n=1,m=2"},
    {"(?<n>a)(?<n>b)", 0, 0, 2, "n=1,n=2"},
    {"(?<>a)", 0, PatternError::EmptyGroupName, 0, ""},
    {"(?<1a>a)", 0, PatternError::InvalidGroupName, 0, ""},
    {"(?<a-b>a)", 0, PatternError::InvalidCharInGroupName, 0, ""},
    {"(?'q'a)\\k'q'", 0, 0, 1, "q=1"},
    {"(a)", RegexOption::DontCaptureGroup, 0, 0, ""},
    {"(a)", RegexOption::DontCaptureGroup | RegexOption::CaptureGroup,
     PatternError::InvalidCombinationOfOptions, 0, ""},
    // Back-references.
    {"(a)\\1", 0, 0, 1, ""},
    {"\\1(a)", 0, 0, 1, ""},
    {"(a)\\2", 0, PatternError::InvalidBackref, 0, ""},
    {"(a)\\k<1>\\k<-1>", 0, 0, 1, ""},
    {"\\k<-1>", 0, PatternError::InvalidBackref, 0, ""},
    {"\\k<x>(?<x>a)", 0, PatternError::UndefinedNameReference, 0, ""},
    {"(?<n>a)\\k<n+1>\\k<n-0>", 0, 0, 1, "n=1"},
    {"(?<n>a)\\1", 0, PatternError::NumberedBackrefOrCallNotAllowed, 0, ""},
    {"(?<n>a)\\1", Search, 0, 1, "n=1"},
    // Calls and recursion.
    {"(?<a>x|\\(\\g<a>\\))", 0, 0, 1, "a=1"},
    {"(?<a>\\g<a>)", 0, PatternError::NeverEndingRecursion, 0, ""},
    {"(?<a>a\\g<a>)", 0, PatternError::NeverEndingRecursion, 0, ""},
    {"(?<a>\\g<a>|a)", 0, PatternError::NeverEndingRecursion, 0, ""},
    {"(?<a>a\\g<a>?)", 0, 0, 1, "a=1"},
    {"\\g<b>(?<b>x)", 0, 0, 1, "b=1"},
    {"\\g<zz>", 0, PatternError::UndefinedNameReference, 0, ""},
    {"(?<a>x)(?<a>y)\\g<a>", 0, PatternError::MultiplexDefinitionNameCall, 0, ""},
    {"(x)\\g<2>", 0, PatternError::UndefinedGroupReference, 0, ""},
    {"(?<n>x)\\g<1>", 0, PatternError::NumberedBackrefOrCallNotAllowed, 0, ""},
    {"a|b\\g<0>", 0, 0, 0, ""},
    {"a|\\g<0>b", 0, PatternError::NeverEndingRecursion, 0, ""},
    {"(x)\\g<-1>\\g<+1>(y)", 0, 0, 2, ""},
    // Conditionals, \K, \R, \X.
    {"(a)?(?(1)b|c)", 0, 0, 1, ""},
    {"(a)?(?(1)b|c|d)", 0, PatternError::InvalidConditionPattern, 0, ""},
    {"(?<n>a)?(?(<n>)b)", 0, 0, 1, "n=1"},
    {"(?(2)a)", 0, PatternError::InvalidBackref, 0, ""},
    {"a\\Kb\\R\\X", 0, 0, 0, ""},
    // Look-behind rules.
    {"(?<=a|bc)x", 0, 0, 0, ""},
    {"(?<!a|bc)x", 0, 0, 0, ""},
    {"(?<=a+)x", 0, PatternError::InvalidLookBehindPattern, 0, ""},
    {"(?<=(a|bc))x", 0, PatternError::InvalidLookBehindPattern, 0, ""},
    {"(?<=a{3})x", 0, 0, 0, ""},
    {"(a)(?<=\\1)", 0, PatternError::InvalidLookBehindPattern, 0, ""},
    {"(?<=(?>a))", 0, PatternError::InvalidLookBehindPattern, 0, ""},
    {"(?<!(a))", 0, PatternError::InvalidLookBehindPattern, 0, ""},
    {"(?<=(a))", 0, 0, 1, ""},
    {"(?i)(?<=ss)x", 0, 0, 0, ""},
    {"(?i)(?<=[ß])x", 0, 0, 0, ""},
    // Free spacing.
    {"(?x) a b # comment\n c", 0, 0, 0, ""},
};

class PatternTable : public ::testing::TestWithParam<PatternCase> {
protected:
    // GoogleTest calls this once before the first row of the suite, not once per row, so the rows
    // can run in any order or be filtered singly.
    static void SetUpTestSuite() { initializeRegexLibrary(); }
};

TEST_P(PatternTable, CompilesWithExpectedErrorCapturesAndNames)
{
    const PatternCase& c = GetParam();
    const auto* begin = reinterpret_cast<const uint8_t*>(c.pattern);
    PatternFailure failure;
    // The pattern is passed as a begin and end pair without its terminating NUL. The outcome comes
    // back in two places: the returned pointer is null on failure, and the failure object then
    // holds the code.
    std::unique_ptr<PatternProgram> program = compilePatternProgram(
        begin, begin + std::strlen(c.pattern), c.options, CallbackEncodingUTF8, regexSyntax, failure);
    if (c.error != 0) {
        // An assertion rather than an expectation: if the pattern compiles after all, there is no
        // failure code worth comparing and the row stops here.
        ASSERT_EQ(program, nullptr) << c.pattern;
        EXPECT_EQ(failure.code, c.error) << c.pattern;
        return;
    }
    // Must stop the row on null, since the next two checks dereference the program.
    ASSERT_NE(program, nullptr) << c.pattern << ": " << failure.code;
    EXPECT_EQ(program->groupCount, c.groups) << c.pattern;
    EXPECT_EQ(describeNames(*program), c.names) << c.pattern;
}

// Rows are named by their index in the table, so a row inserted in the middle shifts the test
// names of those after it.
INSTANTIATE_TEST_SUITE_P(Patterns, PatternTable, ::testing::ValuesIn(patternTable));

TEST(PatternErrors, CodesAndTextsComeFromTheLibrary)
{
    // This test lies outside the PatternTable fixture, whose set-up does not run for it, so it
    // initialises the library itself.
    initializeRegexLibrary();
    struct ErrorCase {
        const char* pattern;
        int code;
        const char* text;
    };
    // The second row shows that a message can include text from the pattern, here the name nope.
    // The last row breaks two rules, having three branches and no group 1, and expects the branch
    // error; with a single branch, (?(2)a) in the table above reports InvalidBackref instead.
    const ErrorCase cases[] = {
        {"(a", PatternError::EndPatternWithUnmatchedParenthesis, "end pattern with unmatched parenthesis"},
        {"\\k<nope>", PatternError::UndefinedNameReference, "undefined name <nope> reference"},
        {"(?<a>\\g<a>)", PatternError::NeverEndingRecursion, "never ending recursion"},
        {"(?<=a*)", PatternError::InvalidLookBehindPattern, "invalid pattern in look-behind"},
        {"(?(1)a|b|c)", PatternError::InvalidConditionPattern, "invalid conditional pattern"},
    };
    for (const ErrorCase& c : cases) {
        const auto* begin = reinterpret_cast<const uint8_t*>(c.pattern);
        // A new object for each pattern, so no code or name from an earlier failure can satisfy a
        // later check.
        PatternFailure failure;
        auto program = compilePatternProgram(begin, begin + std::strlen(c.pattern), 0,
                                             CallbackEncodingUTF8, regexSyntax, failure);
        // Ends the whole test, not just this iteration, whereas a wrong code or text below is
        // recorded and the loop goes on.
        ASSERT_EQ(program, nullptr) << c.pattern;
        EXPECT_EQ(failure.code, c.code) << c.pattern;
        EXPECT_EQ(patternErrorText(failure, &CallbackEncodingUTF8), c.text) << c.pattern;
    }
}

} // namespace
