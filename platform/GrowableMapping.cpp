/*
 * Grows anonymous mappings through mremap on Linux; elsewhere it reports that there are none.
 */
#include "platform/GrowableMapping.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace GrowableMapping {

#if defined(__linux__)

bool available() { return true; }

void* grow(void* old, size_t oldBytes, size_t bytes)
{
    // The mapping may move, so after a success old and all pointers into it are invalid; after a
    // failure the old mapping is untouched.
    void* made = old ? mremap(old, oldBytes, bytes, MREMAP_MAYMOVE)
                     : mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (made == MAP_FAILED)
        return nullptr;
#if defined(MADV_HUGEPAGE)
    madvise(made, bytes, MADV_HUGEPAGE); // only advice: without it the pages are small
#endif
    return made;
}

void release(void* data, size_t bytes)
{
    if (data)
        munmap(data, bytes);
}

#else

bool available() { return false; }

void* grow(void*, size_t, size_t) { return nullptr; }

void release(void*, size_t) {}

#endif

} // namespace GrowableMapping
