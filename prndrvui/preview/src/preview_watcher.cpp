// The preview watcher: the watched controls, the preview words read from their states and
// windows, and the hand-over to the pane shown last.
#include "prnpreview/preview_watcher.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pane_engine.h"
#include "prndriver/uicontext.h"
#include "prnengine/table.h"
#include "prnengine/mediator.h"
#include "prnengine/model.h"
#include "prnengine/state.h"
#include "win/winuser.h"

namespace {

// Refresh tests a changed control against this list, so a control that the getters below read must
// be listed here, or its change leaves the picture stale. Only membership counts; neither the
// order nor the second 18089 has an effect.
constexpr std::uint32_t kWatched[] = {
    18056, 2120,  2121,  1002,  18068, 2124,  1003,  2127,  18692, 2126,  18691, 18693, 18079, 18248,
    18071, 18047, 18050, 2125,  18689, 2130,  18237, 18089, 18012, 18008, 18010, 18690, 2207,  2213,
    2208,  2214,  2209,  2215,  2210,  2216,  2211,  2217,  2212,  2218,  18051, 18052, 18049, 18717,
    18718, 18721, 18089, 18707, 18005, 18073, 18077, 19860, 19859, 19861, 19837, 19838,
};
// The number includes the second 18089, so adding or removing an id means changing it as well.
static_assert(std::size(kWatched) == 54);

// A string id and the code it stands for.
struct IdCode {
  int id;
  std::int32_t code;
};

// The codes are shifted into bits 12 to 15 of the layout word and must stay below 16: 4155 gives
// 10, and 10 << 12 is 0xA000, just under the border bit 0x10000.
constexpr IdCode kPagesPerSheet[] = {{4146, 1}, {4148, 3}, {4152, 7}, {4153, 8}, {4154, 9}, {4155, 10}};
// These codes are ORed unshifted into the low three bits of the finishing word, so they must stay
// below 8, the first watermark bit. The codes do not follow the id order: 4054 is 2 and 4053 is 3.
constexpr IdCode kStaplePositions[] = {{4052, 1}, {4054, 2}, {4053, 3}, {4055, 4}, {4435, 5}};
// Shifted left by 5, the codes fill bits 5 to 7 of the finishing word; the largest, 5, becomes
// 0xA0 and stays below the front cover's 0x100.
constexpr IdCode kPrintModes[] = {{4084, 1}, {4085, 2}, {4086, 3}, {4087, 4}, {4088, 5}};
// Several captions share one bit, because different drawer lists name the same option with
// different string ids.
constexpr IdCode kDrawerOptions[] = {{4029, 0x10}, {4391, 0x10}, {5258, 0x10}, {5262, 0x10}, {4032, 0x1}, {4218, 0x1},
                                     {5046, 0x1},  {5259, 0x1},  {5263, 0x1},  {4033, 0x2},  {4219, 0x2}, {5260, 0x2},
                                     {5264, 0x2},  {4034, 0x4},  {4220, 0x4},  {5261, 0x4},  {5265, 0x4}};
constexpr IdCode kFinisherOptions[] = {{4221, 0x400},  {4222, 0x800},  {5266, 0x800},  {4223, 0x1000}, {5041, 0x1000},
                                       {5268, 0x1000}, {4224, 0x2000}, {5267, 0x4000}, {5269, 0x8000}, {5270, 0x200}};
// 4391 also stands in kDrawerOptions, there with 0x10, so an id can be decoded only with the table
// of the control it was read from.
constexpr IdCode kPunchUnitOptions[] = {{4225, 0x100000}, {4391, 0x100000}, {4226, 0x200000},
                                        {4229, 0x400000}, {4227, 0x800000}, {4228, 0x1000000}};
// The paper source of each tray, in tray order.
constexpr int kTraySources[kTrayCount] = {4030, 4031, 4033, 4034, 4032, 5047};

template <std::size_t N>
std::int32_t CodeOf(const IdCode (&table)[N], int id) {
  for (const IdCode& e : table)
    if (e.id == id) return e.code;
  // Callers OR the result into a word, so an unknown id simply adds no bit.
  return 0;
}

// A decimal text of digits only, or nullopt.
std::optional<std::uint32_t> StrictNumber(const std::u16string& text) {
  // Nine digits reach at most 999999999, which fits 32 bits, so the loop needs no overflow check.
  if (text.empty() || text.size() > 9) return std::nullopt;
  std::uint32_t n = 0;
  for (char16_t ch : text) {
    // One sign, blank or letter rejects the whole text; no leading number is salvaged from it.
    if (ch < u'0' || ch > u'9') return std::nullopt;
    n = n * 10 + static_cast<std::uint32_t>(ch - u'0');
  }
  return n;
}

// What the watcher reads of the controls, through the mediator.
class Reader {
 public:
  // The mediator is borrowed and may be null; every reader then answers as if the control did not
  // exist.
  explicit Reader(CMediator* m) : m_(m) {}

