/*
 * Small JSON rule sets are turned into languages, and texts formatted by them are compared with
 * the exact result expected. Most cases go through IndentScheme, which writes the rules beside a
 * fixture grammar, loads them and formats a fresh document from a given line on. Lines before that
 * one are left alone, so their indentation serves as a fixed base for the lines below. The tests
 * of triggers, unfinished analysis and edits keep a document open and question it or its analyzer
 * directly. There the order counts: an edit must be settled before the next query.
 */
#include "IndentFixture.h"

#include <gtest/gtest.h>

#include <mutex>

using namespace IndentFixture;
namespace IndentSpec = Lang::IndentSpec;
using Lang::Indent;

// A spec packs base line, offset and unit into one 32-bit value, so numbers outside the ranges it
// can hold are cut down on reading and never rejected.
TEST(IndentRules, SpecsReadTheirBaseOffsetAndUnit)
{
    // A signed base counts from this line and an unsigned one is a line number; text that is
    // neither, such as "x", reads as line number 0. A signed offset is relative and an unsigned
    // one absolute. The suffix s means columns, t or T tabs, and none means indents. Examples of
    // the limits: "-40" gives -16, "32" gives 31, "+200000" gives 100000 and "-20000" gives
    // -10000. Blanks around a word are ignored.
    const struct {
        const char* baseLine;
        const char* offset;
        uint32_t base;
        int32_t number;
        uint32_t mode;
        int32_t amount;
        uint32_t unit;
    } cases[] = {
        {"", "+2s", IndentSpec::ThisLine, 0, IndentSpec::Relative, 2, IndentSpec::Columns},
        {"this", "+1T", IndentSpec::ThisLine, 0, IndentSpec::Relative, 1, IndentSpec::Tabs},
        {" -1 ", "-40", IndentSpec::ThisLine, -1, IndentSpec::Relative, -16, IndentSpec::Indents},
        {"3", "column+2", IndentSpec::LineNumber, 3, IndentSpec::Column, 2, IndentSpec::Indents},
        {"begin", "column", IndentSpec::Begin, 0, IndentSpec::Column, 0, IndentSpec::Indents},
        {"block", "32", IndentSpec::Block, 0, IndentSpec::Absolute, 31, IndentSpec::Indents},
        {"x", "", IndentSpec::LineNumber, 0, IndentSpec::Absolute, 0, IndentSpec::Indents},
        {"+200000", "auto", IndentSpec::ThisLine, 100000, IndentSpec::Auto, 0, IndentSpec::Indents},
        {"-20000", " ignore ", IndentSpec::ThisLine, -10000, IndentSpec::Ignore, 0, IndentSpec::Indents},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.baseLine << "\" \"" << c.offset << '"');
        // The last argument sets ThisBit, which is checked apart from the other fields.
        const uint32_t spec = IndentSpec::read(c.baseLine, c.offset, true);
        EXPECT_EQ(spec & IndentSpec::ThisBit, 1u);
        EXPECT_EQ(IndentSpec::base(spec), c.base);
        EXPECT_EQ(IndentSpec::number(spec), c.number);
        EXPECT_EQ(IndentSpec::mode(spec), c.mode);
        EXPECT_EQ(IndentSpec::amount(spec), c.amount);
        EXPECT_EQ(IndentSpec::unit(spec), c.unit);
    }
}

