// The settings engine's side of the Finishing tab and the Booklet Details dialog.
#include "prnpages/finishing_states.h"

#include "prndriver/devmode.h"
#include "prndriver/uicontext.h"
#include "prnengine/mediator.h"
#include "prnengine/model.h"
#include "prnengine/neighbours.h"
#include "prnengine/state.h"
#include "prnengine/state_store.h"
#include "prnengine/table.h"
#include "prnhandlers/handlers.h"
#include "prnpages/finishing_rules.h"

namespace prnfinishing {

namespace {

constexpr int kPagesText = 18105;

CMediator* MediatorOf(UIContext* c) { return c ? c->Mediator : nullptr; }

}  // namespace

// An empty optional means there is no such state, which differs from a state whose text is empty.
std::optional<std::u16string> StateValue(UIContext* c, int control_id) {
  CMediator* m = MediatorOf(c);
  CState* s = m ? m->GetState(DecimalText(control_id)) : nullptr;
  if (!s) return std::nullopt;
  return s->Value();
}

// The second character holds the tick, after the enabled mark: "E1" is ticked, "E0" and "E" are
// not. The mark itself is not looked at, so "D1" counts as ticked too.
bool IsChecked(UIContext* c, int control_id) {
  const std::optional<std::u16string> v = StateValue(c, control_id);
  return v && v->size() > 1 && (*v)[1] == u'1';
}

bool HasHandler(UIContext* c, int page_id) {
  CMediator* m = MediatorOf(c);
  return m && m->GetInterfaceHandler(page_id);
}

bool HasObserver(UIContext* c, int control_id) {
  CMediator* m = MediatorOf(c);
  return m && m->FindObserver(DecimalText(control_id));
}

std::optional<ControlLimits> LimitsOf(UIContext* c, int control_id) {
  CMediator* m = MediatorOf(c);
  CPalControlInfo* info = m && m->GetDataLayer() ? m->GetDataLayer()->GetControlInfo(DecimalText(control_id)) : nullptr;
  if (!info) return std::nullopt;
  return ControlLimits{info->minimum, info->maximum, info->default_value, info->read_only};
}

// The cast yields null when page 101 has no handler or one of another kind, and then nothing
// happens.
void RefreshBasicScale(UIContext* c) {
  CMediator* m = MediatorOf(c);
  auto* basic = m ? dynamic_cast<CBasicInterfaceHandler*>(m->GetInterfaceHandler(101)) : nullptr;
  if (basic) basic->SetScaleText(basic->GetFitToPageScale());
}

// Brings the Pages text back in line with the insert table: it builds the text, shows it in the
// control, stores the state and then runs the control's rules.
void RebuildInsertPagesText(UIContext* c) {
  CMediator* m = MediatorOf(c);
  if (!m || !c->DriverBlock) return;
  const std::u16string id = DecimalText(kPagesText);
  CObserver* o = m->FindObserver(id);
  if (!o) return;
  // DriverBlock points into the devmode, so stepping back by kDriverBlockOffset gives the start
  // that PrivateDevmode expects.
  const PrivateDevmode block(c->DriverBlock - kDriverBlockOffset);
  const std::u16string text = finishing::PagesTextOfInsertTable(block);
  CState* s = o->CreateStateFromControl();
  if (!s) return;
  const std::u16string old = s->Value();
  // Keeps the enabled mark in front and replaces the rest: "D3" with the new text "3, 7b" becomes
  // "D3, 7b". An empty state is taken as enabled.
  s->SetValue((old.empty() ? std::u16string(u"E") : old.substr(0, 1)) + text);
  o->Update(s, 0);
  CStateStore& store = m->GetStateStore();
  // The store is handed the observer and not the state, so the control has to take the new text
  // first.
  store.StoreObserverState(*o);
  store.ApplyRules(*o, 1);
}

}  // namespace prnfinishing
