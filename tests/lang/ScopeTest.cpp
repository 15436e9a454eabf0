/*
 * Checks the path from a token's scope value to the style or analyzer answer that depends on it. A
 * stack of grammar rules is encoded as bytes, the lexer turns the bytes into a stack id, and the
 * id together with a kind forms the value. From such a value the lexer derives a path like
 * "source.host string.quoted", a scope kind and a language. Selectors score paths, the bitmap
 * container caches which selectors matched a value, and the theme lookup picks the entry with the
 * best score. The selector tests need no grammar and work on plain path texts.
 */
#include "SchemeFolders.h"

#include "theme/Theme.h"
#include "document/TokenValue.h"
#include "document/Varint.h"
#include "lang/Lexer.h"
#include "lang/Rule.h"
#include "lang/ScopeBitmapContainer.h"
#include "lang/ScopeSelector.h"
#include "theme/ThemeScopes.h"
#include "support/QtPrinters.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using Lang::Rule;

// Host: a string rule with a content name and a capture, a comment rule, and the embedded
// guest language inside "<<" ... ">>".
class ScopeTest : public ::testing::Test
{
protected:
    // Builds both grammars anew for each test and looks up the rules the tests stack together. The
    // assertions stop the setup early, so later lines can rely on the pointers checked before
    // them.
    void SetUp() override
    {
        folders.writeGrammarScheme("Host", "source.host", R"({"scopeName": "source.host", "patterns": [
            {"begin": "\"", "end": "\"", "name": "string.quoted", "contentName": "meta.inner",
             "beginCaptures": {"0": {"name": "punctuation.begin"}}},
            {"match": "#.*", "name": "Comment.line"},
            {"begin": "<<", "end": ">>", "name": "meta.embedded", "patterns": [{"include": "source.guest"}]}
        ]})");
        // Guest has to be written before Host is loaded, because the first loaded() call reads the
        // catalogue from the folders that exist at that moment.
        folders.writeGrammarScheme("Guest", "source.guest", R"({"scopeName": "source.guest", "patterns": [
            {"match": "k", "name": "keyword.guest"}]})");
        host = folders.loaded("Host");
        ASSERT_NE(host, nullptr);
        guest = folders.config->findLanguage("Guest");
        grammar = host->mainLexer();
        root = grammar->rootRule();
        quoted = child(root, "string.quoted");
        comment = child(root, "Comment.line");
        embedded = child(root, "meta.embedded");
        ASSERT_TRUE(quoted && comment && embedded);
        // Includes are resolved before the captures and the embedded children are read.
        // "keyword.guest" is not written in Host at all; it is found under the embedded rule only
        // through the include of source.guest.
        host->resolveIncludes(quoted);
        host->resolveIncludes(embedded);
        ASSERT_TRUE(quoted->body->beginCaptureRules);
        // Entry 0 is the capture of the whole begin match, the "0" key in the grammar above.
        capture = quoted->body->beginCaptureRules->at(0);
        keyword = child(embedded, "keyword.guest");
        ASSERT_NE(keyword, nullptr);
        guestRoot = guest->mainLexer()->rootRule();
    }

    // Looks at direct children only and compares names with their case, so "Comment.line" has to
    // be asked for with its capital. The parent must have a body; an unknown name gives null.
    static Rule* child(const Rule* parent, const std::string& name)
    {
        for (Rule* rule : parent->body->children)
            if (rule->name == name)
                return rule;
        return nullptr;
    }

    // Builds a scope value as a token would carry it. The rule indexes are written as varints from
    // the outermost to the innermost, and stackIdOf gives the id of that byte string. The same
    // rules with another kind share the stack but give a different value.
    uint32_t valueOf(std::vector<const Rule*> rules, TokenValue::Kind kind) const
    {
        QByteArray stack;
        for (const Rule* rule : rules)
            writePrefixVarint(uint64_t(rule->index), stack);
        return TokenValue::make(uint32_t(grammar->stackIdOf(stack)), kind);
    }

    // Holds the temporary folders and the catalogue. The raw pointers below were obtained through
    // that catalogue and are not owned here, so calling folders.load() in a test would replace the
    // catalogue behind them.
    SchemeFolders folders;
    Lang::Language* host = nullptr;
    const Lang::Language* guest = nullptr;
    Lang::Lexer* grammar = nullptr;
    const Rule* root = nullptr;
    Rule* quoted = nullptr;
    const Rule* comment = nullptr;
    Rule* embedded = nullptr;
    const Rule* capture = nullptr;
    const Rule* keyword = nullptr;
    const Rule* guestRoot = nullptr;
};

