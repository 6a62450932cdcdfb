// The Booklet Details dialog: the booklet margins with their unit, typing and spin rules.
#include "prnpages/finishing_states.h"
#include "prndriver/measure.h"
#include "prndriver/pages.h"
#include "prnpages/finishing.h"
#include "prnpages/finishing_rules.h"
#include "prnpages/page_states.h"

namespace {

constexpr int kCenter = 18015, kOuter = 18100, kCenterSpin = 18443, kOuterSpin = 18444;
constexpr int kInches = 18719, kMillimetres = 18720;
// The same values the driver block stores as its booklet units: InitMarginTexts copies them into
// unit_ as they are.
constexpr int kUnitMillimetres = 1, kUnitInches = 2;

// Texts set at start-up: control and string.
constexpr struct {
  int control;
  UINT string;
} kTexts[] = {{18102, 4140}, {18726, 5073}, {2395, 5176}, {18092, 4056}, {18099, 5178}, {IDOK, 4272}};

}  // namespace

BEGIN_MESSAGE_MAP(CBookletDetailsDlg, CPageSubDialog)
ON_WM_VSCROLL()
END_MESSAGE_MAP()

CBookletDetailsDlg::CBookletDetailsDlg() : CPageSubDialog(kBookletTemplate) {}

CBookletDetailsDlg::~CBookletDetailsDlg() {
  // Cleared only while it names this dialog. OnOK and OnCancel have normally done so already; this
  // covers a dialog destroyed in another way.
  if (UIContext* c = Context(); c && c->Dialogs.BookletDetails == this) c->Dialogs.BookletDetails = nullptr;
}

void CBookletDetailsDlg::DoDataExchange(CDataExchange* dx) {
  CPageSubDialog::DoDataExchange(dx);
  DDX_Control(dx, kOuterSpin, outer_spin_);
  DDX_Control(dx, kCenterSpin, center_spin_);
}

BOOL CBookletDetailsDlg::OnInitDialog() {
  CPageSubDialog::OnInitDialog();
  HWND self = GetSafeHwnd();
  UIContext* c = GetDlgUIContext(self);
  if (!c) return FALSE;
  // Taken before the observers are attached and the controls can change anything, so that OnCancel
  // can return to the states the dialog opened with.
  SaveTabStates();
  c->Dialogs.BookletDetails = this;
  AttachTabObservers(c, kBookletTemplate, self);
  WCHAR title[256] = {};
  LoadResourceString(title, 5185, u"BOOKLET_DETAILS_DLG", c);
  ::SetWindowTextW(self, title);
  for (const auto& t : kTexts) c->SetDlgItemTextFromId(self, t.string, t.control);
  InitMarginTexts();
  c->SetDlgItemTextFromId(self, 4273, IDCANCEL);
  return TRUE;
}

BOOL CBookletDetailsDlg::OnCommand(WPARAM wparam, LPARAM lparam) {
  UIContext* c = Context();
  // A positive result means the page's observers took the command. The margins or units may have
  // changed, so the Finishing pictures are refreshed; other commands take the ordinary dialog
  // route.
  if (RouteTabCommand(c, kBookletTemplate, wparam, lparam) > 0) {
    RefreshFinishingPictures(c);
    return TRUE;
  }
  return CDialog::OnCommand(wparam, lparam);
}

void CBookletDetailsDlg::InitMarginTexts() {
  UIContext* c = Context();
  if (!c || !c->DriverBlock) return;
  // PrivateDevmode counts its offsets from the start of the device mode, while DriverBlock points
  // kDriverBlockOffset bytes into it, so the pointer is moved back by that much.
  const PrivateDevmode block(c->DriverBlock - kDriverBlockOffset);
  unit_ = block.BookletUnits();
  last_center_ = FormatMeasurement(c, block.BookletCenterMargin() * 1000.0);
  last_outer_ = FormatMeasurement(c, block.BookletOuterMargin() * 1000.0);
}

// The route by which the dialog writes a margin: the state and the last accepted text change
// together, or neither does when the control has no observer.
void CBookletDetailsDlg::SetMarginText(int control_id, const std::u16string& text) {
  UIContext* c = Context();
  if (!prnfinishing::HasObserver(c, control_id)) return;
  SetEditStateText(c, control_id, text);
  if (control_id == kCenter) last_center_ = text;
  else if (control_id == kOuter) last_outer_ = text;
}

// Takes the unit from the radio buttons. When both or neither are checked, the default of the
// inches button decides: a value beginning with "E1" means inches, another one millimetres.
// Without that record unit_ stays as it is.
void CBookletDetailsDlg::UpdateUnits() {
  UIContext* c = Context();
  if (!prnfinishing::HasHandler(c, kBookletTemplate)) return;
  const bool inches = prnfinishing::IsChecked(c, kInches), mm = prnfinishing::IsChecked(c, kMillimetres);
  if (inches && !mm) {
    unit_ = kUnitInches;
  } else if (!inches && mm) {
    unit_ = kUnitMillimetres;
  } else if (const auto limits = prnfinishing::LimitsOf(c, kInches)) {
    unit_ = limits->default_value.rfind(u"E1", 0) == 0 ? kUnitInches : kUnitMillimetres;
  }
}

