/*
 * Reads registry values and spooler records and hands them back as owned strings, so no registry
 * handle or system buffer outlives a call. Registry texts go through ReadBytes, which opens a Key,
 * checks the value's type and returns raw bytes for ReadText and ReadTexts to cut up. Spooler
 * reads ask for a size, fill a block and copy the strings out before it is freed. Functions
 * returning an optional keep failure (nullopt) apart from an empty result; Subkeys gives an empty
 * list for both.
 */
#include "machine.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "win/winerror.h"
#include "win/winspool.h"

namespace mfpq::machine {
namespace {

// Holds one opened key for the length of a scope. A failed open leaves a null handle, which
// callers must test through get(). Copying is deleted so that the handle is closed only once.
class Key {
 public:
  Key(HKEY root, const std::string& path) {
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key_) != ERROR_SUCCESS) key_ = nullptr;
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

std::string Text(const char* s) { return s ? std::string(s) : std::string(); }

// The value's ANSI bytes when it is of one of `types`; nullopt when it does not read.
std::optional<std::string> ReadBytes(HKEY root, const std::string& path, const std::string& value,
                                     std::initializer_list<DWORD> types) {
  Key key(root, path);
  if (!key.get()) return std::nullopt;
  DWORD type = 0, size = 0;
  // Without a buffer this query only learns type and size, so a value of another type is turned
  // away before its data is read.
  if (RegQueryValueExA(key.get(), value.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
  if (std::find(types.begin(), types.end(), type) == types.end()) return std::nullopt;
  std::string data(size, '\0');
  if (RegQueryValueExA(key.get(), value.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) !=
      ERROR_SUCCESS)
    return std::nullopt;
  // The second query may report fewer bytes than the first; a value that grew in between makes
  // that query fail instead.
  data.resize(size);
  return data;
}

// A block of `needed` bytes filled by a spooler information call asked for its size first.
template <class Call>
std::optional<std::vector<BYTE>> ReadBlock(Call&& call) {
  DWORD needed = 0;
  // The sizing call is expected to fail, so its result is ignored and only `needed` counts.
  call(nullptr, 0, &needed);
  if (needed == 0) return std::nullopt;
  std::vector<BYTE> block(needed);
  if (!call(block.data(), needed, &needed)) return std::nullopt;
  return block;
}

}  // namespace

bool KeyExists(HKEY root, const std::string& path) { return Key(root, path).get() != nullptr; }

std::optional<std::vector<std::string>> ReadTexts(HKEY root, const std::string& path, const std::string& value,
                                                  std::size_t max_bytes) {
  auto bytes = ReadBytes(root, path, value, {REG_MULTI_SZ});
  if (!bytes) return std::nullopt;
  // The cut comes before the split: with a limit of 8, "abc\0defgh\0" yields only "abc", because
  // "defg" has lost its terminator.
  if (bytes->size() > max_bytes) bytes->resize(max_bytes);
  std::vector<std::string> out;
  for (std::size_t start = 0; start < bytes->size();) {
    std::size_t end = bytes->find('\0', start);
    if (end == std::string::npos) break;  // a text cut by the limit is not taken
    // Skipping empty texts also passes over the extra terminator that closes the list.
    if (end > start) out.push_back(bytes->substr(start, end - start));
    start = end + 1;
  }
  return out;
}

std::optional<std::string> ReadText(HKEY root, const std::string& path, const std::string& value,
                                    std::size_t max_bytes) {
  auto bytes = ReadBytes(root, path, value, {REG_SZ, REG_EXPAND_SZ});
  if (!bytes) return std::nullopt;
  // Stored data may lack a terminator; find then gives npos and the whole data is taken.
  std::string out = bytes->substr(0, bytes->find('\0'));
  // One byte is kept for the terminator: with a limit of 5, "abcdef" becomes "abcd". A limit of 0
  // means no cut.
  if (max_bytes > 0 && out.size() > max_bytes - 1) out.resize(max_bytes - 1);
  return out;
}

std::vector<std::string> Subkeys(HKEY root, const std::string& path) {
  std::vector<std::string> out;
  Key key(root, path);
  if (!key.get()) return out;
  for (DWORD i = 0;; ++i) {
    char name[256];
    // The call overwrites `n` with the name's length, so it must be set back to the buffer size on
    // each round.
    DWORD n = sizeof name;
    if (RegEnumKeyExA(key.get(), i, name, &n, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    out.emplace_back(name, n);
  }
  return out;
}

namespace {

// Copies each text, since the record's pointers lead into a block that the caller is about to
// free.
PrinterInfo FromInfo2(const PRINTER_INFO_2A& p) {
  PrinterInfo info;
  info.server_name = Text(p.pServerName);
  info.printer_name = Text(p.pPrinterName);
  info.share_name = Text(p.pShareName);
  info.port_name = Text(p.pPortName);
  info.driver_name = Text(p.pDriverName);
  info.attributes = p.Attributes;
  return info;
}

}  // namespace

std::optional<PrinterInfo> PrinterInfoOf(HANDLE printer) {
  auto block = ReadBlock([&](LPBYTE b, DWORD cb, LPDWORD n) { return GetPrinterA(printer, 2, b, cb, n); });
  if (!block) return std::nullopt;
  return FromInfo2(*reinterpret_cast<const PRINTER_INFO_2A*>(block->data()));
}

std::optional<DriverFiles> DriverFilesOf(HANDLE printer) {
  auto block =
      ReadBlock([&](LPBYTE b, DWORD cb, LPDWORD n) { return GetPrinterDriverA(printer, nullptr, 3, b, cb, n); });
  if (!block) return std::nullopt;
  const auto& d = *reinterpret_cast<const DRIVER_INFO_3A*>(block->data());
  DriverFiles files;
  // The dependent files lie end to end and an empty text closes them: "a\0b\0\0" gives "a" and
  // "b".
  for (const char* f = d.pDependentFiles; f && *f; f += std::strlen(f) + 1) files.dependent.emplace_back(f);
  files.data = Text(d.pDataFile);
  files.help = Text(d.pHelpFile);
  files.config = Text(d.pConfigFile);
  return files;
}

std::optional<std::vector<PrinterInfo>> EnumPrinters(DWORD flags) {
  DWORD needed = 0, count = 0;
  if (!EnumPrintersA(flags, nullptr, 2, nullptr, 0, &needed, &count) && GetLastError() != ERROR_INSUFFICIENT_BUFFER)
    return std::nullopt;
  std::vector<PrinterInfo> out;
  // Nothing to list is an empty result, not a failure.
  if (needed == 0) return out;
  std::vector<BYTE> block(needed);
  if (!EnumPrintersA(flags, nullptr, 2, block.data(), needed, &needed, &count)) return std::nullopt;
  const auto* items = reinterpret_cast<const PRINTER_INFO_2A*>(block.data());
  for (DWORD i = 0; i < count; ++i) out.push_back(FromInfo2(items[i]));
  return out;
}

std::optional<std::string> PrinterDataText(HANDLE printer, const char* name, std::size_t max_bytes) {
  // The spooler call takes a writable name, so it gets a copy.
  std::string copy = name;
  DWORD type = 0, needed = 0;
  const DWORD rc = GetPrinterDataA(printer, copy.data(), &type, nullptr, 0, &needed);
  if (rc == ERROR_SUCCESS) return std::string();  // an empty value
  if (rc != ERROR_MORE_DATA) return std::nullopt;
  std::vector<BYTE> data(needed, 0);
  if (GetPrinterDataA(printer, copy.data(), &type, data.data(), needed, &needed) != ERROR_SUCCESS) return std::nullopt;
  // A longer value is cut to the limit.
  std::string out;
  for (DWORD i = 0; i < needed && data[i]; ++i) out.push_back(static_cast<char>(data[i]));
  if (out.size() > max_bytes - 1) out.resize(max_bytes - 1);
  return out;
}

// The caller owns the returned handle and must close it with ClosePrinter, as GetPrinterInfo2
// does.
HANDLE OpenPrinterByName(const char* name) {
  if (!name) return nullptr;
  std::string copy = name;
  HANDLE h = nullptr;
  if (!OpenPrinterA(copy.data(), &h, nullptr)) return nullptr;
  return h;
}

}  // namespace mfpq::machine
