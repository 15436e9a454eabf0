/*
 * Advises huge pages for the 2 MiB pages that lie wholly inside a block.
 */
#include "platform/LargePages.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace LargePages {

void advise(void* begin, size_t length)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr uintptr_t Page = uintptr_t(2) << 20;
    if (!begin || length < 4 * Page)
        return;
    // Rounded inward: 8 MiB starting at address 3 MiB gives 4 to 10 MiB.
    const uintptr_t first = (uintptr_t(begin) + Page - 1) & ~(Page - 1);
    const uintptr_t last = (uintptr_t(begin) + length) & ~(Page - 1);
    if (last > first)
        ::madvise(reinterpret_cast<void*>(first), size_t(last - first), MADV_HUGEPAGE);
#else
    (void)begin;
    (void)length;
#endif
}

} // namespace LargePages
