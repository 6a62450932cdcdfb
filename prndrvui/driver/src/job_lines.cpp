// The job-option, print-quality and print-mode lines of the job header, and the staple and
// punch codes.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "drvbase/job_text.h"
#include "prndriver/job_lines.h"
#include "prndriver/measure.h"
#include "prndriver/printer.h"
#include "prndriver/utilities.h"
#include "prnengine/mediator.h"
#include "prnengine/model.h"
#include "prnengine/state.h"
#include "prnengine/table.h"
#include "prnhandlers/handlers.h"
#include "win/winnls.h"
#include "win/winuser.h"

using jobtext::PrintLine;

namespace {

// Indexed directly by the output bin value, 0 to 5. The bound of 6 in WriteJobOptionLines has to
// change together with this table.
constexpr const char* kOutputBins[] = {"UPPER",           "OPTIONALOUTBIN1", "OPTIONALOUTBIN2",
                                       "OPTIONALOUTBIN3", "OPTIONALOUTBIN4", "OPTIONALOUTBIN5"};
// Print modes count from 1, so the table is read at mode - 1: mode 1 is "NORMAL" and mode 4 is
// "PROOF".
constexpr const char* kPrintModes[] = {"NORMAL", "SCHEDULE", "PRIVATE", "PROOF", "BOX"};
constexpr const char* kScreenTypes[] = {"AUTO", "DETAIL", "SMOOTH"};

constexpr int kPagesPerSheetControl = 18689;
constexpr int kStaplePositionControl = 18691;
constexpr int kPunchPositionControl = 18692;
constexpr std::size_t kOutputOptionOffset = 272;  // of the device configuration record

// With 2, 6 or 8 pages on a sheet, the sheet lies across the page direction: two portrait pages
// side by side fill a landscape sheet.
bool TurnsSheet(int pages_per_sheet) { return pages_per_sheet == 2 || pages_per_sheet == 6 || pages_per_sheet == 8; }

ConstPrivateDevmode PrivateOf(const DEVMODEW* dm) {
  return ConstPrivateDevmode(reinterpret_cast<const BYTE*>(dm) + kPublicDevmodeSize);
}
PrivateDevmode PrivateOf(DEVMODEW* dm) { return PrivateDevmode(reinterpret_cast<BYTE*>(dm) + kPublicDevmodeSize); }
// The private part around a driver block.
PrivateDevmode PrivateOfBlock(BYTE* block) { return PrivateDevmode(block - kDriverBlockOffset); }

// The item states of a control after the rules have run, and whether the item whose value is
// `value` is offered.
bool IsItemOffered(CMediator* mediator, int control_id, int value) {
  // Value 0 is reported as not offered before the rules run; callers treat it as position "none".
  if (!mediator || value == 0) return false;
  CStateStore& store = mediator->GetStateStore();
  // The pages-per-sheet control is adjusted before the asked control, so that the state read below
  // comes after both adjustments.
  store.AdjustState(DecimalText(kPagesPerSheetControl), 0);
  const std::u16string id = DecimalText(control_id);
  store.AdjustState(id, 0);
  CState* state = store.GetState(id);
  CObserver* observer = mediator->FindObserver(id);
  if (!state || !observer || !observer->description) return false;
  const std::u16string& text = state->Value();
  const auto& values = observer->description->values;
  for (std::size_t i = 0; i < values.size(); ++i) {
    std::string digits = jobtext::ToCodePage(values[i].value, CP_ACP, 16);
    char* end = nullptr;
    const long v = std::strtol(digits.c_str(), &end, 10);
    // Values that are not numbers are skipped, and the first value equal to `value` decides.
    if (end == digits.c_str() || v != value) continue;
    const std::size_t at = i + 1;  // after the enable flag
    // The state text is one flag followed by one character per value. For "1012" the first value
    // is not offered, while the second ('1') and third ('2') are. A text too short to reach the
    // value counts as not offered.
    return at < text.size() && (text[at] == u'1' || text[at] == u'2');
  }
  return false;
}

}  // namespace

