// The fax driver: its 4,088-byte device mode (the shared public and private layout, with the
// fax settings in the private part's driver block), the paper table, the device capabilities
// and the routines the entry points share.
//
// The device mode is handled as bytes through views (little-endian, any alignment), like the
// printer driver's; the fax settings block starts at device-mode offset 2040.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "drvbase/byteview.h"
#include "win/wingdi.h"
#include "win/compstui.h"
#include "win/winddiui.h"
#include "win/winspool.h"

namespace fax {

inline constexpr std::size_t kPublicSize = 220;
inline constexpr std::size_t kPrivateSize = 3868;
inline constexpr std::size_t kDevmodeSize = kPublicSize + kPrivateSize;
inline constexpr std::size_t kBlockOffset = 1820;  // in the private part
inline constexpr std::uint32_t kSignature = 0xCACA0001u;
inline constexpr WORD kSpecVersion = 0x0401;
inline constexpr WORD kDriverVersion = 2600;
inline constexpr DWORD kDefaultFields = 0xE70F;
inline constexpr DWORD kCapabilityFields = 0xF70F;

// Resource strings of the fax resource library.
inline constexpr UINT kBinName = 1612;

// The fax settings inside the private part's driver block (offsets from the block's start).
class FaxSettingsBlock {
 public:
  explicit FaxSettingsBlock(BYTE* block) : p_(block) {}
  // The block of a whole device mode.
  static FaxSettingsBlock Of(void* devmode) { return FaxSettingsBlock(static_cast<BYTE*>(devmode) + kPublicSize + kBlockOffset); }
  BYTE* data() const { return p_; }
  DRVBASE_TEXT(32, DriverName, 4)
  DRVBASE_TEXT(260, FaxFolder, 68)
  DRVBASE_FIELD(std::uint16_t, CoverTemplate, 588)
  DRVBASE_FIELD(std::uint32_t, RecipientCount, 590)
  DRVBASE_FIELD(std::uint16_t, SendTime, 594)
  DRVBASE_FIELD(std::uint32_t, SendAsFile, 596)
  DRVBASE_TEXT(6, AccessCode, 600)
  DRVBASE_FIELD(std::uint16_t, Resolution, 612)
  DRVBASE_TEXT(41, CoverSubject, 614)
  DRVBASE_TEXT(21, CoverShortLine, 696)
  DRVBASE_TEXT(256, ScheduledTime, 738)
  DRVBASE_TEXT(256, CoverBodyFace, 1250)
  DRVBASE_FIELD(std::uint16_t, FileFormat, 1762)
  static constexpr std::size_t kSectionFlags = 1764;
  static constexpr std::size_t kDeviceInfoCopy = 1807;

 private:
  BYTE* p_;
};

#undef FAX_FIELD
#undef FAX_TEXT

// One row of the paper table: display-name string, paper code, width and length in tenths of
// a millimetre.
struct FaxPaper {
  std::uint16_t name_id;
  std::int16_t code;
  std::int16_t width;
  std::int16_t length;
};
inline constexpr FaxPaper kFaxPaperTable[] = {
    {1011, 1, 2159, 2794},  {1012, 3, 2794, 4318},  {1013, 5, 2159, 3556}, {1014, 6, 1400, 2160},
    {1015, 257, 2570, 3560}, {1016, 9, 2100, 2970}, {1017, 8, 2970, 4200}, {1018, 11, 1480, 2100},
    {1019, 12, 2570, 3640}, {1020, 13, 1820, 2570}, {1021, 14, 2100, 3300}};
inline constexpr int kFaxPaperCount = 11;

// Width and length of the first row with `code`; an unknown code leaves both as they are.
void LookUpFaxPaperSize(std::int16_t code, std::int16_t* width, std::int16_t* length);
// 1 (Letter) for English (United States, Canada) and French (Canada) users, else 9 (A4).
std::int16_t GetDefaultPaperSize();

// Opens a printer, "\\<this computer>\" and ",Local" cut off; INVALID_HANDLE_VALUE on failure.
HANDLE OpenPrinterByName(const WCHAR* name, ACCESS_MASK access);
// 1 when the printer's port does not begin with "LPT", "COM", "FILE:" or "USB" (exact case);
// 0 when it does or the printer cannot be read.
int IsNetworkPort(HANDLE printer);

// Builds the default device mode for the printer into the two parts: 1 done, 0 when the
// model description file cannot be opened (the parts are then filled as far as they got).
int BuildFaxDefaultDevmode(HANDLE printer, const WCHAR* printer_name, DEVMODEW* public_part, BYTE* private_part);
// 1 when the public part is valid (some fields repaired in place), else 0.
int CheckFaxPublicDevmode(DEVMODEW* devmode);
int CheckFaxSignature(const BYTE* private_part);
// The printer's own device mode when it has this driver's sizes (1), else the defaults (0).
int GetPrinterFaxDevmode(HANDLE printer, DEVMODEW* public_part, BYTE* private_part);
// Writes the three header lines into the 640-byte area; 1 when they fit.
int WriteJobHeaderArea(BYTE* area);
void WriteJobTrailer(BYTE* area);

// Printer data values stored at initialisation: 22 margin records (1,188 bytes), the paper
// sizes (72 bytes) and the paper names (90 bytes).
std::vector<BYTE> BuildMarginValue();
std::vector<BYTE> BuildPaperSizesValue();
std::vector<BYTE> BuildPaperNamesValue();
// "DeviceInfo", "Memory" and "FontSubs" with their defaults; 0 when "DeviceInfo" is not written.
int WriteDefaultPrinterData(HANDLE printer);

// The entry points' bodies.
LONG DocumentPropertySheets(PROPSHEETUI_INFO* info, LPARAM param);
LONG DocumentProperties(HANDLE printer, LPWSTR device_name, DEVMODEW* out, DEVMODEW* in, DWORD mode);
BOOL ConvertDevMode(LPWSTR printer_name, DEVMODEW* in, DEVMODEW* out, LONG* size, DWORD mode);
DWORD DeviceCapabilities(HANDLE printer, WORD capability, void* output);
BOOL PrinterEvent(const WCHAR* printer_name, int event);

}  // namespace fax
