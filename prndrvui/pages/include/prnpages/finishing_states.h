// The settings engine's side of the Finishing tab and the Booklet Details dialog, kept out of
// the files that include the class library (their object base and the engine's model classes
// share names). Every function does nothing (or answers empty) without a context or mediator.
#pragma once

#include <optional>
#include <string>

struct UIContext;

namespace prnfinishing {

// The stored state text of a control (enable flag included); none without a state.
std::optional<std::u16string> StateValue(UIContext* context, int control_id);
// True when the radio button's or check box's stored state says checked (its second
// character is '1').
bool IsChecked(UIContext* context, int control_id);
// True when the page's feature handler exists.
bool HasHandler(UIContext* context, int page_id);
// True when the control has an observer.
bool HasObserver(UIContext* context, int control_id);

// What the model data says of a control.
struct ControlLimits {
  std::u16string minimum, maximum, default_value;
  int read_only = 0;
};
std::optional<ControlLimits> LimitsOf(UIContext* context, int control_id);

// The Basic tab's scale follows the fit-to-page scale (the Basic handler, when there is one).
void RefreshBasicScale(UIContext* context);

// The insert table's Pages text replaces the text of 18105's state (its enable flag kept):
// shown, stored and the rules run. The table's sheets printed on both sides become blank ones.
void RebuildInsertPagesText(UIContext* context);

}  // namespace prnfinishing
