// DrvDeviceCapabilities and DrvConvertDevMode, and the paper helpers of the model's paper list.
#include "prndriver/devcaps.h"

#include "prndriver/capability_model.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "plat/unicode.h"
#include "prndriver/devmode.h"
#include "prndriver/printer.h"
#include "prnengine/mediator.h"
#include "prndriver/mediator_services.h"
#include "win/errhandlingapi.h"
#include "win/handleapi.h"
#include "win/synchapi.h"
#include "win/sysinfo.h"
#include "win/winddiui.h"
#include "win/winresource.h"
#include "win/winuser.h"

namespace {

// Writes entry number index of an array of T. The index counts entries, not bytes:
// Put<int32_t>(out, 3, v) fills bytes 12 to 15. memcpy is used so that the caller's buffer needs
// no particular alignment.
template <typename T>
void Put(void* out, std::size_t index, T value) {
  std::memcpy(static_cast<BYTE*>(out) + index * sizeof(T), &value, sizeof(T));
}

// A name in a zero-filled entry of `chars` characters (a name of exactly `chars` characters
// fills the entry without a terminating zero).
void PutName(void* out, std::size_t index, std::size_t chars, std::u16string_view name) {
  std::vector<WCHAR> entry(chars, 0);
  // A longer name is cut to the entry, a shorter one keeps the zeros behind it, so no entry shows
  // leftovers of the caller's buffer.
  std::memcpy(entry.data(), name.data(), std::min(name.size(), chars) * sizeof(WCHAR));
  std::memcpy(static_cast<BYTE*>(out) + index * chars * sizeof(WCHAR), entry.data(), chars * sizeof(WCHAR));
}

// Reads the leading digits and stops at the first other character: "600x" gives 600, an empty text
// 0.
int Decimal(const std::u16string& text) {
  int v = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') return v;
    v = v * 10 + (c - u'0');
    // Stopping here keeps v in range: a value that goes round again is at most 100000000, and ten
    // times that plus 9 still fits an int.
    if (v > 100000000) return v;
  }
  return v;
}

// "600,600": 600 and 600; anything but exactly two parts gives 0 and 0.
void ResolutionOf(const std::u16string& key, int32_t& x, int32_t& y) {
  x = y = 0;
  const std::size_t comma = key.find(u',');
  // "600" and "600,600,1" both leave here with the zeros set above.
  if (comma == std::u16string::npos || key.find(u',', comma + 1) != std::u16string::npos) return;
  x = Decimal(key.substr(0, comma));
  y = Decimal(key.substr(comma + 1));
}

// The stored value times 1024, so 64 gives 65536. A value that can't be read, or that isn't
// exactly one DWORD long, gives -1024, the same answer a stored -1 would give.
DWORD PrinterMemory(HANDLE printer) {
  DWORD type = 0, needed = 0, mb = 0;
  std::u16string name = u"Memory";
  if (GetPrinterDataW(printer, name.data(), &type, reinterpret_cast<BYTE*>(&mb), sizeof mb, &needed) != ERROR_SUCCESS ||
      needed != sizeof mb)
    return static_cast<DWORD>(-1024);
  return mb * 1024;
}

std::u16string ThisComputer() {
  WCHAR name[64] = {};
  DWORD size = 64;
  if (!GetComputerNameW(name, &size)) return {};
  return std::u16string(plat::U16View(name));
}

// Gives 0 when the version can't be read, which ConvertDevMode treats like any system other than
// version 4.
DWORD SystemMajorVersion() {
  OSVERSIONINFOW v{};
  v.dwOSVersionInfoSize = sizeof v;
  return GetVersionExW(&v) ? v.dwMajorVersion : 0;
}

std::mutex g_convert_lock;
std::vector<HANDLE> g_convert_semaphores;  // kept open for the life of the process

