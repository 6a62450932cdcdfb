// The ANSI forms of the spooler calls: the wide calls answer into a block of their own, whose
// records are then laid out again in the caller's buffer with every text in the machine's ANSI
// code page (and device modes as DEVMODEA).
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "packer.h"
#include "plat/codepage.h"
#include "plat/unicode.h"
#include "store/spooldb.h"
#include "win/winspool.h"

namespace plat::spool {
namespace {

// A name as the wide calls take it; a null name stays null.
struct WideText {
  explicit WideText(LPCSTR s) : null(s == nullptr), text(s ? FromAnsi(s) : std::u16string()) {}
  LPWSTR get() { return null ? nullptr : text.data(); }
  bool null;
  std::u16string text;
};

LPSTR Text(Packer& p, LPCWSTR s) { return s ? p.Str(ToAnsi(U16View(s))) : nullptr; }

bool IsText(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// Runs a wide information call into a block of its own: the size first, then the block; an
// answer that grew in between is asked again (bounded). False with the call's last error.
template <class Call>
bool ReadWideBlock(Call&& call, std::vector<BYTE>* block) {
  DWORD needed = 0;
  if (call(nullptr, 0, &needed)) {
    block->clear();
    return true;
  }
  for (int attempt = 0; attempt < 8 && GetLastError() == ERROR_INSUFFICIENT_BUFFER; ++attempt) {
    // One byte at least, so that an answer of no records has a buffer to be written to.
    block->assign(std::max<DWORD>(needed, 1), 0);
    if (call(block->data(), static_cast<DWORD>(block->size()), &needed)) return true;
  }
  return false;
}

// A name field of a wide device mode: up to `chars` characters (32 at most), NUL-ended or not,
// into a 32-byte ANSI field.
void NameToAnsi(const BYTE* at, std::size_t chars, BYTE* out) {
  char16_t name[CCHDEVICENAME] = {};
  chars = std::min<std::size_t>(chars, CCHDEVICENAME);
  std::memcpy(name, at, chars * sizeof(char16_t));
  const std::string a = ToAnsi(std::u16string_view(name, std::find(name, name + chars, u'\0') - name));
  std::memcpy(out, a.data(), std::min<std::size_t>(a.size(), CCHDEVICENAME - 1));
}

// DEVMODEW (its dmSize public bytes, then dmDriverExtra private ones) as DEVMODEA. `available`
// bytes of the wide block follow `w`; a device mode that claims more is cut to them, and one
// without even its size fields is given as none.
std::optional<std::vector<BYTE>> DevModeToAnsi(const BYTE* w, std::size_t available) {
  if (available < offsetof(DEVMODEW, dmFields)) return std::nullopt;
  WORD size_field = 0, extra_field = 0;
  std::memcpy(&size_field, w + offsetof(DEVMODEW, dmSize), sizeof size_field);
  std::memcpy(&extra_field, w + offsetof(DEVMODEW, dmDriverExtra), sizeof extra_field);
  const std::size_t size = std::min<std::size_t>(size_field, available);
  const std::size_t extra = std::min<std::size_t>(extra_field, available - size);
  constexpr std::size_t kFixedW = offsetof(DEVMODEW, dmSpecVersion);  // 64
  constexpr std::size_t kFormW = offsetof(DEVMODEW, dmFormName);      // 102
  constexpr std::size_t kTailW = offsetof(DEVMODEW, dmLogPixels);     // 166
  constexpr std::size_t kFixedA = offsetof(DEVMODEA, dmSpecVersion);  // 32
  constexpr std::size_t kFormA = offsetof(DEVMODEA, dmFormName);      // 70
  constexpr std::size_t kTailA = offsetof(DEVMODEA, dmLogPixels);     // 102
  // Each name shrinks by half; a public part cut inside a name keeps the characters it has.
  const std::size_t size_a = size >= kTailW   ? size - 2 * CCHDEVICENAME
                             : size > kFormW  ? kFormA + (size - kFormW) / 2
                             : size > kFixedW ? size - CCHDEVICENAME
                                              : size / 2;
  std::vector<BYTE> out(std::max(size_a, sizeof(DEVMODEA)) + extra, 0);
  NameToAnsi(w, std::min(size, kFixedW) / 2, out.data());
  if (size > kFixedW) std::memcpy(out.data() + kFixedA, w + kFixedW, std::min(size, kFormW) - kFixedW);
  if (size > kFormW) NameToAnsi(w + kFormW, (std::min(size, kTailW) - kFormW) / 2, out.data() + kFormA);
  if (size > kTailW) std::memcpy(out.data() + kTailA, w + kTailW, size - kTailW);
  const WORD size_word = static_cast<WORD>(size_a);
  std::memcpy(out.data() + offsetof(DEVMODEA, dmSize), &size_word, sizeof size_word);
  std::memcpy(out.data() + size_a, w + size, extra);
  out.resize(size_a + extra);
  return out;
}

std::size_t PrinterInfoSizeA(DWORD level) {
  switch (level) {
    case 1: return sizeof(PRINTER_INFO_1A);
    case 2: return sizeof(PRINTER_INFO_2A);
    case 4: return sizeof(PRINTER_INFO_4A);
    default: return 0;
  }
}

// The `index`th wide printer record of `block` laid out again as the ANSI one.
void FillPrinterA(Packer& p, DWORD level, std::size_t index, const std::vector<BYTE>& wide) {
  const BYTE* block = wide.data();
  if (level == 1) {
    PRINTER_INFO_1W w;
    std::memcpy(&w, block + index * sizeof w, sizeof w);
    PRINTER_INFO_1A a{w.Flags, Text(p, w.pDescription), Text(p, w.pName), Text(p, w.pComment)};
    p.Put(index, a);
  } else if (level == 2) {
    PRINTER_INFO_2W w;
    std::memcpy(&w, block + index * sizeof w, sizeof w);
    PRINTER_INFO_2A a{};
    a.pServerName = Text(p, w.pServerName);
    a.pPrinterName = Text(p, w.pPrinterName);
    a.pShareName = Text(p, w.pShareName);
    a.pPortName = Text(p, w.pPortName);
    a.pDriverName = Text(p, w.pDriverName);
    a.pComment = Text(p, w.pComment);
    a.pLocation = Text(p, w.pLocation);
    if (w.pDevMode) {
      const auto* dm = reinterpret_cast<const BYTE*>(w.pDevMode);
      if (auto ansi = DevModeToAnsi(dm, static_cast<std::size_t>(block + wide.size() - dm)))
        a.pDevMode = reinterpret_cast<LPDEVMODEA>(p.Blob(*ansi));
    }
    a.pSepFile = Text(p, w.pSepFile);
    a.pPrintProcessor = Text(p, w.pPrintProcessor);
    a.pDatatype = Text(p, w.pDatatype);
    a.pParameters = Text(p, w.pParameters);
    a.pSecurityDescriptor = w.pSecurityDescriptor;
    a.Attributes = w.Attributes;
    a.Priority = w.Priority;
    a.DefaultPriority = w.DefaultPriority;
    a.StartTime = w.StartTime;
    a.UntilTime = w.UntilTime;
    a.Status = w.Status;
    a.cJobs = w.cJobs;
    a.AveragePPM = w.AveragePPM;
    p.Put(index, a);
  } else if (level == 4) {
    PRINTER_INFO_4W w;
    std::memcpy(&w, block + index * sizeof w, sizeof w);
    PRINTER_INFO_4A a{Text(p, w.pPrinterName), Text(p, w.pServerName), w.Attributes};
    p.Put(index, a);
  }
}

std::vector<std::string> MultiToAnsi(LPCWSTR s) {
  std::vector<std::string> out;
  for (; s && *s; s += U16Len(s) + 1) out.push_back(ToAnsi(U16View(s)));
  return out;
}

void FillDriverA(Packer& p, DWORD level, const BYTE* block) {
  if (level == 1) {
    DRIVER_INFO_1W w;
    std::memcpy(&w, block, sizeof w);
    p.Put(0, DRIVER_INFO_1A{Text(p, w.pName)});
    return;
  }
  DRIVER_INFO_3W w{};
  std::memcpy(&w, block, level == 2 ? sizeof(DRIVER_INFO_2W) : sizeof(DRIVER_INFO_3W));
  DRIVER_INFO_3A a{};
  a.cVersion = w.cVersion;
  a.pName = Text(p, w.pName);
  a.pEnvironment = Text(p, w.pEnvironment);
  a.pDriverPath = Text(p, w.pDriverPath);
  a.pDataFile = Text(p, w.pDataFile);
  a.pConfigFile = Text(p, w.pConfigFile);
  if (level == 2) {
    p.Put(0, DRIVER_INFO_2A{a.cVersion, a.pName, a.pEnvironment, a.pDriverPath, a.pDataFile, a.pConfigFile});
    return;
  }
  a.pHelpFile = Text(p, w.pHelpFile);
  a.pDependentFiles = w.pDependentFiles ? p.Multi(MultiToAnsi(w.pDependentFiles)) : nullptr;
  a.pMonitorName = Text(p, w.pMonitorName);
  a.pDefaultDataType = Text(p, w.pDefaultDataType);
  p.Put(0, a);
}

std::size_t DriverInfoSizeA(DWORD level) {
  switch (level) {
    case 1: return sizeof(DRIVER_INFO_1A);
    case 2: return sizeof(DRIVER_INFO_2A);
    case 3: return sizeof(DRIVER_INFO_3A);
    default: return 0;
  }
}

}  // namespace
}  // namespace plat::spool

using namespace plat;
using namespace plat::spool;

BOOL OpenPrinterA(LPSTR pPrinterName, LPHANDLE phPrinter, LPPRINTER_DEFAULTSA pDefault) {
  return GuardBool([&]() -> BOOL {
    WideText name(pPrinterName);
    if (!pDefault) return OpenPrinterW(name.get(), phPrinter, nullptr);
    WideText datatype(pDefault->pDatatype);
    // The wide call reads only the access of the defaults; the device mode is not passed on.
    PRINTER_DEFAULTSW defaults{datatype.get(), nullptr, pDefault->DesiredAccess};
    return OpenPrinterW(name.get(), phPrinter, &defaults);
  });
}

BOOL GetPrinterA(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded) {
  return GuardBool([&]() -> BOOL {
    const std::size_t fixed = PrinterInfoSizeA(Level);
    if (fixed == 0) return Fail(ERROR_INVALID_LEVEL);
    if (!CheckOutput(pPrinter, cbBuf, pcbNeeded)) return FALSE;
    std::vector<BYTE> block;
    if (!ReadWideBlock([&](LPBYTE b, DWORD cb, LPDWORD n) { return GetPrinterW(hPrinter, Level, b, cb, n); }, &block))
      return FALSE;
    return Emit(pPrinter, cbBuf, pcbNeeded, fixed, [&](Packer& p) { FillPrinterA(p, Level, 0, block); });
  });
}

BOOL EnumPrintersA(DWORD Flags, LPSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf, LPDWORD pcbNeeded,
                   LPDWORD pcReturned) {
  return GuardBool([&]() -> BOOL {
    const std::size_t fixed = PrinterInfoSizeA(Level);
    if (fixed == 0) return Fail(ERROR_INVALID_LEVEL);
    if (!pcReturned) return Fail(ERROR_INVALID_PARAMETER);
    *pcReturned = 0;
    if (!CheckOutput(pPrinterEnum, cbBuf, pcbNeeded)) return FALSE;
    WideText name(Name);
    std::vector<BYTE> block;
    DWORD count = 0;
    auto call = [&](LPBYTE b, DWORD cb, LPDWORD n) {
      return EnumPrintersW(Flags, name.get(), Level, b, cb, n, &count);
    };
    if (!ReadWideBlock(call, &block)) return FALSE;
    const BOOL ok = Emit(pPrinterEnum, cbBuf, pcbNeeded, fixed * count, [&](Packer& p) {
      for (DWORD i = 0; i < count; ++i) FillPrinterA(p, Level, i, block);
    });
    if (ok) *pcReturned = count;
    return ok;
  });
}

BOOL GetPrinterDriverA(HANDLE hPrinter, LPSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf,
                       LPDWORD pcbNeeded) {
  return GuardBool([&]() -> BOOL {
    const std::size_t fixed = DriverInfoSizeA(Level);
    if (fixed == 0) return Fail(ERROR_INVALID_LEVEL);
    if (!CheckOutput(pDriverInfo, cbBuf, pcbNeeded)) return FALSE;
    WideText env(pEnvironment);
    std::vector<BYTE> block;
    auto call = [&](LPBYTE b, DWORD cb, LPDWORD n) { return GetPrinterDriverW(hPrinter, env.get(), Level, b, cb, n); };
    if (!ReadWideBlock(call, &block)) return FALSE;
    return Emit(pDriverInfo, cbBuf, pcbNeeded, fixed, [&](Packer& p) { FillDriverA(p, Level, block.data()); });
  });
}

DWORD GetPrinterDataExA(HANDLE hPrinter, LPCSTR pKeyName, LPCSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize,
                        LPDWORD pcbNeeded) {
  return ErrorOf([&]() -> DWORD {
    if (!pKeyName || !*pKeyName || !pValueName || !pcbNeeded) return ERROR_INVALID_PARAMETER;
    if (!pData && nSize != 0) return ERROR_INVALID_USER_BUFFER;
    WideText key(pKeyName), value(pValueName);
    DWORD type = REG_NONE, needed = 0;
    std::vector<BYTE> data;
    DWORD rc = GetPrinterDataExW(hPrinter, key.get(), value.get(), &type, nullptr, 0, &needed);
    for (int attempt = 0; rc == ERROR_MORE_DATA && attempt < 8; ++attempt) {
      data.assign(needed, 0);
      rc = GetPrinterDataExW(hPrinter, key.get(), value.get(), &type, data.data(), needed, &needed);
      if (rc == ERROR_SUCCESS) data.resize(needed);
    }
    if (rc != ERROR_SUCCESS) {
      if (rc == ERROR_FILE_NOT_FOUND) *pcbNeeded = 0;
      return rc;
    }
    std::string bytes(data.begin(), data.end());
    if (IsText(type)) {
      std::u16string wide(data.size() / sizeof(char16_t), u'\0');
      if (!wide.empty()) std::memcpy(wide.data(), data.data(), wide.size() * sizeof(char16_t));
      bytes = ToAnsi(wide);
    }
    if (pType) *pType = type;
    *pcbNeeded = static_cast<DWORD>(bytes.size());
    if (nSize < bytes.size()) return ERROR_MORE_DATA;
    if (!bytes.empty()) std::memcpy(pData, bytes.data(), bytes.size());
    return ERROR_SUCCESS;
  });
}

DWORD GetPrinterDataA(HANDLE hPrinter, LPSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize, LPDWORD pcbNeeded) {
  return GetPrinterDataExA(hPrinter, "PrinterDriverData", pValueName, pType, pData, nSize, pcbNeeded);
}
