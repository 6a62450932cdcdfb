// The Basic tab. Its controls are observed controls of page 101; the tab adds the typing
// rules of its two number edits, their scroll bars, the paper-path pane's parameters, the
// start-up check of the paper source and the dialogs it opens.
#include "prnpages/basic_tab.h"
#include "prnpages/testing/paper_path.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "basic_engine.h"
#include "plat/unicode.h"
#include "prndriver/devmode.h"
#include "prndriver/uicontext.h"
#include "prnpages/job_options.h"
#include "prnhandlers/preview_hooks.h"
#include "window_text.h"

namespace {

constexpr int kManualScale = 18048, kPrintPaper = 18050, kPaperSource = 18051, kPaperType = 18052;
constexpr int kScaleScroll = 18427, kCopiesScroll = 18429, kOrientationLabel = 18159, kPortrait = 2120;
constexpr int kRestoreDefaults = 1004, kGraphics = 18180;
constexpr UINT kOrientationString = 4067, kAutoString = 4029, kBypassTrayString = 5047;
constexpr int kMaxTypedDigits = 3;

// The trays of the device configuration a source text names: its paper size and media type.
struct Tray {
  UINT text;
  std::size_t paper_offset, media_offset;
};
constexpr Tray kTrays[] = {{4030, 284, 312}, {4031, 292, 320}, {4033, 296, 324}, {4034, 300, 328}, {4032, 304, 332}};

// Device paper codes that stand for another print paper size value.
constexpr struct { int device_code, paper; } kPaperAliases[] = {{4, 3}, {270, 1}, {271, 9}, {272, 13}, {273, 264}};

// Guards g_link, which RegisterPaperPathLink replaces and SendPaperPathAndOrientation copies.
std::mutex g_link_lock;
PaperPathLink g_link;

void ClearBoxOfJob(UIContext* c) {
  if (JobSettings* job = c->JobSettings.get()) {
    std::fill(std::begin(job->BoxNumber), std::end(job->BoxNumber), u'\0');
    // explicit_bzero, because the compiler may drop an ordinary fill of memory it sees no later
    // read of.
    explicit_bzero(job->BoxPassword, sizeof job->BoxPassword);
    std::fill(std::begin(job->BoxName), std::end(job->BoxName), '\0');
  }
}

void ShowPublicBox(UIContext* c) {
  // Cleared before loading, so no tail of a longer earlier name stays behind the new text.
  std::fill(std::begin(c->BoxNameText), std::end(c->BoxNameText), u'\0');
  c->LoadString(kPublicBoxString, c->BoxNameText, 256);
}

}  // namespace

void RegisterPaperPathLink(PaperPathLink link) {
  std::lock_guard<std::mutex> lock(g_link_lock);
  g_link = link;
}

BEGIN_MESSAGE_MAP(CPdBasicTab, CPageFrameTab)
ON_WM_VSCROLL()
END_MESSAGE_MAP()

CPdBasicTab::~CPdBasicTab() {
  // The pointer is cleared only while it still names this tab; another tab may have registered
  // itself since.
  if (UIContext* c = Context(); c && c->Dialogs.Basic == this) c->Dialogs.Basic = nullptr;
}

void CPdBasicTab::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  // A template without one of them leaves its member unbound.
  if (::GetDlgItem(GetSafeHwnd(), kScaleScroll)) DDX_Control(dx, kScaleScroll, scale_scroll_);
  if (::GetDlgItem(GetSafeHwnd(), kCopiesScroll)) DDX_Control(dx, kCopiesScroll, copies_scroll_);
  if (::GetDlgItem(GetSafeHwnd(), kGraphics)) DDX_Control(dx, kGraphics, graphics_button_);
}

