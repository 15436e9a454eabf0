// Loading the shipped grammars, and choosing theme styles for scope values the first time they
// are painted. Peers in the same binary: parsing the grammar files alone, and a plain substring
// test per theme entry instead of compiled selectors.

#include "services/CGlobalConfig.h"
#include "base/JsonFile.h"
#include "theme/Theme.h"
#include "document/TokenValue.h"
#include "document/Varint.h"
#include "editkit/CEditorConfig.h"
#include "lang/Language.h"
#include "lang/Lexer.h"
#include "lang/Rule.h"
#include "theme/ThemeScopes.h"
#include "support/SourceTree.h"

#include <QDir>
#include <QGuiApplication>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <json/value.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <set>

namespace {

// An application folder holding "Global" and a copy of the shipped schemes.
class SchemeFolder
{
public:
    SchemeFolder()
    {
        QDir().mkpath(dir.filePath("Global"));
        const QString source = sourceTreePath(QStringLiteral("resources/Editor/Schemes"));
        QDirIterator it(source, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            const QString target = dir.filePath("Editor/Schemes/" + QDir(source).relativeFilePath(file));
            QDir().mkpath(QFileInfo(target).absolutePath());
            QFile::copy(file, target);
        }
        CGlobalConfig::setApplicationFolder(dir.path());
    }
    QString path(const QString& relative) const { return dir.filePath(relative); }

private:
    QTemporaryDir dir;
};

SchemeFolder& schemeFolder()
{
    static SchemeFolder folder;
    return folder;
}

// Resolves every rule the main grammar reaches, as tokenizing a text that uses them all does;
// this loads the grammars of embedded languages.
void resolveReachableRules(Lang::Language* language)
{
    std::vector<Lang::Rule*> pending{language->mainLexer()->rootRule()};
    std::set<const Lang::Rule*> seen;
    while (!pending.empty()) {
        Lang::Rule* rule = pending.back();
        pending.pop_back();
        if (!rule || !seen.insert(rule).second)
            continue;
        language->resolveIncludes(rule);
        if (!rule->body)
            continue;
        pending.insert(pending.end(), rule->body->children.begin(), rule->body->children.end());
        for (const auto* bound : {rule->body->beginCaptureRules.get(), rule->body->endCaptureRules.get()})
            if (bound)
                pending.insert(pending.end(), bound->begin(), bound->end());
    }
}

// The catalogue, the scheme's grammars and every grammar they reach.
void loadScheme(benchmark::State& state, const char* name)
{
    schemeFolder();
    for (auto _ : state) {
        CEditorConfig config;
        config.loadKitData();
        Lang::Language* language = config.findLanguage(QString::fromUtf8(name));
        loadSchemeParts(language);
        resolveReachableRules(language);
        benchmark::DoNotOptimize(language->lexer());
    }
}

void BM_LoadCppGrammar(benchmark::State& state) { loadScheme(state, "C/C++"); }
// HTML draws in JavaScript and CSS.
void BM_LoadHtmlGrammar(benchmark::State& state) { loadScheme(state, "HTML"); }

// Peer: reading and parsing the same grammar files without compiling anything.
void parseGrammars(benchmark::State& state, std::initializer_list<const char*> files)
{
    SchemeFolder& folder = schemeFolder();
    for (auto _ : state) {
        for (const char* file : files) {
            Json::Value root;
            readJsonFile(folder.path(QStringLiteral("Editor/Schemes/") + file), root);
            benchmark::DoNotOptimize(root);
        }
    }
}
void BM_ParseCppGrammarFileOnly(benchmark::State& state) { parseGrammars(state, {"Cpp/Cpp.lexer"}); }
void BM_ParseHtmlGrammarFilesOnly(benchmark::State& state)
{
    parseGrammars(state, {"HTML/HTML.lexer", "JavaScript/JavaScript.lexer", "CSS/CSS.lexer"});
}

// A grammar of 60 rules and 2,000 distinct stacks of two to four of them.
struct ScopeFixture
{
    ScopeFixture()
    {
        // Theme styles measure their fonts.
        static int argc = 1;
        static char name[] = "velm_lang_bench";
        static char* argv[] = {name, nullptr};
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static QGuiApplication application(argc, argv);
        SchemeFolder& folder = schemeFolder();
        QByteArray patterns;
        const char* kinds[] = {"string.quoted", "comment.line", "keyword.control", "constant.numeric",
                               "entity.name.function", "meta.block", "storage.type", "support.class",
                               "variable.other", "punctuation.separator"};
        for (int i = 0; i < 60; ++i) {
            if (i)
                patterns += ',';
            patterns += "{\"match\": \"x" + QByteArray::number(i) + "\", \"name\": \"" + kinds[i % 10] + ".k" +
                        QByteArray::number(i) + ".bench\"}";
        }
        QFile scheme(folder.path("Editor/Schemes/Bench/Bench.scheme"));
        QDir().mkpath(folder.path("Editor/Schemes/Bench"));
        scheme.open(QIODevice::WriteOnly);
        scheme.write(R"({"Language": "Bench", "lexer": "source.bench"})");
        scheme.close();
        QFile lexerFile(folder.path("Editor/Schemes/Bench/Bench.lexer"));
        lexerFile.open(QIODevice::WriteOnly);
        lexerFile.write("{\"scopeName\": \"source.bench\", \"patterns\": [" + patterns + "]}");
        lexerFile.close();
        config.loadKitData();
        Lang::Language* language = config.findLanguage("Bench");
        loadSchemeParts(language);
        grammar = language->mainLexer();
        const Lang::Rule* root = grammar->rootRule();
        const auto& rules = root->body->children;
        for (uint32_t i = 0; values.size() < 2000; ++i) {
            QByteArray stack;
            writePrefixVarint(uint64_t(root->index), stack);
            const int depth = 1 + int(i % 3);
            uint32_t seed = i * 2654435761u;
            for (int d = 0; d < depth; ++d, seed = seed * 1103515245u + 12345u)
                writePrefixVarint(uint64_t(rules[(seed >> 8) % rules.size()]->index), stack);
            const int before = grammar->stackCount();
            const int id = grammar->stackIdOf(stack);
            if (grammar->stackCount() > before)
                values.push_back(TokenValue::make(uint32_t(id), i % 2 ? TokenValue::Begin : TokenValue::Content));
        }
        // 150 theme entries, selectors of one to three tokens, some with exclusions.
        QByteArray theme = "{\"scopes\": [";
        for (int i = 0; i < 150; ++i) {
            if (i)
                theme += ',';
            QByteArray selector = QByteArray(kinds[i % 10]) + ".k" + QByteArray::number((i * 7) % 60);
            if (i % 3 == 1)
                selector = "source.bench " + selector;
            if (i % 5 == 2)
                selector += " - comment";
            if (i % 7 == 3)
                selector = QByteArray(kinds[i % 10]).split('.').at(0);
            theme += "{\"name\": \"s" + QByteArray::number(i) + "\", \"scope\": \"" + selector +
                     "\", \"style\": {\"foreground\": \"#102030\"}}";
        }
        theme += "]}";
        QFile themeFile(folder.path("bench.theme"));
        themeFile.open(QIODevice::WriteOnly);
        themeFile.write(theme);
        themePath = themeFile.fileName();
    }