// Gives hundredths of a millimetre as "%f" text. Units 0 and 2 are converted from inches and
// rounded to a tenth of a millimetre; units 1 are just multiplied by 100. Other units give empty
// text.
std::string TabValueText(double value, std::uint32_t units) {
  double hundredths;
  if (units == 1) {
    hundredths = value * 100.0;
  } else if (units == 0 || units == 2) {
    const double mm = value * 25.4;
    const double whole = std::trunc(mm);
    double tenths = std::trunc((mm - whole) * 10.0);
    // Truncation can lose a tenth to binary rounding. For 0.5 inch, 12.7 mm is held slightly low
    // and gives 6 tenths; the remainder of about 0.1 exceeds 0.05, so it becomes 7 and the result
    // is "1270.000000".
    if (mm - whole - tenths / 10.0 > 0.05) tenths += 1.0;
    hundredths = (whole + tenths / 10.0) * 100.0;
  } else {
    return {};
  }
  char b[64];
  std::snprintf(b, sizeof b, "%f", hundredths);
  return b;
}

bool IsStaplePositionAvailable(int position, CMediator* mediator) {
  return IsItemOffered(mediator, kStaplePositionControl, position);
}

bool IsPunchPositionAvailable(int position, CMediator* mediator) {
  return IsItemOffered(mediator, kPunchPositionControl, position);
}

// Works out both codes from the wanted positions, the sheet direction, the paper and the device
// options, and stores them in the private part. The early returns leave the previous codes in
// place.
void ComputeStaplePunchCodes(DEVMODEW* devmode, BYTE* driver_block, HANDLE printer, CMediator* mediator) {
  if (!devmode || !driver_block) return;
  PrivateDevmode pd = PrivateOfBlock(driver_block);
  if (pd.StaplePosition() == -1) return;
  std::unique_ptr<DeviceInfoBlock> device = LoadDeviceInfo(printer, mediator);
  if (!device) return;
  const int orientation = devmode->dmOrientation;
  // `d` is the direction of the sheet, not of the page: 1 is portrait, 2 is landscape. A portrait
  // page with two pages per sheet gives 2.
  const int d = TurnsSheet(pd.PagesPerSheet()) ? (orientation == 1 ? 2 : 1) : orientation;
  const int paper = GetOutputPaperSize(reinterpret_cast<const BYTE*>(devmode));

  // Position 6 shares the handling of 5, whose code is fixed and needs no table lookup.
  int p = pd.StaplePosition() == 6 ? 5 : pd.StaplePosition();
  unsigned code = 0;
  if (!IsStaplePositionAvailable(p, mediator)) {
    // A position that is not offered becomes 0 and leaves the staple code at 0, so the paper rules
    // for positions 1 and 3 below do not apply to it.
    p = 0;
  } else if (p == 5) {
    code = 0x0400;
  } else {
    CStaplePJLInfo* table =
        mediator && mediator->GetDataLayer() ? mediator->GetDataLayer()->GetStaplePJLInfo() : nullptr;
    if (!table || p < 0 || p >= 10) return;
    const int row = table->FindIndex(paper);
    // Each list in the table is checked for this paper's row before any is indexed, so a shorter
    // list ends the function rather than being read past its end.
    for (const auto& entry : table->rows)
      if (row < 0 || static_cast<std::size_t>(row) >= entry.size()) return;
    const auto& codes = table->rows[d == 1 ? CStaplePJLInfo::kPortraitCodes : CStaplePJLInfo::kLandscapeCodes][row];
    const auto& high = table->rows[d == 1 ? CStaplePJLInfo::kPortraitHigh : CStaplePJLInfo::kLandscapeHigh][row];
    // The code table supplies seven bits and the high table the eighth: a code of 0x05 with a high
    // bit of 1 gives 0x85. `second` forms the upper byte of the result and `first` the lower.
    const unsigned hi = (high.second[p] & 1u) * 128u + (codes.second[p] & 0x7Fu);
    const unsigned lo = (high.first[p] & 1u) * 128u + (codes.first[p] & 0x7Fu);
    code = hi << 8 | lo;
  }

  int a = pd.PunchPosition();
  if (!IsPunchPositionAvailable(a, mediator)) a = 0;
  const bool portrait = d == 1;
  // Punching drops one byte of the staple code, and which byte depends on the sheet direction.
  // With punch position 1 in portrait, 0x0102 becomes 0x0100; with position 2 it becomes 0x0002.
  if (a == 1) code &= portrait ? 0xFF00u : 0x00FFu;
  if (a == 2) code &= portrait ? 0x00FFu : 0xFF00u;

  std::int32_t option = 0;
  // Copied bytewise because the configuration record is a byte buffer and gives no promise of
  // alignment at this offset.
  std::memcpy(&option, device->config.data() + kOutputOptionOffset, sizeof option);
  if (option == 1 && (paper == 1 || paper == 4 || paper == 8)) {
    if (p == 1) code &= portrait ? 0x00FFu : 0xFF00u;
    if (p == 3) code &= portrait ? 0xFF00u : 0x00FFu;
  }
  pd.StapleCode() = code & 0xFFFFu;

  // A punch position above 2 that is offered has no entry in these tables, so the stored punch
  // code stays as it was.
  if (a == 0 || a == 1 || a == 2) {
    static constexpr unsigned kLandscapePunch[] = {0, 1, 4};
    static constexpr unsigned kPortraitPunch[] = {0, 2, 1};
    pd.PunchCode() = d == 2 ? kLandscapePunch[a] : kPortraitPunch[a];
  }
}

