// The Custom Margin dialog: the margins' texts while it is open, their typing, leaving and spin
// rules, the unit switch, the language and profile defaults, and the device mode on OK.
#include "prnpages/custom_margin.h"

#include <algorithm>

#include "plat/unicode.h"
#include "prndriver/devmode.h"
#include "prndriver/measure.h"
#include "prndriver/uicontext.h"
#include "prndriver/utilities.h"
#include "prnhandlers/dialogs.h"
#include "prnhandlers/preview_hooks.h"
#include "win/winnls.h"
#include "window_text.h"

namespace {

// Lets the user type or spin four page margins in inches or millimetres and writes them to the
// private device mode as dots, 600 to the inch. The members hold the texts last accepted: each
// edit is checked against the unit's rule, leaving a field raises it to the minimum, and a unit
// switch converts all four. m_pContext has to be set at initialisation before the fields can be
// filled. The device mode changes only in OnOK, which applies the minimum again before it
// converts.
constexpr WORD kCustomMarginTemplate = 134;
constexpr int kInches = 19748, kMillimetres = 19749, kRestore = 19745, kOk = 19746, kCancel = 19747;
constexpr int kFirstMarginControl = 19730, kLastMarginControl = 19743;
constexpr UINT kInchRange = 19757, kMillimetreRange = 19756, kTitle = 19816;
constexpr std::int16_t kUnitInches = 2, kUnitMillimetres = 1;
// 0.20 inch at 600 dots to the inch: 0.20 * 600 = 120, the inch minimum.
constexpr std::int16_t kDefaultDots = 120;

// One margin: its controls, and where the device mode keeps it (index of CustomMargins: left,
// top, right, bottom).
struct MarginRow {
  int edit, scroll, range;
  std::size_t stored;
};
// In the dialog's order: left, right, top, bottom.
constexpr MarginRow kRows[] = {
    {19730, 19731, 19732, 0}, {19734, 19735, 19736, 2}, {19738, 19739, 19740, 1}, {19742, 19743, 19744, 3}};

// What a unit allows: its bounds and step, and how a text may be typed in it.
struct UnitRule {
  double minimum, maximum, step;
  int one_decimal;
  // The count takes in digits and separator, so 5 admits "100.0". digits_before is the highest
  // index the separator may have: 3 admits that text, 1 admits "3.94".
  std::size_t characters;
  long digits_before, decimals;
};
constexpr UnitRule kInchRule{0.20, 3.94, 0.01, 0, 4, 1, 2};
constexpr UnitRule kMillimetreRule{5, 100, 0.1, 1, 5, 3, 1};

constexpr struct {
  int control;
  UINT string;
} kTexts[] = {{18726, 5073},    {19729, 19750},        {19733, 19751}, {19737, 19752},  {19741, 19753},  {18614, 4140},
              {kInches, 19754}, {kMillimetres, 19755}, {kOk, 4272},    {kCancel, 4273}, {kRestore, 5116}};

// The id range in the message map also takes in range labels such as 19732; those give -1 and the
// handlers skip them.
int RowOfControl(UINT id) {
  for (std::size_t i = 0; i < std::size(kRows); ++i)
    if (static_cast<int>(id) == kRows[i].edit || static_cast<int>(id) == kRows[i].scroll) return static_cast<int>(i);
  return -1;
}

// The text's value in units (hundredths read by ParseDecimalValue).
double ValueOf(const CString& text, const UIContext* c) { return ParseDecimalValue(text, c, 0) / 100.0; }

// The typing rule: the text as it may stay, or `previous` when it breaks the unit's shape or
// maximum. `*changed` tells whether the edit must be given the result.
std::u16string TypedText(std::u16string text, const std::u16string& previous, const UnitRule& rule, const UIContext* c,
                         bool* changed) {
  // Any character of the separator passes the filter, and sep[0] below needs the separator to be
  // non-empty.
  const std::u16string sep = DecimalSeparatorText(c);
  std::u16string kept;
  for (char16_t ch : text) {
    if ((ch >= u'0' && ch <= u'9') || sep.find(ch) != std::u16string::npos) kept.push_back(ch);
    else *changed = true;
  }
  const std::size_t at = kept.find(sep[0]);
  const long position = at == std::u16string::npos ? -1 : static_cast<long>(at);
  const long decimals = position >= 0 ? static_cast<long>(kept.size()) - position - static_cast<long>(sep.size()) : 0;
  // A two-character separator counts as one character, so the dialog's own texts ("0,,20")
  // stay within the limit.
  const std::size_t length = position >= 0 ? kept.size() - (sep.size() - 1) : kept.size();
  // A text that breaks a limit is refused whole: "3.95" in inches gives back `previous`. Nothing
  // is checked against the minimum here, because "0" has to stand while "0.50" is being typed;
  // LeaveMargin does that. The tolerance keeps rounding in the doubles from refusing the maximum
  // itself.
  if (length > rule.characters || position > rule.digits_before || decimals > rule.decimals ||
      ValueOf(CString(kept), c) - rule.maximum > 0.00001) {
    *changed = true;
    return previous;
  }
  return kept;
}

}  // namespace

