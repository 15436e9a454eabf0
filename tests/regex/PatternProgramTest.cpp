// What the compiler hands to the matcher and the search: program shapes, case folding, the
// optimisation record, program comparison, group names and concurrent compiles.

#include "regex/CallbackEncoding.h"
#include "regex/OnigCompile.h"
#include "regex/PatternCompiler.h"
#include "regex/RegexLibrary.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// Compiles small patterns and inspects the resulting program: its instruction words, its
// optimisation record, its group names and its equality with other programs. Most tests go through
// compile(), which initialises the library, compiles in UTF-8 and, on failure, records the code
// and returns null. opcodes() and firstString() then step through the code array, using
// patternInstructionSize to get from one opcode to the next. Tests that expect an error, or need
// the handle from makeOnigRegex, initialise the library and call the compiler directly.
std::unique_ptr<PatternProgram> compile(const std::string& pattern, RegexOptions options = 0,
                                        const RegexSyntax& syntax = regexSyntax)
{
    initializeRegexLibrary();
    PatternFailure failure;
    const auto* begin = reinterpret_cast<const uint8_t*>(pattern.data());
    auto program = compilePatternProgram(begin, begin + pattern.size(), options,
                                         CallbackEncodingUTF8, syntax, failure);
    EXPECT_NE(program, nullptr) << pattern << " failed with " << failure.code;
    return program;
}

// The opcodes of the main program, up to and including End.
std::vector<PatternOp> opcodes(const PatternProgram& program)
{
    std::vector<PatternOp> ops;
    size_t pc = 0;
    while (pc < program.code.size()) {
        const PatternOp op = PatternOp(program.code[pc]);
        ops.push_back(op);
        // Called groups are stored behind End, so stopping here keeps their bodies out of the
        // list.
        if (op == PatternOp::End)
            break;
        const int size = patternInstructionSize(program.code, pc);
        // A size of zero would loop forever and a negative one would become a huge offset, so the
        // walk ends with what it has collected.
        if (size <= 0)
            break;
        pc += size_t(size);
    }
    return ops;
}

// The string operand of the first instruction `op`.
std::string firstString(const PatternProgram& program, PatternOp op)
{
    // Unlike opcodes(), this walk does not stop at End, so a string inside a called group's body
    // is found too.
    size_t pc = 0;
    while (pc < program.code.size()) {
        if (PatternOp(program.code[pc]) == op)
            return patternProgramBytes(program.code, pc + 1);
        const int size = patternInstructionSize(program.code, pc);
        if (size <= 0)
            break;
        pc += size_t(size);
    }
    // A visible marker, so that a missing instruction cannot be mistaken for one with an empty
    // string.
    return "<none>";
}

TEST(PatternProgram, SharpSAndDoubleSFoldToTheSameString)
{
    auto sharp = compile("ß", RegexOption::IgnoreCase);
    auto doubled = compile("SS", RegexOption::IgnoreCase);
    EXPECT_EQ(firstString(*sharp, PatternOp::ExactIgnoreCase), "ss");
    // Equal code means that the spelling of the pattern leaves no trace: both are reduced to "ss"
    // before instructions are emitted.
    EXPECT_EQ(sharp->code, doubled->code);
    EXPECT_TRUE(sameOnigRegex(sharp.get(), doubled.get(), false));
}

TEST(PatternProgram, IgnoreCaseClassWithSharpSAddsTheTwoLetterAlternative)
{
    auto program = compile("[ß]", RegexOption::IgnoreCase);
    const std::vector<PatternOp> ops = opcodes(*program);
    // Both parts must be present: the class matches single characters, and the folded string
    // covers the two-letter spelling that a class cannot hold. Their order is left open.
    EXPECT_NE(std::find(ops.begin(), ops.end(), PatternOp::Class), ops.end());
    EXPECT_EQ(firstString(*program, PatternOp::ExactIgnoreCase), "ss");
    // A negated class stays one class: its complement cannot hold a two-letter match.
    auto negated = compile("[^ß]", RegexOption::IgnoreCase);
    EXPECT_EQ(opcodes(*negated), (std::vector<PatternOp>{PatternOp::Class, PatternOp::End}));
}

