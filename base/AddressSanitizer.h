// VELTRANE_ASAN is defined in builds under the address sanitizer (GCC and
// Clang say so in different ways).
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define VELTRANE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELTRANE_ASAN 1
#endif
#endif