// Also updates the devmode: the sheet orientation and both finishing codes are stored in the
// private part while the lines are written.
int WriteJobOptionLines(std::string& text, DEVMODEW* devmode, HANDLE printer, CMediator* mediator) {
  if (!devmode || !printer || !mediator) return 0;
  PrivateDevmode pd = PrivateOf(devmode);
  pd.SheetOrientation() = devmode->dmOrientation == 2 ? 1u : 0u;
  PrintLine(text, "ORIENTATION", pd.SheetOrientation().get());
  // Has to run before the STAPLING and HOLEPUNCH lines, which read the codes it stores.
  ComputeStaplePunchCodes(devmode, pd.DriverBlock().data(), printer, mediator);
  PrintLine(text, "COLLATE", pd.Collate().get());
  PrintLine(text, "ALTERNATION", pd.Alternation().get());
  // A stored -1 is written as 0; other values go out as unsigned numbers.
  auto code = [](std::uint32_t v) { return static_cast<std::int32_t>(v) == -1 ? 0LL : static_cast<long long>(v); };
  PrintLine(text, "STAPLING", code(pd.StapleCode()));
  PrintLine(text, "HOLEPUNCH", code(pd.PunchCode()));

  int sheet = devmode->dmOrientation;
  if (TurnsSheet(pd.PagesPerSheet())) {
    const bool was_portrait = pd.SheetOrientation() == 0;
    // Flipped after the ORIENTATION line has been written, so that line gives the page direction
    // and SHEETORIENTATION gives the sheet's.
    pd.SheetOrientation() = was_portrait ? 1u : 0u;
    sheet = was_portrait ? 2 : 1;
  }
  int duplex = 0;
  const std::uint32_t mode = pd.DuplexMode();
  // The two duplex modes swap their number with the sheet direction. Mode 1 gives 1 on a portrait
  // sheet and 2 on a landscape one; mode 2 does the reverse.
  if (mode == 1 && (sheet == 1 || sheet == 2)) duplex = sheet == 1 ? 1 : 2;
  if (mode == 2 && (sheet == 1 || sheet == 2)) duplex = sheet == 1 ? 2 : 1;
  // A booklet overrides whatever the duplex mode gave.
  if (pd.BookletMode() != 0) duplex = 2;
  PrintLine(text, "DUPLEX", duplex);
  PrintLine(text, "SHEETORIENTATION", pd.SheetOrientation().get());

  // A bin, toner or blank-page value outside its table has no line.
  if (pd.OutputBin() < 6) jobtext::Line(text, "@PJL SET OUTBIN=", kOutputBins[pd.OutputBin()]);

  std::uint16_t media = 0;
  std::memcpy(&media, pd.JobMedia().data(), sizeof media);
  if (media == 13) {
    // The tab settings are kept in two sets. Two paper values pick their set directly; for other
    // papers the user's language decides, with 0 for inch languages.
    int tab;
    if (pd.OutputPaperSize() == 266) {
      tab = 0;
    } else if (pd.OutputPaperSize() == 267) {
      tab = 1;
    } else {
      tab = IsInchLanguage(::GetUserDefaultLangID()) ? 0 : 1;
    }
    PrintLine(text, "TABMANUFACTURER", code(pd.TabManufacturer()[tab]));
    PrintLine(text, "TABIMAGESHIFT", TabValueText(pd.TabImageShift()[tab], pd.TabUnits()[tab]));
    PrintLine(text, "TABEXTENSION", TabValueText(pd.TabExtension()[tab], pd.TabUnits()[tab]));
    PrintLine(text, "TABPAPERSOURCE", "BYPASS");
  }
  if (pd.TonerSave() < 2) PrintLine(text, "TONERSAVE", pd.TonerSave() ? "1" : "0");
  if (pd.SkipBlankPages() < 2) PrintLine(text, "WHITEPAPER", pd.SkipBlankPages() ? "1" : "0");
  if (pd.JobFlags() & 0x200u) PrintLine(text, "DATAPROTO", "TBCP");
  return 1;
}

