/*
 * Looks up a state in a stored tree, using the current states of several controls as the path. The
 * first control's value picks a group, and the following controls' states each pick a child. The
 * answer is the single child of the node reached. The mediator must be set first, since the states
 * come from its store.
 */
#include "prnengine/dependency.h"

#include "prnengine/mediator.h"

ENGINE_IMPLEMENT_SERIAL(CStapleAndHolePunchDependency)

void CStapleAndHolePunchDependency::Serialize(CArchive& ar) {
  name_ = ar.ReadString();
  std::uint64_t n = ar.ReadCount();
  ar.CheckCount(n, 2);
  for (std::uint64_t i = 0; i < n; ++i) groups_.push_back(ar.ReadShared<CControlIDGroupState>());
  control_ids_ = ar.ReadStringArray();
}

// Appends deep copies, keeping null entries, to groups the target already has.
void CStapleAndHolePunchDependency::CopyGroupsTo(CSpecialDependency& other) const {
  auto* target = dynamic_cast<CStapleAndHolePunchDependency*>(&other);
  if (!target) return;
  for (const auto& g : groups_) {
    std::unique_ptr<CControlIDGroupState> copy;
    if (g) copy.reset(static_cast<CControlIDGroupState*>(g->Clone().release()));
    target->groups_.push_back(std::move(copy));
  }
}

CControlIDGroupState* CStapleAndHolePunchDependency::FindGroup(std::u16string_view value) const {
  for (const auto& g : groups_)
    if (g && g->LookupValue(value) != kNoDepSetText) return g.get();
  return nullptr;
}

const CState* CStapleAndHolePunchDependency::Evaluate() const {
  const auto& ids = control_ids_;
  if (ids.empty() || !mediator_) return nullptr;
  CStateStore& store = mediator_->GetStateStore();
  std::u16string key = store.GetControlValue(ids[0]);
  if (key.empty()) return nullptr;
  const CControlIDGroupState* group = FindGroup(key);
  if (!group || ids.size() < 2) return nullptr;
  const CState* node = nullptr;
  if (const CState* s = store.GetState(ids[1])) {
    node = group->FindMatchingChild(*s);
    if (!node) return nullptr;
  }
  // Stops before the last id, so with four ids only ids[2] is read here. Controls without a state
  // are skipped, but a state found after ids[1] had none ends the search.
  for (std::size_t i = 2; i + 1 < ids.size(); ++i) {
    const CState* s = store.GetState(ids[i]);
    if (!s) continue;
    if (!node) return nullptr;
    node = node->FindMatchingChild(*s);
    if (!node) return nullptr;
  }
  return node ? node->GetSingleChild() : nullptr;
}
