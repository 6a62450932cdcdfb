// The six builds of the discovery library and what a caller code selects in each: the
// family switches on at start and whether the saved search ranges are read.
#pragma once

#include <cstdint>

namespace disc {

enum class Flavour { Installer, Twain, AddressBook, Fax, Printer, Printer64 };

// The twelve family switches, one bit each.
enum Family : std::uint16_t {
  kHV3310 = 1u << 0,
  kHV3320 = 1u << 1,
  kXQ2 = 1u << 2,
  kBrackton = 1u << 3,
  kKestrin = 1u << 4,
  kDravo = 1u << 5,
  kUstrelMavo = 1u << 6,
  kVarneth = 1u << 7,
  kFamily19 = 1u << 8,
  kFamily20 = 1u << 9,
  kFamily21 = 1u << 10,
  kFamily22 = 1u << 11,
};
using FamilySwitches = std::uint16_t;

struct FlavourInfo {
  const char* deliverable;
  const char* language_library;
  const char* help_file;  // null: the library's own file
  bool help_hidden;
  bool runs_fax_dialog;     // DoNetworkDiscoveryFax runs the dialog (else returns 0)
  bool runs_silent_search;  // DoNetworkDiscoveryInstaller searches (else returns 1)
  const char* result_key;   // below the client key
};
const FlavourInfo& InfoOf(Flavour f);

// The caller code is one of the flavour's own.
bool AcceptsCode(Flavour f, std::int32_t code);
// The switches on at start; `again` is the second application at the first opening of the
// settings dialog (TWAIN 25 then leaves families 19 and 20 off). A code the flavour does not
// know turns on Brackton and Kestrin.
FamilySwitches StartSwitches(Flavour f, std::int32_t code, bool again = false);
// The saved IPv4 and IPv6 ranges are read at dialog start.
bool ReadsRanges(Flavour f, std::int32_t code);

}  // namespace disc
