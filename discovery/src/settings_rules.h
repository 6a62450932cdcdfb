// The rules of the Discovery Settings dialog that do not depend on its window: the family
// list's folded and unfolded entries per build and caller code, and the checks of its OK in
// their order, each naming its message and the control that gets the focus.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "flavour.h"
#include "search_settings.h"

namespace disc {

// Controls of template 15011 the checks name.
enum SettingsControl : int {
  kIdcOk = 1,
  kIdcIpSearch = 303,
  kIdcIpv4From = 316,
  kIdcIpv6From = 3008,
  kIdcIpv6To = 3009,
};

// The language string of a family's list entry.
int FamilyEntryString(Family f);
// Folded: one entry; unfolded: the code's entries in list order (possibly none).
Family FoldedEntry(Flavour f, std::int32_t code);
std::vector<Family> UnfoldedEntries(Flavour f, std::int32_t code);
// Unfolding hides the IPX box and makes the list 4.5 times as high in these builds.
bool UnfoldingGrowsList(Flavour f);

enum class MessageIcon { Error, Warning, None };
struct SettingsMessage {
  int text;     // language string
  int caption;  // language string
  MessageIcon icon;
  int focus;               // control id
  bool fold_list = false;  // the family list is folded back first
};

// What the dialog offers (from the workstation) and holds when OK is pressed.
struct SettingsForm {
  Workstation offer;
  SearchState state;
  bool range_mode = false;  // "Specify a range" is chosen
};

// The checks before the data exchange (no protocol, no family, no IP kind).
std::optional<SettingsMessage> CheckSettingsChoice(const SettingsForm& form);
// The checks of the data exchange: the ranges. IPv6 texts may change (an all-zero one is
// emptied, the accepted ones get their full lower-case form).
std::optional<SettingsMessage> CheckSettingsRanges(SettingsForm& form);

}  // namespace disc
