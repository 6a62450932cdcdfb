/*
 * Keeps the current state and value of controls by id and spreads a change through the rules.
 * ApplyRules starts a run for the changed control: RulePass has the rule engine rewrite its
 * clients' states, shows them through their observers, and goes on depth-first from the clients
 * that changed. originating_id_ and visited_ belong to the run, so they are set up before its
 * outermost pass. PropagateChange and AdjustState apply rules without updating observers.
 */
#include "prnengine/state_store.h"

#include <algorithm>

#include "prnengine/mediator.h"

namespace {
// Set while a rule pass runs on behalf of a dependent control. One per thread, so that two
// mediators on two threads do not disturb each other's passes.
thread_local int g_nested_pass = 0;
}  // namespace

CStateStore::~CStateStore() { states_.clear(); }

// The pointer is the store's own and dies when SetState or TakeState replaces the entry. Null
// means no entry or an empty one.
CState* CStateStore::GetState(const std::u16string& id) const {
  auto it = states_.find(id);
  return it == states_.end() ? nullptr : it->second.get();
}

void CStateStore::SetState(const std::u16string& id, const CState* state) {
  // Copied first, since the caller may pass the very state that the assignment destroys, as
  // RestoreDefaults does.
  std::unique_ptr<CState> copy = state ? state->Clone() : nullptr;
  states_[id] = std::move(copy);
}

// Ids mostly arrive in ascending order (a model lists its controls so): an id above the last one
// goes in at the end without a search.
void CStateStore::TakeState(const std::u16string& id, std::unique_ptr<CState> state) {
  if (states_.empty() || states_.rbegin()->first < id) {
    states_.emplace_hint(states_.end(), id, std::move(state));
    return;
  }
  states_[id] = std::move(state);
}

// When the id exists, even with a null state, false is returned and the caller still owns `state`.
bool CStateStore::TakeStateIfAbsent(const std::u16string& id, std::unique_ptr<CState>& state) {
  if (states_.empty() || states_.rbegin()->first < id) {
    states_.emplace_hint(states_.end(), id, std::move(state));
    return true;
  }
  auto [it, inserted] = states_.try_emplace(id);
  if (inserted) it->second = std::move(state);
  return inserted;
}

// An entry in values_ wins. Otherwise the 2 in the state text leads to the item, one place further
// on because of the leading letter: "E121" gives values[1].
std::u16string CStateStore::GetControlValue(const std::u16string& id) const {
  auto v = values_.find(id);
  if (v != values_.end()) return v->second;
  const CState* s = GetState(id);
  CPalDataLayer* layer = mediator_ ? mediator_->GetDataLayer() : nullptr;
  const CPalControlInfo* info = layer ? layer->GetControlInfo(id) : nullptr;
  if (!s || !info) return {};
  const std::u16string& t = s->Value();
  for (std::size_t i = 0; i < info->values.size() && i + 1 < t.size(); ++i)
    if (t[i + 1] == u'2') return info->values[i].value;
  return {};
}

int CStateStore::StoreObserverState(CObserver& observer) {
  CState* built = observer.CreateStateFromControl();
  std::u16string value = observer.GetControlValue();
  std::u16string id = observer.GetId();
  CState* stored = GetState(id);
  // Compared before SetState below, which destroys `stored`. A missing state on either side counts
  // as a change.
  int changed = (stored && built && stored->Matches(*built)) ? 0 : 1;
  SetControlValue(id, value);
  SetState(id, built);
  return changed;
}

void CStateStore::ApplyRules(CObserver& observer, int refresh) {
  std::u16string id = observer.GetId();
  originating_id_ = id;
  CRuleEngine* engine = mediator_->GetRuleEngine();
  engine->originating_id = id;
  visited_.clear();
  RulePass(id, &observer, refresh, 0);
  visited_.clear();
  engine->originating_id.clear();
  engine->trigger_id.clear();
}

void CStateStore::ApplyRulesFor(const std::u16string& id, int refresh) {
  if (CObserver* o = mediator_->FindObserver(id)) return ApplyRules(*o, refresh);
  originating_id_ = id;
  CRuleEngine* engine = mediator_->GetRuleEngine();
  engine->originating_id = id;
  visited_.clear();
  RulePass(id, nullptr, refresh, 0);
  visited_.clear();
  engine->originating_id.clear();
  engine->trigger_id.clear();
}