// Relative offsets start from the indentation of the base line, column offsets from the column of
// the begin token. With the brace at column 4 of a line indented by 2, "+1" gives 2 + 4 = 6 and
// "column+2" gives 4 + 8 = 12. "+1t" gives 2 + 8 = 10.
TEST(IndentRules, TheLineAfterABlockBeginFollowsTheNextSpec)
{
    // Tab size 8, indent size 4; the begin token "{" stands at column 4 of a line indented by 2
    // (or 20).
    const struct {
        const char* next;
        const char* text;
        const char* expected;
        // Starting at 1 keeps the brace's own line out of the formatting, so the indentation that
        // the offsets build on stays as written. Cases with more lines above the brace start
        // further down.
        int64_t first = 1; // the first line formatted
    } cases[] = {
        {R"({"offset": "+2s"})", "  x {\ny\n", "  x {\n    y\n"},
        {R"({"offset": "+1t"})", "  x {\ny\n", "  x {\n          y\n"},
        {R"({"offset": "+1"})", "  x {\ny\n", "  x {\n      y\n"},
        {R"({"offset": "column+2"})", "  x {\ny\n", "  x {\n            y\n"},
        {R"({"offset": "-40s"})", "                    x {\ny\n", "                    x {\n    y\n"},
        {R"({"offset": "-40"})", "  x {\n  y\n", "  x {\ny\n"},
        {R"({"offset": "32s"})", "  x {\ny\n", "  x {\n                               y\n"},
        {R"({"baseLine": "this"})", "  x {\n   y\n", "  x {\ny\n"},
        {R"("absent")", "  x {\n   y\n", "  x {\n   y\n"},
        {R"({"baseLine": "-1", "offset": "+0"})", "a\n\n  x {\n   y\n", "a\n\n  x {\ny\n", 3},
        {R"({"baseLine": "0", "offset": "+1s"})", "   a\n  x {\ny\n", "   a\n  x {\n    y\n", 2},
    };
    // Some cases show limits. "-40s" from column 20 gives 20 - 16 = 4, and "-40" would go below
    // zero and stops at column 0. A base without an offset means absolute 0, so the line loses its
    // blanks, while "absent" leaves the line untouched.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.next);
        // The case's text is spliced in unquoted, so it can be a JSON object or a plain string. In
        // these raw strings "\\{" is a JSON escape, and the pattern that results is \{.
        const QByteArray rules = QByteArray(R"({"blocks": [{"name": "b", "begin": {"match": "\\{", "next": )") + c.next
            + R"(}, "end": {"match": "\\}"}}], "delimiter": {"statement": {"subline": {"offset": "+0"}}}})";
        IndentScheme scheme(rules);
        // Without this check the "absent" case, which expects unchanged text, could pass merely
        // because no rules were loaded.
        ASSERT_TRUE(scheme.language && scheme.language->indentRules());
        EXPECT_EQ(scheme.formatted(c.text, c.first).toStdString(), c.expected);
    }
}

TEST(IndentRules, BlockEndsAlignWithTheirBeginOrGoToColumnZero)
{
    // The two ends differ only in the offset. "+0" is relative to the line of the begin token and
    // gives its indentation, 2 here, not the brace's column 4. The bracket has no offset, which
    // reads as absolute 0.
    IndentScheme scheme(R"({
 "blocks": [
  {"name": "brace", "begin": {"match": "\\{", "next": {"offset": "+1"}}, "end": {"match": "\\}", "this": {"baseLine": "begin", "offset": "+0"}}},
  {"name": "bracket", "begin": {"match": "\\[", "next": {"offset": "+1"}}, "end": {"match": "\\]", "this": {"baseLine": "begin"}}}
 ]})");
    EXPECT_EQ(scheme.formatted("  x {\n      }\n  y [\n      ]\n", 1).toStdString(), "  x {\n  }\n  y [\n]\n");
    // Nested blocks pair from the inside out; a blank line gets no indentation.
    EXPECT_EQ(scheme.formatted("{\n{\n   \n}\n}\n").toStdString(), "{\n    {\n\n    }\n}\n");
}

TEST(IndentRules, StatementsWithoutLineBreaksContinueBySubline)
{
    // With lineBreak false a line end does not finish a statement; only the match marked as
    // delimiter does. So b and c; continue a, while d; begins a new statement and goes back to
    // column 0.
    IndentScheme scheme(R"({
 "statements": [{"name": "end", "match": ";", "delimiter": true}],
 "delimiter": {"statement": {"lineBreak": false, "next": {"offset": "+0"}, "subline": {"offset": "+2s"}}}})");
    // The second line of a statement gets the subline offset, the third keeps the second's.
    EXPECT_EQ(scheme.formatted("a\nb\nc;\nd;\n").toStdString(), "a\n  b\n  c;\nd;\n");
}