  // The stored state text, nullopt when the control has none.
  std::optional<std::u16string> State(int id) const {
    if (!m_) return std::nullopt;
    CState* s = m_->GetState(DecimalText(id));
    if (!s) return std::nullopt;
    // A state with an empty text comes back as an empty string, not as nullopt, so Exists still
    // reports the control.
    return s->GetValue();
  }
  bool Reads(int id, std::u16string_view text) const {
    const auto s = State(id);
    return s && *s == text;
  }
  bool Exists(int id) const { return State(id).has_value(); }

  // The live control window of the control's observer, or null.
  HWND Window(int id) const {
    CObserver* o = m_ ? m_->FindObserver(DecimalText(id)) : nullptr;
    return o && IsLiveWindow(o->control_window) ? o->control_window : nullptr;
  }
  // The selection index of a list box or combo box, or nullopt (no window, no selection).
  std::optional<int> ListIndex(int id) const { return Index(id, LB_GETCURSEL); }
  // List boxes and combo boxes answer different messages, so the caller must pick the List or
  // Combo reader that fits the control's kind.
  std::optional<int> ComboIndex(int id) const { return Index(id, CB_GETCURSEL); }
  // The item data (the caption's string id) of the selection, or nullopt.
  std::optional<int> ListData(int id) const { return Data(id, LB_GETCURSEL, LB_GETITEMDATA); }
  std::optional<int> ComboData(int id) const { return Data(id, CB_GETCURSEL, CB_GETITEMDATA); }

  // The caption string id of the item the state text selects (its first '2'), read from the
  // control's description; nullopt without observer, description, state or selection.
  // With `enabled_only`, a state that does not begin with 'E' selects nothing.
  std::optional<int> DescribedSelection(int id, bool enabled_only) const {
    CObserver* o = m_ ? m_->FindObserver(DecimalText(id)) : nullptr;
    const auto s = State(id);
    if (!o || !o->description || !s) return std::nullopt;
    // The empty test comes first because the next one reads the first character.
    if (enabled_only && (s->empty() || (*s)[0] != u'E')) return std::nullopt;
    // The search starts at 1 to skip the leading letter. In "E1121" the '2' stands at position 3,
    // which is item 2 of the description.
    const std::size_t at = s->find(u'2', 1);
    if (at == std::u16string::npos) return std::nullopt;
    const std::size_t item = at - 1;
    // A state text can be longer than the description's value list; a selection beyond the list
    // counts as none.
    if (item >= o->description->values.size()) return std::nullopt;
    return ParseDecimal(o->description->values[item].label);
  }

 private:
  std::optional<int> Index(int id, UINT get) const {
    HWND w = Window(id);
    if (!w) return std::nullopt;
    const LRESULT r = ::SendMessageW(w, get, 0, 0);
    // A list or combo box reports no selection as -1.
    if (r < 0) return std::nullopt;
    return static_cast<int>(r);
  }
  std::optional<int> Data(int id, UINT get, UINT data) const {
    HWND w = Window(id);
    if (!w) return std::nullopt;
    const LRESULT r = ::SendMessageW(w, get, 0, 0);
    // Without this test the item data would be asked for item -1, and the control's error value
    // would pass for a string id.
    if (r < 0) return std::nullopt;
    return static_cast<int>(::SendMessageW(w, data, static_cast<WPARAM>(r), 0));
  }

  CMediator* m_;
};

// The whole pane with erasing, while its window exists (a null window would name every window).
void InvalidatePane(PreviewPaneTarget* pane) {
  HWND w = pane->PaneWindow();
  if (::IsWindow(w)) ::InvalidateRect(w, nullptr, TRUE);
}

// A missing state matches nothing. Callers that negate the result therefore go on to read the
// control's window when there is no state.
bool OneOf(const std::optional<std::u16string>& s, std::initializer_list<std::u16string_view> texts) {
  if (!s) return false;
  for (std::u16string_view t : texts)
    if (*s == t) return true;
  return false;
}

}  // namespace

CDriverPreviewWindow::CDriverPreviewWindow() : watched_(std::begin(kWatched), std::end(kWatched)) {}

