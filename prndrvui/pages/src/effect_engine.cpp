// The Effect tab's calls into the settings engine: the watermark choice, and control states
// set, shown and followed by their rules.
#include "effect_engine.h"

#include <memory>

#include "prndriver/uicontext.h"
#include "prnengine/mediator.h"
#include "prnengine/table.h"

namespace {

constexpr int kEffectPanelPage = 158, kWatermarkCombo = 18089;

}  // namespace

namespace prneffect {

int WatermarkComboValue(UIContext* c) {
  CInterfaceHandler* h = c && c->Mediator ? c->Mediator->GetInterfaceHandler(kEffectPanelPage) : nullptr;
  return h ? h->GetDynamicComboValue(kWatermarkCombo) : 0;
}

// Changes the stored state itself and runs no rules, so controls that depend on this one do not
// follow. Without an observer the state still changes.
void PushControlState(UIContext* c, int control_id, std::u16string_view text) {
  if (!c || !c->Mediator) return;
  CState* s = c->Mediator->GetState(DecimalText(control_id));
  if (!s) return;
  s->SetValue(std::u16string(text));
  if (CObserver* o = c->Mediator->FindObserver(DecimalText(control_id))) o->Update(s, 0);
}

// Needs both an observer and a stored state; if either is absent, nothing changes.
void SetControlState(UIContext* c, int control_id, std::u16string_view text) {
  if (!c || !c->Mediator) return;
  const std::u16string id = DecimalText(control_id);
  CObserver* o = c->Mediator->FindObserver(id);
  CState* stored = c->Mediator->GetState(id);
  if (!o || !stored) return;
  // The change is made on a copy, so the store keeps its old state until SetState hands over the
  // new one.
  std::unique_ptr<CState> s = stored->Clone();
  s->SetValue(std::u16string(text));
  o->Update(s.get(), 0);
  CStateStore& store = c->Mediator->GetStateStore();
  store.SetState(id, s.get());
  // Runs last, so the rules work on the state just stored.
  store.ApplyRules(*o, 1);
}

// Also null when the observer still holds a handle whose window is gone.
HWND ObservedWindow(UIContext* c, int control_id) {
  CObserver* o = c && c->Mediator ? c->Mediator->FindObserver(DecimalText(control_id)) : nullptr;
  return o && IsLiveWindow(o->control_window) ? o->control_window : nullptr;
}

}  // namespace prneffect
