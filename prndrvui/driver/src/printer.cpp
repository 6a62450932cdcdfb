// Printer access helpers, the printer data values and the printer events.
#include "prndriver/printer.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <set>

#include "prndriver/devmode_xpi.h"
#include "plat/unicode.h"
#include "prndriver/uicontext.h"
#include "prndriver/utilities.h"
#include "drvbase/xpi.h"
#include "prnengine/mediator.h"
#include "prndriver/apply.h"
#include "prndriver/mediator_services.h"
#include "prnhandlers/driver_defaults.h"
#include "win/fileapi.h"
#include "win/handleapi.h"
#include "win/sysinfo.h"
#include "win/synchapi.h"
#include "win/winnls.h"
#include "win/winreg.h"
#include "win/winresource.h"

namespace {

// Gives 0 when the version query fails, so the tests for version 4 in RegisterNetworkInstall and
// UnregisterNetworkInstall then take the "no" branch.
DWORD MajorVersion() {
  OSVERSIONINFOW v{};
  v.dwOSVersionInfoSize = sizeof v;
  if (!GetVersionExW(&v)) return 0;
  return v.dwMajorVersion;
}

// The size counts bytes, including a text's closing zero if that is to be stored. The result is
// the Win32 error code itself, so success is ERROR_SUCCESS (0), not a nonzero value. The name is
// copied because the API takes a writable pointer.
DWORD SetData(HANDLE printer, const char16_t* name, DWORD type, const void* data, std::size_t size) {
  std::u16string n(name);
  return SetPrinterDataW(printer, n.data(), type, static_cast<LPBYTE>(const_cast<void*>(data)),
                         static_cast<DWORD>(size));
}

DWORD SetData(HANDLE printer, const char16_t* name, DWORD type, const std::vector<BYTE>& bytes) {
  return SetData(printer, name, type, bytes.data(), bytes.size());
}

// A whole value, or nullopt when it is missing or cannot be read.
std::optional<std::vector<BYTE>> GetData(HANDLE printer, const char16_t* name) {
  std::u16string n(name);
  DWORD type = 0, needed = 0;
  // A call without a buffer only asks for the size: ERROR_MORE_DATA is the normal answer for a
  // value with content, and ERROR_SUCCESS can come back for an empty one.
  DWORD rc = GetPrinterDataW(printer, n.data(), &type, nullptr, 0, &needed);
  if (rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA) return std::nullopt;
  std::vector<BYTE> bytes(needed);
  // A value that exists but is empty gives an empty vector, which callers can tell apart from
  // nullopt.
  if (needed == 0) return bytes;
  // If the value grew since the size was asked for, this call fails and the result is nullopt, not
  // a cut-off value.
  rc = GetPrinterDataW(printer, n.data(), &type, bytes.data(), needed, &needed);
  if (rc != ERROR_SUCCESS) return std::nullopt;
  bytes.resize(needed);
  return bytes;
}

// The size of a value, 0 when it is missing.
DWORD DataSize(HANDLE printer, const char16_t* name) {
  std::u16string n(name);
  DWORD type = 0, needed = 0;
  // The return code is not looked at: the result is whatever the call put into needed, which
  // starts at 0.
  GetPrinterDataW(printer, n.data(), &type, nullptr, 0, &needed);
  return needed;
}

// Each character takes two bytes: u"UM" gives 4 bytes, or 6 with its closing zero.
std::vector<BYTE> TextBytes(std::u16string_view text, bool with_zero) {
  std::vector<BYTE> b((text.size() + (with_zero ? 1 : 0)) * 2, 0);
  std::memcpy(b.data(), text.data(), text.size() * 2);
  return b;
}

// Accepts both kinds of slash. A path without one comes back whole, and a path that ends in one
// gives an empty text.
std::u16string FileNamePart(std::u16string_view path) {
  std::size_t slash = path.find_last_of(u"\\/");
  return std::u16string(slash == std::u16string_view::npos ? path : path.substr(slash + 1));
}

std::u16string SystemFolder() {
  WCHAR dir[MAX_PATH] = {};
  UINT n = GetSystemDirectoryW(dir, MAX_PATH);
  // On success the count leaves out the closing zero. When the buffer is too small it is the size
  // needed instead, so a count of MAX_PATH or more is a failure too. Failure gives an empty text.
  if (n == 0 || n >= MAX_PATH) return {};
  return std::u16string(dir, n);
}

// The multi-string's texts (each zero-ended, then an empty one).
std::vector<std::u16string> SplitMulti(const std::vector<BYTE>& bytes) {
  std::vector<std::u16string> out;
  std::u16string cur;
  // Two bytes form one character, low byte first. The bound i + 1 leaves out a single odd byte at
  // the end.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    char16_t c = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
    if (c == 0) {
      // An empty text is the end mark of the list, so whatever follows it is ignored.
      if (cur.empty()) break;
      out.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  // Keeps the last text when the value stops without its closing zero.
  if (!cur.empty()) out.push_back(cur);
  return out;
}

// The reverse of SplitMulti: {"A", "B"} becomes A, 0, B, 0, 0, which is 10 bytes. An empty list
// gives just the two zero bytes. The texts must not be empty, since SplitMulti would take an empty
// one for the end of the list.
std::vector<BYTE> JoinMulti(const std::vector<std::u16string>& texts) {
  std::vector<BYTE> out;
  for (const auto& t : texts) {
    auto b = TextBytes(t, true);
    out.insert(out.end(), b.begin(), b.end());
  }
  out.push_back(0);
  out.push_back(0);
  return out;
}

// Writes the low byte first and does not grow the vector, so the caller must have sized it to at
// least at + 2 bytes.
void Put16(std::vector<BYTE>& out, std::size_t at, std::uint16_t v) {
  out[at] = static_cast<BYTE>(v & 0xFF);
  out[at + 1] = static_cast<BYTE>(v >> 8);
}

// Every file of the printer's driver by its full path: driver, data, configuration and help
// file, then the dependent files.
std::vector<std::u16string> DriverFiles(HANDLE printer) {
  DWORD needed = 0;
  // This call is expected to fail; it is made only to learn the size of the block.
  GetPrinterDriverW(printer, nullptr, 3, nullptr, 0, &needed);
  if (needed == 0) return {};
  std::vector<BYTE> block(needed);
  if (!GetPrinterDriverW(printer, nullptr, 3, block.data(), needed, &needed)) return {};
  // The structure's text pointers lead into block, so the texts are copied into files before block
  // goes away.
  const auto* info = reinterpret_cast<const DRIVER_INFO_3W*>(block.data());
  std::vector<std::u16string> files;
  for (const WCHAR* p : {info->pDriverPath, info->pDataFile, info->pConfigFile, info->pHelpFile})
    if (p && *p) files.emplace_back(plat::U16View(p));
  // Steps over each text and its closing zero; the empty text at the end of the list stops the
  // loop.
  for (const WCHAR* p = info->pDependentFiles; p && *p; p += plat::U16Len(p) + 1) files.emplace_back(p);
  return files;
}

// Named semaphores of RegisterNetworkInstall live as long as the process.
std::mutex g_semaphores_lock;
// Holds the names this process has already passed to CreateSemaphoreW. Read and change it only
// while holding g_semaphores_lock.
std::set<std::u16string> g_semaphore_names;

}  // namespace

// ---- printer access

HANDLE OpenPrinterForDriver(LPCWSTR printer_name, ACCESS_MASK desired_access) {
  // There are two failure results: nullptr for a bad name or an open error other than denied
  // access, and INVALID_HANDLE_VALUE when the second attempt fails too. The callers here therefore
  // test the handle with IsOpenPrinter and not against nullptr alone.
  std::u16string name = WithoutLocalComputer(std::u16string(plat::U16View(printer_name)));
  std::size_t server_end = name.starts_with(u"\\\\") ? name.find(u'\\', 2) : 0;
  if (name.empty() || server_end == std::u16string::npos || (server_end && server_end + 1 == name.size())) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return nullptr;
  }
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, desired_access};
  HANDLE h = nullptr;
  if (OpenPrinterW(name.data(), &h, &defaults)) return h;
  // Only denied access is worth a second attempt with fewer rights; other errors stay readable
  // through GetLastError.
  if (GetLastError() != ERROR_ACCESS_DENIED) return nullptr;
  // The handle returned from here may have fewer rights than the caller asked for, so a later
  // write through it can still be refused.
  defaults.DesiredAccess = PRINTER_ACCESS_USE;
  if (OpenPrinterW(name.data(), &h, &defaults)) return h;
  return INVALID_HANDLE_VALUE;
}

