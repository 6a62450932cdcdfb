// The Custom Paper Size dialog and its two size fields.
#include "prnpages/custom_paper.h"

#include <algorithm>

#include "plat/unicode.h"
#include "prndriver/devmode.h"
#include "prndriver/measure.h"
#include "prndriver/uicontext.h"
#include "prnengine/custom_papers.h"
#include "prnpages/confirm_delete.h"
#include "prnpages/others_tab.h"
#include "prnpages/page_states.h"

#include "window_text.h"

namespace {

// Edits a fixed list of named custom paper sizes. slots_ is the dialog's own copy, in hundredths
// of a millimetre whatever unit is shown: it is read from the context when the dialog opens,
// changed by Add, Delete and the unit buttons, and written back only in OnOK, which also hands the
// sizes to the model and rebuilds the paper controls. The two size edits keep their last accepted
// texts in width_text_ and length_text_, by which the typing handler finds its fallback and
// recognises the dialog's own writes.
constexpr int kInches = 19748, kMillimetres = 19749, kList = 19759, kNameEdit = 19761;
constexpr int kWidthEdit = 19765, kWidthSpin = 19766, kLengthEdit = 19767, kLengthSpin = 19768;
constexpr int kWidthRange = 19772, kLengthRange = 19773, kAdd = 19774, kDelete = 19775;
// The slots' default names follow from here, one string each, in slot order.
constexpr UINT kFirstDefaultName = 19796;

constexpr struct {
  int control;
  UINT string;
} kTexts[] = {{19758, 19776}, {19791, 19793},  {19792, 19794}, {19760, 19777},  {19762, 19779},
              {19764, 19785}, {19763, 19784},  {19769, 5591},  {kInches, 5592}, {kMillimetres, 5593},
              {kAdd, 5594},   {kDelete, 5595}, {IDOK, 4272},   {IDCANCEL, 4273}};

using prnpages::WindowText;

std::int32_t Limited(std::int32_t v, std::int32_t lowest, std::int32_t highest) {
  return std::max(std::min(v, highest), lowest);
}

}  // namespace

BEGIN_MESSAGE_MAP(CCustomPaperSizeDlg, CPageSubDialog)
ON_BN_CLICKED(kMillimetres, &CCustomPaperSizeDlg::OnMillimetres)
ON_BN_CLICKED(kInches, &CCustomPaperSizeDlg::OnInches)
ON_BN_CLICKED(kAdd, &CCustomPaperSizeDlg::OnAdd)
ON_BN_CLICKED(kDelete, &CCustomPaperSizeDlg::OnDelete)
ON_EN_CHANGE(kNameEdit, &CCustomPaperSizeDlg::OnNameChange)
ON_LBN_SELCHANGE(kList, &CCustomPaperSizeDlg::OnSelectSize)
ON_EN_UPDATE(kLengthEdit, &CCustomPaperSizeDlg::OnLengthUpdate)
ON_EN_UPDATE(kWidthEdit, &CCustomPaperSizeDlg::OnWidthUpdate)
ON_EN_KILLFOCUS(kLengthEdit, &CCustomPaperSizeDlg::OnLengthKillFocus)
ON_EN_KILLFOCUS(kWidthEdit, &CCustomPaperSizeDlg::OnWidthKillFocus)
ON_WM_VSCROLL()
END_MESSAGE_MAP()

CCustomPaperSizeDlg::CCustomPaperSizeDlg() : CPageSubDialog(kCustomPaperTemplate) {}

// 0 is inches and 1 millimetres, the numbers CustomPaperFlag and unit_ use too; with neither
// button checked the result is 1.
int CCustomPaperSizeDlg::CheckedUnit() const {
  return ::IsDlgButtonChecked(GetSafeHwnd(), kInches) == BST_CHECKED ? 0 : 1;
}

