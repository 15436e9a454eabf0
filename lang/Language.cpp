/*
 * Holds a language's grammars and drives the loading of its scheme folder. loadSchemeParts runs
 * under one process-wide recursive lock: it adds the grammars, resolves the main grammar's
 * includes, reads the companion files, then marks the language as loaded. mainLexer finds the main
 * grammar by scope name and caches it in an atomic, so later calls skip the lock, while addLexer
 * clears that cache when it replaces the cached grammar. The create methods build per-document
 * objects that work from this shared data.
 */
#include "lang/Language.h"

#include "lang/FoldRules.h"
#include "lang/OutlineRules.h"
#include "lang/PairRules.h"
#include "lang/IndentRules.h"
#include "lang/CompleteAnalyzer.h"
#include "lang/CompleteRules.h"
#include "lang/LanguageHost.h"
#include "lang/Lexer.h"
#include "lang/LexerAnalyzer.h"

#include <QDir>
#include <QFileInfo>

namespace Lang {

std::recursive_mutex& schemeMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

Language::Language() = default;

Language::~Language()
{
    codecMatcher.reset();
    lineMatcher.reset();
    // Both lists own their grammars through plain pointers; addLexer moves a replaced one from the
    // first to the second, so it is not deleted twice.
    for (Lexer* grammar : lexerList)
        delete grammar;
    for (Lexer* grammar : retiredLexers)
        delete grammar;
}

const Lexer* Language::lexer() const { return mainLexer(); }

Lexer* Language::mainLexer() const
{
    if (Lexer* cached = cachedLexer.load(std::memory_order_acquire))
        return cached;
    // Include resolution may append grammar copies to the list on another thread.
    std::lock_guard<std::recursive_mutex> guard(schemeMutex());
    Lexer* found = nullptr;
    for (Lexer* grammar : lexerList) {
        if (grammar->scopeName() == lexerName) {
            found = grammar;
            break;
        }
    }
    // The release store pairs with the acquire load above, so a thread that skips the lock sees a
    // finished grammar.
    cachedLexer.store(found, std::memory_order_release);
    return found;
}

int Language::lexerEntryCount() const
{
    const Lexer* grammar = lexer();
    return grammar ? grammar->ruleCount() : 0;
}

const ::Language* Language::languageOfStyle(uint32_t style) const
{
    const Lexer* grammar = lexer();
    return grammar ? grammar->languageOf(style) : this;
}

std::unique_ptr<::LexerAnalyzer> Language::createLexer(Document& document) const
{
    if (!mainLexer())
        return nullptr;
    return std::make_unique<LexerAnalyzer>(document, *this);
}

std::unique_ptr<::LanguageHost> Language::createHost(Document& document, ::LexerAnalyzer* lexer) const
{
    return std::make_unique<LanguageHost>(document, *this, lexer);
}

bool Language::addLexer(const QString& path)
{
    Lexer* loaded = loadLexer(path);
    if (!loaded)
        return false;
    std::lock_guard<std::recursive_mutex> guard(schemeMutex());
    for (Lexer*& grammar : lexerList) {
        if (grammar->scopeName() == loaded->scopeName()) {
            // Without this reset mainLexer would go on returning the retired grammar.
            if (cachedLexer == grammar)
                cachedLexer = nullptr;
            retiredLexers.push_back(grammar);
            grammar = loaded;
            return true;
        }
    }
    lexerList.push_back(loaded);
    return true;
}

bool Language::loadComplete(const QString& path)
{
    std::unique_ptr<Complete> loaded = Complete::load(path);
    // A failed read keeps the earlier definition, unlike loadIndent, which drops it.
    if (!loaded)
        return false;
    completeRules = std::move(loaded);
    complete = completeRules.get();
    return true;
}

// Marks are handed the main grammar as it stands now, which is null until a grammar with that
// scope name has been added.
bool Language::loadMark(const QString& path) { return loadMarkRules(*this, mainLexer(), path); }
bool Language::loadSnippet(const QString& path) { return loadSnippetList(*this, path); }

std::unique_ptr<::CompleteAnalyzer> Language::createCompleteAnalyzer(Document& document, ::LanguageHost* host) const
{
    return std::make_unique<CompleteAnalyzer>(document, host);
}

} // namespace Lang

bool loadSchemeParts(Lang::Language* language)
{
    std::lock_guard<std::recursive_mutex> guard(Lang::schemeMutex());
    if (!language)
        return false;
    // Other threads wait on the lock during a load, so one that finds partsLoading set is the
    // loading thread itself, coming back through an include.
    if (language->partsLoaded || language->partsLoading)
        return true;
    language->partsLoading = true;
    // A folder /x/Foo gives the base /x/Foo/Foo below, hence /x/Foo/Foo.indent.
    const QDir folder(QString::fromUtf8(language->directory));
    // Part files are named after the folder, spelled exactly as it is.
    const QString base = folder.absolutePath() + QLatin1Char('/') + folder.dirName();
    const QFileInfoList grammars = folder.entryInfoList({QStringLiteral("*.lexer")}, QDir::Files,
                                                        QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& grammar : grammars)
        language->addLexer(grammar.absoluteFilePath());
    // Only now, with every grammar of the folder read, can the main grammar's includes of the
    // others be found.
    if (Lang::Lexer* main = language->mainLexer())
        language->resolveIncludes(main->rootRule());
    // The loaders' results are not checked: a scheme without one of these files still counts as
    // loaded, and later calls do not try again.
    language->loadComplete(base + QStringLiteral(".complete"));
    language->loadFold(base + QStringLiteral(".fold"));
    language->loadIndent(base + QStringLiteral(".indent"));
    language->loadMark(base + QStringLiteral(".mark"));
    language->loadOutline(base + QStringLiteral(".outline"));
    language->loadPair(base + QStringLiteral(".pair"));
    language->loadSnippet(base + QStringLiteral(".snippet"));
    language->partsLoaded = true;
    language->partsLoading = false;
    return true;
}
