// The Basic tab's handler: device mode and printer configuration to and from its states.
#include <cmath>

#include "page_common.h"
#include "prndriver/devmode.h"
#include "prndriver/device_info.h"
#include "prndriver/uicontext.h"
#include "prndriver/utilities.h"
#include "prnengine/mediator.h"
#include "prnengine/observers.h"
#include "prnengine/table.h"
#include "prnhandlers/dialogs.h"
#include "prnhandlers/handlers.h"
#include "prnhandlers/driver_defaults.h"
#include "win/winuser.h"

using handler_detail::CheckedAndEnabled;
using handler_detail::DecimalOf;
using handler_detail::FindPaper;
using handler_detail::kPedestalKindOffset;

namespace {

// Control ids. Observers and states are looked up by the decimal text of these numbers, so they go
// through DecimalText before a lookup.
constexpr int kOriginalPaper = 18047, kManualScale = 18048, kScale = 18049, kPrintPaper = 18050;
constexpr int kPaperSource = 18051, kPaperType = 18052, kCopies = 18054;
constexpr int kPortrait = 2120, kLandscape = 2121, kTwinColor = 2117, kRestore = 1004, kRestoreToo = 18056;
constexpr int kTwoSided = 2124, kTwoSidedMode = 1003, kPagesPerSheetOn = 2125, kPagesPerSheet = 18689;
constexpr int kCentreMargin = 18015, kOuterMargin = 18100, kMarginInches = 18719, kInsertPages = 18079;
// kBypass is the value the paper source combo shows and kBypassStored the one the device mode
// holds. LoadFromDevmode and SaveToDevmode translate between the two, so change them together.
constexpr int kSameAsOriginal = 257, kBypass = 355, kBypassStored = 260, kBooklet = 3;
constexpr int kLetterTabText = 4021, kA4TabText = 4022, kBypassTrayText = 5047;
constexpr std::uint32_t kInsertPagesFlag = 0x10000;

// The item data of the selected entry of a combo box of the handler's own page, -1 when none.
LRESULT SelectedItemData(const CInterfaceHandler& h, int control_id) {
  // Asks the live window rather than the stored state. Each failure (no group, not a combo box, no
  // window, nothing selected) ends in the same -1, which callers can compare directly because it
  // equals none of the text ids they test for.
  if (!h.group) return -1;
  auto* combo = dynamic_cast<COComboBase*>(h.group->FindObserver(DecimalText(control_id)));
  if (!combo || !IsLiveWindow(combo->combo_window)) return -1;
  const LRESULT index = ::SendMessageW(combo->combo_window, CB_GETCURSEL, 0, 0);
  if (index < 0) return -1;
  return ::SendMessageW(combo->combo_window, CB_GETITEMDATA, static_cast<WPARAM>(index), 0);
}

// The combo entries carry text ids as item data; these two stand for the letter and A4 tab papers.
// The -1 of SelectedItemData matches neither.
bool IsTabPaperEntry(LRESULT data) { return data == kLetterTabText || data == kA4TabText; }

CPdBasicDlg* BasicDialog(const UIContext* c) { return c ? c->Dialogs.Basic : nullptr; }

// The scale for a ratio: an exact half rounds down above 50 per cent and up below it.
int RoundScale(double r) {
  // The half is subtracted before ceil or added before floor, which decides where a tie goes:
  // 0.625 gives ceil(62.0) = 62, while 0.375 gives floor(38.0) = 38.
  return static_cast<int>(r >= 0.5 ? std::ceil(100.0 * r - 0.5) : std::floor(100.0 * r + 0.5));
}

}  // namespace