// -1 stands for no selection and for a row past the slots, so any other result may index slots_.
int CCustomPaperSizeDlg::Selected() const {
  const LRESULT i = ::SendDlgItemMessageW(GetSafeHwnd(), kList, LB_GETCURSEL, 0, 0);
  return i == LB_ERR || i < 0 || i >= static_cast<LRESULT>(kCustomSlots) ? -1 : static_cast<int>(i);
}

void CCustomPaperSizeDlg::DoDataExchange(CDataExchange* dx) { DDX_Control(dx, kList, list_); }

std::pair<std::u16string, std::u16string> CCustomPaperSizeDlg::Row(std::size_t i) const {
  std::pair<std::u16string, std::u16string> row;
  list_.GetLeftText(static_cast<int>(i), row.first);
  list_.GetRightText(static_cast<int>(i), row.second);
  return row;
}

BOOL CCustomPaperSizeDlg::OnInitDialog() {
  CPageSubDialog::OnInitDialog();
  // One wheel notch would scroll the twenty rows by three.
  list_.m_bWheelLocked = 1;
  UIContext* c = Context();
  if (!c) return FALSE;
  HWND self = GetSafeHwnd();
  // Kept for OnCancel, as Add and Delete raise the flag at once.
  changed_at_open_ = c->CustomSizesChanged;
  WCHAR title[256] = {};
  LoadResourceString(title, 4023, u"CUSTOM_PAPERSIZE_DLG", c);
  ::SetWindowTextW(self, title);
  for (const auto& t : kTexts) c->SetDlgItemTextFromId(self, t.string, t.control);
  ::SendDlgItemMessageW(self, kNameEdit, EM_LIMITTEXT, kCustomNameUnits - 1, 0);
  // Must precede FillSizeList, which hands these names to ReadCustomSizes. The cut gives them the
  // same limit as the name edit.
  for (std::size_t i = 0; i < kCustomSlots; ++i) {
    WCHAR name[128] = {};
    c->LoadString(kFirstDefaultName + static_cast<UINT>(i), name, 128);
    default_names_[i] = std::u16string(plat::U16View(name)).substr(0, kCustomNameUnits - 1);
  }
  FillSizeList();
  SizeBitmapStatics(this, kCustomPaperTemplate, c);
  return TRUE;
}

void CCustomPaperSizeDlg::SetRow(std::size_t i, const CustomPaperSlot& slot, int unit) {
  UIContext* c = Context();
  // SetItemTexts takes the size before the name, the reverse of AddItem. The size reads length
  // first, then width.
  list_.SetItemTexts(static_cast<int>(i), FormatSize(slot.length, unit, c) + u" x " + FormatSize(slot.width, unit, c),
                     slot.name);
}

// The member is set before the edit, because writing the edit runs ValidateSizeEdit: it finds the
// two equal and returns, so texts written through here skip the typing rule.
void CCustomPaperSizeDlg::SetSizeText(bool width, const std::u16string& text) {
  (width ? width_text_ : length_text_) = text;
  ::SetDlgItemTextW(GetSafeHwnd(), width ? kWidthEdit : kLengthEdit, text.c_str());
}

