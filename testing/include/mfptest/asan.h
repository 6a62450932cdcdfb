#pragma once
// MFPTEST_ASAN is 1 in a build under the address sanitizer, 0 elsewhere: GCC says so with
// __SANITIZE_ADDRESS__, clang only through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define MFPTEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MFPTEST_ASAN 1
#endif
#endif
#ifndef MFPTEST_ASAN
#define MFPTEST_ASAN 0
#endif