BOOL ClosePrinterHandle(HANDLE printer) {
  if (!IsOpenPrinter(printer)) return FALSE;
  return ClosePrinter(printer);
}

// The result 1 means that the printer has a device mode, not that the buffers hold it: one that
// fails the checks is replaced by the defaults and still gives 1. The result 0 means either that
// the printer has none and the defaults were written, or that an argument or the printer
// information was missing and the buffers were left alone.
int GetCurrentOrDefaultDevmode(HANDLE printer, DEVMODEW* public_out, BYTE* private_out, CMediator* mediator) {
  auto info = GetPrinterInfo2(printer);
  if (!info || !public_out || !private_out) return 0;
  // This points into the block owned by info, so info must live as long as dm is used.
  DEVMODEW* dm = info->get()->pDevMode;
  // A device mode shorter than this driver's is another driver's: it cannot pass the checks.
  if (dm && info->Holds(dm, kDevmodeSize)) {
    // The public check makes sure the block holds 220 + 3,868 bytes before the private
    // part is looked at.
    bool ok = ValidatePublicDevmode(dm, mediator) == 1;
    const BYTE* priv = reinterpret_cast<const BYTE*>(dm) + kPublicDevmodeSize;
    if (ok && ValidatePrivateDevmode(printer, priv) == 1) {
      std::memcpy(public_out, dm, kPublicDevmodeSize);
      std::memcpy(private_out, priv, kPrivateDevmodeSize);
      return 1;
    }
  }
  // Reached when the device mode is absent, too short or refused by a check. Both parts are then
  // built anew, so a stored public part is never combined with a default private part.
  BuildDefaultDevmode(printer, info->get()->pPrinterName, public_out, private_out, mediator);
  return dm ? 1 : 0;
}