void CCustomPaperSizeDlg::FillSizeList() {
  UIContext* c = Context();
  HWND self = GetSafeHwnd();
  // Only a stored flag of 0 means inches; another value or no device mode shows millimetres.
  const int unit = c->PrivateDevmode && PrivateDevmode(c->PrivateDevmode).CustomPaperFlag() == 0 ? 0 : 1;
  c->SetDlgItemTextFromId(self, unit == 0 ? 19780 : 19782, kWidthRange);
  c->SetDlgItemTextFromId(self, unit == 0 ? 19781 : 19783, kLengthRange);
  unit_ = unit;
  ::CheckDlgButton(self, kInches, unit == 0 ? BST_CHECKED : BST_UNCHECKED);
  ::CheckDlgButton(self, kMillimetres, unit == 0 ? BST_UNCHECKED : BST_CHECKED);
  // The value holds as many slots as it has whole records; the others are the default ones.
  slots_ = ReadCustomSizes(c->CustomSizes.data(), c->CustomSizes.size(), default_names_);
  list_.ResetContent();
  for (std::size_t i = 0; i < kCustomSlots; ++i) {
    const CustomPaperSlot& s = slots_[i];
    list_.AddItem(s.name, FormatSize(s.length, unit, c) + u" x " + FormatSize(s.width, unit, c));
  }
  // Selecting by code sends no LBN_SELCHANGE, so the first slot's size and name are put in the
  // fields here.
  list_.SetCurSel(0);
  SetSizeText(true, FormatSize(slots_[0].width, unit, c));
  SetSizeText(false, FormatSize(slots_[0].length, unit, c));
  ::SetDlgItemTextW(self, kNameEdit, slots_[0].name.c_str());
  ::SetFocus(::GetDlgItem(self, kNameEdit));
  OnNameChange();
}

void CCustomPaperSizeDlg::OnNameChange() {
  HWND self = GetSafeHwnd();
  ::EnableWindow(::GetDlgItem(self, kAdd), ::GetWindowTextLengthW(::GetDlgItem(self, kNameEdit)) > 0);
}

void CCustomPaperSizeDlg::OnSelectSize() {
  const int i = Selected();
  if (i < 0) return;
  HWND self = GetSafeHwnd();
  ::EnableWindow(::GetDlgItem(self, kDelete), TRUE);
  ::SetDlgItemTextW(self, kNameEdit, Row(static_cast<std::size_t>(i)).first.c_str());
  const int unit = CheckedUnit();
  // The size comes from slots_, not from the row's text, which holds only the decimals of the unit
  // shown.
  SetSizeText(true, FormatSize(slots_[static_cast<std::size_t>(i)].width, unit, Context()));
  SetSizeText(false, FormatSize(slots_[static_cast<std::size_t>(i)].length, unit, Context()));
}

// Overwrites the selected slot rather than appending: the number of slots is fixed, and with
// nothing selected the call does nothing. The stored sizes stay untouched until OK.
void CCustomPaperSizeDlg::OnAdd() {
  UIContext* c = Context();
  const int selected = Selected();
  if (!c || selected < 0) return;
  HWND self = GetSafeHwnd();
  const auto i = static_cast<std::size_t>(selected);
  const std::u16string width_typed = WindowText(::GetDlgItem(self, kWidthEdit));
  const std::u16string length_typed = WindowText(::GetDlgItem(self, kLengthEdit));
  CustomPaperSlot& slot = slots_[i];
  slot.name = WindowText(::GetDlgItem(self, kNameEdit)).substr(0, kCustomNameUnits - 1);
  const int unit = CheckedUnit();
  slot.unit = unit;
  std::int32_t w = ParseMeasurement(width_typed.c_str(), c, unit);
  std::int32_t l = ParseMeasurement(length_typed.c_str(), c, unit);
  const SizeLimits limits = LimitsOf(unit);
  std::u16string width_text = FormatSize(w, unit, c), length_text = FormatSize(l, unit, c);
  if (l < limits.length_min) {
    l = limits.length_min;
    length_text = FormatSize(l, unit, c);
  } else if (w < limits.width_min) {
    w = limits.width_min;
    width_text = FormatSize(w, unit, c);
  }
  // Width is kept as the longer side: length 29700 and width 21000 are stored as width 29700 and
  // length 21000, and the texts are swapped along with them.
  if (l > w) {
    std::swap(l, w);
    std::swap(length_text, width_text);
  }
  slot.width = w;
  slot.length = l;
  list_.SetItemTexts(static_cast<int>(i), length_text + u" x " + width_text, slot.name);
  SetSizeText(true, width_text);
  SetSizeText(false, length_text);
  c->CustomSizesChanged = 1;
}

