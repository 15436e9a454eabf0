#include "base/SpinLock.h"

#include <chrono>
#include <thread>

void SpinLock::lockContended() noexcept
{
    // Attempt 0 failed in lock(); count on from there.
    for (int attempt = 0;; ++attempt) {
        if (attempt >= 2) {
            if (attempt < 16) {
                std::this_thread::yield();
            } else {
                // Sleeps until an absolute time; the kernel rounds up to its timer resolution.
                const auto pause = attempt < 32 ? std::chrono::nanoseconds(100) : std::chrono::microseconds(10);
                std::this_thread::sleep_until(std::chrono::system_clock::now() + pause);
            }
        }
        if (!(word.fetch_or(1u, std::memory_order_acquire) & 1u))
            return;
    }
}
