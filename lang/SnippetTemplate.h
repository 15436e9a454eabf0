#pragma once
// Snippet templates: text with "$N", "${key}", "${key:default}" and "${key@value}" placeholders.
// Parse cuts the markup out and records the fields, IndexFields computes one value per key, and
// Expand fills the empty fields. The outline titles use the same class with their own variables.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Order of field keys, which is also the order of a snippet's tab stops: positive numbers
// ascending, then names in byte order, then the key "0" last. Numbers compare as digit strings,
// so keys of any length keep their order, and "1"/"01" or "0"/"00" are one key.
struct SnippetKeyLess
{
    bool operator()(const std::string& a, const std::string& b) const;
};

using SnippetValues = std::map<std::string, std::string, SnippetKeyLess>;

// One edit seen by a range: positions inside a removed span collapse to its start, positions at
// or after the edit move by what it inserted.
struct PositionShift
{
    int64_t position = 0;
    int64_t inserted = 0;
    int64_t removed = 0;

    void Apply(int64_t& p) const;
};

struct SnippetField
{
    int64_t begin = 0;
    // Exclusive; equal to begin except for ':' fields, which cover their default text.
    int64_t end = 0;
    // Number of enclosing placeholders still open when the field was recognised.
    int32_t depth = 0;
    // 0 for "$N" and "${key}", ':' for "${key:text}", '@' for "${key@text}".
    char kind = 0;
    std::string key;
    std::string text;
};

class SnippetTemplate
{
public:
    explicit SnippetTemplate(std::string templateText);

    void Parse();
    void IndexFields();
    // Gives the snippet its implicit last stop at the end when no key "0" has a value.
    void AddFinalStop();
    // Fills every field that has no default text of its own and returns the final text; the
    // template's text and field ranges follow.
    std::string Expand(const SnippetValues& variables);

    std::string text;
    std::vector<SnippetField> fields;
    SnippetValues values;

private:
    bool IsEscaped(size_t index) const;
    // Records the placeholder that opened at start and closes at end; answers where to go on.
    size_t CloseBracedField(size_t start, size_t end, int32_t depth);
    size_t CloseDigitField(size_t start, int32_t depth);
    void RemoveOpening(size_t start, size_t length);
};
