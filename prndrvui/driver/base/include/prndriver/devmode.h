// The driver's device mode: 4,088 bytes, the 220-byte public DEVMODEW followed by the 3,868-byte
// private part. The private part is a fixed format that the rendering kit reads at fixed
// offsets, so it is handled as bytes through a view with one named accessor per field; every
// number is little-endian and may sit at any alignment. Bytes without a name here travel
// unchanged from the factory defaults.
//
//   PrivateDevmode pd(private_bytes);          // a view, owns nothing
//   pd.Signature() = kPrivateDevmodeSignature; // scalar fields read and write like variables
//   pd.DriverName().Set(u"Driver");            // texts are cut to fit and end with a zero
//   std::int16_t p = pd.InsertPage()[3];       // arrays by index
#pragma once

#include <array>
#include <optional>
#include <vector>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "drvbase/byteview.h"
#include "plat/codepage.h"
#include "win/wingdi.h"
#include "win/winnls.h"

class CMediator;

inline constexpr std::size_t kPublicDevmodeSize = 220;
inline constexpr std::size_t kPrivateDevmodeSize = 3868;
inline constexpr std::size_t kDevmodeSize = kPublicDevmodeSize + kPrivateDevmodeSize;  // 4,088
inline constexpr std::size_t kDriverBlockOffset = 1820;  // the last 2,048 bytes of the private part
inline constexpr std::size_t kDriverBlockSize = 2048;
inline constexpr std::size_t kControlSnapshotSize = 300;
inline constexpr std::size_t kCoverSaveSize = 18;  // SaveCoverPapers record: 3 entries of 3 i16

inline constexpr std::uint32_t kPrivateDevmodeSignature = 0xCACA0001u;
inline constexpr WORD kDevmodeDriverVersion = 0x0A2E;  // written; 0x0A28 to 0x0A31 are accepted
inline constexpr std::uint32_t kDefaultJobFlags = 0x62080000u;
inline constexpr std::uint32_t kForeignJobFlagsMask = 0xF7FFFFF4u;

static_assert(sizeof(DEVMODEW) == kPublicDevmodeSize);
static_assert(kDriverBlockOffset + kDriverBlockSize == kPrivateDevmodeSize);

// Declares one field: its offset constant k<Name> and its accessor <Name>().
#define PRNDRIVER_SCALAR(T, Name, Off)          \
  static constexpr std::size_t k##Name = (Off); \
  devmode_detail::Scalar<T, Byte> Name() const { return devmode_detail::Scalar<T, Byte>(p_ + (Off)); }
#define PRNDRIVER_ARRAY(T, N, Name, Off)        \
  static constexpr std::size_t k##Name = (Off); \
  devmode_detail::Array<T, N, Byte> Name() const { return devmode_detail::Array<T, N, Byte>(p_ + (Off)); }
#define PRNDRIVER_TEXT(C, N, Name, Off)         \
  static constexpr std::size_t k##Name = (Off); \
  devmode_detail::Text<C, N, Byte> Name() const { return devmode_detail::Text<C, N, Byte>(p_ + (Off)); }
#define PRNDRIVER_BYTES(N, Name, Off)           \
  static constexpr std::size_t k##Name = (Off); \
  std::span<Byte, N> Name() const { return std::span<Byte, N>(p_ + (Off), N); }

// The 3,868-byte private part. Offsets are from the start of the private part; add 220 for
// the whole device mode. Byte is BYTE for a writable view, const BYTE for a read-only one.
template <typename Byte>
class BasicPrivateDevmode {
 public:
  explicit BasicPrivateDevmode(Byte* private_part) : p_(private_part) {}
  // A writable view reads as a read-only one.
  template <typename Other, typename = std::enable_if_t<std::is_const_v<Byte> && !std::is_const_v<Other>>>
  BasicPrivateDevmode(const BasicPrivateDevmode<Other>& other) : p_(other.data()) {}
  Byte* data() const { return p_; }
  std::span<Byte, kPrivateDevmodeSize> bytes() const {
    return std::span<Byte, kPrivateDevmodeSize>(p_, kPrivateDevmodeSize);
  }
  // The driver block: private offsets 1,820 to 3,867.
  std::span<Byte, kDriverBlockSize> DriverBlock() const {
    return std::span<Byte, kDriverBlockSize>(p_ + kDriverBlockOffset, kDriverBlockSize);
  }

