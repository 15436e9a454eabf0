#pragma once
// Blocks of memory backed before their first use. A block about to be written whole (a read
// buffer) costs one call that backs every page, instead of one page fault per 4 KiB page; when
// several threads fill fresh buffers at once, their faults also queue on the process's
// address-space lock.

#include <cstddef>
#include <memory>

namespace FreshMemory {

struct Release
{
    size_t bytes = 0;
    bool mapped = false;
    void operator()(char* data) const;
};
using Block = std::unique_ptr<char[], Release>;

// A block of bytes (contents undefined, all pages backed where the system allows); an ordinary
// heap block where it does not (which, like new, throws when no memory is left).
Block backed(size_t bytes);

} // namespace FreshMemory
