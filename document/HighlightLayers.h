#pragma once
// Named highlight layers of a document (placeholder until the layers land).


#include <cstdint>

class HighlightLayers
{
public:
    HighlightLayers() = default;
    ~HighlightLayers() = default;
    HighlightLayers(const HighlightLayers&) = delete;
    HighlightLayers& operator=(const HighlightLayers&) = delete;

    // Placeholder: inserts delta positions at position (delta > 0) or removes -delta.
    void Shift(int64_t position, int64_t delta) { (void)position; (void)delta; }

};