BEGIN_MESSAGE_MAP(CPdCustMarginDlg, CPageSubDialog)
ON_WM_VSCROLL()
ON_BN_CLICKED(kOk, &CPdCustMarginDlg::OnOkClicked)
ON_BN_CLICKED(kCancel, &CPdCustMarginDlg::OnCancelClicked)
ON_CONTROL_RANGE(EN_UPDATE, kFirstMarginControl, kLastMarginControl, &CPdCustMarginDlg::OnMarginUpdate)
ON_CONTROL_RANGE(EN_KILLFOCUS, kFirstMarginControl, kLastMarginControl, &CPdCustMarginDlg::OnMarginKillFocus)
ON_BN_CLICKED(kInches, &CPdCustMarginDlg::OnUnitClicked)
ON_BN_CLICKED(kMillimetres, &CPdCustMarginDlg::OnUnitClicked)
ON_BN_CLICKED(kRestore, &CPdCustMarginDlg::OnRestoreDefaults)
ON_WM_PAINT()
END_MESSAGE_MAP()

CPdCustMarginDlg::CPdCustMarginDlg() : CPageSubDialog(kCustomMarginTemplate) {}

// m_strMargins follows the order of kRows (left, right, top, bottom), not that of the device mode;
// kRows[i].stored bridges the two.
void CPdCustMarginDlg::DoDataExchange(CDataExchange* dx) {
  for (std::size_t i = 0; i < std::size(kRows); ++i) DDX_Text(dx, kRows[i].edit, m_strMargins[i]);
  DDX_Radio(dx, kInches, m_nUnitRadio);
}

UIContext* CPdCustMarginDlg::GetUIContext() {
  m_pContext = GetDlgUIContext(GetSafeHwnd());
  return m_pContext;
}

bool CPdCustMarginDlg::InchesChecked() const { return ::IsDlgButtonChecked(GetSafeHwnd(), kInches) == BST_CHECKED; }

BOOL CPdCustMarginDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  if (!GetUIContext()) return FALSE;
  InitTexts();
  for (const MarginRow& r : kRows) {
    HWND bar = ::GetDlgItem(GetSafeHwnd(), r.scroll);
    ::SetScrollRange(bar, SB_CTL, 2, 394, FALSE);
    ::SetScrollPos(bar, SB_CTL, 2, TRUE);
  }
  LoadFromDevmode();
  return TRUE;
}

void CPdCustMarginDlg::InitTexts() {
  UIContext* c = m_pContext;
  if (!c) return;
  HWND self = GetSafeHwnd();
  WCHAR title[256] = {};
  LoadResourceString(title, kTitle, u"CUSTOM_MARGIN_DLG", c);
  ::SetWindowTextW(self, title);
  for (const auto& t : kTexts) c->SetDlgItemTextFromId(self, t.string, t.control);
}

void CPdCustMarginDlg::ShowUnit(bool inches) {
  UIContext* c = m_pContext;
  HWND self = GetSafeHwnd();
  for (const MarginRow& r : kRows) c->SetDlgItemTextFromId(self, inches ? kInchRange : kMillimetreRange, r.range);
  // Has to agree with the buttons: ShowDots formats by it, and SwitchUnit compares the two to see
  // whether a conversion is due.
  m_bInches = inches ? 1 : 0;
  ::CheckDlgButton(self, inches ? kMillimetres : kInches, BST_UNCHECKED);
  ::CheckDlgButton(self, inches ? kInches : kMillimetres, BST_CHECKED);
}

// Dots to text: thousandths of an inch with two decimals, or of a millimetre with one.
void CPdCustMarginDlg::ShowDots(int row, std::int16_t dots) {
  // Undoes the scaling and the rounding term of OnOK: 120 dots give (120000 - 500) / 600 = 199.17
  // thousandths of an inch, or (3048000 - 1270) / 600 = 5077.88 of a millimetre.
  const double thousandths = m_bInches ? (dots * 1000.0 - 500) / 600 : (dots * 25400.0 - 1270) / 600;
  SetDlgItemMeasurement(GetSafeHwnd(), m_pContext, kRows[row].edit, thousandths, m_bInches ? 0 : 1);
}