// Takes this watcher off its pane's list; otherwise LeaveWatchers would later write through a dead
// pointer.
CDriverPreviewWindow::~CDriverPreviewWindow() { Drive(nullptr); }

// The void pointer must have been made from a ContextDialog*, as RegisterWithWatcher does, for the
// cast back to be valid. A dialog that is no preview pane, or null, detaches the watcher from its
// present pane.
void CDriverPreviewWindow::SetPreviewDialog(void* dialog) {
  COPreviewWindow::SetPreviewDialog(dialog);
  Drive(PreviewPaneOf(static_cast<ContextDialog*>(dialog)));
}

// Keeps both ends of the link in step: pane_ here and watchers_ in the pane, so that whichever
// object dies first can clear the other's pointer.
void CDriverPreviewWindow::Drive(PreviewPaneTarget* pane) {
  // Setting the same pane again must not enter the watcher twice in the pane's list.
  if (pane == pane_) return;
  if (pane_) std::erase(pane_->watchers_, this);
  pane_ = pane;
  if (pane_) pane_->watchers_.push_back(this);
}

PreviewPaneTarget::~PreviewPaneTarget() { LeaveWatchers(); }

void PreviewPaneTarget::LeaveWatchers() {
  // The list is emptied before the loop, so a second call finds nothing to do. That happens when a
  // pane's own destructor has called this and the base destructor calls it again.
  for (CDriverPreviewWindow* watcher : std::exchange(watchers_, {})) {
    // pane_ is cleared directly, and the setter below is named with its base class, so that
    // neither step goes through Drive.
    watcher->pane_ = nullptr;
    // The dialog the watcher's base keeps is this pane's: forgotten with it.
    watcher->COPreviewWindow::SetPreviewDialog(nullptr);
  }
}

// Recomputes the preview words from the controls and hands them to the pane. In picture mode a
// change of an unwatched control is dropped; a null argument, or summary mode, recomputes without
// that filter.
void CDriverPreviewWindow::Refresh(CObserver* changed) {
  if (!pane_) return;
  if (PreviewModeFlag() == 1 && changed) {
    const auto id = changed->description ? StrictNumber(changed->description->id) : std::nullopt;
    // An observer without a description or with a non-numeric id cannot be in the list.
    if (!id) return;
    bool watched = false;
    for (std::uint32_t w : watched_) watched = watched || w == *id;
    if (!watched) return;
  }
  ++recomputed_;
  // These two panes show installed options and tray papers, the other panes the page layout, so
  // just one set of words is read for a given pane.
  if (pane_->IsConfigurationPane() || pane_->IsPaperSourcePane()) {
    // Must start at zero, because GetPreviewFlags ORs its bits into the value it is given.
    std::uint32_t options = 0;
    GetPreviewFlags(&options);
    ShowOptions(options);
    TrayPaperTable trays = EmptyTrayTable();
    GetTrayPapers(trays);
    pane_->SetTrayPapers(trays);
    InvalidatePane(pane_);
    return;
  }
  PreviewLayout layout;
  // The zeros reach the pane as they are when a paper combo has no window or no selection.
  std::int32_t original = 0, print = 0;
  GetLayoutWords(&layout.layoutBits, &layout.finishingBits);
  GetPageOrder(&layout.pageOrder);
  GetPaperSizes(&original, &print);
  ShowLayout(layout, original, print);
}

BOOL CDriverPreviewWindow::OnPreviewCommand(WPARAM command) {
  // The high word carries the notification code; anything but 0 is ignored.
  if (HIWORD(command) != 0) return TRUE;
  if (!pane_) return TRUE;
  if (LOWORD(command) == kShowPictureCommand) pane_->ShowPicture();
  else if (LOWORD(command) == kShowSummaryCommand) pane_->ShowSummary();
  // Runs after the mode switch above and also for commands other than the two named. The null
  // argument bypasses the watched list.
  Refresh(nullptr);
  return TRUE;
}

// Turns the captions selected in the option controls into bits. Labels 4033 and 4222, for example,
// give 0x2 and 0x800, together 0x802. Disabled states count too, since enabled_only is false.
void CDriverPreviewWindow::GetPreviewFlags(std::uint32_t* option_bits) {
  const Reader r(mediator);
  std::uint32_t bits = 0;
  if (const auto id = r.DescribedSelection(18012, false))
    bits |= static_cast<std::uint32_t>(CodeOf(kDrawerOptions, *id));
  if (const auto id = r.DescribedSelection(18008, false))
    bits |= static_cast<std::uint32_t>(CodeOf(kFinisherOptions, *id));
  if (const auto id = r.DescribedSelection(18010, false))
    bits |= static_cast<std::uint32_t>(CodeOf(kPunchUnitOptions, *id));
  if (r.Reads(19861, u"E1")) bits |= 0x8000000;
  *option_bits |= bits;
}