TEST(IndentRules, LinesInsideAStreamFollowItsFirstLine)
{
    // The comment opens at column 4, so "+1s" puts its later lines at 4 + 1 = 5, the closing one
    // included. The lines behind it follow the block again and stand at 4.
    IndentScheme scheme(R"({
 "streams": [{"name": "comment", "scope": "comment.block", "next": {"baseLine": "begin", "offset": "+1s"}}],
 "blocks": [{"name": "b", "begin": {"match": "\\{", "next": {"offset": "+1"}}, "end": {"match": "\\}", "this": {"baseLine": "begin", "offset": "+0"}}}],
 "delimiter": {"block": "b", "statement": {"next": {"offset": "+0"}, "subline": {"offset": "+0"}}}})");
    EXPECT_EQ(scheme.formatted("{\n/* a\nb\n*/\n// c\n\n  // d\nx\n}\n").toStdString(),
              "{\n    /* a\n     b\n     */\n    // c\n\n    // d\n    x\n}\n");
    // A brace inside a comment or a string is no token.
    EXPECT_EQ(scheme.formatted("{\n\"{\"\n/* { */\nx\n}\n").toStdString(), "{\n    \"{\"\n    /* { */\n    x\n}\n");
}

TEST(IndentRules, UnreadableFilesAndBadRulesLeaveNoDefinition)
{
    // A rule file that cannot be parsed costs only the indentation: the language itself still
    // loads.
    IndentScheme broken("{ not json");
    ASSERT_TRUE(broken.language);
    EXPECT_FALSE(broken.language->indentRules());
    EXPECT_FALSE(broken.language->indent);

    // Blocks without an end, patterns that do not compile, streams without scope and empty
    // triggers are dropped; a mask alone makes no analyzer.
    IndentScheme dropped(R"j({
 "masks": [{"match": "x"}],
 "streams": [{"name": "s"}],
 "blocks": [{"name": "a", "begin": {"match": "\\{"}}, {"name": "b", "begin": {"match": "("}, "end": {"match": "\\)"}}],
 "triggers": [{"match": ""}, {"match": "\\}"}]})j");
    // Bad rules are dropped one by one, so the definition still exists. What remains is not
    // active, and the document therefore reports no indent rules.
    const Indent* rules = dropped.language->indentRules();
    ASSERT_TRUE(rules);
    EXPECT_EQ(rules->ruleCount(), 1);
    EXPECT_EQ(rules->triggers.size(), 1u);
    EXPECT_FALSE(rules->hasActiveRule());
    auto document = open(dropped.language, "a\n");
    EXPECT_FALSE(document->HasIndentRules(-1));
}

TEST(IndentRules, TriggersFireOnlyWhereTheirMatchEndsAtTheCaret)
{
    IndentScheme scheme(R"({
 "blocks": [{"name": "b", "begin": {"match": "\\{", "next": {"offset": "+1"}}, "end": {"match": "\\}", "this": {"baseLine": "begin", "offset": "+0"}}}],
 "triggers": [{"match": "^[ \\t]*\\}", "scope": "source - comment"}]})");
    auto document = open(scheme.language, "{\n    x\n    }b\n    /* } */\n");
    Lang::IndentAnalyzer* analyzer = indentAnalyzerOf(*document);
    ASSERT_TRUE(analyzer);
    // Offset of the brace itself, behind 4 blanks. A caret at this offset stands before the brace,
    // and one at brace + 1 directly behind it, which is the only place where the match ends at the
    // caret.
    const int64_t brace = document->LineStart(2) + 4;
    EXPECT_FALSE(analyzer->triggerFiresAt(brace));
    EXPECT_TRUE(analyzer->triggerFiresAt(brace + 1));
    EXPECT_FALSE(analyzer->triggerFiresAt(brace + 2)) << "more text after the match";
    EXPECT_FALSE(analyzer->triggerFiresAt(document->LineStart(2))) << "line start";
    EXPECT_FALSE(analyzer->triggerFiresAt(document->LineStart(3) + 7)) << "inside a comment";

    // Typing the trigger re-indents the line as one undo step.
    EXPECT_TRUE(document->AutoIndentAt(brace + 1));
    EXPECT_EQ(textOf(*document).toStdString(), "{\n    x\n}b\n    /* } */\n");
    // This caret stands behind the x, where no trigger matches, so nothing is formatted.
    EXPECT_FALSE(document->AutoIndentAt(document->LineStart(1) + 5));
}

