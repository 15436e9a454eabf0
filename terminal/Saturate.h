#pragma once
// A 64-bit count cut to the range of int: counts beyond it stand for its ends.
#include <algorithm>
#include <climits>
#include <cstdint>

inline int saturate(int64_t v)
{
    return int(std::clamp<int64_t>(v, INT_MIN, INT_MAX));
}