void CCustomPaperSizeDlg::OnDelete() {
  UIContext* c = Context();
  if (!c || Selected() < 0) return;
  // A dialog that could not be shown (-1) counts as a refusal, like Cancel.
  if (RunConfirmDeleteDialog(GetSafeHwnd(), c) != IDOK) return;
  // Deleting returns the slot to its default size and name; the row stays, since the list has a
  // fixed length.
  ResetSelectedSlot();
  c->CustomSizesChanged = 1;
}

void CCustomPaperSizeDlg::ResetSelectedSlot() {
  const int selected = Selected();
  if (selected < 0) return;
  const auto i = static_cast<std::size_t>(selected);
  // A slot past every record: its default size and name.
  const CustomPaperSlot d = ReadCustomSizes(nullptr, 0, default_names_)[i];
  const int unit = CheckedUnit();
  slots_[i] = d;
  SetRow(i, d, unit);
  ::SetDlgItemTextW(GetSafeHwnd(), kNameEdit, d.name.c_str());
  SetSizeText(true, FormatSize(d.width, unit, Context()));
  SetSizeText(false, FormatSize(d.length, unit, Context()));
}

void CCustomPaperSizeDlg::OnUnit(int unit) {
  UIContext* c = Context();
  if (!c) return;
  HWND self = GetSafeHwnd();
  c->SetDlgItemTextFromId(self, unit == 1 ? 19782 : 19780, kWidthRange);
  c->SetDlgItemTextFromId(self, unit == 1 ? 19783 : 19781, kLengthRange);
  width_text_ = WindowText(::GetDlgItem(self, kWidthEdit));
  length_text_ = WindowText(::GetDlgItem(self, kLengthEdit));
  const SizeLimits limits = LimitsOf(unit);
  if (unit_ != unit) {
    const int old_unit = unit_;
    unit_ = unit;
    // The edits still hold texts in the old unit, so they are parsed in it although unit_ already
    // names the new one.
    std::int32_t w = ParseMeasurement(width_text_.c_str(), c, old_unit);
    std::int32_t l = ParseMeasurement(length_text_.c_str(), c, old_unit);
    const int selected = Selected();
    CustomPaperSlot* slot = selected >= 0 ? &slots_[static_cast<std::size_t>(selected)] : nullptr;
    if (unit == 1) {
      // 5.83 inch is 5.83 * 2540 = 14808 and 3.94 inch is 10008; both go back to the even 148.0
      // and 100.0 mm, in the slot as well as in the field.
      if (w == 14808 && slot) w = slot->width = 14800;
      if (l == 10008 && slot) l = slot->length = 10000;
    } else {
      // The edit's width at the inch maximum (17.00) is the selected slot's width from now on.
      if (w == 43180 && slot) slot->width = 43180;
      // 297.0 mm has no exact inch text of two decimals; 29718 is exactly 11.70 inch (11.70 *
      // 2540).
      if (l == 29700 && slot) l = slot->length = 29718;
    }
    // Formatting and parsing once more gives the value that the new unit's text can hold, and the
    // limits are applied to that.
    const std::int32_t w2 = ParseMeasurement(FormatSize(w, unit, c).c_str(), c, unit);
    const std::int32_t l2 = ParseMeasurement(FormatSize(l, unit, c).c_str(), c, unit);
    width_text_ = FormatSize(Limited(w2, limits.width_min, limits.width_max), unit, c);
    length_text_ = FormatSize(Limited(l2, limits.length_min, limits.length_max), unit, c);
  }
  SetSizeText(true, width_text_);
  SetSizeText(false, length_text_);
  // Every slot is brought within the unit's limits and its row rewritten, even when the unit was
  // already the chosen one.
  for (std::size_t i = 0; i < kCustomSlots; ++i) {
    slots_[i].width = Limited(slots_[i].width, limits.width_min, limits.width_max);
    slots_[i].length = Limited(slots_[i].length, limits.length_min, limits.length_max);
    SetRow(i, slots_[i], unit);
  }
}

