#include "terminal/AttributeValueCodes.h"

namespace {

constexpr int kFirstBits = 8;

} // namespace

void AttributeValueCodes::start()
{
    buckets.assign(size_t(1) << kFirstBits, 0);
    shift = 64 - kFirstBits;
}

uint32_t AttributeValueCodes::add(uint64_t value, size_t slot)
{
    if (full())
        return kNone;
    const uint32_t code = uint32_t(values.size());
    values.push_back(value);
    // Kept at most half full, so that a search ends after a slot or two.
    if (values.size() * 2 <= buckets.size()) {
        buckets[slot] = code;
        return code;
    }
    buckets.assign(buckets.size() * 2, 0);
    --shift;
    for (uint32_t c = 1; c < values.size(); ++c) {
        size_t at = slotOf(values[c]);
        while (buckets[at] != 0)
            at = (at + 1) & (buckets.size() - 1);
        buckets[at] = c;
    }
    return code;
}
