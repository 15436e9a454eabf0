/*
 * Checks how the text of a fold file becomes a rule set: which files load, which rules and regions
 * are kept, how they are numbered and what kind each rule gets. Each test hands JSON to a Scheme,
 * which writes it as Test.fold and loads the language, and then looks at the result through that
 * language. Only the first test opens a document as well, to see whether the rules yield a fold
 * analyzer.
 */
#include "FoldFixture.h"

#include "lang/FoldRules.h"

#include <gtest/gtest.h>

using namespace FoldFixture;

namespace {

// Entries are numbered from 0 with a comma before each but the first, so the result fits straight
// between the brackets of a JSON array. pattern is pasted in as raw JSON members and must bring
// its own quotes.
QByteArray ruleList(const char* prefix, int count, const char* pattern)
{
    QByteArray list;
    for (int i = 0; i < count; ++i)
        list += QByteArray(i ? "," : "") + "{\"name\": \"" + prefix + QByteArray::number(i) + "\", " + pattern + "}";
    return list;
}

} // namespace

TEST(FoldRules, TypeNamesAreExactAndRequired)
{
    // loads is the answer of loadFold, folds whether a document then gets an analyzer; they are
    // separate because a valid file may still give none.
    const struct {
        const char* fold;
        bool loads;
        bool folds;
    } cases[] = {
        {R"({"type": "syntax", "patterns": [{"name": "b", "begin": "\\{", "end": "\\}"}], "regions": [{"sequence": ["b"]}]})", true, true},
        {R"({"type": "Syntax", "patterns": [{"name": "b", "begin": "\\{", "end": "\\}"}], "regions": [{"sequence": ["b"]}]})", false, false},
        {R"({"patterns": [{"name": "b", "begin": "\\{", "end": "\\}"}], "regions": [{"sequence": ["b"]}]})", false, false},
        {R"({"type": "indent"})", true, true},
        {R"({"type": "syntax"})", true, false}, // no rules, nothing to fold with
        {"not json", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fold);
        Scheme scheme(c.fold);
        ASSERT_TRUE(scheme.language);
        const QString path = scheme.folders.profile.path(QStringLiteral("Editor/Schemes/Test/Test.fold"));
        // The other tests get their rules without this call; it is made here for its answer.
        EXPECT_EQ(scheme.language->loadFold(path), c.loads);
        auto document = scheme.open("{\n}\n");
        EXPECT_EQ(document->HasFoldAnalyzer(), c.folds);
    }
}

// 600 rules and 600 regions are offered. The 10 masks take slots 0 to 9, which leaves 502 for
// patterns, so slot 511 holds p501 (511 - 10) and p502 to p589 are dropped.
TEST(FoldRules, LimitsKeep512RulesMasksFirstAnd510Regions)
{
    const QByteArray fold = "{\"type\": \"syntax\", \"masks\": [" + ruleList("m", 10, "\"match\": \"x\"")
        + "], \"patterns\": [" + ruleList("p", 590, "\"begin\": \"a\", \"end\": \"b\"") + "], \"regions\": ["
        + ruleList("r", 600, "\"sequence\": [\"p0\"]") + "]}";
    Scheme scheme(fold);
    const Lang::Fold* rules = scheme.language->foldRules();
    ASSERT_TRUE(rules);
    ASSERT_EQ(rules->ruleCount(), 512);
    EXPECT_EQ(rules->rules[0]->kind(), Lang::FoldRule::Mask);
    EXPECT_EQ(rules->rules[10]->name, QByteArray("p0"));
    EXPECT_EQ(rules->rules[511]->name, QByteArray("p501"));
    EXPECT_EQ(rules->rules[511]->index(), 511);
    EXPECT_EQ(rules->regionCount(), 510);
    // Regions count from 1, unlike rules, so the last of 510 is number 510.
    EXPECT_EQ(rules->regionAt(510)->index(), 510);
}

// The begin of "bad" has an unclosed group and middleOnly has a middle without an end, so both go;
// the four rules left take indexes 0 to 3 in file order.
TEST(FoldRules, BadRulesAndRegionsAreDroppedWithoutGaps)
{
    const QByteArray fold = R"({"type": "syntax", "patterns": [
        {"name": "bad", "begin": "(", "end": "x"},
        {"name": "a", "begin": "a", "end": "b"},
        {"name": "middleOnly", "begin": "c", "middle": "d"},
        {"name": "c", "begin": "c", "middle": "d", "end": "e"},
        {"name": "s", "match": "s", "end": "ignored"},
        {"name": "scoped", "scope": ["comment", "string"]}],
      "regions": [
        {"sequence": ["a", "c"]},
        {"sequence": ["missing"]},
        {"sequence": ["s", "a", "s"], "title": "T", "opaque": true, "merge": true},
        {"sequence": ["scoped"]}]})";
    Scheme scheme(fold);
    const Lang::Fold* rules = scheme.language->foldRules();
    ASSERT_TRUE(rules);
    ASSERT_EQ(rules->ruleCount(), 4);
    const struct {
        const char* name;
        uint8_t kind;
    } expected[] = {{"a", Lang::FoldRule::Block}, {"c", Lang::FoldRule::BranchBlock}, {"s", Lang::FoldRule::Single},
                    {"scoped", Lang::FoldRule::Scope}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(rules->rules[size_t(i)]->name, QByteArray(expected[i].name));
        EXPECT_EQ(rules->rules[size_t(i)]->index(), i);
        EXPECT_EQ(rules->rules[size_t(i)]->kind(), expected[i].kind);
    }
    EXPECT_EQ(rules->rules[3]->selector->text, QByteArray("comment,string"));
    // Two block rules in one sequence, and an unknown name, drop their regions.
    ASSERT_EQ(rules->regionCount(), 2);
    // The third region of the file becomes number 1. Its head is the block rule a, with the s
    // before it in prefix and the s after it in suffix.
    const Lang::FoldRegion* region = rules->regionAt(1);
    EXPECT_EQ(region->head->name, QByteArray("a"));
    ASSERT_EQ(region->prefix.size(), 1u);
    ASSERT_EQ(region->suffix.size(), 1u);
    EXPECT_TRUE(region->opaque() && region->merge());
    EXPECT_EQ(region->title, QByteArray("T"));
}

// Under the syntax type a begin, middle and end make a BranchBlock, as rule c does above; here one
// pattern is left and the rule is a Single.
TEST(FoldRules, LevelTypeReadsOnlyTheBeginPattern)
{
    Scheme scheme(R"({"type": "level", "patterns": [{"name": "h", "begin": "#", "middle": "m", "end": "e"}],
                      "regions": [{"sequence": ["h"]}]})");
    const Lang::Fold* rules = scheme.language->foldRules();
    ASSERT_EQ(rules->ruleCount(), 1);
    EXPECT_EQ(rules->rules[0]->kind(), Lang::FoldRule::Single);
    EXPECT_EQ(rules->rules[0]->patterns.size(), 1u);
}
