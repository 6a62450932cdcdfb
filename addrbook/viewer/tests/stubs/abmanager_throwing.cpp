// A stand-in for the address-book manager whose device choice ends by an exception, installed
// as "abmanager.dll" by the one test of that road: the shipped manager has no way to fail so.
#include <stdexcept>

#include "win/windef.h"

PLAT_EXPORT void GetDeviceSettings() { throw std::runtime_error("the device choice failed"); }
