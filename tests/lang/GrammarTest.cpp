/*
 * Checks how a JSON grammar turns into compiled rules: their flags, anchors, group references,
 * captures, flattened containers and injected fragments. Apart from the text list test, the tests
 * build a OneGrammar, which writes a scheme, loads it and hands out its language and main lexer;
 * they then find rules by key or by name and inspect them. Loading can leave the includes of a
 * nested rule pending, so the capture tests call resolveIncludes before they read the capture
 * lists. The rules are raw pointers obtained through the fixture, which therefore stays in scope
 * for as long as they are used.
 */
#include "RuleChildren.h"
#include "SchemeFolders.h"

#include "document/TokenValue.h"
#include "document/Varint.h"
#include "lang/Lexer.h"
#include "lang/Rule.h"
#include "lang/RuleRegex.h"
#include "support/QtPrinters.h"

#include <json/value.h>

#include <gtest/gtest.h>

namespace {

using Lang::Rule;

// Keeps the order of the input, so a comparison with an expected list checks order as well as
// content. The pointers must not be null.
std::vector<std::string> namesOf(const std::vector<Rule*>& rules)
{
    std::vector<std::string> names;
    for (const Rule* rule : rules)
        names.push_back(rule->name);
    return names;
}

// A scheme "Test" whose only grammar is lexerJson, loaded.
struct OneGrammar
{
    // A failed load throws nothing: language and grammar stay null, and tests assert on them or on
    // a rule found through them. The scope argument goes to the scheme, apart from the "scopeName"
    // inside lexerJson, and the tests here keep the two equal.
    explicit OneGrammar(const QByteArray& lexerJson, const QByteArray& scope = "source.test")
    {
        folders.writeGrammarScheme("Test", scope, lexerJson);
        language = folders.loaded("Test");
        grammar = language ? language->mainLexer() : nullptr;
    }
    // Looks up by rule key, such as a repository name, while child() goes by the rule's "name"
    // text. Both return null when there is no grammar.
    Rule* rule(const std::string& key) const { return grammar ? grammar->rule(key) : nullptr; }
    // The first child rule named name among the root's children.
    Rule* child(const std::string& name) const
    {
        // A root without patterns has a null body, so the body is tested before the children are
        // walked.
        Rule* root = grammar ? grammar->rootRule() : nullptr;
        if (root && root->body)
            for (Rule* rule : root->body->children)
                if (rule->name == name)
                    return rule;
        return nullptr;
    }

    SchemeFolders folders;
    // Both pointers are borrowed from what folders loaded, not owned here.
    Lang::Language* language = nullptr;
    Lang::Lexer* grammar = nullptr;
};

TEST(Grammar, AnEmptyGrammarStillHasItsRootRule)
{
    OneGrammar test(R"({"scopeName": "source.test", "patterns": []})");
    ASSERT_NE(test.grammar, nullptr);
    EXPECT_EQ(test.grammar->fileBaseName(), QStringLiteral("Test"));
    EXPECT_EQ(test.grammar->ownerLanguage(), test.language);
    Rule* root = test.grammar->rootRule();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->name, "source.test");
    // With no patterns there is nothing to hold, so the body stays null and code that walks
    // children must test for it.
    EXPECT_EQ(root->body, nullptr);
    // Indices start above 0, and the registry must lead from an index back to the same rule
    // object, since stacks store rules by index.
    EXPECT_GT(root->index, 0);
    EXPECT_EQ(Lang::RuleRegistry::instance()->rule(root->index), root);
    EXPECT_EQ(test.grammar->ruleCount(), 1);
    EXPECT_EQ(test.grammar->stackCount(), 1); // the empty stack
}