// The caller must supply kDevmodeSize readable bytes, the public part followed directly by the
// private one; only null is checked for.
BOOL SetPrinterDevmode(HANDLE printer, const BYTE* devmode) {
  if (!devmode) return FALSE;
  auto info = GetPrinterInfo2(printer);
  if (!info) return FALSE;
  // The copy gives the structure a writable device mode and has to outlive the SetPrinterW call
  // that reads it.
  DevmodeBuffer copy;
  std::memcpy(copy.bytes.data(), devmode, kDevmodeSize);
  // Level 2 sets the whole structure, so the printer's present settings are read first and only
  // this pointer is exchanged.
  info->get()->pDevMode = copy.Public();
  return SetPrinterW(printer, 2, reinterpret_cast<LPBYTE>(info->get()), 0);
}

// Finds out by trying: a probe value is written, read back, compared and deleted. The result is 0
// only if all of these steps work, otherwise 1.
int IsPrinterDataReadOnly(HANDLE printer) {
  static constexpr char16_t kProbe[] = u"Application";
  // Eleven letters and the closing zero make 12 characters of two bytes, so the probe is stored
  // with its zero.
  static_assert(sizeof(kProbe) == 24);
  if (SetData(printer, u"Test123", REG_SZ, kProbe, sizeof kProbe) != ERROR_SUCCESS) return 1;
  WCHAR back[128] = {};
  DWORD type = 0, needed = 0;
  std::u16string name = u"Test123";
  DWORD rc = GetPrinterDataW(printer, name.data(), &type, reinterpret_cast<LPBYTE>(back), sizeof back, &needed);
  // Forces an end inside the buffer, so that U16View below cannot run past it whatever was read.
  back[127] = 0;
  bool writable = rc == ERROR_SUCCESS && needed != 0 && back[0] != 0 &&
                  plat::U16View(back).substr(0, 11) == std::u16string_view(u"Application");
  // The probe is removed whenever it was written, also when reading it back failed.
  bool deleted = DeletePrinterDataW(printer, name.data()) == ERROR_SUCCESS;
  return writable && deleted ? 0 : 1;
}

// Stores the same list under both names. The second write is tried even if the first fails, and
// TRUE needs both. The size is in bytes and has to include the list's closing zeros.
BOOL StoreFontSubstitutions(HANDLE printer, const WCHAR* multi_string, DWORD size_bytes) {
  if (!multi_string) return FALSE;
  bool a = SetData(printer, u"FontSubs", REG_MULTI_SZ, multi_string, size_bytes) == ERROR_SUCCESS;
  bool b = SetData(printer, u"FontSubAll", REG_MULTI_SZ, multi_string, size_bytes) == ERROR_SUCCESS;
  return a && b;
}

// ---- DeviceInfo

std::unique_ptr<DeviceInfoBlock> DefaultDeviceInfo(HANDLE, CMediator* mediator) {
  CDriverDefaultValues* d = DriverDefaults(mediator);
  // Without default values there is no block at all, so callers must be ready for nullptr.
  if (!d) return nullptr;
  auto block = std::make_unique<DeviceInfoBlock>();
  std::memcpy(&block->info, d->device_info.data(), kDeviceInfoSize);
  // The configuration travels in block->config, so the pointer field is kept at 0 and is not used
  // to reach it.
  block->info.ConfigPointer = 0;
  block->config = d->device_config;
  return block;
}

std::unique_ptr<DeviceInfoBlock> LoadDeviceInfo(HANDLE printer, CMediator* mediator) {
  // The two values are used only as a pair. If either has the wrong size, both come from the
  // defaults, so stored settings never meet a configuration that does not belong to them.
  if (DataSize(printer, u"DeviceInfo") == kDeviceInfoSize && DataSize(printer, u"PrinterData") == kDeviceConfigSize) {
    auto info = GetData(printer, u"DeviceInfo");
    auto config = GetData(printer, u"PrinterData");
    // The sizes are checked again on the bytes actually read, because the copies below rely on
    // them and a value may have changed since DataSize.
    if (info && config && info->size() == kDeviceInfoSize && config->size() == kDeviceConfigSize) {
      auto block = std::make_unique<DeviceInfoBlock>();
      std::memcpy(&block->info, info->data(), kDeviceInfoSize);
      block->info.ConfigPointer = 0;  // whatever an older writer left there is not an address here
      std::memcpy(block->config.data(), config->data(), kDeviceConfigSize);
      return block;
    }
  }
  return DefaultDeviceInfo(printer, mediator);
}

