// A stand-in NetWare client library for the tests: its requester version comes from the
// environment variable NWFAKE_VERSION ("4.60", or "fail" for a failing query).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "win/windef.h"

PLAT_EXPORT unsigned int NWCallsInit(void*, void*) { return 0; }

PLAT_EXPORT unsigned int NWGetRequesterVersion(unsigned char* major, unsigned char* minor, unsigned char* revision) {
  const char* v = std::getenv("NWFAKE_VERSION");
  if (!v || std::strcmp(v, "fail") == 0) return 0x8801;
  unsigned a = 0, b = 0;
  if (std::sscanf(v, "%u.%u", &a, &b) != 2) return 0x8801;
  *major = static_cast<unsigned char>(a);
  *minor = static_cast<unsigned char>(b);
  *revision = 1;
  return 0;
}
