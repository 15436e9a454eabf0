#pragma once
// A language's fold definition, read from the scheme's ".fold" file: the fold type, the token
// rules (masks first, then patterns), the regions built from rule tokens, and the tables that
// intern the token words and level words of every document that folds with it.

#include "document/Bimap.h"
#include "document/LanguageInterface.h"
#include "lang/BlockRuleSet.h"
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

class Fold : public BlockRuleSet<FoldRule, FoldRegion>
{
public:
    static constexpr int MaxRegions = 510;
    // Options of every fold pattern: plain groups do not capture, no empty match, '.' takes line
    // ends, CR LF is one line end.
    static constexpr RegexOptions PatternOptions = 0x80A4;

    Fold();
    ~Fold() override;

    // Reads a ".fold" file.
    LoadResult load(const QString& path);

    bool greedy = true;
    // Level words of every document folding with this definition as main language.
    mutable Uint32Bimap levelValues;
};

} // namespace Lang