int StoreDeviceInfo(HANDLE printer, const DeviceInfoBlock& block) {
  // Works on a copy, so the caller's block stays as it is while the stored one has a zero pointer.
  DeviceInfo info = block.info;
  info.ConfigPointer = 0;
  if (SetData(printer, u"DeviceInfo", REG_BINARY, &info, kDeviceInfoSize) != ERROR_SUCCESS) return 0;
  if (SetData(printer, u"PrinterData", REG_BINARY, block.config.data(), kDeviceConfigSize) != ERROR_SUCCESS) return 0;
  DWORD memory = info.MemoryMB;
  // Repeats MemoryMB as a value of its own. Its result is not looked at, so the return value 1
  // speaks only for the two binary values above.
  SetData(printer, u"Memory", REG_DWORD, &memory, sizeof memory);
  return 1;
}

int LoadCustomSizes(HANDLE printer, std::vector<BYTE>& out) {
  out.clear();
  auto value = GetData(printer, u"CustomSizes");
  if (!value || value->empty()) return 0;
  out = std::move(*value);
  // Counts whole entries only, at most kCustomSizeEntries, while out keeps every byte that was
  // read. Callers should go by the count and not by the size of out.
  return static_cast<int>(std::min(out.size() / kCustomSizeEntrySize, kCustomSizeEntries));
}

// ---- printer data values

std::vector<BYTE> BuildPaperSizesValue(const CPaperSizeHandler* papers) {
  std::vector<BYTE> out;
  if (!papers) return out;
  // Six bytes per paper: id, width and length, each 16 bits with the low byte first. Id 9 with
  // 2100 by 2970 becomes 09 00 34 08 9A 0B. No handler gives an empty value.
  out.resize(papers->papers.size() * 6);
  std::size_t at = 0;
  for (const auto& p : papers->papers) {
    Put16(out, at, static_cast<std::uint16_t>(p->paper_id));
    Put16(out, at + 2, static_cast<std::uint16_t>(p->width_tenth_mm));
    Put16(out, at + 4, static_cast<std::uint16_t>(p->length_tenth_mm));
    at += 6;
  }
  return out;
}

std::vector<BYTE> BuildMarginValue(const CPaperSizeHandler* papers) {
  std::vector<BYTE> out;
  if (!papers) return out;
  const std::size_t n = papers->papers.size();
  // One entry per paper and orientation, all zero at first, so that bytes not written below stay
  // 0. The fields reach up to offset 54, which kMarginEntrySize must cover.
  out.assign(n * 2 * kMarginEntrySize, 0);
  for (int orientation = 1; orientation <= 2; ++orientation) {
    for (std::size_t i = 0; i < n; ++i) {
      const CPaperDimensionInfo& p = *papers->papers[i];
      // All entries for orientation 1 come first, then all for orientation 2: with 3 papers, the
      // second paper in orientation 2 is entry 4. The 256 id bits fill the 32 bytes from at + 2 to
      // at + 33, highest bit first, so id 9 sets 0x40 in the second of them.
      std::size_t at = ((orientation - 1) * n + i) * kMarginEntrySize;
      Put16(out, at, 1);
      // Ids outside 0 to 255 (the driver's own sizes from 256 up) mark the first bit.
      if (p.paper_id >= 0 && p.paper_id < 256)
        out[at + 2 + static_cast<std::size_t>(p.paper_id) / 8] |= static_cast<BYTE>(0x80 >> (p.paper_id % 8));
      else out[at + 2] |= 0x80;
      // Rounds down to whole millimetres but keeps the unit of tenths: 2159 becomes 2150.
      auto width = static_cast<std::uint16_t>(p.width_tenth_mm / 10 * 10);
      auto length = static_cast<std::uint16_t>(p.length_tenth_mm / 10 * 10);
      Put16(out, at + 34, width);
      Put16(out, at + 36, width);
      Put16(out, at + 38, length);
      Put16(out, at + 40, length);
      Put16(out, at + 42, static_cast<std::uint16_t>(orientation));
      Put16(out, at + 44, 600);
      std::int32_t m[4];
      if (orientation == 1) {
        m[0] = p.left_margin_dots, m[1] = p.top_margin_dots, m[2] = p.right_margin_dots, m[3] = p.bottom_margin_dots;
      } else {
        // For orientation 2 the margins move round by one place: left, top, right, bottom of 1, 2,
        // 3, 4 are stored as 4, 1, 2, 3.
        m[0] = p.bottom_margin_dots, m[1] = p.left_margin_dots, m[2] = p.top_margin_dots, m[3] = p.right_margin_dots;
      }
      for (int k = 0; k < 4; ++k)
        Put16(out, at + 46 + 2 * static_cast<std::size_t>(k), static_cast<std::uint16_t>(m[k]));
    }
  }
  return out;
}

