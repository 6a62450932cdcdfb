// The observer kinds: combo boxes, list box, buttons, check boxes, radio buttons, edit boxes,
// bars and static texts.
#include "prnengine/observers.h"

#include <algorithm>

#include "prndriver/uicontext.h"
#include "prnengine/mediator.h"
#include "win/winuser.h"

namespace {

// The controls whose combo box is used as it is, without the widening wrapper.
constexpr int kPlainComboIds[] = {1002,  1003,  1020,  2134,  2237,  2278,  2279,  2287,  2385,
                                  18001, 18009, 18445, 18606, 18689, 18690, 18691, 18692, 18723};
// COComboBox::Update shows this combo's text as it came, without swapping in the default value.
constexpr int kTabManufacturerCombo = 18271;

// The character at `i`; a position past the end of the text counts as "0".
char16_t At(std::u16string_view text, std::size_t i) { return i < text.size() ? text[i] : u'0'; }

LRESULT Send(HWND w, UINT message, WPARAM wp = 0, LPARAM lp = 0) { return ::SendMessageW(w, message, wp, lp); }

// The first character of the state texts built here: E for an enabled window, D for a disabled
// one.
std::u16string EnableText(HWND w) { return ::IsWindowEnabled(w) ? u"E" : u"D"; }

bool IsNoAction(const CState& s) { return s.Value() == kNoActionText; }

// No value offered, or a text whose length is not that of the default value: the default is
// shown instead.
bool NeedsDefault(std::u16string_view t, std::u16string_view d) {
  // Positions after the flag letter are compared with 0. Against the default "E210", the text
  // "E000" offers nothing and "E01" has the wrong length, so both need the default; "E010" does
  // not.
  if (t.size() != d.size()) return true;
  for (std::size_t i = 1; i < t.size(); ++i)
    if (t[i] != u'0') return false;
  return true;
}

// The model characters of a builder: "2" for the value numbered `value`; otherwise "0" where
// the default value offers nothing, else "1".
std::u16string BuilderItems(const CPalControlInfo& d, int value, bool* matched) {
  // Values are matched as decimal text. With values 1, 2 and 3, the default "E201" and a wanted 3
  // the result is "102": the first is offered, the second is hidden by the default, the third is
  // chosen. A match wins over a 0 in the default.
  const std::u16string wanted = DecimalText(value);
  const std::u16string& def = d.default_value;
  std::u16string items;
  *matched = false;
  for (std::size_t k = 0; k < d.values.size(); ++k) {
    if (d.values[k].value == wanted) {
      items.push_back(u'2');
      *matched = true;
    } else if (!def.empty() && def.size() > k + 1 && def[k + 1] == u'0') {
      items.push_back(u'0');
    } else {
      items.push_back(u'1');
    }
  }
  return items;
}

// The combo and list builders' text: an enabled control whose first value is offered selects
// it when no value carried the number.
std::u16string ItemBuilderText(const std::u16string& flag, const CPalControlInfo& d, int value) {
  // With the default "E210" and a number that matches nothing, the items are "110" and the text
  // becomes "E210", so the first value is selected. A disabled control, or one whose first value
  // is hidden, is left without a selection.
  bool matched = false;
  std::u16string text = flag + BuilderItems(d, value, &matched);
  if (!matched && text.size() >= 2 && text[0] == u'E' && text[1] == u'1') text[1] = u'2';
  return text;
}

// The value number of the first model value the text selects.
bool FirstSelected(const CPalControlInfo& d, std::u16string_view t, int* value) {
  // Value k is described by the character at k + 1, after the flag letter. The first 2 ends the
  // search; without one, the caller's value stays untouched.
  for (std::size_t k = 0; k < d.values.size(); ++k)
    if (At(t, k + 1) == u'2' && k + 1 < t.size()) {
      *value = ParseDecimal(d.values[k].value);
      return true;
    }
  return false;
}

// The state text of an item control from its entries: for each model value "0" when no entry
// carries its label number, "2" when the selected entry does, "1" otherwise.
struct ItemMessages {
  // Combo boxes and list boxes need the same three questions under different message numbers; this
  // lets ItemStateText serve both.
  UINT count, data, cursel;
};
constexpr ItemMessages kComboMessages{CB_GETCOUNT, CB_GETITEMDATA, CB_GETCURSEL};
constexpr ItemMessages kListMessages{LB_GETCOUNT, LB_GETITEMDATA, LB_GETCURSEL};

// Matches entries by their item data and not by position, so hidden values and the order in the
// box do not matter. With labels 10, 20 and 30, entries 10 and 30, and 30 selected, the text is
// "E102" with one hidden value. Labels must be written the way DecimalText writes numbers, or they
// count as hidden.
std::u16string ItemStateText(HWND w, const CPalControlInfo& d, ItemMessages m, int* hidden, bool* selected) {
  std::vector<std::u16string> data;
  const int n = static_cast<int>(Send(w, m.count));
  for (int i = 0; i < n; ++i) data.push_back(DecimalText(static_cast<int>(Send(w, m.data, static_cast<WPARAM>(i)))));
  const int sel = static_cast<int>(Send(w, m.cursel));
  // "-1" stands for no selection, so no entry is marked 2 unless its label is that text.
  const std::u16string sel_text = sel >= 0 && sel < n ? data[static_cast<std::size_t>(sel)] : u"-1";
  std::u16string text = EnableText(w);
  int h = 0;
  bool s = false;
  for (const auto& v : d.values) {
    if (std::find(data.begin(), data.end(), v.label) == data.end()) {
      text.push_back(u'0');
      ++h;
    } else if (sel_text == v.label) {
      text.push_back(u'2');
      s = true;
    } else {
      text.push_back(u'1');
    }
  }
  if (hidden) *hidden = h;
  if (selected) *selected = s;
  return text;
}

void SetText(HWND w, std::u16string_view text) {
  // The copy supplies the terminating null that a view does not guarantee.
  const std::u16string t(text);
  ::SetWindowTextW(w, t.c_str());
}

}  // namespace

