// The Booklet Details dialog's handler (104): margins with their unit, page order and centre
// stapling of booklet printing.
#include "page_common.h"
#include "prnengine/model.h"
#include "prnengine/observers.h"
#include "prnengine/state_store.h"
#include "prnhandlers/dialogs.h"
#include "prnhandlers/handlers.h"

using namespace handler_detail;

namespace {

// Moves booklet settings between the dialog's controls and the job's device mode, and answers the
// dialog's notifications. Loading and saving mirror each other: both handle units and margins
// first, then stapling and page order when the job is a booklet. Saving must store the unit before
// the margins, because the gutters in dots are computed from the stored unit. A flag bit in the
// block carries the availability of centre stapling from one save to the next load.
constexpr int kLayout = 18707, kLeftToRight = 18717, kRightToLeft = 18718, kCentre = 18015, kOuter = 18100;
constexpr int kInches = 18719, kMillimetres = 18720, kStapleCentre = 18721, kRestore = 18722;
constexpr std::int16_t kUnitMillimetres = 1, kUnitInches = 2;
constexpr std::int32_t kStapledCentre = 6, kStapleUnavailable = -1;
constexpr std::uint32_t kStapleCentreAvailable = 0x100;

}  // namespace

void CBookletDetailsInterfaceHandler::LoadUnits() {
  // Only a stored 1 selects millimetres; any other value, an unset one included, shows as inches.
  const bool mm = Block(context).BookletUnits() == kUnitMillimetres;
  SetRadioCheck(kMillimetres, mm ? 1 : 0);
  SetRadioCheck(kInches, mm ? 0 : 1);
}

void CBookletDetailsInterfaceHandler::SaveUnits() {
  // With both buttons checked, or neither, the unit falls back to inches.
  const bool mm = !GetCheck(kInches) && GetCheck(kMillimetres);
  Block(context).BookletUnits() = mm ? kUnitMillimetres : kUnitInches;
}

void CBookletDetailsInterfaceHandler::LoadMargins() {
  const PrivateDevmode block = Block(context);
  SetEditText(kCentre, FormatMeasurement(context, block.BookletCenterMargin() * 1000.0));
  SetEditText(kOuter, FormatMeasurement(context, block.BookletOuterMargin() * 1000.0));
}

void CBookletDetailsInterfaceHandler::SaveMargins() {
  const PrivateDevmode block = Block(context);
  const long long c = ParseDecimalValue(GetEditText(kCentre), context);
  const long long o = ParseDecimalValue(GetEditText(kOuter), context);
  // The parsed numbers count hundredths of the unit, so 50 is stored as 0.5.
  block.BookletCenterMargin() = static_cast<double>(c) / 100.0;
  block.BookletOuterMargin() = static_cast<double>(o) / 100.0;
  // 600-dpi dots for the rendering kit, rounded to the nearest dot.
  auto dots = [&](long long v) {
    // Half the divisor is added before the integer division, which rounds values that aren't
    // negative. For 0.50 inch, v is 50 and 300500 / 1000 gives 300; for 12.70 mm, v is 1270 and
    // 763270 / 2540 also gives 300.
    return block.BookletUnits() == kUnitInches ? (6000 * v + 500) / 1000 : (600 * v + 1270) / 2540;
  };
  Private(context).BookletCenterGutter() = static_cast<std::int16_t>(dots(c));
  Private(context).BookletOuterGutter() = static_cast<std::int16_t>(dots(o));
}

void CBookletDetailsInterfaceHandler::LoadStapleCentre() {
  const PrivateDevmode block = Block(context);
  // Both fields must agree before the box is checked; position 6 without the centre flag shows as
  // off.
  SetCheck(kStapleCentre, block.StaplePosition() == kStapledCentre && block.StapleCenter() == 1 ? 1 : 0);
  if (block.OutputFlags() & kStapleCentreAvailable) {
    // Only the first character of the control's state is replaced and the rest is kept; the empty
    // check guards the access to text[0].
    CState* s = mediator->GetState(DecimalText(kStapleCentre));
    if (s && !s->Value().empty()) {
      std::u16string text = s->Value();
      text[0] = u'E';
      s->SetValue(text);
    }
  }
}

