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
        int32_t style;
    };

    explicit PairHighlight(Editor* editor) : editor(editor) {}

    // A position inside deleted text becomes invalid and its range is dropped; the others move
    // with the text (a position at the change moves past inserted text).
    void MoveForChange(const ModificationRecord& record);

    Editor* editor;
    uint8_t kind = 2;
    std::vector<Range> ranges;
};
