// The apply of the driver's sheets: the order of its steps, the department-code file, the
// staple word and punch code, the seal of the private part and the report to the service.
#include "prndriver/apply.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "plat/filestream.h"
#include "plat/unicode.h"
#include "prndriver/devcaps.h"
#include "prndriver/devmode.h"
#include "prndriver/job_lines.h"
#include "prndriver/pages.h"
#include "prndriver/uicontext.h"
#include "prndriver/utilities.h"
#include "prnengine/mediator.h"
#include "prnengine/model.h"
#include "prnengine/observers.h"
#include "prnengine/table.h"
#include "prnhandlers/handlers.h"
#include "prnhandlers/preview_hooks.h"
#include "prndriver/mediator_services.h"
#include "win/compstui.h"
#include "win/dpapi.h"
#include "win/errhandlingapi.h"
#include "win/fileapi.h"
#include "win/handleapi.h"
#include "win/memoryapi.h"
#include "win/winuser.h"

namespace {

constexpr int kPortrait = 2120, kPagesPerSheet = 18689, kStaple = 2126, kStaplePosition = 18691;
constexpr int kPrintPaperSize = 18050, kOriginalPaperSize = 18047, kHolePunch = 2127, kPunchPosition = 18692;
constexpr int kPrintJob = 18693;
constexpr int kScheduledMode = 2, kPrivateMode = 3, kProofMode = 4, kOverlayMode = 9;
constexpr UINT kDepartmentCodeText = 4378, kErrorCaption = 4377, kDepartmentCodeLabel = 4286;
constexpr std::size_t kOutputOptionOffset = 272;

CInterfaceHandler* HandlerOf(UIContext* c, int page_id) {
  return c && c->Mediator ? c->Mediator->GetInterfaceHandler(page_id) : nullptr;
}

std::u16string StateText(CMediator* m, int id) {
  CState* s = m ? m->GetState(DecimalText(id)) : nullptr;
  return s ? s->GetValue() : std::u16string();
}

// The 1-based position of the first item marked selected ("2") in the control's state, among
// as many items as its description has values; 0 when none is.
int SelectedPosition(CMediator* m, int id) {
  CObserver* o = m ? m->FindObserver(DecimalText(id)) : nullptr;
  if (!o || !o->description) return 0;
  const std::u16string text = StateText(m, id);
  const std::size_t n = o->description->values.size();
  for (std::size_t i = 0; i < n && i + 1 < text.size(); ++i)
    if (text[i + 1] == u'2') return static_cast<int>(i) + 1;
  return 0;
}

// The paper code of the item selected in a paper-size combo box; 0 when none is.
int SelectedPaperCode(CMediator* m, int id) {
  const int position = SelectedPosition(m, id);
  return position ? PaperCodeOfItem(m->FindObserver(DecimalText(id)), position - 1) : 0;
}

// O: 1 portrait, 0 landscape; several pages per sheet turn the sheet.
bool IsPortraitSheet(UIContext* c) {
  CInterfaceHandler* basic = HandlerOf(c, 101);
  bool portrait = basic && basic->GetRadioCheck(kPortrait) == 1;
  if (CInterfaceHandler* finishing = HandlerOf(c, 153)) {
    const int per_sheet = finishing->GetComboValue(kPagesPerSheet);
    if (per_sheet == 2 || per_sheet == 6 || per_sheet == 8) portrait = !portrait;
  }
  return portrait;
}

int PunchPosition(CMediator* m) { return StateText(m, kHolePunch) == u"E1" ? SelectedPosition(m, kPunchPosition) : 0; }

std::int32_t OutputOptionCode(const UIContext* c) { return ConfigValue(c, kOutputOptionOffset); }

// The staple table: per orientation and position 1 to 8, the low and high byte's value and flag.
struct StapleCell {
  std::uint8_t low, low_flag, high, high_flag;
};
constexpr StapleCell kPortraitCells[8] = {{1, 0, 3, 0}, {0, 0, 2, 0}, {3, 1, 1, 0}, {2, 0, 0, 0},
                                          {2, 1, 0, 0}, {3, 0, 1, 1}, {0, 0, 2, 1}, {1, 1, 3, 1}};
constexpr StapleCell kLandscapeCells[8] = {{3, 0, 1, 1}, {2, 0, 0, 0}, {1, 0, 3, 0}, {0, 0, 2, 1},
                                           {0, 0, 2, 0}, {1, 1, 3, 1}, {2, 1, 0, 0}, {3, 1, 1, 0}};
constexpr int k16K = 18;

bool HasLowByte(int paper) { return paper == 1 || paper == 4 || paper == 8 || paper == k16K; }
bool HasHighByte(int paper) {
  for (int p : {4, 13, 14, 15, 16, 19, 20})
    if (p == paper) return false;
  return true;
}

bool ReadWholeWindowText(HWND window, WCHAR* text, int size) {
  if (!window || !IsWindow(window)) return false;
  GetWindowTextW(window, text, size);
  return true;
}

}  // namespace

