#pragma once
// The bracket pair (or pair error) highlighted around the caret: ranges that follow the text
// until the next caret move replaces them.

#include <cstdint>
#include <vector>

class Editor;
struct ModificationRecord;

struct PairHighlight
{
    struct Range
    {
        int64_t start;
        int64_t end;
        int32_t style; // the part's kind/role word
        bool operator==(const Range& other) const
        {
            return start == other.start && end == other.end && style == other.style;
        }
    };

    explicit PairHighlight(Editor* editor) : editor(editor) {}

    // A position inside deleted text becomes invalid and its range is dropped; the others move
    // with the text (a position at the change moves past inserted text).
    void MoveForChange(const ModificationRecord& record);

    // Same kind and the same parts (start, end and kind/role word) in order.
    bool SameAs(uint8_t otherKind, const std::vector<Range>& otherRanges) const;

    Editor* editor;
    uint8_t kind = 2; // 0 matched, 1 an error (unmatched), 2 nothing
    std::vector<Range> ranges;
    // The indentation column of the guide between the first and the last part; -1 for none.
    int32_t guideColumn = -1;
    // "pair.highlight" for a matched result, "pair.error" for an error.
    const char* styleName = "pair.highlight";
};