// Fills the controls from the device mode and returns 0 without touching any if a block is
// missing. Both paper combos are set before the scale, because GetFitToPageScale reads them back
// from the controls.
BOOL CBasicInterfaceHandler::LoadFromDevmode() {
  if (!context || !context->PublicDevmode || !context->PrivateDevmode || !context->DriverBlock) return 0;
  DEVMODEW* dm = context->PublicDevmode;
  PrivateDevmode pd(context->PrivateDevmode);
  // The driver block is addressed through the context, which for the factory defaults is the
  // defaults block's work area.
  PrivateDevmode block(context->DriverBlock - kDriverBlockOffset);
  SetDynamicComboValue(kOriginalPaper, dm->dmPaperSize);
  int source = block.PaperSource();
  const std::int32_t pedestal = ConfigValue(context, kPedestalKindOffset);
  // With pedestal kinds 5 and 9 the stored 260 is shown as 355; with other kinds 260 goes to the
  // combo as it is. SaveToDevmode turns 355 back into 260.
  if (source == kBypassStored && (pedestal == 5 || pedestal == 9)) source = kBypass;
  SetComboValue(kPaperSource, source);
  SetComboValue(kPaperType, block.MediaType());
  // The mode also decides what OutputPaperSize means: a paper id in mode 1, a percentage in modes
  // 2 and 128.
  const int mode = static_cast<std::uint16_t>(pd.OutputSizeMode());
  switch (mode) {
    case 0:
      SetDynamicComboValue(kPrintPaper, kSameAsOriginal);
      SetCheck(kManualScale, 0);
      break;
    case 1:
      SetDynamicComboValue(kPrintPaper, pd.OutputPaperSize());
      SetCheck(kManualScale, 0);
      break;
    case 2:
    // 128 is what SaveToDevmode writes for a manual scale when IEPrintMode is 1; on the page it
    // looks the same as 2.
    case 128:
      SetDynamicComboValue(kPrintPaper, kSameAsOriginal);
      SetCheck(kManualScale, 1);
      break;
    default: break;
  }
  // In modes 0 and 1 no percentage is stored, so the scale is worked out from the two papers just
  // selected.
  if (mode != 0 && mode != 1) SetEditText(kScale, DecimalText(pd.OutputPaperSize()));
  else SetEditText(kScale, GetFitToPageScale());
  SetEditText(kCopies, DecimalText(dm->dmCopies));
  SetRadioCheck(kPortrait, dm->dmOrientation == DMORIENT_PORTRAIT ? 1 : 0);
  SetRadioCheck(kLandscape, dm->dmOrientation == DMORIENT_PORTRAIT ? 0 : 1);
  return 1;
}

