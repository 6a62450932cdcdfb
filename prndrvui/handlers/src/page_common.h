// What the page handlers share: the views of the device-mode parts through the context, the
// enable test of a control.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "prndriver/devmode.h"
#include "prndriver/device_info.h"
#include "prndriver/uicontext.h"
#include "prndriver/utilities.h"
#include "prnengine/mediator.h"
#include "prnengine/neighbours.h"
#include "prnengine/table.h"
#include "win/winuser.h"

namespace handler_detail {

// The private part of the context's device mode.
inline PrivateDevmode Private(const UIContext* c) { return PrivateDevmode(c->PrivateDevmode); }

// The driver block as the context addresses it, viewed with the private part's offsets: for
// the factory defaults the block is the defaults' work area, not the device mode's own.
inline PrivateDevmode Block(const UIContext* c) { return PrivateDevmode(c->DriverBlock - kDriverBlockOffset); }

// A context that the device-mode passes can work on.
inline bool HasDevmode(const UIContext* c) { return c && c->PublicDevmode && c->PrivateDevmode && c->DriverBlock; }

// The paper of the default resolution's table, or null.
inline CPaperDimensionInfo* FindPaper(CMediator* m, int id) {
  CPaperSizeHandler* table = m && m->GetDataLayer() ? m->GetDataLayer()->GetPaperSizeHandler(u"") : nullptr;
  return table ? table->FindPaper(id) : nullptr;
}

// The pedestal kind of the device configuration.
inline constexpr std::size_t kPedestalKindOffset = 268;

// A control is enabled unless its observer says otherwise; no observer counts as enabled.
inline bool IsEnabled(const CInterfaceHandler& h, int control_id) {
  CObserver* o = h.mediator ? h.mediator->FindObserver(DecimalText(control_id)) : nullptr;
  return !o || o->IsEnabled();
}

inline bool CheckedAndEnabled(const CInterfaceHandler& h, int control_id) {
  return h.GetCheck(control_id) && IsEnabled(h, control_id);
}

// Flag bit `bit` of `flags` set to `on`.
inline std::uint32_t WithBit(std::uint32_t flags, std::uint32_t bit, bool on) {
  return on ? flags | bit : flags & ~bit;
}

// A text read as a decimal number the way the pages read their edits ("12abc" is 12).
int DecimalOf(std::u16string_view text);

}  // namespace handler_detail

namespace handler_detail {

// A measurement in thousandths of its unit as "%d%s%02d": whole part, the context's decimal
// separator, hundredths rounded half up (a negative value shows as 0).
std::u16string FormatMeasurement(const UIContext* context, double thousandths);
// A decimal text in hundredths (0 or more): the integer part, then at most two places after
// the context's decimal separator; a negative text or trailing junk after the integer gives 0.
int ParseDecimalValue(std::u16string_view text, const UIContext* context);

}  // namespace handler_detail

namespace handler_detail {

inline constexpr int kTwoSided = 2124, kTwoSidedMode = 1003, kBookletMode = 3;

// Booklet printing: the Finishing tab's two-sided check is on and its mode is booklet.
inline bool IsBooklet(const CInterfaceHandler& h) {
  return h.GetCheck(kTwoSided) && h.GetListValue(kTwoSidedMode) == kBookletMode;
}

}  // namespace handler_detail

namespace handler_detail {

// A signed length in hundredths of a millimetre in the unit (1 millimetres "%d%s%d" with
// tenths, otherwise inches "%d%s%03d" with thousandths), "-" before a negative value.
std::u16string FormatSignedMeasurement(const UIContext* context, long long hundredths_mm, int unit);
// A length typed in millimetres (one decimal) or inches (three decimals) in hundredths of a
// millimetre, read by the driver's ParseMeasurement (a two-character separator counts whole);
// a text that is not a number gives 0.
int ParseMeasurement(std::u16string_view text, const UIContext* context, bool millimetres);

}  // namespace handler_detail