  // ---- kit settings area (0 to 603)
  PRNDRIVER_SCALAR(std::uint32_t, Signature, 0)
  PRNDRIVER_SCALAR(std::uint32_t, DeviceFontCount, 4)
  PRNDRIVER_SCALAR(std::uint32_t, PatternMemory, 8)
  PRNDRIVER_SCALAR(std::uint32_t, PatternMode, 144)
  PRNDRIVER_SCALAR(std::uint32_t, PatternBase, 148)
  PRNDRIVER_SCALAR(std::uint32_t, DefaultPatternSize, 152)
  PRNDRIVER_SCALAR(std::int32_t, Resolution, 160)
  PRNDRIVER_SCALAR(std::int16_t, Rotate180, 164)
  PRNDRIVER_SCALAR(std::int16_t, OutputSizeMode, 168)
  PRNDRIVER_SCALAR(std::int16_t, OutputPaperSize, 170)
  PRNDRIVER_SCALAR(std::int16_t, OutputPaperLength, 172)
  PRNDRIVER_SCALAR(std::int16_t, OutputPaperWidth, 174)
  PRNDRIVER_SCALAR(std::int16_t, BookletMode, 176)
  PRNDRIVER_SCALAR(std::int16_t, DrawBorders, 178)
  PRNDRIVER_SCALAR(std::int32_t, PagesPerSheet, 180)
  PRNDRIVER_SCALAR(std::uint32_t, WatermarkFlags, 192)
  PRNDRIVER_SCALAR(std::int32_t, WatermarkX, 196)
  PRNDRIVER_SCALAR(std::int32_t, WatermarkY, 200)
  PRNDRIVER_SCALAR(std::int16_t, WatermarkFirstPageOnly, 204)
  PRNDRIVER_SCALAR(std::int16_t, WatermarkRenderResolution, 206)
  PRNDRIVER_TEXT(char16_t, 96, WatermarkFile, 208)
  PRNDRIVER_SCALAR(std::uint32_t, WatermarkRenderWidth, 400)
  PRNDRIVER_SCALAR(std::uint32_t, WatermarkRenderHeight, 404)
  PRNDRIVER_SCALAR(std::int16_t, FrontCoverKind, 428)
  PRNDRIVER_SCALAR(std::int16_t, FrontCoverSource, 430)
  PRNDRIVER_SCALAR(std::int16_t, FrontCoverPaper, 432)
  PRNDRIVER_SCALAR(std::int16_t, FrontCoverLength, 434)
  PRNDRIVER_SCALAR(std::int16_t, FrontCoverWidth, 436)
  PRNDRIVER_SCALAR(std::int16_t, PagesPerSheetCopy, 438)
  PRNDRIVER_SCALAR(std::int16_t, CoverBothSides, 440)
  PRNDRIVER_SCALAR(std::int16_t, BackCoverKind, 442)
  PRNDRIVER_SCALAR(std::int16_t, BackCoverSource, 444)
  PRNDRIVER_SCALAR(std::int16_t, BackCoverPaper, 446)
  PRNDRIVER_SCALAR(std::int16_t, BackCoverLength, 448)
  PRNDRIVER_SCALAR(std::int16_t, BackCoverWidth, 450)
  PRNDRIVER_SCALAR(std::int16_t, InterleaveKind, 452)
  PRNDRIVER_SCALAR(std::int16_t, InterleaveSource, 454)
  PRNDRIVER_SCALAR(std::int16_t, InterleavePaper, 456)
  PRNDRIVER_SCALAR(std::int16_t, InterleaveLength, 458)
  PRNDRIVER_SCALAR(std::int16_t, InterleaveWidth, 460)
  PRNDRIVER_SCALAR(std::int16_t, CustomMarginOn, 462)