// Writes the controls back into the public device mode, the private one, the driver block and, if
// present, the job settings. The order matters: the output dimensions copy the paper dimensions
// set first, and the insert-pages step near the end overrides the source and media written before
// it.
BOOL CBasicInterfaceHandler::SaveToDevmode() {
  if (!context || !context->PublicDevmode || !context->PrivateDevmode || !context->DriverBlock) return 0;
  DEVMODEW* dm = context->PublicDevmode;
  PrivateDevmode pd(context->PrivateDevmode);
  PrivateDevmode block(context->DriverBlock - kDriverBlockOffset);

  // Original paper: an id the paper table lacks becomes the model's default paper.
  dm->dmPaperSize = static_cast<short>(GetDynamicComboValue(kOriginalPaper));
  if (CPaperDimensionInfo* p = FindPaper(mediator, dm->dmPaperSize)) {
    dm->dmPaperWidth = static_cast<short>(p->width_tenth_mm);
    dm->dmPaperLength = static_cast<short>(p->length_tenth_mm);
  } else {
    // The replacement id needs its own dimensions, so width and length are fetched again and never
    // stay those of the rejected paper.
    dm->dmPaperSize = static_cast<short>(GetDefaultPaperSize(mediator));
    GetPaperDimensions(dm->dmPaperSize, &dm->dmPaperWidth, &dm->dmPaperLength, mediator);
  }

  int source = GetComboValue(kPaperSource);
  if (source == kBypass) source = kBypassStored;
  block.PaperSource() = static_cast<std::int16_t>(source);
  dm->dmDefaultSource = static_cast<short>(source);
  const int type = GetComboValue(kPaperType);
  block.MediaType() = static_cast<std::int16_t>(type);
  // The paper type is kept twice, in the driver block and in the first 16 bits of JobMedia. The
  // insert-pages branch below clears the second copy and leaves the first.
  devmode_detail::Scalar<std::int16_t, BYTE>(pd.JobMedia().data()) = static_cast<std::int16_t>(type);
  dm->dmColor = DMCOLOR_MONOCHROME;

  // Print paper and scale.
  int minimum = 0, maximum = 0, fallback = 100;
  // The limits come from the scale control's description, whose default has one leading character
  // before the number, hence substr(1). Without a description both limits are 0 and the fallback
  // is 100, so an entry of 120 is out of range and becomes 100.
  if (CPalControlInfo* info =
          mediator->GetDataLayer() ? mediator->GetDataLayer()->GetControlInfo(DecimalText(kScale)) : nullptr) {
    minimum = ParseDecimal(info->minimum);
    maximum = ParseDecimal(info->maximum);
    fallback = info->default_value.empty() ? 0 : DecimalOf(info->default_value.substr(1));
  }
  if (CheckedAndEnabled(*this, kManualScale)) {
    pd.OutputSizeMode() = 2;
    int percent = DecimalOf(GetEditText(kScale));
    if (percent < minimum || percent > maximum) percent = fallback;
    // A manual scale reuses the paper-size field for its percentage; the mode written above tells
    // readers which meaning applies. The output dimensions are those of the original paper.
    pd.OutputPaperSize() = static_cast<std::int16_t>(percent);
    pd.OutputPaperWidth() = dm->dmPaperWidth;
    pd.OutputPaperLength() = dm->dmPaperLength;
  } else {
    const int print = GetDynamicComboValue(kPrintPaper);
    pd.OutputPaperSize() = static_cast<std::int16_t>(print);
    if (print == kSameAsOriginal) {
      pd.OutputSizeMode() = 0;
      pd.OutputPaperWidth() = dm->dmPaperWidth;
      pd.OutputPaperLength() = dm->dmPaperLength;
    } else {
      pd.OutputSizeMode() = 1;
      // If the paper table lacks the print paper, the output width and length keep their former
      // values.
      if (CPaperDimensionInfo* p = FindPaper(mediator, print)) {
        pd.OutputPaperWidth() = static_cast<std::int16_t>(p->width_tenth_mm);
        pd.OutputPaperLength() = static_cast<std::int16_t>(p->length_tenth_mm);
      }
    }
  }

  dm->dmCopies = static_cast<short>(DecimalOf(GetEditText(kCopies)));

  JobSettings* job = context->JobSettings.get();
  // Portrait needs its own button on and the landscape one off; any other combination is stored as
  // landscape.
  const bool portrait = GetCheck(kPortrait) && !GetCheck(kLandscape);
  dm->dmOrientation = portrait ? DMORIENT_PORTRAIT : DMORIENT_LANDSCAPE;
  if (job) job->SheetOrientation = dm->dmOrientation != DMORIENT_PORTRAIT ? 1 : 0;
  // dmColor was set to monochrome above, so this gives 1 here, and the driver block and job
  // settings receive the same number.
  const std::uint32_t colour = dm->dmColor == DMCOLOR_COLOR ? 2 : 1;
  block.ColourMode() = colour;
  if (job) job->ColourMode = colour;

  // Must stay after the source and type are stored, because it replaces dmDefaultSource and the
  // JobMedia value. The driver block keeps the user's choice, which LoadFromDevmode shows again.
  if (CheckedAndEnabled(*this, kInsertPages)) {
    dm->dmDefaultSource = 1025;
    devmode_detail::Scalar<std::int16_t, BYTE>(pd.JobMedia().data()) = 0;
    pd.SheetBufferSize() = 512;
    pd.JobFlags() = pd.JobFlags() | kInsertPagesFlag;
  } else {
    pd.SheetBufferSize() = 0;
    dm->dmDuplex = DMDUP_SIMPLEX;
    pd.JobFlags() = pd.JobFlags() & ~kInsertPagesFlag;
  }

  const CDriverDefaultValues* defaults = DriverDefaults(mediator);
  std::uint32_t ie_mode = 0;
  // The field is copied out of a byte array by offset, so no aligned DeviceInfo object is needed.
  // Without defaults the mode stays 0 and DM_SCALE is cleared.
  if (defaults) std::memcpy(&ie_mode, defaults->device_info.data() + offsetof(DeviceInfo, IEPrintMode), sizeof ie_mode);
  if (ie_mode == 1) {
    if (GetCheck(kManualScale)) {
      dm->dmScale = pd.OutputPaperSize();
      pd.OutputSizeMode() = 128;
    }
    // The DM_SCALE bit follows IEPrintMode alone; it is set even when manual scaling is off and
    // dmScale was not written.
    dm->dmFields |= DM_SCALE;
  } else {
    dm->dmFields &= ~static_cast<DWORD>(DM_SCALE);
  }
  return 1;
}

