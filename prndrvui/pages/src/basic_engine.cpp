// The settings engine's side of the Basic tab.
#include "basic_engine.h"

#include "prndriver/uicontext.h"
#include "prnengine/mediator.h"
#include "prnengine/model.h"
#include "prnengine/neighbours.h"
#include "prnengine/observers.h"
#include "prnengine/state.h"
#include "prnengine/state_store.h"
#include "prnengine/table.h"
#include "prnhandlers/handlers.h"
#include "prnpages/page_states.h"

namespace basic_tab {

namespace {

constexpr int kBasicPage = 101;
constexpr int kPaperSource = 18051;

CMediator* MediatorOf(UIContext* c) { return c ? c->Mediator : nullptr; }

// Null when the context, its mediator or the handler of page 101 is missing, so the callers below
// test this one result.
CInterfaceHandler* BasicHandler(UIContext* c) {
  CMediator* m = MediatorOf(c);
  return m ? m->GetInterfaceHandler(kBasicPage) : nullptr;
}

}  // namespace

// `found` turns true only after the observer, its control record and page 101's handler are all
// there. Otherwise the defaults come back, and a caller has to test `found` before it uses a
// limit.
NumberRecord NumberRecordOf(UIContext* c, int control_id) {
  NumberRecord r;
  CMediator* m = MediatorOf(c);
  CObserver* o = m ? m->FindObserver(DecimalText(control_id)) : nullptr;
  const CPalControlInfo* info = o ? o->description : nullptr;
  if (!info || !BasicHandler(c)) return r;
  r.found = true;
  r.minimum = ParseDecimal(info->minimum);
  r.maximum = ParseDecimal(info->maximum);
  r.minimum_text = info->minimum;
  r.read_only = info->read_only == 1;
  return r;
}

int NumberValue(std::u16string_view text) { return ParseDecimal(text); }

std::u16string NumberText(UIContext* c, int control_id) { return EditStateText(c, control_id); }

bool SetNumberState(UIContext* c, int control_id, std::u16string_view text, bool run_rules) {
  CMediator* m = MediatorOf(c);
  const std::u16string id = DecimalText(control_id);
  CObserver* o = m ? m->FindObserver(id) : nullptr;
  CState* s = o ? m->GetState(id) : nullptr;
  if (!s) return false;
  // SetEditStateText shows and stores the text as well as running the rules, so this path ends
  // here.
  if (run_rules) {
    SetEditStateText(c, control_id, text);
    return true;
  }
  // The first character of a state is its enable flag: "D100" given the text "85" becomes "D85". A
  // state that is still empty counts as enabled.
  const std::u16string flag = s->Value().empty() ? u"E" : s->Value().substr(0, 1);
  s->SetValue(flag + std::u16string(text));
  o->Update(s, 0);
  m->GetStateStore().StoreObserverState(*o);
  return true;
}

bool HasBasicHandler(UIContext* c) { return BasicHandler(c) != nullptr; }

int BasicCheck(UIContext* c, int control_id) {
  CInterfaceHandler* h = BasicHandler(c);
  return h ? h->GetCheck(control_id) : 0;
}

int ComboValue(UIContext* c, int control_id) {
  CInterfaceHandler* h = BasicHandler(c);
  return h ? h->GetComboValue(control_id) : 0;
}

std::u16string FitToPageScale(UIContext* c) {
  auto* h = dynamic_cast<CBasicInterfaceHandler*>(BasicHandler(c));
  return h ? h->GetFitToPageScale() : std::u16string();
}

// Only the stored state changes; the combo's window is left to the caller.
void SelectFirstPaperSource(UIContext* c) {
  CMediator* m = MediatorOf(c);
  CState* s = m ? m->GetStateStore().GetState(DecimalText(kPaperSource)) : nullptr;
  if (!s) return;
  std::u16string value = s->Value();
  // Index 0 is the enable flag, so the items begin at 1. "E1021" first becomes "E1011", then the
  // first item is marked: "E2011". Items at '0' after the first stay as they are.
  for (std::size_t i = 1; i < value.size(); ++i)
    if (value[i] == u'2') value[i] = u'1';
  if (value.size() > 1) value[1] = u'2';
  s->SetValue(value);
}

}  // namespace basic_tab
