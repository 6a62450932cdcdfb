#include "machine.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "plat/codepage.h"
#include "win/winerror.h"
#include "win/winspool.h"

namespace mfpq::machine {
namespace {

std::u16string Wide(const std::string& s) { return plat::FromAnsi(s); }

std::string Ansi(const char16_t* s) { return s ? plat::ToAnsi(s) : std::string(); }

class Key {
 public:
  Key(HKEY root, const std::string& path) {
    std::u16string w = Wide(path);
    if (RegOpenKeyExW(root, w.c_str(), 0, KEY_READ, &key_) != ERROR_SUCCESS) key_ = nullptr;
  }
  ~Key() {
    if (key_) RegCloseKey(key_);
  }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

}  // namespace

bool KeyExists(HKEY root, const std::string& path) { return Key(root, path).get() != nullptr; }

namespace {

// The value's UTF-16 units (without a trailing terminator); nullopt when it does not read.
std::optional<std::u16string> ReadUnits(HKEY root, const std::string& path, const std::string& value,
                                        std::initializer_list<DWORD> types) {
  Key key(root, path);
  if (!key.get()) return std::nullopt;
  std::u16string name = Wide(value);
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(key.get(), name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
  if (std::find(types.begin(), types.end(), type) == types.end()) return std::nullopt;
  std::vector<BYTE> data(size + 2, 0);
  if (RegQueryValueExW(key.get(), name.c_str(), nullptr, &type, data.data(), &size) != ERROR_SUCCESS)
    return std::nullopt;
  std::u16string units;
  for (DWORD i = 0; i + 1 < size; i += 2) units.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  while (!units.empty() && units.back() == 0) units.pop_back();
  return units;
}

}  // namespace

std::optional<std::vector<std::string>> ReadTexts(HKEY root, const std::string& path, const std::string& value,
                                                  std::size_t max_bytes) {
  auto units = ReadUnits(root, path, value, {REG_MULTI_SZ});
  if (!units) return std::nullopt;
  std::vector<std::string> out;
  std::size_t used = 0;
  for (std::size_t start = 0; start < units->size();) {
    std::size_t end = units->find(u'\0', start);
    if (end == std::u16string::npos) end = units->size();
    std::string one = plat::ToAnsi(std::u16string_view(*units).substr(start, end - start));
    used += one.size() + 1;
    if (used + 1 > max_bytes) break;
    if (!one.empty()) out.push_back(std::move(one));
    start = end + 1;
  }
  return out;
}

std::optional<std::string> ReadText(HKEY root, const std::string& path, const std::string& value,
                                    std::size_t max_bytes) {
  auto units = ReadUnits(root, path, value, {REG_SZ, REG_EXPAND_SZ});
  if (!units) return std::nullopt;
  std::string out = plat::ToAnsi(std::u16string_view(*units).substr(0, units->find(u'\0')));
  if (max_bytes > 0 && out.size() > max_bytes - 1) out.resize(max_bytes - 1);
  return out;
}

std::vector<std::string> Subkeys(HKEY root, const std::string& path) {
  std::vector<std::string> out;
  Key key(root, path);
  if (!key.get()) return out;
  for (DWORD i = 0;; ++i) {
    char16_t name[256];
    DWORD n = 256;
    if (RegEnumKeyExW(key.get(), i, name, &n, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    out.push_back(plat::ToAnsi(std::u16string_view(name, n)));
  }
  return out;
}

namespace {

PrinterInfo FromInfo2(const PRINTER_INFO_2W& p) {
  PrinterInfo info;
  info.server_name = Ansi(p.pServerName);
  info.printer_name = Ansi(p.pPrinterName);
  info.share_name = Ansi(p.pShareName);
  info.port_name = Ansi(p.pPortName);
  info.driver_name = Ansi(p.pDriverName);
  info.attributes = p.Attributes;
  return info;
}

std::vector<std::string> MultiText(const char16_t* s) {
  std::vector<std::string> out;
  if (!s) return out;
  while (*s) {
    std::u16string_view one(s);
    out.push_back(plat::ToAnsi(one));
    s += one.size() + 1;
  }
  return out;
}

}  // namespace

std::optional<PrinterInfo> PrinterInfoOf(HANDLE printer) {
  DWORD needed = 0;
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  if (needed == 0) return std::nullopt;
  std::vector<BYTE> block(needed);
  if (!GetPrinterW(printer, 2, block.data(), needed, &needed)) return std::nullopt;
  return FromInfo2(*reinterpret_cast<const PRINTER_INFO_2W*>(block.data()));
}

std::optional<DriverFiles> DriverFilesOf(HANDLE printer) {
  DWORD needed = 0;
  GetPrinterDriverW(printer, nullptr, 3, nullptr, 0, &needed);
  if (needed == 0) return std::nullopt;
  std::vector<BYTE> block(needed);
  if (!GetPrinterDriverW(printer, nullptr, 3, block.data(), needed, &needed)) return std::nullopt;
  const auto& d = *reinterpret_cast<const DRIVER_INFO_3W*>(block.data());
  DriverFiles files;
  files.dependent = MultiText(d.pDependentFiles);
  files.data = Ansi(d.pDataFile);
  files.help = Ansi(d.pHelpFile);
  files.config = Ansi(d.pConfigFile);
  return files;
}

std::optional<std::vector<PrinterInfo>> EnumPrinters(DWORD flags) {
  DWORD needed = 0, count = 0;
  if (!EnumPrintersW(flags, nullptr, 2, nullptr, 0, &needed, &count) && GetLastError() != ERROR_INSUFFICIENT_BUFFER)
    return std::nullopt;
  std::vector<PrinterInfo> out;
  if (needed == 0) return out;
  std::vector<BYTE> block(needed);
  if (!EnumPrintersW(flags, nullptr, 2, block.data(), needed, &needed, &count)) return std::nullopt;
  const auto* items = reinterpret_cast<const PRINTER_INFO_2W*>(block.data());
  for (DWORD i = 0; i < count; ++i) out.push_back(FromInfo2(items[i]));
  return out;
}

std::optional<std::string> PrinterDataText(HANDLE printer, const char* name, std::size_t max_bytes) {
  std::u16string w = Wide(name);
  DWORD type = 0, needed = 0;
  std::vector<BYTE> data(2048, 0);
  if (GetPrinterDataW(printer, w.data(), &type, data.data(), static_cast<DWORD>(data.size()), &needed) != ERROR_SUCCESS)
    return std::nullopt;
  std::string out;
  if (type == REG_SZ) {
    std::u16string text;
    for (DWORD i = 0; i + 1 < needed; i += 2) {
      char16_t c = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
      if (c == 0) break;
      text.push_back(c);
    }
    out = plat::ToAnsi(text);
  } else {
    for (DWORD i = 0; i < needed && data[i]; ++i) out.push_back(static_cast<char>(data[i]));
  }
  if (out.size() > max_bytes - 1) out.resize(max_bytes - 1);
  return out;
}

HANDLE OpenPrinterByName(const char* name) {
  if (!name) return nullptr;
  std::u16string w = Wide(name);
  HANDLE h = nullptr;
  if (!OpenPrinterW(w.data(), &h, nullptr)) return nullptr;
  return h;
}

}  // namespace mfpq::machine