// Walks the same values through path, kind and language, then tries values without a scope and a
// stack with an unknown rule.
TEST_F(ScopeTest, PathsKindsAndLanguagesOfScopeValues)
{
    using TokenValue::Begin;
    using TokenValue::Content;
    using TokenValue::End;
    // The content name shows up only for the Content kind: Begin and End of the quoted string stop
    // at string.quoted. "Comment.line" still counts as a comment despite its capital.
    const struct {
        std::vector<const Rule*> stack;
        TokenValue::Kind kind;
        QByteArray path;
        uint8_t scopeKind;
        bool inGuest;
    } cases[] = {
        {{root, quoted}, Begin, "source.host string.quoted", TokenValue::String, false},
        {{root, quoted}, Content, "source.host string.quoted meta.inner", TokenValue::String, false},
        {{root, quoted}, End, "source.host string.quoted", TokenValue::String, false},
        // A capture follows its owner's name, without the owner's content name.
        {{root, quoted, capture}, Begin, "source.host string.quoted punctuation.begin", TokenValue::String, false},
        {{root, comment}, Begin, "source.host Comment.line", TokenValue::Comment, false},
        {{root}, Content, "source.host", TokenValue::Code, false},
        // Only the innermost language counts.
        {{root, comment, embedded, guestRoot, keyword}, Begin, "source.host Comment.line meta.embedded source.guest keyword.guest",
         TokenValue::Code, true},
    };
    for (const auto& c : cases) {
        const uint32_t value = valueOf(c.stack, c.kind);
        EXPECT_EQ(grammar->scopePath(value), c.path);
        EXPECT_EQ(grammar->scopeKind(value), c.scopeKind) << c.path.constData();
        // The second call asks for the same value again, so an answer remembered from the first
        // call has to agree with it.
        EXPECT_EQ(grammar->scopeKind(value), c.scopeKind) << "cached " << c.path.constData();
        EXPECT_EQ(grammar->languageOf(value), c.inGuest ? static_cast<const ::Language*>(guest) : host) << c.path.constData();
        // The host language must give the lexer's answer, also where the innermost rule belongs to
        // Guest.
        EXPECT_EQ(host->languageOfStyle(value), grammar->languageOf(value));
    }
    // Values this small name no stack. They give an empty path and no kind, and the language falls
    // back to the host.
    for (uint32_t small : {0u, 1u, 3u, 7u}) {
        EXPECT_EQ(grammar->scopePath(small), "");
        EXPECT_EQ(grammar->scopeKind(small), TokenValue::NoScope);
        EXPECT_EQ(grammar->languageOf(small), host);
    }
    // A stack naming an index the registry does not know ends there.
    QByteArray unknown;
    writePrefixVarint(uint64_t(root->index), unknown);
    writePrefixVarint(uint64_t(1) << 40, unknown);
    // A known rule placed after the unknown index must not appear in the path either.
    writePrefixVarint(uint64_t(quoted->index), unknown);
    EXPECT_EQ(grammar->scopePath(TokenValue::make(uint32_t(grammar->stackIdOf(unknown)), Begin)), "source.host");
}

// A score is the offset in the path where the match ends, so deeper and longer matches score
// higher. For "string" on "source.x string.quoted" the token starts at 9 and is 6 long, which
// gives 15; "string.quoted" reaches 22.
struct SelectorCase
{
    const char* selector;
    const char* path;
    int score; // -1 no match; -2 any score of 0 or more
};

// Compiles a new selector on each call, so no case depends on what an earlier one left behind.
int32_t scoreOf(const char* selector, const char* path)
{
    Lang::ScopeSelector compiled{QByteArray(selector)};
    return matchScopeSelector(&compiled, QByteArray(path));
}

