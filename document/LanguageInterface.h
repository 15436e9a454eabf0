#pragma once
// A language as the document reads it: the text settings it applies, the languages it embeds,
// its line-continuation character, which companion definitions it has, its main grammar, and the
// factories that make its analyzers for a document. The language engine fills the fields and
// overrides the factories. Once documents use a language only the languages its grammars reach
// (and so its flags) still change, as include resolution finds them.

#include "document/LanguageList.h"

#include <QByteArray>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CompleteAnalyzer;
class Document;
class FoldAnalyzer;
class IndentAnalyzer;
class LanguageHost;
class LexerAnalyzer;
class OutlineAnalyzer;
class PairAnalyzer;
struct PatternProgram;
namespace Lang {
class Lexer;
struct ScopeSelector;
}

// Pair and indent definitions: a list of rules, each with a flag word whose bits 20-22 are the
// rule's kind (kind 1 is a mask, which alone calls for no analyzer).
class RuleListDefinition
{
public:
    static constexpr int KindShift = 20;
    static constexpr uint32_t MaskKind = 1;

    virtual ~RuleListDefinition() = default;
    virtual int ruleCount() const = 0;
    virtual uint32_t ruleFlags(int rule) const = 0;

    // Whether some rule is of a kind other than a mask.
    bool hasActiveRule() const;
};

// Fold and outline definitions: a mode and two rule lists; modes 3 and 4 (indentation and
// paragraphs) need no rules.
class BlockDefinition
{
public:
    virtual ~BlockDefinition() = default;
    virtual uint8_t mode() const = 0;
    virtual int ruleCount() const = 0;
    virtual int regionCount() const = 0;

    bool isUsable() const;
};

// Completion definitions: a list of word rules.
class CompletionDefinition
{
public:
    virtual ~CompletionDefinition() = default;
    virtual int wordRuleCount() const = 0;
};

// The snippets of a language: loaded from its ".snippet" file by the language engine. A snippet
// is offered where its scope selector matches (no selector: everywhere); the list as a whole is
// consulted only where one of its snippets could match.
struct LanguageSnippet
{
    QByteArray trigger;
    QByteArray snippetTemplate; // UTF-8
    QByteArray name;
    int32_t selector = -1; // index into SnippetList::selectors, -1 for none
};

struct SnippetList
{
    std::vector<LanguageSnippet> snippets;
    // The selectors the snippets name; null entries match everywhere.
    std::vector<std::shared_ptr<Lang::ScopeSelector>> selectors;
};

class Language
{
public:
    static constexpr uint32_t EmbedsLanguages = 0x2; // flags: the language nests others

    virtual ~Language();

    // Text settings; negative = not set; indentSize 0 = follow the tab size.
    int32_t tabSize = -1;
    int32_t indentSize = -1;
    int32_t useTabPosition = -1;
    int32_t useTabStop = -1;
    // Include resolution sets EmbedsLanguages on a worker thread while others read it.
    std::atomic<uint32_t> flags{1};
    // This language first, then every language its grammars include; the position is the
    // language index the analyzers store. Grows while documents use the language.
    LanguageList includedLanguages;
    char lineContinuation = 0; // 0 = none
    // Comment markers for the comment and uncomment commands; empty when the language has none.
    QByteArray commentLine;
    QByteArray commentStart;
    QByteArray commentMiddle;
    QByteArray commentEnd;
    // Companion definitions, null when absent; owned by the language engine's record.
    const CompletionDefinition* complete = nullptr;
    const BlockDefinition* fold = nullptr;
    const RuleListDefinition* indent = nullptr;
    const BlockDefinition* outline = nullptr;
    const RuleListDefinition* pair = nullptr;
    // Where the word at the caret is highlighted inside styled text: a word is taken only when
    // a rule whose scope selector matches its style finds a match from the word's start that
    // ends at the word's end. Empty until the language engine fills them; without rules every
    // word is taken.
    struct WordHighlightRule
    {
        std::function<bool(uint32_t style)> selects;
        std::shared_ptr<const PatternProgram> regex;
    };
    std::vector<WordHighlightRule> wordHighlightRules;
    // Empty when the language has no snippets.
    SnippetList snippets;

    bool embedsLanguages() const { return flags & EmbedsLanguages; }

    // The main grammar, or null.
    virtual const Lang::Lexer* lexer() const;
    // The number of entries of the main grammar's table (a tokenizer is made only above 1).
    virtual int lexerEntryCount() const;
    // The language the main grammar associates with a style value (for embedded languages).
    virtual const Language* languageOfStyle(uint32_t style) const;

    // The analyzers this language makes for a document; null when it makes none of that kind.
    virtual std::unique_ptr<LexerAnalyzer> createLexer(Document& document) const;
    virtual std::unique_ptr<LanguageHost> createHost(Document& document, LexerAnalyzer* lexer) const;
    virtual std::unique_ptr<PairAnalyzer> createPairAnalyzer(Document& document, LanguageHost* host) const;
    virtual std::unique_ptr<IndentAnalyzer> createIndentAnalyzer(Document& document, LanguageHost* host) const;
    virtual std::unique_ptr<FoldAnalyzer> createFoldAnalyzer(Document& document, LanguageHost* host) const;
    virtual std::unique_ptr<OutlineAnalyzer> createOutlineAnalyzer(Document& document, LanguageHost* host) const;
    virtual std::unique_ptr<CompleteAnalyzer> createCompleteAnalyzer(Document& document, LanguageHost* host) const;
};
