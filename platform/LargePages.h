#pragma once
// Asks the system to back a large block of memory with large pages where it can: a block that
// is about to be filled at once (a whole file read into a text buffer) then takes one page fault
// per 2 MiB instead of one per 4 KiB. Only advice: nothing changes where the system declines.

#include <cstddef>

namespace LargePages {

// Advises the whole large pages inside [begin, begin + length); blocks of less than a few large
// pages are left alone.
void advise(void* begin, size_t length);

} // namespace LargePages
