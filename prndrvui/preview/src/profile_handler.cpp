// Settings profiles: the writer, the reader and the shipped profile's readers.
#include "prnpreview/profile.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include "plat/filestream.h"
#include "plat/unicode.h"
#include "prndriver/devmode.h"
#include "prndriver/uicontext.h"
#include "prndriver/utilities.h"
#include "prnengine/mediator.h"
#include "prnengine/model.h"
#include "prnengine/state.h"
#include "prnpreview/name_list.h"
#include "prnpreview/profile_ops.h"
#include "prnhandlers/dialogs.h"
#include "prnhandlers/handlers.h"
#include "prnpages/job_options.h"
#include "win/fileapi.h"
#include "win/handleapi.h"
#include "win/inifile.h"
#include "win/winuser.h"

namespace {

// SaveProfile leaves this control's state out of the file.
constexpr char16_t kDepartmentCode[] = u"1006";
constexpr char16_t kPrintMode[] = u"18693";
constexpr char16_t kWatermark[] = u"18089";
constexpr char16_t kOverlay[] = u"18005";
// Compared with the values in the print mode control's description, not with an item position.
constexpr int kStoreToBoxMode = 5;
constexpr UINT kPublicBoxText = 4077;

// Read buffers, in characters with the terminating zero.
constexpr DWORD kValidChars = 256, kStateChars = 512, kImageChars = 128, kShortChars = 64, kListChars = 260;

// Copies the bytes instead of casting the pointer, since a field in a byte record need not be
// aligned.
std::int32_t Get32(const BYTE* p) {
  std::int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
std::int16_t Get16(const BYTE* p) {
  std::int16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
std::u16string Decimal(std::int32_t v) { return plat::FromUtf8(std::to_string(v)); }

// The writer of one save: every key goes to the temporary file; `ok` turns false at the first
// failed write.
struct Writer {
  // Held by reference, so the path string must outlive the writer.
  const std::u16string& file;
  bool ok = true;
  bool Put(std::u16string_view section, std::u16string_view key, std::u16string_view value) {
    // The profile API needs zero-terminated strings, which a view does not promise.
    const std::u16string s(section), k(key), v(value);
    const bool written = WritePrivateProfileStringW(s.c_str(), k.c_str(), v.c_str(), file.c_str()) != FALSE;
    // One failure keeps ok false for the rest of the save, while the return value speaks for this
    // key alone. A group can thus stop early and the save still knows it failed.
    ok = ok && written;
    return written;
  }
  // Most settings use one name for both section and key, so each sits in a section of its own;
  // ReadNumber expects the same.
  bool Put(std::u16string_view key, std::u16string_view value) { return Put(key, key, value); }
  bool Put(std::u16string_view key, std::int32_t value) { return Put(key, key, Decimal(value)); }
};

// A value that the file holds (empty or missing: none), cut to `chars` - 1 characters.
std::optional<std::u16string> Read(const std::u16string& path, std::u16string_view section, std::u16string_view key,
                                   DWORD chars) {
  std::vector<WCHAR> buffer(chars, u'\0');
  const std::u16string s(section), k(key);
  GetPrivateProfileStringW(s.c_str(), k.c_str(), u"", buffer.data(), chars, path.c_str());
  std::u16string value(plat::U16View(buffer.data()));
  // An empty value counts as missing, so a key written with no text reads back as nullopt.
  if (value.empty()) return std::nullopt;
  return value;
}
// Nullopt means that the key is missing or empty. Text that is no number still yields a value,
// namely 0 from ProfileNumber.
std::optional<std::int32_t> ReadNumber(const std::u16string& path, std::u16string_view key, DWORD chars) {
  const std::optional<std::u16string> v = Read(path, key, key, chars);
  if (!v) return std::nullopt;
  return ProfileNumber(*v);
}

// The context itself must not be null; only the mediator is tested.
CInterfaceHandler* Handler(UIContext* c, int page) {
  return c->Mediator ? c->Mediator->GetInterfaceHandler(page) : nullptr;
}

// ---- the colour group

struct ColorKey {
  const char16_t* key;
  // Exactly one way to the field is set per key: this accessor, the member pointer, or the index.
  // Writer and reader test this one first and leave the rest to Narrow.
  std::function<std::int32_t&(ColorSettingsRecord&)> wide;  // a 32-bit field
  std::int16_t ColorSettingsRecord::*narrow = nullptr;      // or a 16-bit field
  int narrow_index = -1;                                    // or an entry of a 16-bit array
  // Tells which array narrow_index refers to: ColorBalance when true, DetailColorBalance when
  // false.
  bool balance = false;
};

// The 30 number keys of the colour group after "Color Settings Index" and "Color Settings Name",
// in the file's order.
const std::vector<ColorKey>& ColorKeys() {
  using R = ColorSettingsRecord;
  auto w = [](std::int32_t R::*f) {
    return std::function<std::int32_t&(R&)>([f](R& r) -> std::int32_t& { return r.*f; });
  };
  // Built once on first use and shared by WriteColorSettings and ReadColorSettings, so a key added
  // here is both saved and loaded.
  static const std::vector<ColorKey> keys = [&] {
    std::vector<ColorKey> k = {
        {u"Image Type", w(&R::ImageType)},
        {u"Half Tone", w(&R::HalfTone)},
        {u"Apply To", w(&R::ApplyTo)},
        {u"Use Black", w(&R::UseBlack)},
        {u"Black Over Print", w(&R::BlackOverPrint)},
        {u"Pure Black", w(&R::PureBlack)},
        {u"Pure Gray", w(&R::PureGray)},
        {u"Distinguish Thin Lines", w(&R::DistinguishThinLines)},
        {u"Resolution", w(&R::Resolution)},
        {u"Color Balance detail", w(&R::ColorBalanceDetail)},
    };
    // The strings are the key names in the file, spelling included; changing one would make
    // existing profiles lose that value on loading.
    const char16_t* balance[] = {u"Color Balance Cyan", u"Color Balance Magentha", u"Color Balance Yellow",
                                 u"Color Balance Black"};
    for (int i = 0; i < 4; ++i) k.push_back({balance[i], nullptr, nullptr, i, true});
    const char16_t* detail[] = {u"Detail Color Balance Cyan Low",        u"Detail Color Balance Cyan Medium",
                                u"Detail Color Balance Cyan High",       u"Detail Color Balance Magentha Low",
                                u"Detail Color Balance Magentha Medium", u"Detail Color Balance Magentha High",
                                u"Detail Color Balance Yellow Low",      u"Detail Color Balance Yellow Medium",
                                u"Detail Color Balance Yellow High",     u"Detail Color Balance Black Low",
                                u"Detail Color Balance Black Medium",    u"Detail Color Balance Black High"};
    // The index is three times the colour plus the level: "Detail Color Balance Yellow Medium" is
    // 2 * 3 + 1 = 7.
    for (int i = 0; i < 12; ++i) k.push_back({detail[i], nullptr, nullptr, i, false});
    k.push_back({u"Sharpness", nullptr, &R::Sharpness});
    k.push_back({u"Brightness", nullptr, &R::Brightness});
    k.push_back({u"Contrast", nullptr, &R::Contrast});
    k.push_back({u"Saturation", nullptr, &R::Saturation});
    return k;
  }();
  return keys;
}

// Valid only for keys without a wide accessor; such a key has either a member pointer or an array
// index from 0 up.
std::int16_t& Narrow(const ColorKey& k, ColorSettingsRecord& r) {
  if (k.narrow) return r.*k.narrow;
  return k.balance ? r.ColorBalance[k.narrow_index] : r.DetailColorBalance[k.narrow_index];
}

void WriteColorSettings(Writer& w, UIContext* c, int index) {
  // An index out of range or an unused record writes nothing and does not count as a failure.
  if (index < 0 || index >= static_cast<int>(kColorSettingsRecords)) return;
  ColorSettingsRecord& r = c->ColorSettings[static_cast<std::size_t>(index)];
  if (!r.InUse) return;
  if (!w.Put(u"Color Settings Index", index)) return;
  if (!w.Put(u"Color Settings Name", FieldText(reinterpret_cast<const BYTE*>(r.Name), 64))) return;
  // Stops at the first failed key; the 16-bit fields are widened, so both kinds go through the
  // 32-bit Put.
  for (const ColorKey& k : ColorKeys())
    if (!w.Put(k.key, k.wide ? k.wide(r) : Narrow(k, r))) return;
}

void WriteBlackWhiteSettings(Writer& w, UIContext* c) {
  // The chain stops at the first failed write, and the writer remembers the failure.
  w.Put(u"BW Half Tone", c->BwHalfTone) && w.Put(u"BW Use Black", c->BwUseBlack) &&
      w.Put(u"BW Distinguish Thin Lines", c->BwDistinguishThinLines) && w.Put(u"Smoothing", c->BwSmoothing);
}

// The Image Quality tab's black-and-white flag and colour-settings index (both 0 on the tab).
void WriteImageSettings(Writer& w, UIContext* c) {
  // Without the tab's dialog there is no source for these values, so the group is left out.
  if (!c->Dialogs.ImageQuality) return;
  const int black_and_white = c->Dialogs.ImageQuality->BlackAndWhiteFlag();
  const int index = c->Dialogs.ImageQuality->ColorSettingsIndex();
  // The flag goes first because ReadImageSettings uses it to decide which of the two groups to
  // load.
  if (!w.Put(u"Black And White Settings", black_and_white)) return;
  if (black_and_white) WriteBlackWhiteSettings(w, c);
  else WriteColorSettings(w, c, index);
}

// The twelve watermark keys of a record, as the writer gives them.
std::vector<std::pair<const char16_t*, std::u16string>> WatermarkKeys(const BYTE* r) {
  // The caption must stay first: SelectSavedWatermarkResult compares entry 0 before the others. It
  // uses these same texts for matching, so a format changed here changes saving and matching
  // together.
  return {{u"tcWMCaption", FieldText(r + WatermarkData::kCaption, WatermarkData::kCaptionChars)},
          {u"tcWMFace", FieldText(r + WatermarkData::kFace, WatermarkData::kFaceChars)},
          {u"bWMBold", Decimal(Get32(r + WatermarkData::kBold))},
          {u"bWMItalic", Decimal(Get32(r + WatermarkData::kItalic))},
          {u"sWMPtSize", Decimal(Get16(r + WatermarkData::kPtSize))},
          {u"ulWMColor", Decimal(Get32(r + WatermarkData::kColor))},
          {u"sWMAngle", Decimal(Get16(r + WatermarkData::kAngle))},
          {u"nOutline", Decimal(Get32(r + WatermarkData::kOutline))},
          {u"nWMTransparency", Decimal(Get32(r + WatermarkData::kTransparency))},
          {u"ptlWMPosition.x", Decimal(Get32(r + WatermarkData::kPositionX))},
          {u"ptlWMPosition.y", Decimal(Get32(r + WatermarkData::kPositionY))},
          {u"bMetric", Decimal(Get32(r + WatermarkData::kMetric))}};
}

// Records 0 to n (the template) are the list's.
const BYTE* ListRecord(UIContext* c, int index) {
  // The upper bound is inclusive because the template follows the n records of the list.
  if (index < 0 || index > c->WatermarkCount) return nullptr;
  return WatermarkRecord(c, static_cast<std::size_t>(index));
}

void WriteWatermarkKeys(Writer& w, UIContext* c) {
  CInterfaceHandler* effect = Handler(c, 158);
  if (!effect) return;
  const BYTE* r = ListRecord(c, static_cast<std::int16_t>(effect->GetDynamicComboValue(18089)));
  if (!r) return;
  // Unlike the colour group, this goes on after a failed key; the failure still counts for the
  // save.
  for (const auto& [key, value] : WatermarkKeys(r)) w.Put(key, value);
}

HWND LiveComboOf(CObserver* o) { return o && IsLiveWindow(o->control_window) ? o->control_window : nullptr; }

std::u16string ComboItemText(HWND combo, int index, std::size_t max_chars) {
  // The leading :: selects the global function; without it this overload would be looked up first.
  std::u16string s = ::ComboItemText(combo, index);
  if (s.size() > max_chars) s.resize(max_chars);
  return s;
}

void WriteOverlayName(Writer& w, UIContext* c) {
  HWND combo = LiveComboOf(c->Mediator ? c->Mediator->FindObserver(kOverlay) : nullptr);
  if (!combo) return;
  const LRESULT selected = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  // No selection writes an empty name, which reads back as missing, and LoadOverlayName then falls
  // back to item 0 unless an item has an empty text.
  w.Put(u"Overlay Names", selected >= 0 ? ComboItemText(combo, static_cast<int>(selected), 127) : u"");
}

void WriteCustomMargins(Writer& w, PrivateDevmode pd) {
  const auto margins = pd.CustomMargins();  // left, top, right, bottom
  // The array runs left, top, right, bottom, but the file has left, right, top, bottom, hence the
  // indexes 0, 2, 1, 3. A failure in the first three keys skips the last two.
  if (w.Put(u"Custom Margin Unit", pd.CustomMarginUnits()) && w.Put(u"Custom Margin Left", margins[0]) &&
      w.Put(u"Custom Margin Right", margins[2])) {
    w.Put(u"Custom Margin Top", margins[1]);
    w.Put(u"Custom Margin Bottom", margins[3]);
  }
}

void WriteInsertPageLists(Writer& w, PrivateDevmode pd) {
  const auto sources = pd.InsertSource();
  const auto kinds = pd.InsertMedia();
  // Here one section holds fifty keys, "0" to "49", instead of a section per key.
  for (int i = 0; i < 50; ++i) w.Put(u"InsertPagesBinList", Decimal(i), Decimal(sources[std::size_t(i)]));
  for (int i = 0; i < 50; ++i) w.Put(u"InsertPagesTypeList", Decimal(i), Decimal(kinds[std::size_t(i)]));
}

// ---- reading

// Gives the observer a copy of the loaded state as its own, so that it reports no change.
void AdoptStateCopy(CObserver& o, const CState& state) {
  o.own_state = state.Clone();
  o.ResetCurrentState();
}

// Without box support, takes the store-to-box item out of the print mode state, then hands the
// state to the observer and the store. The hand-over also happens with box support, where the text
// is unchanged.
void RestrictStoreToBoxMode(UIContext* c) {
  CMediator& m = *c->Mediator;
  CState* state = m.GetState(kPrintMode);
  if (!state) return;
  std::u16string text = state->GetValue();
  if (!c->BoxSupport) {
    if (const CPalControlInfo* info = m.GetDataLayer()->GetControlInfo(kPrintMode))
      for (std::size_t i = 0; i < info->values.size(); ++i)
        if (ProfileNumber(info->values[i].value) == kStoreToBoxMode && i + 1 < text.size()) text[i + 1] = u'0';
    // When the removed item was the selected one, the first item takes over if it can be chosen:
    // "E11110" becomes "E21110".
    if (text.find(u'2') == std::u16string::npos && text.starts_with(u"E1")) text[1] = u'2';
  }
  state->SetValue(text);
  std::unique_ptr<CState> copy = state->Clone();
  if (CObserver* o = m.FindObserver(kPrintMode)) o->Update(copy.get(), 0);
  m.GetStateStore().SetState(kPrintMode, copy.get());
}

void ReadControlState(const std::u16string& path, UIContext* c, const std::u16string& id) {
  CMediator& m = *c->Mediator;
  const std::optional<std::u16string> value = Read(path, id, id, kStateChars);
  // The print mode takes a path of its own: the value goes into the store first, and the
  // restriction then runs even if the file has no value for it.
  if (id == kPrintMode) {
    if (value)
      if (CState* s = m.GetState(id)) {
        s->SetValue(*value);
        std::unique_ptr<CState> copy = s->Clone();
        m.GetStateStore().SetState(id, copy.get());
      }
    RestrictStoreToBoxMode(c);
    // The observer copies the state after the restriction, so that its own state matches what was
    // really allowed.
    if (value)
      if (CState* s = m.GetState(id))
        if (CObserver* o = m.FindObserver(id)) AdoptStateCopy(*o, *s);
    return;
  }
  // A control missing from the file keeps the state it had before.
  if (!value) return;
  CState* s = m.GetState(id);
  if (!s) return;
  s->SetValue(*value);
  if (CObserver* o = m.FindObserver(id)) AdoptStateCopy(*o, *s);
}

void ReadControlsOfTab(const std::u16string& path, UIContext* c, CPalGUITabInfo& tab) {
  // Loading is narrower than saving: SaveProfile writes states regardless of profile_flag, but
  // only controls with flag 1 are read back.
  for (auto& control : tab.controls)
    if (control->profile_flag == 1 && !control->id.empty()) ReadControlState(path, c, control->id);
}

// Reads a whole colour record and puts it into the slot named by the index. Returns the index to
// select, which LoadProfile stores as the print job selection.
int ReadColorSettings(const std::u16string& path, UIContext* c) {
  const std::int32_t index = ReadNumber(path, u"Color Settings Index", kImageChars).value_or(0);
  ColorSettingsRecord r{};
  // These three fields default to 1 when their keys are missing; the other numbers default to 0.
  r.PureBlack = r.BlackOverPrint = r.PureGray = 1;
  if (const auto name = Read(path, u"Color Settings Name", u"Color Settings Name", kImageChars))
    std::copy_n(name->data(), std::min<std::size_t>(name->size(), 63), r.Name);
  for (const ColorKey& k : ColorKeys())
    if (const auto v = ReadNumber(path, k.key, kImageChars)) {
      if (k.wide) k.wide(r) = *v;
      else Narrow(k, r) = static_cast<std::int16_t>(*v);
    }
  // Tested before the array is touched, since the index comes straight from the file.
  if (index < 0 || index >= static_cast<std::int32_t>(kColorSettingsRecords)) return 0;
  ColorSettingsRecord& target = c->ColorSettings[static_cast<std::size_t>(index)];
  if (target.InUse) {
    // The slot keeps its own name, so loading a profile changes a record's values but does not
    // rename it.
    std::copy(std::begin(target.Name), std::end(target.Name), r.Name);
    r.InUse = 1;
    target = r;
    return index;
  }
  // An unused slot is left empty. Indexes up to 3 may still be selected; 7, for example, falls
  // back to 0.
  return index <= 3 ? index : 0;
}

void ReadBlackWhiteSettings(const std::u16string& path, UIContext* c) {
  // A missing key leaves the present setting as it is, in contrast to the colour record, which is
  // rebuilt from defaults.
  if (const auto v = ReadNumber(path, u"BW Half Tone", kImageChars)) c->BwHalfTone = *v;
  if (const auto v = ReadNumber(path, u"BW Use Black", kImageChars)) c->BwUseBlack = *v;
  if (const auto v = ReadNumber(path, u"BW Distinguish Thin Lines", kImageChars)) c->BwDistinguishThinLines = *v;
  if (const auto v = ReadNumber(path, u"Smoothing", kImageChars)) c->BwSmoothing = static_cast<std::int16_t>(*v);
}

int ReadImageSettings(const std::u16string& path, UIContext* c) {
  const auto flag = ReadNumber(path, u"Black And White Settings", kImageChars);
  // Without the flag neither group is read and the selection becomes 0.
  if (!flag) return 0;
  if (*flag != 0) {
    ReadBlackWhiteSettings(path, c);
    return 0;
  }
  return ReadColorSettings(path, c);
}

void RefreshObserversAfterLoad(UIContext* c) {
  CMediator& m = *c->Mediator;
  for (auto& tab : m.GetDataLayer()->tabs) {
    CObserverGroup* group = m.GetObserverGroup(ProfileNumber(tab->id));
    if (!group) continue;
    for (CObserver* o : group->observers) {
      // Each observer takes over the loaded state, then drops its kept copy and resets its current
      // state, so that older values do not linger.
      if (CState* s = m.GetState(o->GetId())) o->Update(s, 0);
      o->kept_copy.reset();
      o->ResetCurrentState();
    }
  }
  // The watermark state is adjusted separately after the loop, then fetched anew and shown, with
  // its rules applied last.
  m.GetStateStore().AdjustState(kWatermark, 1);
  CObserver* o = m.FindObserver(kWatermark);
  CState* s = m.GetState(kWatermark);
  if (o && s) {
    o->Update(s, 0);
    m.GetStateStore().ApplyRules(*o, 0);
  }
}

void ReadCustomMarginsIntoDevmode(const std::u16string& path, PrivateDevmode pd) {
  if (const auto v = ReadNumber(path, u"Custom Margin Unit", kShortChars)) pd.CustomMarginUnits() = std::int16_t(*v);
  // The index order is left, top, right, bottom, the same as in WriteCustomMargins. Keys that are
  // missing leave their margin alone.
  auto margins = pd.CustomMargins();
  const std::pair<const char16_t*, std::size_t> keys[] = {
      {u"Custom Margin Left", 0}, {u"Custom Margin Right", 2}, {u"Custom Margin Top", 1}, {u"Custom Margin Bottom", 3}};
  for (const auto& [key, at] : keys)
    if (const auto v = ReadNumber(path, key, kShortChars)) margins[at] = static_cast<std::int16_t>(*v);
}

void ReadInsertPageLists(const std::u16string& path, PrivateDevmode pd) {
  auto sources = pd.InsertSource();
  auto kinds = pd.InsertMedia();
  for (int i = 0; i < 50; ++i)
    if (const auto v = Read(path, u"InsertPagesBinList", Decimal(i), kListChars))
      sources[std::size_t(i)] = static_cast<std::int16_t>(ProfileNumber(*v));
  for (int i = 0; i < 50; ++i)
    if (const auto v = Read(path, u"InsertPagesTypeList", Decimal(i), kListChars))
      kinds[std::size_t(i)] = static_cast<std::uint8_t>(ProfileNumber(*v));
}

void ReadStashfoldPrintMode(const std::u16string& path, UIContext* c, PrivateDevmode pd) {
  WCHAR box[256] = {};
  LoadResourceString(box, kPublicBoxText, nullptr, c);
  // The box name is set to the text of resource 4077 whatever the profile holds.
  std::fill(std::begin(c->BoxNameText), std::end(c->BoxNameText), u'\0');
  std::copy_n(box, 255, c->BoxNameText);
  // The scheduled time's display text starts again from now when the print-job panel shows it.
  std::fill(std::begin(c->ScheduleDisplayText), std::end(c->ScheduleDisplayText), u'\0');
  if (c->Dialogs.PrintJob) {
    WCHAR stamp[256] = {};
    CallGetCurrTime(c, c->ScheduleDisplayText, stamp);
  }
  // Goes to the private devmode; the state of the print mode control is loaded separately by
  // ReadControlState.
  if (const auto v = ReadNumber(path, u"Stashfold Print Mode", kStateChars))
    pd.PrintMode() = static_cast<std::uint32_t>(*v);
}

int NormalizePaperSize(int value) { return value == 4 ? 3 : value; }

// Compares the paper chosen on the basic page with the paper in the drawer of the chosen source.
// If they differ, the source selection moves back to the first item.
void CheckPaperSourceDrawer(UIContext* c) {
  CMediator& m = *c->Mediator;
  CInterfaceHandler* basic = Handler(c, 101);
  const int paper = basic ? basic->GetDynamicComboValue(18050) : 0;
  const int source = basic ? basic->GetComboValue(18051) : 0;
  int drawer = 0;
  // Maps the source to the size control of its drawer. A missing basic handler gives source 0,
  // which also ends in the default case.
  switch (source) {
    case 256: drawer = 2207; break;
    case 257: drawer = 2208; break;
    case 260: drawer = 2209; break;
    case 261: drawer = 2210; break;
    case 355: drawer = 2211; break;
    default: return;  // 259, 265 and the sources without a drawer keep their choice
  }
  CInterfaceHandler* drawers = Handler(c, 155);
  int size = drawers ? drawers->GetComboValue(drawer) : 0;
  // Translates drawer sizes into the numbers that control 18050 uses before comparing: a drawer
  // size of 272 counts as 13 and matches a chosen paper of 13. Other sizes pass unchanged.
  switch (size) {
    case 270: size = 1; break;
    case 271: size = 9; break;
    case 272: size = 13; break;
    case 273: size = 264; break;
  }
  if (NormalizePaperSize(size) == paper) return;
  CState* s = m.GetState(u"18051");
  if (!s) return;
  std::u16string text = s->GetValue();
  const std::size_t selected = text.find(u'2', 1);
  if (selected == std::u16string::npos) return;
  // "E1121" first becomes "E1111" and then "E2111". If the first item is not selectable, the state
  // is left with nothing selected.
  text[selected] = u'1';
  if (text.starts_with(u"E1")) text[1] = u'2';
  s->SetValue(text);
  if (CObserver* o = m.FindObserver(u"18051")) {
    o->Update(s, 0);
    // The rules run after the observer has the new state, so that controls depending on the source
    // follow it.
    m.GetStateStore().ApplyRules(*o, 0);
  }
}

bool ContextUsable(UIContext* c) { return c && c->Mediator && c->Mediator->GetDataLayer() && c->PrivateDevmode; }

}  // namespace

// Reads blanks, an optional sign and digits up to the first other character: "12abc" gives 12, and
// a text without leading digits gives 0.
std::int32_t ProfileNumber(std::u16string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  // Unsigned arithmetic makes overflow wrap instead of being undefined; "4294967295" comes out as
  // -1.
  std::uint32_t value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) value = value * 10u + (text[i] - u'0');
  return static_cast<std::int32_t>(negative ? 0u - value : value);
}

int CDriverProfileHandler::IsValidProfile(const std::u16string& path) {
  // Opened just to check existence and size. Share mode 0 makes this fail while another handle to
  // the file is open.
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return 0;
  LARGE_INTEGER size{};
  const bool empty = !GetFileSizeEx(f, &size) || size.QuadPart == 0;
  // Has to be closed before Read, because the unshared handle would keep the profile API from
  // opening the file.
  CloseHandle(f);
  if (empty) return 0;
  const auto valid = Read(path, u"ValidProfile", u"Valid", kValidChars);
  return valid && ProfileNumber(*valid) != 0 ? 1 : 0;
}

// Returns 1 only if every key was written and the finished file took the profile's place.
int CDriverProfileHandler::SaveProfile(UIContext* c, const std::u16string& path) {
  if (!ContextUsable(c) || path.empty()) return 0;
  // The save goes to a copy of the profile and replaces it when complete.
  plat::ReplacingFile file(path);
  if (!file.Ok()) return 0;
  const std::u16string& temporary = file.Temporary();
  // Starting from a copy keeps keys in the profile that this save does not write. A path that does
  // not exist yet starts without one.
  if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES && !CopyFileW(path.c_str(), temporary.c_str(), FALSE))
    return 0;
  // CopyFileW carries the attributes over, and a read-only copy would refuse the writes below.
  SetFileAttributesW(temporary.c_str(), FILE_ATTRIBUTE_NORMAL);
  Writer w{temporary};
  PrivateDevmode pd(c->PrivateDevmode);
  w.Put(u"ValidProfile", u"Valid", u"1");
  CMediator& m = *c->Mediator;
  for (auto& tab : m.GetDataLayer()->tabs)
    for (auto& control : tab->controls) {
      if (control->id.empty() || control->id == kDepartmentCode) continue;
      if (CState* s = m.GetState(control->id)) w.Put(control->id, s->Value());
    }
  // Each group's own failure ends only that group; a failed key fails the whole save.
  WriteImageSettings(w, c);
  WriteWatermarkKeys(w, c);
  WriteOverlayName(w, c);
  w.Put(u"Twin Color", pd.TwinColor());
  WriteCustomMargins(w, pd);
  w.Put(u"Stashfold", pd.StoreToBox());
  WriteInsertPageLists(w, pd);
  w.Put(u"Stashfold Print Mode", static_cast<std::int32_t>(pd.PrintMode()));
  // After a failed write Commit is not called, so an incomplete save does not replace the profile.
  return w.ok && file.Commit() ? 1 : 0;
}

