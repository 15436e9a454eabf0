#pragma once

#include <cstdint>
#include <functional>

class QThreadPool;

namespace PoolWork {

// Calls work(k) once for every k in [0, count), on the pool's threads and on the calling thread,
// and returns when every call has returned. The calling thread takes items as well, so the work
// ends even when every pool thread is busy with something else; without a pool it does all of it.
// Items must not throw.
void run(QThreadPool* pool, int64_t count, const std::function<void(int64_t)>& work);

} // namespace PoolWork