// The size query's answer on a version-4 system for another server's printer: whether this
// computer is one that installed the printer from the network (see ConvertDevMode).
BOOL NetworkInstallAnswer(LPCWSTR printer_name, DWORD* error) {
  *error = ERROR_INSUFFICIENT_BUFFER;
  const std::u16string sem = NetworkInstallSemaphoreName(plat::U16View(printer_name));
  // The semaphore is only a marker: its existence says that this computer was already found in the
  // printer's list, so the printer need not be opened again. The handle opened for the test is
  // closed at once.
  if (HANDLE h = OpenSemaphoreW(SYNCHRONIZE, FALSE, sem.c_str())) {
    CloseHandle(h);
    return FALSE;
  }
  HANDLE printer = OpenPrinterForDriver(printer_name, PRINTER_ACCESS_USE);
  if (!IsOpenPrinter(printer)) {
    *error = ERROR_INVALID_PRINTER_NAME;
    return TRUE;
  }
  std::u16string value_name = u"GSNetworkInstall";
  DWORD type = 0, needed = 0;
  // Asks for the size only; ERROR_MORE_DATA with a size means that there is a list to read.
  DWORD rc = GetPrinterDataW(printer, value_name.data(), &type, nullptr, 0, &needed);
  BOOL result = TRUE;
  if (rc == ERROR_MORE_DATA && needed > 0) {
    // The two extra zero bytes end the last name even when the stored value lacks its own
    // terminator, so the length call below stops inside the buffer.
    std::vector<BYTE> bytes(needed + 2, 0);
    rc = GetPrinterDataW(printer, value_name.data(), &type, bytes.data(), needed, &needed);
    if (rc != ERROR_SUCCESS) {
      *error = ERROR_FILE_NOT_FOUND;
      result = FALSE;
    } else {
      const std::u16string me = ThisComputer();
      const auto* text = reinterpret_cast<const char16_t*>(bytes.data());
      const std::size_t chars = needed / 2;
      // The value is a run of zero-terminated names closed by an empty one. For "PC1", "PC2" and
      // the closing zero, at goes 0, 4, 8 and stops there.
      for (std::size_t at = 0; at < chars && text[at];) {
        const std::u16string_view n(text + at, std::char_traits<char16_t>::length(text + at));
        if (!me.empty() && plat::EqualsNoCase(n, me)) {
          std::lock_guard<std::mutex> lock(g_convert_lock);
          // A named semaphore disappears with its last handle, so this one is kept open for later
          // calls to find. If it can't be created the answer is the same, but the next call reads
          // the list again.
          if (HANDLE s = CreateSemaphoreW(nullptr, 1, 1, sem.c_str())) g_convert_semaphores.push_back(s);
          result = FALSE;
          break;
        }
        at += n.size() + 1;
      }
    }
  } else if (rc != ERROR_FILE_NOT_FOUND && rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA) {
    *error = ERROR_FILE_NOT_FOUND;
    // A value that doesn't exist is no failure: the result stays TRUE with
    // ERROR_INSUFFICIENT_BUFFER. Other read errors give FALSE and ERROR_FILE_NOT_FOUND.
    result = FALSE;
  }
  ClosePrinterHandle(printer);
  return result;
}

// True for a name that starts with two backslashes and a server other than this computer, ignoring
// case. On PC1, "\\SRV\Laser" is another server's, while "\\pc1\Laser" and plain "Laser" are not.
bool IsOtherServersPrinter(LPCWSTR printer_name) {
  if (!printer_name) return false;
  const std::u16string_view name = plat::U16View(printer_name);
  if (!name.starts_with(u"\\\\")) return false;
  // The closing backslash is part of the comparison, so PC1 doesn't take "\\PC10\Laser" for its
  // own.
  const std::u16string own = u"\\\\" + ThisComputer() + u"\\";
  return !(name.size() >= own.size() && plat::EqualsNoCase(name.substr(0, own.size()), own));
}

}  // namespace