// The order matters: control states first, then the watermark, the adjustment of all states and
// the refresh of the observers, and after that the values that live outside the control states.
void CDriverProfileHandler::LoadProfile(const std::u16string& path, UIContext* c) {
  if (!ContextUsable(c)) return;
  CMediator& m = *c->Mediator;
  PrivateDevmode pd(c->PrivateDevmode);
  auto snapshot = pd.ControlSnapshot();
  std::fill(snapshot.begin(), snapshot.end(), BYTE{0});
  // Old control values are cleared before the file is read, so that they do not mix with the
  // loaded ones.
  m.GetStateStore().ClearControlValues();
  for (auto& tab : m.GetDataLayer()->tabs) ReadControlsOfTab(path, c, *tab);
  pd.PrintJobSelection() = static_cast<std::int16_t>(ReadImageSettings(path, c));
  SelectSavedWatermarkResult(path, c);
  m.AdjustAllStates(c);
  RefreshObserversAfterLoad(c);
  // Comes after the refresh, so that the overlay found by name prevails over a selection set from
  // the control's state.
  LoadOverlayName(path, c);
  const auto twin = ReadNumber(path, u"Twin Color", kShortChars);
  ReadCustomMarginsIntoDevmode(path, pd);
  ReadInsertPageLists(path, pd);
  // Twin colour and store-to-box become 0 when their keys are missing, whereas margins and page
  // lists keep their present values.
  pd.TwinColor() = static_cast<std::int16_t>(twin.value_or(0));
  pd.StoreToBox() = static_cast<std::int16_t>(ReadNumber(path, u"Stashfold", kShortChars).value_or(0));
  // The job settings hold a second copy of this value, and the two have to agree.
  if (c->JobSettings) c->JobSettings->StoreToBox = pd.StoreToBox();
  ReadStashfoldPrintMode(path, c, pd);
  // The null argument makes the preview recompute regardless of which controls changed.
  if (COPreviewWindow* preview = m.GetPreviewWindow()) preview->Refresh(nullptr);
  // Tab 122 is read a second time, after the adjustment and the rules above, which may have
  // altered its states.
  if (CPalGUITabInfo* tab_paper = m.GetDataLayer()->GetTabInfo(u"122")) ReadControlsOfTab(path, c, *tab_paper);
  // The tab-paper settings just read go to the job settings' set of the print paper.
  if (auto* tab_paper = dynamic_cast<CTabPaperPageHandler*>(Handler(c, 122))) tab_paper->SaveTabSettings();
  CheckPaperSourceDrawer(c);
  if (c->Dialogs.Others && (c->PrinterDataReadOnly || CanWriteToRegistry() == 0))
    c->Dialogs.Others->DisableCustomPaperButton();
  // Repeated at the end, because the steps since the first restriction can have changed the print
  // mode state again.
  RestrictStoreToBoxMode(c);
}

