/*
 * Checks how includes cross from one scheme into another: by scope name, by rule key, through
 * "$base" and in cycles. Each test writes several schemes into one SchemeFolders, loads only the
 * including one and expects that to bring in the others as needed. The children of the root are
 * complete after loading, whereas a nested rule waits for resolveIncludes. The including language
 * also lists the languages it has reached, itself first, up to a fixed limit.
 */
#include "RuleChildren.h"
#include "SchemeFolders.h"

#include "lang/Lexer.h"
#include "lang/Rule.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

using Lang::Rule;

// Searches direct children only and returns the first match. A null rule or one without a body
// gives null, so callers can pass a lookup result straight in.
const Rule* childNamed(const Rule* rule, const std::string& name)
{
    if (rule && rule->body)
        for (const Rule* child : rule->body->children)
            if (child->name == name)
                return child;
    return nullptr;
}

// Gives a fragment to append to other JSON keys, hence the leading comma: "Family" becomes ,
// "Catalog": "Family". A null catalog adds nothing.
QByteArray schemeKeys(const char* catalog)
{
    return catalog ? QByteArray(", \"Catalog\": \"") + catalog + "\"" : QByteArray();
}

TEST(Includes, ReachOtherSchemesByScopeNameAndRuleKey)
{
    SchemeFolders folders;
    folders.writeGrammarScheme("Host", "text.host", R"({"scopeName": "text.host", "patterns": [
        {"match": "h", "name": "host.rule"},
        {"include": "source.guest"},
        {"include": "source.guest#inner"},
        {"include": "source.nowhere#x"},
        {"include": "source.guest#helper"},
        {"include": "SOURCE.GUEST#helper"}
    ]})");
    folders.writeGrammarScheme("Guest", "source.guest", R"({"scopeName": "source.guest",
        "patterns": [{"match": "g", "name": "guest.rule"}],
        "repository": {
            "inner": {"begin": "<", "end": ">", "name": "guest.inner", "patterns": [{"include": "#helper"}]},
            "helper": {"match": "x", "name": "guest.helper"}
        }})");
    Lang::Language* host = folders.loaded("Host");
    ASSERT_NE(host, nullptr);
    const Lang::Language* guest = folders.config->findLanguage("Guest");
    ASSERT_NE(host->mainLexer(), nullptr);
    const Rule* root = host->mainLexer()->rootRule();
    // A bare scope name brings in the children of the guest's root, and a "#" picks one rule. The
    // unknown scope adds nothing, and the upper-case spelling adds no second guest.helper.
    EXPECT_EQ(childNamesOf(root), (std::vector<std::string>{"host.rule", "guest.rule", "guest.inner", "guest.helper"}));
    // The host takes the first place, and the guest is listed once although several includes reach
    // it.
    EXPECT_EQ(host->includedLanguages, (std::vector<const ::Language*>{host, guest}));
    EXPECT_TRUE(host->embedsLanguages());
    EXPECT_TRUE(guest->partsLoaded);
    EXPECT_FALSE(guest->embedsLanguages());

    // "#helper" inside a rule of the guest grammar resolves against the guest grammar.
    Rule* inner = const_cast<Rule*>(childNamed(root, "guest.inner"));
    ASSERT_NE(inner, nullptr);
    // The rule has been taken into the host's list, yet its own includes stay pending until it is
    // needed.
    EXPECT_FALSE(inner->hasFlag(Rule::IncludesResolved));
    host->resolveIncludes(inner);
    EXPECT_EQ(childNamesOf(inner), (std::vector<std::string>{"guest.helper"}));
    EXPECT_TRUE(inner->hasFlag(Rule::IncludesResolved | Rule::HasChildren));
    // Resolution happens once.
    host->resolveIncludes(inner);
    // A second pass that appended again would give two children.
    EXPECT_EQ(childNamesOf(inner).size(), 1u);
}