void CDriverPreviewWindow::GetTrayPapers(TrayPaperTable& trays) {
  const Reader r(mediator);
  for (int i = 0; i < kTrayCount; ++i) {
    TrayPaperEntry& e = trays[static_cast<std::size_t>(i)];
    // Sizes are controls 2207 to 2212 and types 2213 to 2218, so a tray index above 5 would run
    // from the sizes into the types.
    if (const auto size = r.DescribedSelection(2207 + i, true)) {
      e.paperSizeId = *size;
      e.present = 1;
    }
    if (const auto type = r.DescribedSelection(2213 + i, true)) e.paperTypeId = *type;
  }
  // The source is matched by its caption id: 4033 is entry 2 of kTraySources, which marks the tray
  // of controls 2209 and 2215.
  const auto source = r.DescribedSelection(18051, true);
  if (!source) return;
  for (int i = 0; i < kTrayCount; ++i) {
    if (kTraySources[i] != *source) continue;
    TrayPaperEntry& e = trays[static_cast<std::size_t>(i)];
    e.selected = 1;
    // Has to follow the first loop, since the type chosen together with the source replaces the
    // one read from the tray's own control.
    if (const auto type = r.DescribedSelection(18052, true)) e.paperTypeId = *type;
  }
}

// Builds both words from control states and selections. The layout word is replaced, while the
// finishing bits are ORed into the caller's value, which must therefore be initialised.
void CDriverPreviewWindow::GetLayoutWords(std::int32_t* layout_bits, std::int32_t* finishing_bits) {
  const Reader r(mediator);
  std::int32_t layout = 1, finishing = 0;
  // Orientation.
  if (r.Reads(2121, u"E1")) layout |= 0x2;
  if (r.Reads(2120, u"E1")) layout |= 0x4;
  // Copy handling: any selection sorts unless it groups or rotates.
  if (const auto copies = r.ListData(1002)) layout |= *copies == 4047 ? 0x40 : *copies == 4048 ? 0x80000 : 0x20;
  // Two-sided, booklet and front cover.
  if (r.Reads(2124, u"E1")) {
    if (const auto sides = r.ListData(1003)) {
      // Of the three captions handled, 4101 needs a second control: 18718 decides between 0x100
      // and 0x80. Other captions add no bit.
      if (*sides == 4061) layout |= 0x8;
      else if (*sides == 4062) layout |= 0x10;
      else if (*sides == 4101) layout |= r.Reads(18718, u"E1") ? 0x100 : 0x80;
    }
  }
  if (r.Reads(18068, u"E1")) {
    finishing |= 0x100;
    // An unknown side leaves the cover bit alone. The back cover below tests the same two captions
    // but sets bits of its own.
    if (const auto side = r.ComboData(18073)) finishing |= *side == 4098 ? 0x400 : *side == 4099 ? 0x800 : 0;
  }
  // Hole punch.
  const auto punch = r.State(2127);
  const auto punch_position = r.State(18692);
  if (!OneOf(punch, {u"E0", u"D0", kNoActionText, u"D1"}) && !(punch_position && punch_position->starts_with(u'D'))) {
    // Reached also when 2127 or 18692 has no state, because a missing text matches none of the
    // excluded ones.
    if (const auto at = r.ListData(18692)) finishing |= *at == 4058 ? 0x100000 : *at == 4059 ? 0x200000 : 0;
  }
  // Staple: a checked box disabled (booklet) counts only with staple-down-the-centre on, or
  // without that control.
  const auto staple = r.State(2126);
  // True only if the control exists and is not "E1". A staple state of "D1" thus counts when 18721
  // is absent, but not when it reads "E0".
  const bool centre_off = r.Exists(18721) && !r.Reads(18721, u"E1");
  if (!OneOf(staple, {u"E0", u"D0"}) && !(OneOf(staple, {u"D1"}) && centre_off)) {
    if (const auto at = r.ListData(18691)) finishing |= CodeOf(kStaplePositions, *at);
  }
  // Print mode.
  if (const auto mode = r.ComboData(18693)) finishing |= CodeOf(kPrintModes, *mode) << 5;
  // Borders.
  if (r.Reads(2130, u"E1")) layout |= 0x10000;
  // Insert, interleave and back cover.
  const bool insert = r.Reads(18079, u"E1"), interleave = r.Reads(18248, u"E1");
  if (insert) finishing |= 0x1000;
  if (interleave) finishing |= 0x2000;
  // The combination has a bit of its own on top of the two single ones, giving 0x83000 in total.
  if (insert && interleave) finishing |= 0x80000;
  if (r.Reads(18071, u"E1")) {
    finishing |= 0x8000;
    if (const auto side = r.ComboData(18077)) finishing |= *side == 4098 ? 0x8000000 : *side == 4099 ? 0x10000000 : 0;
  }
  // Watermark and overlay: index 0 is their "none" item.
  if (const auto mark = r.ComboIndex(18089); mark && *mark > 0) finishing |= r.Reads(18237, u"E1") ? 0x10 : 0x8;
  if (const auto overlay = r.ComboIndex(18005); overlay && *overlay > 0) finishing |= 0x4000000;
  // Pages per sheet.
  if (!OneOf(r.State(2125), {u"E0", u"D0", u"D1"})) {
    if (const auto pages = r.ListData(18689)) layout |= CodeOf(kPagesPerSheet, *pages) << 12;
  }
  // Both bits are set whatever the controls say, so the smallest layout word is 0x60001.
  layout |= 0x20000 | 0x40000;
  *layout_bits = layout;
  *finishing_bits |= finishing;
}

