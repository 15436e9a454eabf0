#pragma once
// A language's completion definition, read from its ".complete" file: the regions whose words the
// document supplies (a pattern limited by a scope selector), the fixed word lists, and the
// triggers that ask for completion when they match just before the caret.

#include "document/LanguageInterface.h"
#include "regex/DeluxeRegex.h"
#include "regex/OnigCompile.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

namespace Lang {

struct ScopeSelector;

struct WordList
{
    std::vector<QByteArray> texts;
    QByteArray append;
    QByteArray prepend;
    QByteArray name;
};

struct CompleteRegion
{
    static constexpr uint32_t Pull = 0x1;
    static constexpr uint32_t Push = 0x2;

    uint32_t word = Pull | Push; // bit 0 pull, bit 1 push, bits 2-10 region index
    DeluxeRegexHandle pattern;   // null when the region has no "match"
    QByteArray icon;
    std::vector<const WordList*> lists; // not owned, in the order of the region's repository

    int index() const { return int((word >> 2) & 0x1FF); }
    bool pulls() const { return word & Pull; }
    bool pushes() const { return word & Push; }
};

struct CompleteTrigger
{
    uint32_t word = 0; // bits 0-8 trigger index, bits 9-17 index of the declaring region
    OnigRegexHandle pattern;

    int index() const { return int(word & 0x1FF); }
    int region() const { return int((word >> 9) & 0x1FF); }
};

class Complete : public CompletionDefinition
{
public:
    static constexpr int MaxRegions = 510;
    static constexpr int MaxTriggers = 512;

    int wordRuleCount() const override { return int(regions.size()); }

    // The file read into a new definition; null when the JSON cannot be read.
    static std::unique_ptr<Complete> load(const QString& path);

    std::vector<std::unique_ptr<WordList>> wordLists;
    std::vector<std::unique_ptr<CompleteRegion>> regions;
    std::vector<std::unique_ptr<CompleteTrigger>> triggers;
    // One entry per region / trigger: null matches everywhere.
    std::vector<std::shared_ptr<ScopeSelector>> regionSelectors;
    std::vector<std::shared_ptr<ScopeSelector>> triggerSelectors;
};

// Reads a ".mark" file into the language's caret-word rules and its auto-mark flag; false
// (nothing changed) when the JSON cannot be read.
bool loadMarkRules(::Language& language, const Lexer* lexer, const QString& path);
// Reads a ".snippet" file into the language's snippet list; false when the JSON cannot be read.
bool loadSnippetList(::Language& language, const QString& path);

} // namespace Lang