  // ---- job-header area and maker fields (604 to 1819)
  PRNDRIVER_BYTES(640, JobHeaderArea, 604)
  PRNDRIVER_BYTES(256, JobTrailerArea, 1244)
  PRNDRIVER_SCALAR(std::uint32_t, ColourModel, 1500)
  PRNDRIVER_BYTES(16, JobMedia, 1504)
  PRNDRIVER_BYTES(16, FrontCoverMedia, 1520)
  PRNDRIVER_BYTES(16, BackCoverMedia, 1536)
  PRNDRIVER_BYTES(16, InterleaveMedia, 1552)
  PRNDRIVER_SCALAR(std::int16_t, ModelSetting, 1568)
  PRNDRIVER_ARRAY(std::int16_t, 4, CustomMargins, 1570)
  PRNDRIVER_SCALAR(std::int16_t, OverlayBufferSize, 1578)
  PRNDRIVER_SCALAR(std::int16_t, UseBlackForText, 1582)
  PRNDRIVER_SCALAR(std::int16_t, BackCoverBothSides, 1586)
  PRNDRIVER_SCALAR(std::int16_t, BookletDirection, 1588)
  PRNDRIVER_SCALAR(std::int16_t, FontOptionValue, 1592)
  PRNDRIVER_SCALAR(std::int16_t, KitPresetA, 1594)
  PRNDRIVER_SCALAR(std::int16_t, KitPresetB, 1596)
  PRNDRIVER_SCALAR(std::int16_t, SheetBufferSize, 1602)
  PRNDRIVER_SCALAR(std::uint32_t, JobFlags, 1604)
  PRNDRIVER_SCALAR(std::int16_t, OverlayMode, 1608)
  PRNDRIVER_TEXT(char16_t, 13, OverlayName, 1610)
  PRNDRIVER_ARRAY(std::int16_t, 12, ColourBalance, 1636)
  PRNDRIVER_SCALAR(std::int16_t, KitOptionWord, 1660)
  PRNDRIVER_SCALAR(std::int16_t, InsertPaperKeep, 1664)
  PRNDRIVER_SCALAR(std::int16_t, InterleaveSourceValue, 1668)
  PRNDRIVER_SCALAR(std::uint8_t, ClearedOnApplyByte, 1685)
  PRNDRIVER_SCALAR(std::int16_t, BookletCenterGutter, 1686)
  PRNDRIVER_SCALAR(std::int16_t, BookletOuterGutter, 1688)
  PRNDRIVER_SCALAR(std::int16_t, InsertPaper, 1690)
  PRNDRIVER_SCALAR(std::int16_t, InsertPaperLength, 1692)
  PRNDRIVER_SCALAR(std::int16_t, InsertPaperWidth, 1694)
  PRNDRIVER_SCALAR(std::int16_t, ApplyMark1, 1742)
  PRNDRIVER_SCALAR(std::int16_t, ApplyMark2, 1744)

