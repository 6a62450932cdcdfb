// The watermark editor: the dialog, its checks of the number fields, the unit switch, the
// scroll bars, the custom colour and the live preview.
#include "prnpreview/watermark_editor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "plat/unicode.h"
#include "prndriver/measure.h"
#include "prndriver/pages.h"
#include "prndriver/uicontext.h"
#include "prndriver/utilities.h"
#include "prnpreview/watermark_editor_states.h"
#include "win/commdlg.h"
#include "win/wingdi.h"

namespace {

constexpr WORD kEditorTemplate = 120;
constexpr int kCaption = 18205, kFace = 18445, kStyle = 18447, kSize = 18184, kSizeBar = 2166;
constexpr int kAngle = 18185, kAngleBar = 18186, kSolid = 18024, kOutline = 18028, kTransparent = 18032;
constexpr int kTransparency = 18187, kTransparencyBar = 18189, kColour = 18723, kBrowse = 18182;
constexpr int kFrame = 18449, kX = 18193, kXArrows = 2164, kXBar = 18194, kY = 18192, kYArrows = 2165;
constexpr int kYBar = 18195, kXUnit = 18200, kYUnit = 18201, kInches = 2162, kMillimetres = 2163;
constexpr int kWatermarkCombo = 18089, kAddButton = 18235;
constexpr UINT kInchesText = 4135, kMillimetresText = 4136, kCustomText = 4314;

// Title and label texts set at the start: {string id, control id}.
constexpr struct {
  UINT string;
  int control;
} kTexts[] = {{4297, 18213}, {5074, 18616}, {5075, 18728},   {4311, 18204}, {5186, 18210},
              {5024, 18214}, {4292, 18208}, {4293, kBrowse}, {4272, IDOK},  {4273, IDCANCEL}};

// Parsing stops at the first character that is no digit, and an empty text or a lone "-" gives 0.
// Callers that must tell these from a real zero check the text themselves.
int TextValue(const std::u16string& text) {
  return static_cast<int>(std::strtol(plat::ToUtf8(text).c_str(), nullptr, 10));
}

std::u16string Decimal(int v) { return plat::FromUtf8(std::to_string(v)); }

// a * b / c rounded half away from zero, as the platform's MulDiv gives it.
int MultiplyDivide(int a, int b, int c) {
  if (c == 0) return -1;
  return static_cast<int>(std::lround(static_cast<double>(a) * b / c));
}

// An empty text counts as all digits, which lets a user clear a number field while typing.
bool AllDigits(std::u16string_view t) {
  return std::all_of(t.begin(), t.end(), [](char16_t ch) { return ch >= u'0' && ch <= u'9'; });
}

void SetBarRange(HWND bar, int low, int high) { ::SetScrollRange(bar, SB_CTL, low, high, TRUE); }
void SetBar(HWND bar, int position) { ::SetScrollPos(bar, SB_CTL, position, TRUE); }
int BarPosition(HWND bar) { return ::GetScrollPos(bar, SB_CTL); }
std::pair<int, int> BarRange(HWND bar) {
  // Both ends stay 0 when the bar cannot be read.
  int low = 0, high = 0;
  ::GetScrollRange(bar, SB_CTL, &low, &high);
  return {low, high};
}

// The length of the separator at `at`: the whole separator when the text holds it there, else
// its first character alone (as the driver's readers take it).
std::size_t SeparatorLength(std::u16string_view text, std::size_t at, std::u16string_view separator) {
  return text.substr(at, separator.size()) == separator ? separator.size() : 1;
}

// A decimal text with the context's separator (or a full stop) as a number; a leading "-"
// makes it negative.
double DecimalNumber(const UIContext* c, std::u16string text) {
  const std::u16string separator = DecimalSeparatorText(c);
  // Only the first separator is replaced, by the full stop strtod expects: with "," as separator
  // "12,5" is read as 12.5. Indexing separator[0] relies on the separator text not being empty.
  if (const std::size_t at = text.find(separator[0]); at != std::u16string::npos)
    text.replace(at, SeparatorLength(text, at, separator), u".");
  return std::strtod(plat::ToUtf8(text).c_str(), nullptr);
}

// "%.*f" of a value with the context's separator.
std::u16string Fixed(const UIContext* c, double value, int places) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", places, value);
  std::u16string out = plat::FromUtf8(text);
  if (const std::size_t at = out.find(u'.'); at != std::u16string::npos) out.replace(at, 1, DecimalSeparatorText(c));
  return out;
}

// The enumeration reports a face once per character set, so the exact search keeps each name to
// one item. Returning 1 continues the enumeration, also after a skipped face.
int CALLBACK AddTrueTypeFace(const LOGFONTW* font, const TEXTMETRICW*, DWORD type, LPARAM combo) {
  if (!(type & TRUETYPE_FONTTYPE)) return 1;
  HWND box = reinterpret_cast<HWND>(combo);
  if (::SendMessageW(box, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(font->lfFaceName)) ==
      CB_ERR)
    ::SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(font->lfFaceName));
  return 1;
}

}  // namespace

// Caption, number field, unit and print form changes have no entry here; their handlers are
// ordinary methods called from outside the map.
BEGIN_MESSAGE_MAP(CWatermarkEditor, CPageSubDialog)
ON_WM_PAINT()
ON_WM_HSCROLL()
ON_WM_VSCROLL()
ON_WM_DRAWITEM()
ON_BN_CLICKED(kBrowse, &CWatermarkEditor::OnBrowseColour)
ON_CBN_SELCHANGE(kColour, &CWatermarkEditor::OnChoiceChanged)
ON_CBN_SELCHANGE(kFace, &CWatermarkEditor::OnChoiceChanged)
END_MESSAGE_MAP()

CWatermarkEditor::CWatermarkEditor() : CPageSubDialog(kEditorTemplate) {}

CWatermarkEditor::~CWatermarkEditor() {
  UIContext* c = Context();
  // The pointer is cleared only if it still names this dialog, so destroying an old editor does
  // not unregister a newer one.
  if (c && c->Dialogs.Watermark == this) c->Dialogs.Watermark = nullptr;
}

