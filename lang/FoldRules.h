#pragma once
// A language's fold definition, read from the scheme's ".fold" file: the fold type, the token
// rules (masks first, then patterns), the regions built from rule tokens, and the tables that
// intern the token words and level words of every document that folds with it.

#include "document/Bimap.h"
#include "document/Language.h"
#include "lang/BlockRuleTexts.h"
#include "lang/RuleRegex.h"
#include "lang/TokenRules.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace Lang {

// Token word: bits 0-4 language index, 5-13 rule index, 14-16 rule kind, 17-19 pattern index.
namespace FoldWord {
constexpr uint32_t LanguageMask = 0x1F;
constexpr int RuleShift = 5;
constexpr uint32_t RuleMask = 0x1FF;
constexpr int KindShift = 14;
constexpr int PatternShift = 17;
constexpr uint32_t PlainKind = 1; // plain text: kind 1, rule 0, pattern 0
constexpr uint32_t Plain = PlainKind << KindShift;

constexpr uint32_t language(uint32_t word) { return word & LanguageMask; }
constexpr uint32_t rule(uint32_t word) { return (word >> RuleShift) & RuleMask; }
constexpr uint32_t kind(uint32_t word) { return (word >> KindShift) & 7; }
constexpr uint32_t pattern(uint32_t word) { return (word >> PatternShift) & 7; }
} // namespace FoldWord

struct FoldRule : BlockRule
{
};

struct FoldRegion
{
    static constexpr uint32_t MergeBit = 0x1;
    static constexpr uint32_t OpaqueBit = 0x2;

    int index() const { return int((word >> 2) & 0x1FF); }
    bool merge() const { return word & MergeBit; }
    bool opaque() const { return word & OpaqueBit; }

    uint32_t word = 0;
    QByteArray name;
    QByteArray title; // drawn in place of the folded text
    const FoldRule* head = nullptr;
    std::vector<const FoldRule*> prefix; // nearest first
    std::vector<const FoldRule*> suffix; // in text order
};

class Fold : public BlockDefinition
{
public:
    enum Type : uint8_t { Syntax = 0, TagType = 1, Level = 2, Indent = 3, Paragraph = 4 };
    static constexpr int MaxRules = 512;
    static constexpr int MaxRegions = 510;
    // Options of every fold pattern: plain groups do not capture, no empty match, '.' takes line
    // ends, CR LF is one line end.
    static constexpr RegexOptions PatternOptions = 0x80A4;

    Fold();
    ~Fold() override;
    Fold(const Fold&) = delete;
    Fold& operator=(const Fold&) = delete;

    // Reads a ".fold" file: 0 read, 1 unreadable or no JSON object, 2 bad "type" (this
    // definition then stays empty).
    enum LoadResult { Loaded = 0, Unreadable = 1, BadType = 2 };
    LoadResult load(const QString& path);

    uint8_t mode() const override { return type; }
    int ruleCount() const override { return int(rules.size()); }
    int regionCount() const override { return int(regions.size()) - 1; }

    const FoldRule* ruleAt(uint32_t index) const { return index < rules.size() ? rules[index].get() : nullptr; }
    const FoldRegion* regionAt(uint32_t index) const
    {
        return index > 0 && index < regions.size() ? regions[index].get() : nullptr;
    }
    const FoldRule* ruleNamed(const QByteArray& name) const;

    uint8_t type = Syntax;
    bool greedy = true;
    bool caseSensitive = true; // the language's "CaseSensitive", for tag names
    std::vector<std::unique_ptr<FoldRule>> rules;
    std::vector<std::unique_ptr<FoldRegion>> regions; // entry 0 is null
    RefMap refs;
    // Token and level words of every document folding with this definition as main language.
    // Mutable: documents intern into them while the definition itself stays unchanged.
    mutable Uint32Bimap tokenValues;
    mutable Uint32Bimap levelValues;
    uint32_t plainTokenValue = 0;
};

} // namespace Lang
