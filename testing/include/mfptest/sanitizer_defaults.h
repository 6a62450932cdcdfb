// The address sanitizer's defaults for a program whose main file includes this (once). Clang's
// runtime reports a type name of the platform library ("typeinfo name for CObject") as an ODR
// violation, registered twice by the same module with the same size, in every program that
// links the library; only violations whose two definitions differ in size are reported. Options
// in ASAN_OPTIONS still come on top.
#pragma once

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
  return "detect_odr_violation=1";
}
#endif
#endif
