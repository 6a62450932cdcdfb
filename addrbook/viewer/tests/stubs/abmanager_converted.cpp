// A stand-in for the address-book manager whose converter "ran" without touching anything,
// installed as "abmanager.dll" by the tests of the converter's log: the log each test prepared
// is the one the viewer reads (the shipped converter writes its own).
#include <cstdint>

#include "win/windef.h"

PLAT_EXPORT std::uint8_t GetConverterSettings() { return 1; }
