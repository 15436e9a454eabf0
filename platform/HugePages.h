#pragma once
// Backing very large blocks of memory with the system's huge pages.

#include <cstddef>

namespace HugePages {

// Blocks at least this large are worth it: filling a gigabyte of fresh memory then takes one
// fault per 2 MiB instead of one per 4 KiB page, and giving it back is as quick.
constexpr size_t MinimumBytes = size_t(64) << 20;

// Asks the system to back the whole pages inside [data, data + bytes) with huge pages where it
// can; nothing for smaller blocks or where the system has no such advice.
void advise(void* data, size_t bytes);

} // namespace HugePages
