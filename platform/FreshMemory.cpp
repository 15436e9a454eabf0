/*
 * Maps memory with its pages already backed, or takes it from the heap when that fails; each
 * block's deleter remembers which, since munmap and delete[] cannot stand in for each other.
 */
#include "platform/FreshMemory.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace FreshMemory {

void Release::operator()(char* data) const
{
    if (!data)
        return;
#if defined(__linux__)
    if (mapped) {
        ::munmap(data, bytes);
        return;
    }
#endif
    delete[] data;
}

Block backed(size_t bytes)
{
#if defined(__linux__) && defined(MAP_POPULATE)
    void* data = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (data != MAP_FAILED)
        return Block(static_cast<char*>(data), Release{bytes, true});
#endif
    return Block(new char[bytes], Release{bytes, false});
}

} // namespace FreshMemory