// The cases cover whole tokens ("string" does not match "strings"), order ("string source.x" fails
// where "source.x string" matches), exclusion, alternatives, wildcards and digits. A leading digit
// is skipped, so "1string" scores like "string", and two minus signs cancel each other out.
TEST(ScopeSelector, ScoresPathsLikeThemesAndAnalyzersExpect)
{
    const SelectorCase cases[] = {
        {"string", "source.x string.quoted", 15},
        {"string", "string", 6},
        {"string", "source.x substring.y", -1},
        {"string", "source.x strings", -1},
        {"source.x string", "source.x meta.a string.quoted", 22},
        {"string source.x", "source.x meta.a string.quoted", -1},
        {"string - comment", "source.x string.quoted", 15},
        {"string - comment", "source.x comment.line string.quoted", -1},
        {"comment, string", "source.x string.quoted", 15},
        {"comment | string.quoted", "source.x string.quoted", 22},
        {"(comment, string) meta", "source.x string.quoted meta.a", 27},
        {"/^source/", "source.x string", 6},
        {"/^source/", "text.x source", -1},
        {"", "source.x anything", 0},
        {"*.quoted", "source.x string.quoted", 22},
        {"*.quoted", "source.x string.quoted.double", 22},
        {"*.quoted", "source.x string.quotedx", -1},
        {"String", "source.x string.quoted", -1}, // translated selectors compare case
        // Digits belong to a token once it has begun.
        {"markup.heading.1", "text.md markup.heading.1", 24},
        {"markup.heading.1", "text.md markup.heading.2", -1},
        {"markup.heading.1", "text.md markup.heading.", -1},
        {"1string", "source.x string.quoted", 15},
        {"markup.heading1", "text.md markup.heading1.x", -2},
        {"source.x - - string", "source.x string", 15},
        {"(a+)+$", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", -1},
    };
    for (const SelectorCase& c : cases) {
        const int32_t score = scoreOf(c.selector, c.path);
        // For these cases only the fact of a match matters, not where it ends.
        if (c.score == -2) {
            EXPECT_GE(score, 0) << c.selector << " on " << c.path;
        } else {
            EXPECT_EQ(score, c.score) << c.selector << " on " << c.path;
        }
    }
    // No selector at all counts as a match with score 0, like the empty selector, and not as -1.
    EXPECT_EQ(matchScopeSelector(nullptr, "source.x"), 0);
}

TEST(ScopeSelector, CompilesOnceAndFallsBackWhenNoPatternCanBeMade)
{
    Lang::ScopeSelector translated{"  source.x string "};
    EXPECT_EQ(translated.compiledKind(), Lang::ScopeSelector::Translated);
    // After compiling, the pattern stands in for the source text, which is emptied.
    EXPECT_TRUE(translated.pattern);
    EXPECT_TRUE(translated.text.isEmpty());
    Lang::ScopeSelector expression{"/^a/"};
    EXPECT_EQ(expression.compiledKind(), Lang::ScopeSelector::RegularExpression);

    // A selector text no pattern can be made of, set up as the compiler leaves it.
    Lang::ScopeSelector fallback{"Source.X string - comment, keyword"};
    // Setting the kind by hand before the first match skips compilation, so the text stays
    // available to the fallback. Unlike translated selectors, the fallback ignores case, as the
    // upper-case path below shows.
    fallback.kind = Lang::ScopeSelector::Fallback;
    const struct {
        const char* path;
        int score;
    } cases[] = {
        {"source.x string.quoted", 15},
        {"SOURCE.X STRING.QUOTED", 15},
        {"source.x comment.line string.quoted", -1},
        {"text.y keyword.control", 14},
        {"source.x strings", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(matchScopeSelector(&fallback, c.path), c.score) << c.path;
    Lang::ScopeSelector empty{""};
    empty.kind = Lang::ScopeSelector::Fallback;
    EXPECT_EQ(matchScopeSelector(&empty, "a"), 0);

    // The group is never closed, so no expression can be made. The result is no match, even on a
    // path that equals the text between the slashes.
    Lang::ScopeSelector badExpression{"/(/"};
    EXPECT_EQ(badExpression.compiledKind(), Lang::ScopeSelector::NeverMatches);
    EXPECT_EQ(matchScopeSelector(&badExpression, "("), -1);
}

// Pins the exact pattern text. The atomic group skips ahead to the first place where the token
// occurs, the lookbehinds demand the start of the path or white space before it, and the lookahead
// demands a dot, white space or the end after it.
TEST(ScopeSelector, TranslatesTokensIntoAnchoredSearches)
{
    EXPECT_EQ(Lang::compileScopeSelector("a.b"),
              "(?>((?!a\\.b).)*)((?<=\\A)|(?<=\\s))a\\.b(?=\\.|\\s|\\Z)");
    // The star becomes \S*, a run without white space, directly before the escaped rest of the
    // token.
    EXPECT_EQ(Lang::compileScopeSelector("*.q"), ".*?((?<=\\A)|(?<=\\s)).*?\\S*\\.q(?=\\.|\\s|\\Z)");
    // Separators with no token between them leave an empty pattern.
    EXPECT_EQ(Lang::compileScopeSelector(",|"), "");
    // The letter before the colon is dropped, so both spellings give the same pattern.
    EXPECT_EQ(Lang::compileScopeSelector("L:a"), Lang::compileScopeSelector(":a"));
}

// Before running a pattern, matching can rule a path out by tokens that have to occur in it. Each
// pairing of the 11 selectors and 10 paths is scored with and without that test, and the scores
// must agree.
TEST(ScopeSelector, TheQuickTestOfRequiredTokensNeverChangesAScore)
{
    const char* selectors[] = {"string", "source.x string", "string - comment", "comment, string.quoted",
                               "meta string | keyword", "*.quoted", "a.b c.d", "source.x - - string",
                               "L:source.x string", "string.quoted.double", "x"};
    const char* paths[] = {"source.x string.quoted", "source.x\tstring.quoted", "string", "",
                           "source.x comment.line string.quoted", "source.x meta.a b.string",
                           "source.x keyword.control", "a.b.c c.d", "source.xx strings", "x.y x"};
    for (const char* selectorText : selectors) {
        for (const char* path : paths) {
            Lang::ScopeSelector filtered{QByteArray(selectorText)};
            Lang::ScopeSelector unfiltered{QByteArray(selectorText)};
            // Compilation fills requiredTokens, so it has to run before the list is cleared;
            // otherwise the first match would fill it again and both selectors would be filtered.
            unfiltered.compiledKind();
            unfiltered.requiredTokens.clear();
            QByteArray pathText(path);
            pathText.replace("\\t", "\t");
            EXPECT_EQ(matchScopeSelector(&filtered, pathText), matchScopeSelector(&unfiltered, pathText))
                << selectorText << " on " << path;
        }
    }
    Lang::ScopeSelector alternatives{"a b, c - d"};
    alternatives.compiledKind();
    // One list per alternative. The excluded d is not listed, since a path matches without it.
    EXPECT_EQ(alternatives.requiredTokens, (std::vector<std::vector<QByteArray>>{{"a", "b"}, {"c"}}));
    Lang::ScopeSelector exclusionOnly{"a, - d"};
    exclusionOnly.compiledKind();
    // The second alternative requires no token, so no path can be ruled out up front. The whole
    // list stays empty instead of holding just a, which would wrongly reject paths without an a.
    EXPECT_TRUE(exclusionOnly.requiredTokens.empty());
}

// Four threads walk the same 200 selectors, none of which has been compiled yet, so first
// compilation and matching can overlap on one selector.
TEST(ScopeSelector, ThreadsCompilingAndMatchingTheSameSelectorsAgree)
{
    std::vector<std::unique_ptr<Lang::ScopeSelector>> selectors;
    for (int i = 0; i < 200; ++i)
        selectors.push_back(std::make_unique<Lang::ScopeSelector>(i % 2 ? QByteArray("string - comment") : QByteArray("/quoted$/")));
    std::vector<int> scores[4];
    std::vector<std::thread> threads;
    for (auto& result : scores) {
        // The selectors are shared, but each thread appends only to its own result vector, so the
        // results need no lock.
        threads.emplace_back([&selectors, &result] {
            for (auto& selector : selectors)
                result.push_back(matchScopeSelector(selector.get(), "source.x string.quoted"));
        });
    }
    // Joining comes before the scores are read and before the selectors go out of scope.
    for (std::thread& thread : threads)
        thread.join();
    for (const auto& result : scores) {
        ASSERT_EQ(result.size(), selectors.size());
        // Odd entries are "string - comment", whose match ends at 15. Even ones are "/quoted$/",
        // which ends with the path at 22.
        for (size_t i = 0; i < result.size(); ++i)
            EXPECT_EQ(result[i], i % 2 ? 15 : 22) << i;
    }
}

// The b at the end keeps $ from matching after the letters, and the nested repeats could split 64
// letters in an exponential number of ways. The answer must still be no match, within five seconds
// on a clock that never runs backwards.
TEST(ScopeSelector, ABacktrackingExpressionEndsQuickly)
{
    const QByteArray path = QByteArray(64, 'a') + "b";
    Lang::ScopeSelector selector{"/(a+)+$/"};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(matchScopeSelector(&selector, path), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// Runs the same checks in both ownership modes, which must not differ in their answers. The first
// argument of update and test picks a separate record, and the bit number is the selector's place
// in the array.
TEST_F(ScopeTest, BitmapsCacheEachSelectorsAnswerPerScopeKey)
{
    for (bool singleOwner : {false, true}) {
        SCOPED_TRACE(singleOwner);
        Lang::ScopeBitmapContainer bitmaps(singleOwner);
        Lang::ScopeSelector selectors[] = {Lang::ScopeSelector{"string"}, Lang::ScopeSelector{"meta.inner"},
                                           Lang::ScopeSelector{"Comment.line"}};
        // Both values share one stack and differ in kind only, yet meta.inner matches just the
        // content, so the answers have to be kept apart by kind as well.
        const uint32_t content = valueOf({root, quoted}, TokenValue::Content);
        const uint32_t begin = valueOf({root, quoted}, TokenValue::Begin);
        const uint32_t plain = valueOf({root}, TokenValue::Begin);

        EXPECT_TRUE(bitmaps.updateScopeBits(0, selectors, 3, grammar, content));
        EXPECT_TRUE(bitmaps.updateScopeBits(0, selectors, 3, grammar, begin));
        // The return value says whether at least one selector matched; the root alone matches none
        // of the three.
        EXPECT_FALSE(bitmaps.updateScopeBits(0, selectors, 3, grammar, plain));
        EXPECT_TRUE(bitmaps.testScopeBit(0, 0, content));
        EXPECT_TRUE(bitmaps.testScopeBit(0, 1, content));
        EXPECT_TRUE(bitmaps.testScopeBit(0, 0, begin));
        EXPECT_FALSE(bitmaps.testScopeBit(0, 1, begin));
        EXPECT_FALSE(bitmaps.testScopeBit(0, 2, begin));
        // Record 1 was never filled and bit 7 lies beyond the three selectors; both read as unset.
        EXPECT_FALSE(bitmaps.testScopeBit(1, 0, begin));
        EXPECT_FALSE(bitmaps.testScopeBit(0, 7, begin));
        // Cached: the answer of the first evaluation stands, even without a grammar.
        EXPECT_TRUE(bitmaps.updateScopeBits(0, selectors, 3, nullptr, content));
        // The count has to reach past the content's stack id, hence the + 1.
        EXPECT_GE(bitmaps.scopeKeyCount(), int(TokenValue::stackId(content)) + 1);

        Lang::ScopeBitmapContainer copy(bitmaps);
        const uint32_t other = valueOf({root, comment}, TokenValue::Begin);
        EXPECT_TRUE(copy.updateScopeBits(0, selectors, 3, grammar, other));
        EXPECT_TRUE(copy.testScopeBit(0, 2, other));
        EXPECT_FALSE(bitmaps.testScopeBit(0, 2, other)); // the copy changed its own record
        // The copy also keeps the answers that were cached before it was made.
        EXPECT_TRUE(copy.testScopeBit(0, 0, content));
    }
}

// Adds a higher key first and a lower one second, so the container has to make room below the key
// it started with.
TEST(ScopeBitmaps, ASingleOwnerKeyBelowTheBaseKeepsItsBit)
{
    SchemeFolders folders;
    folders.writeGrammarScheme("S", "source.s", R"({"scopeName": "source.s", "patterns": [{"match": "s", "name": "string.s"}]})");
    Lang::Language* language = folders.loaded("S");
    Lang::Lexer* grammar = language->mainLexer();
    const Rule* root = grammar->rootRule();
    const Rule* string = root->body->children.at(0);
    // Repeating the root gives different stacks, and so different keys, while the innermost rule
    // stays string.s and the selector matches both.
    auto valueOf = [&](int repeats) {
        QByteArray stack;
        for (int i = 0; i < repeats; ++i)
            writePrefixVarint(uint64_t(root->index), stack);
        writePrefixVarint(uint64_t(string->index), stack);
        return TokenValue::make(uint32_t(grammar->stackIdOf(stack)), TokenValue::Begin);
    };
    uint32_t high = valueOf(3);
    uint32_t low = valueOf(1);
    // Which stack gets the higher key depends on how ids are handed out, so the two are sorted
    // here instead of assuming an order.
    if (TokenValue::scopeKey(low) > TokenValue::scopeKey(high))
        std::swap(low, high);
    Lang::ScopeBitmapContainer bitmaps(true);
    Lang::ScopeSelector selector{"string"};
    EXPECT_TRUE(bitmaps.updateScopeBits(2, &selector, 1, grammar, high));
    EXPECT_TRUE(bitmaps.updateScopeBits(2, &selector, 1, grammar, low));
    EXPECT_TRUE(bitmaps.testScopeBit(2, 0, low));
    // The bit stored first must survive the addition of the lower key.
    EXPECT_TRUE(bitmaps.testScopeBit(2, 0, high));
}

// Writes a small theme file and checks which of its entries wins for a value or a plain path.
TEST_F(ScopeTest, TheThemeEntryWithTheHighestScoreStylesAValue)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("scheme.theme");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"scopes": [
        {"name": "s1", "scope": "string", "style": {"foreground": "red"}},
        {"name": "s2", "scope": "meta.inner", "style": {"foreground": "green"}},
        {"name": "s3", "scope": "source.host string", "style": {"foreground": "blue"}},
        {"name": "s4", "scope": "string.quoted", "style": {"foreground": "yellow"}}
    ]})");
    // Closing writes out buffered text, so the load below, which opens the file by its path, sees
    // the whole theme.
    file.close();
    Theme theme;
    ASSERT_TRUE(theme.load(path));
    ASSERT_EQ(theme.scopes().size(), 4u);
    // The entry whose match reaches furthest into the path wins; on a tie the earlier one.
    EXPECT_EQ(Lang::bestScopeEntry(theme, grammar, valueOf({root, quoted}, TokenValue::Content)), theme.scopes()[1].get());
    // On "source.host string.quoted" the entries s1 and s3 end at 18 and s4 ends at 25, so s4
    // wins. With the content name added, s2 ends at 36 and wins instead.
    EXPECT_EQ(Lang::bestScopeEntry(theme, grammar, valueOf({root, quoted}, TokenValue::Begin)), theme.scopes()[3].get());
    // Here s1 and s3 both end at 18 and s4 does not match, so the earlier entry s1 is chosen.
    EXPECT_EQ(Lang::bestScopeEntry(theme, "source.host string"), theme.scopes()[0].get());
    EXPECT_EQ(Lang::bestScopeEntry(theme, "text.other"), nullptr);
    EXPECT_EQ(Lang::bestScopeEntry(theme, grammar, valueOf({root, comment}, TokenValue::Begin)), nullptr);
    // A value without a scope gives no entry, and neither does a missing grammar, since no path
    // can be formed.
    EXPECT_EQ(Lang::bestScopeEntry(theme, grammar, 0), nullptr);
    EXPECT_EQ(Lang::bestScopeEntry(theme, nullptr, valueOf({root, quoted}, TokenValue::Begin)), nullptr);
}

} // namespace