std::uint16_t StapleWord(bool portrait, int position, int paper, int punch, int output_option, bool fixed_corner) {
  unsigned word = 0;
  if (fixed_corner) {
    word = 0x0400;
  } else if (position >= 1 && position <= 8 && paper >= 0 && paper <= 20) {
    StapleCell cell = (portrait ? kPortraitCells : kLandscapeCells)[position - 1];
    if (paper == k16K && portrait && position == 2) cell.high = 0;
    if (paper == k16K && !portrait && position == 4) cell.high = cell.high_flag = 0;
    if (HasLowByte(paper)) word |= cell.low | (cell.low_flag ? 0x80u : 0u);
    if (HasHighByte(paper)) word |= (cell.high | (cell.high_flag ? 0x80u : 0u)) << 8;
  }
  // A punch takes the byte of its edge; so does the output option 1 for A4, B5 and Letter.
  if (punch == 1) word &= portrait ? 0xFF00u : 0x00FFu;
  if (punch == 2) word &= portrait ? 0x00FFu : 0xFF00u;
  if (output_option == 1 && (paper == 8 || paper == 1 || paper == 4)) {
    if (position == 1) word &= portrait ? 0x00FFu : 0xFF00u;
    if (position == 3) word &= portrait ? 0xFF00u : 0x00FFu;
  }
  return static_cast<std::uint16_t>(word);
}

void ComputeStapleWord(UIContext* c) {
  if (!c || !c->PrivateDevmode) return;
  CMediator* m = c->Mediator;
  const int a = StateText(m, kStaple) == u"E1" ? SelectedPosition(m, kStaplePosition) : 0;
  int paper = 0;
  const std::u16string print_paper = StateText(m, kPrintPaperSize);
  if (!print_paper.empty())
    paper = print_paper.rfind(u"E2", 0) == 0 ? SelectedPaperCode(m, kOriginalPaperSize)
                                             : SelectedPaperCode(m, kPrintPaperSize);
  const bool fixed_corner = c->JobSettings && c->JobSettings->StaplePosition == 5;
  const std::uint16_t word =
      StapleWord(IsPortraitSheet(c), a, paper, PunchPosition(m), OutputOptionCode(c), fixed_corner);
  if (c->JobSettings) c->JobSettings->StapleCode = word;
  PrivateDevmode(c->PrivateDevmode).StapleCode() = word;
}

void ComputePunchCode(UIContext* c) {
  if (!c || !c->PrivateDevmode) return;
  const bool portrait = IsPortraitSheet(c);
  const int p = PunchPosition(c->Mediator);
  static constexpr std::uint32_t kPortraitPunch[3] = {0, 2, 1}, kLandscapePunch[3] = {0, 1, 4};
  if (p >= 0 && p <= 2 && c->JobSettings) c->JobSettings->PunchCode = (portrait ? kPortraitPunch : kLandscapePunch)[p];
  if (c->JobSettings) PrivateDevmode(c->PrivateDevmode).PunchCode() = c->JobSettings->PunchCode;
}

int PaperCodeOfStringId(int id) {
  static constexpr std::array<std::array<int, 2>, 20> kCodes = {
      {{4001, 8},  {4002, 6},  {4003, 7},  {4004, 9},  {4005, 10}, {4006, 1},  {4007, 0},
       {4008, 15}, {4010, 13}, {4011, 3},  {4012, 4},  {4013, 5},  {4014, 11}, {4015, 12},
       {4016, 14}, {4017, 17}, {4018, 18}, {4021, 19}, {4022, 20}, {4025, 16}}};
  for (const auto& e : kCodes)
    if (e[0] == id) return e[1];
  return 2;
}

int PaperCodeOfItem(CObserver* o, int index) {
  auto* combo = dynamic_cast<COComboBase*>(o);
  if (!combo || !combo->combo_window || !IsWindow(combo->combo_window) || !combo->description) return index;
  // The combo's item data is the paper name's string id: the label of the item's value. It is
  // read from the description, so an item the box leaves out cannot shift the others.
  const auto& values = combo->description->values;
  if (index < 0 || static_cast<std::size_t>(index) >= values.size()) return 2;
  return PaperCodeOfStringId(ParseDecimal(values[static_cast<std::size_t>(index)].label));
}

