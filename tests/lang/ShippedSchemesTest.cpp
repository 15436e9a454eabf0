/*
 * Checks the shipped grammars at the level of their rules. The loading test copies the schemes
 * into a temporary profile, loads them and walks the rule graph of every language in search of
 * names that lead nowhere. The fixture tests then ask which root rule matches a typical line under
 * either regex engine, which languages Markdown pulls in, and how the shipped themes style the
 * markers in search results. Rules resolve their includes on demand, so code here calls
 * resolveIncludes before it reads a rule's children or captures.
 */
#include "SchemeFolders.h"

#include "theme/Theme.h"
#include "document/TokenValue.h"
#include "document/Varint.h"
#include "lang/Lexer.h"
#include "theme/ThemeScopes.h"
#include "lang/Rule.h"
#include "regex/MemorySubject.h"
#include "regex/Pcre2JitContext.h"
#include "support/QtPrinters.h"

#include <QDirIterator>

#include <gtest/gtest.h>

#include <set>

namespace {

using Lang::Rule;

// The build copies resources/Editor/Schemes beside every executable.
QString shippedSchemesFolder()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/Editor/Schemes");
}

// Copies file by file and keeps the path below the schemes folder, so the profile ends up with the
// same tree. It has to run before folders.load(). A failed ASSERT in here returns from this
// function, not from the calling test.
void copyShippedSchemes(const SchemeFolders& folders)
{
    const QString source = shippedSchemesFolder();
    QDirIterator it(source, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        QFile in(file);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        folders.profile.write(QStringLiteral("Editor/Schemes/") + QDir(source).relativeFilePath(file), in.readAll());
    }
}

// Every name a rule refers to (children and captures) must reach a rule: a typo in an include
// or a pattern that does not compile would leave it dangling.
void checkReachableRules(Lang::Language* language, std::vector<std::string>& problems)
{
    // Rules can refer back to rules that contain them, so the walk remembers what it has visited;
    // without this it would not end on a recursive grammar.
    std::set<const Rule*> seen;
    std::vector<Rule*> pending{language->mainLexer()->rootRule()};
    while (!pending.empty()) {
        Rule* rule = pending.back();
        pending.pop_back();
        if (!rule || !seen.insert(rule).second)
            continue;
        // Must come before the body is read: the children and capture rules queued below are those
        // present once the includes are resolved.
        language->resolveIncludes(rule);
        if (!rule->body)
            continue;
        auto check = [&](const std::string& name) {
            // The lookup starts from the lexer that owns the rule, not from the main lexer,
            // because the walk also passes into embedded languages, where the same name may mean
            // another rule.
            Rule* target = language->findIncludedLexer(rule->lexer, QByteArray::fromStdString(name));
            if (!target)
                problems.push_back(language->name.toStdString() + ": " + rule->name + " -> " + name);
        };
        for (const std::string& name : rule->body->childNames)
            check(name);
        for (const auto& capture : rule->body->beginCaptures)
            check(capture.ruleName);
        for (const auto& capture : rule->body->endCaptures)
            check(capture.ruleName);
        pending.insert(pending.end(), rule->body->children.begin(), rule->body->children.end());
        // Either list may be absent, hence the null check. Null entries inside a list do no harm,
        // as the top of the loop skips them.
        for (const auto* bound : {rule->body->beginCaptureRules.get(), rule->body->endCaptureRules.get()})
            if (bound)
                pending.insert(pending.end(), bound->begin(), bound->end());
    }
}

TEST(ShippedSchemesLoading, EveryGrammarLoadsAndEveryReferenceReachesARule)
{
    SchemeFolders folders;
    ASSERT_TRUE(QFileInfo(shippedSchemesFolder()).isDir());
    copyShippedSchemes(folders);
    CEditorConfig& config = folders.load();
    QList<QByteArray> names;
    for (Lang::Language* language : config.languages()) {
        names << language->name;
        // The parts are loaded before the main lexer and its rules are touched.
        ASSERT_TRUE(loadSchemeParts(language));
        ASSERT_NE(language->mainLexer(), nullptr) << language->name.constData();
        EXPECT_GT(language->lexerEntryCount(), 1) << language->name.constData();
        std::vector<std::string> problems;
        checkReachableRules(language, problems);
        EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
    }
    // Compares the order too, so adding, dropping or moving a shipped scheme means updating this
    // list.
    EXPECT_EQ(names, (QList<QByteArray>{"C/C++", "CSS", "::grep", "HTML", "INI", "JavaScript", "JSON", "Markdown", "Python"}));
}

