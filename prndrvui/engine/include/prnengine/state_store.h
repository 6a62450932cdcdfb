// The state of every control, the value texts the observers reported, and the rule pass that
// spreads a change through the decision tables to the dependent controls.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "prnengine/state.h"

class CMediator;
class CObserver;

class CStateStore {
 public:
  // Bound on the nesting of rule passes: tables whose results never settle stop here.
  static constexpr int kMaxPassDepth = 32;

  CStateStore() = default;
  ~CStateStore();
  CStateStore(const CStateStore&) = delete;
  CStateStore& operator=(const CStateStore&) = delete;

  void SetMediator(CMediator* mediator) { mediator_ = mediator; }
  CState* GetState(const std::u16string& id) const;
  // Stores a copy (null: deletes the stored state and keeps the id with no state).
  void SetState(const std::u16string& id, const CState* state);
  // Stores the state itself.
  void TakeState(const std::u16string& id, std::unique_ptr<CState> state);
  // Stores the state itself unless the id has a state already: false then, and nothing changes.
  bool TakeStateIfAbsent(const std::u16string& id, std::unique_ptr<CState>& state);
  void SetControlValue(const std::u16string& id, const std::u16string& text) { values_[id] = text; }
  void ClearControlValues() { values_.clear(); }
  // The stored value text, else the model value of the item the state selects, else empty.
  std::u16string GetControlValue(const std::u16string& id) const;
  int StoreObserverState(CObserver& observer);
  void ApplyRules(CObserver& observer, int refresh);
  // As ApplyRules for a control that has no observer.
  void ApplyRulesFor(const std::u16string& id, int refresh);
  void PropagateChange(const std::u16string& id);
  void PropagateTab(int tab_number);
  void AdjustState(const std::u16string& id, int force);
  // The controls of the tab return to the model's defaults and every other control is
  // re-derived; list controls select again what they showed where the new state offers it.
  void RestoreDefaults(const std::u16string& tab_id);
  void SaveTabStates(const std::u16string& tab_id, std::map<std::u16string, std::unique_ptr<CState>>& map) const;
  void RestoreStates(std::map<std::u16string, std::unique_ptr<CState>>& map);

  const std::map<std::u16string, std::unique_ptr<CState>>& States() const { return states_; }
  const std::u16string& OriginatingId() const { return originating_id_; }
  const std::vector<std::u16string>& Visited() const { return visited_; }
  void Clear() {
    states_.clear();
    values_.clear();
  }
  // After an evaluation outside the rule pass: a client for which the engine found no action
  // gets back the text it had before.
  void RestoreNoActionClients();

 private:
  void RulePass(const std::u16string& id, CObserver* observer, int refresh, int depth);
  std::map<std::u16string, std::unique_ptr<CState>> states_;
  std::map<std::u16string, std::u16string> values_;
  std::u16string originating_id_;
  std::vector<std::u16string> visited_;
  CMediator* mediator_ = nullptr;
};
