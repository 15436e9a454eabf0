#include "platform/CpuAffinity.h"

#include <QThread>

#include <algorithm>
#include <vector>

#include <sched.h>

namespace CpuAffinity {

int usableCpuCount()
{
    // Masks larger than the default set (machines with more than 1024 CPUs) need a larger
    // buffer; grow until the system accepts it.
    for (int cpus = CPU_SETSIZE; cpus <= (1 << 16); cpus *= 2) {
        const size_t bytes = CPU_ALLOC_SIZE(cpus);
        std::vector<unsigned char> storage(bytes);
        auto* set = reinterpret_cast<cpu_set_t*>(storage.data());
        if (::sched_getaffinity(0, bytes, set) == 0)
            return std::max(1, CPU_COUNT_S(bytes, set));
        if (errno != EINVAL)
            break;
    }
    return std::max(1, QThread::idealThreadCount());
}

} // namespace CpuAffinity
