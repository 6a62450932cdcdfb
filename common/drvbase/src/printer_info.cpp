/*
 * Queries the spooler and the system for printer and computer names. GetPrinterInfo2 hands back
 * the block together with the record in it, because the record's string pointers refer into that
 * block and die with it.
 */
#include "drvbase/printer_info.h"

#include <cstring>

#include "plat/unicode.h"
#include "win/sysinfo.h"

std::unique_ptr<PrinterInfo2Copy> GetPrinterInfo2(HANDLE printer) {
  if (!printer || printer == INVALID_HANDLE_VALUE) return nullptr;
  DWORD needed = 0;
  // This call is meant to fail; it only reports the size needed.
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  if (needed < sizeof(PRINTER_INFO_2W)) return nullptr;
  std::vector<BYTE> block(needed);
  if (!GetPrinterW(printer, 2, block.data(), needed, &needed)) return nullptr;
  return std::make_unique<PrinterInfo2Copy>(std::move(block));
}

void GetPrinterDriverName(HANDLE printer, WCHAR* driver_name) {
  if (!driver_name) return;
  std::memset(driver_name, 0, 32 * sizeof(WCHAR));
  auto info = GetPrinterInfo2(printer);
  if (!info || !info->get()->pDriverName) return;
  // At most 31 characters are copied, so the cleared 32-character buffer stays terminated.
  std::u16string_view name = plat::U16View(info->get()->pDriverName).substr(0, 31);
  std::memcpy(driver_name, name.data(), name.size() * sizeof(WCHAR));
}

std::u16string ComputerName() {
  WCHAR name[64] = {};
  DWORD size = 64;
  if (!GetComputerNameW(name, &size)) return {};
  return std::u16string(plat::U16View(name));
}

std::u16string WithoutLocalComputer(std::u16string name) {
  const std::u16string prefix = u"\\\\" + ComputerName() + u"\\";
  // Strictly longer, so a bare prefix is kept; on computer PC, "\\PC\Laser,LocalOnly" becomes
  // "Laser".
  if (name.size() > prefix.size() && plat::EqualsNoCase(std::u16string_view(name).substr(0, prefix.size()), prefix)) {
    name = name.substr(prefix.size());
    const std::size_t local = name.find(u",Local");
    if (local != std::u16string::npos) name.resize(local);
  }
  return name;
}