// Builds a list of zero-ended names in the OEM code page, closed by one more zero. With no media
// types the value is that single zero byte.
std::vector<BYTE> BuildMediaTypesValue(const CMediaTypeInfo& media) {
  std::vector<BYTE> out;
  // Both limits are needed, since the count comes from GetCount and not from the vector that is
  // indexed.
  for (int i = 0; i < media.GetCount() && static_cast<std::size_t>(i) < media.names.size(); ++i) {
    const std::u16string& name = media.names[static_cast<std::size_t>(i)];
    char buf[128] = {};
    // The length is passed explicitly, so the conversion writes no closing zero; the loop adds it
    // for every name, converted or not.
    int n = name.empty() ? 0
                         : WideCharToMultiByte(CP_OEMCP, 0, name.c_str(), static_cast<int>(name.size()), buf,
                                               sizeof buf - 1, nullptr, nullptr);
    if (n > 0) out.insert(out.end(), buf, buf + n);  // 0: empty, or did not fit in 128 bytes
    out.push_back(0);
  }
  out.push_back(0);
  return out;
}

std::vector<BYTE> BuildCustomSizesValue(HMODULE resources) {
  std::vector<BYTE> out(kCustomSizeEntries * kCustomSizeEntrySize, 0);
  for (std::size_t i = 0; i < kCustomSizeEntries; ++i) {
    WCHAR name[64] = {};
    // The names have consecutive string ids. Without a library, or where a string is missing, the
    // entry's name stays empty.
    if (resources) LoadStringW(resources, kCustomPaperNameFirstId + static_cast<UINT>(i), name, 64);
    name[63] = 0;
    // Copies the whole 64-character field with its zeros. The entry's other bytes keep the 0 from
    // the vector's construction.
    std::memcpy(out.data() + i * kCustomSizeEntrySize + kCustomSizeNameOffset, name, sizeof name);
  }
  return out;
}

// ---- initialisation

bool StoreFontSubsFromXpi(HANDLE printer, const XpiDescription* description) {
  // A model without font substitutions counts as success, and nothing is written.
  if (!description || description->font_count() <= 0) return true;
  std::vector<WCHAR> text;
  // The first call, without a buffer, gives the size in bytes; the second fills the text. The
  // buffer has one spare zero character during the call, which is cut off again afterwards.
  if (DWORD size = BuildFontSubstitutionText(description, nullptr, 0); size >= sizeof(WCHAR)) {
    text.assign(size / sizeof(WCHAR) + 1, 0);
    BuildFontSubstitutionText(description, text.data(), size);
    text.resize(size / sizeof(WCHAR));
  }
  if (text.empty() || text[0] == 0) {
    // An empty list is written out as two zeros, so that it replaces any list stored earlier.
    static const WCHAR kEmpty[2] = {0, 0};
    return StoreFontSubstitutions(printer, kEmpty, sizeof kEmpty) != FALSE;
  }
  return StoreFontSubstitutions(printer, text.data(), static_cast<DWORD>(text.size() * sizeof(WCHAR))) != FALSE;
}

// Stops at the first step that fails and returns 0; the values written up to then stay in place.
// The stored base size has to be settled before ExtendPdf adds to the file.
int InitPrinterData(HANDLE printer, CMediator* mediator) {
  // 1. The device settings.
  auto info = DefaultDeviceInfo(printer, mediator);
  if (!info || !StoreDeviceInfo(printer, *info)) return 0;
  // 2. The user-mode rendering file.
  std::u16string um = FindDriverFilePath(printer, u"UM");
  if (um.empty()) return 0;
  // Only the file name is stored, not the path. OnConnectionAdded takes the presence of this value
  // as the sign that the printer is already set up.
  if (SetData(printer, u"SPLUserModePrinterDriver", REG_SZ, TextBytes(FileNamePart(um), true)) != ERROR_SUCCESS)
    return 0;
  // 3. The shipped size of the per-printer data file. What an earlier initialisation appended
  // is not counted: measuring the extended file would append the model's data a second time.
  ModelDescription xpi;
  // The result is kept and tested only after the base size is stored, so BasePDFSize is written
  // even when there is no model description.
  bool xpi_open = xpi.Open(printer);
  LONG base = xpi.ShippedPdfSize(printer);
  DWORD base_value = static_cast<DWORD>(base);
  if (SetData(printer, u"BasePDFSize", REG_DWORD, &base_value, sizeof base_value) != ERROR_SUCCESS) return 0;
  // 4. What the model description file and the model data give.
  if (!xpi_open || !xpi.HasDescription()) return 0;
  if (!StoreFontSubsFromXpi(printer, xpi.Description())) return 0;
  // Without a model the steps below still write their values, but with empty lists.
  CPalDataLayer* model = mediator ? mediator->GetDataLayer() : nullptr;
  CMediaTypeInfo no_media;
  if (SetData(printer, u"MediaTypes", REG_BINARY, BuildMediaTypesValue(model ? model->GetMediaTypeInfo() : no_media)) !=
      ERROR_SUCCESS)
    return 0;
  HMODULE resources = mediator ? mediator->GetResourceLibrary() : nullptr;
  if (SetData(printer, u"CustomSizes", REG_BINARY, BuildCustomSizesValue(resources)) != ERROR_SUCCESS) return 0;
  // Uses the same base that was just stored, so that RegisterNetworkInstall can later compare the
  // file's size with it.
  if (!xpi.ExtendPdf(printer, base)) return 0;
  std::u16string system = SystemFolder();
  if (WriteOverlaysPrinterData(printer, system.c_str()) != ERROR_SUCCESS) return 0;
  CPaperSizeHandler* papers = model ? model->GetPaperSizeHandler(u"") : nullptr;
  if (SetData(printer, u"Margin", REG_BINARY, BuildMarginValue(papers)) != ERROR_SUCCESS) return 0;
  std::u16string pdf = FindDriverFilePath(printer, u".PDF");
  if (pdf.empty()) return 0;
  if (SetData(printer, u"PDFName", REG_SZ, TextBytes(FileNamePart(pdf), true)) != ERROR_SUCCESS) return 0;
  if (SetData(printer, u"PaperSizes", REG_BINARY, BuildPaperSizesValue(papers)) != ERROR_SUCCESS) return 0;
  return 1;
}