// The name of the first root rule of the language (in rule order) that matches text at its
// start, as the tokenizer chooses among rules that match at one position; empty when none.
// With pcre, patterns that have a PCRE2 form run on it; otherwise on the callback matcher.
std::string firstRuleAt(Lang::Language* language, const QByteArray& text, bool pcre, int* engine = nullptr)
{
    const Rule* root = language->mainLexer()->rootRule();
    MemorySubject subject(text.constData(), text.size());
    // The JIT context on the subject is what lets PCRE2 answer; without pcre it is not set here
    // and the callback matcher does the work.
    if (pcre)
        subject.jit = std::make_unique<Pcre2::JitContext>(36);
    for (const Rule* rule : root->body->children) {
        if (DeluxeRegex::matchAt(subject, rule->beginPattern, 0, 0, text.size()) < 0)
            continue;
        // Read right after the successful match, so it tells which engine answered for the rule
        // returned. It is left untouched when no rule matches.
        if (engine)
            *engine = subject.state;
        // A rule without a name but with begin captures is reported as \"(captures)\", which keeps
        // it apart from the empty string returned when nothing matches.
        return rule->name.empty() && rule->body && !rule->body->beginCaptures.empty() ? "(captures)" : rule->name;
    }
    return std::string();
}

// Gives each test its own loaded copy of the shipped schemes. SetUp copies first and loads second;
// language() then looks a scheme up by name.
class ShippedSchemes : public ::testing::Test
{
protected:
    void SetUp() override
    {
        copyShippedSchemes(folders);
        folders.load();
    }
    Lang::Language* language(const char* name) { return folders.loaded(QString::fromUtf8(name)); }

    SchemeFolders folders;
};

TEST_F(ShippedSchemes, RulesMatchTypicalLines)
{
    const struct {
        const char* language;
        // The grep literals are split after \\x08 because a hex escape takes in all hex digits
        // that follow: joined to \"0abc\", it would be read as one much larger number.
        const char* text;
        const char* rule;
    } cases[] = {
        {"::grep", "[Find \x1b\x08" "0abc\x1b\x08" "0 in \"/src\"]", "markup.heading.search.grep"},
        {"::grep", "/src/main.c", "markup.underline.link.path.grep"},
        {"::grep", "  12: int main()", "meta.line.grep"},
        {"::grep", "  7. // context", "meta.line.grep"},
        {"::grep", "  ..", "comment.line.gap.grep"},
        {"::grep", "[User Canceled] [Elapsed: 15ms]", "comment.line.trailer.grep"},
        {"::grep", "  [Not replaced: No space left on device]", "invalid.illegal.not-replaced.grep"},
        {"C/C++", "#include <vector>", "meta.preprocessor.include.cpp"},
        {"C/C++", "R\"x(raw)x\"", "string.quoted.raw.cpp"},
        {"C/C++", "/* block */", "comment.block.cpp"},
        {"JavaScript", "`a ${b}`", "string.template.js"},
        {"CSS", "@media screen", "meta.at-rule.css"},
        {"HTML", "<script type=\"module\">", "meta.tag.embedded.script.html"},
        {"HTML", "<style>", "meta.tag.embedded.style.html"},
        {"HTML", "<!-- x -->", "comment.block.html"},
        {"Python", "\"\"\"doc", "string.quoted.double.block.python"},
        {"Python", "rb'bytes'", "string.quoted.single.single-line.python"},
        {"Python", "# comment", "comment.line.number-sign.python"},
        {"Markdown", "```python", "markup.fenced_code.block.markdown"},
        {"Markdown", "## Heading", "markup.heading.markdown"},
        {"JSON", "{\"a\": 1}", "meta.structure.dictionary.json"},
        {"INI", "[section]", "meta.section.ini"},
    };
    for (const auto& c : cases) {
        Lang::Language* scheme = language(c.language);
        ASSERT_NE(scheme, nullptr) << c.language;
        QByteArray text(c.text);
        text.replace("\\x1b\\x08", "\x1b\x08");
        // Both engines must choose the same rule, so a pattern that behaves differently under
        // PCRE2 fails with its text in the message.
        for (bool pcre : {false, true})
            EXPECT_EQ(firstRuleAt(scheme, text, pcre), c.rule) << c.language << ": " << c.text << (pcre ? " (PCRE2)" : "");
    }
    int engine = 0;
    EXPECT_EQ(firstRuleAt(language("C/C++"), "/* block */", true, &engine), "comment.block.cpp");
    EXPECT_EQ(engine, 1); // answered by PCRE2
    EXPECT_EQ(firstRuleAt(language("C/C++"), "/* block */", false, &engine), "comment.block.cpp");
    EXPECT_EQ(engine, 2); // answered by the callback matcher
}

