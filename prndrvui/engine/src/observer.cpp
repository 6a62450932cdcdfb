// The observer base, the observer groups and the feature handler's base operations.
#include <algorithm>

#include "prnengine/mediator.h"
#include "win/winresource.h"
#include "win/winuser.h"

// Covers null as well as a handle whose window has since been destroyed, so callers can keep
// handles without tracking the window's lifetime.
bool IsLiveWindow(HWND window) { return window && ::IsWindow(window); }

// ---- CObserver

CObserver::~CObserver() {
  // Only the handles are dropped; the windows belong to their dialog page.
  companions.clear();
  pending_state = nullptr;
}

std::u16string CObserver::GetId() const { return description ? description->id : std::u16string(); }

int CObserver::Initialize(CPalControlInfo*) { return 1; }

std::size_t CObserver::ValueCount() const { return description ? description->values.size() : 0; }

// Companions are further controls that are enabled and disabled together with this one. Ids and
// string numbers are paired by position.
void CObserver::BindCompanions(const CPalControlInfo* d) {
  if (!d) return;
  std::vector<std::u16string> ids, strings;
  d->GetCompanionIds(ids);
  d->GetCompanionStringIds(strings);
  companion_count = static_cast<std::int32_t>(ids.size());
  // Lists of different length cannot be paired, so three ids with two strings count as no
  // companions at all.
  if (ids.empty() || ids.size() != strings.size()) {
    companion_count = 0;
    return;
  }
  companions.assign(ids.size(), nullptr);
  // Two windows are in play: the handles come from the page the mediator finds, while the texts
  // are set on the group's own page. Either may be missing without stopping the other.
  HWND page = mediator ? mediator->FindPageWindow(GetId()) : nullptr;
  HWND own_page = group ? group->page_window : nullptr;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const int id = ParseDecimal(ids[i]);
    if (IsLiveWindow(page)) {
      HWND child = ::GetDlgItem(page, id);
      // A null entry keeps the positions aligned with ids; EnableCompanions skips it.
      companions[i] = IsLiveWindow(child) ? child : nullptr;
    }
    const std::u16string text = LoadText(strings[i], 256);
    if (IsLiveWindow(own_page)) ::SetDlgItemTextW(own_page, id, text.c_str());
  }
}

void CObserver::EnableCompanions(BOOL flag) {
  for (HWND w : companions)
    if (IsLiveWindow(w)) ::EnableWindow(w, flag ? TRUE : FALSE);
}

CInterfaceHandler* CObserver::PageHandler() const {
  if (!mediator || !group) return nullptr;
  return mediator->FindInterfaceHandler(group->tab_id);
}

void CObserver::NotifyHandler(WPARAM command) {
  // The low word of the command is the control id and the high word the notification code.
  if (CInterfaceHandler* h = PageHandler()) h->OnControlNotify(DecimalText(LOWORD(command)), HIWORD(command));
}

// Answers 0 only for a stored text that begins with something other than E. No mediator, no state
// or an empty text counts as enabled, whereas ShowEnableFlag disables on an empty text.
int CObserver::IsControlEnabled(int control_id) const {
  if (!mediator) return 1;
  const CState* s = mediator->GetState(DecimalText(control_id));
  if (!s || s->Value().empty() || s->Value()[0] == u'E') return 1;
  return 0;
}

int CObserver::IsEnabled() const { return IsControlEnabled(ParseDecimal(GetId())); }

// A real change is copied and reported to the mediator; an equal state only refreshes the control,
// so the mediator is not told about the same state again.
void CObserver::OnStateChanged(CState& state) {
  if (own_state && own_state->DiffersFrom(state)) {
    own_state->CopyFrom(state);
    if (mediator) mediator->OnControlChanged(*this);
  } else {
    Update(&state, 0);
  }
}

// A pending state is used once: it is merged into the incoming one and forgotten. The pointer is
// borrowed, since FinishBuilder points it at own_state.
void CObserver::MergePending(CState& state) {
  if (!pending_state) return;
  state.Select(*pending_state);
  pending_state = nullptr;
}