TEST(Grammar, CompilesRulesWithTheirFlagsAndIgnoresUnknownKeys)
{
    OneGrammar test(R"J({"scopeName": "source.test",
        "patterns": [
            {"include": "#keyword", "match": "ignored", "name": "ignored"},
            {"begin": "\"", "end": "\"", "name": "string.quoted", "contentName": "meta.inside",
             "while": "never", "repository": {"inner": {"match": "q"}}, "patterns": [{"include": "#escape"}]},
            {"begin": "\\Ga", "end": "\\Gb", "name": "anchored"},
            {"match": "$x", "name": "sub.$1"},
            {"match": "(", "name": "broken"},
            {"begin": "<", "name": "noend"}
        ],
        "injections": {"x": {"patterns": []}},
        "repository": {
            "keyword": {"match": "\\bif\\b", "name": "keyword.control"},
            "escape": {"match": "\\\\.", "name": "constant.escape"},
            "source.test": {"match": "z", "name": "not.the.root"}
        }})J");
    ASSERT_NE(test.grammar, nullptr);
    EXPECT_EQ(test.grammar->rootRule()->name, "source.test"); // a repository key cannot take the root's
    // The entry with "include" yields keyword.control, so its own "match" and "name" count for
    // nothing. The entry "broken" is missing because its lone parenthesis does not compile.
    EXPECT_EQ(childNamesOf(test.grammar->rootRule()),
              (std::vector<std::string>{"keyword.control", "string.quoted", "anchored", "sub.$1", "noend"}));
    EXPECT_TRUE(test.grammar->rootRule()->hasFlag(Rule::HasChildren | Rule::IncludesResolved));
    // The child "anchored" begins with \G, and the parent carries a flag for that.
    EXPECT_TRUE(test.grammar->rootRule()->hasFlag(Rule::ChildUsesAnchor));
    // A "repository" nested inside a rule is not read, so its key leads nowhere.
    EXPECT_EQ(test.rule("inner"), nullptr);

    const Rule* quoted = test.child("string.quoted");
    ASSERT_NE(quoted, nullptr);
    EXPECT_EQ(quoted->contentName, "meta.inside");
    ASSERT_NE(quoted->body, nullptr);
    EXPECT_TRUE(quoted->body->endPattern);
    EXPECT_FALSE(quoted->body->endTemplate);
    // The whole flag word is compared, so a stray anchor or group flag fails here too.
    EXPECT_EQ(quoted->flags, Rule::InitialFlags & ~uint32_t(Rule::IncludesResolved)); // resolved on first use
    EXPECT_EQ(quoted->body->childNames, (std::vector<std::string>{"#escape"}));

    const Rule* anchored = test.child("anchored");
    ASSERT_NE(anchored, nullptr);
    EXPECT_TRUE(anchored->hasFlag(Rule::BeginUsesAnchor));
    EXPECT_TRUE(anchored->hasFlag(Rule::EndUsesAnchor));
    // The "$1" in the name sets this flag, as the final name depends on the matched text.
    EXPECT_TRUE(test.child("sub.$1")->hasFlag(Rule::NeedsSubstitution));
    // A begin without end has no body; a pattern that does not compile drops the rule.
    EXPECT_EQ(test.child("noend")->body, nullptr);
    EXPECT_EQ(test.child("broken"), nullptr);
    // One name is kept for each of the six pattern entries, the broken one included, although only
    // five children came out. The two lists therefore cannot be paired by position.
    EXPECT_EQ(test.grammar->rootRule()->body->childNames.size(), 6u);
}

