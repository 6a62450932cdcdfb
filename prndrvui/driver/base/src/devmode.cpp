// Checks, repairs and helpers of the driver's device mode.
#include "prndriver/devmode.h"

#include <cstdio>

#include "prndriver/devmode_xpi.h"
#include "drvbase/printer_info.h"
#include "plat/unicode.h"
#include "prndriver/utilities.h"
#include "win/winuser.h"

namespace {

// Sums and verifies the private part's bytes, resets colour settings that came from another
// driver, moves cover papers out to a side record and back, and fills small text buffers. Nothing
// is kept between calls; each function works in place on buffers its caller owns. The functions
// that edit the private part leave its checksum stale, so UpdatePrivateChecksum has to follow the
// last edit before ValidatePrivateDevmode can be expected to accept the block.
constexpr char kPjlPrefix[] = "@PJL JOB NAME=\"!JOBNAME\"\r\n@PJL SET GUISTARTJOB=1\r\n";
// 50 characters and the NUL, which WritePjlAreaPrefix copies too; its target needs at least 51
// bytes.
static_assert(sizeof(kPjlPrefix) == 51);

// The three cover entries of the private part: kind, source, paper, length, width.
struct CoverEntry {
  std::size_t kind, source, paper, length, width;
};
constexpr CoverEntry kCoverEntries[3] = {
    {PrivateDevmode::kFrontCoverKind, PrivateDevmode::kFrontCoverSource, PrivateDevmode::kFrontCoverPaper,
     PrivateDevmode::kFrontCoverLength, PrivateDevmode::kFrontCoverWidth},
    {PrivateDevmode::kBackCoverKind, PrivateDevmode::kBackCoverSource, PrivateDevmode::kBackCoverPaper,
     PrivateDevmode::kBackCoverLength, PrivateDevmode::kBackCoverWidth},
    {PrivateDevmode::kInterleaveKind, PrivateDevmode::kInterleaveSource, PrivateDevmode::kInterleavePaper,
     PrivateDevmode::kInterleaveLength, PrivateDevmode::kInterleaveWidth},
};

std::int16_t Get16(const BYTE* p, std::size_t off) { return devmode_detail::Scalar<std::int16_t, const BYTE>(p + off); }
void Set16(BYTE* p, std::size_t off, std::int16_t v) { devmode_detail::Scalar<std::int16_t, BYTE>(p + off) = v; }

// A cover that takes the job's paper: it is on, and comes from the bypass tray, from the
// drawer of the job's paper type, or is an interleave that is duplicated.
bool TakesJobPaper(const BYTE* pd, const CoverEntry& e) {
  std::int16_t kind = Get16(pd, e.kind), source = Get16(pd, e.source);
  return kind != 0 && (source == 265 || source == 259 || kind == 2);
}

}  // namespace

// ---- checksum

std::uint32_t ComputePrivateChecksum(const BYTE* private_part) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < kPrivateDevmodeSize; ++i) sum += private_part[i];
  return sum;
}

void UpdatePrivateChecksum(BYTE* private_part) {
  PrivateDevmode pd(private_part);
  // The sum runs over the checksum field as well, so the old value must be gone before the bytes
  // are added.
  pd.Checksum() = 0;
  pd.Checksum() = ComputePrivateChecksum(private_part);
}

int ValidatePrivateDevmode(HANDLE, const BYTE* private_part) {
  if (!private_part) return 0;
  ConstPrivateDevmode pd(private_part);
  if (pd.Signature() != kPrivateDevmodeSignature) return 0;
  std::uint32_t stored = pd.Checksum();
  // The block is const here, so the field cannot be zeroed first as in UpdatePrivateChecksum. A
  // stored 0x0102 adds 1 + 2 = 3 to this sum, and the loop below takes that 3 off again.
  std::uint32_t sum = ComputePrivateChecksum(private_part);
  // The sum taken with the field as 0: subtract the field's own bytes.
  for (std::size_t i = 0; i < 4; ++i) sum -= private_part[PrivateDevmode::kChecksum + i];
  return stored == sum ? 1 : 0;
}

// ---- adoption of an incoming device mode