int CPdCustMarginDlg::LoadFromDevmode() {
  if (!m_pContext || !m_pContext->PrivateDevmode) return 0;
  const ConstPrivateDevmode pd(m_pContext->PrivateDevmode);
  const auto margins = pd.CustomMargins();
  // The device mode's order is left, top, right, bottom, the record's left, right, top, bottom,
  // hence the indices 0, 2, 1, 3.
  const CustomMarginRecord record{pd.CustomMarginUnits(), margins[0], margins[2], margins[1], margins[3]};
  return LoadFromRecord(record);
}

int CPdCustMarginDlg::LoadFromRecord(const CustomMarginRecord& record) {
  if (!m_pContext) return 0;
  // Any unit but 2 shows as millimetres, the 0 that OnOK may store included.
  ShowUnit(record.unit == kUnitInches);
  const std::int16_t dots[] = {record.left, record.right, record.top, record.bottom};
  for (int i = 0; i < 4; ++i) ShowDots(i, dots[i]);
  return 1;
}

int CPdCustMarginDlg::RestoreDefaults() {
  UIContext* c = m_pContext;
  if (!c) return 0;
  const bool inches = IsInchLanguage(::GetUserDefaultLangID());
  ShowUnit(inches);
  // These texts stand when ReadShippedMargins fails: 200 and 5000 thousandths are the minimum of
  // each unit.
  for (const MarginRow& r : kRows) SetDlgItemMeasurement(GetSafeHwnd(), c, r.edit, inches ? 200 : 5000, inches ? 0 : 1);
  // A key the shipped profile lacks keeps the language's default.
  CustomMarginRecord record{static_cast<std::int16_t>(inches ? kUnitInches : kUnitMillimetres), kDefaultDots,
                            kDefaultDots, kDefaultDots, kDefaultDots};
  if (!preview_hooks::ReadShippedMargins(c->Printer, &record.left, &record.right, &record.top, &record.bottom,
                                         &record.unit))
    return 1;
  return LoadFromRecord(record);
}

void CPdCustMarginDlg::NotifyFinishingChanged() {
  UIContext* c = m_pContext;
  NotifyTabChanged(c && c->Dialogs.Finishing ? c->Dialogs.Finishing->Window() : nullptr);
}

void CPdCustMarginDlg::OnMarginUpdate(UINT id) {
  const int row = RowOfControl(id);
  UIContext* c = m_pContext;
  if (row < 0 || !c) return;
  HWND edit = ::GetDlgItem(GetSafeHwnd(), kRows[row].edit);
  // Read before the texts are written back: writing an edit's text clears its modified flag.
  const bool modified = ::SendMessageW(edit, EM_GETMODIFY, 0, 0) != 0;
  // The last accepted text has to be saved before UpdateData overwrites it, as it is the fallback
  // of the typing rule.
  const std::u16string previous = m_strMargins[row].str();
  UpdateData(TRUE);
  const std::u16string typed = m_strMargins[row].str();
  if (std::count(typed.begin(), typed.end(), u'.') > 1) {
    m_strMargins[row] = previous;
    UpdateData(FALSE);
    return;
  }
  bool changed = false;
  m_strMargins[row] = TypedText(typed, previous, InchesChecked() ? kInchRule : kMillimetreRule, c, &changed);
  UpdateData(FALSE);
  // Replacing the text puts the caret at the start of the edit, so after a correction typing would
  // go on in front.
  if (changed) prnpages::MoveCaretToEnd(edit);
  if (modified) NotifyFinishingChanged();
}

// Leaving a margin raises it to the unit's minimum (an empty text reads as 0); the typing rule
// has kept it at or below the maximum.
void CPdCustMarginDlg::LeaveMargin(int row) {
  // Works from m_strMargins, so the caller runs UpdateData(TRUE) first. "0.1" in inches becomes
  // max(0.10, 0.20) = 0.20 and is written as 200 thousandths.
  const UnitRule& rule = InchesChecked() ? kInchRule : kMillimetreRule;
  const double v = std::max(ValueOf(m_strMargins[row], m_pContext), rule.minimum);
  SetDlgItemMeasurement(GetSafeHwnd(), m_pContext, kRows[row].edit, v * 1000, rule.one_decimal);
}

void CPdCustMarginDlg::OnMarginKillFocus(UINT id) {
  const int row = RowOfControl(id);
  if (row < 0 || !m_pContext) return;
  UpdateData(TRUE);
  LeaveMargin(row);
}

