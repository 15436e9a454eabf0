#pragma once
// A language's pair definition, read from the scheme's ".pair" file: masks, blocks (brackets and
// keyword blocks), branch chains and markup tags, and the table that interns the token words of
// every document matching pairs with it.

#include "document/Bimap.h"
#include "document/LanguageInterface.h"
#include "lang/RuleRegex.h"
#include "lang/TokenRules.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace Lang {

// Token word: bits 0-4 language index, 5-24 rule index, 25-27 rule type, 28-30 pattern index.
// Plain text: type 1, rule 0, pattern 0.
namespace PairWord {
constexpr uint32_t LanguageMask = 0x1F;
constexpr int RuleShift = 5;
constexpr int TypeShift = 25;
constexpr int PatternShift = 28;
constexpr uint32_t Plain = 1u << TypeShift;

constexpr uint32_t language(uint32_t word) { return word & LanguageMask; }
constexpr uint32_t rule(uint32_t word) { return (word >> RuleShift) & 0xFFFFF; }
constexpr uint32_t type(uint32_t word) { return (word >> TypeShift) & 7; }
constexpr uint32_t pattern(uint32_t word) { return (word >> PatternShift) & 7; }
} // namespace PairWord

struct PairRule : TokenRule
{
    enum Type : uint8_t { Mask = 1, Block = 2, Branch = 3, Tag = 4 };
    // Rule word bits.
    static constexpr uint32_t IndexMask = 0xFFFFF;
    static constexpr int TypeShift = 20;
    static constexpr uint32_t EndMustExistBit = 1u << 23;
    static constexpr uint32_t IgnoreCommentBit = 1u << 24;
    static constexpr uint32_t IgnoreStringBit = 1u << 25;
    static constexpr uint32_t IsolableBit = 1u << 26;
    static constexpr uint32_t NestedBit = 1u << 27;
    static constexpr uint32_t HasOpenBit = 1u << 28;
    enum Pattern : uint8_t { Begin = 1, Middle = 2, End = 3, Keyword = 4, Open = 5, Self = 6, Close = 7 };

    uint32_t index() const { return word & IndexMask; }
    uint8_t type() const { return uint8_t((word >> TypeShift) & 7); }
    bool isolable() const { return word & IsolableBit; }
    bool nested() const { return word & NestedBit; }
    bool endMustExist() const { return word & EndMustExistBit; }

    QByteArray name;
    int32_t blockIndex = -1; // the block rule a branch chain ends in ("endInBlock"), -1 for none
};

class Pair : public RuleListDefinition
{
public:
    static constexpr int MaxRules = 1 << 20;
    // Plain groups do not capture, no empty match, '.' takes line ends, CR LF is one line end.
    static constexpr RegexOptions PatternOptions = 0x80A4;

    Pair();
    ~Pair() override;
    Pair(const Pair&) = delete;
    Pair& operator=(const Pair&) = delete;

    // Reads a ".pair" file; false when it cannot be read or is no JSON object.
    bool load(const QString& path);

    int ruleCount() const override { return int(rules.size()); }
    uint32_t ruleFlags(int rule) const override { return rules[size_t(rule)]->word; }

    const PairRule* ruleAt(uint32_t index) const { return index < rules.size() ? rules[index].get() : nullptr; }

    bool hasTagRules = false;
    bool caseSensitive = true; // the language's "CaseSensitive", for tag names
    std::vector<std::unique_ptr<PairRule>> rules;
    // Mutable: documents intern into it while the definition itself stays unchanged.
    mutable Uint32Bimap tokenValues;
    uint32_t plainTokenValue = 0;
};

} // namespace Lang