void CCustomPaperSizeDlg::ValidateSizeEdit(bool width) {
  UIContext* c = Context();
  if (!c) return;
  HWND edit = ::GetDlgItem(GetSafeHwnd(), width ? kWidthEdit : kLengthEdit);
  std::u16string& member = width ? width_text_ : length_text_;
  const std::u16string typed = WindowText(edit);
  if (typed == member) return;
  std::u16string kept;
  const bool corrected = ValidateSizeText(typed, member, unit_, FieldMaximum(width, unit_), c, &kept);
  // Set before the edit is written, so that the nested run finds the text equal to the member and
  // returns at once instead of checking it again.
  member = kept;
  if (kept != typed) ::SetWindowTextW(edit, kept.c_str());  // runs this handler again, unchanged
  if (corrected) prnpages::MoveCaretToEnd(edit);
}

void CCustomPaperSizeDlg::LeaveSizeEdit(bool width) {
  UIContext* c = Context();
  if (!c) return;
  const std::u16string typed = WindowText(::GetDlgItem(GetSafeHwnd(), width ? kWidthEdit : kLengthEdit));
  // Only the minimum is passed, since the typing rule already gets the maximum. SetSizeText keeps
  // member and edit alike.
  SetSizeText(width, LeaveSizeText(typed, unit_, FieldMinimum(width, unit_), c));
}

void CCustomPaperSizeDlg::OnVScroll(UINT code, UINT, CScrollBar* bar) {
  UIContext* c = Context();
  HWND from = bar ? bar->GetSafeHwnd() : nullptr;
  if (!c || !from) return;
  const int id = ::GetDlgCtrlID(from);
  if (id != kWidthSpin && id != kLengthSpin) return;
  const bool width = id == kWidthSpin;
  // The codes 0 to 3 are the line and page moves. SB_ENDSCROLL (8) follows a click and, let
  // through, would count as a step down because `up` is false for it.
  if (code > SB_PAGEDOWN) return;
  const bool up = code == SB_LINEUP || code == SB_PAGEUP;
  const int unit = CheckedUnit();
  const std::u16string typed = WindowText(::GetDlgItem(GetSafeHwnd(), width ? kWidthEdit : kLengthEdit));
  const std::u16string next = StepSizeText(typed, up, unit, FieldMinimum(width, unit), FieldMaximum(width, unit), c);
  // The new text passes the typing rule like any other.
  ::SetDlgItemTextW(GetSafeHwnd(), width ? kWidthEdit : kLengthEdit, next.c_str());
}

void CCustomPaperSizeDlg::OnOK() {
  UIContext* c = Context();
  if (c) {
    WriteCustomSizes(c->CustomSizes, slots_);
    c->CustomSizeCount = static_cast<std::int16_t>(kCustomSlots);
    // Saves the unit shown; FillSizeList reads this flag to open in the same unit next time.
    if (c->PrivateDevmode)
      PrivateDevmode(c->PrivateDevmode).CustomPaperFlag() = static_cast<std::int16_t>(CheckedUnit());
    // The model's custom papers take the slots before the paper combos are built again.
    HandCustomSizesToPapers(c->Mediator, slots_);
    RebuildFromControl(c, 18050);
    RebuildFromControl(c, 18047);
    if (CPageTab* others = PageTabOf(c, 5)) NotifyTabChanged(others->GetSafeHwnd());
  }
  CPageSubDialog::OnOK();
}

void CCustomPaperSizeDlg::OnCancel() {
  // The sizes need no undoing, as slots_ never reached the context; only the flag has to be put
  // back.
  if (UIContext* c = Context()) c->CustomSizesChanged = changed_at_open_;
  CPageSubDialog::OnCancel();
}

void RegisterCustomPaperSize() {
  RegisterSubDialog(kCustomPaperTemplate, [](UIContext*) -> CPageSubDialog* { return new CCustomPaperSizeDlg(); });
}