void CDriverProfileHandler::SelectSavedWatermark(const std::u16string& path, UIContext* c) {
  SelectSavedWatermarkResult(path, c);
}

// Selects the list entry whose twelve keys equal those in the file. Returns 0 if there is no
// mediator, observer or state, and 1 otherwise, even when no entry matched.
int CDriverProfileHandler::SelectSavedWatermarkResult(const std::u16string& path, UIContext* c) {
  if (!c || !c->Mediator) return 0;
  CMediator& m = *c->Mediator;
  const std::u16string caption = Read(path, u"tcWMCaption", u"tcWMCaption", kStateChars).value_or(u"");
  CObserver* o = m.FindObserver(kWatermark);
  CState* state = o ? o->CreateStateFromControl() : nullptr;
  if (!state) return 0;
  int match = -1;
  // Stops before record n, so the template is not offered as a match although ListRecord would
  // return it.
  for (int i = 0; i < c->WatermarkCount && match < 0; ++i) {
    const BYTE* r = ListRecord(c, i);
    if (!r) break;
    const auto keys = WatermarkKeys(r);
    // Comparing the caption first spares the other eleven file reads for most records.
    if (keys[0].second != caption) continue;
    const bool same = std::all_of(keys.begin() + 1, keys.end(), [&](const auto& k) {
      // A missing key compares as empty text. The numeric keys are never empty in a record, so a
      // profile lacking one of them matches no entry.
      return Read(path, k.first, k.first, kStateChars).value_or(u"") == k.second;
    });
    if (same) match = i;
  }
  const bool fixed = match <= 0;
  // No match and a match at record 0 both give "E2C"; record 3, for example, gives "E1S3".
  state->SetValue(fixed ? std::u16string(u"E2C") : u"E1S" + Decimal(match));
  c->CurrentWatermark = static_cast<std::int16_t>(fixed ? 0 : match);
  // The observer is updated before its state is stored, and the rules run last so that they see
  // the new selection.
  o->Update(state, 0);
  m.GetStateStore().StoreObserverState(*o);
  m.GetStateStore().ApplyRules(*o, 0);
  return 1;
}

