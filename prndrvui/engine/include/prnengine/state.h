// Control states: a state text ("E"/"D" enable flag, then the kind's characters) with owned
// child states. The same class is a control's current state and a decision-table cell read as
// a pattern or a result. Each control kind has its own matching and merge rules.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "prnengine/archive.h"

// Reserved state texts.
inline constexpr char16_t kNoActionText[] = u"____NO_ACTION____";
inline constexpr char16_t kGroupStateText[] = u"____CONTROLID_GROUP_STATE____";
inline constexpr char16_t kNoDepSetText[] = u"____NO_DEP_SET____";

class CState : public CObject {
 public:
  CState() = default;
  CState(const CState&) = delete;
  CState& operator=(const CState&) = delete;
  ~CState() override;

  std::u16string GetValue() const { return value_; }
  const std::u16string& Value() const { return value_; }
  void SetValue(std::u16string_view value) { value_ = value; }
  void AppendClone(const CState& state);
  // First child that, read as the pattern, matches `state`; null when none.
  CState* FindMatchingChild(const CState& state) const;
  // The child when there is exactly one, else null.
  CState* GetSingleChild() const;
  void DeleteChildren();
  const std::vector<ModelPtr<CState>>& Children() const { return children_; }

  // Appends a copy of each child to the target's children. The copy is a tree even when the
  // model is not: a child that is the state itself or one of the states being copied above
  // it is copied as an empty entry, and nothing deeper than CArchive::kMaxDepth levels is
  // copied.
  virtual void CopyChildrenTo(CState& target) const;
  virtual CState& CopyFrom(const CState& other);
  // Called on the pattern with the actual text.
  virtual bool Matches(std::u16string_view actual) const;
  bool Matches(const CState& other) const { return Matches(std::u16string_view(other.value_)); }
  bool DiffersFrom(const CState& other) const { return !Matches(std::u16string_view(other.value_)); }
  // Merges of a result with a reference (usually the control's current state).
  virtual void SelectIfUnselected(std::u16string_view reference);
  void SelectIfUnselected(const CState& other) { SelectIfUnselected(std::u16string_view(other.value_)); }
  virtual void Select(std::u16string_view reference);
  void Select(const CState& other) { Select(std::u16string_view(other.value_)); }
  virtual std::unique_ptr<CState> Clone() const = 0;
  virtual std::u16string GetClassName() const = 0;

  void Serialize(CArchive& ar) override;

  // Base rules, shared by the kinds that use them.
  static bool BaseMatches(std::u16string_view pattern, std::u16string_view actual);
  static void BaseSelect(std::u16string& text, std::u16string_view reference);

 protected:
  std::u16string value_;
  // Entries may be null (as an archive gave them); read from an archive, they are borrowed
  // from its object store and may be shared with other owners.
  std::vector<ModelPtr<CState>> children_;
};

#define ENGINE_STATE_KIND(cls)                    \
  ENGINE_DECLARE_SERIAL(cls)                      \
  using CState::Matches;                          \
  using CState::Select;                           \
  using CState::SelectIfUnselected;               \
  std::unique_ptr<CState> Clone() const override; \
  std::u16string GetClassName() const override { return u"" #cls; }

// Combo box ("CMB", "MCMB"): item rule, star rule.
class CComboState : public CState {
  ENGINE_STATE_KIND(CComboState)
  bool Matches(std::u16string_view actual) const override;
  void SelectIfUnselected(std::u16string_view reference) override;
  void Select(std::u16string_view reference) override;
};

// List box ("LST"): item rule, base merges.
class CListState : public CState {
  ENGINE_STATE_KIND(CListState)
  bool Matches(std::u16string_view actual) const override;
};

// Run-time combo box ("DCMB"): items, then "C", or "S" and the index of a run-time entry.
class CDynamicComboState : public CState {
  ENGINE_STATE_KIND(CDynamicComboState)
  bool Matches(std::u16string_view actual) const override;
  void SelectIfUnselected(std::u16string_view reference) override;
  void Select(std::u16string_view reference) override;
};

// Check box ("CHK"): mark rule and mark merge.
class CCheckState : public CState {
  ENGINE_STATE_KIND(CCheckState)
  bool Matches(std::u16string_view actual) const override;
  void SelectIfUnselected(std::u16string_view reference) override;
  void Select(std::u16string_view reference) override;
};

// Radio button ("RDB"): mark rule without the length test, mark merge.
class CRadioState : public CState {
  ENGINE_STATE_KIND(CRadioState)
  bool Matches(std::u16string_view actual) const override;
  void SelectIfUnselected(std::u16string_view reference) override;
  void Select(std::u16string_view reference) override;
};

// Edit box ("EDT"): text conditions; merges change nothing.
class CEditState : public CState {
  ENGINE_STATE_KIND(CEditState)
  bool Matches(std::u16string_view actual) const override;
  void SelectIfUnselected(std::u16string_view) override {}
  void Select(std::u16string_view) override {}
};

// Calculated-number edit box ("CEDT"): as the edit box.
class CCalcEditState : public CState {
  ENGINE_STATE_KIND(CCalcEditState)
  bool Matches(std::u16string_view actual) const override;
  void SelectIfUnselected(std::u16string_view) override {}
  void Select(std::u16string_view) override {}
};

class CCommandButtonState : public CState {  // "BUT", "MBUT"
  ENGINE_STATE_KIND(CCommandButtonState)
};
class CScrollbarState : public CState {  // "SCRBAR"
  ENGINE_STATE_KIND(CScrollbarState)
};
class CSliderBarState : public CState {  // "SLBAR"
  ENGINE_STATE_KIND(CSliderBarState)
};
class CSpinControlState : public CState {  // archive only
  ENGINE_STATE_KIND(CSpinControlState)
};

// Static text (every other type code): exact text equality.
class CStaticState : public CState {
  ENGINE_STATE_KIND(CStaticState)
  bool Matches(std::u16string_view actual) const override { return value_ == actual; }
};

// Bitmap (archive only): both merges act as Select.
class CBitMapState : public CState {
  ENGINE_STATE_KIND(CBitMapState)
  void SelectIfUnselected(std::u16string_view reference) override { CState::Select(reference); }
};

// Group node of a special dependency: the key values that select it; its children are the
// first level of the dependency's tree.
class CControlIDGroupState : public CState {
  ENGINE_STATE_KIND(CControlIDGroupState)
  CControlIDGroupState();
  bool Matches(std::u16string_view actual) const override { return value_ == actual; }
  void SelectIfUnselected(std::u16string_view) override {}
  void Select(std::u16string_view) override {}
  void Serialize(CArchive& ar) override;
  // The value itself when it is one of the value ids, else "____NO_DEP_SET____".
  std::u16string LookupValue(std::u16string_view value) const;
  void SetDependencyText(std::u16string_view text) { dependency_text_ = text; }
  const std::u16string& DependencyText() const { return dependency_text_; }
  std::vector<std::u16string>& ValueIds() { return value_ids_; }
  const std::vector<std::u16string>& ValueIds() const { return value_ids_; }

 private:
  std::vector<std::u16string> value_ids_;
  std::u16string dependency_text_;
};

// A new state of the kind of a control type code (exact, case-sensitive); any other code,
// the empty one included, gives a static state. The text is empty.
std::unique_ptr<CState> CreateStateForType(std::u16string_view type_code);

// 32-bit decimal number as the model reads it: leading white space, an optional sign, then
// digits up to the first other character; no digits give 0; out-of-range values saturate.
int ParseDecimal(std::u16string_view text);
