// The settings engine's side of the tab-paper dialog.
#include "tab_paper_engine.h"

#include "prndriver/pages.h"
#include "prndriver/uicontext.h"
#include "prnengine/mediator.h"
#include "prnengine/model.h"
#include "prnengine/neighbours.h"
#include "prnengine/observers.h"
#include "prnengine/state.h"
#include "prnengine/state_store.h"
#include "prnhandlers/handlers.h"
#include "win/winuser.h"

namespace tabpaper {

namespace {

constexpr int kPage = 122, kBasicPage = 101, kPrintPaper = 18050, kManufacturer = 18271;
// The two papers with a stored manufacturer. SelectStoredManufacturer reads entry 0 of
// TabManufacturer for 266 and entry 1 for 267.
constexpr int kLetterTab = 266, kA4Tab = 267;

CMediator* MediatorOf(UIContext* c) { return c ? c->Mediator : nullptr; }

CObserver* ObserverOf(UIContext* c, int control_id) {
  CMediator* m = MediatorOf(c);
  return m ? m->FindObserver(DecimalText(control_id)) : nullptr;
}

CState* StoredOf(UIContext* c, int control_id) {
  CMediator* m = MediatorOf(c);
  return m ? m->GetState(DecimalText(control_id)) : nullptr;
}

CTabPaperPageHandler* HandlerOf(UIContext* c) {
  CMediator* m = MediatorOf(c);
  // The cast yields null both for a missing handler and for one of another class, so callers test
  // a single pointer.
  return m ? dynamic_cast<CTabPaperPageHandler*>(m->GetInterfaceHandler(kPage)) : nullptr;
}

HWND ComboOf(UIContext* c, int control_id) {
  CObserver* o = ObserverOf(c, control_id);
  // The observer may still hold a handle whose window is gone. It counts as no combo box, so no
  // message is sent to it.
  return o && ::IsWindow(o->control_window) ? o->control_window : nullptr;
}

}  // namespace

int PrintPaper(UIContext* c) {
  CMediator* m = MediatorOf(c);
  if (!m) return 0;
  CInterfaceHandler* h = m->GetInterfaceHandler(kBasicPage);
  // Page 122's own handler answers only when the Basic page has none.
  if (!h) h = m->GetInterfaceHandler(kPage);
  return h ? h->GetDynamicComboValue(kPrintPaper) : 0;
}

int SelectedItemData(UIContext* c, int control_id) {
  HWND combo = ComboOf(c, control_id);
  if (!combo) return -1;
  const LRESULT at = ::SendMessageW(combo, CB_GETCURSEL, 0, 0);
  // CB_ERR from the first message means that nothing is selected. It must not go on as an index,
  // so it ends here as -1.
  return at == CB_ERR ? -1 : static_cast<int>(::SendMessageW(combo, CB_GETITEMDATA, at, 0));
}

int ItemDataAt(UIContext* c, int control_id, int position) {
  HWND combo = ComboOf(c, control_id);
  // A negative position is turned away before the message; one past the last item comes back as
  // CB_ERR and gives -1 too.
  if (!combo || position < 0) return -1;
  const LRESULT data = ::SendMessageW(combo, CB_GETITEMDATA, position, 0);
  return data == CB_ERR ? -1 : static_cast<int>(data);
}

void BindPage(UIContext* c, HWND dialog) {
  if (CObserver* o = ObserverOf(c, kManufacturer)) o->ResetCurrentState();
  AttachTabObservers(c, kPage, dialog);
}

std::u16string EditText(UIContext* c, int control_id) {
  CTabPaperPageHandler* h = HandlerOf(c);
  return h ? h->GetEditText(control_id) : std::u16string();
}

bool RadioChecked(UIContext* c, int control_id) {
  CTabPaperPageHandler* h = HandlerOf(c);
  return h && h->GetRadioCheck(control_id) == 1;
}

std::u16string StoredValue(UIContext* c, int control_id) {
  CState* s = StoredOf(c, control_id);
  return s ? s->Value() : std::u16string();
}

char16_t WindowFlag(UIContext* c, int control_id) {
  CObserver* o = ObserverOf(c, control_id);
  CState* s = o ? o->CreateStateFromControl() : nullptr;
  // The letter is the first character of the value, so "D12" gives D.
  return s && !s->Value().empty() ? s->Value()[0] : u'E';
}

std::u16string WindowText(UIContext* c, int control_id) {
  CObserver* o = ObserverOf(c, control_id);
  CState* s = o ? o->CreateStateFromControl() : nullptr;
  // substr(1) drops the letter: "E210" gives "210", and a value of the letter alone gives an empty
  // text.
  return s && s->Value().size() > 1 ? s->Value().substr(1) : std::u16string();
}

void StoreEditValue(UIContext* c, int control_id, std::u16string_view text) {
  CObserver* o = ObserverOf(c, control_id);
  CState* s = o ? o->CreateStateFromControl() : nullptr;
  if (!s) return;
  // The letter is read before SetValue overwrites it. With "D8" in the window and the text "12",
  // the new value is "D12".
  const char16_t letter = s->Value().empty() ? u'E' : s->Value()[0];
  s->SetValue(std::u16string(1, letter) + std::u16string(text));
  // The store is handed the observer and not the state, so the observer has to take the new value
  // first. The mediator needs no test here, because without one no observer would have been found.
  o->Update(s, 0);
  c->Mediator->GetStateStore().StoreObserverState(*o);
}

void SetStateText(CState& state, char16_t letter, std::u16string_view text) {
  state.SetValue(std::u16string(1, letter) + std::u16string(text));
}

void ShowStored(UIContext* c, int control_id) {
  CMediator* m = MediatorOf(c);
  // A state is found only through a mediator, so m is not null inside this branch.
  if (CState* s = StoredOf(c, control_id)) m->UpdateObserver(DecimalText(control_id), s);
}

void ShowWithLetter(UIContext* c, int control_id, char16_t letter) {
  CMediator* m = MediatorOf(c);
  CState* s = StoredOf(c, control_id);
  if (!s) return;
  // substr(1) throws on an empty string, hence the separate case. With the letter D, "E21" becomes
  // "D21" and an empty value becomes "D".
  const std::u16string rest = s->Value().empty() ? std::u16string() : s->Value().substr(1);
  s->SetValue(std::u16string(1, letter) + rest);
  m->UpdateObserver(DecimalText(control_id), s);
}

void AdjustAndShow(UIContext* c, int control_id) {
  CMediator* m = MediatorOf(c);
  if (!m) return;
  m->GetStateStore().AdjustState(DecimalText(control_id), 0);
  // The state is looked up again after the adjustment, so the window shows what the rules left in
  // the store.
  ShowStored(c, control_id);
}

int SelectStoredManufacturer(UIContext* c, int paper, int fallback) {
  if (!c || !c->JobSettings || (paper != kLetterTab && paper != kA4Tab)) return fallback;
  const int value = static_cast<int>(c->JobSettings->TabManufacturer[paper == kLetterTab ? 0 : 1]);
  auto* combo = dynamic_cast<COComboBox*>(ObserverOf(c, kManufacturer));
  CState* built = combo && combo->description ? combo->StateFromValue(value) : nullptr;
  if (!built) return fallback;
  // Behind the letter the value has one character for each value of the description. The cut drops
  // the letter and whatever follows those characters, so an index into items is an index into the
  // model's values.
  const std::u16string items = built->Value().substr(1, combo->description->values.size());
  // Only the builder's answer is wanted here: no later update merges it.
  combo->ResetCurrentState();
  // The character 2 marks the selected value. In "E11121" with five values, items is "11121" and
  // the mark is at 3, which the shift below turns into combo position 1.
  const std::size_t model_position = items.find(u'2');
  if (model_position == std::u16string::npos) return fallback;
  // The rules offer three makers a paper, the model's 2, 3 and 4 in the first places on A4 Tab.
  int position = static_cast<int>(model_position);
  if (position >= 2 && position <= 4) position -= 2;
  ::SendMessageW(combo->control_window, CB_SETCURSEL, position, 0);
  // The state is built from the window, so the selection has to be set before this line for the
  // store to receive the new choice.
  if (CState* s = combo->CreateStateFromControl()) c->Mediator->GetStateStore().SetState(DecimalText(kManufacturer), s);
  return position;
}

void LoadTabSettings(UIContext* c) {
  if (CTabPaperPageHandler* h = HandlerOf(c)) h->LoadTabSettings();
}

void SaveTabSettings(UIContext* c) {
  if (CTabPaperPageHandler* h = HandlerOf(c)) h->SaveTabSettings();
}

bool HasHandler(UIContext* c) { return HandlerOf(c) != nullptr; }

}  // namespace tabpaper