BOOL OnPrinterInitialize(LPCWSTR printer_name) {
  HANDLE printer = OpenPrinterForDriver(printer_name, PRINTER_ALL_ACCESS);
  if (!IsOpenPrinter(printer)) return FALSE;
  BOOL result = FALSE;
  {
    // The inner block ends the mediator's life before the printer handle it was initialised with
    // is closed.
    CMediator mediator(&DriverMediatorServices());
    mediator.Init(printer);
    auto devmode = std::make_unique<DevmodeBuffer>();
    if (BuildDefaultDevmode(printer, printer_name, devmode->Public(), devmode->PrivateBytes(), &mediator)) {
      // The checksum comes after the private part is complete and before the device mode is
      // stored; a later change to the private bytes would need a new one.
      UpdatePrivateChecksum(devmode->PrivateBytes());
      SetPrinterDevmode(printer, devmode->bytes.data());
      std::u16string name(plat::U16View(printer_name));
      // The name is stored without a closing zero, unlike the file names in InitPrinterData.
      SetData(printer, u"DefName", REG_SZ, TextBytes(name, false));
      result = InitPrinterData(printer, &mediator) ? TRUE : FALSE;
    }
  }
  // The SNMP library is put in place for the printer's other programs here too, so that a
  // printer installed on this computer (which never sees a connection event) has it.
  CopySnmpLibraryToSystem(printer);  // failures ignored
  ClosePrinterHandle(printer);
  return result;
}

void OnConnectionAdded(HANDLE printer) {
  CMediator mediator(&DriverMediatorServices());
  mediator.Init(printer);
  WCHAR um[128] = {};
  DWORD type = 0, needed = 0;
  std::u16string name = u"SPLUserModePrinterDriver";
  // Only the success of the read matters, not the text: a printer that already has the value is
  // left as it is. The handle belongs to the caller and stays open.
  if (GetPrinterDataW(printer, name.data(), &type, reinterpret_cast<LPBYTE>(um), sizeof um, &needed) == ERROR_SUCCESS)
    return;
  auto devmode = std::make_unique<DevmodeBuffer>();
  // Must stay alive until BuildDefaultDevmode has returned, because printer_name points into it.
  auto info = GetPrinterInfo2(printer);
  LPCWSTR printer_name = info ? info->get()->pPrinterName : nullptr;
  BuildDefaultDevmode(printer, printer_name, devmode->Public(), devmode->PrivateBytes(), &mediator);
  // This copy is taken before the checksum is updated, so it holds the default device mode just as
  // it was built. Moving the line below the update would change what is stored.
  SetData(printer, u"_p_f_a_n_t_0_m_", REG_BINARY, devmode->bytes.data(), kDevmodeSize);
  // The printer's own device mode gets its checksum, so that it passes its own check.
  UpdatePrivateChecksum(devmode->PrivateBytes());
  SetPrinterDevmode(printer, devmode->bytes.data());
  InitPrinterData(printer, &mediator);
}

