#include "platform/FreeMemory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace FreeMemory {

void keepLargeBlocksOutOfArenas()
{
#if defined(__GLIBC__)
    // Setting either value stops the library's own adjustments of both.
    ::mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    ::mallopt(M_TRIM_THRESHOLD, 128 * 1024);
    // Arenas grow in steps of 2 MiB, not 128 KiB: threads that fill fresh arenas at once then
    // change the address space a few times rather than hundreds, and each change stalls the
    // page faults of every other thread of the process.
    ::mallopt(M_TOP_PAD, 2 * 1024 * 1024);
#endif
}

void giveBack()
{
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

} // namespace FreeMemory
