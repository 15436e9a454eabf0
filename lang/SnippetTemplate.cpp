/*
 * Turns template text into final text plus the ranges of its fields. Parse, IndexFields,
 * AddFinalStop and Expand build on each other in that order through the shared text, fields and
 * values: IndexFields needs the fields sorted by position, AddFinalStop looks into the finished
 * values, and Expand inserts contents at the recorded positions. Whenever markup is cut or content
 * goes in, the recorded positions are shifted too, so that they keep pointing into the current
 * text.
 */
#include "lang/SnippetTemplate.h"

#include <algorithm>

namespace {

bool isDigits(const std::string& key)
{
    return !key.empty() && std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The digits of a numeric key without its leading zeros ("" for zero).
std::string significantDigits(const std::string& key)
{
    const size_t first = key.find_first_not_of('0');
    return first == std::string::npos ? std::string() : key.substr(first);
}

bool isWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string trimmed(const std::string& s)
{
    size_t begin = 0, end = s.size();
    while (begin < end && isWhiteSpace(s[begin]))
        ++begin;
    while (end > begin && isWhiteSpace(s[end - 1]))
        --end;
    return s.substr(begin, end - begin);
}

} // namespace

bool SnippetKeyLess::operator()(const std::string& a, const std::string& b) const
{
    const bool aNumeric = isDigits(a), bNumeric = isDigits(b);
    const std::string aDigits = aNumeric ? significantDigits(a) : std::string();
    const std::string bDigits = bNumeric ? significantDigits(b) : std::string();
    const bool aPositive = aNumeric && !aDigits.empty();
    const bool bPositive = bNumeric && !bDigits.empty();
    if (aPositive && bPositive) {
        // Without leading zeros the longer number is the larger one, so "2" sorts before "10", and
        // nothing is converted to an integer that could overflow.
        if (aDigits.size() != bDigits.size())
            return aDigits.size() < bDigits.size();
        return aDigits < bDigits;
    }
    // At most one key is a positive number here. A positive a precedes names and zero, while a
    // zero precedes nothing, which also makes "0" and "00" equal.
    if (aNumeric)
        return aPositive;
    if (bNumeric)
        return !bPositive;
    return a < b;
}

void PositionShift::Apply(int64_t& p) const
{
    if (p < position)
        return;
    // With position 5 and removed 3, 6 collapses to 5 and 9 becomes 6.
    if (removed > 0)
        p = p < position + removed ? position : p - removed;
    if (inserted > 0)
        p += inserted;
}

SnippetTemplate::SnippetTemplate(std::string templateText) : text(std::move(templateText)) {}

bool SnippetTemplate::IsEscaped(size_t index) const
{
    // Only an odd number of backslashes escapes the character, since pairs of them escape each
    // other. The backslashes themselves stay in the text.
    size_t backslashes = 0;
    while (backslashes < index && text[index - backslashes - 1] == '\\')
        ++backslashes;
    return backslashes % 2 == 1;
}

void SnippetTemplate::Parse()
{
    std::vector<size_t> open; // starts of the "${" not closed yet
    size_t i = 0;
    // The text shrinks while it is scanned, so the closing methods return the index to continue
    // from. Inner placeholders close first, and an outer one therefore sees its content with the
    // inner markup already gone.
    while (i < text.size()) {
        const char c = text[i];
        if (c == '$' && i + 1 < text.size() && !IsEscaped(i)) {
            const char next = text[i + 1];
            if (next == '{') {
                open.push_back(i);
                i += 2;
                continue;
            }
            if (next >= '0' && next <= '9') {
                i = CloseDigitField(i, static_cast<int32_t>(open.size()));
                continue;
            }
        } else if (c == '}' && !open.empty() && !IsEscaped(i)) {
            const size_t start = open.back();
            open.pop_back();
            i = CloseBracedField(start, i, static_cast<int32_t>(open.size()));
            continue;
        }
        ++i;
    }
    // Fields were recorded in closing order, inner before outer. IndexFields relies on ascending
    // begins to stop its inner loop; fields with equal ranges keep their closing order.
    std::stable_sort(fields.begin(), fields.end(), [](const SnippetField& a, const SnippetField& b) {
        return a.begin != b.begin ? a.begin < b.begin : a.end < b.end;
    });
}

size_t SnippetTemplate::CloseBracedField(size_t start, size_t end, int32_t depth)
{
    const size_t contentStart = start + 2;
    const std::string content = text.substr(contentStart, end - contentStart);
    const size_t separator = content.find_first_of(":@");

    SnippetField field;
    field.begin = static_cast<int64_t>(start);
    field.depth = depth;
    if (separator == std::string::npos) {
        field.key = trimmed(content);
    } else {
        field.kind = content[separator];
        field.key = trimmed(content.substr(0, separator));
        field.text = content.substr(separator + 1);
    }
    if (field.key.empty() && field.text.empty())
        return end + 1; // "${}", "${:}", … stay as they are written

    const bool coversText = field.kind == ':';
    field.end = field.begin + (coversText ? static_cast<int64_t>(field.text.size()) : 0);
    text.erase(end, 1);
    // For "${1:ab}" the opening "${1:" is 4 long and "ab" stays, covered by the field 0..2.
    // Without default text everything up to the closing brace, already erased, is cut.
    const size_t openingLength = coversText ? contentStart + separator + 1 - start : end - start;
    RemoveOpening(start, openingLength);
    fields.push_back(std::move(field));
    return coversText ? start + fields.back().text.size() : start;
}

size_t SnippetTemplate::CloseDigitField(size_t start, int32_t depth)
{
    SnippetField field;
    field.begin = field.end = static_cast<int64_t>(start);
    field.depth = depth;
    // A bare placeholder takes one digit only: "$12" is key "1" followed by the text "2".
    field.key = std::string(1, text[start + 1]);
    text.erase(start + 1, 1);
    RemoveOpening(start, 1);
    fields.push_back(std::move(field));
    // Scanning resumes one character back, so a '$' before the placeholder is read again with what
    // now follows it.
    return start > 0 ? start - 1 : start;
}

// Removes the opening markup of the placeholder being closed and moves the fields inside it,
// which are the last ones recorded, since fields are recorded as they close.
void SnippetTemplate::RemoveOpening(size_t start, size_t length)
{
    text.erase(start, length);
    const int64_t at = static_cast<int64_t>(start);
    const PositionShift shift{at, 0, static_cast<int64_t>(length)};
    for (auto field = fields.rbegin(); field != fields.rend() && field->end >= at; ++field) {
        if (at < field->begin)
            shift.Apply(field->begin);
        shift.Apply(field->end);
    }
}

void SnippetTemplate::IndexFields()
{
    std::map<std::string, size_t, SnippetKeyLess> withText, withValue, merged;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].key.empty())
            continue;
        if (fields[i].kind == ':')
            withText.emplace(fields[i].key, i);
        else if (fields[i].kind == '@')
            withValue.emplace(fields[i].key, i);
    }
    // emplace kept the first field of each key, and insert does not replace, so a ':' field wins
    // over an '@' field with the same key.
    merged = withText;
    merged.insert(withValue.begin(), withValue.end());

    // Keys are visited in SnippetKeyLess order, so a default text can take the finished values of
    // smaller keys. For a larger key only the raw text of its ':' field is available, and for a
    // larger '@' key nothing is inserted.
    for (const auto& [key, m] : merged) {
        const SnippetField& outer = fields[m];
        std::string value = outer.text;
        size_t inserted = 0;
        for (size_t u = m + 1; u < fields.size() && fields[u].begin < outer.end; ++u) {
            const SnippetField& inner = fields[u];
            // The default text of an inner ':' field is already part of the outer text.
            if (inner.kind == ':')
                continue;
            std::string replacement;
            if (auto known = values.find(inner.key); known != values.end()) {
                replacement = known->second;
            } else if (auto other = merged.find(inner.key); other != merged.end() && fields[other->second].kind != '@') {
                replacement = fields[other->second].text;
            }
            // Offsets refer to the text before any insertion, hence the added inserted count. With
            // outer text "ab", a field at offset 1 and the replacement "X", the value becomes
            // "aXb" and later offsets grow by 1.
            const size_t offset = static_cast<size_t>(inner.begin - outer.begin) + inserted;
            value.insert(std::min(offset, value.size()), replacement);
            inserted += replacement.size();
        }
        values.emplace(key, std::move(value));
    }
    // Keys used only by bare fields get an empty value; emplace leaves the values computed above
    // alone.
    for (const SnippetField& field : fields) {
        if (field.kind == 0 && !field.key.empty())
            values.emplace(field.key, std::string());
    }
}