LONG_PTR ReportPageResult(UIContext* c, int page_index) {
  if (!c || page_index < 0 || page_index >= kPageCount || !c->ComPropSheetFunction) return 0;
  auto report = reinterpret_cast<PFNCOMPROPSHEET>(c->ComPropSheetFunction);
  return report(c->ComPropSheet, CPSFUNC_SET_RESULT,
                reinterpret_cast<LPARAM>(c->PageHandles[static_cast<std::size_t>(page_index)]), CPSUI_OK);
}

void FinishDevmodeApply(UIContext* c, int page_index) {
  ComputeStapleWord(c);
  ComputePunchCode(c);
  PrivateDevmode pd(c->PrivateDevmode);
  for (auto media : {pd.JobMedia(), pd.FrontCoverMedia(), pd.BackCoverMedia(), pd.InterleaveMedia()})
    media[media.size() - 1] = 0;
  pd.ClearedOnApplyByte() = 0;
  pd.ApplyMark2() = 1;
  pd.ApplyMark1() = 1;
  pd.Checksum() = 0;
  pd.Checksum() = ComputePrivateChecksum(c->PrivateDevmode);
  ReportPageResult(c, page_index);
}

int WriteDepartmentCodeFile(UIContext* c, std::u16string_view code) {
  if (!c) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return WriteDepartmentCodeFile(c->Printer, code);
}

int WriteDepartmentCodeFile(HANDLE printer, std::u16string_view code) {
  WCHAR folder[260] = {};
  // The user is told the reason: each early failure sets its own.
  if (!GetUserWorkFolder(folder, printer)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return 0;
  }
  const std::u16string path = std::u16string(plat::U16View(folder)) + u"\\" + kDepartmentCodeFileName;
  if (path.size() > 259) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return 0;
  }
  std::array<BYTE, kDepartmentCodeBytes> plain{};
  std::memcpy(plain.data(), code.data(), std::min<std::size_t>(code.size(), 259) * sizeof(char16_t));
  DATA_BLOB in{static_cast<DWORD>(plain.size()), plain.data()};
  DATA_BLOB out{};
  const BOOL protected_ok = CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, 0, &out);
  explicit_bzero(plain.data(), plain.size());
  // The new code goes to a file of its own first and then replaces the old one, so a job
  // never reads a half-written file; when it cannot be written the old code is removed rather
  // than left for jobs to send.
  bool written = false;
  if (protected_ok) {
    written = plat::ReplaceWholeFile(path, std::string_view(reinterpret_cast<const char*>(out.pbData), out.cbData));
    LocalFree(out.pbData);
  }
  if (!written) {
    const DWORD error = GetLastError();
    DeleteFileW(path.c_str());
    SetLastError(error);  // what the caller tells the user
  }
  return written ? 1 : 0;
}

int AcceptDepartmentCodeOf(UIContext* c) {
  CInterfaceHandler* others = HandlerOf(c, 149);
  if (!c) return 0;
  const std::u16string code = others ? others->GetEditText(kDepartmentCodeControl) : std::u16string();
  // What the job accepts (empty or five digits), and never the code of no department.
  return IsWellFormedDepartmentCode(code) && code != u"00000" ? 1 : 0;
}

void ApplyConfigurationTab(UIContext* c) {
  BuildMediaReadyList(c->Mediator, c->Printer, nullptr, c->PrinterName);
  PublishPagesPerMinute(c);
  c->PageApplied[7] = 1;
  ReportPageResult(c, 7);
}