int CDriverProfileHandler::LoadOverlayName(const std::u16string& path, UIContext* c) {
  if (!c || !c->Mediator) return 0;
  CObserver* o = c->Mediator->FindObserver(kOverlay);
  HWND combo = LiveComboOf(o);
  if (!combo) return 0;
  // The buffer leaves 127 characters, the same limit at which both the saved name and the item
  // texts are cut, so long names still compare equal.
  const std::u16string name = Read(path, u"Overlay Names", u"Overlay Names", kImageChars).value_or(u"");
  const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  int chosen = 0;
  // Just the first 21 items are searched; a name not found among them selects item 0.
  for (int i = 0; i <= 20 && i < count; ++i)
    if (ComboItemText(combo, i, 127) == name) {
      chosen = i;
      break;
    }
  // CB_SETCURSEL sends no selection notification to the parent, so the new state has to be stored
  // and the rules applied by hand.
  SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(chosen), 0);
  c->Mediator->GetStateStore().StoreObserverState(*o);
  c->Mediator->GetStateStore().ApplyRules(*o, 0);
  return 1;
}

int CDriverProfileHandler::ReadCustomMargins(std::int16_t* left, std::int16_t* right, std::int16_t* top,
                                             std::int16_t* bottom, std::int16_t* unit, const std::u16string& path) {
  const std::pair<const char16_t*, std::int16_t*> keys[] = {{u"Custom Margin Unit", unit},
                                                            {u"Custom Margin Left", left},
                                                            {u"Custom Margin Right", right},
                                                            {u"Custom Margin Top", top},
                                                            {u"Custom Margin Bottom", bottom}};
  // A missing key or a null pointer leaves that output untouched, so callers should set their
  // defaults first. The result is 1 in any case.
  for (const auto& [key, out] : keys)
    if (const auto v = ReadNumber(path, key, kShortChars); v && out) *out = static_cast<std::int16_t>(*v);
  return 1;
}