void SnippetTemplate::AddFinalStop()
{
    // Needs the values from IndexFields. The key order makes a "00" count as the "0" stop as well.
    if (values.count("0"))
        return;
    SnippetField last;
    last.begin = last.end = static_cast<int64_t>(text.size());
    last.key = "0";
    fields.push_back(std::move(last));
    values.emplace("0", std::string());
}

// Meant to run once per template: the fields keep their kind, so another call would insert the
// contents again.
std::string SnippetTemplate::Expand(const SnippetValues& variables)
{
    for (size_t index = 0; index < fields.size(); ++index) {
        SnippetField& field = fields[index];
        if (field.kind == ':')
            continue;
        std::string content;
        // Variables take precedence over computed values, and an '@' field without a variable
        // stays empty here.
        if (auto variable = variables.find(field.key); variable != variables.end()) {
            content = variable->second;
        } else if (field.kind == 0) {
            if (auto value = values.find(field.key); value != values.end())
                content = value->second;
        }
        text.insert(static_cast<size_t>(field.begin), content);
        const int64_t length = static_cast<int64_t>(content.size());
        const PositionShift shift{field.begin, length, 0};

        // Enclosing fields grow around the new content.
        for (size_t j = index; j-- > 0;) {
            SnippetField& outer = fields[j];
            // An enclosing field is an earlier one with a smaller depth that reaches at least to
            // this field's end. A field of depth 0 has nothing around it, so the walk back ends
            // there.
            if (outer.end >= field.end && outer.depth < field.depth) {
                if (field.begin < outer.begin)
                    shift.Apply(outer.begin);
                if (outer.end >= field.begin)
                    shift.Apply(outer.end);
            }
            if (outer.depth == 0)
                break;
        }
        for (size_t k = index + 1; k < fields.size(); ++k) {
            if (fields[k].begin >= field.begin)
                shift.Apply(fields[k].begin);
            if (fields[k].end >= field.begin)
                shift.Apply(fields[k].end);
        }
        // Extended last, because the test for enclosing fields compares with the end before the
        // insertion.
        field.end += length;
    }
    return text;
}