BOOL CopySnmpLibraryToSystem(HANDLE printer) {
  static constexpr std::u16string_view kLibrary = u"snmpbase6.dll";
  std::u16string source;
  // Looks for the library among the driver's own files by name, ignoring case, and takes the first
  // match.
  for (const auto& f : DriverFiles(printer))
    if (plat::EqualsNoCase(FileNamePart(f), kLibrary)) {
      source = f;
      break;
    }
  std::u16string system = SystemFolder();
  if (source.empty() || system.empty()) return FALSE;
  std::u16string target = system + u"\\" + std::u16string(kLibrary);
  // The last argument FALSE lets the copy replace a library that is already there.
  return CopyFileW(source.c_str(), target.c_str(), FALSE);
}

std::u16string NetworkInstallSemaphoreName(std::u16string_view printer_name) {
  std::u16string name(printer_name);
  // Windows reserves the backslash in object names for the namespace prefix, so \\srv\prn becomes
  // //srv/prn.
  std::replace(name.begin(), name.end(), u'\\', u'/');
  return name;
}

void RegisterNetworkInstall(LPCWSTR printer_name) {
  HANDLE printer = OpenPrinterForDriver(printer_name, PRINTER_ALL_ACCESS);
  if (!IsOpenPrinter(printer)) return;
  if (MajorVersion() == 4) {
    std::u16string sem = NetworkInstallSemaphoreName(plat::U16View(printer_name));
    {
      std::lock_guard<std::mutex> lock(g_semaphores_lock);
      // One semaphore per printer for the life of the process: its handle is kept open.
      if (g_semaphore_names.insert(sem).second) CreateSemaphoreW(nullptr, 1, 1, sem.c_str());
    }
    std::u16string me = ComputerName();
    std::vector<std::u16string> names;
    // A missing or unreadable value starts an empty list.
    if (auto value = GetData(printer, u"GSNetworkInstall")) names = SplitMulti(*value);
    // Adds this computer only once, so repeated connection events do not lengthen the list.
    if (std::find(names.begin(), names.end(), me) == names.end()) names.push_back(me);
    SetData(printer, u"GSNetworkInstall", REG_MULTI_SZ, JoinMulti(names));
  }
  // This part does not depend on the Windows version. It needs a base size stored by
  // InitPrinterData and does nothing without one.
  DWORD base = 0, type = 0, needed = 0;
  std::u16string n = u"BasePDFSize";
  if (GetPrinterDataW(printer, n.data(), &type, reinterpret_cast<LPBYTE>(&base), sizeof base, &needed) ==
          ERROR_SUCCESS &&
      needed == sizeof base) {
    LONG current = PdfFileSize(printer);
    // A file larger than its base already has the model's data appended. With a base of 5000, a
    // current size of 5000 is extended, while 6200 is left alone.
    if (static_cast<LONG>(base) >= current) {
      ModelDescription xpi;
      if (xpi.Open(printer)) xpi.ExtendPdf(printer, static_cast<LONG>(base));
    }
  }
  ClosePrinterHandle(printer);
}

void UnregisterNetworkInstall(LPCWSTR printer_name) {
  HANDLE printer = OpenPrinterForDriver(printer_name, PRINTER_ALL_ACCESS);
  if (!IsOpenPrinter(printer)) return;
  if (MajorVersion() == 4) {
    if (auto value = GetData(printer, u"GSNetworkInstall")) {
      std::vector<std::u16string> names = SplitMulti(*value);
      std::u16string me = ComputerName();
      // Removes every entry equal to this computer's name; the other computers keep theirs.
      names.erase(std::remove(names.begin(), names.end(), me), names.end());
      std::u16string v = u"GSNetworkInstall";
      // When no computer is left the value itself is deleted, so no empty list stays behind.
      if (names.empty()) DeletePrinterDataW(printer, v.data());
      else SetData(printer, u"GSNetworkInstall", REG_MULTI_SZ, JoinMulti(names));
    }
  }
  ClosePrinterHandle(printer);
}

// ---- cluster

