// Printer events of the fax driver and the printer data it stores at initialisation.
#include <cstring>
#include <string>
#include <vector>

#include "drvbase/driver_file.h"
#include "drvbase/printer_info.h"
#include "drvbase/xpi.h"
#include "faxdriver.h"
#include "plat/unicode.h"
#include "win/fileapi.h"
#include "win/handleapi.h"
#include "win/winspool.h"

namespace fax {

namespace {

// The papers margins are stored for: id, name, width and length in whole millimetres, and the
// four margins in 1/600 inch.
struct MarginPaper {
  std::uint16_t id;
  const char* name;
  std::uint16_t width, length;
  std::uint16_t m1, m2, m3, m4;
};
// Eleven papers. BuildMarginValue writes 54 bytes per paper in each of two orientations, so 11 x 2
// x 54 = 1188, the size InitializeFaxPrinter passes as a constant; a row added or removed here
// must change that number too.
constexpr MarginPaper kMarginTable[] = {
    {1, "LETTER", 215, 279, 118, 118, 118, 118},     {3, "LEDGER", 279, 431, 120, 120, 120, 120},
    {5, "LEGAL", 215, 355, 118, 118, 118, 118},      {6, "STATEMENT", 140, 216, 119, 118, 118, 118},
    {257, "COMPUTER", 257, 356, 118, 118, 118, 118}, {9, "A4", 210, 297, 118, 118, 118, 118},
    {8, "A3", 297, 420, 118, 118, 118, 118},         {11, "A5", 148, 210, 118, 118, 118, 118},
    {12, "JIS B4", 257, 364, 118, 118, 118, 118},    {13, "JIS B5", 182, 257, 118, 118, 118, 118},
    {14, "FOLIO", 210, 330, 118, 118, 118, 118}};
constexpr std::uint32_t kDeviceInfo[4] = {1025, 1025, 0, 128};

// Low byte first, whatever the host order: 600 (0x0258) goes out as 58 02.
void Put16(std::vector<BYTE>& out, std::uint16_t v) {
  out.push_back(static_cast<BYTE>(v & 0xFF));
  out.push_back(static_cast<BYTE>(v >> 8));
}

// `size` counts bytes, not characters. The name is copied because SetPrinterDataW takes a
// non-const pointer.
DWORD SetData(HANDLE printer, const char16_t* name, DWORD type, const void* data, std::size_t size) {
  std::u16string n(name);
  return SetPrinterDataW(printer, n.data(), type, static_cast<BYTE*>(const_cast<void*>(data)), static_cast<DWORD>(size));
}

std::u16string FileNamePart(std::u16string_view path) {
  const std::size_t slash = path.find_last_of(u"\\/");
  return std::u16string(slash == std::u16string_view::npos ? path : path.substr(slash + 1));
}

// Stores the bare file name. The byte count takes in the terminating null, as REG_SZ data needs:
// "A.PDF" gives (5 + 1) x 2 = 12.
DWORD SetFileName(HANDLE printer, const char16_t* name, std::u16string_view path) {
  const std::u16string file = FileNamePart(path);
  return SetData(printer, name, REG_SZ, file.c_str(), (file.size() + 1) * 2);
}

// Level 2 sets the whole PRINTER_INFO_2, so the current one is read first and just its device mode
// pointer is replaced. `copy` must live until SetPrinterW returns, since the structure points into
// it.
bool StoreDefaultDevmode(HANDLE printer, const std::vector<BYTE>& devmode) {
  std::unique_ptr<PrinterInfo2Copy> info = GetPrinterInfo2(printer);
  if (!info) return false;
  std::vector<BYTE> copy = devmode;
  (*info)->pDevMode = reinterpret_cast<DEVMODEW*>(copy.data());
  return SetPrinterW(printer, 2, reinterpret_cast<BYTE*>(info->get()), 0) != FALSE;
}

// An early FALSE leaves the values already written in place. Failing to store the default device
// mode, DeviceInfo, PaperSizes or BasePDFSize does not stop the run; failing on Margin, PaperNames
// or PDFName does, and so does a driver without a .PDF file.
BOOL InitializeFaxPrinter(const WCHAR* printer_name) {
  HANDLE printer = OpenPrinterByName(printer_name, PRINTER_ALL_ACCESS);
  if (printer == INVALID_HANDLE_VALUE) return FALSE;
  std::unique_ptr<void, decltype(&ClosePrinter)> hold(printer, &ClosePrinter);
  std::vector<BYTE> devmode(kDevmodeSize, 0);
  // One buffer holds both parts of the device mode: the public one at 0, the private one from
  // kPublicSize.
  if (!BuildFaxDefaultDevmode(printer, printer_name, reinterpret_cast<DEVMODEW*>(devmode.data()),
                              devmode.data() + kPublicSize))
    return FALSE;
  StoreDefaultDevmode(printer, devmode);
  const std::vector<std::u16string> files = FindDriverFilePaths(printer, {u"UM.DLL", u".PDF"});
  if (!files[0].empty() && SetFileName(printer, u"SPLUserModePrinterDriver", files[0]) != ERROR_SUCCESS) return FALSE;
  WriteDefaultPrinterData(printer);
  if (SetData(printer, u"Margin", REG_BINARY, BuildMarginValue().data(), 1188) != ERROR_SUCCESS) return FALSE;
  // 72 bytes are eleven 6-byte rows plus the closing zero row, so this size has to follow the row
  // count of kFaxPaperTable.
  SetData(printer, u"PaperSizes", REG_BINARY, BuildPaperSizesValue().data(), 72);
  const std::vector<BYTE> names = BuildPaperNamesValue();
  if (SetData(printer, u"PaperNames", REG_BINARY, names.data(), names.size()) != ERROR_SUCCESS) return FALSE;
  if (files[1].empty() || SetFileName(printer, u"PDFName", files[1]) != ERROR_SUCCESS) return FALSE;
  // The shipped size: what an earlier initialisation appended does not count, so that
  // initialising again changes neither the file nor the offsets the device mode holds.
  HANDLE xpi = OpenXpiFile(printer);
  std::unique_ptr<XpiDescription> model = xpi != INVALID_HANDLE_VALUE ? ReadXpiDescription(xpi) : nullptr;
  // Without the XPI file the current size is taken as the base and nothing is appended, because
  // `model` stays null.
  const LONG shipped = xpi != INVALID_HANDLE_VALUE ? GetPdfShippedSize(printer, xpi, model.get()) : GetPdfFileSize(printer);
  const DWORD base = static_cast<DWORD>(shipped);
  SetData(printer, u"BasePDFSize", REG_DWORD, &base, sizeof base);
  if (model && shipped >= 0) ExtendPdfFile(printer, xpi, model.get(), base);
  if (xpi != INVALID_HANDLE_VALUE) CloseHandle(xpi);
  return TRUE;
}

// Copies the driver file named exactly "snmpbase.dll" (any letter case) into the system
// directory under that name; any other file is never copied.
void CopySnmpLibrary(HANDLE printer) {
  DWORD needed = 0;
  // The first call has no buffer and just asks for the size. The second fills the block, strings
  // included, so the path pointers hold only while `block` lives.
  GetPrinterDriverW(printer, nullptr, 3, nullptr, 0, &needed);
  std::vector<BYTE> block(needed);
  if (needed < sizeof(DRIVER_INFO_3W) || !GetPrinterDriverW(printer, nullptr, 3, block.data(), needed, &needed)) return;
  const auto* info = reinterpret_cast<const DRIVER_INFO_3W*>(block.data());
  // The list is a run of null-terminated strings ended by an empty one; the + 1 steps over each
  // terminator.
  for (const WCHAR* p = info->pDependentFiles; p && *p; p += plat::U16Len(p) + 1) {
    if (!plat::EqualsNoCase(FileNamePart(plat::U16View(p)), u"snmpbase.dll")) continue;
    WCHAR system[260] = {};
    const UINT n = GetSystemDirectoryW(system, 260);
    // GetSystemDirectoryW returns 0 on failure and the needed size when the buffer is too short;
    // neither leaves a usable path.
    if (n == 0 || n >= 260) return;
    const std::u16string target = std::u16string(system, n) + u"\\snmpbase.dll";
    CopyFileW(p, target.c_str(), FALSE);
    return;
  }
}

}  // namespace

// A record is 2 + 32 + 8 + 2 + 2 + 8 = 54 bytes. All papers come in orientation 1 first, then
// again in orientation 2.
std::vector<BYTE> BuildMarginValue() {
  std::vector<BYTE> out;
  for (std::uint16_t orientation : {1, 2})
    for (const MarginPaper& m : kMarginTable) {
      Put16(out, 1);
      BYTE set[32] = {};
      // The set has one bit per paper id, high bit first: A4 is 9, so byte 1 gets 0x80 >> 1 =
      // 0x40. Ids from 256 up would fall outside the 32 bytes and set bit 0 instead, as COMPUTER
      // (257) does.
      if (m.id >= 256)
        set[0] |= 0x80;
      else
        set[m.id / 8] |= static_cast<BYTE>(0x80 >> (m.id % 8));
      out.insert(out.end(), set, set + 32);
      // Whole millimetres become tenths: A4 gives 2100, 2100, 2970, 2970.
      for (std::uint16_t v : {m.width, m.width, m.length, m.length}) Put16(out, static_cast<std::uint16_t>(v * 10));
      Put16(out, orientation);
      Put16(out, 600);
      const bool portrait = orientation == 1;
      // Landscape sends the same four margins in turned order. STATEMENT shows it: 119, 118, 118,
      // 118 in portrait, 118, 119, 118, 118 in landscape.
      for (std::uint16_t v : {portrait ? m.m1 : m.m4, portrait ? m.m3 : m.m1, portrait ? m.m2 : m.m3,
                              portrait ? m.m4 : m.m2})
        Put16(out, v);
    }
  return out;
}

std::vector<BYTE> BuildPaperSizesValue() {
  std::vector<BYTE> out;
  for (const FaxPaper& p : kFaxPaperTable)
    for (std::int16_t v : {p.code, p.width, p.length}) Put16(out, static_cast<std::uint16_t>(v));
  // A row of three zero values closes the list.
  out.resize(out.size() + 6, 0);
  return out;
}

// A4 becomes 09 00 41 34 00. Entries differ in length, so the caller takes the size from the
// vector.
std::vector<BYTE> BuildPaperNamesValue() {
  std::vector<BYTE> out;
  for (const MarginPaper& m : kMarginTable) {
    Put16(out, m.id);
    out.insert(out.end(), m.name, m.name + std::strlen(m.name) + 1);
  }
  return out;
}

// 0 means DeviceInfo could not be stored, and then the other two values are not tried; their own
// failures are not reported.
int WriteDefaultPrinterData(HANDLE printer) {
  if (SetData(printer, u"DeviceInfo", REG_BINARY, kDeviceInfo, sizeof kDeviceInfo) != ERROR_SUCCESS) return 0;
  const DWORD memory = kDeviceInfo[3];
  SetData(printer, u"Memory", REG_DWORD, &memory, sizeof memory);
  // Two UTF-16 nulls make an empty REG_MULTI_SZ.
  const BYTE empty[4] = {};
  SetData(printer, u"FontSubs", REG_MULTI_SZ, empty, sizeof empty);
  return 1;
}

// Delete does no more than open and close the printer, yet returns FALSE when it cannot be opened.
// Events without a case count as successful.
BOOL PrinterEvent(const WCHAR* printer_name, int event) {
  switch (event) {
    case kPrinterEventInitialize: return InitializeFaxPrinter(printer_name);
    case kPrinterEventAddConnection:
    case kPrinterEventDelete: {
      HANDLE printer = OpenPrinterByName(printer_name, PRINTER_ALL_ACCESS);
      if (printer == INVALID_HANDLE_VALUE) return FALSE;
      if (event == kPrinterEventAddConnection) {
        CopySnmpLibrary(printer);
        // The data file carries the model's data after its shipped bytes, as at initialisation.
        HANDLE xpi = OpenXpiFile(printer);
        if (xpi != INVALID_HANDLE_VALUE) {
          std::unique_ptr<XpiDescription> model = ReadXpiDescription(xpi);
          const LONG shipped = GetPdfShippedSize(printer, xpi, model.get());
          if (model && shipped >= 0) ExtendPdfFile(printer, xpi, model.get(), static_cast<DWORD>(shipped));
          CloseHandle(xpi);
        }
      }
      ClosePrinter(printer);
      return TRUE;
    }
    default: return TRUE;
  }
}

}  // namespace fax