TEST(Grammar, FindsGroupReferencesAndAnchorsThatAreNotEscaped)
{
    // A backslash escapes the character after it, so pairs must be consumed from the left. In \\1
    // the pair is a literal backslash and the 1 is plain text; in \\\1 a pair is followed by a
    // real \1. The text \\\G\9 holds a pair, an anchor and a reference, so it sets both columns.
    const struct {
        const char* end; // as the pattern text
        bool groupReference;
        bool anchor;
    } cases[] = {
        {R"(\1)", true, false},       {R"(\\1)", false, false},  {R"(\\\1)", true, false},
        {R"(x\\\\2)", false, false},  {R"(\G)", false, true},     {R"(\\G)", false, false},
        {R"(\\\G\9)", true, true},    {R"(a1)", false, false},
    };
    Json::Value patterns(Json::arrayValue);
    for (const auto& c : cases) {
        Json::Value rule;
        rule["begin"] = "(a)";
        rule["end"] = c.end;
        // The end text doubles as the rule's name, which lets child() find the case again; the
        // eight texts differ, so the first match is the right one.
        rule["name"] = c.end;
        patterns.append(rule);
    }
    Json::Value file;
    file["scopeName"] = "source.test";
    file["patterns"] = patterns;
    // The JSON writer doubles the backslashes and the loader undoes that, so the grammar sees the
    // pattern text as the table has it.
    OneGrammar test(QByteArray::fromStdString(file.toStyledString()));
    for (const auto& c : cases) {
        const Rule* rule = test.child(c.end);
        ASSERT_NE(rule, nullptr) << c.end;
        ASSERT_NE(rule->body, nullptr) << c.end;
        // An end that refers to groups cannot be compiled before the begin has matched, so it is
        // held as a template and endPattern stays null. Exactly one of the two is set, and the
        // begin must then report its groups.
        EXPECT_EQ(bool(rule->body->endTemplate), c.groupReference) << c.end;
        EXPECT_EQ(rule->body->endPattern == nullptr, c.groupReference) << c.end;
        EXPECT_EQ(rule->hasFlag(Rule::BeginNeedsGroups), c.groupReference) << c.end;
        EXPECT_EQ(rule->hasFlag(Rule::EndUsesAnchor), c.anchor) << c.end;
    }
}

TEST(Grammar, CapturesServeBothSidesUnlessASideHasItsOwnKey)
{
    // The raw string needs its J delimiter: a pattern such as "(a)" contains a parenthesis
    // followed by a quote, which would end a plain raw literal.
    OneGrammar test(R"J({"scopeName": "source.test", "patterns": [
        {"begin": "(a)", "end": "(b)", "name": "both", "captures": {"1": {"name": "shared"}}},
        {"begin": "(a)", "end": "(b)", "name": "own", "captures": {"1": {"name": "shared"}},
         "beginCaptures": {}, "endCaptures": {"1": {"name": "endOnly"}}},
        {"match": "(a)", "name": "single", "captures": {"1": {"name": "matched"}, "x": {"name": "skipped"},
         "-1": {"name": "skipped"}}},
        {"begin": "(a)", "end": "(b)", "name": "nullBegin", "beginCaptures": null,
         "captures": {"0": {"name": "whole"}}}
    ]})J");
    struct Expectation {
        const char* rule;
        std::vector<std::string> begin;
        std::vector<std::string> end;
    };
    // An empty "beginCaptures" object counts as the side's own key and switches the shared
    // captures off, while a null one falls back to them. A match rule fills the begin side only,
    // and the keys "x" and "-1" are dropped as they are no group numbers.
    const Expectation expectations[] = {
        {"both", {"shared"}, {"shared"}},
        {"own", {}, {"endOnly"}},
        {"single", {"matched"}, {}},
        {"nullBegin", {"whole"}, {"whole"}},
    };
    for (const Expectation& e : expectations) {
        const Rule* rule = test.child(e.rule);
        ASSERT_NE(rule, nullptr) << e.rule;
        // child() returns a mutable rule, so casting the const away is well defined.
        test.language->resolveIncludes(const_cast<Rule*>(rule));
        // A missing list and an empty one both read as no names, so the table does not tell them
        // apart.
        const auto begin = rule->body && rule->body->beginCaptureRules ? namesOf(*rule->body->beginCaptureRules)
                                                                       : std::vector<std::string>();
        const auto end = rule->body && rule->body->endCaptureRules ? namesOf(*rule->body->endCaptureRules)
                                                                   : std::vector<std::string>();
        EXPECT_EQ(begin, e.begin) << e.rule;
        EXPECT_EQ(end, e.end) << e.rule;
        // The flag follows the resulting list, not the JSON key: the empty "beginCaptures" of
        // "own" leaves it clear.
        EXPECT_EQ(rule->hasFlag(Rule::BeginNeedsGroups), !e.begin.empty()) << e.rule;
        EXPECT_EQ(rule->hasFlag(Rule::EndNeedsGroups), !e.end.empty()) << e.rule;
    }
}