TEST(Includes, BaseReachesTheIncludingSchemeOfTheSameCatalogThroughACopy)
{
    // Runs the same page and template twice, and only the template's catalog differs: first equal
    // to the page's, then foreign.
    for (const char* templateCatalog : {"Family", "Other"}) {
        SCOPED_TRACE(templateCatalog);
        SchemeFolders folders;
        folders.writeGrammarScheme("Page", "text.page", R"({"scopeName": "text.page", "patterns": [
            {"match": "p", "name": "page.rule"}, {"include": "text.tmpl"}]})", schemeKeys("Family"));
        folders.writeGrammarScheme("Tmpl", "text.tmpl", R"({"scopeName": "text.tmpl", "patterns": [
            {"begin": "\\{", "end": "\\}", "name": "tmpl.block", "patterns": [{"include": "$base"}, {"include": "$self"}]},
            {"match": "t", "name": "tmpl.rule"}]})", schemeKeys(templateCatalog));
        Lang::Language* page = folders.loaded("Page");
        Lang::Language* tmpl = folders.config->findLanguage("Tmpl");
        ASSERT_NE(page, nullptr);
        const bool sameCatalog = QByteArray(templateCatalog) == "Family";
        ASSERT_TRUE(tmpl->mainLexer() && tmpl->mainLexer()->usesBase());

        // In the shared catalog the page gets its own copy of the template's grammar next to its
        // main lexer. Otherwise the template's grammar is used in place and the page keeps one
        // lexer.
        EXPECT_EQ(page->lexers().size(), sameCatalog ? 2u : 1u);
        const Rule* root = page->mainLexer()->rootRule();
        Rule* block = const_cast<Rule*>(childNamed(root, "tmpl.block"));
        ASSERT_NE(block, nullptr);
        // A grammar holds one base language, so binding "$base" to the page takes a copy of its
        // own. The uncopied grammar has no base.
        EXPECT_EQ(block->lexer->baseLanguage(), sameCatalog ? page : nullptr);
        EXPECT_EQ(block->lexer->ruleLanguage(), sameCatalog ? static_cast<Lang::Language*>(page) : tmpl);
        // The copied rules belong to the page itself, so nothing counts as embedded in that case.
        EXPECT_EQ(page->embedsLanguages(), !sameCatalog);
        page->resolveIncludes(block);
        // "$base": the page's rules (which reach the template again), or the template's own.
        const std::vector<std::string> base = sameCatalog
            ? std::vector<std::string>{"page.rule", "tmpl.block", "tmpl.rule"}
            : std::vector<std::string>{"tmpl.block", "tmpl.rule"};
        std::vector<std::string> expected = base;
        expected.insert(expected.end(), {"tmpl.block", "tmpl.rule"}); // then "$self"
        // The same rules may appear twice, as a list is not stripped of duplicates across
        // includes: five names with a shared catalog, four without.
        EXPECT_EQ(childNamesOf(block), expected);
    }
}

TEST(Includes, StopAtThirtyTwoLanguagesAndKeepIndicesInFiveBits)
{
    SchemeFolders folders;
    QByteArray patterns;
    for (int i = 1; i <= 40; ++i) {
        const QByteArray n = QByteArray::number(i);
        if (i > 1)
            patterns += ", ";
        patterns += "{\"include\": \"source.s" + n + "\"}";
        // The scheme name is padded to two digits but the scope is not, so the first pair is S01
        // with source.s1.
        folders.writeGrammarScheme(QStringLiteral("S%1").arg(i, 2, 10, QLatin1Char('0')), "source.s" + n,
                                   R"({"scopeName": "source.s)" + n + R"(", "patterns": [{"match": "x", "name": "s)" + n + R"("}]})");
    }
    folders.writeGrammarScheme("Main", "source.main", "{\"scopeName\": \"source.main\", \"patterns\": [" + patterns + "]}");
    Lang::Language* main = folders.loaded("Main");
    ASSERT_NE(main, nullptr);
    // Main takes one of the 32 places, which leaves room for 31 of the 40 schemes. The indices
    // then run from 0 to 31 and fit in five bits.
    EXPECT_EQ(main->includedLanguages.size(), size_t(Lang::Language::MaxIncludedLanguages));
    const std::vector<std::string> names = childNamesOf(main->mainLexer()->rootRule());
    ASSERT_EQ(names.size(), 31u);
    EXPECT_EQ(names.front(), "s1");
    EXPECT_EQ(names.back(), "s31");
    // The first scheme past the limit is not even loaded, and its include is passed over without
    // an error.
    EXPECT_FALSE(folders.config->findLanguage("S32")->partsLoaded);
}

TEST(Includes, SchemesThatIncludeEachOtherLoadOnce)
{
    SchemeFolders folders;
    folders.writeGrammarScheme("A", "source.a", R"({"scopeName": "source.a", "patterns": [
        {"match": "a", "name": "a.rule"}, {"include": "source.b"}]})");
    folders.writeGrammarScheme("B", "source.b", R"({"scopeName": "source.b", "patterns": [
        {"match": "b", "name": "b.rule"}, {"include": "source.a"}]})");
    Lang::Language* a = folders.loaded("A");
    ASSERT_NE(a, nullptr);
    const Lang::Language* b = folders.config->findLanguage("B");
    // Neither grammar uses "$base", so no copy is made and each language keeps its single lexer.
    EXPECT_EQ(a->lexers().size(), 1u);
    EXPECT_EQ(b->lexers().size(), 1u);
    EXPECT_TRUE(b->partsLoaded);
    // From a.rule the include goes into the other grammar and adds b.rule; the include back to
    // source.a is already being expanded and ends there.
    EXPECT_EQ(childNamesOf(a->mainLexer()->rootRule()), (std::vector<std::string>{"a.rule", "b.rule"}));
}

} // namespace
