// The frame's calls into the settings engine: the preview watcher and the snapshot of a page's
// states.
#include "frame_engine.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "prndriver/uicontext.h"
#include "prnpages/state_snapshot.h"
#include "prnengine/mediator.h"

// Copies a page's control states into a map and puts them back through the engine's state store,
// and passes preview calls on to the mediator. Restore writes the states first, then lets each
// control of the tab propagate its change, and last updates the observers and repaints the
// preview. Save clears the map before filling it, so without a context or mediator the snapshot
// ends up empty. Page numbers go to the engine as decimal text.
struct StateSnapshot::Impl {
  std::map<std::u16string, std::unique_ptr<CState>> states;
};

namespace {

std::u16string PageText(int page_id) {
  const std::string s = std::to_string(page_id);
  return std::u16string(s.begin(), s.end());
}

}  // namespace

StateSnapshot::StateSnapshot() : impl_(std::make_unique<Impl>()) {}
StateSnapshot::~StateSnapshot() = default;

void StateSnapshot::Save(UIContext* c, int page_id) {
  impl_->states.clear();
  if (c && c->Mediator) c->Mediator->GetStateStore().SaveTabStates(PageText(page_id), impl_->states);
}

void StateSnapshot::Restore(UIContext* c, int page_id) {
  if (!c || !c->Mediator) {
    impl_->states.clear();
    return;
  }
  CMediator& m = *c->Mediator;
  CStateStore& store = m.GetStateStore();
  store.RestoreStates(impl_->states);
  CPalGUITabInfo* tab = m.GetDataLayer() ? m.GetDataLayer()->GetTabInfo(PageText(page_id)) : nullptr;
  if (!tab) return;
  // Ids are gathered first and shown in a second pass, so that observers see the states left after
  // all controls of the tab have propagated. An id listed twice is just updated twice.
  std::vector<std::u16string> shown;
  for (auto& control : tab->controls) {
    store.PropagateChange(control->id);
    shown.push_back(control->id);
    std::vector<std::u16string> clients;
    control->GetClients(clients);
    shown.insert(shown.end(), clients.begin(), clients.end());
  }
  // The rules only store what they derive: the restored controls and their dependants show it.
  for (const std::u16string& id : shown)
    if (CState* s = store.GetState(id)) m.UpdateObserver(id, s);
  m.NotifyPreview(nullptr);
}

bool StateSnapshot::Empty() const { return impl_->states.empty(); }

namespace prnframe {

void SetPreviewDialog(UIContext* c, void* pane) {
  if (c && c->Mediator) c->Mediator->SetPreviewDialog(pane);
}

void RefreshPreview(UIContext* c) {
  if (c && c->Mediator) c->Mediator->NotifyPreview(nullptr);
}

}  // namespace prnframe
