// The settings engine's side of the Others tab and its dialogs.
#include "prnpages/page_states.h"

#include <memory>

#include "prndriver/uicontext.h"
#include "prnengine/mediator.h"
#include "prnengine/model.h"
#include "prnengine/neighbours.h"
#include "prnengine/state.h"
#include "prnengine/state_store.h"
#include "prnengine/table.h"

namespace {

// Folds a null context and a missing mediator into one null, so the functions below have a single
// pointer to test.
CMediator* MediatorOf(UIContext* c) { return c ? c->Mediator : nullptr; }

}  // namespace

void NotifyPreviewOf(UIContext* c) {
  if (CMediator* m = MediatorOf(c)) m->NotifyPreview(nullptr);
}

// A state's value is one flag character followed by the text: "E123" gives "123". A missing state
// and an empty value both give an empty text.
std::u16string EditStateText(UIContext* c, int control_id) {
  CMediator* m = MediatorOf(c);
  CState* s = m ? m->GetState(DecimalText(control_id)) : nullptr;
  if (!s || s->Value().empty()) return {};
  return s->Value().substr(1);
}

void SetEditStateText(UIContext* c, int control_id, std::u16string_view text) {
  CMediator* m = MediatorOf(c);
  CObserver* o = m ? m->FindObserver(DecimalText(control_id)) : nullptr;
  CState* s = o ? m->GetState(DecimalText(control_id)) : nullptr;
  if (!s) return;
  // The flag already in the state is kept, so changing the text does not change whether the
  // control is enabled; an empty state starts with "E".
  const std::u16string flag = s->Value().empty() ? u"E" : s->Value().substr(0, 1);
  s->SetValue(flag + std::u16string(text));
  // The control is updated and the state stored before the rules run, so that they work on the new
  // text.
  o->Update(s, 0);
  m->GetStateStore().StoreObserverState(*o);
  m->GetStateStore().ApplyRules(*o, 1);
}

// Unlike SetEditStateText, this forces the flag to "E" and makes no call of its own to ApplyRules.
void ShowEditStateEnabled(UIContext* c, int control_id, std::u16string_view text) {
  CMediator* m = MediatorOf(c);
  const std::u16string id = DecimalText(control_id);
  CObserver* o = m ? m->FindObserver(id) : nullptr;
  CState* s = o ? m->GetState(id) : nullptr;
  if (!s) return;
  s->SetValue(u"E" + std::u16string(text));
  o->Update(s, 0);
  m->GetStateStore().SetState(id, s);
}

HWND ObserverWindow(UIContext* c, int control_id) {
  CMediator* m = MediatorOf(c);
  CObserver* o = m ? m->FindObserver(DecimalText(control_id)) : nullptr;
  return o ? o->control_window : nullptr;
}

void RunRulesFor(UIContext* c, int control_id) {
  CMediator* m = MediatorOf(c);
  if (CObserver* o = m ? m->FindObserver(DecimalText(control_id)) : nullptr) m->GetStateStore().ApplyRules(*o, 0);
}

// True says that the page has a handler and that it was called, not that the saving succeeded.
bool SaveHandlerPage(UIContext* c, int page_id) {
  CMediator* m = MediatorOf(c);
  CInterfaceHandler* h = m ? m->GetInterfaceHandler(page_id) : nullptr;
  if (!h) return false;
  h->SaveToDevmode();
  return true;
}

void PropagatePage(UIContext* c, int page_id) {
  CMediator* m = MediatorOf(c);
  CPalGUITabInfo* tab = m && m->GetDataLayer() ? m->GetDataLayer()->GetTabInfo(DecimalText(page_id)) : nullptr;
  if (!tab) return;
  for (const auto& control : tab->controls)
    if (control) m->GetStateStore().PropagateChange(control->id);
}

// Goes the opposite way from the setters above: the state is built from what the control shows
// now.
void RebuildFromControl(UIContext* c, int control_id) {
  CMediator* m = MediatorOf(c);
  CObserver* o = m ? m->FindObserver(DecimalText(control_id)) : nullptr;
  if (!o) return;
  // The observer keeps the state it builds as its own.
  if (CState* s = o->CreateStateFromControl()) o->Update(s, 0);
}

std::u16string ModelIdText(UIContext* c, int n) {
  CMediator* m = MediatorOf(c);
  // Only titles 0 to 2 are served; another number gives an empty text instead of reading outside
  // the array.
  if (!m || !m->GetDataLayer() || n < 0 || n > 2) return {};
  return m->GetDataLayer()->titles[n];
}