void CPdCustMarginDlg::OnVScroll(UINT code, UINT position, CScrollBar* bar) {
  UpdateData(TRUE);
  NotifyFinishingChanged();
  const int row = bar ? RowOfControl(static_cast<UINT>(::GetDlgCtrlID(bar->GetSafeHwnd()))) : -1;
  if (m_pContext && row >= 0) {
    const UnitRule& rule = InchesChecked() ? kInchRule : kMillimetreRule;
    double v = ValueOf(m_strMargins[row], m_pContext);
    if (code == SB_LINEUP || code == SB_PAGEUP) {
      // Up raises the value: 0.20 inch goes to 0.21, while 3.94 would go to 3.95 and is held at
      // 3.94. Codes other than line and page moves write the value back unstepped.
      v += rule.step;
      if (v - rule.maximum > 0.00001) v = rule.maximum;
    } else if (code == SB_LINEDOWN || code == SB_PAGEDOWN) {
      v -= rule.step;
      if (v < rule.minimum) v = rule.minimum;
    }
    SetDlgItemMeasurement(GetSafeHwnd(), m_pContext, kRows[row].edit, v * 1000, rule.one_decimal);
    ::SetFocus(::GetDlgItem(GetSafeHwnd(), kRows[row].edit));
  }
  CPageSubDialog::OnVScroll(code, position, bar);
}

void CPdCustMarginDlg::SwitchUnit() {
  UpdateData(TRUE);
  NotifyFinishingChanged();
  UIContext* c = m_pContext;
  if (!c) return;
  const bool inches = InchesChecked();
  // A click on the button already chosen ends here; otherwise the texts would be converted a
  // second time.
  if (inches == (m_bInches != 0)) return;
  HWND self = GetSafeHwnd();
  for (const MarginRow& r : kRows) c->SetDlgItemTextFromId(self, inches ? kInchRange : kMillimetreRange, r.range);
  for (std::size_t i = 0; i < std::size(kRows); ++i) {
    const double v = ParseDecimalValue(m_strMargins[i], c, 0);
    // v is in hundredths of the old unit and the result in thousandths of the new one, hence the
    // 10: 0.20 inch is 20 * 25.4 * 10 = 5080, and 10.0 mm is 1000 / 25.4 * 10 = 393.7. The minimum
    // is not applied until the field is left or OK is chosen.
    SetDlgItemMeasurement(self, c, kRows[i].edit, inches ? v / 25.4 * 10 : v * 25.4 * 10, inches ? 0 : 1);
  }
  m_bInches = inches ? 1 : 0;
}

void CPdCustMarginDlg::OnOK() {
  UIContext* c = m_pContext;
  if (!c || !c->PrivateDevmode) return;
  // OK can come while the focus is still in an edit, so the minimum is applied to all four. Each
  // pass reads the texts again because LeaveMargin works from the members and writes to the edits;
  // the read after the loop fetches the results.
  for (int i = 0; i < 4; ++i) {
    UpdateData(TRUE);
    LeaveMargin(i);
  }
  UpdateData(TRUE);
  HWND self = GetSafeHwnd();
  // With neither button checked the unit is stored as 0 and the margins keep their old values.
  const std::int16_t unit = ::IsDlgButtonChecked(self, kInches) == BST_CHECKED        ? kUnitInches
                            : ::IsDlgButtonChecked(self, kMillimetres) == BST_CHECKED ? kUnitMillimetres
                                                                                      : 0;
  const PrivateDevmode pd(c->PrivateDevmode);
  pd.CustomMarginUnits() = unit;
  auto margins = pd.CustomMargins();
  for (std::size_t i = 0; i < std::size(kRows); ++i) {
    // v is in hundredths. 0.20 inch: (20 * 6000 + 500) / 1000 = 120 dots. 5.0 mm: (500 * 6000 +
    // 1270) / 2540 = 1181, / 10 = 118, + 2 = 120. The added 2 makes the two minimums meet, and the
    // maximums too: 3.94 inch and 100 mm both give 2364, far inside 16 bits.
    const long long v = ParseDecimalValue(m_strMargins[i], c, 0);
    if (unit == kUnitInches) margins[kRows[i].stored] = static_cast<std::int16_t>((v * 6000 + 500) / 1000);
    else if (unit == kUnitMillimetres)
      margins[kRows[i].stored] = static_cast<std::int16_t>((v * 6000 + 1270) / 2540 / 10 + 2);
  }
  NotifyFinishingChanged();
  CDialog::OnOK();
}

void CPdCustMarginDlg::OnPaint() {
  Default();
  DrawBitmapStatics(this, kCustomMarginTemplate, m_pContext);
}

void RegisterCustomMarginDialog() {
  RegisterSubDialog(kCustomMarginTemplate, [](UIContext*) -> CPageSubDialog* { return new CPdCustMarginDlg(); });
}
