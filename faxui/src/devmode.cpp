/*
 * Builds, checks and reads the fax driver's 4,088-byte device mode, handled as a 220-byte public
 * part and a 3,868-byte private part. BuildFaxDefaultDevmode lays fixed templates into both parts,
 * then adds the printer's name, the driver's name and values from the model description.
 * GetPrinterFaxDevmode hands out the device mode stored with the printer when its sizes match, and
 * otherwise falls back on that builder. The check functions test parts that come from elsewhere;
 * the public one also repairs fields in place.
 */
#include <algorithm>
#include <cstring>

#include "drvbase/driver_file.h"
#include "drvbase/printer_info.h"
#include "drvbase/xpi.h"
#include "faxdriver.h"
#include "plat/unicode.h"
#include "win/handleapi.h"
#include "win/winnls.h"
#include "win/winspool.h"

namespace fax {

namespace {

// Copies the value's bytes instead of storing through a cast pointer, so the offset need not be
// aligned for T. T alone decides how many bytes are written, which is why callers spell it out:
// Put<std::uint16_t>(p + 160, 600) touches two bytes.
template <typename T>
void Put(BYTE* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

constexpr BYTE kKitBytes430[28] = {0x01, 0x04, 0xFF, 0xFF, 0, 0, 0, 0, 0x01, 0, 0x01, 0, 0, 0,
                                   0x01, 0x04, 0xFF, 0xFF, 0, 0, 0, 0, 0,    0, 0x01, 0x04, 0xFF, 0xFF};
constexpr BYTE kKitBytes1660[11] = {0x01, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x04, 0x01};

void PublicTemplate(DEVMODEW* d) {
  std::memset(d, 0, kPublicSize);
  d->dmSpecVersion = kSpecVersion;
  // 2600 is 0x0A28: high byte 0x0A, low byte 40, the lowest value CheckFaxPublicDevmode still
  // accepts.
  d->dmDriverVersion = kDriverVersion;
  d->dmSize = kPublicSize;
  d->dmDriverExtra = kPrivateSize;
  d->dmFields = kDefaultFields;
  d->dmOrientation = 1;
  // Code 1 with 2159 by 2794 tenths of a millimetre repeats the table's first row; the three
  // values must change together.
  d->dmPaperSize = 1;
  d->dmPaperLength = 2794;
  d->dmPaperWidth = 2159;
  d->dmScale = 100;
  d->dmCopies = 1;
  d->dmDefaultSource = 1025;
  d->dmPrintQuality = 600;
  d->dmColor = 1;
  d->dmDuplex = 1;
  d->dmYResolution = 600;
  d->dmTTOption = 2;
}

void PrivateTemplate(BYTE* p) {
  std::memset(p, 0, kPrivateSize);
  // CheckFaxSignature looks for this value in the first four bytes of the private part.
  Put<std::uint32_t>(p, kSignature);
  // 32 two-byte units take 64 bytes, so this name ends at offset 76, exactly where the next one
  // starts.
  devmode_detail::Text<char16_t, 32, BYTE>(p + 12).Set(u"Courier New");
  devmode_detail::Text<char16_t, 32, BYTE>(p + 76).Set(u"Times New Roman");
  p[140] = 10;
  // MergeWithoutSheet reads this offset back as the resolution and copies it over the public print
  // quality.
  Put<std::uint16_t>(p + 160, 600);
  p[180] = 1;
  std::memcpy(p + 430, kKitBytes430, sizeof kKitBytes430);
  std::memcpy(p + 1504, "Plain", 6);
  p[1568] = 2;
  Put<std::uint16_t>(p + 1578, 68);
  p[1607] = 0x20;
  std::memcpy(p + 1660, kKitBytes1660, sizeof kKitBytes1660);
  p[1690] = 0xFF;
  p[1691] = 0xFF;
}

// The printer data value "BasePDFSize", else the per-printer data file's size (-1 without one).
LONG GetBasePdfSize(HANDLE printer) {
  DWORD type = 0, value = 0, needed = 0;
  // The stored value counts only when it is exactly four bytes long; a value of another size falls
  // through to the file size.
  if (GetPrinterDataW(printer, const_cast<LPWSTR>(u"BasePDFSize"), &type, reinterpret_cast<BYTE*>(&value),
                      sizeof value, &needed) == ERROR_SUCCESS &&
      needed == sizeof value)
    return static_cast<LONG>(value);
  return GetPdfFileSize(printer);
}

// Steps that take the model description's pattern fields; false when the description cannot
// be read (the template values stay).
bool ApplyModel(HANDLE printer, HANDLE xpi, BYTE* p) {
  std::unique_ptr<XpiDescription> model = ReadXpiDescription(xpi);
  if (!model) return false;
  const DWORD base = static_cast<DWORD>(GetBasePdfSize(printer));
  const auto& patterns = model->patterns();
  const int index = model->default_pattern_index();
  // The default index comes from the description and may be negative or past the list; the pattern
  // fields then keep their template values.
  if (index >= 0 && static_cast<std::size_t>(index) < patterns.size()) {
    const XpiPatternEntry& entry = patterns[static_cast<std::size_t>(index)];
    Put<std::uint32_t>(p + 152, static_cast<std::uint16_t>(entry.size));
    if (entry.size != 0) Put<std::uint32_t>(p + 144, 2);
    // Called without a buffer, just for the offset. A negative result leaves the template's zero
    // at 148.
    const int64_t offset = ReadXpiPattern(xpi, entry.number, nullptr, 0);
    if (offset >= 0) Put<std::uint32_t>(p + 148, static_cast<std::uint32_t>(offset) + base);
  }
  Put<std::uint32_t>(p + 8, base + SumPatternBytes(model.get()));
  Put<std::uint32_t>(p + 4, static_cast<std::uint16_t>(model->font_count()));
  return true;
}

// A field whose bit is clear gets the bit and, when its value is out of range, a repair;
// a field whose bit is set is left as it is.
template <typename Repair>
void RepairUnsetField(DEVMODEW* d, DWORD bit, bool out_of_range, Repair repair) {
  if (d->dmFields & bit) return;
  d->dmFields |= bit;
  if (out_of_range) repair();
}

}  // namespace

void LookUpFaxPaperSize(std::int16_t code, std::int16_t* width, std::int16_t* length) {
  for (const FaxPaper& paper : kFaxPaperTable)
    if (paper.code == code) {
      if (width) *width = paper.width;
      if (length) *length = paper.length;
      return;
    }
}

// The low ten bits of the language id are the primary language, the rest the sublanguage: 0x0409
// splits into 0x09 and 1 and gives 1, while 0x0407 splits into 0x07 and 1 and gives 9.
std::int16_t GetDefaultPaperSize() {
  const LANGID lang = GetUserDefaultLangID();
  const int primary = lang & 0x3FF, sub = lang >> 10;
  if ((primary == 0x09 && (sub == 1 || sub == 4)) || (primary == 0x0C && sub == 3)) return 1;
  return 9;
}

// OpenPrinterW reports failure through its return value; this turns it into INVALID_HANDLE_VALUE,
// so callers must compare with that and not with null. A handle that was opened belongs to the
// caller, who closes it with ClosePrinter.
HANDLE OpenPrinterByName(const WCHAR* name, ACCESS_MASK access) {
  if (!name) return INVALID_HANDLE_VALUE;
  std::u16string bare = WithoutLocalComputer(std::u16string(plat::U16View(name)));
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
  HANDLE h = nullptr;
  if (bare.empty() || !OpenPrinterW(bare.data(), &h, &defaults)) return INVALID_HANDLE_VALUE;
  return h;
}

int IsNetworkPort(HANDLE printer) {
  std::unique_ptr<PrinterInfo2Copy> info = GetPrinterInfo2(printer);
  if (!info || !(*info)->pPortName) return 0;
  const std::u16string_view port = plat::U16View((*info)->pPortName);
  // A prefix test, so "LPT1:" and "USB001" count as local. A port name that matches no prefix
  // counts as network, an empty one included.
  for (std::u16string_view local : {u"LPT", u"COM", u"FILE:", u"USB"})
    if (port.starts_with(local)) return 0;
  return 1;
}

int WriteJobHeaderArea(BYTE* area) {
  static constexpr char kLines[] = "@PJL JOB NAME=\"!JOBNAME\"\r\n@PJL SET GUISTARTJOB=1\r\n";
  // The fit is proved at compile time, terminator included, so the function has no failing path
  // and needs no size from the caller.
  static_assert(sizeof kLines <= 640);
  std::memcpy(area, kLines, sizeof kLines);
  return 1;
}

// Ten characters plus the terminating zero make the 11 bytes.
void WriteJobTrailer(BYTE* area) { std::memcpy(area, "@PJL EOJ\r\n", 11); }

int BuildFaxDefaultDevmode(HANDLE printer, const WCHAR* printer_name, DEVMODEW* d, BYTE* p) {
  if (!d || !p) return 0;
  PublicTemplate(d);
  PrivateTemplate(p);
  std::u16string name(printer_name ? plat::U16View(printer_name) : std::u16string_view());
  // "\\server\Fax,LocalOnly" becomes "Fax,LocalOnly" here and "Fax" in the next step.
  if (std::size_t slash = name.rfind(u'\\'); slash != std::u16string::npos) name.erase(0, slash + 1);
  if (std::size_t local = name.find(u",Local"); local != std::u16string::npos) name.resize(local);
  // At most CCHDEVICENAME units are copied. The template zeroed the array, so a shorter name is
  // already terminated.
  std::copy_n(name.data(), std::min<std::size_t>(name.size(), CCHDEVICENAME), d->dmDeviceName);
  // 64 bytes are the whole 32-unit name array, trailing zeros included.
  SetPrinterDataW(printer, const_cast<LPWSTR>(u"DeviceName"), REG_BINARY, reinterpret_cast<BYTE*>(d->dmDeviceName),
                  64);
  FaxSettingsBlock block(p + kBlockOffset);
  WCHAR driver[32] = {};
  GetPrinterDriverName(printer, driver);
  block.DriverName().Set(plat::U16View(driver));
  block.FaxFolder().Clear();
  HANDLE xpi = OpenXpiFile(printer);
  // From here on both parts hold the templates and the names, but the paper is still the
  // template's, the job header and trailer areas are empty and "TotalRecip" is not reset.
  if (xpi == INVALID_HANDLE_VALUE) return 0;
  if (ApplyModel(printer, xpi, p)) {
    // The user's paper replaces the template's Letter only when the model description could be
    // read.
    d->dmPaperSize = GetDefaultPaperSize();
    LookUpFaxPaperSize(d->dmPaperSize, &d->dmPaperWidth, &d->dmPaperLength);
    Put<std::uint32_t>(p + 1500, 0);
    // The header area takes 640 bytes from 604, so the trailer area begins at 1244.
    WriteJobHeaderArea(p + 604);
    WriteJobTrailer(p + 1244);
  }
  CloseHandle(xpi);
  // Bytes 588 to 613 run from CoverTemplate through Resolution, so the recipient count, send time,
  // file flag and access code all start at zero.
  std::memset(block.data() + 588, 0, 614 - 588);
  std::memset(block.data() + FaxSettingsBlock::kCoverSubject, 0, 40 * 2);
  std::memset(block.data() + FaxSettingsBlock::kCoverShortLine, 0, 20 * 2);
  std::memset(block.data() + 1762, 0, 1792 - 1762);
  DWORD zero = 0;
  SetPrinterDataW(printer, const_cast<LPWSTR>(u"TotalRecip"), REG_BINARY, reinterpret_cast<BYTE*>(&zero), 4);
  return 1;
}

int CheckFaxSignature(const BYTE* p) {
  std::uint32_t s = 0;
  if (p) std::memcpy(&s, p, 4);
  return p && s == kSignature ? 1 : 0;
}

// Failures are collected in `ok` rather than returned at once, so repairs are made even on a
// device mode that is refused. Callers who must keep their input intact pass a copy.
int CheckFaxPublicDevmode(DEVMODEW* d) {
  if (!d) return 0;
  int ok = 1;
  if (d->dmDeviceName[0] == 0) ok = 0;
  if (d->dmSpecVersion != kSpecVersion) ok = 0;
  if ((d->dmDriverVersion >> 8) != 0x0A || (d->dmDriverVersion & 0xFF) < 40 || (d->dmDriverVersion & 0xFF) > 49) ok = 0;
  // Accepts a device mode that counts all 4,088 bytes as public with no extra, and rewrites it as
  // 220 plus 3,868 so that the following size test passes.
  if (d->dmSize == kDevmodeSize && d->dmDriverExtra == 0) {
    d->dmSize = kPublicSize;
    d->dmDriverExtra = kPrivateSize;
  } else if (d->dmSize != kPublicSize) {
    ok = 0;
  }
  if (d->dmDriverExtra != kPrivateSize) ok = 0;
  // With no field bits at all nothing is repaired; the result rests on the tests above.
  if (d->dmFields == 0) return ok;
  // For example, dmCopies 0 with DM_COPIES clear becomes 1 and gains the bit; with the bit already
  // set the 0 stays.
  RepairUnsetField(d, DM_COPIES, d->dmCopies < 1, [&] { d->dmCopies = 1; });
  RepairUnsetField(d, DM_COLLATE, d->dmCollate != 0 && d->dmCollate != 1, [&] { d->dmCollate = 0; });
  RepairUnsetField(d, DM_DEFAULTSOURCE, d->dmDefaultSource < 1, [&] { d->dmDefaultSource = 1025; });
  RepairUnsetField(d, DM_ORIENTATION, d->dmOrientation != 1 && d->dmOrientation != 2, [&] { d->dmOrientation = 1; });
  RepairUnsetField(d, DM_PAPERSIZE, d->dmPaperSize < 1, [&] { d->dmPaperSize = GetDefaultPaperSize(); });
  return ok;
}

// A result of 0 has two meanings: the defaults were built, or the printer could not be read or a
// part was null, and then nothing was written.
int GetPrinterFaxDevmode(HANDLE printer, DEVMODEW* d, BYTE* p) {
  std::unique_ptr<PrinterInfo2Copy> info = GetPrinterInfo2(printer);
  if (!info || !d || !p) return 0;
  const DEVMODEW* dm = (*info)->pDevMode;
  // The extent is tested before dmSize and dmDriverExtra are read. Requiring dmSize to be 220 also
  // fixes where the private part starts for the second copy.
  if (dm && info->Holds(dm, kDevmodeSize) && dm->dmSize == kPublicSize && dm->dmDriverExtra == kPrivateSize) {
    std::memcpy(d, dm, kPublicSize);
    std::memcpy(p, reinterpret_cast<const BYTE*>(dm) + kPublicSize, kPrivateSize);
    return 1;
  }
  BuildFaxDefaultDevmode(printer, (*info)->pPrinterName, d, p);
  return 0;
}

}  // namespace fax
