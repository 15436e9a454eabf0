#pragma once
// Marks for the thread checker where a QThreadPool hands a runnable from the thread that queued
// it to the thread that runs it. The pool does this under Qt's mutex, which waits on a futex the
// checker cannot see; without the marks every read of what the queuing thread wrote before
// start() would look unguarded. In builds without the thread checker they compile to nothing.

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace PoolHandOff {

// Call last before the runnable can reach QThreadPool::start.
inline void queued(const void* runnable)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_release(const_cast<void*>(runnable));
#else
    (void)runnable;
#endif
}

// Call first in the runnable's run().
inline void taken(const void* runnable)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(const_cast<void*>(runnable));
#else
    (void)runnable;
#endif
}

} // namespace PoolHandOff
