#pragma once
// How many processors this process may run on: the CPUs of the calling thread's affinity mask
// (what taskset, cgroups' cpusets and a container's limits leave it), not the machine's count.
// Work split across more threads than that only takes turns on the same CPUs.

namespace CpuAffinity {

// The CPUs in the calling thread's affinity mask; the machine's count where the system does not
// say; at least 1.
int usableCpuCount();

} // namespace CpuAffinity