  // ---- driver block (1820 to 3867)
  PRNDRIVER_TEXT(char16_t, 34, DriverName, 1820)  // at most 31 characters are written
  PRNDRIVER_SCALAR(std::int16_t, WatermarkIndex, 1888)
  PRNDRIVER_SCALAR(std::uint32_t, SheetOrientation, 1900)
  PRNDRIVER_SCALAR(std::uint32_t, Collate, 1904)
  PRNDRIVER_SCALAR(std::uint32_t, Alternation, 1908)
  PRNDRIVER_SCALAR(std::uint32_t, ColourMode, 1912)
  PRNDRIVER_SCALAR(std::uint32_t, StapleCode, 1916)
  PRNDRIVER_SCALAR(std::uint32_t, PunchCode, 1920)
  PRNDRIVER_SCALAR(std::uint32_t, DuplexMode, 1924)
  PRNDRIVER_ARRAY(std::uint32_t, 2, TabManufacturer, 1928)  // index 0 Letter tab, 1 A4 tab
  PRNDRIVER_ARRAY(std::uint32_t, 2, TabUnits, 1936)
  PRNDRIVER_SCALAR(std::uint32_t, PrintMode, 1948)
  PRNDRIVER_TEXT(char16_t, 50, ScheduleTime, 1952)
  PRNDRIVER_TEXT(char16_t, 126, PrivatePassword, 2052)
  PRNDRIVER_TEXT(char16_t, 6, BoxNumber, 2304)
  PRNDRIVER_TEXT(char16_t, 10, BoxPassword, 2316)
  PRNDRIVER_TEXT(char, 68, BoxName, 2336)
  PRNDRIVER_SCALAR(std::int16_t, StoreToBox, 2404)
  PRNDRIVER_SCALAR(std::uint32_t, OutputBin, 2408)
  PRNDRIVER_SCALAR(std::uint32_t, TonerSave, 2412)
  PRNDRIVER_SCALAR(std::uint32_t, SkipBlankPages, 2416)
  // JobSettingsValues: an i16 and three u32.
  PRNDRIVER_SCALAR(std::int16_t, JobSettingsValue1, 2420)
  PRNDRIVER_ARRAY(std::uint32_t, 3, JobSettingsWords, 2424)
  PRNDRIVER_SCALAR(std::int32_t, StaplePosition, 2436)
  PRNDRIVER_SCALAR(std::int32_t, PunchPosition, 2440)
  PRNDRIVER_SCALAR(double, BookletCenterMargin, 2444)
  PRNDRIVER_SCALAR(double, BookletOuterMargin, 2452)
  PRNDRIVER_ARRAY(double, 2, TabImageShift, 2460)
  PRNDRIVER_ARRAY(double, 2, TabExtension, 2476)
  PRNDRIVER_SCALAR(std::uint32_t, OutputFlags, 2504)
  PRNDRIVER_SCALAR(std::uint32_t, FrontCoverStyle, 2508)
  PRNDRIVER_SCALAR(std::uint32_t, BackCoverStyle, 2512)
  PRNDRIVER_SCALAR(std::uint32_t, InterleaveStyle, 2516)
  // PrintJobValues: an i16, two u32 and three i16, each at its natural alignment.
  PRNDRIVER_SCALAR(std::int16_t, PrintJobValue1, 2520)
  PRNDRIVER_ARRAY(std::uint32_t, 2, PrintJobWords, 2524)
  PRNDRIVER_ARRAY(std::int16_t, 3, PrintJobShorts, 2532)
  PRNDRIVER_SCALAR(std::int16_t, BookletUnits, 2538)
  PRNDRIVER_ARRAY(std::int16_t, 50, InsertPage, 2540)
  PRNDRIVER_ARRAY(std::uint8_t, 50, InsertKind, 2640)
  PRNDRIVER_ARRAY(std::int16_t, 50, InsertSource, 2690)
  PRNDRIVER_ARRAY(std::uint8_t, 50, InsertMedia, 2790)
  PRNDRIVER_SCALAR(std::int16_t, PaperSource, 2840)
  PRNDRIVER_SCALAR(std::int16_t, MediaType, 2842)
  PRNDRIVER_TEXT(char16_t, 128, OverlayFile, 2844)
  PRNDRIVER_SCALAR(std::int16_t, CustomMarginUnits, 3100)
  PRNDRIVER_SCALAR(std::int16_t, PrintJobSelection, 3102)
  PRNDRIVER_SCALAR(std::uint32_t, Halftone, 3156)
  PRNDRIVER_SCALAR(std::uint8_t, ImageQualityFlags, 3160)
  // The Twin Color list position (0 to 6; profiles keep it as "Twin Color").
  PRNDRIVER_SCALAR(std::int16_t, TwinColor, 3164)
  PRNDRIVER_SCALAR(std::int16_t, StartPage, 3168)
  PRNDRIVER_SCALAR(std::int16_t, TicketFlag, 3172)
  PRNDRIVER_ARRAY(std::uint8_t, 4, FinishingBytes, 3175)
  PRNDRIVER_SCALAR(std::int16_t, CustomPaperFlag, 3180)
  PRNDRIVER_SCALAR(std::uint32_t, StapleCenter, 3184)
  PRNDRIVER_SCALAR(std::uint32_t, TabSettingA, 3188)
  PRNDRIVER_SCALAR(std::uint32_t, TabSettingB, 3192)
  PRNDRIVER_BYTES(300, ControlSnapshot, 3324)
  PRNDRIVER_SCALAR(std::int16_t, CoverMode, 3652)
  PRNDRIVER_SCALAR(std::uint32_t, Checksum, 3656)

 private:
  Byte* p_;
};

using PrivateDevmode = BasicPrivateDevmode<BYTE>;
using ConstPrivateDevmode = BasicPrivateDevmode<const BYTE>;

// Fields that must end inside the private part.
static_assert(PrivateDevmode::kChecksum + 4 <= kPrivateDevmodeSize);
static_assert(PrivateDevmode::kControlSnapshot + kControlSnapshotSize <= PrivateDevmode::kCoverMode);
static_assert(PrivateDevmode::kWatermarkFile + 96 * 2 == PrivateDevmode::kWatermarkRenderWidth);
static_assert(PrivateDevmode::kJobHeaderArea + 640 == PrivateDevmode::kJobTrailerArea);
static_assert(PrivateDevmode::kDriverName == kDriverBlockOffset);
static_assert(PrivateDevmode::kPrivatePassword + 126 * 2 == PrivateDevmode::kBoxNumber);
static_assert(PrivateDevmode::kBoxName + 68 == PrivateDevmode::kStoreToBox);
static_assert(PrivateDevmode::kOverlayFile + 128 * 2 == PrivateDevmode::kCustomMarginUnits);
static_assert(PrivateDevmode::kPrintJobShorts + 3 * 2 == PrivateDevmode::kBookletUnits);

