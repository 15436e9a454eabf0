/*
 * Turns an ".indent" JSON file into packed rules for the indent analyzer and attaches them to
 * their language. Language::loadIndent builds a fresh Indent and calls load, which reads the refs,
 * then passes the rule lists one after another through one lambda that compiles patterns and packs
 * specs through specOf and IndentSpec::read. A rule's place in the list becomes its index, so
 * reading order matters, and the delimiter, which names a block, is handled after the blocks. A
 * malformed rule or trigger is dropped alone while loading goes on.
 */
#include "lang/IndentRules.h"

#include "base/JsonFile.h"
#include "lang/IndentAnalyzer.h"
#include "lang/Language.h"

#include <json/json.h>

#include <algorithm>
#include <cctype>

namespace Lang {

namespace {

std::string trimmed(const std::string& text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && std::isspace(uchar(text[begin])))
        ++begin;
    while (end > begin && std::isspace(uchar(text[end - 1])))
        --end;
    return text.substr(begin, end - begin);
}

// The leading integer of text, with an optional sign; 0 when there is none.
int64_t leadingInteger(const std::string& text, size_t from = 0)
{
    size_t i = from;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int64_t value = 0;
    // The cap stops the loop once value has reached 1000000, so the result has at most seven
    // digits and cannot overflow; callers clamp it further. Text after the digits is ignored:
    // "12abc" gives 12.
    while (i < text.size() && std::isdigit(uchar(text[i])) && value < 1000000)
        value = value * 10 + (text[i++] - '0');
    return negative ? -value : value;
}

bool startsWithSign(const std::string& text) { return !text.empty() && (text[0] == '+' || text[0] == '-'); }

uint32_t specOf(const Json::Value& object, const char* key)
{
    const Json::Value& spec = object[key];
    const bool fromThis = std::string(key) == "this";
    if (!spec.isObject())
        return IndentSpec::Absent | (fromThis ? IndentSpec::ThisBit : 0);
    return IndentSpec::read(jsonText(spec, "baseLine"), jsonText(spec, "offset"), fromThis);
}

} // namespace

uint32_t IndentSpec::read(const std::string& baseText, const std::string& offsetText, bool fromThis)
{
    const std::string baseLine = trimmed(baseText);
    uint32_t baseCode = LineNumber;
    int64_t baseNumber = 0;
    if (baseLine == "block") {
        baseCode = Block;
    } else if (baseLine == "begin") {
        baseCode = Begin;
    } else {
        // A sign makes the number a move from the anchor's line, no sign makes it a line number:
        // "-1" gives ThisLine with -1, "12" gives LineNumber with 12. Empty text and "this" give
        // ThisLine with 0.
        baseCode = baseLine == "this" || baseLine.empty() || startsWithSign(baseLine) ? ThisLine : LineNumber;
        // The range lies inside the signed 18-bit base number field, so make can shift it up
        // without losing bits.
        baseNumber = std::clamp<int64_t>(leadingInteger(baseLine), -10000, 100000);
    }

    std::string offset = trimmed(offsetText);
    uint32_t modeCode = Absolute;
    uint32_t unitCode = Indents;
    int64_t amount = 0;
    if (offset == "ignore") {
        modeCode = Ignore;
    } else if (offset == "auto") {
        modeCode = Auto;
    } else {
        if (!offset.empty()) {
            // The unit letter is taken off before the mode is chosen, so it combines with each
            // numeric form: "+2s" becomes Relative, 2, Columns and "3T" becomes Absolute, 3, Tabs.
            // Without a letter the unit stays Indents.
            const char last = char(std::tolower(uchar(offset.back())));
            if (last == 's' || last == 't') {
                unitCode = last == 's' ? Columns : Tabs;
                offset.pop_back();
            }
        }
        if (offset.compare(0, 6, "column") == 0) {
            modeCode = Column;
            amount = std::clamp<int64_t>(leadingInteger(offset, 6), -16, 16);
        } else if (startsWithSign(offset)) {
            modeCode = Relative;
            amount = std::clamp<int64_t>(leadingInteger(offset), -16, 16);
        } else {
            // The amount field is signed 6 bits: 31 is the largest absolute amount it holds.
            amount = std::clamp<int64_t>(leadingInteger(offset), 0, 31);
        }
    }
    return make(baseCode, int32_t(baseNumber), modeCode, int32_t(amount), unitCode) | (fromThis ? ThisBit : 0);
}