// The type code is matched exactly, including case. An unknown code gets a static box, so the
// result is not null.
std::unique_ptr<CObserver> CreateObserverForType(std::u16string_view c) {
  if (c == u"CMB") return std::make_unique<COComboBox>();
  if (c == u"MCMB") return std::make_unique<COMultiComboBox>();
  if (c == u"DCMB") return std::make_unique<CODynamiccombo>();
  if (c == u"LST") return std::make_unique<COListBox>();
  if (c == u"BUT") return std::make_unique<COButton>();
  if (c == u"MBUT") return std::make_unique<COMultiButton>();
  if (c == u"RESTOREBUT") return std::make_unique<CORestoreButton>();
  if (c == u"CHK") return std::make_unique<COCheckBox>();
  if (c == u"RDB") return std::make_unique<CORadioButton>();
  if (c == u"EDT") return std::make_unique<COEditbox>();
  if (c == u"CEDT") return std::make_unique<COCalcEditbox>();
  if (c == u"SCRBAR") return std::make_unique<COScrollBar>();
  if (c == u"SLBAR") return std::make_unique<COSliderBar>();
  return std::make_unique<COStaticBox>();
}

// ---- shared by the kinds

CState* CObserver::ItemStateFromValue(int value) {
  if (!description) return nullptr;
  return FinishBuilder(ItemBuilderText(BuilderFlag(), *description, value));
}

// Returns 0 when nothing is selected, which a caller cannot tell from a selected value numbered 0.
int CObserver::SelectedValue(const CState* state) const {
  int v = 0;
  if (!description || !state || !FirstSelected(*description, state->Value(), &v)) return 0;
  return v;
}

// The order matters: the new state is stored first so that the rules work on it, and the page's
// handler hears of the click last, when the rules have been applied.
void CObserver::StoreApplyAndNotify(WPARAM command) {
  CStateStore& store = mediator->GetStateStore();
  store.StoreObserverState(*this);
  store.ApplyRules(*this, 1);
  NotifyHandler(command);
}

// ---- combo boxes

COComboBase::~COComboBase() = default;

int COComboBase::Initialize(CPalControlInfo* d) {
  // The first description stays; a later Initialize only binds the new window.
  if (!description) description = d;
  const int id = ParseDecimal(GetId());
  combo_window = control_window;
  if (std::find(std::begin(kPlainComboIds), std::end(kPlainComboIds), id) == std::end(kPlainComboIds) &&
      IsLiveWindow(control_window)) {
    // The earlier binding's wrapper lets its window go (a window is never destroyed here),
    // then a new wrapper subclasses the page's combo box.
    wrapper.reset();
    HWND combo = ::GetDlgItem(::GetParent(control_window), id);
    // When the wrapper cannot be made, combo_window stays the plain control and the observer works
    // without it.
    if ((wrapper = SubclassExpandingCB(combo))) combo_window = control_window = combo;
  }
  BindCompanions(description);
  return 1;
}

// The label number of the selected entry as text, or "-1" without a window or selection.
std::u16string COComboBase::GetControlValue() {
  if (!IsLiveWindow(combo_window)) return u"-1";
  const LRESULT sel = Send(combo_window, CB_GETCURSEL);
  if (sel < 0) return u"-1";
  return DecimalText(static_cast<int>(Send(combo_window, CB_GETITEMDATA, static_cast<WPARAM>(sel))));
}

// Rebuilds the combo from a state text and returns the index of the chosen entry, or -1. Hidden
// values get no entry, so this index differs from the model position: "E102" gives two entries and
// returns 1. A text that is too short hides the values it does not reach.
int COComboBase::FillEntries(HWND combo, std::u16string_view t, int* hidden) {
  Send(combo, CB_RESETCONTENT);
  int selected = -1;
  for (std::size_t k = 0; k < ValueCount(); ++k) {
    const char16_t c = At(t, k + 1);
    if (c != u'1' && c != u'2') {
      if (hidden) ++*hidden;
      continue;
    }
    const auto& v = description->values[k];
    const std::u16string label = LoadText(v.label, 255);
    const LRESULT at = Send(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(label.c_str()));
    if (at < 0) continue;
    // The label number is what ItemStateText and GetControlValue later read back, so an entry
    // without it would be taken as hidden.
    Send(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), ParseDecimal(v.label));
    if (c == u'2') selected = static_cast<int>(at);
  }
  return selected;
}