// A whole 4,088-byte device mode in one aligned buffer, zero-filled.
struct alignas(8) DevmodeBuffer {
  std::array<BYTE, kDevmodeSize> bytes{};

  DEVMODEW* Public() { return reinterpret_cast<DEVMODEW*>(bytes.data()); }
  const DEVMODEW* Public() const { return reinterpret_cast<const DEVMODEW*>(bytes.data()); }
  BYTE* PrivateBytes() { return bytes.data() + kPublicDevmodeSize; }
  const BYTE* PrivateBytes() const { return bytes.data() + kPublicDevmodeSize; }
  PrivateDevmode Private() { return PrivateDevmode(PrivateBytes()); }
  ConstPrivateDevmode Private() const { return ConstPrivateDevmode(PrivateBytes()); }
};
static_assert(sizeof(DevmodeBuffer) == kDevmodeSize);

#undef PRNDRIVER_SCALAR
#undef PRNDRIVER_ARRAY
#undef PRNDRIVER_TEXT
#undef PRNDRIVER_BYTES

// ---- checks, repairs and helpers of the format

// The 32-bit sum of all 3,868 bytes of the private part, each taken unsigned.
std::uint32_t ComputePrivateChecksum(const BYTE* private_part);
// Sets Checksum to 0, sums, stores the sum.
void UpdatePrivateChecksum(BYTE* private_part);

// 1 when Signature is 0xCACA0001 and Checksum equals the sum taken with the Checksum field as
// 0; null is invalid. The printer handle is not used.
int ValidatePrivateDevmode(HANDLE printer, const BYTE* private_part);
// Adapts a valid device mode to this printer: another driver's device mode loses the kit
// settings that driver wrote; this driver's gets its colour fields made consistent.
void CheckDevmodeDriverName(HANDLE printer, DEVMODEW* dm, BYTE* private_part);
// "@PJL JOB NAME=\"!JOBNAME\"\r\n@PJL SET GUISTARTJOB=1\r\n" and a zero at the start of `area`
// (at least 51 bytes).
void WritePjlAreaPrefix(BYTE* area);
// Covers and interleaved sheets that take the job's paper: paper, length and width saved into
// the 18-byte record and cleared (paper -1, sizes 0), or written back from it.
void SaveCoverPapers(BYTE* private_part, BYTE* save_record);
void RestoreCoverPapers(BYTE* private_part, const BYTE* save_record);
// The printer name after its last "\", cut at ",Local", at most 32 characters; the rest of
// the 32-character field is zero-filled (a 32-character name has no terminating zero, as the
// field allows: readers bound it to 32). A null name leaves an empty field.
void CopyDeviceName(WCHAR* device_name, LPCWSTR printer_name);
// Appends "%d" of `value` to the zero-ended ANSI text `text`, which holds at least `capacity`
// bytes; a null text does nothing; an append that does not fit writes nothing.
void AppendDecimal(char* text, std::size_t capacity, int value);

// ---- the factory-default block

inline constexpr std::size_t kDeviceInfoSize = 40;
inline constexpr std::size_t kDeviceConfigSize = 864;

// The records of the mediator's factory-default block (CDriverDefaultValues,
// prnhandlers/driver_defaults.h, fills them): the default device mode (public and private part,
// the private part's last 2,048 bytes being the driver block), the default job-settings record,
// the driver-block work area the handlers' save pass writes, the default DeviceInfo record and
// its device configuration record. The engine reaches them from the block by a cast.
struct DriverDefaultRecords {
  DevmodeBuffer devmode;
  std::array<BYTE, 608> job_settings{};  // a JobSettings record (prndriver/uicontext.h)
  std::array<BYTE, kDriverBlockSize> work_area{};
  std::array<BYTE, kDeviceInfoSize> device_info{};
  std::array<BYTE, kDeviceConfigSize> device_config{};
};