void CheckDevmodeDriverName(HANDLE printer, DEVMODEW* dm, BYTE* private_part) {
  if (!dm || !private_part) return;
  PrivateDevmode pd(private_part);
  WCHAR driver[32] = {};
  GetPrinterDriverName(printer, driver);
  std::u16string ours(std::u16string_view(driver).substr(0, 31));
  constexpr DWORD kColourFields = DM_COLOR | DM_ICMMETHOD | DM_ICMINTENT | DM_MEDIATYPE;
  // The stored driver name is not rewritten here, so a second call on the same block takes this
  // branch again.
  if (ours != pd.DriverName().Get()) {
    dm->dmFields |= kColourFields;
    dm->dmICMMethod = 1;
    pd.JobFlags() = pd.JobFlags() & kForeignJobFlagsMask;
    pd.ColourModel() = 0;
    pd.ModelSetting() = 3;
    pd.KitPresetA() = -100;
    pd.KitPresetB() = -100;
    pd.KitOptionWord() = 0;
    pd.PatternBase() = 48;
    return;
  }
  if (dm->dmColor == 1)
    for (std::size_t i = 0; i < 12; ++i) pd.ColourBalance()[i] = 0;
  // Runs after the monochrome test: with dmColor 1 and ColourMode 2 the balance is cleared first,
  // then dmColor becomes 2.
  if (pd.ColourMode() == 2) {
    dm->dmFields |= kColourFields;
    dm->dmColor = 2;
    dm->dmICMMethod = 1;
  }
}

// ---- small helpers

void WritePjlAreaPrefix(BYTE* area) {
  if (area) std::memcpy(area, kPjlPrefix, sizeof(kPjlPrefix));
}

void SaveCoverPapers(BYTE* private_part, BYTE* save_record) {
  if (!private_part || !save_record) return;
  for (std::size_t i = 0; i < 3; ++i) {
    const CoverEntry& e = kCoverEntries[i];
    if (!TakesJobPaper(private_part, e)) continue;
    // Each cover has its own 6-byte slot of paper, length and width, so the record needs 18 bytes;
    // cover 1 lies at 6, 8 and 10. The slot of a skipped cover is not written.
    Set16(save_record, i * 6, Get16(private_part, e.paper));
    Set16(save_record, i * 6 + 2, Get16(private_part, e.length));
    Set16(save_record, i * 6 + 4, Get16(private_part, e.width));
    // Saving twice without a restore between would overwrite the saved paper with this -1.
    Set16(private_part, e.paper, -1);
    Set16(private_part, e.length, 0);
    Set16(private_part, e.width, 0);
  }
}

void RestoreCoverPapers(BYTE* private_part, const BYTE* save_record) {
  if (!private_part || !save_record) return;
  for (std::size_t i = 0; i < 3; ++i) {
    const CoverEntry& e = kCoverEntries[i];
    // Asks the same question as the save, from kind and source, which the save leaves unchanged.
    // If either is edited in between, a slot that was never filled may be copied back, or a
    // cleared cover may stay cleared.
    if (!TakesJobPaper(private_part, e)) continue;
    Set16(private_part, e.paper, Get16(save_record, i * 6));
    Set16(private_part, e.length, Get16(save_record, i * 6 + 2));
    Set16(private_part, e.width, Get16(save_record, i * 6 + 4));
  }
}

void CopyDeviceName(WCHAR* device_name, LPCWSTR printer_name) {
  if (!device_name) return;
  std::memset(device_name, 0, CCHDEVICENAME * sizeof(WCHAR));
  if (!printer_name) return;
  std::u16string_view name(printer_name);
  // The part after the last backslash is taken first, then cut at ",Local":
  // "\\srv\Laser,LocalOnly" gives "Laser".
  std::size_t slash = name.rfind(u'\\');
  if (slash != std::u16string_view::npos) name = name.substr(slash + 1);
  std::size_t local = name.find(u",Local");
  if (local != std::u16string_view::npos) name = name.substr(0, local);
  // A name of CCHDEVICENAME characters or more fills the field with no NUL; shorter ones end in
  // the zeroes set above.
  if (name.size() > CCHDEVICENAME) name = name.substr(0, CCHDEVICENAME);
  std::memcpy(device_name, name.data(), name.size() * sizeof(WCHAR));
}

void AppendDecimal(char* text, std::size_t capacity, int value) {
  if (!text || capacity == 0) return;
  std::size_t used = strnlen(text, capacity);
  if (used >= capacity) return;  // not zero-ended inside its buffer: leave it alone
  char digits[16];
  int n = std::snprintf(digits, sizeof digits, "%d", value);
  // The number goes in whole or not at all, its NUL included: with capacity 8 and "copy=", 12 fits
  // (5 + 2 + 1), while 123 needs 9 and leaves the text as it was.
  if (n < 0 || used + static_cast<std::size_t>(n) + 1 > capacity) return;
  std::memcpy(text + used, digits, static_cast<std::size_t>(n) + 1);
}