namespace {

// Step 3 of the document apply: the print mode's prompts. 1 to go on clearing the password,
// 0 to keep it, 28 when a prompt was cancelled.
int CheckPrintMode(UIContext* c) {
  auto* job = dynamic_cast<CPrnJobIH*>(HandlerOf(c, 102));
  if (!job) return 0;
  switch (job->GetComboValue(kPrintJob)) {
    case kScheduledMode:
      if (!c->ScheduleChosen) job->PickScheduleTime();
      return c->ScheduleChosen ? 1 : kApplyPromptCancelled;
    case kProofMode: return 1;
    case kOverlayMode: {
      if (!c->OverlayNameChosen) {
        preview_hooks::PromptNewOverlay(c);
        return c->OverlayNameChosen ? 1 : kApplyPromptCancelled;
      }
      WCHAR path[260] = {};
      if (preview_hooks::FindOverlayFile(c, c->OverlayDisplayName, path) && preview_hooks::PrepareOverlayJob(c, path))
        return 1;
      preview_hooks::DeleteOverlay(c, c->OverlayDisplayName);
      c->OverlayNameChosen = 0;
      preview_hooks::PromptNewOverlay(c);
      return c->OverlayNameChosen ? 1 : kApplyPromptCancelled;
    }
    case kPrivateMode: return 0;
    default: return 1;
  }
}

void CopyBlackAndWhiteSettings(UIContext* c) {
  PrivateDevmode pd(c->PrivateDevmode);
  if (PageTabOf(c, 4)) pd.PrintJobSelection() = 0;
  pd.Halftone() = static_cast<std::uint32_t>(c->BwHalfTone);
  std::uint8_t flags = pd.ImageQualityFlags() & ~7u;
  if (c->BwUseBlack == 1) flags |= 1;
  if (c->BwDistinguishThinLines == 1) flags |= 2;
  if (c->BwSmoothing == 1) flags |= 4;
  pd.ImageQualityFlags() = flags;
}

// The code typed could not be stored, so jobs go without one (the old file is gone): the user
// is told why before the rest of the settings are applied.
void ReportDepartmentCodeNotStored(UIContext* c, HWND owner, DWORD error) {
  WCHAR label[256] = {}, caption[256] = {}, reason[256] = {};
  c->LoadString(kDepartmentCodeLabel, label, 256);
  c->LoadString(kErrorCaption, caption, 256);
  if (!FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, reason, 256,
                      nullptr))
    reason[0] = 0;
  std::u16string text(plat::U16View(label));
  if (!text.empty() && reason[0]) text += u' ';
  text += plat::U16View(reason);
  while (!text.empty() && (text.back() == u'\n' || text.back() == u'\r')) text.pop_back();
  MessageBoxW(owner, text.c_str(), caption, MB_ICONWARNING);
}

int ApplyDocument(UIContext* c, CPageTab** focus_dialog, HWND* focus_control) {
  const int mode = CheckPrintMode(c);
  if (mode == kApplyPromptCancelled) return mode;
  if (mode == 1) PrivateDevmode(c->PrivateDevmode).PrivatePassword().Clear();
  HWND others = c->TabWindows[5];
  if (!OthersTabAcceptsDepartmentCode(c)) {
    WCHAR text[256] = {}, caption[256] = {};
    c->LoadString(kDepartmentCodeText, text, 256);
    c->LoadString(kErrorCaption, caption, 256);
    MessageBoxW(others, text, caption, MB_ICONWARNING);
    *focus_dialog = PageTabOf(c, 5);
    *focus_control = others ? GetDlgItem(others, kDepartmentCodeControl) : nullptr;
    return kApplyDepartmentCodeRefused;
  }
  // Without the edit box no code was shown, so the stored one stays.
  WCHAR code[260] = {};
  if (ReadWholeWindowText(others ? GetDlgItem(others, kDepartmentCodeControl) : nullptr, code, 260) &&
      !WriteDepartmentCodeFile(c, plat::U16View(code)))
    ReportDepartmentCodeNotStored(c, others, GetLastError());
  explicit_bzero(code, sizeof code);
  if (c->TabCreated[3] && !ApplyEffectTab(c)) return kApplyEffectRefused;
  if (c->TabCreated[4]) CopyBlackAndWhiteSettings(c);
  ResetDevmodeStateSnapshot(c);
  FinishDevmodeApply(c, 0);
  return kApplyAccepted;
}

}  // namespace

int ApplyContext(UIContext* c, CPageTab** focus_dialog, HWND* focus_control) {
  if (!c || !c->PrivateDevmode) return kApplyAccepted;
  int result;
  if (c->ApplyPending != 1) {
    if (c->LastApplyResult == kApplyPromptCancelled) return kApplyPromptCancelled;
    result = c->LastApplyResult;
  } else if (c->IsDeviceSheet) {
    ResetDevmodeStateSnapshot(c);
    if (c->TabCreated[6]) ApplyFontsTab(c);
    if (c->TabCreated[7]) ApplyConfigurationTab(c);
    result = kApplyAccepted;
  } else {
    result = ApplyDocument(c, focus_dialog, focus_control);
    if (result == kApplyPromptCancelled) return result;  // the next OK asks again
  }
  c->ApplyPending = 0;
  return result;
}
