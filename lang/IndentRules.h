#pragma once
// A language's indentation definition, read from the scheme's ".indent" file: token rules in
// rule order (masks, statements, streams, blocks, branches, tags), each with slotTable that carry an
// indentation spec for the line a token starts ("this") and the line after a line it ends
// ("next"), the statement delimiter, and the trigger patterns that re-indent a line as it is
// typed.

#include "document/Bimap.h"
#include "document/LanguageInterface.h"
#include "lang/RuleRegex.h"
#include "lang/TokenRules.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Lang {

// An indentation spec word:
//   bit 0       read from the key "this"
//   bits 1-2    base: 0 a line by number, 1 the anchor's line moved by the number, 2 the
//               enclosing delimiter block, 3 the matching begin token
//   bits 3-5    offset mode: 0 absolute, 1 relative, 2 from the anchor's column, 3 auto, 4 ignore
//   bits 6-7    unit: 0 indent widths, 1 columns, 2 tab widths
//   bits 8-13   amount, signed
//   bits 14-31  base number, signed
namespace IndentSpec {
enum Base : uint32_t { LineNumber = 0, ThisLine = 1, Block = 2, Begin = 3 };
enum Mode : uint32_t { Absolute = 0, Relative = 1, Column = 2, Auto = 3, Ignore = 4 };
enum Unit : uint32_t { Indents = 0, Columns = 1, Tabs = 2 };
constexpr uint32_t ThisBit = 0x1;
// An absent spec: this line, offset auto.
constexpr uint32_t Absent = (ThisLine << 1) | (Auto << 3);

constexpr uint32_t base(uint32_t spec) { return (spec >> 1) & 3; }
constexpr uint32_t mode(uint32_t spec) { return (spec >> 3) & 7; }
constexpr uint32_t unit(uint32_t spec) { return (spec >> 6) & 3; }
constexpr int32_t amount(uint32_t spec) { return int32_t(spec << 18) >> 26; }
constexpr int32_t number(uint32_t spec) { return int32_t(spec) >> 14; }
constexpr uint32_t make(uint32_t baseCode, int32_t baseNumber, uint32_t modeCode, int32_t offset, uint32_t unitCode)
{
    return (baseCode & 3) << 1 | (modeCode & 7) << 3 | (unitCode & 3) << 6 | (uint32_t(offset) & 0x3F) << 8
        | uint32_t(baseNumber) << 14;
}

// Reads a spec object (absent or not an object: Absent); fromThis sets bit 0.
uint32_t read(const std::string& baseLine, const std::string& offset, bool fromThis);
} // namespace IndentSpec

// Token word: bits 0-4 language index, 5-24 rule index, 25-27 rule kind, 28-30 slot number
// (the tag slot "close" is stored as 0). Plain text is the language index | (1 << 25).
namespace IndentWord {
constexpr uint32_t PlainKind = 1;
constexpr uint32_t Plain = PlainKind << 25;
constexpr uint32_t language(uint32_t word) { return word & 0x1F; }
constexpr uint32_t rule(uint32_t word) { return (word >> 5) & 0xFFFFF; }
constexpr uint32_t kind(uint32_t word) { return (word >> 25) & 7; }
constexpr uint32_t slot(uint32_t word) { return (word >> 28) & 7; }
constexpr uint32_t withSlot(uint32_t word, uint32_t slotNumber) { return (word & 0x8FFFFFFF) | (slotNumber & 7) << 28; }
// Scanned text without an indentation token (or not scanned at all).
constexpr bool isPlain(uint32_t word) { return kind(word) <= PlainKind; }
} // namespace IndentWord

struct IndentSlot
{
    DeluxeRegexHandle regex; // null for a tag's "open" slot or a stream without "match"
    uint32_t thisSpec = 0;
    uint32_t nextSpec = 0;
};

struct IndentRule : TokenRule
{
    enum Kind : uint8_t { Mask = 1, Block = 2, Statement = 3, Stream = 4, Delimited = 5, Branch = 6, Tag = 7 };
    enum Slot : uint8_t { Match = 1, Begin = 1, End = 2, Middle = 3, BranchStatement = 4, Keyword = 5, Open = 6, Self = 7, Close = 8 };
    static constexpr uint32_t IndexMask = 0xFFFFF;
    static constexpr int KindShift = 20;
    static constexpr uint32_t IsolableBit = 0x800000;

    int index() const { return int(word & IndexMask); }
    uint8_t kind() const { return uint8_t((word >> KindShift) & 7); }
    // The slot of a number (0 reads as "close" for tags); null when absent.
    const IndentSlot* slotAt(uint32_t number) const
    {
        if (number == 0 && kind() == Tag)
            number = Close;
        return number < slotTable.size() ? slotTable[number].get() : nullptr;
    }

    QByteArray name;
    std::vector<std::unique_ptr<IndentSlot>> slotTable; // by slot number, null where absent
};

struct IndentTrigger
{
    int index = 0;
    DeluxeRegexHandle regex;
    std::unique_ptr<ScopeSelector> selector; // null: everywhere
};

struct IndentDelimiter
{
    bool lineBreak = true;
    int32_t blockRule = -1;
    uint32_t thisSpec = 0;
    uint32_t nextSpec = 0;
    uint32_t sublineSpec = 0;
};

class Indent : public RuleListDefinition
{
public:
    static constexpr int MaxRules = 1 << 20;
    // Options of every indentation pattern: plain groups do not capture, no empty match.
    static constexpr RegexOptions PatternOptions = 0x80A0;

    Indent();
    ~Indent() override;
    Indent(const Indent&) = delete;
    Indent& operator=(const Indent&) = delete;

    // Reads a ".indent" file; false when it cannot be read or holds no JSON object.
    bool load(const QString& path);

    int ruleCount() const override { return int(rules.size()); }
    uint32_t ruleFlags(int rule) const override { return rules[size_t(rule)]->word; }
    const IndentRule* ruleAt(uint32_t index) const { return index < rules.size() ? rules[index].get() : nullptr; }

    IndentDelimiter delimiter;
    std::vector<std::unique_ptr<IndentRule>> rules;
    std::vector<std::unique_ptr<IndentTrigger>> triggers;
    // Token words of every document indenting with this definition as main language.
    mutable Uint32Bimap tokenValues;
    uint32_t plainTokenValue = 0;
};

} // namespace Lang