std::u16string COComboBase::StateTextFromEntries(HWND combo, int* hidden, bool* selected) {
  return ItemStateText(combo, *description, kComboMessages, hidden, selected);
}

COComboBox::COComboBox() { own_state = std::make_unique<CComboState>(); }

bool COComboBox::Update(CState* state, int) {
  if (!state || !IsLiveWindow(combo_window) || IsNoAction(*state) || !description) return true;
  MergePendingAndCopy(*state);
  std::u16string t = state->Value();
  // Only the local text is replaced; own_state has already received the text that came in.
  if (NeedsDefault(t, description->default_value) && ::GetDlgCtrlID(combo_window) != kTabManufacturerCombo)
    t = description->default_value;
  if (ValueCount() > 0) {
    const int selected = FillEntries(combo_window, t);
    Send(combo_window, CB_SETCURSEL, static_cast<WPARAM>(selected >= 0 ? selected : 0));
  } else {
    // Without model values the entries are not filled here, and the position of the 2 picks one
    // directly: "E012" has it at 3, which selects entry 2 if the combo has that many.
    const std::size_t p = t.find(u'2');
    const LRESULT count = Send(combo_window, CB_GETCOUNT);
    if (p != std::u16string::npos && p >= 1 && static_cast<LRESULT>(p - 1) < count)
      Send(combo_window, CB_SETCURSEL, p - 1);
  }
  ShowEnableFlag(combo_window, t);
  // Comes after the entries and the enable flag are in place, so the store follows what the combo
  // now shows.
  mediator->GetStateStore().StoreObserverState(*this);
  return true;
}

CState* COComboBox::CreateStateFromControl() {
  if (!IsLiveWindow(combo_window) || !description) return nullptr;
  // Read from the window and not from own_state, so a choice just made by the user is included.
  own_state->SetValue(StateTextFromEntries(combo_window, nullptr, nullptr));
  return own_state.get();
}

bool COComboBox::OnCommand(WPARAM command, LPARAM) {
  if (HIWORD(command) != CBN_SELCHANGE) return true;
  CStateStore& store = mediator->GetStateStore();
  // The rules run only when the store reports success; the handler is told about the selection
  // either way.
  if (store.StoreObserverState(*this)) store.ApplyRules(*this, 1);
  NotifyHandler(command);
  return true;
}

CState* COComboBox::StateFromValue(int value) { return ItemStateFromValue(value); }
int COComboBox::ValueFromState(const CState* state) const { return SelectedValue(state); }

int COMultiComboBox::Initialize(CPalControlInfo* d) {
  if (!description) description = d;
  combo_window = control_window;
  // One observer serves the same control on several pages: repeated calls collect the windows
  // here, and combo_window is just the latest.
  if (combo_window) combo_windows.push_back(combo_window);
  BindCompanions(description);
  if (IsLiveWindow(combo_window) && description) {
    for (std::size_t k = 0; k < ValueCount(); ++k) {
      const auto& v = description->values[k];
      const std::u16string label = LoadText(v.label, 255);
      Send(combo_window, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(label.c_str()));
      // Uses k as the entry index, so it counts on the entries standing in the order they were
      // added.
      Send(combo_window, CB_SETITEMDATA, k, ParseDecimal(v.label));
    }
    Send(combo_window, CB_SETCURSEL, 0);
  }
  return 1;
}

bool COMultiComboBox::Update(CState* state, int) {
  if (!state || !description) return true;
  for (HWND w : combo_windows) {
    if (!IsLiveWindow(w) || IsNoAction(*state)) continue;
    // The pending state is consumed at the first usable window; the following windows then get the
    // merged text.
    MergePendingAndCopy(*state);
    std::u16string t = state->Value();
    if (NeedsDefault(t, description->default_value)) t = description->default_value;
    const int selected = FillEntries(w, t);
    Send(w, CB_SETCURSEL, static_cast<WPARAM>(selected >= 0 ? selected : 0));
    ShowEnableFlag(w, t);
  }
  return true;
}

CState* COMultiComboBox::CreateStateFromControl() {
  if (!IsLiveWindow(page_window) || !description) return nullptr;
  // Reads the copy on the page that is active now, which OnCommand of the group has put into
  // page_window.
  combo_window = ::GetDlgItem(page_window, ParseDecimal(GetId()));
  if (!IsLiveWindow(combo_window)) return nullptr;
  own_state->SetValue(StateTextFromEntries(combo_window, nullptr, nullptr));
  // Carries the choice over to the copies of the combo on the other pages.
  Update(own_state.get(), 0);
  return own_state.get();
}