TEST(PatternProgram, LookBehindKeepsFoldedTextToFixedLength)
{
    // "ss" under ignore-case would fold-compare with one sharp s; inside a look-behind each
    // letter becomes a class of its single-character variants instead.
    auto program = compile("(?<=ss)x", RegexOption::IgnoreCase);
    const std::vector<PatternOp> ops = opcodes(*program);
    // Guards the three indexed reads that follow.
    ASSERT_GE(ops.size(), 3u);
    EXPECT_EQ(ops[0], PatternOp::LookBehind);
    // Word 0 is the LookBehind opcode and word 1 its length operand: 2, one for each letter of
    // "ss".
    EXPECT_EQ(program->code[1], 2u);
    EXPECT_EQ(ops[1], PatternOp::Class);
    EXPECT_EQ(ops[2], PatternOp::Class);
}

TEST(PatternProgram, QuantifierShapes)
{
    struct ShapeCase {
        const char* pattern;
        RegexOptions options;
        // Opcodes only; jump targets, repeat counts and strings are not compared.
        std::vector<PatternOp> ops;
    };
    using O = PatternOp;
    // Short intervals are unrolled, as in the three Exact of a{3}?, while a{1000} becomes a
    // counted loop. A lazy optional adds a Jump after its Push, so that skipping the body is tried
    // first. An empty check appears where a loop body can match nothing, as in (?:a?b?)*, and
    // takes its Memory form when the body captures, as in (a?)*. A called group is a Call even
    // where it is defined, hence two Calls for (?<a>x)\g<a>.
    const ShapeCase cases[] = {
        // a{3}? is (?:a{3})?: greedy optional, not a lazy interval.
        {"a{3}?", 0, {O::Push, O::Exact, O::Exact, O::Exact, O::End}},
        {"a{2,3}?", 0, {O::Exact, O::Exact, O::Push, O::Jump, O::Exact, O::End}},
        {"a{,2}", 0, {O::Push, O::Exact, O::Push, O::Exact, O::End}},
        {"a*", 0, {O::Push, O::Exact, O::Jump, O::End}},
        {"a+?", 0, {O::Exact, O::Push, O::End}},
        {"a*+", 0, {O::AtomicStart, O::Push, O::Exact, O::Jump, O::AtomicEnd, O::End}},
        {"(?:a?)*", 0, {O::Push, O::Exact, O::Jump, O::End}}, // folds to a*
        {"(?:a?b?)*", 0, {O::Push, O::EmptyCheckStart, O::Push, O::Exact, O::Push, O::Exact, O::EmptyCheckEnd, O::Jump, O::End}},
        {"(a?)*", 0, {O::Push, O::EmptyCheckStart, O::MemoryStart, O::Push, O::Exact, O::MemoryEnd, O::EmptyCheckEndMemory, O::Jump, O::End}},
        {"a{1000}", 0, {O::RepeatStart, O::Exact, O::RepeatInc, O::End}},
        {"a{x", 0, {O::Exact, O::End}},
        {".*", 0, {O::AnyCharStar, O::End}},
        {"(?m).", 0, {O::AnyCharDotAll, O::End}},
        {"(?m:.)*", 0, {O::AnyCharDotAllStar, O::End}},
        {"(a)\\1", 0, {O::MemoryStart, O::Exact, O::MemoryEnd, O::BackRef, O::End}},
        {"a|b", 0, {O::Push, O::Exact, O::Jump, O::Exact, O::End}},
        {"(?=a)(?!b)", 0, {O::LookAheadStart, O::Exact, O::LookAheadEnd, O::NegLookAheadStart, O::Exact, O::NegLookAheadEnd, O::End}},
        {"(a)?(?(1)b|c)", 0, {O::Push, O::MemoryStart, O::Exact, O::MemoryEnd, O::Condition, O::Exact, O::Jump, O::Exact, O::End}},
        {"a\\Kb", 0, {O::Exact, O::Keep, O::Exact, O::End}},
        {"(?<a>x)\\g<a>", 0, {O::Call, O::Call, O::End}},
        {"foo", RegexOption::WholeWord, {O::WholeWordBegin, O::Exact, O::WholeWordEnd, O::End}},
    };
    for (const ShapeCase& c : cases) {
        auto program = compile(c.pattern, c.options);
        ASSERT_NE(program, nullptr);
        EXPECT_EQ(opcodes(*program), c.ops) << c.pattern;
    }
}