// Returns the largest percentage at which the original's printable area fits the print area of one
// page, taking the smaller of the width and length ratios. It works from the current controls, not
// from the device mode, so callers must set those first.
std::u16string CBasicInterfaceHandler::GetFitToPageScale() const {
  const int original_id = GetDynamicComboValue(kOriginalPaper);
  int print_id = GetDynamicComboValue(kPrintPaper);
  const bool booklet = GetCheck(kTwoSided) && GetComboValue(kTwoSidedMode) == kBooklet;
  const int per_sheet = GetComboValue(kPagesPerSheet);
  const bool per_sheet_on = GetCheck(kPagesPerSheetOn) != 0;
  // Has to precede the table lookups: "same as original" is a marker value, not a paper.
  if (print_id == kSameAsOriginal) print_id = original_id;
  CPaperDimensionInfo* original = FindPaper(mediator, original_id);
  CPaperDimensionInfo* print = FindPaper(mediator, print_id);
  // A paper the table lacks, or one without a printable area, leaves the scale at 100.
  if (!original || !print) return u"100";
  // The left and top margins are taken off twice, treating opposite margins as equal.
  const double ow = original->width_dots - 2.0 * original->left_margin_dots;
  const double ol = original->length_dots - 2.0 * original->top_margin_dots;
  if (!(ow > 0) || !(ol > 0)) return u"100";
  double pw, pl;
  if (booklet) {
    // Brings the margins to inches before they become dots at 600 per inch: 0.50 inch, read as 50,
    // gives 300 dots.
    const double unit = GetCheck(kMarginInches) ? 1.0 : 1.0 / 25.4;
    // The margins as the Booklet Details page reads them: hundredths, the user's separator.
    const double c = handler_detail::ParseDecimalValue(GetEditText(kCentreMargin), context) / 100.0 * unit * 600.0;
    const double o = handler_detail::ParseDecimalValue(GetEditText(kOuterMargin), context) / 100.0 * unit * 600.0;
    // Two booklet pages share the sheet's length: the outer margin goes off at both ends, the
    // centre margin once, and the rest is halved.
    pw = (print->length_dots - 2.0 * o - c) / 2.0;
    pl = print->width_dots - 2.0 * o;
  } else {
    pw = print->width_dots - 2.0 * print->left_margin_dots;
    pl = print->length_dots - 2.0 * print->top_margin_dots;
    // Layouts of 2, 6 and 8 pages turn the sheet, so the sides are swapped before dividing. With a
    // 4800 x 6600 area for both papers, 2 pages leave 3300 x 4800; the ratios are 0.6875 and
    // 0.727, and the result is 69.
    if (per_sheet_on) switch (per_sheet) {
        case 2:
          std::swap(pw, pl);
          pw /= 2;
          break;
        case 4:
          pw /= 2;
          pl /= 2;
          break;
        case 6:
          std::swap(pw, pl);
          pw /= 3;
          pl /= 2;
          break;
        case 8:
          std::swap(pw, pl);
          pw /= 4;
          pl /= 2;
          break;
        case 9:
          pw /= 3;
          pl /= 3;
          break;
        case 16:
          pw /= 4;
          pl /= 4;
          break;
        default: break;
      }
  }
  const double r = std::min(pw / ow, pl / ol);
  if (!std::isfinite(r)) return u"100";
  return DecimalText(RoundScale(r));
}