void CBookletDetailsInterfaceHandler::SaveStapleCentre() {
  const PrivateDevmode block = Block(context);
  CObserver* o = mediator->FindObserver(DecimalText(kStapleCentre));
  // A control without an observer counts as enabled. A disabled one stores -1, which differs from
  // the 0 that means available but switched off.
  if (o && !o->IsEnabled()) {
    block.OutputFlags() = block.OutputFlags() & ~kStapleCentreAvailable;
    block.StaplePosition() = kStapleUnavailable;
    block.StapleCenter() = 0;
    return;
  }
  block.OutputFlags() = block.OutputFlags() | kStapleCentreAvailable;
  const bool on = GetCheck(kStapleCentre) != 0;
  block.StaplePosition() = on ? kStapledCentre : 0;
  block.StapleCenter() = on ? 1 : 0;
}

void CBookletDetailsInterfaceHandler::LoadPageOrder() {
  const bool right_to_left = Private(context).BookletDirection() == 1;
  SetRadioCheck(kRightToLeft, right_to_left ? 1 : 0);
  SetRadioCheck(kLeftToRight, right_to_left ? 0 : 1);
}

void CBookletDetailsInterfaceHandler::SavePageOrder() {
  // Right to left is stored only when it alone is checked; both or neither gives 0, left to right.
  Private(context).BookletDirection() = GetCheck(kRightToLeft) && !GetCheck(kLeftToRight) ? 1 : 0;
}

// Puts the layout control back to its default value. The new value goes into the state first, so
// that the observer and the rules work from it; without an observer the rules are applied by
// control id.
void CBookletDetailsInterfaceHandler::RestoreLayoutDefault() {
  const std::u16string id = DecimalText(kLayout);
  CObserver* o = mediator->FindObserver(id);
  CPalControlInfo* info = mediator->GetDataLayer() ? mediator->GetDataLayer()->GetControlInfo(id) : nullptr;
  CState* s = mediator->GetState(id);
  if (!s || !info) return;
  s->SetValue(info->default_value);
  if (o) {
    o->Update(s, 0);
    mediator->GetStateStore().ApplyRules(*o, 0);
  } else {
    mediator->GetStateStore().ApplyRulesFor(id, 0);
  }
}

BOOL CBookletDetailsInterfaceHandler::LoadFromDevmode() {
  if (!HasDevmode(context)) return 0;
  LoadUnits();
  LoadMargins();
  if (IsBooklet(*this)) {
    LoadStapleCentre();
    LoadPageOrder();
  }
  mediator->GetStateStore().AdjustState(DecimalText(kLayout), 0);
  return 1;
}

BOOL CBookletDetailsInterfaceHandler::SaveToDevmode() {
  if (!HasDevmode(context)) return 0;
  SaveUnits();
  SaveMargins();
  // Outside booklet printing the stapling and direction fields keep what they held.
  if (IsBooklet(*this)) {
    SaveStapleCentre();
    SavePageOrder();
  }
  return 1;
}

void CBookletDetailsInterfaceHandler::OnControlNotify(const std::u16string& control_id, WORD code) {
  const int id = ParseDecimal(control_id);
  CPDBookletDetails* dialog = context ? context->Dialogs.BookletDetails : nullptr;
  // Runs before the dialog check, so the layout state is reset even when no dialog is open; the
  // units are then refreshed below if there is one.
  if (id == kRestore) RestoreLayoutDefault();
  if (!dialog) return;
  switch (id) {
    case kCentre:
    case kOuter:
      // Leaving the field triggers validation; every other notification from a margin edit goes to
      // the clamp.
      if (code == EN_KILLFOCUS) dialog->ValidateMarginEdit(id);
      else dialog->ClampMargin(id);
      break;
    case kInches:
    case kMillimetres: dialog->ConvertMargins(); break;
    case kRestore: dialog->UpdateUnits(); break;
    default: break;
  }
}