TEST(Grammar, CaptureGroupsKeepTheirNumbersBeyondFifteenInNumberOrder)
{
    // Twelve groups named in text order "1", "10", "11", "12", "2", ... and the groups 15 to 17.
    Json::Value captures;
    for (int group : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 15, 16, 17})
        captures[std::to_string(group)]["name"] = "g" + std::to_string(group);
    Json::Value rule;
    // Seventeen groups, so that the numbers 16 and 17 really exist in the pattern. Groups 13 and
    // 14 get no capture, which leaves a gap in the list.
    rule["match"] = "(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)(l)(m)(n)(o)(p)(q)";
    rule["name"] = "many";
    rule["captures"] = captures;
    Json::Value file;
    file["scopeName"] = "source.test";
    file["patterns"].append(rule);
    OneGrammar test(QByteArray::fromStdString(file.toStyledString()));
    Rule* many = test.child("many");
    ASSERT_NE(many, nullptr);
    test.language->resolveIncludes(many);
    ASSERT_TRUE(many->body && many->body->beginCaptureRules);
    std::vector<int> groups;
    for (const Rule* capture : *many->body->beginCaptureRules) {
        groups.push_back(capture->captureGroup);
        EXPECT_EQ(capture->name, "g" + std::to_string(capture->captureGroup));
        // Group 15 is a capture although its low bits read 15; group 16 keeps 16 beside bits 0.
        EXPECT_TRUE(capture->isCapture()) << capture->name;
        // Only the number modulo 16 fits in these bits: 15 gives 15, 16 gives 0 and 17 gives 1,
        // the same as group 1. The full number has to be read from captureGroup.
        EXPECT_EQ(capture->flags & Rule::CaptureBits, uint32_t(capture->captureGroup % 16)) << capture->name;
    }
    // Sorting by key text would put 10 before 2; the list must come out in numeric order, with the
    // gap after 12 kept.
    EXPECT_EQ(groups, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 15, 16, 17}));
    EXPECT_FALSE(many->isCapture());
}

TEST(Grammar, AnonymousRulesNeverShareAKeyAcrossFiles)
{
    OneGrammar first(R"({"scopeName": "source.test", "patterns": [{"match": "a", "name": "one"}]})");
    OneGrammar second(R"({"scopeName": "source.test", "patterns": [{"match": "a", "name": "two"}]})");
    // Neither the scope nor the pattern can tell the two files apart, as both are the same; only
    // the generated key does.
    const std::string firstKey = first.grammar->rootRule()->body->childNames.at(0);
    const std::string secondKey = second.grammar->rootRule()->body->childNames.at(0);
    EXPECT_EQ(firstKey.at(0), '^');
    EXPECT_NE(firstKey, secondKey);
    EXPECT_EQ(second.rule(firstKey), nullptr);
}

TEST(Grammar, ContainersAreFlattenedAndASelfIncludingOneEnds)
{
    OneGrammar test(R"({"scopeName": "source.test",
        "patterns": [{"include": "#loop"}, {"include": "$self"}, {"include": "#missing"}, {"include": "#plain"}],
        "repository": {
            "loop": {"patterns": [{"include": "#loop"}, {"include": "#other"}, {"match": "a", "name": "in.loop"}]},
            "other": {"patterns": [{"include": "#loop"}, {"match": "b", "name": "in.other"}]},
            "plain": {"match": "c", "name": "plain"}
        }})");
    ASSERT_NE(test.grammar, nullptr);
    // Expanding "#loop" skips its inclusion of itself, goes into "#other", skips the way back to
    // "#loop" and adds in.other, then adds in.loop. "$self" is already being expanded and
    // "#missing" has no rule, so neither adds anything before plain.
    EXPECT_EQ(childNamesOf(test.grammar->rootRule()), (std::vector<std::string>{"in.other", "in.loop", "plain"}));
}