void CBookletDetailsDlg::ConvertMargins() {
  UIContext* c = Context();
  if (!c) return;
  // The radio button just clicked is the one now checked.
  std::optional<bool> to_inches;
  if (unit_ == kUnitMillimetres && prnfinishing::IsChecked(c, kInches)) {
    unit_ = kUnitInches;
    to_inches = true;
  } else if (unit_ == kUnitInches && prnfinishing::IsChecked(c, kMillimetres)) {
    unit_ = kUnitMillimetres;
    to_inches = false;
  }
  // Both texts are worked out before either is stored, because storing runs the rules, and those
  // could change the margin still to be read.
  const std::u16string center = finishing::ConvertedMargin(c, EditStateText(c, kCenter), to_inches);
  const std::u16string outer = finishing::ConvertedMargin(c, EditStateText(c, kOuter), to_inches);
  SetMarginText(kCenter, center);
  SetMarginText(kOuter, outer);
}

// Checks a margin while it is typed, against the maximum in the unit now checked. A corrected text
// is written back and becomes the last accepted one through SetMarginText; a text that needs no
// correction is only remembered as the next fallback.
void CBookletDetailsDlg::ClampMargin(int control_id) {
  UIContext* c = Context();
  if (!c) return;
  const auto limits = prnfinishing::LimitsOf(c, control_id);
  const double maximum =
      finishing::MarginLimit(c, limits ? limits->maximum : std::u16string(), prnfinishing::IsChecked(c, kInches));
  const std::u16string typed = EditStateText(c, control_id);
  std::u16string& last = control_id == kCenter ? last_center_ : last_outer_;
  if (const auto corrected = finishing::CorrectTypedMargin(c, typed, last, maximum))
    SetMarginText(control_id, *corrected);
  else last = typed;
}

// The minimum is applied here, not in ClampMargin, because a number that is still being typed may
// be below it for a moment.
void CBookletDetailsDlg::ValidateMarginEdit(int control_id) {
  UIContext* c = Context();
  if (!prnfinishing::HasObserver(c, control_id)) return;
  const auto limits = prnfinishing::LimitsOf(c, control_id);
  if (!limits || !prnfinishing::HasHandler(c, kBookletTemplate)) return;
  SetMarginText(control_id, finishing::MarginOnLeave(c, EditStateText(c, control_id), limits->minimum));
}

void CBookletDetailsDlg::OnVScroll(UINT code, UINT position, CScrollBar* bar) {
  UIContext* c = Context();
  if (!c) return;
  const int bar_id = bar && bar->GetSafeHwnd() ? ::GetDlgCtrlID(bar->GetSafeHwnd()) : 0;
  const int edit = bar_id == kCenterSpin ? kCenter : bar_id == kOuterSpin ? kOuter : 0;
  if (edit) {
    // The limits are converted to the unit of the checked radio button, so that the step and both
    // bounds are in the same unit as the text.
    const bool inches = prnfinishing::IsChecked(c, kInches);
    const auto limits = prnfinishing::LimitsOf(c, edit);
    const double maximum = finishing::MarginLimit(c, limits ? limits->maximum : std::u16string(), inches);
    const double minimum = finishing::MarginLimit(c, limits ? limits->minimum : std::u16string(), inches);
    const std::u16string text =
        finishing::SteppedMargin(c, EditStateText(c, edit), static_cast<int>(code), inches, minimum, maximum);
    // A read-only margin is not written. Without a control record nothing says it is read-only, so
    // the step is stored.
    if (!limits || limits->read_only != 1) SetMarginText(edit, text);
  }
  CPageSubDialog::OnVScroll(code, position, bar);
}

void CBookletDetailsDlg::OnOK() {
  UIContext* c = Context();
  // The page is written to the device mode first; the Basic tab's scale and the notice to the
  // Finishing tab come after it. The context's pointer is cleared before the base class closes the
  // dialog.
  SaveHandlerPage(c, kBookletTemplate);
  prnfinishing::RefreshBasicScale(c);
  if (CPageTab* finishing = PageTabOf(c, 1)) NotifyTabChanged(finishing->GetSafeHwnd());
  if (c) c->Dialogs.BookletDetails = nullptr;
  CPageSubDialog::OnOK();
}

void CBookletDetailsDlg::OnCancel() {
  UIContext* c = Context();
  // The states go back while the dialog is still registered and its window exists. The page is not
  // written to the device mode on this path.
  RestoreStates();
  if (c) c->Dialogs.BookletDetails = nullptr;
  CPageSubDialog::OnCancel();
}
