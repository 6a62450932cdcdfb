// What the ticket and capabilities writers of the pages share: the two keyword prefixes,
// decimal texts, appends that skip missing nodes, the display-name property and the limits of
// an edit box's model description.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "prnengine/mediator.h"
#include "prnengine/table.h"
#include "prnhandlers/print_schema.h"

namespace ticket_detail {

inline constexpr char16_t kPsk[] = u"psk:";
inline constexpr char16_t kVrel[] = u"vrel:";

inline std::u16string Dec(long long n) {
  const std::string s = std::to_string(n);
  return std::u16string(s.begin(), s.end());
}

inline void Append(plat::xml::Node parent, const plat::xml::Node& child) {
  if (parent && child) parent.appendChild(child);
}

// A double of the device mode as a whole number of 32 bits, truncated toward zero; values a
// device mode from a ticket may hold outside that range are clamped (NaN gives 0).
inline std::int32_t TruncatedInt(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

inline std::int16_t Clamped16(long long v) {
  if (v > 32767) return 32767;
  if (v < -32768) return -32768;
  return static_cast<std::int16_t>(v);
}

inline std::int32_t Clamped32(long long v) {
  if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (v < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

// psk:DisplayName holding `text` appended to `element` (the prefix is "psk:" afterwards).
inline void AddDisplayName(CPSHandler& h, plat::xml::Node element, std::u16string_view text) {
  h.SetKp(kPsk);
  plat::xml::Node p;
  if (SUCCEEDED(h.CreatePropertyWithValue(u"DisplayName", u"string", text, &p))) Append(element, p);
}

// The model description of a control that has an observer, else null.
inline CPalControlInfo* ControlDescription(CMediator* m, int control_id) {
  if (!m || !m->FindObserver(DecimalText(control_id)) || !m->GetDataLayer()) return nullptr;
  return m->GetDataLayer()->GetControlInfo(DecimalText(control_id));
}

struct Limits {
  std::int32_t default_value = 0, minimum = 0, maximum = 0;
};
// An edit box's default (its default state without the enable letter), minimum and maximum;
// zeros without a description.
inline Limits LimitsOf(CMediator* m, int control_id) {
  Limits l;
  if (CPalControlInfo* info = ControlDescription(m, control_id)) {
    const std::u16string_view d = info->default_value;
    l.default_value = LeadingInteger(d.empty() ? d : d.substr(1));
    l.minimum = LeadingInteger(info->minimum);
    l.maximum = LeadingInteger(info->maximum);
  }
  return l;
}

// A copy count from a ticket within the copies box's range (1 to 999 without a usable range).
inline std::int16_t CopiesWithinModel(CMediator* m, int copies_control, std::int32_t copies) {
  Limits l = LimitsOf(m, copies_control);
  if (l.minimum < 1 || l.maximum < l.minimum || l.maximum > 32767) l = {1, 1, 999};
  return static_cast<std::int16_t>(std::clamp(copies, l.minimum, l.maximum));
}

// Whether `value` is the value of one of the control's items in the model.
inline bool IsItemValueOf(CMediator* m, int control_id, std::int32_t value) {
  CPalControlInfo* info = ControlDescription(m, control_id);
  if (!info) return false;
  for (const CPalControlValues& item : info->values)
    if (LeadingInteger(item.value) == value) return true;
  return false;
}

// A two-sided media option name: the part before "Front" (else "Back") and the face.
struct MediaName {
  std::u16string option;
  std::u16string face;  // "FrontFace", "BackFace" or empty
};
inline MediaName SplitMediaFace(const std::u16string& name) {
  if (const std::size_t at = name.find(u"Front"); at != std::u16string::npos) return {name.substr(0, at), u"FrontFace"};
  if (const std::size_t at = name.find(u"Back"); at != std::u16string::npos) return {name.substr(0, at), u"BackFace"};
  return {name, {}};
}

}  // namespace ticket_detail