// Replaces the number in the scale state and shows it. The state's first character is not part of
// the number and is carried over. The order is fixed: the observer shows the new value, the store
// takes it from the observer, then the dependent rules run on it.
void CBasicInterfaceHandler::SetScaleText(std::u16string_view text) {
  const std::u16string id = DecimalText(kScale);
  CObserver* o = mediator->FindObserver(id);
  CState* s = mediator->GetState(id);
  if (!o || !s) return;
  const std::u16string letter = s->Value().empty() ? std::u16string() : s->Value().substr(0, 1);
  s->SetValue(letter + std::u16string(text));
  o->Update(s, 0);
  // Without its edit window the observer cannot rebuild the state; the stored one is kept.
  auto* edit = dynamic_cast<COEditbox*>(o);
  if (edit && IsLiveWindow(edit->edit_window)) mediator->GetStateStore().StoreObserverState(*o);
  mediator->GetStateStore().ApplyRules(*o, 0);
}

BOOL CBasicInterfaceHandler::OnEditUpdated(const std::u16string& control_id) {
  if (control_id == DecimalText(kScale))
    if (CPdBasicDlg* d = BasicDialog(context)) d->UpdateScaleScrollEnable();
  return 1;
}

// Reacts to a change the user made. The dialog and the print job window may both be absent, so
// each use is guarded; recalculating the scale works without them.
void CBasicInterfaceHandler::OnControlNotify(const std::u16string& control_id, WORD code) {
  CPdBasicDlg* dialog = BasicDialog(context);
  CPdPrintJobWindowDlg* job = context ? context->Dialogs.PrintJob : nullptr;
  switch (ParseDecimal(control_id)) {
    case kOriginalPaper:
      // While manual scaling is on, the user's own percentage survives a change of original paper.
      if (!GetCheck(kManualScale)) {
        SetScaleText(GetFitToPageScale());
        if (dialog) dialog->UpdateScaleScrollEnable();
      }
      if (job) job->ApplyPrintModeAvailability();
      break;
    case kManualScale:
      // Runs for switching manual scaling on as well as off, so a manual scale starts from the
      // fitted value.
      SetScaleText(GetFitToPageScale());
      if (dialog) dialog->UpdateScaleScrollEnable();
      break;
    case kPrintPaper:
      if (dialog && IsTabPaperEntry(SelectedItemData(*this, kPrintPaper))) dialog->OpenPrimaryTabDialog();
      // Unlike a change of original paper, choosing a print paper recalculates the scale even with
      // manual scaling on.
      SetScaleText(GetFitToPageScale());
      if (job) job->ApplyPrintModeAvailability();
      break;
    case kPaperSource:
    case kPaperType:
      if (dialog && IsTabPaperEntry(SelectedItemData(*this, kPrintPaper)) &&
          SelectedItemData(*this, kPaperSource) != kBypassTrayText)
        dialog->OpenPrimaryTabDialog();
      if (!GetCheck(kManualScale)) SetScaleText(GetFitToPageScale());
      break;
    case kScale:
    case kCopies:
      if (dialog) {
        // An emptied field is refilled when focus leaves it, not while the user is still typing;
        // other notifications check the number.
        if (code == EN_KILLFOCUS) dialog->RestoreEmptyNumber(ParseDecimal(control_id));
        else dialog->ValidateNumberEdit(ParseDecimal(control_id));
      }
      break;
    case kTwinColor:
      if (dialog) dialog->OpenTwinColorDialog();
      break;
    case kRestore:
    case kRestoreToo: SetScaleText(GetFitToPageScale()); break;
    default: break;
  }
  // Reached for each control id, including those the switch does not handle.
  if (dialog) NotifyTabChanged(dialog->Window());
}