// Looked up afresh at each use because CurrentWatermark can change. Null means no context, a
// negative index or no such record, and callers must test for it.
BYTE* CWatermarkEditor::Record() const {
  UIContext* c = Context();
  return c && c->CurrentWatermark >= 0 ? WatermarkRecord(c, static_cast<std::size_t>(c->CurrentWatermark)) : nullptr;
}

std::u16string CWatermarkEditor::ItemText(int id) const {
  HWND w = Item(id);
  if (!w) return {};
  const int n = ::GetWindowTextLengthW(w);
  // One extra character leaves room for the NUL that GetWindowTextW writes. The second resize
  // trims to the count really copied, which can be less than the length announced.
  std::u16string text(static_cast<std::size_t>(std::max(n, 0)) + 1, u'\0');
  text.resize(static_cast<std::size_t>(std::max(::GetWindowTextW(w, text.data(), n + 1), 0)));
  return text;
}

bool CWatermarkEditor::IsNumberField(int id) const {
  return id == kX || id == kY || id == kAngle || id == kTransparency || id == kSize;
}

// Returns the last text of a number field that passed its check, the one restored after a bad
// keystroke. Any id not listed falls into the size's slot, so ask IsNumberField first.
std::u16string& CWatermarkEditor::Accepted(int id) {
  switch (id) {
    case kX: return accepted_[0];
    case kY: return accepted_[1];
    case kAngle: return accepted_[2];
    case kTransparency: return accepted_[3];
    default: return accepted_[4];
  }
}

// The one way texts are put into fields: it goes through the model's state where there is one, so
// that state and control agree.
void CWatermarkEditor::SetFieldText(int id, const std::u16string& text) {
  UIContext* c = Context();
  const std::u16string value = wmeditor::StateValue(c, id);
  if (value.empty()) {
    // A field the model has no state for shows the text directly.
    ::SetWindowTextW(Item(id), text.c_str());
  } else {
    // The state's flag character is kept and only the text behind it replaced: "E45" with the text
    // "30" becomes "E30".
    wmeditor::SetStateValue(c, id, value.substr(0, 1) + text);
  }
  // Texts set by the program become the accepted ones too; otherwise the next rejected keystroke
  // would bring back an older value.
  if (IsNumberField(id)) Accepted(id) = text;
}

// ---- start

BOOL CWatermarkEditor::OnInitDialog() {
  UIContext* c = Context();
  if (!c) return FALSE;
  CDialog::OnInitDialog();
  HWND self = GetSafeHwnd();
  c->Dialogs.Watermark = this;
  // Order matters from here: the record is loaded into the states before the observers are
  // attached, the face and colour lists are filled before an item is selected in them, and the
  // preview is set up once the fields hold their texts.
  wmeditor::LoadCurrentRecord(c);
  AttachTabObservers(c, kEditorTemplate, self);
  FillFaces();
  ::SendMessageW(Item(kCaption), EM_LIMITTEXT, 63, 0);
  SelectFace();
  WCHAR title[256] = {};
  LoadResourceString(title, 4289, u"WATERMARK_DLG", c);
  ::SetWindowTextW(self, title);
  for (const auto& t : kTexts) c->SetDlgItemTextFromId(self, t.string, t.control);
  FillColours();
  SelectRecordColour();
  SetUpPreview();
  // The argument 0 only enables or disables the transparency bar and writes no state.
  OnTransparencyChanged(0);
  // Taken last, so the bytes OnCancel puts back include the changed mark and any pulled-in
  // position from SetUpPreview. Without a record the copy is empty, and OnCancel then restores
  // nothing.
  if (BYTE* r = Record()) opening_copy_.assign(r, r + WatermarkData::kSize);
  else opening_copy_.clear();
  return TRUE;
}

void CWatermarkEditor::FillFaces() {
  HWND box = Item(kFace);
  if (!box) return;
  ::SendMessageW(box, CB_RESETCONTENT, 0, 0);
  HDC dc = ::GetDC(GetSafeHwnd());
  LOGFONTW all{};
  // DEFAULT_CHARSET together with the empty face name asks for the faces of every character set;
  // AddTrueTypeFace filters them.
  all.lfCharSet = DEFAULT_CHARSET;
  ::EnumFontFamiliesExW(dc, &all, AddTrueTypeFace, reinterpret_cast<LPARAM>(box), 0);
  ::ReleaseDC(GetSafeHwnd(), dc);
}