TEST_F(ShippedSchemes, EmbeddedLanguagesAreIncludedOncePerPath)
{
    Lang::Language* markdown = language("Markdown");
    ASSERT_NE(markdown, nullptr);
    // Inline HTML is part of the main grammar's root; the rest joins when a rule that reaches it
    // is first used.
    EXPECT_EQ(markdown->includedLanguages.size(), 2u);
    std::vector<std::string> problems;
    // Run here for its side effect: visiting the reachable rules resolves their includes, which
    // takes the list from two languages to the seven expected below.
    checkReachableRules(markdown, problems);
    QList<QByteArray> included;
    for (const ::Language* entry : markdown->includedLanguages)
        included << static_cast<const Lang::Language*>(entry)->name;
    // The first entry, Markdown itself, keeps its place; the rest are sorted because the order in
    // which they joined depends on the walk. Sorting is by byte, so \"JSON\" comes before
    // \"JavaScript\".
    std::sort(included.begin() + 1, included.end());
    EXPECT_EQ(included, (QList<QByteArray>{"Markdown", "C/C++", "CSS", "HTML", "JSON", "JavaScript", "Python"}));
    EXPECT_TRUE(markdown->embedsLanguages());
    EXPECT_EQ(language("Python")->lineContinuation, '\\');
}

TEST_F(ShippedSchemes, TheShippedThemesHideTheMarkersOfSearchResults)
{
    Lang::Language* grep = language("::grep");
    ASSERT_NE(grep, nullptr);
    Rule* line = grep->mainLexer()->rule("line");
    ASSERT_NE(line, nullptr);
    grep->resolveIncludes(line);
    ASSERT_EQ(line->body->children.size(), 3u);
    Rule* found = line->body->children[0];
    grep->resolveIncludes(found);
    ASSERT_TRUE(found->body->beginCaptureRules);
    const Rule* marker = found->body->beginCaptureRules->at(0);

    // Builds the token value the tokenizer would give text under these rules: the rule indices,
    // outermost first, are written as varints into one stack, whose id is combined with the kind.
    // The order matters, since another order is another stack.
    auto valueOf = [&](std::vector<const Rule*> rules, TokenValue::Kind kind) {
        QByteArray stack;
        for (const Rule* rule : rules)
            writePrefixVarint(uint64_t(rule->index), stack);
        return TokenValue::make(uint32_t(grep->mainLexer()->stackIdOf(stack)), kind);
    };
    const Rule* root = grep->mainLexer()->rootRule();
    for (const char* themeName : {"Default", "Dark"}) {
        Theme theme;
        ASSERT_TRUE(theme.load(QCoreApplication::applicationDirPath() + QStringLiteral("/Global/Themes/%1/scheme.theme").arg(themeName)));
        // The marker is a capture of the opening match, so its stack is one rule deeper than the
        // match and its kind is Begin.
        const ScopeEntry* markerEntry = Lang::bestScopeEntry(theme, grep->mainLexer(), valueOf({root, line, found, marker}, TokenValue::Begin));
        ASSERT_NE(markerEntry, nullptr) << themeName;
        EXPECT_EQ(markerEntry->style->decorationStyle(), TextStyle::Hidden) << themeName;
        // The matched text between the markers must stay visible, which guards against a theme
        // entry that hides the whole match.
        const ScopeEntry* matchEntry = Lang::bestScopeEntry(theme, grep->mainLexer(), valueOf({root, line, found}, TokenValue::Content));
        ASSERT_NE(matchEntry, nullptr) << themeName;
        EXPECT_NE(matchEntry->style->decorationStyle(), TextStyle::Hidden) << themeName;
    }
}

} // namespace