TEST(IndentRules, RequestsBeyondTheAnalysisAnswerFalse)
{
    IndentScheme scheme(R"({"blocks": [{"name": "b", "begin": {"match": "\\{", "next": {"offset": "+1"}}, "end": {"match": "\\}"}}]})");
    auto document = open(scheme.language, "{\nx\n}\n");
    Lang::IndentAnalyzer* analyzer = indentAnalyzerOf(*document);
    ASSERT_TRUE(analyzer);
    document->CancelTasks();
    analyzer->LowerStartTo(document->LineStart(1));
    {
        // The analyzer is questioned with its lock held, and the block releases it before the
        // document is asked to format.
        std::lock_guard<SpinLock> guard(analyzer->lock);
        EXPECT_TRUE(analyzer->computeIndents(0, 0)) << "line 0 ends before the analysis";
        EXPECT_FALSE(analyzer->computeIndents(0, 1));
        EXPECT_EQ(analyzer->computedIndentOf(1), -1);
    }
    EXPECT_FALSE(document->AutoIndentLines(1, 1, 0));
    // A refused request changes nothing: x stays at column 0, although the block's rule would
    // place it at 4.
    EXPECT_EQ(textOf(*document).toStdString(), "{\nx\n}\n");
}

TEST(IndentRules, TokensFollowEditsAndTheNewLineIndentationComesFromTheRules)
{
    IndentScheme scheme(R"({
 "blocks": [{"name": "b", "begin": {"match": "\\{", "next": {"offset": "+1"}}, "end": {"match": "\\}", "this": {"baseLine": "begin", "offset": "+0"}}}],
 "delimiter": {"block": "b", "statement": {"next": {"offset": "+0"}, "subline": {"offset": "+0"}}}})");
    auto document = open(scheme.language, "x\ny\n");
    EXPECT_EQ(document->IndentOfLine(1), 0);
    FoldFixture::edit(*document, 1, 0, " {");
    FoldFixture::Scheme::settle(*document);
    EXPECT_EQ(document->IndentOfLine(1), 4);
    FoldFixture::edit(*document, 1, 2, "");
    FoldFixture::Scheme::settle(*document);
    EXPECT_EQ(document->IndentOfLine(1), 0);
}

TEST(IndentRules, ATokenLongerThanTheMatchWindowIsNotRecognised)
{
    // The pattern can match a token of unlimited length, so only the window decides whether a list
    // is recognised.
    IndentScheme scheme(R"({
 "statements": [{"name": "list", "match": "\\[[^\\]]*\\]", "next": {"offset": "+1"}}],
 "delimiter": {"statement": {"next": {"offset": "+0"}, "subline": {"offset": "+0"}}}})");
    const QByteArray shortList = "[" + QByteArray(100, 'x') + "]\ny\n";
    EXPECT_EQ(scheme.formatted(shortList, 1), "[" + QByteArray(100, 'x') + "]\n    y\n");
    // With its two brackets the list is TokenWindow + 2 characters long and cannot fit. No
    // statement is found and y stays at column 0, while behind the short list of 102 characters it
    // moves to 4.
    const QByteArray longList = "[" + QByteArray(int(Lang::IndentAnalyzer::TokenWindow), 'x') + "]\ny\n";
    EXPECT_EQ(scheme.formatted(longList, 1), longList);
}