Indent::Indent()
{
    tokenValues.idOf(0);
    // Stored as the interned id, not the word itself, shifted up so that its two low bits are
    // clear.
    plainTokenValue = uint32_t(tokenValues.idOf(IndentWord::Plain)) << 2;
}

Indent::~Indent() = default;

// Appends to rules and triggers without clearing them, so it expects a fresh object. Success means
// only that the file held a JSON object; missing lists simply add nothing.
bool Indent::load(const QString& path)
{
    Json::Value root;
    if (!readJsonFile(path, root) || !root.isObject())
        return false;
    const RefMap refs = readRefs(root["refs"]);

    // names[slot] is the slot's key; pattern-only slotTable (tag begin, end, keyword) carry no specs.
    auto readRule = [&](const Json::Value& object, uint8_t kind) {
        // The limit keeps a rule's index within the 20 bits of IndentRule::IndexMask. The early
        // returns in this lambda drop the rule before it is stored, so it takes no index.
        if (!object.isObject() || rules.size() >= size_t(MaxRules))
            return;
        auto rule = std::make_unique<IndentRule>();
        rule->slotTable.resize(9);
        const QByteArray selector = jsonTextList(object["scope"]);
        if (kind == IndentRule::Stream && selector.isEmpty())
            return;
        struct SlotKey
        {
            uint8_t number;
            const char* key;
            bool patternOnly;
        };
        const std::vector<SlotKey> keys = [kind]() -> std::vector<SlotKey> {
            switch (kind) {
            case IndentRule::Block:
                return {{IndentRule::Begin, "begin", false}, {IndentRule::End, "end", false}};
            case IndentRule::Branch:
                return {{IndentRule::Begin, "begin", false},
                        {IndentRule::End, "end", false},
                        {IndentRule::Middle, "middle", false},
                        {IndentRule::BranchStatement, "statement", false}};
            case IndentRule::Tag:
                return {{IndentRule::Begin, "begin", true},  {IndentRule::End, "end", true},
                        {IndentRule::Keyword, "keyword", true}, {IndentRule::Open, "open", false},
                        {IndentRule::Self, "self", false},    {IndentRule::Close, "close", false}};
            default:
                return {{IndentRule::Match, nullptr, false}};
            }
        }();
        for (const SlotKey& key : keys) {
            const Json::Value& holder = key.key ? object[key.key] : object;
            std::string pattern;
            if (key.patternOnly) {
                if (!holder.isString())
                    continue;
                pattern = holder.asString();
            } else if (key.key) {
                // An absent slot object is skipped here, and the check after the loop decides
                // whether the rule can do without it. A slot that is present but lacks a needed
                // pattern drops the whole rule.
                if (!holder.isObject())
                    continue;
                pattern = jsonText(holder, "match");
            } else {
                pattern = jsonText(holder, "match");
            }
            auto slot = std::make_unique<IndentSlot>();
            const bool mayLackPattern = (kind == IndentRule::Tag && key.number == IndentRule::Open) || kind == IndentRule::Stream;
            if (!pattern.empty()) {
                slot->regex = makeRuleRegex(pattern, refs, PatternOptions);
                if (!slot->regex)
                    return;
            } else if (!mayLackPattern) {
                return;
            }
            if (!key.patternOnly) {
                slot->thisSpec = specOf(holder, "this");
                slot->nextSpec = specOf(holder, "next");
            }
            if (kind == IndentRule::Tag && !key.patternOnly) {
                // Tag slots do not keep a Block base. In "close" it turns into the matching begin
                // token with the rest of the spec kept; in "open" and "self" the whole "this" spec
                // becomes one line above the anchor's, offset auto.
                if (IndentSpec::base(slot->thisSpec) == IndentSpec::Block) {
                    slot->thisSpec = key.number == IndentRule::Close
                        ? (slot->thisSpec & ~6u) | IndentSpec::Begin << 1
                        : IndentSpec::make(IndentSpec::ThisLine, -1, IndentSpec::Auto, 0, 0) | IndentSpec::ThisBit;
                }
                if (IndentSpec::base(slot->nextSpec) == IndentSpec::Block) {
                    const uint32_t to = key.number == IndentRule::Self ? IndentSpec::ThisLine : IndentSpec::Begin;
                    // Mask 6 covers the base in bits 1-2, so mode, unit and amount survive. "self"
                    // goes to ThisLine (1 << 1 = 2), the others to Begin (3 << 1 = 6).
                    slot->nextSpec = (slot->nextSpec & ~6u) | to << 1;
                }
            }
            // A tag's "open" or a stream may have no regex; it keeps its slot for the specs but
            // adds no pattern.
            if (slot->regex)
                rule->patterns.push_back({slot->regex, key.number});
            rule->slotTable[key.number] = std::move(slot);
        }
        if ((kind == IndentRule::Block || kind == IndentRule::Branch || kind == IndentRule::Tag)
            && (!rule->slotTable[IndentRule::Begin] || !rule->slotTable[IndentRule::End]))
            return;
        if (kind != IndentRule::Tag && kind != IndentRule::Block && kind != IndentRule::Branch
            && !rule->slotTable[IndentRule::Match])
            return;
        const bool isolable = kind == IndentRule::Branch && jsonFlag(object, "isolable", false);
        // Index in bits 0-19, kind from bit 20, isolable flag in bit 23: an isolable branch at
        // index 5 gives 0x5 | 0x600000 | 0x800000 = 0xE00005.
        rule->word = uint32_t(rules.size()) | uint32_t(kind) << IndentRule::KindShift | (isolable ? IndentRule::IsolableBit : 0);
        rule->mask = kind == IndentRule::Mask;
        rule->scopeOnly = kind == IndentRule::Stream && !rule->slotTable[IndentRule::Match]->regex;
        rule->name = QByteArray::fromStdString(jsonText(object, "name"));
        if (!selector.isEmpty())
            rule->selector = std::make_unique<ScopeSelector>(selector);
        rules.push_back(std::move(rule));
    };
    for (const Json::Value& object : root["masks"])
        readRule(object, IndentRule::Mask);
    for (const Json::Value& object : root["statements"])
        readRule(object, object.isObject() && jsonFlag(object, "delimiter", false) ? IndentRule::Delimited : IndentRule::Statement);
    for (const Json::Value& object : root["streams"])
        readRule(object, IndentRule::Stream);
    for (const Json::Value& object : root["blocks"])
        readRule(object, IndentRule::Block);
    for (const Json::Value& object : root["branches"])
        readRule(object, IndentRule::Branch);
    for (const Json::Value& object : root["tags"])
        readRule(object, IndentRule::Tag);

    const Json::Value& delimiterObject = root["delimiter"];
    if (delimiterObject.isObject()) {
        const std::string blockName = jsonText(delimiterObject, "block");
        for (const auto& rule : rules) {
            // The first block rule of that name wins; blockRule stays -1 when none matches or the
            // name is empty.
            if (!blockName.empty() && rule->kind() == IndentRule::Block && rule->name == QByteArray::fromStdString(blockName)) {
                delimiter.blockRule = rule->index();
                break;
            }
        }
        const Json::Value& statement = delimiterObject["statement"];
        if (statement.isObject()) {
            delimiter.lineBreak = jsonFlag(statement, "lineBreak", true);
            delimiter.thisSpec = specOf(statement, "this");
            delimiter.nextSpec = specOf(statement, "next");
            delimiter.sublineSpec = specOf(statement, "subline");
        }
    }

    for (const Json::Value& object : root["triggers"]) {
        if (!object.isObject())
            continue;
        const std::string match = jsonText(object, "match");
        if (match.empty())
            continue;
        auto trigger = std::make_unique<IndentTrigger>();
        trigger->regex = makeRuleRegex(match, refs, PatternOptions);
        if (!trigger->regex)
            continue;
        trigger->index = int(triggers.size());
        const QByteArray selector = jsonTextList(object["scope"]);
        if (!selector.isEmpty())
            trigger->selector = std::make_unique<ScopeSelector>(selector);
        triggers.push_back(std::move(trigger));
    }
    return true;
}

bool Language::loadIndent(const QString& path)
{
    auto definition = std::make_unique<Indent>();
    if (!definition->load(path)) {
        // A failed load also drops an earlier definition. The plain pointer is cleared first so
        // that it does not outlive what it points to.
        indent = nullptr;
        indentDefinition.reset();
        return false;
    }
    // Taken before the move, which leaves definition null; the move then frees an earlier
    // definition, to which indent no longer points.
    indent = definition.get();
    indentDefinition = std::move(definition);
    return true;
}

std::unique_ptr<::IndentAnalyzer> Language::createIndentAnalyzer(Document& document, ::LanguageHost*) const
{
    // Callers must expect null: a definition that loaded but has no active rule gets no analyzer
    // either.
    if (!indentDefinition || !indentDefinition->hasActiveRule())
        return nullptr;
    return std::make_unique<IndentAnalyzer>(document, *this);
}

} // namespace Lang