// Without a selection the caller's value stays as it was.
void CDriverPreviewWindow::GetPageOrder(std::int32_t* page_order) {
  if (const auto index = Reader(mediator).ListIndex(18690)) *page_order = *index;
}

void CDriverPreviewWindow::GetPaperSizes(std::int32_t* original_paper_id, std::int32_t* print_paper_id) {
  const Reader r(mediator);
  // Item data 0 is replaced by 4349, whereas a missing selection leaves the caller's id untouched.
  if (const auto id = r.ComboData(18047)) *original_paper_id = *id ? *id : 4349;
  if (const auto id = r.ComboData(18050)) *print_paper_id = *id ? *id : 4349;
}

void CDriverPreviewWindow::ShowLayout(const PreviewLayout& layout, std::int32_t original_paper_id,
                                      std::int32_t print_paper_id) {
  if (!pane_) return;
  // Both setters run before the invalidation, so the next paint sees layout and papers that belong
  // together.
  pane_->SetLayout(layout);
  pane_->SetPaperSizes(original_paper_id, print_paper_id);
  InvalidatePane(pane_);
}

void CDriverPreviewWindow::ShowOptions(std::uint32_t option_bits) {
  if (!pane_) return;
  pane_->SetPreviewFlags(option_bits);
  InvalidatePane(pane_);
}

// Yields null also when the mediator's preview window is of another class, so callers need just
// the one test.
CDriverPreviewWindow* PreviewWatcherOf(UIContext* c) {
  if (!c || !c->Mediator) return nullptr;
  return dynamic_cast<CDriverPreviewWindow*>(c->Mediator->GetPreviewWindow());
}

COPreviewWindow* MakeDriverPreviewWindow() { return new CDriverPreviewWindow; }

// The cast crosses from one base class to another and gives null for a null dialog or one that is
// no preview target.
PreviewPaneTarget* PreviewPaneOf(ContextDialog* dialog) { return dynamic_cast<PreviewPaneTarget*>(dialog); }

// Fills the given pane directly, whether or not the watcher drives it. Nothing is invalidated
// here, in contrast to Refresh.
void UpdatePaperSourcePane(UIContext* c, ContextDialog* pane) {
  CDriverPreviewWindow* watcher = PreviewWatcherOf(c);
  PreviewPaneTarget* target = PreviewPaneOf(pane);
  if (!watcher || !target) return;
  std::uint32_t options = 0;
  watcher->GetPreviewFlags(&options);
  target->SetPreviewFlags(options);
  TrayPaperTable trays = EmptyTrayTable();
  watcher->GetTrayPapers(trays);
  target->SetTrayPapers(trays);
}

namespace prnpane {

void RegisterWithWatcher(UIContext* c, ContextDialog* pane) {
  // The pointer is passed on as a ContextDialog* on purpose: SetPreviewDialog casts the void
  // pointer back to that type, and another base's address could differ.
  if (c && c->Mediator) c->Mediator->SetPreviewDialog(static_cast<void*>(pane));
}

BOOL RunPreviewCommand(UIContext* c, WPARAM command) {
  // Without a watcher the command still counts as handled.
  if (CDriverPreviewWindow* watcher = PreviewWatcherOf(c)) return watcher->OnPreviewCommand(command);
  return TRUE;
}

}  // namespace prnpane
