#pragma once
// A language's outline definition, read from the scheme's ".outline" file: the outline type,
// the token rules (masks first, then patterns), the regions that make items of rule tokens with
// their icons and titles, and the tables that intern the token and item words of every document
// outlined with it.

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

// Token word: bits 0-4 language index, 5-13 rule index, 14-18 capture group (0 for the whole
// match), 19-21 rule kind, 22-24 pattern index. Plain text: kind 1, rule 0, pattern 0.
namespace OutlineWord {
constexpr uint32_t LanguageMask = 0x1F;
constexpr int RuleShift = 5;
constexpr int GroupShift = 14;
constexpr int KindShift = 19;
constexpr int PatternShift = 22;
constexpr uint32_t GroupBits = 0x1Fu << GroupShift;
constexpr uint32_t Plain = 1u << KindShift;

constexpr uint32_t language(uint32_t word) { return word & LanguageMask; }
constexpr uint32_t rule(uint32_t word) { return (word >> RuleShift) & 0x1FF; }
constexpr uint32_t group(uint32_t word) { return (word >> GroupShift) & 0x1F; }
constexpr uint32_t kind(uint32_t word) { return (word >> KindShift) & 7; }
constexpr uint32_t pattern(uint32_t word) { return (word >> PatternShift) & 7; }
} // namespace OutlineWord

struct OutlineRule : BlockRule
{
    struct Capture
    {
        QByteArray name;
        int group = 0;
    };

    // The named groups some region title uses, with their group numbers (1..31).
    std::vector<Capture> captures;
    std::vector<int> captureGroups; // the same numbers, for the scanner
};

struct OutlineRegion
{
    static constexpr uint32_t OpaqueBit = 0x1;

    int index() const { return int((word >> 1) & 0x1FF); }
    bool opaque() const { return word & OpaqueBit; }

    uint32_t word = 0;
    QByteArray name;
    QByteArray icon;
    QByteArray title; // a snippet template whose fields name capture groups
    const OutlineRule* head = nullptr;
    std::vector<const OutlineRule*> prefix; // nearest first
    std::vector<const OutlineRule*> suffix; // in text order
};

class Outline : public BlockRuleSet<OutlineRule, OutlineRegion>
{
public:
    static constexpr int MaxRegions = 511;
    // Plain groups do not capture (only named ones do), no empty match, '.' takes line ends,
    // CR LF is one line end.
    static constexpr RegexOptions PatternOptions = 0x80A4;

    Outline();
    ~Outline() override;

    // Reads an ".outline" file.
    LoadResult load(const QString& path);

    // The capture name of group in rule; empty when the rule keeps none of that number.
    QByteArray captureName(uint32_t rule, int group) const;

    // Item words of every document outlined with this definition. Mutable: documents intern
    // into it while the definition itself stays unchanged.
    mutable Uint32Bimap itemValues;
};

} // namespace Lang