void CObserver::MergePendingAndCopy(CState& state) {
  // The merge comes first because pending_state may be own_state itself, which the copy
  // overwrites.
  MergePending(state);
  if (own_state) own_state->CopyFrom(state);
}

void CObserver::ShowEnableFlag(HWND window, std::u16string_view text) {
  const BOOL enable = !text.empty() && text[0] == u'E';
  if (IsLiveWindow(window)) ::EnableWindow(window, enable);
  EnableCompanions(enable);
}

// The first letter of a built text. A control with triggers starts as E; otherwise the default
// decides, so "D01" gives D, and E is used when there is no default. Needs a description.
std::u16string CObserver::BuilderFlag() const {
  std::vector<std::u16string> triggers;
  description->GetTriggers(triggers);
  if (!triggers.empty()) return u"E";
  if (!description->default_value.empty()) return description->default_value.substr(0, 1);
  return u"E";
}

// Returns own_state itself, so the next build or read of this control changes the text behind the
// returned pointer.
CState* CObserver::FinishBuilder(const std::u16string& text) {
  own_state->SetValue(text);
  pending_state = own_state.get();
  return own_state.get();
}

std::u16string CObserver::LoadText(std::u16string_view id, int max_chars) const {
  HMODULE module = mediator ? mediator->GetResourceLibrary() : nullptr;
  if (!module) return {};
  std::vector<WCHAR> buffer(static_cast<std::size_t>(max_chars) + 1, 0);
  // max_chars counts the terminator, so 256 yields at most 255 characters. A string that is not in
  // the module gives 0 and thus an empty text.
  const int n = ::LoadStringW(module, static_cast<UINT>(ParseDecimal(id)), buffer.data(), max_chars);
  return std::u16string(buffer.data(), static_cast<std::size_t>(std::max(n, 0)));
}

// ---- CObserverGroup

namespace {

// GetId() == id without copying the id (groups of thousands of controls are searched often).
bool HasId(const CObserver* o, std::u16string_view id) {
  // An observer without a description answers to the empty id, as GetId would.
  return o->description ? std::u16string_view(o->description->id) == id : id.empty();
}

}  // namespace

CObserver* CObserverGroup::FindObserver(std::u16string_view id) const {
  for (CObserver* o : observers)
    if (o && HasId(o, id)) return o;
  return nullptr;
}

// Keeps one observer per id. The pointers are borrowed, so the replaced observer is not deleted
// here.
void CObserverGroup::InsertObserver(CObserver* observer) {
  const std::u16string id = observer->GetId();
  for (CObserver*& o : observers)
    if (o && HasId(o, id)) {
      // The reference overwrites the slot in place, which keeps the position that OnCommand
      // compares with control_count.
      o = observer;
      return;
    }
  observers.push_back(observer);
}

int CObserverGroup::OnCommand(WPARAM command, LPARAM parameter) {
  const std::u16string id = DecimalText(static_cast<int>(LOWORD(command)));
  // Only the first control_count observers receive commands; a negative count is taken as 0. With
  // a count of 2 and three observers, the third is not reached.
  const std::size_t limit = static_cast<std::size_t>(std::max(control_count, 0));
  for (std::size_t i = 0; i < observers.size() && i < limit; ++i) {
    CObserver* o = observers[i];
    if (!o || !HasId(o, id)) continue;
    // Set before the call because some observers look their window up through page_window.
    o->page_window = page_window;
    return o->OnCommand(command, parameter) ? 1 : 0;
  }
  return 0;
}

// ---- CInterfaceHandler

int CInterfaceHandler::SetUIContext(UIContext* c) {
  // The context is stored even when no group is found; the return value tells only about the
  // group.
  context = c;
  group = mediator ? mediator->GetObserverGroup(ParseDecimal(page_id)) : nullptr;
  return group ? 1 : 0;
}

int CInterfaceHandler::GetRadioCheck(int control_id) const {
  const CState* s = mediator ? mediator->GetState(DecimalText(control_id)) : nullptr;
  // The second character is the mark: "E1" and "D1" give 1, while "E0", "E" or a missing state
  // gives 0.
  return s && s->Value().size() >= 2 && s->Value()[1] == u'1' ? 1 : 0;
}
