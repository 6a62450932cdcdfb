// Special dependencies: decision trees kept in the model under a name, asked by the rule
// engine for a result cell "SP:" and that name.
#pragma once

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "prnengine/state.h"

class CMediator;

class CSpecialDependency : public CObject {
 public:
  virtual void SetName(std::u16string_view name) = 0;
  virtual std::u16string GetName() const = 0;
  // The result state (owned by the tree, not to be changed), or null for no result.
  virtual const CState* Evaluate() const = 0;
  virtual void CopyGroupsTo(CSpecialDependency& other) const = 0;
  void SetMediator(CMediator* mediator) { mediator_ = mediator; }
  CMediator* GetMediator() const { return mediator_; }

 protected:
  CMediator* mediator_ = nullptr;
};

// Walk: the key control's value picks a group; the states of the further controls lead down
// the group's tree to a node whose single child is the result.
class CStapleAndHolePunchDependency : public CSpecialDependency {
  ENGINE_DECLARE_SERIAL(CStapleAndHolePunchDependency)
  void SetName(std::u16string_view name) override { name_ = name; }
  std::u16string GetName() const override { return name_; }
  const CState* Evaluate() const override;
  void CopyGroupsTo(CSpecialDependency& other) const override;
  void Serialize(CArchive& ar) override;
  // First group that lists the value, or null.
  CControlIDGroupState* FindGroup(std::u16string_view value) const;

  std::vector<ModelPtr<CControlIDGroupState>>& Groups() { return groups_; }
  std::vector<std::u16string>& ControlIds() { return control_ids_; }

 private:
  std::vector<ModelPtr<CControlIDGroupState>> groups_;  // entries may be null; as children of states
  std::u16string name_;
  std::vector<std::u16string> control_ids_;
};
