#pragma once
// When each range of a document's text last changed (placeholder until the layer lands).


#include <cstdint>

class ChangeTimeLayer
{
public:
    ChangeTimeLayer() = default;
    ~ChangeTimeLayer() = default;
    ChangeTimeLayer(const ChangeTimeLayer&) = delete;
    ChangeTimeLayer& operator=(const ChangeTimeLayer&) = delete;

    // Placeholder: inserts delta positions at position (delta > 0) or removes -delta.
    void Shift(int64_t position, int64_t delta) { (void)position; (void)delta; }

};
