// Evaluates the decision tables of client controls against the current states.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "prnengine/table.h"

class CMediator;

class CRuleEngine {
 public:
  explicit CRuleEngine(CMediator* mediator);
  ~CRuleEngine();

  void Reset();
  void SetClients(const std::vector<std::u16string>& clients);
  // Evaluates every client in order and writes the results into the stored states.
  void EvaluateClients();
  // The result for one control (owned by the caller), or null; writes nothing.
  std::unique_ptr<CState> EvaluateControl(const std::u16string& id, int force);
  // "A:B" applies (as B) only while A started the pass; other ids stay as they are.
  bool ResolveClientId(std::u16string& id) const;
  void CopyPreviousStates(std::map<std::u16string, std::unique_ptr<CState>>& target) const;
  void PrepareClient(const std::u16string& id);
  void FilterByConditions();
  std::unique_ptr<CState> SelectResult(const std::u16string& listed_id);

  std::u16string current_client_id;
  std::u16string originating_id;
  std::u16string trigger_id;
  std::vector<std::u16string> clients;
  CTable working_table;
  StateMap condition_states;
  std::map<std::u16string, std::unique_ptr<CState>> previous_states;

 private:
  std::unique_ptr<CState> Evaluate(const std::u16string& listed_id);
  // Resolves an "SP:" result; false when it gave no state (the text is then the no-action mark).
  bool ResolveSpecial(CState& r);
  CMediator* mediator_;
};