// For the list capabilities the result is the number of entries, and a null out asks for that
// number alone. Nothing here knows the size of out, so the caller must have made room for every
// entry. An unusable snapshot and an unknown capability both give 0.
DWORD AnswerFromCapabilityModel(const CapabilityModel& c, HANDLE printer, WORD capability, void* out) {
  if (!c.usable) return 0;
  const auto n_papers = static_cast<DWORD>(c.papers.size());
  const auto n_sources = static_cast<DWORD>(c.sources.size());
  switch (capability) {
    // The two masks differ only in 0x0800, which is DM_COLOR.
    case DC_FIELDS: return c.colour ? 0x0380FF0Fu : 0x0380F70Fu;
    case DC_PAPERS:
      if (out)
        for (DWORD i = 0; i < n_papers; ++i) Put<WORD>(out, i, static_cast<WORD>(c.papers[i].id));
      return n_papers;
    case DC_PAPERSIZE:
      if (out)
        for (DWORD i = 0; i < n_papers; ++i) {
          // Each paper takes two 32-bit values, width then length, so paper 1 is at indexes 2 and
          // 3.
          Put<int32_t>(out, 2 * i, c.papers[i].width);
          Put<int32_t>(out, 2 * i + 1, c.papers[i].length);
        }
      return n_papers;
    case DC_MINEXTENT:
    case DC_MAXEXTENT: {
      // The loop below starts from the first paper, so an empty list must leave before it.
      if (n_papers == 0) return 0;
      int32_t w = c.papers[0].width, l = c.papers[0].length;
      for (const auto& p : c.papers) {
        // Width and length are compared separately, so the two halves of the answer may come from
        // different papers.
        w = capability == DC_MINEXTENT ? std::min(w, p.width) : std::max(w, p.width);
        l = capability == DC_MINEXTENT ? std::min(l, p.length) : std::max(l, p.length);
      }
      if (capability == DC_MINEXTENT) {
        // The fixed limits widen the range of the model's papers. With a single paper of 2100 by
        // 2970, the minimum becomes 1480 by 1000 and the maximum 4318 by 2970.
        w = std::min(w, 1480);
        l = std::min(l, 1000);
      } else {
        w = std::max(w, 4318);
        l = std::max(l, 2970);
      }
      return MAKELONG(static_cast<WORD>(w), static_cast<WORD>(l));
    }
    case DC_BINS:
      if (out)
        for (DWORD i = 0; i < n_sources; ++i) {
          const int v = c.sources[i].value;
          // Source 355 is reported as 260. Its position doesn't change, so entry i here and entry
          // i of DC_BINNAMES describe the same source.
          Put<WORD>(out, i, static_cast<WORD>(v == 355 ? 260 : v));
        }
      return n_sources;
    case DC_DUPLEX: return 1;
    case DC_SIZE: return kPublicDevmodeSize;
    case DC_EXTRA: return kPrivateDevmodeSize;
    case DC_VERSION: return 0x0401;
    case DC_DRIVER: return kDevmodeDriverVersion;
    case DC_BINNAMES:
      // Without the resource library the names in the snapshot are empty, so no names are reported
      // rather than blank ones.
      if (!c.has_strings) return 0;
      if (out)
        for (DWORD i = 0; i < n_sources; ++i) PutName(out, i, 24, c.sources[i].name);
      return n_sources;
    case DC_ENUMRESOLUTIONS: {
      const auto tables = static_cast<DWORD>(c.paper_tables);
      int32_t x = 0, y = 0;
      ResolutionOf(c.resolution_key, x, y);
      // The model's one resolution is repeated for each paper table: with three tables, three
      // equal pairs are written.
      if (out)
        for (DWORD i = 0; i < tables; ++i) {
          Put<int32_t>(out, 2 * i, x);
          Put<int32_t>(out, 2 * i + 1, y);
        }
      return tables;
    }
    case DC_TRUETYPE: return 3;
    case DC_PAPERNAMES:
      if (!c.has_strings) return 0;
      if (out)
        for (DWORD i = 0; i < n_papers; ++i) PutName(out, i, 64, c.papers[i].name);
      return n_papers;
    case DC_ORIENTATION: return 90;
    case DC_COPIES: return static_cast<DWORD>(c.max_copies);
    case DC_COLLATE: return 1;
    case DC_PERSONALITY:
      if (out) PutName(out, 0, 32, u"PostScript");
      return 1;
    case DC_PRINTRATE:
    case DC_PRINTRATEPPM: return static_cast<DWORD>(PagesPerMinute(c.model_selection, -1));
    case DC_PRINTRATEUNIT: return PRINTRATEUNIT_PPM;
    case DC_PRINTERMEM: return PrinterMemory(printer);
    case DC_MEDIAREADY: return static_cast<DWORD>(ListMediaReady(c, printer, static_cast<WCHAR*>(out), nullptr));
    case DC_STAPLE: return 1;
    case DC_COLORDEVICE: return c.colour ? 1 : 0;
    case DC_NUP: {
      static constexpr DWORD kUp[7] = {1, 2, 4, 6, 8, 9, 16};
      // Copies all seven values, so out needs room for seven DWORDs.
      if (out) std::memcpy(out, kUp, sizeof kUp);
      return 7;
    }
    default: return 0;
  }
}