TEST(Grammar, InjectsTheFragmentsAPatternCalls)
{
    const Lang::RefMap refs{{"digit", "[0-9]"}, {"number", "\\g<digit>+"}, {"unused", "x"}};
    // The {0} defines a group without matching it at that place. The fragment "digit" is wanted by
    // "number" and by the pattern itself but is defined once, and "unused" is left out.
    EXPECT_EQ(Lang::injectRefDefinitions("a\\g<number>b\\k<digit>", refs),
              "(?<number>\\g<digit>+){0}(?<digit>[0-9]){0}a\\g<number>b\\k<digit>");
    EXPECT_EQ(Lang::injectRefDefinitions("\\g<nothing>", refs), "\\g<nothing>");

    OneGrammar test(R"J({"scopeName": "source.test",
        "refs": [{"name": "digit", "match": "[0-9]"}, {"name": "number", "match": "\\g<digit>+"}, {"bad": 1}],
        "patterns": [{"match": "\\g<number>", "name": "constant.numeric"}]})J");
    ASSERT_NE(test.grammar, nullptr);
    // The entry without a name and match is dropped, and the other two remain.
    EXPECT_EQ(test.grammar->refs().size(), 2u);
    // The rule exists only if its pattern compiled, which needs the definition of "number" and,
    // through it, that of "digit".
    EXPECT_NE(test.child("constant.numeric"), nullptr);
}

TEST(Grammar, ReadsTextListsFromStringsAndArrays)
{
    Json::Value array(Json::arrayValue);
    array.append("a");
    array.append(2);
    array.append(Json::Value(Json::objectValue));
    EXPECT_EQ(Lang::jsonTextList(Json::Value("x,y")), "x,y");
    // A number is written as text, while an object becomes an empty entry that keeps its comma,
    // hence the trailing one.
    EXPECT_EQ(Lang::jsonTextList(array), "a,2,");
    EXPECT_EQ(Lang::jsonTextList(Json::Value(3)), "");
}

TEST(Grammar, AGrammarReplacedByOneOfTheSameScopeKeepsItsRulesUsable)
{
    OneGrammar test(R"({"scopeName": "source.test", "patterns": [{"match": "a", "name": "old.rule"}]})");
    Rule* old = test.child("old.rule");
    ASSERT_NE(old, nullptr);
    // Same file and same scope, so loading it again must replace the lexer instead of adding a
    // second one.
    test.folders.writeFile("Test", "Test.lexer", R"({"scopeName": "source.test", "patterns": [{"match": "a", "name": "new.rule"}]})");
    ASSERT_TRUE(test.language->addLexer(test.folders.profile.path("Editor/Schemes/Test/Test.lexer")));
    ASSERT_EQ(test.language->lexers().size(), 1u);
    EXPECT_NE(test.language->mainLexer(), test.grammar);
    EXPECT_NE(test.language->mainLexer()->rootRule()->body, nullptr);
    // The old rules still reach their grammar: stacks interned there still read.
    QByteArray stack;
    // A stack is the rule indices from the root inwards, each written as a prefix varint, so the
    // root goes first.
    writePrefixVarint(uint64_t(old->lexer->rootRule()->index), stack);
    writePrefixVarint(uint64_t(old->index), stack);
    const uint32_t value = TokenValue::make(uint32_t(old->lexer->stackIdOf(stack)), TokenValue::Begin);
    // The names are joined from the outermost rule inwards. Freeing the replaced lexer would leave
    // old->lexer dangling here.
    EXPECT_EQ(old->lexer->scopePath(value), "source.test old.rule");
    EXPECT_FALSE(test.language->addLexer(test.folders.profile.path("Editor/Schemes/Test/none.lexer")));
}

} // namespace
