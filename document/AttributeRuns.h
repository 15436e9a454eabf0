#pragma once
// 64-bit attribute values over a document's text (placeholder until the attributes land).


#include <cstdint>

class AttributeRuns
{
public:
    AttributeRuns() = default;
    ~AttributeRuns() = default;
    AttributeRuns(const AttributeRuns&) = delete;
    AttributeRuns& operator=(const AttributeRuns&) = delete;

    // Placeholder: zeroes the deleted range, then shifts; new positions get 0.
    void ApplyChange(int64_t position, int64_t deleted, int64_t inserted) { (void)position; (void)deleted; (void)inserted; }

};