CODynamiccombo::CODynamiccombo() { own_state = std::make_unique<CDynamicComboState>(); }

bool CODynamiccombo::Update(CState* state, int sequence) {
  // A sequence number below the last one seen belongs to an older round and is refused with false;
  // an equal one is accepted. After 5, a 4 is ignored.
  if (sequence < update_sequence) return false;
  update_sequence = sequence;
  if (!state || !IsLiveWindow(combo_window) || IsNoAction(*state) || !description) return true;
  MergePendingAndCopy(*state);
  const std::u16string t = state->Value();
  int hidden = 0;
  const int selected = FillEntries(combo_window, t, &hidden);
  const std::size_t n = ValueCount();
  // The character after the model values tells where the selection lies: C for a model value, S
  // for an entry supplied by the page's handler, followed by its number. With two values, "E11S3"
  // is of the second kind.
  if (t.size() > n + 1 && (t[n + 1] == u'S' || t[n + 1] == u'C')) {
    std::vector<std::u16string> items;
    int index = -1;
    if (CInterfaceHandler* h = PageHandler()) h->GetDynamicItems(GetId(), items, index, 0, 0);
    for (const auto& item : items) Send(combo_window, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
    if (t[n + 1] == u'S') {
      const int number = ParseDecimal(std::u16string_view(t).substr(n + 2));
      // The number counts hidden model values too, and the combo does not. With three values, one
      // of them hidden, number 4 is combo entry 3. CreateStateFromControl adds the hidden count
      // back.
      if (number >= 0) Send(combo_window, CB_SETCURSEL, static_cast<WPARAM>(number - hidden));
    }
  }
  // Set last, so a selected model value wins over the number behind S.
  if (selected >= 0) Send(combo_window, CB_SETCURSEL, static_cast<WPARAM>(selected));
  ShowEnableFlag(combo_window, t);
  mediator->GetStateStore().StoreObserverState(*this);
  return true;
}

CState* CODynamiccombo::CreateStateFromControl() {
  if (!IsLiveWindow(combo_window) || !description) return nullptr;
  int hidden = 0;
  bool model_selected = false;
  std::u16string text = StateTextFromEntries(combo_window, &hidden, &model_selected);
  if (model_selected) {
    text += u"C";
  } else {
    text += u"S";
    const LRESULT i = Send(combo_window, CB_GETCURSEL);
    // Without a selection the text ends in a bare S.
    if (i != CB_ERR) text += DecimalText(static_cast<int>(i) + hidden);
  }
  own_state->SetValue(text);
  return own_state.get();
}

bool CODynamiccombo::OnCommand(WPARAM command, LPARAM) {
  if (HIWORD(command) != CBN_SELCHANGE) return true;
  CStateStore& store = mediator->GetStateStore();
  // When the state was not stored no rules run, so the preview is told directly.
  if (store.StoreObserverState(*this)) store.ApplyRules(*this, 1);
  else mediator->NotifyPreview(this);
  NotifyHandler(command);
  return true;
}

CState* CODynamiccombo::StateFromValue(int value) {
  if (!description) return nullptr;
  bool matched = false;
  // Tries the model values first. If none carries the number, the handler is asked for the
  // matching dynamic entry; an index below 0 means it has none, and the default value is used.
  std::u16string text = BuilderFlag() + BuilderItems(*description, value, &matched);
  if (matched) {
    text += u"C";
  } else {
    std::vector<std::u16string> items;
    int index = -1;
    if (CInterfaceHandler* h = PageHandler())
      h->GetDynamicItems(GetId(), items, index, static_cast<int>(ValueCount()), value);
    if (index >= 0) text += u"S" + DecimalText(index);
    else text = description->default_value;
  }
  if (text.find_first_of(u"SC") == std::u16string::npos) text = description->default_value;
  return FinishBuilder(text);
}

int CODynamiccombo::ValueFromState(const CState* state) const {
  if (!description || !state) return 0;
  const std::u16string& t = state->Value();
  int v = 0;
  // A selected model value is the answer by itself. Otherwise the number behind S, or 0 when there
  // is none, goes to the handler for conversion.
  if (FirstSelected(*description, std::u16string_view(t).substr(0, std::min(t.size(), ValueCount() + 1)), &v)) return v;
  const std::size_t s = t.find(u'S');
  const int index =
      s != std::u16string::npos && s + 1 < t.size() ? ParseDecimal(std::u16string_view(t).substr(s + 1)) : 0;
  CInterfaceHandler* h = PageHandler();
  const int r = h ? h->DynamicIndexToValue(index, static_cast<int>(ValueCount())) : 0;
  // A negative answer and a missing handler both end up as 0.
  return r < 0 ? 0 : r;
}

// ---- list box

COListBox::COListBox() { own_state = std::make_unique<CListState>(); }

void COListBox::ChooseImageSet(ImageListBoxAccess* box) {
  const CState* orientation = mediator ? mediator->GetState(u"2120") : nullptr;
  // Only the exact text "E1" of control 2120 gives 1; a disabled "D1" or a missing state gives 0.
  box->SetOrientation(orientation && orientation->Value() == u"E1" ? 1 : 0);
}

int COListBox::Initialize(CPalControlInfo* d) {
  if (!description) description = d;
  list_window = control_window;
  ImageListBoxAccess* box = IsLiveWindow(list_window) ? FindImageListBox(list_window) : nullptr;
  // An image list is needed further down, so one is chosen now if the box has none yet.
  if (box && !box->GetImageList()) ChooseImageSet(box);
  BindCompanions(description);
  if (!box || !description) return 1;
  // Starts with blank items, one per model value, so that texts and states can be written by
  // index.
  box->SetItems(std::vector<ImageListBoxAccess::Item>(ValueCount()));
  const ImageListBoxAccess::ImageList* images = box->GetImageList();
  if (!images || images->count <= 0) return 1;
  for (std::size_t k = 0; k < ValueCount(); ++k) {
    const auto& v = description->values[k];
    box->Items()[k].text = LoadText(v.label, 255);
    const int label = ParseDecimal(v.label);
    // The image defaults to the value's own position. The first assignment for the label may
    // replace it, except that -1 and -2 keep the default.
    int image = static_cast<int>(k);
    for (const auto& a : box->ImageAssignments())
      if (a.value == label) {
        if (a.image != -1 && a.image != -2) image = a.image;
        break;
      }
    box->AddImageItem(image, label);
  }
  Send(list_window, LB_SETCURSEL, 0);
  return 1;
}

bool COListBox::Update(CState* state, int) {
  if (!state || !IsLiveWindow(list_window) || !description) return true;
  MergePending(*state);
  ImageListBoxAccess* box = FindImageListBox(list_window);
  // Chosen anew on each update, because control 2120 may have changed since the last one.
  if (box) ChooseImageSet(box);
  own_state->CopyFrom(*state);
  std::u16string t = state->Value();
  if (NeedsDefault(t, description->default_value)) t = description->default_value;
  int selected = -1;
  for (std::size_t k = 0; k < ValueCount(); ++k) {
    const char16_t c = At(t, k + 1);
    // Hidden values keep their entry and only get the state character, so k is the list index as
    // well. This differs from the combos, where hidden values have no entry.
    if (box && k < box->Items().size()) box->Items()[k].state = c;
    // The first 2 is taken, and later ones do not move the selection.
    if (c == u'2' && selected < 0) selected = static_cast<int>(k);
  }
  Send(list_window, LB_SETCURSEL, static_cast<WPARAM>(selected >= 0 ? selected : 0));
  ShowEnableFlag(list_window, t);
  ::InvalidateRect(list_window, nullptr, TRUE);
  return true;
}

CState* COListBox::CreateStateFromControl() {
  if (!IsLiveWindow(list_window) || !description) return nullptr;
  own_state->SetValue(ItemStateText(list_window, *description, kListMessages, nullptr, nullptr));
  return own_state.get();
}

bool COListBox::OnCommand(WPARAM command, LPARAM) {
  if (HIWORD(command) != LBN_SELCHANGE) return true;
  CStateStore& store = mediator->GetStateStore();
  // Unlike the combo boxes, the handler hears about the selection only when the state was stored.
  if (store.StoreObserverState(*this)) {
    store.ApplyRules(*this, 1);
    NotifyHandler(command);
  }
  return true;
}

CState* COListBox::StateFromValue(int value) { return ItemStateFromValue(value); }
int COListBox::ValueFromState(const CState* state) const { return SelectedValue(state); }

// ---- buttons

COButton::COButton() { own_state = std::make_unique<CCommandButtonState>(); }

int COButton::Initialize(CPalControlInfo* d) {
  if (!description) description = d;
  button_window = control_window;
  BindCompanions(description);
  // A button's caption is the label of its first model value; without values the dialog's own text
  // stays.
  if (IsLiveWindow(button_window) && ValueCount() > 0)
    SetText(button_window, LoadText(description->values[0].label, 128));
  return 1;
}

bool COButton::Update(CState* state, int) {
  if (!state || !IsLiveWindow(button_window)) return true;
  MergePendingAndCopy(*state);
  ShowEnableFlag(button_window, state->Value());
  return true;
}

CState* COButton::CreateStateFromControl() {
  if (!IsLiveWindow(button_window)) return nullptr;
  // A push button has no value, so its state is just the enable letter.
  own_state->SetValue(EnableText(button_window));
  return own_state.get();
}

bool COButton::OnCommand(WPARAM command, LPARAM) {
  if (HIWORD(command) != BN_CLICKED) return true;
  StoreApplyAndNotify(command);
  return true;
}

int COMultiButton::Initialize(CPalControlInfo* d) {
  if (!description) description = d;
  button_window = control_window;
  // Collects the same button from several pages, as COMultiComboBox does with its combos.
  if (button_window) button_windows.push_back(button_window);
  BindCompanions(description);
  return 1;
}

bool COMultiButton::Update(CState* state, int) {
  if (!state) return true;
  for (HWND w : button_windows) {
    if (!w) break;
    if (!IsLiveWindow(w) || IsNoAction(*state)) continue;
    MergePendingAndCopy(*state);
    ShowEnableFlag(w, state->Value());
  }
  return true;
}

CState* COMultiButton::CreateStateFromControl() {
  if (!IsLiveWindow(page_window)) return nullptr;
  button_window = ::GetDlgItem(page_window, ParseDecimal(GetId()));
  if (!IsLiveWindow(button_window)) return nullptr;
  own_state->SetValue(EnableText(button_window));
  // Passes the enable state read from this page's button on to its copies on the other pages.
  Update(own_state.get(), 0);
  return own_state.get();
}

void CORestoreButton::NotifyHandlers(WPARAM command) {
  const std::u16string id = DecimalText(LOWORD(command));
  // The handler of page 102 hears of the restore before the handler of the page the button is on.
  if (CInterfaceHandler* h = mediator->GetInterfaceHandler(102)) h->OnControlNotify(id, HIWORD(command));
  if (CInterfaceHandler* h = PageHandler()) h->OnControlNotify(id, HIWORD(command));
}

bool CORestoreButton::OnCommand(WPARAM command, LPARAM) {
  if (HIWORD(command) != BN_CLICKED) return true;
  CStateStore& store = mediator->GetStateStore();
  // The click is stored before the defaults are restored, so the restore has the last word on this
  // tab's states.
  store.StoreObserverState(*this);
  if (group) store.RestoreDefaults(group->tab_id);
  mediator->NotifyPreview(nullptr);
  NotifyHandlers(command);
  // page_window may be stale or unset; the group's window is the fallback for reaching the page's
  // context.
  HWND page = IsLiveWindow(page_window) ? page_window : (group ? group->page_window : nullptr);
  auto* context = IsLiveWindow(page) ? reinterpret_cast<UIContext*>(::GetWindowLongPtrW(page, DWLP_USER)) : nullptr;
  if (context) {
    // The six document pages' profile panels go back to their first entry.
    ContextDialog* pages[6] = {};
    // The first dialog found for an index is kept, and indexes outside 0 to 5 are ignored.
    for (const auto& dialog : context->PageDialogs) {
      const int index = dialog ? dialog->PageIndex() : -1;
      if (index >= 0 && index < 6 && !pages[index]) pages[index] = dialog.get();
    }
    // The panels are touched only when all six pages exist, so the loops below can use the
    // pointers without testing them.
    if (std::all_of(std::begin(pages), std::end(pages), [](ContextDialog* p) { return p != nullptr; })) {
      for (ContextDialog* p : pages)
        if (HWND panel = p->ProfilePanelWindow(); IsLiveWindow(panel))
          ::SendDlgItemMessageW(panel, 18606, CB_SETCURSEL, 0, 0);
      for (ContextDialog* p : pages)
        if (HWND panel = p->ProfilePanelWindow(); IsLiveWindow(panel))
          ::EnableWindow(::GetDlgItem(panel, 18061), FALSE);
      if (HWND preview = pages[0]->PreviewWindow(); IsLiveWindow(preview)) ::InvalidateRect(preview, nullptr, TRUE);
    }
  }
  if (COPreviewWindow* preview = mediator->GetPreviewWindow()) preview->Refresh(nullptr);
  // Comes after the restore, which may have enabled these controls again.
  if (context && context->NetworkPort == 0) mediator->Services().DisableDeviceOptionControls(context);
  return true;
}

// ---- check boxes and radio buttons

COCheckBox::COCheckBox() { own_state = std::make_unique<CCheckState>(); }
CORadioButton::CORadioButton() { own_state = std::make_unique<CRadioState>(); }

int COMarkButton::Initialize(CPalControlInfo* d) {
  if (!description) description = d;
  button_window = control_window;
  BindCompanions(description);
  if (IsLiveWindow(button_window) && ValueCount() > 0)
    SetText(button_window, LoadText(description->values[0].label, 128));
  return 1;
}

bool COMarkButton::Update(CState* state, int) {
  if (!state || !IsLiveWindow(button_window)) return true;
  MergePendingAndCopy(*state);
  const std::u16string& t = state->Value();
  ShowEnableFlag(button_window, t);
  // A text without a second character, such as "E", leaves the mark as it is and changes only the
  // enabling.
  if (t.size() >= 2 && t[1] == u'1') Send(button_window, BM_SETCHECK, BST_CHECKED);
  if (t.size() >= 2 && t[1] == u'0') Send(button_window, BM_SETCHECK, BST_UNCHECKED);
  return true;
}

CState* COMarkButton::CreateStateFromControl() {
  if (!IsLiveWindow(button_window)) return nullptr;
  // Any check state other than 0 is written as 1, the indeterminate one included.
  own_state->SetValue(EnableText(button_window) + (Send(button_window, BM_GETCHECK) != 0 ? u"1" : u"0"));
  return own_state.get();
}

CState* COMarkButton::MakeMarkState(int mark) {
  if (!description) return nullptr;
  // A mark other than 0 or 1 gives the flag letter alone, which Update shows without changing the
  // mark.
  return FinishBuilder(BuilderFlag() + (mark == 1 ? u"1" : mark == 0 ? u"0" : u""));
}

int COMarkButton::IsMarkedState(const CState* state) const {
  if (!description || !state) return 0;
  return state->Value().size() >= 2 && state->Value()[1] == u'1' ? 1 : 0;
}

bool COCheckBox::OnCommand(WPARAM command, LPARAM) {
  if (HIWORD(command) != BN_CLICKED) return true;
  const CPalControlInfo* info = mediator->GetDataLayer()->GetControlInfo(DecimalText(::GetDlgCtrlID(button_window)));
  // A click on a read-only box is undone by checking it again; nothing is stored, and neither
  // rules nor the handler run.
  if (info && info->read_only == 1) {
    Send(button_window, BM_SETCHECK, BST_CHECKED);
    return true;
  }
  StoreApplyAndNotify(command);
  return true;
}

bool CORadioButton::OnCommand(WPARAM command, LPARAM) {
  if (HIWORD(command) != BN_CLICKED) return true;
  StoreApplyAndNotify(command);
  return true;
}

// ---- edit boxes

COEditbox::COEditbox() { own_state = std::make_unique<CEditState>(); }
COCalcEditbox::COCalcEditbox() { own_state = std::make_unique<CCalcEditState>(); }

int COEditbox::Initialize(CPalControlInfo* d) {
  if (!description) description = d;
  edit_window = control_window;
  BindCompanions(description);
  if (!IsLiveWindow(edit_window)) return 1;
  if (ValueCount() > 0) SetText(edit_window, LoadText(description->values[0].label, 255));
  // Keeps the text visible and selectable, which disabling the window would not.
  if (description && description->read_only == 1) Send(edit_window, EM_SETREADONLY, 1);
  return 1;
}

bool COEditbox::Update(CState* state, int) {
  if (!state || !IsLiveWindow(edit_window)) return true;
  MergePendingAndCopy(*state);
  const std::u16string t = state->Value();
  ShowEnableFlag(edit_window, t);
  if (!t.empty()) {
    // Setting the text makes the edit control send EN_CHANGE. The flag lets OnCommand drop that
    // one notice; without it an update would store and apply rules as if the user had typed.
    suppress = 1;
    // The flag letter is not shown: "E12" puts "12" in the box. An empty state skips this block
    // and leaves the old text.
    SetText(edit_window, std::u16string_view(t).substr(1));
  }
  // Called after the new text is in the window, so the handler can read it there. It may also
  // change the box, and the read-only setting is renewed afterwards.
  if (CInterfaceHandler* h = PageHandler()) h->OnEditUpdated(GetId());
  if (description && description->read_only == 1 && IsLiveWindow(edit_window)) Send(edit_window, EM_SETREADONLY, 1);
  return true;
}

CState* COEditbox::CreateStateFromControl() {
  if (!IsLiveWindow(edit_window)) return nullptr;
  const int n = ::GetWindowTextLengthW(edit_window);
  // One more than the length, for the terminator that GetWindowTextW writes. The text is then cut
  // to the count really copied, which can be smaller than the length reported.
  std::u16string text(static_cast<std::size_t>(std::max(n, 0)) + 1, u'\0');
  const int got = ::GetWindowTextW(edit_window, text.data(), n + 1);
  text.resize(static_cast<std::size_t>(std::max(got, 0)));
  own_state->SetValue(EnableText(edit_window) + text);
  return own_state.get();
}

bool COEditbox::OnCommand(WPARAM command, LPARAM) {
  switch (HIWORD(command)) {
    // Leaving the box changes no state, so the handler is told and no rules run.
    case EN_KILLFOCUS: NotifyHandler(command); break;
    case EN_CHANGE: {
      if (suppress) {
        suppress = 0;  // the change came from Update's own text
        break;
      }
      StoreApplyAndNotify(command);
      break;
    }
    default: break;
  }
  return true;
}

CState* COEditbox::StateFromText(std::u16string_view text) {
  if (!description) return nullptr;
  return FinishBuilder(BuilderFlag() + std::u16string(text));
}

// Drops the flag letter: "E50" gives "50". A bare "E" and a missing state both give an empty text.
std::u16string COEditbox::TextFromState(const CState* state) const {
  if (!description || !state || state->Value().empty()) return {};
  return state->Value().substr(1);
}

int COCalcEditbox::Initialize(CPalControlInfo* d) {
  if (!description) description = d;
  edit_window = control_window;
  BindCompanions(description);
  if (IsLiveWindow(edit_window) && ValueCount() > 0) SetText(edit_window, LoadText(description->values[0].label, 255));
  return 1;
}

bool COCalcEditbox::Update(CState* state, int) {
  if (!state || !IsLiveWindow(edit_window)) return true;
  MergePending(*state);
  // A result of 1 means the unit choice and the stored units disagree; the tab-paper handler then
  // gets the state before it is copied and shown here.
  if (SyncTabPaperUnits() == 1)
    if (auto* h = dynamic_cast<CTabPaperInterfaceHandler*>(PageHandler())) h->ForwardStateToDialog(GetId(), *state);
  own_state->CopyFrom(*state);
  const std::u16string t = state->Value();
  ShowEnableFlag(edit_window, t);
  // Set for an empty text as well, because this kind clears the box in that case where COEditbox
  // leaves it alone.
  suppress = 1;
  SetText(edit_window, t.empty() ? std::u16string_view(t) : std::u16string_view(t).substr(1));
  mediator->GetStateStore().StoreObserverState(*this);
  return true;
}

// Compares radio button 19818 with TabPaperUnits, where 0 goes with the button being checked. A
// mismatch returns 1, but the units change only after both edit boxes have seen it. With the
// button checked and units 1, the first box sets its flag and returns 1; the second sets its own,
// units become 0, both flags are cleared and it also returns 1; the next call returns 0.
int COCalcEditbox::SyncTabPaperUnits() {
  CInterfaceHandler* own = PageHandler();
  const bool inches = own && own->GetRadioCheck(19818) == 1;
  CInterfaceHandler* basic = mediator->GetInterfaceHandler(101);
  if (!basic || !basic->context) return 0;
  std::int32_t& units = basic->context->TabPaperUnits;
  // Values other than 0 and 1 are left alone and reported as no change.
  if (units != 0 && units != 1) return 0;
  if ((inches && units == 0) || (!inches && units == 1)) return 0;
  unit_change = 1;
  auto* extension = dynamic_cast<COCalcEditbox*>(mediator->FindObserver(u"18704"));
  auto* shift = dynamic_cast<COCalcEditbox*>(mediator->FindObserver(u"18533"));
  if (extension && shift && extension->unit_change && shift->unit_change) {
    units = inches ? 0 : 1;
    extension->unit_change = shift->unit_change = 0;
  }
  return 1;
}

// ---- bars

COScrollBar::COScrollBar() { own_state = std::make_unique<CScrollbarState>(); }
COSliderBar::COSliderBar() { own_state = std::make_unique<CSliderBarState>(); }

int COBar::Initialize(CPalControlInfo* d) {
  if (!description) description = d;
  bar_window = control_window;
  BindCompanions(description);
  return 1;
}

// The state of a bar covers only whether it is enabled; its position is not set here. Older
// sequence numbers are refused as in CODynamiccombo::Update.
bool COBar::Update(CState* state, int sequence) {
  if (sequence < update_sequence) return false;
  update_sequence = sequence;
  if (!state || !IsLiveWindow(bar_window)) return true;
  MergePendingAndCopy(*state);
  ShowEnableFlag(bar_window, state->Value());
  return true;
}

CState* COBar::CreateStateFromControl() {
  if (!IsLiveWindow(bar_window)) return nullptr;
  own_state->SetValue(EnableText(bar_window));
  return own_state.get();
}

// ---- static text

COStaticBox::COStaticBox() { own_state = std::make_unique<CStaticState>(); }

int COStaticBox::Initialize(CPalControlInfo* d) {
  if (!description) description = d;
  static_window = control_window;
  if (IsLiveWindow(static_window) && ValueCount() > 0) {
    const std::u16string text = LoadText(description->values[0].label, 255);
    // Here the loaded label is not shown: its first character, 1 or 0, sets whether the control
    // starts enabled, and another character leaves it unchanged.
    if (!text.empty() && text[0] == u'1') ::EnableWindow(static_window, TRUE);
    if (!text.empty() && text[0] == u'0') ::EnableWindow(static_window, FALSE);
  }
  return 1;
}

bool COStaticBox::Update(CState* state, int sequence) {
  if (sequence < update_sequence) return false;
  update_sequence = sequence;
  if (!state || !IsLiveWindow(static_window)) return true;
  MergePendingAndCopy(*state);
  const std::u16string t = state->Value();
  ::EnableWindow(static_window, !t.empty() && t[0] == u'E');
  if (t.size() > 1) {
    // Behind the flag letter stands a string number, so "E4318" shows string 4318. A bare flag
    // letter keeps the current text, and only a wholly empty state clears it.
    const std::u16string text = LoadText(std::u16string_view(t).substr(1), 256);
    ::SetDlgItemTextW(::GetParent(static_window), ::GetDlgCtrlID(static_window), text.c_str());
  } else if (t.empty()) {
    SetText(static_window, u"");
  }
  return true;
}

CState* COStaticBox::CreateStateFromControl() {
  if (!IsLiveWindow(static_window)) return nullptr;
  const std::u16string& own = own_state->Value();
  // The window shows the loaded string and not its number, so the number is carried over from
  // own_state and only the flag letter is read anew: "E4318" on a disabled control becomes
  // "D4318".
  own_state->SetValue(EnableText(static_window) + (own.size() > 1 ? own.substr(1) : std::u16string()));
  return own_state.get();
}
