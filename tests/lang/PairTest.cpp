#include "CompanionFixture.h"

#include <gtest/gtest.h>

using namespace CompanionFixture;

namespace {

const QByteArray Pairs = R"p({
 "blocks": [
  {"name": "paren", "begin": "\\(", "end": "\\)"},
  {"name": "brace", "begin": "\\{", "end": "\\}"},
  {"name": "noEnd", "begin": "<", "end": ""}
 ],
 "branches": [
  {"name": "ifElse", "begin": "\\bif\\b", "middle": "\\belse\\b", "endMustExist": false, "nested": false},
  {"name": "loop", "begin": "\\bdo\\b", "end": "\\bdone\\b"},
  {"name": "switch", "begin": "\\bswitch\\b", "middle": "\\bcase\\b", "endInBlock": "brace", "endMustExist": false},
  {"name": "late", "begin": "\\blate\\b", "endInBlock": "later", "end": "x"},
  {"name": "needsEnd", "begin": "\\bwhile\\b"}
 ]
})p";

const QByteArray TagPairs = R"p({
 "tags": [
  {"name": "tag", "begin": "<(?=/?[A-Za-z])", "end": ">", "keyword": "(?<=<)[A-Za-z]\\w*|(?<=</)[A-Za-z]\\w*",
   "self": "/(?=>)", "close": "/(?=[A-Za-z])"}
 ]
})p";

} // namespace

TEST(Pair, BlocksAnswerTheirPairAroundThePosition)
{
    Scheme scheme(QByteArray(), Pairs);
    ASSERT_TRUE(scheme.language->pairRules());
    //                           0123456789012345
    const QByteArray text = "a () { b ( } c";
    auto document = scheme.open(text);
    ASSERT_TRUE(document->HasPairAnalyzer());
    struct Case
    {
        int64_t position;
        int status;
        std::string parts;
    } cases[] = {
        {2, 0, "( )"},  // on the begin
        {3, 0, "( )"},  // between adjacent begin and end: the begin's pair
        {4, 0, "( )"},  // right after the end
        {5, 1, "{ ( }"}, // a begin closed by the end of another rule
        {13, 1, "( }"},  // after a mismatch: the walk stops at it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        EXPECT_EQ(pairAt(*document, c.position), std::make_pair(c.status, c.parts));
    }
    auto nested = scheme.open("{ (x) y }");
    EXPECT_EQ(pairAt(*nested, 6), std::make_pair(0, std::string("{ }")));
    EXPECT_EQ(pairAt(*nested, 3), std::make_pair(0, std::string("( )")));
    // At the end the last character's token is used.
    EXPECT_EQ(pairAt(*nested, 9), std::make_pair(0, std::string("{ }")));
}

TEST(Pair, TextNotScannedYetAnswersNothing)
{
    Scheme scheme(QByteArray(), Pairs);
    auto document = scheme.open("(x) (y)");
    EXPECT_EQ(pairAt(*document, 0).first, 0);
    // The second pair's text is reopened and not scanned again yet: a walk that reaches it
    // answers nothing, one that ends before it still answers.
    document->CancelTasks();
    document->pairs->Invalidate(4, 7);
    EXPECT_EQ(pairAt(*document, 4).first, 2);
    EXPECT_EQ(pairAt(*document, 0).first, 0);
    document->RestartTasks();
    Scheme::settle(*document);
    EXPECT_EQ(pairAt(*document, 4), std::make_pair(0, std::string("( )")));
}

TEST(Pair, BranchChains)
{
    Scheme scheme(QByteArray(), Pairs);
    const QByteArray text = "{ if (a) { x } else { y } z }";
    auto document = scheme.open(text);
    EXPECT_EQ(pairAt(*document, text.indexOf("if")), std::make_pair(0, std::string("if else")));
    EXPECT_EQ(pairAt(*document, text.indexOf("else")), std::make_pair(0, std::string("if else")));
    auto loop = scheme.open("do a do b done done");
    EXPECT_EQ(pairAt(*loop, 0), std::make_pair(0, std::string("do done")));
    auto open = scheme.open("do a");
    EXPECT_EQ(pairAt(*open, 0).first, 1);
    const QByteArray cases = "switch (v) { case 1: f(); case 2: }";
    auto chain = scheme.open(cases);
    EXPECT_EQ(pairAt(*chain, 0), std::make_pair(0, std::string("switch { case case }")));
}

TEST(Pair, TagsPairByName)
{
    Scheme scheme(QByteArray(), TagPairs);
    const QByteArray text = "<a><b/>xy</a><c>";
    auto document = scheme.open(text);
    EXPECT_EQ(pairAt(*document, 1), std::make_pair(0, std::string("< a > < a >")));
    EXPECT_EQ(pairAt(*document, text.indexOf("a>", 8)), std::make_pair(0, std::string("< a > < a >")));
    EXPECT_EQ(pairAt(*document, 4), std::make_pair(0, std::string("< b >")));
    // Right after a tag the caret refers to it; inside text, to the tags around it.
    EXPECT_EQ(pairAt(*document, text.indexOf('x')), std::make_pair(0, std::string("< b >")));
    EXPECT_EQ(pairAt(*document, text.indexOf('y')), std::make_pair(0, std::string("< a > < a >")));
    EXPECT_EQ(pairAt(*document, text.indexOf('c')).first, 1);
}

TEST(PairRules, LoadingDropsIncompleteRulesAndLateBlockNames)
{
    Scheme scheme(QByteArray(), Pairs);
    const Lang::Pair* rules = scheme.language->pairRules();
    ASSERT_TRUE(rules);
    std::vector<QByteArray> names;
    for (const auto& rule : rules->rules)
        names.push_back(rule->name);
    // "noEnd" lacks its end, "late" names a block not read yet.
    EXPECT_EQ(names, (std::vector<QByteArray>{"paren", "brace", "ifElse", "loop", "switch"}));
    EXPECT_EQ(rules->rules[4]->blockIndex, 1);
    EXPECT_FALSE(rules->hasTagRules);
    Scheme tags(QByteArray(), TagPairs);
    EXPECT_TRUE(tags.language->pairRules()->hasTagRules);
    Scheme masksOnly(QByteArray(), "{\"masks\": [{\"match\": \"x\"}]}");
    EXPECT_FALSE(masksOnly.open("x")->HasPairAnalyzer());
}
