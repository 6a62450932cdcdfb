// The device's tab stock table as the tab printing export reads it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mfpq {

struct TabManufacturerEntry {
  std::int32_t nKind;
  std::int32_t nColumn6;
  std::int32_t nColumn7;
  std::int32_t nDefaultShift;  // thousandths of a millimetre
  std::int32_t nTabsPerBank;
  std::int32_t nColumn8;
  char szName[100];
};

struct TabTable {
  std::vector<TabManufacturerEntry> entries;  // empty: no table
  bool present = false;
  int read = 0;  // 1 when the device answered every column
  // Whether the connection message is due (no address, no rows, a failed column).
  bool connection_failed = false;
};

// Reads the table from the device at `address` (an IPX address when `ipx`); a null or empty
// address reads nothing.
TabTable ReadTabManufacturerTable(const char* address, bool ipx);

// The address of the device behind a printer for tab printing: the numeric address, a
// resolved host, or an IPX address found by name or discovery (`ipx` set); empty when none.
std::string FindTabDeviceAddress(char* printer, bool* ipx);

}  // namespace mfpq
