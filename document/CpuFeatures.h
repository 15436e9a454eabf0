#pragma once
// What the processor offers the byte scanners, asked once and chosen at run time.

namespace CpuFeatures {

// True when the processor runs AVX2 code (always false off x86).
bool hasAvx2();

} // namespace CpuFeatures
