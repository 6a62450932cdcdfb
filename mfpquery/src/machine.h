// The registry and the spooler as the resolver reads them: ANSI texts in, ANSI texts out.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "mfpquery/resolver.h"
#include "win/winreg.h"

namespace mfpq::machine {

bool KeyExists(HKEY root, const std::string& path);
// A text value, at most `max_bytes` bytes with its terminator (longer values are cut).
std::optional<std::string> ReadText(HKEY root, const std::string& path, const std::string& value,
                                    std::size_t max_bytes);
// A list of texts (REG_MULTI_SZ), read within `max_bytes` bytes.
std::optional<std::vector<std::string>> ReadTexts(HKEY root, const std::string& path, const std::string& value,
                                                  std::size_t max_bytes);
// The names of the key's subkeys, in order (empty when the key does not open).
std::vector<std::string> Subkeys(HKEY root, const std::string& path);

std::optional<PrinterInfo> PrinterInfoOf(HANDLE printer);
// The printer's level-3 driver files: dependent files, then data, help and configuration file.
struct DriverFiles {
  std::vector<std::string> dependent;
  std::string data, help, config;
};
std::optional<DriverFiles> DriverFilesOf(HANDLE printer);
std::optional<std::vector<PrinterInfo>> EnumPrinters(DWORD flags);
std::optional<std::string> PrinterDataText(HANDLE printer, const char* name, std::size_t max_bytes);

// Opens a printer by name for use; null when it does not open.
HANDLE OpenPrinterByName(const char* name);

}  // namespace mfpq::machine