    CEditorConfig config;
    Lang::Lexer* grammar = nullptr;
    std::vector<uint32_t> values;
    QString themePath;
};

ScopeFixture& scopeFixture()
{
    static ScopeFixture fixture;
    return fixture;
}

// Every value once, with a freshly loaded theme: paths are built and every entry is scored.
// With precompile the selectors are compiled before the clock runs: the share of the matches.
void styleEveryValue(benchmark::State& state, bool precompile)
{
    ScopeFixture& fixture = scopeFixture();
    for (auto _ : state) {
        state.PauseTiming();
        auto theme = std::make_unique<Theme>();
        theme->load(fixture.themePath);
        if (precompile)
            for (const auto& entry : theme->scopes())
                entry->selector->compiledKind();
        state.ResumeTiming();
        for (uint32_t value : fixture.values)
            benchmark::DoNotOptimize(Lang::bestScopeEntry(*theme, fixture.grammar, value));
        state.PauseTiming();
        theme.reset();
        state.ResumeTiming();
    }
}

// Selectors compile on first use, as when a theme is first painted with.
void BM_FirstStyling2000ValuesTheme150(benchmark::State& state) { styleEveryValue(state, false); }
void BM_Styling2000ValuesTheme150Compiled(benchmark::State& state) { styleEveryValue(state, true); }

// Peer: the same paths and entries with a plain substring test in place of selectors.
void BM_SubstringPeer2000ValuesTheme150(benchmark::State& state)
{
    ScopeFixture& fixture = scopeFixture();
    Theme theme;
    theme.load(fixture.themePath);
    std::vector<QByteArray> texts;
    for (const auto& entry : theme.scopes())
        texts.push_back(entry->selector->text.split(' ').last());
    for (auto _ : state) {
        for (uint32_t value : fixture.values) {
            const QByteArray path = fixture.grammar->scopePath(value | 1);
            int best = -1;
            for (size_t i = 0; i < texts.size(); ++i)
                if (path.contains(texts[i]))
                    best = int(i);
            benchmark::DoNotOptimize(best);
        }
    }
}

} // namespace

BENCHMARK(BM_LoadCppGrammar)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseCppGrammarFileOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadHtmlGrammar)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseHtmlGrammarFilesOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstStyling2000ValuesTheme150)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Styling2000ValuesTheme150Compiled)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SubstringPeer2000ValuesTheme150)->Unit(benchmark::kMillisecond);