// The order matters: the context learns of this tab and the last accepted numbers are read before
// the base class sets up the controls. The scale, the box text and the paper source check follow,
// as they work on the page once it is set up.
BOOL CPdBasicTab::OnInitDialog() {
  UIContext* c = GetDlgUIContext(GetSafeHwnd());
  if (!c) return FALSE;
  c->Dialogs.Basic = this;
  InitLastAcceptedNumbers();
  if (!CPageFrameTab::OnInitDialog()) return FALSE;
  HWND tab = GetSafeHwnd();
  // -1 stands for no private device mode and matches neither size mode below, so the scale is then
  // left alone.
  const int scaling = c->PrivateDevmode ? PrivateDevmode(c->PrivateDevmode).OutputSizeMode() : -1;
  if ((scaling == 0 || scaling == 1) && basic_tab::HasBasicHandler(c))
    SetNumberEditState(kScaleEdit, basic_tab::FitToPageScale(c), false);
  c->SetDlgItemTextFromId(tab, kOrientationString, kOrientationLabel);

  // The box and the time the preview summary shows.
  if (basic_tab::ComboValue(c, kPrintModeControl) != 5) {
    ClearBoxOfJob(c);
    ShowPublicBox(c);
  } else if (!c->DeviceInfo || c->DeviceInfo->info.SnmpEnabled == 0 || !PrintJobPanel() || !LookUpSelectedBox(c)) {
    ShowPublicBox(c);
  }
  if (PrintJobPanel()) {
    // Only the display text is kept; the stamp is a local buffer the call needs and is dropped.
    WCHAR stamp[256] = {};
    CallGetCurrTime(c, c->ScheduleDisplayText, stamp);
  }
  CheckPaperSourceAgainstTrays(c);
  return TRUE;
}

// These texts are what ValidateNumberEdit falls back to. The scale comes from its stored state,
// the copies from the public device mode; either keeps its old text when its source is missing.
void CPdBasicTab::InitLastAcceptedNumbers() {
  UIContext* c = GetDlgUIContext(GetSafeHwnd());
  if (!c) return;
  if (basic_tab::HasBasicHandler(c)) last_scale_ = basic_tab::NumberText(c, kScaleEdit);
  if (c->PublicDevmode) last_copies_ = plat::FromUtf8(std::to_string(c->PublicDevmode->dmCopies));
}

// Keeps the selected source when its tray holds the chosen type and print paper, when it is the
// automatic source or the bypass tray, or when the media matches and the paper codes are aliases.
// A tray reporting paper 270 is thus kept for print paper 1, provided its media type is the chosen
// one. In other cases the first source is selected.
void CPdBasicTab::CheckPaperSourceAgainstTrays(UIContext* c) {
  if (!c) return;
  HWND source_combo = ::GetDlgItem(GetSafeHwnd(), kPaperSource);
  const std::u16string source = ComboSelectedText(source_combo);
  const int type = basic_tab::ComboValue(c, kPaperType);
  const int print = basic_tab::ComboValue(c, kPrintPaper);
  // A source that names no tray is compared with the chosen type itself (External LCF among
  // them), so it is kept only through the paper aliases below.
  int media = type, paper = type;
  for (const Tray& t : kTrays)
    if (source == ResourceText(c, t.text)) {
      media = ConfigValue(c, t.media_offset);
      paper = ConfigValue(c, t.paper_offset);
      break;
    }
  if (media == type && paper == print) return;
  if (source == ResourceText(c, kAutoString) || source == ResourceText(c, kBypassTrayString)) return;
  if (media == type)
    for (const auto& a : kPaperAliases)
      if (paper == a.device_code && print == a.paper) return;
  // CB_SETCURSEL sends no CBN_SELCHANGE to the parent, so the observer's stored state would keep
  // the old source. SelectFirstPaperSource brings it into line with the window.
  if (source_combo) ::SendMessageW(source_combo, CB_SETCURSEL, 0, 0);
  basic_tab::SelectFirstPaperSource(c);
}

