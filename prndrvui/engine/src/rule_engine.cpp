/*
 * Works out a control's new state from its decision table: the table is copied, its rows are
 * filtered by the states of the condition columns, and the one surviving row gives the result in
 * its last cell. EvaluateClients does this for the list given to SetClients and writes to the
 * state store, while EvaluateControl returns one result unstored. CStateStore sets originating_id
 * and trigger_id first and reads previous_states afterwards.
 */
#include "prnengine/rule_engine.h"

#include "prnengine/dependency.h"
#include "prnengine/mediator.h"

CRuleEngine::CRuleEngine(CMediator* mediator) : mediator_(mediator) { working_table.SetMediator(mediator); }

CRuleEngine::~CRuleEngine() { Reset(); }

void CRuleEngine::Reset() {
  previous_states.clear();
  clients.clear();
}

void CRuleEngine::SetClients(const std::vector<std::u16string>& list) {
  Reset();
  clients = list;
}

// An entry "101:205" means control 205, but only while 101 is the originating control; otherwise
// the id is cleared and the call fails.
bool CRuleEngine::ResolveClientId(std::u16string& id) const {
  if (id.find(u':') == std::u16string::npos) return true;
  std::vector<std::u16string> pieces;
  SplitString(id, u":", pieces);
  if (pieces.size() == 2 && !pieces[0].empty() && pieces[0] == originating_id && !pieces[1].empty()) {
    id = pieces[1];
    return true;
  }
  id.clear();
  return false;
}

void CRuleEngine::PrepareClient(const std::u16string& listed) {
  std::u16string id = listed;
  ResolveClientId(id);
  current_client_id = id;
  condition_states.clear();
  working_table.Clear();
  CPalDataLayer* layer = mediator_ ? mediator_->GetDataLayer() : nullptr;
  CTable* table = layer ? layer->GetControlTable(current_client_id) : nullptr;
  if (table) {
    working_table.CopyFrom(*table);
  } else {
    working_table.SetId(kTableNullId);
  }
}

void CRuleEngine::FilterByConditions() {
  const auto& cols = working_table.Columns();
  for (std::size_t i = 0; i + 1 < cols.size(); ++i)
    StateMapSet(condition_states, cols[i], mediator_ ? mediator_->GetStateStore().GetState(cols[i]) : nullptr);
  working_table.FilterByStates(condition_states);
}

std::unique_ptr<CState> CRuleEngine::SelectResult(const std::u16string& listed) {
  auto& rows = working_table.Rows();
  if (rows.empty()) return nullptr;
  // `rows` refers to the live table, so it shrinks with these calls. If several results remain,
  // null makes the caller keep the state.
  if (rows.size() > 1) {
    working_table.FilterDontCare(condition_states, trigger_id);
    working_table.CollapseSameResult();
    if (rows.size() != 1) return nullptr;
  }
  std::u16string id = listed;
  if (!ResolveClientId(id)) return nullptr;
  std::size_t last = working_table.Columns().empty() ? 0 : working_table.Columns().size() - 1;
  const auto& cells = rows[0]->Cells();
  if (working_table.Columns().empty() || last >= cells.size() || !cells[last]) return nullptr;
  return cells[last]->Clone();
}

std::unique_ptr<CState> CRuleEngine::Evaluate(const std::u16string& listed) {
  PrepareClient(listed);
  FilterByConditions();
  return SelectResult(listed);
}

// "SP:name" is replaced by the value the named dependency yields. On failure kNoActionText goes
// in, which CStateStore later swaps for the earlier text.
bool CRuleEngine::ResolveSpecial(CState& r) {
  std::vector<std::u16string> pieces;
  SplitString(r.Value(), u":", pieces);
  CPalDataLayer* layer = mediator_ ? mediator_->GetDataLayer() : nullptr;
  CSpecialDependency* dep = (layer && pieces.size() >= 2) ? layer->FindDependency(pieces[1]) : nullptr;
  const CState* s = dep ? dep->Evaluate() : nullptr;
  if (!s) {
    r.SetValue(kNoActionText);
    return false;
  }
  r.SetValue(s->Value());
  return true;
}

// Clients are written in list order, so a later one is judged by values an earlier one has just
// received.
void CRuleEngine::EvaluateClients() {
  for (const std::u16string& listed : clients) {
    std::unique_ptr<CState> r = Evaluate(listed);
    CState* cur = mediator_ ? mediator_->GetStateStore().GetState(current_client_id) : nullptr;
    if (cur) previous_states[current_client_id] = cur->Clone();
    if (!r) continue;
    bool edit = r->GetClassName() == u"CEditState";
    // The rule decides the letter and the text behind it is carried over: "E75" under a rule "D"
    // becomes "D75".
    std::u16string tail;
    if (edit && cur && !cur->Value().empty()) tail = cur->Value().substr(1);
    if (r->Value().find(u"SP:") != std::u16string::npos) {
      if (ResolveSpecial(*r) && cur) r->SelectIfUnselected(*cur);
    } else if (cur) {
      r->SelectIfUnselected(*cur);
    }
    if (edit) r->SetValue(r->Value() + tail);
    std::u16string v = r->Value();
    // A combo left with a single item marked 0, as in "E0", takes the model's default text
    // instead.
    if (dynamic_cast<CComboState*>(r.get()) && v.size() == 2 && v[1] == u'0') {
      if (CPalControlInfo* info = mediator_->GetDataLayer()->GetControlInfo(current_client_id)) v = info->default_value;
    }
    if (cur) cur->SetValue(v);
  }
}

std::unique_ptr<CState> CRuleEngine::EvaluateControl(const std::u16string& id, int force) {
  // For these two ids a selection made by the rule stands even on a forced call.
  if (id == u"19825" || id == u"19826") force = 0;
  std::unique_ptr<CState> r = Evaluate(id);
  if (!r) return nullptr;
  CState* cur = mediator_ ? mediator_->GetStateStore().GetState(current_client_id) : nullptr;
  bool edit = r->GetClassName() == u"CEditState";
  std::u16string tail;
  if (edit && cur && !cur->Value().empty()) tail = cur->Value().substr(1);
  bool merge = true;
  if (r->Value().find(u"SP:") != std::u16string::npos) merge = ResolveSpecial(*r);
  if (merge && cur) {
    // Rule "E211" with current "E121": forced gives "E121", otherwise the rule's own selection
    // keeps "E211".
    if (force == 1) r->Select(*cur);
    else r->SelectIfUnselected(*cur);
  }
  if (edit) r->SetValue(r->Value() + tail);
  return r;
}

// Deep copies, because a nested pass calls SetClients on this same engine and that empties
// previous_states.
void CRuleEngine::CopyPreviousStates(std::map<std::u16string, std::unique_ptr<CState>>& target) const {
  for (const auto& [id, s] : previous_states) target[id] = s ? s->Clone() : nullptr;
}
