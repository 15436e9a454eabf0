/*
 * Caches the processor's AVX2 answer in a function static on first call.
 */
#include "document/CpuFeatures.h"

namespace CpuFeatures {

bool hasAvx2()
{
#if defined(__x86_64__) || defined(__i386__)
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
#else
    return false;
#endif
}

} // namespace CpuFeatures