int WritePrintQualityLines(std::string& text, DEVMODEW* devmode, HANDLE, CMediator*) {
  if (!devmode) return 0;
  ConstPrivateDevmode pd = PrivateOf(static_cast<const DEVMODEW*>(devmode));
  PrintLine(text, "DOCUMENTTYPE", "NORMAL");
  // A halftone value outside the table still gets its line, with an empty value, unlike the output
  // bin, whose line is left out.
  PrintLine(text, "SCREENTYPE", pd.Halftone() < 3 ? kScreenTypes[pd.Halftone()] : "");
  PrintLine(text, "THINLINELIMIT", (pd.ImageQualityFlags() & 2) ? "1" : "0");
  PrintLine(text, "SMOOTHING", (pd.ImageQualityFlags() & 8) ? "1" : "0");
  return 1;
}

// A return of 0 makes WriteAccountingLines give up the header. That happens when a dialog does not
// succeed or when text with control characters is refused.
int WritePrintModeLines(std::string& text, UIContext* context, BYTE* driver_block, HMODULE resources,
                        int user_accounts) {
  if (!context || !driver_block || !resources) return 0;
  PrivateDevmode pd = PrivateOfBlock(driver_block);
  const std::uint32_t mode = pd.PrintMode();
  switch (mode) {
    case 1:
    case 4: PrintLine(text, "PRINTMODE", kPrintModes[mode - 1]); return 1;
    case 2:
      PrintLine(text, "PRINTMODE", "SCHEDULE");
      PrintLine(text, "SCHEDULETIME", PjlSafeText(jobtext::ToCodePage(pd.ScheduleTime().Get(), CP_ACP, 99)));
      return 1;
    case 3: {
      std::u16string password = pd.PrivatePassword().Get();
      if (HasControlCharacter(password)) return 0;
      std::string ansi = jobtext::ToCodePage(password, CP_ACP, 125);
      // The dialog is shown when accounts are not in force and no password is stored. The password
      // is then read again from the private part, so `context` and `driver_block` must belong to
      // the same devmode.
      if (user_accounts == 0 && ansi.empty()) {
        if (!CPrnJobIH::RunPrivatePasswordDialog(context, resources)) return 0;
        password = pd.PrivatePassword().Get();
        if (HasControlCharacter(password)) return 0;
        ansi = jobtext::ToCodePage(password, CP_ACP, 63);
      }
      PrintLine(text, "PRINTMODE", "PRIVATE");
      PrintLine(text, "PRIVPRINT", ansi);
      // Overwrites the local copies of the password before their memory is given back.
      std::fill(password.begin(), password.end(), u'\0');
      std::fill(ansi.begin(), ansi.end(), '\0');
      return 1;
    }
    case 5:
      // The dialog runs first because WriteBoxJobLines reads the box number, name and password
      // from the driver block afterwards.
      if (!CPrnJobIH::RunStoreToBoxDialog(context, resources)) return 0;
      return WriteBoxJobLines(text, driver_block);
    // An unknown mode writes no PRINTMODE line but still counts as success.
    default: return 1;
  }
}

int WriteBoxJobLines(std::string& text, const BYTE* driver_block) {
  if (!driver_block) return 0;
  ConstPrivateDevmode pd(driver_block - kDriverBlockOffset);
  const std::u16string number = pd.BoxNumber().Get();
  const std::u16string password = pd.BoxPassword().Get();
  // Checked before anything is appended, so a refusal leaves `text` unchanged. The box name is not
  // tested here because it goes through PjlSafeText instead.
  if (HasControlCharacter(number) || HasControlCharacter(password)) return 0;
  const std::string box = jobtext::ToCodePage(number, CP_ACP, 5);
  PrintLine(text, "PRINTMODE", "BOX");
  text.append("@PJL COMMENT KOVD BOX BOX=1\r\n");
  jobtext::Line(text, "@PJL COMMENT KOVD BOX BOXNO=", box);
  jobtext::Line(text, "@PJL COMMENT KOVD BOX BOXNAME=", PjlSafeText(pd.BoxName().Get()));
  // The comparison is with the exact text "000", which gets no password line. A number such as
  // "001" does get one, even if the password is empty.
  if (box != "000")
    jobtext::Line(text, "@PJL COMMENT KOVD BOX BOXPASSWORD=", jobtext::ToCodePage(password, CP_ACP, 9));
  return 1;
}