TEST(PatternProgram, HexDigitEscapeIsAsciiHexOnly)
{
    auto program = compile("\\h");
    // The operand positions read below hold only for a Class instruction, so any other opcode ends
    // the test.
    ASSERT_EQ(PatternOp(program->code[0]), PatternOp::Class);
    // Word 2 holds the number of ranges, and the ranges start at word 11 as pairs of first and
    // last code point. Range 0 is in words 11 and 12, range 1 in 13 and 14, and so on.
    const uint32_t count = program->code[2];
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
    for (uint32_t i = 0; i < count; ++i)
        ranges.emplace_back(program->code[11 + 2 * i], program->code[12 + 2 * i]);
    EXPECT_EQ(ranges, (std::vector<std::pair<uint32_t, uint32_t>>{{'0', '9'}, {'A', 'F'}, {'a', 'f'}}));
}

TEST(PatternProgram, ClassSetOperationsAndDoubleRange)
{
    auto vowels = compile("[a-z&&[^aeiou]]");
    auto consonants = compile("[b-df-hj-np-tv-z]");
    // The set operation is resolved while compiling: a-z without aeiou leaves b-d, f-h, j-n, p-t
    // and v-z, the same ranges as the spelled-out class. The variable vowels thus holds the
    // consonants.
    EXPECT_EQ(vowels->code, consonants->code);
    auto doubleRange = compile("[0-9-a]");
    auto spelledOut = compile("[0-9\\-a]");
    // A hyphen directly after a complete range is a literal, so both classes hold the digits, the
    // hyphen and the letter a.
    EXPECT_EQ(doubleRange->code, spelledOut->code);
}

TEST(PatternProgram, CalledGroupsRunAsSubroutinesAfterTheMainProgram)
{
    auto program = compile("(?<p>\\((?:[^()]|\\g<p>)*\\))");
    const std::vector<PatternOp> ops = opcodes(*program);
    ASSERT_EQ(ops, (std::vector<PatternOp>{PatternOp::Call, PatternOp::End}));
    // The operand of Call is an index into the same code array, counted from its start, and leads
    // to the group's body behind End.
    const uint32_t body = program->code[1];
    EXPECT_EQ(PatternOp(program->code[body]), PatternOp::MemoryStart);
    EXPECT_EQ(program->code[body + 1], 1u);
    // The word after the group number holds flags. Only the Backtrack bit is tested, so other
    // flags may be set without failing this recursive group.
    EXPECT_NE(program->code[body + 2] & PatternMemoryFlag::Backtrack, 0u);
}

