#pragma once
// How many trailing bytes are plain ASCII (below 0x80).

#include <cstddef>
#include <cstdint>

size_t asciiSuffix(const uint8_t* p, size_t n);
