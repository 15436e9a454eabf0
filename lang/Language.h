#pragma once
// One language scheme of the catalogue: what its scheme file says, and, once the scheme is
// first needed, its grammars and companion rule files. Records are made by the catalogue
// (CEditorConfig), shared by every document, view and worker thread, and live until the
// catalogue goes at process exit.

#include "document/LanguageInterface.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <QVector>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace Lang {

class Complete;
class Fold;
class Indent;
class Lexer;
class Outline;
class Pair;
struct Rule;

class Language : public ::Language
{
public:
    // Bits of flags besides EmbedsLanguages.
    static constexpr uint32_t AutoMark = 0x1;
    // The largest number of languages a language can reach: the language index is stored in
    // 5 bits.
    static constexpr int MaxIncludedLanguages = 32;

    Language();
    ~Language() override;
    Language(const Language&) = delete;
    Language& operator=(const Language&) = delete;

    QByteArray directory; // absolute path of the scheme folder (UTF-8)
    QByteArray name;      // "Language": lookups by name compare it exactly
    QByteArray catalog;   // "Catalog", the name when absent
    QByteArray abbreviation;
    QByteArray description;
    QByteArray fileMatcher; // ";"-separated file-name patterns, lower-cased
    std::unique_ptr<QRegularExpression> lineMatcher;  // null when none
    std::unique_ptr<QRegularExpression> codecMatcher; // null when none; named group "codec"
    bool caseSensitive = true;
    // Set once loadSchemeParts has run; read and written under schemeMutex().
    bool partsLoaded = false;
    // Set while loadSchemeParts runs for this language: a scheme its grammars include that
    // includes it back finds it loading and does not start over.
    bool partsLoading = false;
    // The catalogue's list; include resolution looks for other schemes' grammars in it.
    const QVector<Language*>* catalogue = nullptr;
    QByteArray lexerName; // "lexer": scope name of the main grammar

    // The main grammar (the one whose scope name is lexerName), or null. Searched again while
    // it is null.
    const Lang::Lexer* lexer() const override;
    // The same grammar, for callers that intern scope stacks in it or resolve its rules.
    Lexer* mainLexer() const;
    int lexerEntryCount() const override;
    const ::Language* languageOfStyle(uint32_t style) const override;
    // The grammar tokenizer and the language host of a document.
    std::unique_ptr<::LexerAnalyzer> createLexer(Document& document) const override;
    std::unique_ptr<::LanguageHost> createHost(Document& document, ::LexerAnalyzer* lexer) const override;
    std::unique_ptr<::FoldAnalyzer> createFoldAnalyzer(Document& document, ::LanguageHost* host) const override;
    std::unique_ptr<::IndentAnalyzer> createIndentAnalyzer(Document& document, ::LanguageHost* host) const override;

    // The grammars, owned, in the order they were added; a grammar of a scope name already
    // listed replaces it in place.
    const std::vector<Lexer*>& lexers() const { return lexerList; }

    // Reads and compiles one grammar file for this language; null when the file cannot be read
    // or parsed. The caller owns the result.
    Lexer* loadLexer(const QString& path);
    // Loads a grammar file and lists it; false when loading failed.
    bool addLexer(const QString& path);

    // Companion rule files, each read from its full path; false when the file was not read.
    // The analyzers that use them bring their readers; until then nothing is read.
    bool loadComplete(const QString& path);
    bool loadFold(const QString& path);
    bool loadIndent(const QString& path);
    bool loadMark(const QString& path);
    bool loadOutline(const QString& path);
    bool loadPair(const QString& path);
    bool loadSnippet(const QString& path);

    // The completion definition read from ".complete"; null when absent.
    std::unique_ptr<Complete> completeRules;
    std::unique_ptr<::CompleteAnalyzer> createCompleteAnalyzer(Document& document,
                                                               ::LanguageHost* host) const override;

    // Resolves the child and capture names of rule once, on behalf of this language (the
    // language of the document being tokenised). Takes schemeMutex().
    void resolveIncludes(Rule* rule);
    // The rule an include name denotes, seen from grammar and this language; null when none.
    // Call with schemeMutex() held.
    Rule* findIncludedLexer(Lexer* grammar, const QByteArray& includeName);

private:
    // How many repository entries that only include another an include may pass through.
    static constexpr int MaxAliasHops = 16;

    void expandChildren(Rule* rule, Rule* container, std::vector<Rule*>& expanding);
    Lexer* grammarOf(Lexer* grammar, const QByteArray& scopeName);

    mutable std::atomic<Lexer*> cachedLexer{nullptr}; // any thread may fill it; always the same value
    std::vector<Lexer*> lexerList;
    // Grammars replaced by a newer one of the same scope name: their rules stay registered
    // and point at them, so they live as long as the language.
    std::vector<Lexer*> retiredLexers;
    // The ".fold" definition `fold` points to; null when the file was not read.
    std::unique_ptr<Fold> foldDefinition;

    // The ".indent" definition `indent` points to; null when the file was not read.
    std::unique_ptr<Indent> indentDefinition;

public:
    const Fold* foldRules() const { return foldDefinition.get(); }

    // ---- Outline and pairs ----
    std::unique_ptr<::OutlineAnalyzer> createOutlineAnalyzer(Document& document, ::LanguageHost* host) const override;
    std::unique_ptr<::PairAnalyzer> createPairAnalyzer(Document& document, ::LanguageHost* host) const override;
    const Outline* outlineRules() const { return outlineDefinition.get(); }
    const Pair* pairRules() const { return pairDefinition.get(); }

private:
    // The ".outline" and ".pair" definitions `outline` and `pair` point to; null when unread.
    std::unique_ptr<Outline> outlineDefinition;
    std::unique_ptr<Pair> pairDefinition;

public:
    const Indent* indentRules() const { return indentDefinition.get(); }
};

// The process-wide lock that makes loading a scheme's parts one step and serialises include
// resolution; recursive, so that resolution can load another scheme's parts while holding it.
std::recursive_mutex& schemeMutex();

} // namespace Lang

// Loads the grammars ("*.lexer", in case-insensitive name order) and the companion files of a
// scheme once per process; false only for a null language. Any thread.
bool loadSchemeParts(Lang::Language* language);