// The base class handles the command first, so the paper path and the orientation sent afterwards
// reflect the new states. The result is 1 whatever the base class answered.
BOOL CPdBasicTab::OnCommand(WPARAM wparam, LPARAM lparam) {
  const WORD id = LOWORD(wparam);
  CPageFrameTab::OnCommand(wparam, lparam);
  // The command may have ended the sheet's windows (a dialog it opened closed the sheet).
  if (!::IsWindow(GetSafeHwnd())) return 1;
  SendPaperPathAndOrientation();
  // The high word is the notification code: a combo box counts only when its selection changed,
  // while Restore Defaults redraws the pane for any code.
  const bool selection = HIWORD(wparam) == CBN_SELCHANGE && (id == kPaperSource || id == kPaperType);
  if (CPagePanel* pane = PaperPathPane(); pane && (selection || id == kRestoreDefaults))
    ::RedrawWindow(pane->GetSafeHwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE);
  return 1;
}

void CPdBasicTab::SendPaperPathAndOrientation() {
  UIContext* c = Context();
  if (CPagePanel* pane = PaperPathPane()) {
    // The link is copied under the lock and called after it is released. A callback may then call
    // RegisterPaperPathLink itself without deadlocking on the mutex, which is not recursive.
    PaperPathLink link;
    {
      std::lock_guard<std::mutex> lock(g_link_lock);
      link = g_link;
    }
    if (!link.ask_watcher && !link.give_pane) {
      // The preview's own hand-off: the watcher's flags and trays to the pane.
      preview_hooks::UpdatePaperSourcePane(c, pane);
    } else {
      // With only one of the two callbacks set, the other step is skipped; a pane callback alone
      // gets default parameters. What was handed over is kept in paper_path_sent_.
      PaperPathParameters p;
      if (link.ask_watcher) link.ask_watcher(c, &p);
      if (link.give_pane) link.give_pane(pane, p);
      paper_path_sent_ = p;
    }
  }
  // The Finishing dialog is told the orientation only while its window exists; true means portrait
  // is ticked.
  CPdFinishingDlg* finishing = c ? c->Dialogs.Finishing : nullptr;
  if (finishing && ::IsWindow(finishing->Window()))
    finishing->SelectImageSets(::IsDlgButtonChecked(GetSafeHwnd(), kPortrait) == BST_CHECKED);
}

void CPdBasicTab::OnPreviewFollowed() {
  // What a command without an observer would do: the paper-path parameters and the
  // orientation go out again.
  SendPaperPathAndOrientation();
  ::InvalidateRect(GetSafeHwnd(), nullptr, TRUE);
}

void CPdBasicTab::MarkSheetChanged() { NotifyHolderChanged(HolderPage()); }

void CPdBasicTab::UpdateScaleScrollEnable() {
  UIContext* c = Context();
  if (!basic_tab::HasBasicHandler(c)) return;
  ::EnableWindow(::GetDlgItem(GetSafeHwnd(), kScaleScroll), basic_tab::BasicCheck(c, kManualScale) == 1);
}

void CPdBasicTab::OpenTwinColorDialog() {
  if (UIContext* c = Context()) RunSubDialog(kTwinColorTemplate, HolderPage(), c);
}

// The sheet is marked changed before the dialog runs, so it counts as changed even if the dialog
// is then cancelled.
void CPdBasicTab::OpenPrimaryTabDialog() {
  MarkSheetChanged();
  if (UIContext* c = Context()) RunSubDialog(kTabPaperTemplate, HolderPage(), c);
}

// The last accepted text follows only when the state was really set; without an observer both stay
// as they were.
void CPdBasicTab::SetNumberEditState(int control_id, std::u16string_view text, bool run_rules) {
  if (!basic_tab::SetNumberState(Context(), control_id, text, run_rules)) return;
  if (control_id == kScaleEdit) last_scale_ = text;
  else if (control_id == kCopiesEdit) last_copies_ = text;
}

