// The record's layout and the mappings of the device's codes to the record's.
#include <cstdlib>
#include <cstring>

#include "devconfig/devconfig.h"
#include "mfpquery/resolver.h"
#include "win/winnls.h"
#include "win/winreg.h"

namespace devcfg {

// Translates device codes and model texts into the small codes of the configuration record, and
// reads and writes that record. The mappings are plain lookups without shared state; only
// DefaultPaperSizeCode asks the system, for the user's language, and its result serves as the
// fallback that MapTrayPaperSize returns for a paper code it does not list. GetField and SetField
// handle single bytes, lowest first, so neither alignment nor the host's byte order matters. They
// do not check the offset, which must leave four bytes inside the record.
std::int32_t GetField(const std::uint8_t* record, std::size_t offset) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | record[offset + static_cast<std::size_t>(i)];
  return static_cast<std::int32_t>(v);
}

void SetField(std::uint8_t* record, std::size_t offset, std::int32_t value) {
  const auto v = static_cast<std::uint32_t>(value);
  for (std::size_t i = 0; i < 4; ++i) record[offset + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

int DefaultPaperSizeFor(LANGID language) {
  switch (language) {
    case 0x0409:  // English (United States)
    case 0x1009:  // English (Canada)
    case 0x0C0C:  // French (Canada)
      return 0;
    default: return 2;
  }
}

int DefaultPaperSizeCode() {
  if (!mfpq::IsWindows9x()) return DefaultPaperSizeFor(GetUserDefaultLangID());
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\International", 0, KEY_READ, &key) != ERROR_SUCCESS) return 2;
  char text[32] = {};
  // One byte is held back from the zeroed buffer, so the text stays terminated even if the stored
  // value has no NUL.
  DWORD size = sizeof text - 1, type = 0;
  const LONG r = RegQueryValueExA(key, "Locale", nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
  RegCloseKey(key);
  if (r != ERROR_SUCCESS || type != REG_SZ) return 2;
  // The text is hexadecimal: "00000409" becomes 0x0409 and gives 0. Text that is no number parses
  // as 0 and ends in the default, 2.
  return DefaultPaperSizeFor(static_cast<LANGID>(std::strtoul(text, nullptr, 16)));
}

int MapTrayPaperSize(int device_code, int tray_kind, int language_default) {
  switch (device_code) {
    case 3: return 6;
    case 4: return 4;
    case 5: return 1;
    case 6: return 0;
    case 7: return 13;
    case 8: return 5;
    case 9: return 8;
    case 10: return 3;
    // Codes 11 and 15 depend on the tray: kind 13, which TraySlotOf puts in slot 5, gets 1 and 2
    // where other kinds get 2 and 11.
    case 11: return tray_kind == 13 ? 1 : 2;
    case 12: return 9;
    case 13: return 10;
    case 14: return 12;
    case 15: return tray_kind == 13 ? 2 : 11;
    case 16: return 7;
    case 17: return 15;
    case 18: return 14;
    case 19: return 19;
    case 20: return 18;
    case 21: return 17;
    case 22: return 16;
    case 23: return 23;
    default: return language_default;
  }
}

int MapTrayMediaType(int device_code) {
  if (device_code == 3 || device_code == 105 || (device_code >= 11 && device_code <= 19)) return device_code;
  if (device_code == 4) return 107;
  if (device_code == 5) return 108;
  return 0;
}

int TraySlotOf(int tray_kind) {
  switch (tray_kind) {
    case 3: return 0;
    case 4: return 2;
    case 5:
    case 8: return 3;
    case 6:
    case 9: return 4;
    case 13: return 5;
    case 15: return 6;
    default: return -1;
  }
}

std::optional<int> ModelIndexOf(int family, std::string_view text) {
  if (family == 2) {
    const char* const names[] = {"65", "55", "45", "80"};
    const int indices[] = {3, 2, 1, 4};
    // The first name in table order wins, not the first in the text. With no match the index is 3,
    // the same as for "65".
    for (int i = 0; i < 4; ++i)
      if (text.find(names[i]) != std::string_view::npos) return indices[i];
    return 3;
  }
  switch (family) {
    case 3:
    case 6:
    case 7:
    case 8:
    case 13:
    case 15:
    case 24:
    case 93: {
      const char* const models[] = {"PELVANE QUORELLE237", "Korvath QTR-5165", "PELVANE QUORELLE193",
                                    "Korvath QTR-5160", "PELVANE QUORELLE146L"};
      for (int i = 0; i < 5; ++i)
        if (text.find(models[i]) != std::string_view::npos) return i;
      return 1;
    }
    default: return std::nullopt;
  }
}

int OptionCodeOf(int value) { return value >= 3 && value <= 6 ? value - 2 : 0; }

// Row 5 outranks row 4, which outranks row 3; row 2 only moves the base from 4 to 8. Rows 2 and 4
// together give 8 + 3 = 11, row 3 alone gives 4 + 2 = 6.
int TrayCombinationOf(bool row2, bool row5, bool row4, bool row3) {
  const int base = row2 ? 8 : 4;
  if (row5) return base + 1;
  if (row4) return base + 3;
  if (row3) return base + 2;
  return base;
}

}  // namespace devcfg