// Builds a new snapshot from the caller's mediator and leaves the cache alone, unlike
// DeviceCapabilities. A mediator without its data gives an unusable snapshot and so 0.
DWORD AnswerDeviceCapability(HANDLE printer, WORD capability, void* out, CMediator* m) {
  if (!m) return 0;
  return AnswerFromCapabilityModel(*BuildCapabilityModel(*m), printer, capability, out);
}

// Neither the port nor the device mode influences the answer. A printer whose model data file
// can't be found has no snapshot and gets 0.
DWORD DeviceCapabilities(HANDLE printer, LPCWSTR, WORD capability, void* output, const DEVMODEW*) {
  std::shared_ptr<const CapabilityModel> model = CachedCapabilityModel(printer);
  return model ? AnswerFromCapabilityModel(*model, printer, capability, output) : 0;
}

// Hands out the input device mode if it passes both checks, otherwise the printer's default. With
// no out buffer or too small a one it writes nothing to out and normally returns FALSE with
// ERROR_INSUFFICIENT_BUFFER. Once size is known not to be null, every path sets *size to the full
// size.
BOOL ConvertDevMode(LPCWSTR printer_name, const DEVMODEW* in, DEVMODEW* out, LONG* size, DWORD) {
  if (!size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  BOOL result = FALSE;
  DWORD error = ERROR_INSUFFICIENT_BUFFER;
  // The cast keeps the comparison signed, so a negative size counts as too small.
  if (*size >= static_cast<LONG>(kDevmodeSize) && out) {
    HANDLE printer = OpenPrinterForDriver(printer_name, PRINTER_ACCESS_USE);
    if (!IsOpenPrinter(printer)) {
      SetLastError(ERROR_INVALID_PRINTER_NAME);
      *size = kDevmodeSize;
      return FALSE;
    }
    std::unique_ptr<CMediator> m(new (std::nothrow) CMediator(&DriverMediatorServices()));
    DevmodeBuffer result_dm;
    if (m) {
      m->Init(printer);
      bool valid = false;
      // The input is read only as far as its own sizes say it reaches.
      if (in && std::size_t(in->dmSize) + in->dmDriverExtra >= kDevmodeSize) {
        std::memcpy(result_dm.bytes.data(), in, kDevmodeSize);
        // The checks may write to what they check: ValidatePublicDevmode fills in missing fields.
        // They run on a copy, so a valid input is handed out with its bytes unchanged.
        DevmodeBuffer probe = result_dm;
        valid = ValidatePublicDevmode(probe.Public(), m.get()) == 1 &&
                ValidatePrivateDevmode(printer, probe.PrivateBytes()) == 1;
      }
      if (!valid) {
        result_dm = DevmodeBuffer{};
        BuildDefaultDevmode(printer, printer_name, result_dm.Public(), result_dm.PrivateBytes(), m.get());
        // The default leaves the private part unsealed; a device mode handed out carries its sum.
        UpdatePrivateChecksum(result_dm.PrivateBytes());
      }
      std::memcpy(out, result_dm.bytes.data(), kDevmodeSize);
      result = TRUE;
      error = ERROR_SUCCESS;
    } else {
      // Nothing could be converted: nothing written is no success.
      error = ERROR_NOT_ENOUGH_MEMORY;
    }
    // The mediator was initialised with the printer handle, so it goes before the handle is
    // closed.
    m.reset();
    ClosePrinterHandle(printer);
  } else if (SystemMajorVersion() == 4 && IsOtherServersPrinter(printer_name)) {
    result = NetworkInstallAnswer(printer_name, &error);
  }
  // Set last, because the cleanup calls above may change the thread's error code.
  SetLastError(error);
  *size = kDevmodeSize;
  return result;
}
