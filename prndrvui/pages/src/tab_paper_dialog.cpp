// The tab-paper dialog (122).
#include <algorithm>
#include <cmath>

#include "prndriver/devmode.h"
#include "prndriver/measure.h"
#include "prnpages/tab_paper.h"
#include "tab_paper_engine.h"
#include "win/wingdi.h"

namespace {

constexpr WORD kTemplate = 122;
constexpr int kManufacturer = 18271, kExtension = 18704, kExtensionBar = 18609, kExtensionRange = 18613;
constexpr int kExtensionCaption = 18612, kShift = 18533, kShiftBar = 18611, kShiftRange = 18536;
constexpr int kUnitsText = 19817, kInches = 19818, kMillimetres = 19819, kHint = 18269;
constexpr int kPictureOrigin = 18615, kCaptionAnchor = 18616, kPrintPaper = 18050;
constexpr int kCustom = 4349, kLetterTabItem = 4021, kA4TabItem = 4022, kLetterTab = 266, kA4Tab = 267;
constexpr int kPicture = 20365;
// Sums of decimal steps in doubles can end a hair above the maximum; the tolerance keeps such a
// value from counting as too large.
constexpr double kMmPerInch = 25.4, kAboveBy = 0.00001;

// The limits of the two quantities and the arrows' step, per unit.
struct Limits {
  // The shift's minimum is zero in both units, so it has no field and is written as 0.0 where it
  // is needed.
  double shift_max, extension_min, extension_max, step;
};
// The inch values are the millimetre ones divided by 25.4 and cut to three decimals: 30 mm is
// 1.1811, kept as 1.181, and 10 mm is 0.3937, kept as 0.393.
constexpr Limits kInchLimits{1.181, 0.393, 0.787, 0.001}, kMmLimits{30.0, 10.0, 20.0, 0.1};

// Gives a control's rectangle in the dialog's client coordinates. A RECT is mapped as two points,
// hence the count of 2. A missing control gives an empty rectangle at the origin.
RECT PlacementOf(HWND dialog, int control_id) {
  RECT r{};
  HWND item = ::GetDlgItem(dialog, control_id);
  if (!item) return r;
  ::GetWindowRect(item, &r);
  ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

}  // namespace

BEGIN_MESSAGE_MAP(CPdPrimaryTabDialog, CPageSubDialog)
ON_WM_PAINT()
ON_WM_VSCROLL()
END_MESSAGE_MAP()

CPdPrimaryTabDialog::CPdPrimaryTabDialog() : CPageSubDialog(kTemplate) {}

CPdPrimaryTabDialog::~CPdPrimaryTabDialog() {
  // The creator puts the object into the slot before the dialog has opened, so the slot is cleared
  // here even if it was never shown.
  if (UIContext* c = Context(); c && c->Dialogs.TabPaper == this) c->Dialogs.TabPaper = nullptr;
}

void CPdPrimaryTabDialog::DoDataExchange(CDataExchange* dx) {
  DDX_Control(dx, kExtensionBar, extension_bar_);
  DDX_Control(dx, kShiftBar, shift_bar_);
  DDX_Control(dx, kPictureOrigin, picture_origin_);
  DDX_Control(dx, kCaptionAnchor, caption_anchor_);
  DDX_Control(dx, IDOK, ok_);
  DDX_Control(dx, IDCANCEL, cancel_);
}

// Holds the last accepted text of each edit, to which ValidateEdit goes back. Any id other than
// the shift's means the extension.
std::u16string& CPdPrimaryTabDialog::LastText(int control_id) {
  return control_id == kShift ? last_shift_ : last_extension_;
}

// The text is read as whole thousandths and then divided: "0.787" gives 787 and so 0.787.
double CPdPrimaryTabDialog::ValueOf(int control_id) const {
  UIContext* c = LiveContext();
  return ParseThousandths(tabpaper::EditText(c, control_id), c) / 1000.0;
}

BOOL CPdPrimaryTabDialog::OnInitDialog() {
  CPageSubDialog::OnInitDialog();
  UIContext* c = LiveContext();
  if (!c) return FALSE;
  c->Dialogs.TabPaper = this;
  HWND self = GetSafeHwnd();
  const int paper = tabpaper::PrintPaper(c);
  tabpaper::BindPage(c, self);
  ShowRangeCaptions();
  ::SetWindowTextW(self, ResourceText(c, 4344, 256).c_str());
  ::SetDlgItemTextW(self, kHint, ResourceText(c, 4351, 128).c_str());
  ::SetDlgItemTextW(self, kUnitsText, ResourceText(c, 4140, 128).c_str());
  ::SetDlgItemTextW(self, IDCANCEL, ResourceText(c, 4273, 128).c_str());
  ::SetDlgItemTextW(self, IDOK, ResourceText(c, 4272, 128).c_str());
  if (c->PrivateDevmode) {
    const PrivateDevmode pd(c->PrivateDevmode);
    // Stored settings are loaded only if the flag of the current paper is set, which OnOK does
    // when it saves. Each of the two papers has its own flag.
    if ((paper == kLetterTab && pd.TabSettingA() == 1) || (paper == kA4Tab && pd.TabSettingB() == 1)) {
      tabpaper::LoadTabSettings(c);
      const int position = SelectStoredManufacturer(paper, -1);
      RefreshUnitButtons();
      // -1 means that no stored manufacturer was found; the extension edit then keeps the state it
      // has.
      if (position != -1) ApplyManufacturerToTabExtension(position);
      RefreshImageShift();
      RefreshRangeCaptions();
    }
  }
  // 0 stands for inches and 1 for millimetres, in the dialog and in the context alike.
  // OnStateChanged compares this with the radio button to notice a change of unit.
  if (tabpaper::HasHandler(c)) unit_mode_ = c->TabPaperUnits = tabpaper::RadioChecked(c, kInches) ? 0 : 1;
  OnManufacturerChanged();
  // Saved last, so the saved states include the settings loaded above and Cancel goes back to what
  // the dialog showed on opening.
  SaveTabStates();
  return TRUE;
}

void CPdPrimaryTabDialog::ShowRangeCaptions() {
  UIContext* c = LiveContext();
  if (!c) return;
  for (int id : {kShiftRange, kExtensionRange}) {
    // The stored value is one flag character followed by a string id in decimal: "E123" stands for
    // string 123. Anything shorter than two characters has no id, and the caption is left alone.
    const std::u16string value = tabpaper::StoredValue(c, id);
    if (value.size() < 2) continue;
    UINT string_id = 0;
    for (char16_t ch : value.substr(1)) {
      if (ch < u'0' || ch > u'9') break;
      // Builds the id digit by digit: 1, 12, 123. The range test after each digit stops the number
      // long before it could overflow.
      string_id = string_id * 10 + (ch - u'0');
      // Past the largest string id: no caption.
      if (string_id > 0xFFFF) {
        string_id = 0;
        break;
      }
    }
    ::SetDlgItemTextW(GetSafeHwnd(), id, ResourceText(c, string_id, 256).c_str());
  }
}

int CPdPrimaryTabDialog::SelectStoredManufacturer(int paper, int fallback) {
  UIContext* c = LiveContext();
  return c ? tabpaper::SelectStoredManufacturer(c, paper, fallback) : fallback;
}

void CPdPrimaryTabDialog::ApplyManufacturerToTabExtension(int position) {
  UIContext* c = LiveContext();
  if (!c) return;
  // The extension can be edited only for the custom manufacturer; "E" enables the edit and "D"
  // disables it.
  tabpaper::ShowWithLetter(c, kExtension, tabpaper::ItemDataAt(c, kManufacturer, position) == kCustom ? u'E' : u'D');
}

void CPdPrimaryTabDialog::RefreshUnitButtons() {
  UIContext* c = LiveContext();
  tabpaper::ShowStored(c, kInches);
  tabpaper::ShowStored(c, kMillimetres);
}

void CPdPrimaryTabDialog::RefreshImageShift() { tabpaper::ShowStored(LiveContext(), kShift); }

void CPdPrimaryTabDialog::RefreshRangeCaptions() {
  UIContext* c = LiveContext();
  for (int id : {kExtensionRange, kExtensionCaption, kShiftRange}) tabpaper::AdjustAndShow(c, id);
}

void CPdPrimaryTabDialog::OnManufacturerChanged() {
  UIContext* c = LiveContext();
  // The bar has a window only after the data exchange has attached it, and a call that comes
  // earlier has nothing to enable.
  if (!c || !::IsWindow(extension_bar_.GetSafeHwnd())) return;
  // The arrows follow the same rule as the edit: they work only for the custom manufacturer.
  extension_bar_.EnableWindow(tabpaper::SelectedItemData(c, kManufacturer) == kCustom);
}

// Stores the value through the engine and remembers it as accepted, so that a later ValidateEdit
// falls back to this text.
void CPdPrimaryTabDialog::StoreEditText(int control_id, const std::u16string& text) {
  UIContext* c = LiveContext();
  if (!c) return;
  tabpaper::StoreEditValue(c, control_id, text);
  LastText(control_id) = text;
}

// For use inside a change notice: the text goes into the state being passed along, not through a
// new store.
void CPdPrimaryTabDialog::SetEditStateText(int control_id, const std::u16string& text, CState& state) {
  UIContext* c = LiveContext();
  if (!c) return;
  tabpaper::SetStateText(state, tabpaper::WindowFlag(c, control_id), text);
  LastText(control_id) = text;
}

// Runs in three steps: drop foreign characters, check the form, check the maximum. If the form or
// maximum fails, the whole text goes back to the last accepted one. The minimum is not tested,
// because someone typing "15" has to pass through "1"; NormalizeTabExtensionText and OnOK raise
// the value later.
void CPdPrimaryTabDialog::ValidateEdit(int control_id) {
  UIContext* c = LiveContext();
  if (!c || (control_id != kShift && control_id != kExtension)) return;
  const std::u16string separator = DecimalSeparatorText(c);
  const std::u16string typed = tabpaper::EditText(c, control_id);
  // Counted in the typed text, before the filter: where the separator is a comma, the filter would
  // remove the points and hide a second one.
  const auto points = std::count(typed.begin(), typed.end(), u'.');
  std::u16string text;
  for (char16_t ch : typed)
    if ((ch >= u'0' && ch <= u'9') || separator.find(ch) != std::u16string::npos) text.push_back(ch);
  bool changed = text.size() != typed.size();
  const std::size_t at = text.find(separator[0]);
  // The number of characters after the separator. "1.181" has length 5 with the separator at 1, so
  // 5 - 1 - 1 = 3, which is allowed; "1.1811" gives 4 and is refused.
  const long behind = at == std::u16string::npos ? 0
                                                 : static_cast<long>(text.size()) - static_cast<long>(at) -
                                                       static_cast<long>(separator.size());
  if (text.size() > 7 || (at != std::u16string::npos && (at > 2 || behind > 3)) || points > 1) {
    text = LastText(control_id);
    changed = true;
  }
  const Limits& limits = tabpaper::RadioChecked(c, kInches) ? kInchLimits : kMmLimits;
  const double maximum = control_id == kShift ? limits.shift_max : limits.extension_max;
  if (ParseThousandths(text, c) / 1000.0 > maximum + kAboveBy) {
    text = LastText(control_id);
    changed = true;
  }
  // An unchanged text is only remembered. Storing it as well would write the edit again on each
  // valid keystroke.
  if (changed) StoreEditText(control_id, text);
  else LastText(control_id) = text;
}

void CPdPrimaryTabDialog::NormalizeImageShiftText() {
  UIContext* c = LiveContext();
  if (!c) return;
  // Whole thousandths: a double's product can fall a hair below the value it stands for.
  const int thousandths = std::max(ParseThousandths(tabpaper::EditText(c, kShift), c), 0);
  StoreEditText(kShift, FormatThousandths(c, thousandths));
}

void CPdPrimaryTabDialog::NormalizeTabExtensionText() {
  UIContext* c = LiveContext();
  if (!c) return;
  const Limits& limits = tabpaper::RadioChecked(c, kInches) ? kInchLimits : kMmLimits;
  // The product 0.393 * 1000 may fall just below 393, and a plain cast would then give 392.
  const int minimum = static_cast<int>(std::lround(limits.extension_min * 1000));
  const std::u16string text = tabpaper::EditText(c, kExtension);
  // An empty edit takes the minimum, and a smaller value is raised to it: in inches "0.2" gives
  // 200 and becomes 393.
  const int thousandths = text.empty() ? minimum : std::max(ParseThousandths(text, c), minimum);
  StoreEditText(kExtension, FormatThousandths(c, thousandths));
}

// Converts the two lengths when the unit changes. The engine reports each edit separately, so the
// flags track which of them has been converted. The ids compared as text must stay equal to
// kExtension and kShift.
void CPdPrimaryTabDialog::OnStateChanged(const std::u16string& control_id, CState& state) {
  UIContext* c = LiveContext();
  const int id = control_id == u"18704" ? kExtension : control_id == u"18533" ? kShift : 0;
  if (!c || !id) return;
  const std::u16string current = tabpaper::WindowText(c, id);
  const bool inches = tabpaper::RadioChecked(c, kInches);
  (id == kExtension ? extension_converted_ : shift_converted_) = 1;
  // Goes on only if the radio button and unit_mode_ disagree, which means the unit was just
  // switched. Mode 2, set when the dialog closes, matches neither case and so converts nothing.
  if (inches ? unit_mode_ != 1 : unit_mode_ != 0) return;
  // After the first edit the flags differ and the mode keeps the old unit, so the second edit is
  // still converted. Once both are set, the mode moves to the new unit and the flags start afresh.
  if (extension_converted_ == shift_converted_) {
    unit_mode_ = inches ? 0 : 1;
    extension_converted_ = shift_converted_ = 0;
  }
  const Limits& limits = inches ? kInchLimits : kMmLimits;
  const double thousandths = ParseThousandths(current, c);
  // "25.4" is read as 25400, which gives 25400 / 25.4 / 1000 = 1 inch; going back, 1000 * 25.4 /
  // 1000 = 25.4 mm.
  double v = inches ? thousandths / kMmPerInch / 1000.0 : thousandths * kMmPerInch / 1000.0;
  // The limits of the two units don't match exactly: 0.393 inch converts to 9.98 mm and is raised
  // to 10.
  v = id == kShift ? std::clamp(v, 0.0, limits.shift_max) : std::clamp(v, limits.extension_min, limits.extension_max);
  SetEditStateText(id, FormatDecimalText(c, v), state);
}

// The up arrow raises the value and the down arrow lowers it, by 0.001 inch or 0.1 mm. At the edge
// it stops: 0.787 plus one step stays at 0.787 for the extension. Other scroll codes change
// nothing but still write the value back in its usual format.
void CPdPrimaryTabDialog::OnVScroll(UINT code, UINT position, CScrollBar* bar) {
  UIContext* c = LiveContext();
  const int id = bar ? bar->GetDlgCtrlID() : 0;
  if (c && (id == kShiftBar || id == kExtensionBar)) {
    const int edit = id == kShiftBar ? kShift : kExtension;
    const Limits& limits = tabpaper::RadioChecked(c, kInches) ? kInchLimits : kMmLimits;
    const double minimum = edit == kShift ? 0.0 : limits.extension_min;
    const double maximum = edit == kShift ? limits.shift_max : limits.extension_max;
    double v = ValueOf(edit);
    if (code == SB_LINEUP || code == SB_PAGEUP) {
      v += limits.step;
      if (v > maximum + kAboveBy) v = maximum;
    } else if (code == SB_LINEDOWN || code == SB_PAGEDOWN) {
      v -= limits.step;
      if (v < minimum) v = minimum;
    }
    StoreEditText(edit, FormatDecimalText(c, v));
  }
  CPageSubDialog::OnVScroll(code, position, bar);
}

// The values are raised to their minimum and stored before SaveTabSettings runs, so a half-typed
// extension is not saved. The paper's flag is then set, which lets OnInitDialog load the settings
// next time.
void CPdPrimaryTabDialog::OnOK() {
  if (UIContext* c = LiveContext()) {
    const Limits& limits = tabpaper::RadioChecked(c, kInches) ? kInchLimits : kMmLimits;
    StoreEditText(kExtension, FormatDecimalText(c, std::max(ValueOf(kExtension), limits.extension_min)));
    StoreEditText(kShift, FormatDecimalText(c, std::max(ValueOf(kShift), 0.0)));
    tabpaper::SaveTabSettings(c);
    if (c->PrivateDevmode) {
      PrivateDevmode pd(c->PrivateDevmode);
      const int item = tabpaper::SelectedItemData(c, kPrintPaper);
      if (item == kLetterTabItem) pd.TabSettingA() = 1;
      if (item == kA4TabItem) pd.TabSettingB() = 1;
    }
    // Neither inches nor millimetres: no conversion happens until OnInitDialog sets the unit
    // again.
    unit_mode_ = c->TabPaperUnits = 2;
  }
  CPageSubDialog::OnOK();
}

void CPdPrimaryTabDialog::OnCancel() {
  if (UIContext* c = LiveContext()) {
    RestoreStates();
    unit_mode_ = c->TabPaperUnits = 2;
  }
  CPageSubDialog::OnCancel();
}

void CPdPrimaryTabDialog::OnPaint() {
  // Marks the whole window as painted before the drawing, so the default handling afterwards has
  // no area left to erase over the picture.
  ValidateRect(nullptr);
  DrawExplanation();
  Default();
}

void CPdPrimaryTabDialog::DrawExplanation() {
  UIContext* c = LiveContext();
  auto* pane = c ? dynamic_cast<CWnd*>(c->PreviewPane) : nullptr;
  // The preview pane lends its font to the captions. Without its window nothing is drawn, the
  // picture included.
  if (!pane || !::IsWindow(pane->GetSafeHwnd())) return;
  HWND self = GetSafeHwnd();
  const RECT origin = PlacementOf(self, kPictureOrigin);
  const RECT anchor = PlacementOf(self, kCaptionAnchor);
  // The static draws with its parent's clipping: the dialog's surface at the static's corner.
  HDC dc = ::GetDC(self);
  if (!dc) return;
  if (HBITMAP bitmap = ::LoadBitmapW(c->ResourceLibrary, MAKEINTRESOURCEW(kPicture))) {
    BITMAP info{};
    ::GetObjectW(bitmap, sizeof info, &info);
    const int width = origin.right - origin.left, height = origin.bottom - origin.top;
    // Centres the bitmap on the static and then moves it by 90 and 60 pixels: in a static 100
    // wide, a bitmap 40 wide starts at 50 - 20 + 90 = 120 from its left edge. Red is passed as the
    // key colour.
    DrawTransparentBitmap(dc, origin.left + width / 2 - info.bmWidth / 2 + 90,
                          origin.top + height / 2 - info.bmHeight / 2 + 60, info.bmWidth, info.bmHeight, bitmap, 0, 0,
                          RGB(255, 0, 0), c);
    ::DeleteObject(bitmap);
  }
  const auto font = reinterpret_cast<HFONT>(pane->SendMessage(WM_GETFONT));
  // The window answers with null when it uses the system font; the surface then keeps its current
  // font.
  HGDIOBJ old_font = font ? ::SelectObject(dc, font) : nullptr;
  const int old_mode = ::SetBkMode(dc, TRANSPARENT);
  const struct {
    UINT string;
    int dy;
  } captions[] = {{4464, -20}, {4465, 48}, {4466, 61}};
  for (const auto& caption : captions) {
    const std::u16string text = ResourceText(c, caption.string, 256);
    // For this one string the text "0" means that there is no caption to draw.
    if (caption.string == 4466 && text == u"0") continue;
    ::ExtTextOutW(dc, origin.left + anchor.right, origin.top + anchor.bottom + caption.dy, 0, nullptr, text.c_str(),
                  static_cast<UINT>(text.size()), nullptr);
  }
  ::SetBkMode(dc, old_mode);
  // The font belongs to the pane, so it is taken out of the surface before that is released, and
  // it is not deleted here.
  if (old_font) ::SelectObject(dc, old_font);
  ::ReleaseDC(self, dc);
}

// Hands over to the free function of the same name. The leading :: is needed, as without it the
// method would call itself without end.
void CPdPrimaryTabDialog::DrawTransparentBitmap(HDC target, int x, int y, int width, int height, HBITMAP bitmap,
                                                int source_x, int source_y, COLORREF key, UIContext* context) {
  ::DrawTransparentBitmap(target, x, y, width, height, bitmap, source_x, source_y, key, context);
}

void RegisterTabPaperDialog() {
  RegisterSubDialog(kTemplate, [](UIContext* context) -> CPageSubDialog* {
    auto* object = new CPdPrimaryTabDialog();
    // The handler reaches the dialog through the context's slot from its first opening.
    if (context) context->Dialogs.TabPaper = object;
    return object;
  });
}