int SaveProfileFile(UIContext* c, const std::u16string& path) {
  if (!c) return 0;
  // Clears the read-only attribute of an existing profile so that it can be replaced, and gives up
  // if that fails. The attribute is not set again afterwards.
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
      !SetFileAttributesW(path.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY}))
    return 0;
  CDriverProfileHandler profile;
  return profile.SaveProfile(c, path);
}

std::unique_ptr<CProfileHandler> MakeDriverProfileHandler() { return std::make_unique<CDriverProfileHandler>(); }

// ---- what the profile panel asks of the settings

void LoadProfileIntoSheet(UIContext* c, const std::u16string& path) {
  CDriverProfileHandler profile;
  profile.LoadProfile(path, c);
}

// Clears the entries belonging to the print mode now selected in control 18693: the schedule for
// 2, the private password for 3, the box data for 5. Other modes clear nothing.
void ClearPrintModeEntries(UIContext* c) {
  CInterfaceHandler* job = c ? Handler(c, 102) : nullptr;
  if (!job || !c->PrivateDevmode) return;
  PrivateDevmode pd(c->PrivateDevmode);
  switch (job->GetComboValue(18693)) {
    case 2:
      pd.ScheduleTime().Clear();
      std::fill(std::begin(c->ScheduleTimeCopy), std::end(c->ScheduleTimeCopy), u'\0');
      c->ScheduleChosen = 0;
      break;
    case 5:
      if (c->JobSettings) {
        std::fill(std::begin(c->JobSettings->BoxNumber), std::end(c->JobSettings->BoxNumber), u'\0');
        // explicit_bzero is used for the passwords because the compiler may not drop it, as it
        // could an ordinary fill of memory that is not read again.
        explicit_bzero(c->JobSettings->BoxPassword, sizeof c->JobSettings->BoxPassword);
        std::fill(std::begin(c->JobSettings->BoxName), std::end(c->JobSettings->BoxName), '\0');
      }
      break;
    case 3: explicit_bzero(pd.PrivatePassword().data(), 252); break;
  }
}

// Puts control 18235 into state "D" when the watermark list is full. With room left it does
// nothing, so it does not enable the control again.
void DisableWatermarkAddWhenFull(UIContext* c) {
  if (!c || !c->Mediator || !WatermarkListFull(c)) return;
  CState* s = c->Mediator->GetState(u"18235");
  if (!s) return;
  s->SetValue(u"D");
  if (CObserver* o = c->Mediator->FindObserver(u"18235")) o->Update(s, 0);
}