void CWatermarkEditor::SelectFace() {
  BYTE* r = Record();
  HWND box = Item(kFace);
  if (!box) return;
  // Without a record the wanted face is empty and the selection normally falls to the first item.
  const std::u16string face = r ? WatermarkData(r).Face() : std::u16string();
  LRESULT at = CB_ERR;
  // The record's face by its exact text, else the first face.
  const LRESULT count = ::SendMessageW(box, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count && at == CB_ERR; ++i) {
    WCHAR text[256] = {};
    // The length is asked first because CB_GETLBTEXT takes no buffer size. A name of 256
    // characters or more is not read, and its text stays empty.
    if (::SendMessageW(box, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0) < 256)
      ::SendMessageW(box, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    if (face == plat::U16View(text)) at = i;
  }
  ::SendMessageW(box, CB_SETCURSEL, static_cast<WPARAM>(at == CB_ERR ? 0 : at), 0);
}

void CWatermarkEditor::FillColours() {
  UIContext* c = Context();
  HWND box = Item(kColour);
  if (!box) return;
  // A window can be attached to only one permanent wrapper, so a combo box that already has one is
  // not subclassed again.
  if (!CWnd::FromHandlePermanent(box)) colour_combo_.SubclassDlgItem(kColour, this);
  // The names in colour-table order (unless the model filled the items), each item carrying its
  // colour.
  if (::SendMessageW(box, CB_GETCOUNT, 0, 0) <= 0) {
    for (std::size_t i = 0; i < WatermarkColorTable::kCount; ++i) {
      WCHAR name[256] = {};
      c->LoadString(colours_[i].name_id, name, 256);
      const LRESULT at = ::SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
      // The item data is what OnOK later stores as the record's colour, so an item without it
      // would save a wrong one.
      if (at >= 0) ::SendMessageW(box, CB_SETITEMDATA, static_cast<WPARAM>(at), colours_[i].color);
    }
  } else {
    // Items the model supplied keep their names and just receive the colours, up to the shorter of
    // the two lists.
    const LRESULT count = ::SendMessageW(box, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count && i < static_cast<LRESULT>(WatermarkColorTable::kCount); ++i)
      ::SendMessageW(box, CB_SETITEMDATA, static_cast<WPARAM>(i), colours_[static_cast<std::size_t>(i)].color);
  }
}

void CWatermarkEditor::SelectRecordColour() {
  BYTE* r = Record();
  if (!r) return;
  const COLORREF colour = WatermarkData(r).Color();
  // The index in the colour table is used directly as the combo box index, so both must keep the
  // same order.
  int at = colours_.IndexOfColor(colour);
  if (at < 0) {
    // A colour of none of the fixed entries is the record's custom colour.
    colours_.SetCustom(colour);
    ::SendMessageW(Item(kColour), CB_SETITEMDATA, WatermarkColorTable::kCustom, colour);
    at = static_cast<int>(WatermarkColorTable::kCustom);
  }
  ::SendMessageW(Item(kColour), CB_SETCURSEL, static_cast<WPARAM>(at), 0);
}

// Derives the preview's geometry from the frame and the chosen paper, then brings bars, labels and
// accepted texts in line with the fields. Later steps use unit_, scale_ and the ranges set by
// earlier ones, so the order must be kept.
void CWatermarkEditor::SetUpPreview() {
  UIContext* c = Context();
  BYTE* r = Record();
  // The record is marked as changed as soon as the editor opens, before anything is edited.
  if (r) WatermarkData(r).Set<int32_t>(WatermarkData::kChanged, 1);
  ::EnableWindow(Item(IDOK), r && !WatermarkData(r).Caption().empty());
  // unit_ is 2 for inches and 1 for millimetres throughout the class, also when passed to the
  // measurement formatter.
  unit_ = ::IsDlgButtonChecked(GetSafeHwnd(), kInches) == BST_CHECKED ? 2 : 1;
  // The frame's client area in dialog coordinates.
  HWND frame = Item(kFrame);
  RECT client{};
  if (frame) {
    ::GetClientRect(frame, &client);
    POINT origin{0, 0};
    ::ClientToScreen(frame, &origin);
    ::ScreenToClient(GetSafeHwnd(), &origin);
    ::OffsetRect(&client, origin.x, origin.y);
  }
  frame_ = client;
  // At least 1, because both are divisors below and a missing frame leaves an empty rectangle.
  const int w = std::max<int>(frame_.right - frame_.left, 1), h = std::max<int>(frame_.bottom - frame_.top, 1);
  const wmeditor::PaperView paper = wmeditor::ChosenPaper(c);
  // Whole millimetres per pixel, rounded up, from the largest paper plus 50 mm so that every size
  // is drawn to the same scale. For a 297 by 420 mm maximum in a 200 by 200 frame: 546 / 200 is 2,
  // 669 / 200 is 3, so the scale is 3.
  scale_ = std::max({1, (paper.largest_width_mm + 50 + w - 1) / w, (paper.largest_length_mm + 50 + h - 1) / h});
  // The ranges are the paper's sides in millimetres as it lies on the screen, exchanged for
  // landscape.
  range_x_ = paper.portrait ? paper.width_mm : paper.length_mm;
  range_y_ = paper.portrait ? paper.length_mm : paper.width_mm;
  // Needs the ranges just set, and must run before PositionsFromTexts reads the fields it may
  // rewrite.
  PullInPosition();
  // The paper is centred in the frame; at scale 3 a width of 210 mm takes 70 pixels.
  paper_.left = frame_.left + w / 2 - (range_x_ / scale_) / 2;
  paper_.top = frame_.top + h / 2 - (range_y_ / scale_) / 2;
  paper_.right = paper_.left + range_x_ / scale_;
  paper_.bottom = paper_.top + range_y_ / scale_;
  centre_ = {frame_.left + w / 2, frame_.top + h / 2};
  // Ranges go first, since a bar position only has meaning within its range, and the range depends
  // on unit_.
  SetPositionRanges();
  PositionsFromTexts();
  SetUnitLabels();
  InvalidatePreview();
  NumberBarsFromStates();
  // Gives each check a text to fall back on before the user has typed anything.
  for (int id : {kX, kY, kAngle, kTransparency, kSize}) Accepted(id) = ItemText(id);
}

// A position beyond half the paper comes in to the paper's edge. The fields show the pulled-in
// position too, so that OK does not store the old one back.
void CWatermarkEditor::PullInPosition() {
  BYTE* r = Record();
  if (!r) return;
  // A view over the record's bytes: though declared const, its Set calls change the record itself.
  const WatermarkData record(r);
  UIContext* c = Context();
  // The record's own unit setting is used here, with the same numbering as unit_.
  const int unit = record.Get<int32_t>(WatermarkData::kMetric) ? 1 : 2;
  const struct {
    std::size_t offset;
    int range;
    int field;
  } axes[] = {{WatermarkData::kPositionX, range_x_, kX}, {WatermarkData::kPositionY, range_y_, kY}};
  for (const auto& a : axes) {
    const int32_t v = record.Get<int32_t>(a.offset);
    // Stored positions are tenths of a millimetre measured from the paper's centre. On a width of
    // 210, a value of 1200 is 120 mm, and 2 * 120 exceeds 210, so it becomes 1050, the edge at 105
    // mm, with its sign kept.
    if (a.range < 2 * (std::abs(v) / 10)) {
      const int32_t pulled = (v < 0 ? -1 : 1) * (a.range * 10 / 2);
      record.Set<int32_t>(a.offset, pulled);
      // The formatter takes hundredths of a millimetre, ten times the stored value: 1050 is passed
      // as 10500.
      SetFieldText(a.field, FormatSignedMeasurement(c, pulled * 10, unit));
    }
  }
}

void CWatermarkEditor::SetPositionRanges() {
  auto half = [&](int range) {
    // Bars count thousandths of an inch or tenths of a millimetre, with 0 at the paper's centre.
    // Half of 210 mm is 4133 in inches and 1050 in millimetres.
    return unit_ == 2 ? static_cast<int>(range * 0.5 / 25.4 * 1000) : static_cast<int>(range * 0.5 * 10);
  };
  for (int bar : {kXArrows, kXBar}) SetBarRange(Item(bar), -half(range_x_), half(range_x_));
  for (int bar : {kYArrows, kYBar}) SetBarRange(Item(bar), -half(range_y_), half(range_y_));
}

// Takes the field texts as the source and sets both bars of each axis and the text centre from
// them, reading the numbers in the current unit_.
void CWatermarkEditor::PositionsFromTexts() {
  UIContext* c = Context();
  const double vx = DecimalNumber(c, ItemText(kX)), vy = DecimalNumber(c, ItemText(kY));
  const double factor = unit_ == 2 ? 1000 : 10;
  // The arrow bars are vertical, where up means a lower position but a larger number, so they hold
  // the negated value. The vertical position bar is negated for the same reason; only the
  // horizontal one keeps the sign.
  SetBar(Item(kXArrows), static_cast<int>(-vx * factor));
  SetBar(Item(kXBar), static_cast<int>(vx * factor));
  SetBar(Item(kYArrows), static_cast<int>(-vy * factor));
  SetBar(Item(kYBar), static_cast<int>(-vy * factor));
  // The centre is always moved in millimetres, whichever unit the fields show.
  const double mm = unit_ == 2 ? 25.4 : 1.0;
  MoveCentreX(vx * mm);
  MoveCentreY(vy * mm);
}

void CWatermarkEditor::MoveCentreX(double millimetres) {
  // Offset from the paper's left edge in pixels: on a width of 210 at scale 3, 30 mm gives (105 +
  // 30) / 3 = 45.
  centre_.x = paper_.left + static_cast<int>((range_x_ / 2 + millimetres) / scale_);
}

void CWatermarkEditor::MoveCentreY(double millimetres) {
  // Subtracted because positive positions lie above the centre while screen coordinates grow
  // downwards.
  centre_.y = paper_.top + static_cast<int>((range_y_ / 2 - millimetres) / scale_);
}

void CWatermarkEditor::SetUnitLabels() {
  UIContext* c = Context();
  const UINT text = unit_ == 2 ? kInchesText : kMillimetresText;
  c->SetDlgItemTextFromId(GetSafeHwnd(), text, kXUnit);
  c->SetDlgItemTextFromId(GetSafeHwnd(), text, kYUnit);
}

// Range and position of the angle, transparency and size bars from the states' limits and the
// fields' texts. The angle's minimum is kept as a magnitude.
void CWatermarkEditor::NumberBarsFromStates() {
  UIContext* c = Context();
  // A minimum text of "90" therefore gives a low end of -90, and so does "-90".
  const int angle_low = -std::abs(TextValue(wmeditor::MinimumText(c, kAngle)));
  SetBarRange(Item(kAngleBar), angle_low, TextValue(wmeditor::MaximumText(c, kAngle)));
  SetBarRange(Item(kTransparencyBar), TextValue(wmeditor::MinimumText(c, kTransparency)),
              TextValue(wmeditor::MaximumText(c, kTransparency)));
  SetBarRange(Item(kSizeBar), TextValue(wmeditor::MinimumText(c, kSize)), TextValue(wmeditor::MaximumText(c, kSize)));
  // The positions follow the ranges, so that a value is not set against the limits of an earlier
  // record.
  SetBar(Item(kAngleBar), TextValue(ItemText(kAngle)));
  SetBar(Item(kTransparencyBar), TextValue(ItemText(kTransparency)));
  SetBar(Item(kSizeBar), TextValue(ItemText(kSize)));
}

// ---- the page's notifications

void CWatermarkEditor::InvalidatePreview() {
  // Only the frame's area is repainted, without erasing the background first, which avoids
  // flicker. The repaint reads the controls again, so callers need no more than this call.
  if (GetSafeHwnd()) ::InvalidateRect(GetSafeHwnd(), &frame_, FALSE);
}

// A watermark without a caption cannot be confirmed; OnOK also treats an empty caption as an
// unnamed record.
void CWatermarkEditor::OnCaptionChanged() { ::EnableWindow(Item(IDOK), !ItemText(kCaption).empty()); }

// by_command is nonzero for a change to be carried into the states and the transparency field, and
// 0 when just the bar's enabling has to match the buttons.
void CWatermarkEditor::OnTransparencyChanged(int by_command) {
  // A click checks one print form and unchecks the others: every one's state follows.
  if (by_command)
    for (int id : {kSolid, kOutline, kTransparent}) wmeditor::StoreFromControl(Context(), id);
  const bool transparent = ::IsDlgButtonChecked(GetSafeHwnd(), kTransparent) == BST_CHECKED;
  HWND bar = Item(kTransparencyBar);
  if (by_command) {
    if (transparent) {
      const std::u16string text = ItemText(kTransparency);
      SetBar(bar, TextValue(text));
      SetFieldText(kTransparency, text);
    } else {
      // The solid and outline forms have no transparency, so bar and field both go to 0.
      SetBar(bar, 0);
      SetFieldText(kTransparency, u"0");
    }
  }
  ::EnableWindow(bar, transparent);
}

void CWatermarkEditor::SyncEditWithScroll(int id) {
  // The checks put texts back, which notifies again: those nested notifications are the
  // check's own.
  if (checking_) return;
  // Held for the whole check, because SetFieldText inside it may call back into this method for
  // the same field.
  checking_ = true;
  if (id == kX || id == kY) CheckPositionTyping(id);
  else CheckNumberTyping(id);
  checking_ = false;
}

void CWatermarkEditor::CheckNumberTyping(int id) {
  const std::u16string text = ItemText(id);
  const int bar = id == kSize ? kSizeBar : id == kAngle ? kAngleBar : kTransparencyBar;
  // The limits come from the scroll bar, so NumberBarsFromStates must have set them before typing
  // is checked.
  const auto [low, high] = BarRange(Item(bar));
  std::u16string_view digits = text;
  if (id == kAngle && !digits.empty() && digits[0] == u'-') digits.remove_prefix(1);
  // Three characters include the sign, so "-90" passes and "-100" does not. A lone "-" passes as
  // digits and counts as 0, which lets a negative angle be begun.
  bool ok = text.size() <= 3 && AllDigits(digits);
  const int value = TextValue(text);
  // Only the angle is held to its low end while typing. For size and transparency a number may
  // start out too small, as "1" on the way to "12"; ValidateNumberEdit deals with the minimum
  // later.
  if (ok) ok = id == kAngle ? value >= low && value <= high : value <= high;
  if (!ok) {
    // The rejected keystroke is undone by putting back the last accepted text, and the bar is left
    // where it was.
    SetFieldText(id, Accepted(id));
    return;
  }
  SetBar(Item(bar), value);
  Accepted(id) = text;
}

void CWatermarkEditor::CheckPositionTyping(int id) {
  UIContext* c = Context();
  const std::u16string typed = ItemText(id);
  // A separator of two characters ("::") counts as one where the text holds it whole.
  const std::u16string separator = DecimalSeparatorText(c);
  // A minus sign is accepted only as the first character; one further in makes the whole text
  // invalid.
  bool valid = typed.find(u'-', 1) == std::u16string::npos;
  std::u16string kept;
  // Characters that cannot belong to a number are dropped rather than rejected, so "1a2" is kept
  // as "12". The limits below are then checked against the kept text.
  for (std::size_t i = 0; i < typed.size(); ++i) {
    const char16_t ch = typed[i];
    if ((ch >= u'0' && ch <= u'9') || separator.find(ch) != std::u16string::npos || (i == 0 && ch == u'-'))
      kept.push_back(ch);
  }
  const bool negative = !kept.empty() && kept[0] == u'-';
  const std::u16string unsigned_text = negative ? kept.substr(1) : kept;
  const std::size_t at = unsigned_text.find(separator[0]);
  const std::size_t sep_length = at == std::u16string::npos ? 1 : SeparatorLength(unsigned_text, at, separator);
  const std::size_t extra = at == std::u16string::npos ? 0 : sep_length - 1;
  // Inches allow 2 digits before the separator and 3 after it, millimetres 4 and 2.
  const std::size_t before_limit = unit_ == 2 ? 2 : 4, after_limit = unit_ == 2 ? 3 : 2;
  // At most seven characters with the sign, a longer separator counting as one: "-123.45" just
  // fits.
  if (kept.size() - extra > 7) valid = false;
  if (at != std::u16string::npos && (at > before_limit || unsigned_text.size() - at - sep_length > after_limit))
    valid = false;
  // The value must stay within the paper, either side of its centre.
  const double value = ParseDecimalValue(unsigned_text.c_str(), c, 0) / 100.0;
  // The arrow bar's high end is half the paper in bar units, so it serves as the limit for both
  // signs.
  const int high = BarRange(Item(id == kX ? kXArrows : kYArrows)).second;
  // The small tolerance keeps floating-point rounding from refusing the edge itself. With a high
  // end of 1050 in millimetres, 105 passes and 105.1 is refused.
  if (valid && (unit_ == 2 ? value * 1000 - high > 0.00001 : value - high / 10.0 > 0.00001)) valid = false;
  if (!valid) {
    SetFieldText(id, Accepted(id));
    return;
  }
  // The field is rewritten only if characters were dropped, so ordinary typing is not disturbed.
  if (kept != typed) SetFieldText(id, kept);
  Accepted(id) = kept;
  const double signed_value = negative ? -value : value;
  const int position = unit_ == 2 ? static_cast<int>(signed_value * 1000) : static_cast<int>(signed_value) * 10;
  if (id == kX) {
    SetBar(Item(kXBar), position);
    SetBar(Item(kXArrows), -position);
  } else {
    SetBar(Item(kYBar), -position);
    SetBar(Item(kYArrows), -position);
  }
}

// Completes a field after typing: the checks during typing let through empty and too small texts,
// which are settled here. OnOK calls it for the size as well.
void CWatermarkEditor::ValidateNumberEdit(int id) {
  UIContext* c = Context();
  const std::u16string text = ItemText(id);
  if (id == kSize) {
    // An empty or too small size is raised to the minimum.
    if (text.empty() || TextValue(text) < TextValue(wmeditor::MinimumText(c, id)))
      SetFieldText(id, wmeditor::MinimumText(c, id));
    return;
  }
  if (id == kAngle || id == kTransparency) {
    int low = TextValue(wmeditor::MinimumText(c, id));
    if (id == kAngle) low = -std::abs(low);
    if (text.empty() || TextValue(text) < low) {
      const std::u16string stored = wmeditor::StateValue(c, id);
      // An empty or too low text goes back to the state's value without its flag, so "E45" gives
      // "45". A state with nothing behind the flag gives "0".
      const std::u16string back = stored.size() > 1 ? stored.substr(1) : std::u16string(u"0");
      SetFieldText(id, back);
    }
    return;
  }
  if (text.empty()) {
    SetFieldText(id, wmeditor::MinimumText(c, id));
    return;
  }
  const bool negative = text[0] == u'-';
  // The number is parsed without its sign, which is put back when formatting.
  const double value = ParseDecimalValue(negative ? text.c_str() + 1 : text.c_str(), c, 0) / 100.0;
  // Written with a fixed number of places, three for inches and two for millimetres: "1.5" becomes
  // "1.50" in millimetres.
  SetFieldText(id, Fixed(c, negative ? -value : value, unit_ == 2 ? 3 : 2));
}

void CWatermarkEditor::OnPositionEdit(int id) {
  UIContext* c = Context();
  // Both radio buttons are stored, since checking one unchecks the other.
  for (int radio : {kInches, kMillimetres}) wmeditor::StoreFromControl(c, radio);
  // Any id other than the two unit buttons means the position itself was edited, and the unit
  // stays as it is.
  const int wanted = id == kInches ? 2 : id == kMillimetres ? 1 : unit_;
  // Both texts must be read before unit_ changes, because they are still written in the old unit.
  // The results are hundredths of a millimetre, independent of the unit shown.
  const int x = ParseMeasurement(ItemText(kX).c_str(), c, unit_ == 1 ? 1 : 0);
  const int y = ParseMeasurement(ItemText(kY).c_str(), c, unit_ == 1 ? 1 : 0);
  if (wanted != unit_) {
    unit_ = wanted;
    SetPositionRanges();
    // Hundredths of a millimetre to bar units.
    auto bar = [&](int hundredths) {
      // 2540 hundredths, one inch, give 1000 bar units in inches and 254 in millimetres.
      return unit_ == 2 ? static_cast<int>(std::lround(hundredths / 2540.0 * 1000)) : hundredths / 10;
    };
    SetBar(Item(kXArrows), -bar(x));
    SetBar(Item(kXBar), bar(x));
    SetBar(Item(kYArrows), -bar(y));
    SetBar(Item(kYBar), -bar(y));
    SetUnitLabels();
  }
  // Rewritten even when the unit is unchanged, which gives both fields the standard format.
  SetFieldText(kX, FormatSignedMeasurement(c, x, unit_));
  SetFieldText(kY, FormatSignedMeasurement(c, y, unit_));
}

// Returns the watermark to the centre of the paper: bars, fields and preview centre all go to
// zero. The ranges of the bars are not touched.
void CWatermarkEditor::UpdatePositionRange() {
  UIContext* c = Context();
  for (int bar : {kXArrows, kXBar, kYArrows, kYBar}) SetBar(Item(bar), 0);
  const std::u16string zero = Fixed(c, 0, unit_ == 2 ? 3 : 1);
  SetFieldText(kX, zero);
  SetFieldText(kY, zero);
  centre_ = {(paper_.left + paper_.right) / 2, (paper_.top + paper_.bottom) / 2};
  InvalidatePreview();
}

void CWatermarkEditor::RestoreDefaults() {
  UIContext* c = Context();
  BYTE* r = Record();
  const int i = c ? c->CurrentWatermark : 0;
  // Record 0 stands for no watermark: it has no defaults to go back to.
  if (!r || i <= 0) return;
  // Records 1 up to this count are the factory watermarks; higher ones are the user's own.
  const int factory = wmeditor::FactoryWatermarkCount(c);
  if (i <= factory) {
    // The factory list counts from 0 while the records start with "none" at 0, so record 3 takes
    // factory entry 2.
    wmeditor::RestoreFactoryWatermark(c, r, i - 1);
  } else if (BYTE* t = WatermarkRecord(c, static_cast<std::size_t>(std::max<int>(c->WatermarkCount, 0))); t && t != r) {
    // The template's values; a user's own watermark loses its caption.
    const WatermarkData from(t), to(r);
    for (std::size_t offset : {WatermarkData::kAngle, WatermarkData::kPtSize})
      to.Set<int16_t>(offset, from.Get<int16_t>(offset));
    for (std::size_t offset : {WatermarkData::kBold, WatermarkData::kItalic, WatermarkData::kMetric,
                               WatermarkData::kPositionX, WatermarkData::kPositionY, WatermarkData::kOutline,
                               WatermarkData::kRenderOption, WatermarkData::kTransparency, WatermarkData::kColor})
      to.Set<uint32_t>(offset, from.Get<uint32_t>(offset));
    to.SetFace(from.Face());
    to.SetCaption(from.Caption());
  }
  // The record is already reset, so the refresh runs outwards from it: first the states, then the
  // page's controls, then the unit, ranges and bars that are read from those controls.
  wmeditor::LoadCurrentRecord(c);
  wmeditor::RefreshEditorPage(c);
  unit_ = ::IsDlgButtonChecked(GetSafeHwnd(), kInches) == BST_CHECKED ? 2 : 1;
  SetPositionRanges();
  PositionsFromTexts();
  SetUnitLabels();
  // A colour outside the table leaves the combo box's selection as it was.
  const int colour = colours_.IndexOfColor(WatermarkData(r).Color());
  if (colour >= 0) ::SendMessageW(Item(kColour), CB_SETCURSEL, static_cast<WPARAM>(colour), 0);
  InvalidatePreview();
  NumberBarsFromStates();
  // Passing 1 carries the restored print form into the states and sets the transparency to 0
  // unless the transparent form is checked.
  OnTransparencyChanged(1);
  SelectFace();
  OnCaptionChanged();
  for (int id : {kX, kY, kAngle, kTransparency, kSize}) Accepted(id) = ItemText(id);
}

// ---- scroll bars

void CWatermarkEditor::ShowPositionText(bool x, int position) {
  UIContext* c = Context();
  const double mm = BarMillimetres(position);
  SetFieldText(x ? kX : kY, FormatSignedMeasurement(c, static_cast<int32_t>(std::lround(mm * 100)), unit_));
  if (x) MoveCentreX(mm);
  else MoveCentreY(mm);
}

// Serves the angle, transparency and horizontal position bars. Each code yields a new position,
// which is clamped and then passed to the bar, the field and the preview.
void CWatermarkEditor::OnHScroll(UINT code, UINT position, CScrollBar* bar_object) {
  HWND bar = bar_object ? bar_object->GetSafeHwnd() : nullptr;
  const int id = bar ? ::GetDlgCtrlID(bar) : 0;
  if (id == kAngleBar || id == kTransparencyBar || id == kXBar) {
    const auto [low, high] = BarRange(bar);
    const int line = id == kXBar ? PositionStep() : 1, page = id == kXBar ? PositionStep() : 2;
    int pos = BarPosition(bar);
    switch (code) {
      case SB_LINELEFT:
        if (pos > low) pos -= line;
        break;
      case SB_LINERIGHT:
        if (pos < high) pos += line;
        break;
      case SB_PAGELEFT: pos = std::max(low, pos - page); break;
      case SB_PAGERIGHT: pos = std::min(high, pos + page); break;
      case SB_THUMBPOSITION:
      // The message carries the thumb position as 16 bits, so negative positions arrive as large
      // numbers; the cast to short turns 65436 back into -100.
      case SB_THUMBTRACK: pos = static_cast<short>(position); break;
      case SB_LEFT: pos = low; break;
      case SB_RIGHT: pos = high; break;
      default: break;
    }
    // A line step is added whole, so it can pass the end: from 1045 with a step of 10 and a high
    // end of 1050 it gives 1055, brought back to 1050.
    pos = std::clamp(pos, low, high);
    SetBar(bar, pos);
    if (id == kXBar) {
      // The arrow bar of the same axis runs the other way, so it gets the negated position to stay
      // in step.
      SetBar(Item(kXArrows), -pos);
      ShowPositionText(true, pos);
    } else {
      SetFieldText(id == kAngleBar ? kAngle : kTransparency, Decimal(pos));
    }
    InvalidatePreview();
  }
  // Reached for every bar, so the standard handling follows also for those not treated here.
  Default();
}

// Serves the size bar and the position bars that stand vertically, the arrows of the horizontal
// position among them. Size and position need separate cases because their directions differ.
void CWatermarkEditor::OnVScroll(UINT code, UINT position, CScrollBar* bar_object) {
  HWND bar = bar_object ? bar_object->GetSafeHwnd() : nullptr;
  const int id = bar ? ::GetDlgCtrlID(bar) : 0;
  if (id == kSizeBar || id == kXArrows || id == kYArrows || id == kYBar) {
    const auto [low, high] = BarRange(bar);
    int pos = BarPosition(bar);
    if (id == kSizeBar) {
      // The size's arrows point the other way: up is larger.
      switch (code) {
        case SB_LINEUP:
          if (pos < high) ++pos;
          break;
        case SB_LINEDOWN:
          if (pos > low) --pos;
          break;
        // There is no page step for the size; a page command goes straight to the end of the
        // range.
        case SB_PAGEUP:
        case SB_TOP: pos = high; break;
        case SB_PAGEDOWN:
        case SB_BOTTOM: pos = low; break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: pos = static_cast<short>(position); break;
        default: break;
      }
      pos = std::clamp(pos, low, high);
      SetBar(bar, pos);
      SetFieldText(kSize, Decimal(pos));
    } else {
      const int step = PositionStep();
      switch (code) {
        case SB_LINEUP:
          // Up lowers the bar's position, and the negation below turns that into a larger number:
          // from 0 with a step of 10 the bar goes to -10 and the field shows the equivalent of
          // +10.
          if (pos > low) pos -= step;
          break;
        case SB_LINEDOWN:
          if (pos < high) pos += step;
          break;
        case SB_PAGEUP: pos = std::max(low, pos - step); break;
        case SB_PAGEDOWN: pos = std::min(high, pos + step); break;
        case SB_TOP: pos = high; break;
        case SB_BOTTOM: pos = low; break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: pos = static_cast<short>(position); break;
        default: break;
      }
      pos = std::clamp(pos, low, high);
      // The horizontal position bar mirrors its arrows, so it gets -pos. The two vertical position
      // bars run the same way and share one value.
      if (id == kXArrows) {
        SetBar(Item(kXArrows), pos);
        SetBar(Item(kXBar), -pos);
        ShowPositionText(true, -pos);
      } else {
        SetBar(Item(kYArrows), pos);
        SetBar(Item(kYBar), pos);
        ShowPositionText(false, -pos);
      }
    }
    InvalidatePreview();
  }
  Default();
}

// ---- colour

void CWatermarkEditor::OnBrowseColour() {
  UIContext* c = Context();
  if (!c) return;
  // The dialog needs sixteen custom slots. They start white and live only for this call, so
  // colours mixed in one visit are not offered in the next.
  COLORREF custom[16];
  std::fill(std::begin(custom), std::end(custom), COLORREF{0xFFFFFF});
  CHOOSECOLORW choose{};
  choose.lStructSize = sizeof choose;
  choose.hwndOwner = GetSafeHwnd();
  choose.rgbResult = 0;
  choose.lpCustColors = custom;
  choose.Flags = CC_ANYCOLOR;
  // Cancelling or a failure returns before anything is changed.
  if (!::ChooseColorW(&choose)) return;
  HWND box = Item(kColour);
  WCHAR name[256] = {};
  c->LoadString(kCustomText, name, 256);
  // A custom item already in the list just gets the new colour; otherwise it is added. Either way
  // the selection below expects it at index kCustom.
  if (::SendMessageW(box, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(name)) != CB_ERR) {
    ::SendMessageW(box, CB_SETITEMDATA, WatermarkColorTable::kCustom, choose.rgbResult);
  } else {
    colours_.SetCustom(choose.rgbResult);
    colour_combo_.AddColor(std::u16string(plat::U16View(name)), choose.rgbResult);
  }
  ::SendMessageW(box, CB_SETCURSEL, WatermarkColorTable::kCustom, 0);
  InvalidatePreview();
}

void CWatermarkEditor::OnChoiceChanged() { InvalidatePreview(); }

// ---- OK and Cancel

void CWatermarkEditor::OnOK() {
  UIContext* c = Context();
  if (!c) return;
  // Typing may have left the size empty or below its minimum, so it is corrected before the states
  // are saved.
  ValidateNumberEdit(kSize);
  wmeditor::SaveCurrentRecord(c);
  if (BYTE* r = Record()) {
    const WatermarkData record(r);
    const std::u16string face = ItemText(kFace).substr(0, 63);
    record.SetFace(face);
    // The character set is looked up for the face just stored, so it must follow SetFace.
    r[WatermarkData::kCharSet] = static_cast<BYTE>(GetFontCharset(c->DisplayFonts.get(), record.Face().c_str()));
    // The chosen colour, except on a black-and-white sheet, where the combo shows no choice.
    const LRESULT at = ::SendMessageW(Item(kColour), CB_GETCURSEL, 0, 0);
    if (at >= 0 && wmeditor::ColourMode(c) != 1)
      record.Set<uint32_t>(WatermarkData::kColor, static_cast<uint32_t>(::SendMessageW(Item(kColour), CB_GETITEMDATA,
                                                                                       static_cast<WPARAM>(at), 0)));
  }
  // The record keeps its index through the compaction unless unnamed records before it go.
  int named_before = 0;
  // Counted before the compaction, while the old indices still hold. With CurrentWatermark at 5
  // and one unnamed record before it, the count is 4, its index afterwards.
  for (int i = 0; i < c->CurrentWatermark; ++i)
    if (BYTE* r = WatermarkRecord(c, static_cast<std::size_t>(i)); r && !WatermarkData(r).Caption().empty())
      ++named_before;
  c->CompactWatermarkList();
  c->CurrentWatermark = static_cast<int16_t>(named_before);
  // Uses the index as it stands after the compaction; index 4 gives the state "E1S4".
  wmeditor::SetStateValue(c, kWatermarkCombo, u"E1S" + Decimal(c->CurrentWatermark));
  NotifySheetChanged();
  // The bare "D" disables the add button once there is no room for another watermark.
  if (WatermarkListFull(c)) wmeditor::SetStateValue(c, kAddButton, u"D");
  c->Dialogs.Watermark = nullptr;
  CDialog::OnOK();
}

void CWatermarkEditor::OnCancel() {
  UIContext* c = Context();
  if (c) {
    BYTE* r = Record();
    // Writes the opening bytes back over the record, undoing edits made to it directly. The size
    // test skips this when there was no record at the start.
    if (r && opening_copy_.size() == WatermarkData::kSize) std::copy(opening_copy_.begin(), opening_copy_.end(), r);
    // Reset only after the record has been found and restored, because Record() depends on this
    // index. Cancelling leaves entry 0, no watermark, as the current one.
    c->CurrentWatermark = 0;
    c->Dialogs.Watermark = nullptr;
  }
  CDialog::OnCancel();
}

// ---- the preview

void CWatermarkEditor::OnDrawItem(int control, LPDRAWITEMSTRUCT item) {
  // The preview frame is drawn by the dialog's own painting.
  if (control == kFrame) return;
  CPageSubDialog::OnDrawItem(control, item);
}

void CWatermarkEditor::OnPaint() {
  // Constructing the paint context validates the window even if PaintPreview then draws nothing;
  // without it Windows would keep sending WM_PAINT.
  CPaintDC dc(this);
  PaintPreview(dc.m_hDC);
}

// Draws from the controls' current contents, not from the record, so edits not yet stored are
// visible. That is why the handlers only need to invalidate the frame.
void CWatermarkEditor::PaintPreview(HDC dc) {
  UIContext* c = Context();
  if (!c || !dc) return;
  const std::u16string face = ItemText(kFace).substr(0, 62);
  const int charset = GetFontCharset(c->DisplayFonts.get(), face.c_str());
  const LRESULT style = ::SendMessageW(Item(kStyle), CB_GETCURSEL, 0, 0);
  const int size = TextValue(ItemText(kSize)), angle = TextValue(ItemText(kAngle));
  const std::u16string caption = ItemText(kCaption);
  int height = MultiplyDivide(size / scale_, ::GetDeviceCaps(dc, LOGPIXELSY) / scale_, 72);
  // A height of 0 would make GDI choose its default size, so very small results are drawn one unit
  // high.
  if (height <= 0) height = 1;
  LOGFONTW lf{};
  lf.lfHeight = height;
  // The style list's index 1 is bold, 2 italic and 3 both; index 0 or no selection gives the plain
  // face.
  lf.lfWeight = style == 1 || style == 3 ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = style == 2 || style == 3 ? TRUE : FALSE;
  lf.lfCharSet = static_cast<BYTE>(charset);
  lf.lfQuality = DEFAULT_QUALITY;
  // A font's face name holds 31 characters and its NUL.
  std::copy_n(face.begin(), std::min<std::size_t>(face.size(), LF_FACESIZE - 1), lf.lfFaceName);

  // The text colour, alignment, background mode and clipping set below are all undone by the
  // matching RestoreDC.
  const int saved = ::SaveDC(dc);
  ::SelectObject(dc, ::GetStockObject(WHITE_BRUSH));
  ::Rectangle(dc, paper_.left, paper_.top, paper_.right, paper_.bottom);
  ::SetBkMode(dc, TRANSPARENT);
  // The caption's cell height, measured unrotated.
  HFONT flat = ::CreateFontIndirectW(&lf);
  // The original font is remembered because a font must not be deleted while it is selected: flat
  // goes after turned has replaced it, and turned after old is back.
  HGDIOBJ old = ::SelectObject(dc, flat);
  SIZE extent{};
  ::GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &extent);
  // GDI takes these angles in tenths of a degree, so 45 becomes 450.
  lf.lfEscapement = lf.lfOrientation = angle * 10;
  lf.lfQuality = PROOF_QUALITY;
  HFONT turned = ::CreateFontIndirectW(&lf);
  ::SelectObject(dc, turned);
  ::DeleteObject(flat);
  ::SetTextAlign(dc, TA_TOP | TA_CENTER);
  // The reference point that centres the caption's box on the text centre at any angle.
  const double theta = angle * 3.14159 / 180;
  // Text is anchored at the top centre of its box, so the anchor moves half the height away from
  // the centre, turned with the text. At angle 0 and a height of 20 it lies 10 above the centre;
  // near 90 the shift goes to the left instead.
  const int x = static_cast<int>(centre_.x - std::sin(theta) * (extent.cy / 2));
  const int y = static_cast<int>(centre_.y - std::cos(theta) * (extent.cy / 2));
  COLORREF colour = 0;
  // The transparent form is previewed as a grey derived from the percentage, any other form in
  // black. The chosen colour does not enter the preview.
  if (::IsDlgButtonChecked(GetSafeHwnd(), kTransparent) == BST_CHECKED) {
    const int grey = WatermarkGreyOfPercent(TextValue(ItemText(kTransparency))) & 0xFF;
    colour = RGB(grey, grey, grey);
  }
  ::SetTextColor(dc, colour);
  // One pixel inside the paper, so that clipping the caption to it leaves the paper's outline
  // intact.
  RECT inset = paper_;
  ::InflateRect(&inset, -1, -1);
  if (inset.left > 0 && inset.top > 0 && inset.right > 0 && inset.bottom > 0 && !caption.empty()) {
    ::IntersectClipRect(dc, inset.left, inset.top, inset.right, inset.bottom);
    ::TextOutW(dc, x, y, caption.c_str(), static_cast<int>(caption.size()));
  }
  ::SelectObject(dc, old);
  ::DeleteObject(turned);
  ::RestoreDC(dc, saved);
}

// Ties the dialog template to a function that makes a new editor at each call. It must run before
// the editor is requested by its template number.
void RegisterWatermarkEditor() {
  RegisterSubDialog(kEditorTemplate, [](UIContext*) -> CPageSubDialog* { return new CWatermarkEditor(); });
}