TEST(PatternProgram, OptimisationRecord)
{
    // The group splits the text into "xx" and "abcd", and the longer piece is chosen for the
    // search.
    auto exact = compile("xx(abcd)");
    EXPECT_EQ(exact->optimize.kind, PatternOptimize::ExactSkip);
    EXPECT_EQ(exact->optimize.exact, "abcd"); // the longest string, two bytes into a match
    EXPECT_EQ(exact->optimize.distanceMin, 2u);
    EXPECT_EQ(exact->optimize.distanceMax, 2u);
    // The skip table gives the shift for the byte just after the four-byte window: the length
    // minus the byte's position in "abcd". That is 4 - 3 = 1 for d and 4 - 0 = 4 for a, while a
    // byte that does not occur shifts past the whole string, 4 + 1 = 5.
    EXPECT_EQ(exact->optimize.skip[uint8_t('d')], 1);
    EXPECT_EQ(exact->optimize.skip[uint8_t('a')], 4);
    EXPECT_EQ(exact->optimize.skip[uint8_t('z')], 5);
    // The shortest possible match, "xxabcd", has six bytes.
    EXPECT_EQ(exact->optimize.thresholdLength, 6u);

    // Two to four digits of one byte each come before the string, so its distance from the match
    // start is a range instead of a fixed number.
    auto distant = compile("[0-9]{2,4}-abc");
    EXPECT_EQ(distant->optimize.exact, "-abc");
    EXPECT_EQ(distant->optimize.distanceMin, 2u);
    EXPECT_EQ(distant->optimize.distanceMax, 4u);

    auto folded = compile("Hello", RegexOption::IgnoreCase);
    EXPECT_EQ(folded->optimize.kind, PatternOptimize::ExactIgnoreCase);
    EXPECT_EQ(folded->optimize.exact, "hello");

    // The branches share no string, so the record falls back to a table of possible first bytes.
    // The sum of 3 is one for each of a, b and c; x occurs only in second place and stays 0.
    auto map = compile("[ab]x|cy");
    EXPECT_EQ(map->optimize.kind, PatternOptimize::Map);
    EXPECT_EQ(map->optimize.map[uint8_t('a')] + map->optimize.map[uint8_t('b')] + map->optimize.map[uint8_t('c')], 3);
    EXPECT_EQ(map->optimize.map[uint8_t('x')], 0);

    // The anchor checks mask one bit each, so further bits in the record do not matter.
    EXPECT_NE(compile("\\Afoo")->optimize.anchor & PatternAnchor::BeginBuf, 0u);
    EXPECT_NE(compile("\\Gfoo")->optimize.anchor & PatternAnchor::BeginPosition, 0u);
    EXPECT_NE(compile(".*foo")->optimize.anchor & PatternAnchor::AnyCharStar, 0u);
    EXPECT_NE(compile("(?m:.*)foo")->optimize.anchor & PatternAnchor::AnyCharStarDotAll, 0u);
    // After a look-behind, failing at one start says nothing about later ones. In "bafoo" the
    // pattern fails at 0 but matches at 2, so the flag that stands for a leading dot-star must
    // stay clear.
    EXPECT_EQ(compile("(?<=a)(?m:.*)foo")->optimize.anchor & PatternAnchor::AnyCharStarDotAll, 0u);

    auto ending = compile("ab?\\z");
    EXPECT_NE(ending->optimize.anchor & PatternAnchor::EndBuf, 0u);
    // A match is "a" or "ab", so it can begin only one or two bytes before the end of the subject.
    EXPECT_EQ(ending->optimize.anchorDistanceMin, 1u);
    EXPECT_EQ(ending->optimize.anchorDistanceMax, 2u);

    auto lineStart = compile("^foo$");
    // Compared as a whole, not masked: exactly these two line anchors and no others.
    EXPECT_EQ(lineStart->optimize.subAnchor, PatternAnchor::BeginLine | PatternAnchor::EndLine);

    // The pattern can match the empty string, so no string or byte is required and the minimum
    // length is 0.
    EXPECT_EQ(compile("a*")->optimize.kind, PatternOptimize::None);
    EXPECT_EQ(compile("a*")->optimize.thresholdLength, 0u);
}

TEST(PatternProgram, PlainTextIsTheSameProgramInBothSyntaxes)
{
    auto regex = compile("plain text", RegexOption::CaptureGroup | RegexOption::NewlineCrLf);
    auto literal = compile("plain text", RegexOption::CaptureGroup | RegexOption::NewlineCrLf, literalSyntax);
    // The last argument relaxes the comparison: true lets a literal and a regular-expression
    // program count as equal when their text means the same, while false still tells the syntaxes
    // apart.
    EXPECT_TRUE(sameOnigRegex(regex.get(), literal.get(), true));
    EXPECT_FALSE(sameOnigRegex(regex.get(), literal.get(), false));

    auto regexDot = compile("a.c");
    auto literalDot = compile("a.c", 0, literalSyntax);
    // The dot is a wildcard in one program and a plain character in the other, so relaxing does
    // not make them equal.
    EXPECT_FALSE(sameOnigRegex(regexDot.get(), literalDot.get(), true));
    EXPECT_EQ(firstString(*literalDot, PatternOp::Exact), "a.c");

    auto escaped = compile("a\\(b", 0, literalSyntax);
    // In the literal syntax the backslash is ordinary text, so all four characters stay in the
    // string.
    EXPECT_EQ(firstString(*escaped, PatternOp::Exact), "a\\(b");

    // Different options: not interchangeable even when relaxed.
    auto folded = compile("plain text", RegexOption::IgnoreCase, literalSyntax);
    EXPECT_FALSE(sameOnigRegex(regex.get(), folded.get(), true));
    // Two regular-expression compiles are never relaxed-equal: neither is literal.
    auto again = compile("plain text", RegexOption::CaptureGroup | RegexOption::NewlineCrLf);
    EXPECT_FALSE(sameOnigRegex(regex.get(), again.get(), true));
    EXPECT_TRUE(sameOnigRegex(regex.get(), again.get(), false));
    EXPECT_FALSE(sameOnigRegex(regex.get(), nullptr, false));
}

