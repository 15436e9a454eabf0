#pragma once
// Large arrays that grow in a memory mapping of their own: growing one moves its pages instead
// of copying its bytes, and its fresh memory is asked for in huge pages.

#include <cstddef>

namespace GrowableMapping {

// Whether this system has such mappings; where it has none, the caller keeps to the heap.
bool available();

// A new mapping of bytes (old null), or old's mapping of oldBytes grown to bytes, its contents
// kept; null when the system has no room (old is then still valid).
void* grow(void* old, size_t oldBytes, size_t bytes);

// Gives a mapping back.
void release(void* data, size_t bytes);

} // namespace GrowableMapping
