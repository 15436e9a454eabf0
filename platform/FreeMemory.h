#pragma once
// Giving memory the allocator holds free back to the system.

namespace FreeMemory {

// From now on blocks of 256 KiB and more are mapped on their own and go back to the system when
// freed, and an arena gives back free memory above its last block in use beyond 128 KiB (the
// library's own starting values). The C library would
// otherwise raise both limits after each large block freed (up to 32 and 64 MiB), so that
// threads that once held large buffers keep tens of MiB each in their arenas. Arenas grow
// (and keep at the top when they give memory back on their own) 2 MiB at a time. Once per
// process.
void keepLargeBlocksOutOfArenas();

// Returns the free memory inside every allocator arena to the system. Takes a few
// milliseconds; nothing where the allocator has no such call.
void giveBack();

} // namespace FreeMemory