TEST(PatternProgram, GroupNamesEnumerateInDefinitionOrder)
{
    auto program = compile("(?<year>\\d+)-(?<day>\\d+)(?<year>x)?");
    GroupNameList names;
    EXPECT_EQ(onigForeachName(program.get(), &collectGroupNames, &names), 0);
    // Names come in the order of their first definition, each with all its groups, so year lists 1
    // and 3 before day lists 2. The result is not sorted by group number.
    EXPECT_EQ(names, (GroupNameList{{"year", 1}, {"year", 3}, {"day", 2}}));
}

TEST(PatternProgram, CompileReportsTheLibraryMessageAndSharesTheHandle)
{
    initializeRegexLibrary();
    std::string error;
    const std::string bad = "a{2,1}";
    const auto* begin = reinterpret_cast<const uint8_t*>(bad.data());
    EXPECT_EQ(makeOnigRegex(begin, begin + bad.size(), 0, &CallbackEncodingUTF8, &regexSyntax, error), nullptr);
    EXPECT_EQ(error, "upper is smaller than lower in repeat range");
    const std::string good = "a+";
    begin = reinterpret_cast<const uint8_t*>(good.data());
    OnigRegexHandle handle = makeOnigRegex(begin, begin + good.size(), 0, &CallbackEncodingUTF8, &regexSyntax, error);
    ASSERT_NE(handle, nullptr);
    // The call passed 0, so the options found here are the ones the syntax contributes.
    EXPECT_EQ(handle->options, regexSyntax.options);
    EXPECT_EQ(handle->encoding, &CallbackEncodingUTF8);
}

TEST(PatternProgram, DeepNestingFailsInsteadOfOverflowingTheStack)
{
    initializeRegexLibrary();
    const std::string deep = std::string(100000, '(') + std::string(100000, ')');
    PatternFailure failure;
    const auto* begin = reinterpret_cast<const uint8_t*>(deep.data());
    EXPECT_EQ(compilePatternProgram(begin, begin + deep.size(), 0, CallbackEncodingUTF8, regexSyntax, failure), nullptr);
    EXPECT_EQ(failure.code, -16);
    // Each interval applies to everything before it, so a{1,2}{1,2} nests one repeat inside
    // another. Twenty thousand of them build a deep tree without a single parenthesis, which a
    // limit on group nesting alone would not catch.
    const std::string chain = "a" + [] { std::string s; for (int i = 0; i < 20000; ++i) s += "{1,2}"; return s; }();
    begin = reinterpret_cast<const uint8_t*>(chain.data());
    EXPECT_EQ(compilePatternProgram(begin, begin + chain.size(), 0, CallbackEncodingUTF8, regexSyntax, failure), nullptr);
    EXPECT_EQ(failure.code, -16);
}

TEST(PatternProgram, ConcurrentCompilesOfOnePatternAgree)
{
    initializeRegexLibrary();
    const std::string pattern = "(?<w>\\w+)\\s*=\\s*(?i:[ß\\p{Greek}]+|\\k<w>)";
    // Sized before the threads start and never resized while they run; each thread writes only its
    // own element, so no lock is needed.
    std::vector<OnigRegexHandle> results(8);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < results.size(); ++t) {
        // The index is captured by value because the loop variable changes while threads run. The
        // rest is captured by reference and outlives them, as they are joined below.
        threads.emplace_back([&, t] {
            // One string per thread, since makeOnigRegex takes it by reference to report errors.
            std::string error;
            const auto* begin = reinterpret_cast<const uint8_t*>(pattern.data());
            for (int i = 0; i < 20; ++i)
                results[t] = makeOnigRegex(begin, begin + pattern.size(), RegexOption::CaptureGroup,
                                           &CallbackEncodingUTF8, &regexSyntax, error);
        });
    }
    // All threads must finish before the results are read.
    for (std::thread& thread : threads)
        thread.join();
    for (const OnigRegexHandle& result : results) {
        // Element 0 is the first one checked, so it is known to be non-null before the others are
        // compared with it.
        ASSERT_NE(result, nullptr);
        EXPECT_TRUE(sameOnigRegex(result.get(), results[0].get(), false));
    }
}

} // namespace