// Runs on what is typed so far, so only the digits, the length and the maximum are checked. With a
// maximum of 400, "500" goes back to the last accepted text, and so does "0100" for its four
// digits. An empty edit passes, which lets the user clear it before typing; the minimum is left to
// RestoreEmptyNumber.
void CPdBasicTab::ValidateNumberEdit(int control_id) {
  UIContext* c = GetDlgUIContext(GetSafeHwnd());
  const basic_tab::NumberRecord record = basic_tab::NumberRecordOf(c, control_id);
  if (!record.found) return;
  const std::u16string typed = basic_tab::NumberText(c, control_id);
  const std::u16string& fallback = LastAccepted(control_id);
  std::u16string text = prnpages::DigitsOf(typed);
  if (text.size() > kMaxTypedDigits || basic_tab::NumberValue(text) > record.maximum) text = fallback;
  // The state is written, with its rules, only when the text had to be corrected. Otherwise it
  // already holds what was typed and just the fallback moves on.
  if (text != typed) SetNumberEditState(control_id, std::u16string(text), true);
  else if (control_id == kScaleEdit) last_scale_ = text;
  else if (control_id == kCopiesEdit) last_copies_ = text;
}

// The counterpart of ValidateNumberEdit for an edit left empty or below its minimum; a number at
// or above the minimum is not touched.
void CPdBasicTab::RestoreEmptyNumber(int control_id) {
  UIContext* c = GetDlgUIContext(GetSafeHwnd());
  const basic_tab::NumberRecord record = basic_tab::NumberRecordOf(c, control_id);
  if (!record.found) return;
  const std::u16string text = basic_tab::NumberText(c, control_id);
  if (!text.empty() && basic_tab::NumberValue(text) >= record.minimum) return;
  // The scale goes back to 100 per cent, not to its minimum.
  SetNumberEditState(control_id, control_id == kScaleEdit ? std::u16string(u"100") : record.minimum_text, true);
}

void CPdBasicTab::OnVScroll(UINT code, UINT position, CScrollBar* bar) {
  UIContext* c = Context();
  // 0 when the message comes without a scroll bar control. Such messages, and those of other bars,
  // go to the base class unchanged.
  const int scroll_id = bar && bar->GetSafeHwnd() ? ::GetDlgCtrlID(bar->GetSafeHwnd()) : 0;
  const int edit = scroll_id == kScaleScroll ? kScaleEdit : scroll_id == kCopiesScroll ? kCopiesEdit : 0;
  const basic_tab::NumberRecord record = edit ? basic_tab::NumberRecordOf(c, edit) : basic_tab::NumberRecord{};
  if (!record.found) {
    CPageFrameTab::OnVScroll(code, position, bar);
    return;
  }
  // An empty edit reads as 0. With a minimum of 1, a step up gives 1, and a step down leaves 0,
  // which the clamp below raises to 1.
  int n = basic_tab::NumberValue(basic_tab::NumberText(c, edit));
  if ((code == SB_LINEUP || code == SB_PAGEUP) && n < record.maximum) ++n;
  if ((code == SB_LINEDOWN || code == SB_PAGEDOWN) && n > record.minimum) --n;
  // std::clamp is undefined when its upper bound is below the lower one, hence the std::max for a
  // record whose maximum is smaller than its minimum.
  n = std::clamp(n, record.minimum, std::max(record.minimum, record.maximum));
  // A read-only edit keeps its text, and the sheet is not marked changed.
  if (record.read_only) {
    CPageFrameTab::OnVScroll(code, position, bar);
    return;
  }
  SetNumberEditState(edit, plat::FromUtf8(std::to_string(n)), true);
  CPageFrameTab::OnVScroll(code, position, bar);
  MarkSheetChanged();
}

void RegisterBasicTab() {
  RegisterTabCreator(kBasicTemplate, [](int i, UIContext* c) -> CPageTab* { return new CPdBasicTab(i, c); });
  RegisterSubDialog(kTwinColorTemplate, [](UIContext*) -> CPageSubDialog* { return new CPdTwinColorDlg(); });
}