namespace {

// The "ClusterDriverDirectory" of the first cluster resource that has one.
std::u16string FindClusterDriverDirectory() {
  HKEY resources = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Cluster\\Resources", 0, KEY_READ, &resources) != ERROR_SUCCESS) return {};
  std::u16string found;
  for (DWORD i = 0; found.empty(); ++i) {
    WCHAR sub[256] = {};
    // Counts characters. It is set anew in each pass because the call overwrites it with the
    // length of the name found.
    DWORD len = 256;
    if (RegEnumKeyExW(resources, i, sub, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    std::u16string path = std::u16string(sub, len) + u"\\Parameters";
    HKEY params = nullptr;
    // A resource without a Parameters key is passed over, and the search goes on with the next
    // index.
    if (RegOpenKeyExW(resources, path.c_str(), 0, KEY_READ, &params) != ERROR_SUCCESS) continue;
    WCHAR dir[MAX_PATH] = {};
    // Offers one character less than the buffer has, so the text stays zero-ended even if the
    // registry holds it without a closing zero.
    DWORD size = sizeof dir - sizeof(WCHAR), type = 0;
    if (RegQueryValueExW(params, u"ClusterDriverDirectory", nullptr, &type, reinterpret_cast<LPBYTE>(dir), &size) ==
            ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ))
      found = std::u16string(plat::U16View(dir));
    RegCloseKey(params);
  }
  RegCloseKey(resources);
  return found;
}

// Uses only the file name of path and applies it to folder, so the file at the original path is
// not touched. Setting the normal attribute clears others such as read-only and hidden.
void NormalAttributes(const std::u16string& folder, const WCHAR* path) {
  if (!path || !*path) return;
  std::u16string name = FileNamePart(plat::U16View(path));
  if (name.empty() || name == u"." || name == u"..") return;
  std::u16string full = folder + u"\\" + name;
  SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
}

}  // namespace

void ResetClusterDriverFiles(HANDLE printer) {
  std::u16string cluster = FindClusterDriverDirectory();
  // No cluster directory means there is nothing to reset, which ends the work before the drivers
  // are listed.
  if (cluster.empty()) return;
  auto info = GetPrinterInfo2(printer);
  if (!info || !info->get()->pDriverName) return;
  std::u16string driver(plat::U16View(info->get()->pDriverName));
  LPWSTR server = info->get()->pServerName;
  // Asks for the drivers of every environment, as the cluster folder may hold files for several of
  // them.
  std::u16string all = u"all";
  DWORD needed = 0, count = 0;
  EnumPrinterDriversW(server, all.data(), 3, nullptr, 0, &needed, &count);
  if (needed == 0) return;
  std::vector<BYTE> block(needed);
  if (!EnumPrinterDriversW(server, all.data(), 3, block.data(), needed, &needed, &count)) return;
  const auto* drivers = reinterpret_cast<const DRIVER_INFO_3W*>(block.data());
  for (DWORD i = 0; i < count; ++i) {
    const DRIVER_INFO_3W& d = drivers[i];
    // The same driver name can appear several times, once per environment and version, so the loop
    // does not stop at the first match.
    if (!d.pName || !plat::EqualsNoCase(plat::U16View(d.pName), driver)) continue;
    // The driver's version picks the subfolder: version 3 gives \w32x86\3 below the cluster
    // directory. Versions other than 0, 2 and 3 are skipped.
    const char16_t* sub = d.cVersion == 2   ? u"\\w32x86\\2"
                          : d.cVersion == 0 ? u"\\WIN40\\0"
                          : d.cVersion == 3 ? u"\\w32x86\\3"
                                            : nullptr;
    if (!sub) continue;
    std::u16string folder = cluster + sub;
    for (const WCHAR* p = d.pDependentFiles; p && *p; p += plat::U16Len(p) + 1) NormalAttributes(folder, p);
    NormalAttributes(folder, d.pConfigFile);
    NormalAttributes(folder, d.pDataFile);
    NormalAttributes(folder, d.pHelpFile);
    NormalAttributes(folder, d.pDriverPath);
  }
}

// ---- the event

void DeleteRenderedFilesOfList(HANDLE printer) {
  std::unique_ptr<BYTE[]> list;
  // The number returned serves as the index of the template record, so it is also the count of
  // records before it. The loop tests list as well, so nothing is done without one.
  const int last = ReadWatermarkList(&list, printer);
  // Records 0 to n - 1: the template (record n) names no rendered file.
  for (int i = 0; list && i < last; ++i)
    DeleteRenderedWatermarkFiles(list.get() + std::size_t(i) * kWatermarkRecordSize, printer);
}

// The last two parameters are not used. FALSE comes from a printer that cannot be opened or from a
// failed initialisation; the other steps do not affect the result.
BOOL HandlePrinterEvent(LPCWSTR printer_name, int event, DWORD, LPARAM) {
  switch (event) {
    case kPrinterEventAddConnection: {
      HANDLE printer = OpenPrinterForDriver(printer_name, PRINTER_ALL_ACCESS);
      if (!IsOpenPrinter(printer)) return FALSE;
      OnConnectionAdded(printer);
      CopySnmpLibraryToSystem(printer);  // failures ignored
      // The handle is closed first because RegisterNetworkInstall takes the name and opens a
      // handle of its own.
      ClosePrinterHandle(printer);
      RegisterNetworkInstall(printer_name);
      return TRUE;
    }
    case kPrinterEventDeleteConnection: UnregisterNetworkInstall(printer_name); return TRUE;
    case kPrinterEventInitialize: return OnPrinterInitialize(printer_name);
    case kPrinterEventDelete: {
      HANDLE printer = OpenPrinterForDriver(printer_name, PRINTER_ALL_ACCESS);
      if (!IsOpenPrinter(printer)) return FALSE;
      // Both clean-up steps read from the printer, so they run before its handle is closed.
      ResetClusterDriverFiles(printer);
      DeleteRenderedFilesOfList(printer);
      ClosePrinterHandle(printer);
      return TRUE;
    }
    // Events without a case here are reported as handled.
    default: return TRUE;
  }
}
