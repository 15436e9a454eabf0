#pragma once
// Whether this test program was built with the address sanitizer. GCC names it with a macro,
// clang as a feature.

#if defined(__SANITIZE_ADDRESS__)
#define VELM_ADDRESS_SANITIZER
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELM_ADDRESS_SANITIZER
#endif
#endif

#ifdef VELM_ADDRESS_SANITIZER
constexpr bool builtWithAddressSanitizer = true;
#else
constexpr bool builtWithAddressSanitizer = false;
#endif