void CStateStore::RulePass(const std::u16string& id, CObserver* observer, int refresh, int depth) {
  CRuleEngine* engine = mediator_->GetRuleEngine();
  CPalDataLayer* layer = mediator_->GetDataLayer();
  engine->trigger_id = id;
  visited_.push_back(id);
  std::vector<std::u16string> clients, triggers;
  const CPalControlInfo* info = layer->GetControlInfo(id);
  if (info) {
    info->GetClients(clients);
    info->GetTriggers(triggers);
  }
  // The originator is dropped from the clients of a nested control that has triggers, so that this
  // pass does not overwrite the control the change came from.
  if (g_nested_pass && !triggers.empty()) {
    auto it = std::remove(clients.begin(), clients.end(), originating_id_);
    if (it != clients.end()) {
      clients.erase(it, clients.end());
      g_nested_pass = 0;
    }
  }
  engine->SetClients(clients);
  engine->EvaluateClients();
  // Copied out because the recursion below reuses the engine and clears its list.
  std::map<std::u16string, std::unique_ptr<CState>> previous;
  engine->CopyPreviousStates(previous);
  for (const std::u16string& listed : clients) {
    // The starting control skips clients that a nested pass has already visited in this run.
    if (id == originating_id_ && std::find(visited_.begin(), visited_.end(), listed) != visited_.end()) continue;
    std::u16string client = listed;
    if (!engine->ResolveClientId(client)) continue;
    CState* stored = GetState(client);
    auto prev = previous.find(client);
    if (!stored || prev == previous.end() || !prev->second) continue;
    if (stored->Value() == kNoActionText) {
      // No action for this client: it keeps the text it had before the pass.
      stored->SetValue(prev->second->Value());
      continue;
    }
    CObserver* client_observer = mediator_->FindObserver(client);
    if (stored->DiffersFrom(*prev->second)) {
      if (client_observer) client_observer->Update(stored, 0);
      // Set anew before each descent, since the nested pass clears it at its end.
      g_nested_pass = 1;
      // Past the depth bound the state is pushed but its dependents are not visited again.
      if (depth + 1 < kMaxPassDepth) RulePass(client, client_observer, 0, depth + 1);
    } else {
      g_nested_pass = 1;
      if (client_observer) client_observer->Update(stored, 0);
    }
  }
  // Nested passes get refresh 0, so the preview is notified at most once, after the outermost
  // pass.
  if (refresh) mediator_->NotifyPreview(observer);
  g_nested_pass = 0;
}

// One level deep: the clients get new states, but their own clients are not followed.
void CStateStore::PropagateChange(const std::u16string& id) {
  CRuleEngine* engine = mediator_->GetRuleEngine();
  std::vector<std::u16string> clients;
  if (const CPalControlInfo* info = mediator_->GetDataLayer()->GetControlInfo(id)) info->GetClients(clients);
  engine->SetClients(clients);
  engine->EvaluateClients();
  RestoreNoActionClients();
}

void CStateStore::RestoreNoActionClients() {
  for (const auto& [id, prev] : mediator_->GetRuleEngine()->previous_states) {
    CState* stored = GetState(id);
    if (stored && prev && stored->Value() == kNoActionText) stored->SetValue(prev->Value());
  }
}

// The order of controls matters, as later ones are judged by states written for earlier ones.
void CStateStore::PropagateTab(int tab_number) {
  CPalGUITabInfo* tab = mediator_->GetDataLayer()->GetTabInfo(DecimalText(tab_number));
  if (!tab) return;
  for (auto& c : tab->controls) PropagateChange(c->id);
}

// Without a result the stored state stays. Otherwise the entry is replaced, so pointers from an
// earlier GetState for this id are dead.
void CStateStore::AdjustState(const std::u16string& id, int force) {
  std::unique_ptr<CState> r = mediator_->GetRuleEngine()->EvaluateControl(id, force);
  if (r) SetState(id, r.get());
}

void CStateStore::SaveTabStates(const std::u16string& tab_id,
                                std::map<std::u16string, std::unique_ptr<CState>>& map) const {
  CPalGUITabInfo* tab = mediator_->GetDataLayer()->GetTabInfo(tab_id);
  if (!tab) return;
  for (auto& c : tab->controls) {
    const CState* s = GetState(c->id);
    map[c->id] = s ? s->Clone() : nullptr;
  }
}

// Null entries are written back as null, and the map ends empty, so one save serves one restore.
void CStateStore::RestoreStates(std::map<std::u16string, std::unique_ptr<CState>>& map) {
  for (auto& [id, s] : map) SetState(id, s.get());
  map.clear();
}
