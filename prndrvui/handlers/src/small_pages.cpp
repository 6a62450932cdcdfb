// The pages whose controls map one to one onto stored fields: Configuration (109), Drawer
// Settings (155), Image Quality (107), Others (149) and PostScript Settings (121).
#include <cstddef>

#include "page_common.h"
#include "prnhandlers/dialogs.h"
#include "prnhandlers/handlers.h"
#include "prnhandlers/driver_defaults.h"
#include "win/htmlhelp.h"

using namespace handler_detail;

namespace {

// ---- Configuration tab (109)

constexpr int kDrawers = 18012, kFinisher = 18008, kPunchUnit = 18010, kMemory = 18437, kModel = 2141;
constexpr int kSnmp = 18519, kAutoUpdate = 2135, kManualUpdate = 2136, kDuplexUnit = 19861;
constexpr int kUpdateNow = 18139, kVersion = 2137, kDrawerSettings = 2138;

// Combo boxes stored as 32-bit values of the device configuration.
struct ConfigCombo {
  // The control ids in this table go to the combo calls and the offsets to ConfigValue and
  // SetConfigValue; nothing checks that the two belong together.
  int control;
  std::size_t offset;
};
// Loading and saving both walk this table, so a row added here is shown and stored without further
// code, and a wrong offset damages another setting on save.
constexpr ConfigCombo kConfigCombos[] = {{kDrawers, 268}, {kFinisher, 272}, {kPunchUnit, 276}, {kModel, 264}};
// The slot at 280 is only written on this page: it receives the memory size in megabytes times
// 1024, while the combo box is filled from DeviceInfo.
constexpr std::size_t kMemoryBytesOffset = 280, kDuplexUnitOffset = 340;

// ---- Drawer Settings dialog (155): page size, paper type and attribute of each drawer.

struct DrawerRow {
  // Three combo boxes describe one drawer, and the member with the same stem and "_at" is the
  // place where that box's value is stored.
  int size, type, attribute;
  std::size_t size_at, type_at, attribute_at;
};
// The offsets do not follow the row order: 288, 316 and 348 belong to the sixth row, between those
// of the first and second. They therefore cannot be computed from a row index and must be kept as
// a table.
constexpr DrawerRow kDrawerRows[] = {
    {2207, 2213, 2219, 284, 312, 344},     // Drawer1
    {2208, 2214, 2220, 292, 320, 352},     // Drawer2
    {2209, 2215, 2221, 296, 324, 356},     // Drawer3
    {2210, 2216, 2222, 300, 328, 360},     // Drawer4
    {2211, 2217, 2223, 304, 332, 364},     // LCF
    {2212, 2218, 2224, 288, 316, 348},     // Bypass Tray
    {19837, 19838, 19839, 308, 336, 368},  // External LCF
};
constexpr int kOverrideSource = 19828;

// ---- Image Quality tab (107)

constexpr int kSmoothing = 19863, kThinLine = 2388, kBlackText = 2387, kHalftone = 2385, kQualityRestore = 1016;
// Masks within the image quality flags byte; the byte's other bits are carried through a save
// unchanged.
constexpr std::uint8_t kSmoothingBit = 0x08, kThinLineBit = 0x02;

// ---- Others tab (149) and PostScript Settings (121)

constexpr int kTonerSave = 1007, kSkipBlank = 1008, kMenuSetting = 18607, kDeptCode = 1006;
constexpr int kPsSettings = 18036, kOthersVersion = 18688, kCustomPaper = 18695, kOthersRestore = 18701;
constexpr int kOutputFormat = 18198, kErrorInfo = 18003, kCompress = 18196, kPassThrough = 18044, kPsHelp = 18197;
// The bits do not rise with the combo values: value 1 is 0x80, value 2 is 0x200 and value 3 is
// 0x100. Loading and saving must keep the same pairing.
constexpr std::uint32_t kFormat1 = 0x80, kFormat2 = 0x200, kFormat3 = 0x100;
constexpr DWORD kPsHelpContext = 24832;

// Switches of the job flags that are on while their bit is clear.
struct ClearBitSwitch {
  int control;
  // A set bit means the switch is off, so both directions invert it.
  std::uint32_t bit;
};
// As an example, job flags of 0x05 show the first two boxes unchecked and the third checked.
constexpr ClearBitSwitch kPsSwitches[] = {{kErrorInfo, 0x04}, {kCompress, 0x01}, {kPassThrough, 0x02}};

// The default menu setting: 32 bits at driver block +1348.
devmode_detail::Scalar<std::int32_t, BYTE> MenuSetting(const PrivateDevmode& block) {
  // The result refers to the block's own bytes rather than to a copy, so it can be read on loading
  // and assigned to on saving. It must not outlive the memory behind the block.
  return devmode_detail::Scalar<std::int32_t, BYTE>(block.data() + kDriverBlockOffset + 1348);
}

// These overloads turn a missing dialog into a null window, so that a notification handler can
// pass its dialog on without a test of its own.
HWND WindowOf(const CPdImageQualityDlg* d) { return d ? d->Window() : nullptr; }
HWND WindowOf(const CPdOthersDlg* d) { return d ? d->Window() : nullptr; }
HWND WindowOf(const CPdConfigurationDlg* d) { return d ? d->Window() : nullptr; }

}  // namespace

// ---- 109

BOOL CConfigurationInterfaceHandler::LoadFromDevmode() {
  // Without device information there is nothing to show or store, and the page still reports
  // success with its controls untouched.
  if (!context || !context->DeviceInfo) return 1;
  for (const ConfigCombo& c : kConfigCombos) SetComboValue(c.control, ConfigValue(context, c.offset));
  const DeviceInfo& info = context->DeviceInfo->info;
  SetComboValue(kMemory, static_cast<int>(info.MemoryMB));
  SetCheck(kSnmp, info.SnmpEnabled != 0 ? 1 : 0);
  // The two radio buttons are set as a pair from one field. Only the value 1 selects automatic;
  // any other value selects manual.
  SetRadioCheck(kAutoUpdate, info.AutoUpdate == 1 ? 1 : 0);
  SetRadioCheck(kManualUpdate, info.AutoUpdate == 1 ? 0 : 1);
  SetCheck(kDuplexUnit, ConfigValue(context, kDuplexUnitOffset) != 0 ? 1 : 0);
  return 1;
}

BOOL CConfigurationInterfaceHandler::SaveToDevmode() {
  if (!context || !context->DeviceInfo) return 1;
  // GetComboValue supplies the same number that loading passed to SetComboValue, so no translation
  // is needed between control and configuration.
  for (const ConfigCombo& c : kConfigCombos) SetConfigValue(context, c.offset, GetComboValue(c.control));
  DeviceInfo& info = context->DeviceInfo->info;
  info.MemoryMB = static_cast<std::uint32_t>(GetComboValue(kMemory));
  // The size is kept twice, and both must change together: 512 in MemoryMB becomes 524288 here.
  // The product is taken from the field just stored, so the two cannot disagree.
  SetConfigValue(context, kMemoryBytesOffset, static_cast<std::int32_t>(info.MemoryMB * 1024u));
  info.SnmpEnabled = GetCheck(kSnmp) ? 1 : 0;
  // The automatic button alone decides; the manual button is not read, because it is the other
  // half of the pair.
  info.AutoUpdate = GetCheck(kAutoUpdate) ? 1 : 0;
  SetConfigValue(context, kDuplexUnitOffset, GetCheck(kDuplexUnit) ? 1 : 0);
  return 1;
}

void CConfigurationInterfaceHandler::OnControlNotify(const std::u16string& control_id, WORD) {
  CPdConfigurationDlg* dialog = context ? context->Dialogs.Configuration : nullptr;
  if (!dialog) return;
  switch (ParseDecimal(control_id)) {
    case kAutoUpdate:
      // Switching to automatic starts an update at once, but only while the SNMP box is checked
      // too. The page is reported as changed either way.
      if (GetCheck(kAutoUpdate) && GetCheck(kSnmp)) dialog->UpdateNow();
      NotifyTabChanged(WindowOf(dialog));
      break;
    case kUpdateNow:
      dialog->UpdateNow();
      NotifyTabChanged(WindowOf(dialog));
      break;
    case kVersion: dialog->ShowVersionDialog(); break;
    case kDrawerSettings: dialog->ShowDrawerSettings(); break;
    // For these controls a change only has to be reported, since their values are read when the
    // page is saved. The three plain numbers are controls that this handler neither loads nor
    // saves.
    case kModel:
    case kFinisher:
    case kPunchUnit:
    case kDrawers:
    case 18432:
    case kMemory:
    case 19859:
    case 19860:
    case kDuplexUnit: NotifyTabChanged(WindowOf(dialog)); break;
    case kSnmp:
      // The context needs no test here, because the dialog could only have been found through it.
      if (context->NetworkPort == 0) DisableDeviceOptionControls(context);
      break;
    default: break;
  }
}

// ---- 155

BOOL CDrawerSettingsInterfaceHandler::LoadFromDevmode() {
  // A missing context is a failure, whereas a context without device information counts as success
  // with nothing to show.
  if (!context) return 0;
  if (!context->DeviceInfo) return 1;
  for (const DrawerRow& r : kDrawerRows) {
    SetComboValue(r.size, ConfigValue(context, r.size_at));
    SetComboValue(r.type, ConfigValue(context, r.type_at));
    SetComboValue(r.attribute, ConfigValue(context, r.attribute_at));
  }
  SetCheck(kOverrideSource, context->DeviceInfo->info.OverrideSource != 0 ? 1 : 0);
  return 1;
}

BOOL CDrawerSettingsInterfaceHandler::SaveToDevmode() {
  if (!context) return 0;
  if (!context->DeviceInfo) return 1;
  for (const DrawerRow& r : kDrawerRows) {
    // Each combo box writes back to the offset it was loaded from, so an untouched dialog stores
    // what it showed.
    SetConfigValue(context, r.size_at, GetComboValue(r.size));
    SetConfigValue(context, r.type_at, GetComboValue(r.type));
    SetConfigValue(context, r.attribute_at, GetComboValue(r.attribute));
  }
  context->DeviceInfo->info.OverrideSource = GetCheck(kOverrideSource) ? 1 : 0;
  return 1;
}

// Nothing has to happen while the user edits; the values are collected when SaveToDevmode runs.
void CDrawerSettingsInterfaceHandler::OnControlNotify(const std::u16string&, WORD) {}

// ---- 107

BOOL CImageQualityInterfaceHandler::LoadFromDevmode() {
  if (!HasDevmode(context)) return 0;
  const PrivateDevmode block = Block(context);
  const std::uint8_t flags = block.ImageQualityFlags();
  SetCheck(kSmoothing, (flags & kSmoothingBit) ? 1 : 0);
  SetCheck(kThinLine, (flags & kThinLineBit) ? 1 : 0);
  // This setting is not part of the flags byte: it is a separate number, and anything but 1 shows
  // as unchecked.
  SetCheck(kBlackText, Private(context).UseBlackForText() == 1 ? 1 : 0);
  SetComboValue(kHalftone, static_cast<int>(block.Halftone()));
  return 1;
}

BOOL CImageQualityInterfaceHandler::SaveToDevmode() {
  if (!HasDevmode(context)) return 0;
  const PrivateDevmode block = Block(context);
  // The stored byte is the starting point so that bits without a control here survive. With 0x18
  // stored, smoothing off and thin line on, the result is 0x12.
  std::uint8_t flags = block.ImageQualityFlags();
  flags = static_cast<std::uint8_t>(WithBit(flags, kSmoothingBit, GetCheck(kSmoothing)));
  flags = static_cast<std::uint8_t>(WithBit(flags, kThinLineBit, GetCheck(kThinLine)));
  block.ImageQualityFlags() = flags;
  Private(context).UseBlackForText() = static_cast<std::int16_t>(GetCheck(kBlackText) ? 1 : 0);
  block.Halftone() = static_cast<std::uint32_t>(GetComboValue(kHalftone));
  return 1;
}

void CImageQualityInterfaceHandler::OnControlNotify(const std::u16string& control_id, WORD) {
  // A missing dialog does not end the method here; the notification then goes out with a null
  // window.
  CPdImageQualityDlg* dialog = context ? context->Dialogs.ImageQuality : nullptr;
  switch (ParseDecimal(control_id)) {
    case kQualityRestore:
    case kHalftone:
    case kBlackText:
    case kThinLine:
    case kSmoothing: NotifyTabChanged(WindowOf(dialog)); break;
    default: break;
  }
}

// ---- 149

BOOL COthersInterfaceHandler::LoadFromDevmode() {
  if (!HasDevmode(context)) return 0;
  const PrivateDevmode block = Block(context);
  // Only the value 1 checks the box. Any other stored value shows as off and is written back as 0
  // by the next save.
  SetCheck(kTonerSave, block.TonerSave() == 1 ? 1 : 0);
  SetCheck(kSkipBlank, block.SkipBlankPages() == 1 ? 1 : 0);
  SetComboValue(kMenuSetting, MenuSetting(block));
  return 1;
}

BOOL COthersInterfaceHandler::SaveToDevmode() {
  if (!HasDevmode(context)) return 0;
  const PrivateDevmode block = Block(context);
  block.TonerSave() = GetCheck(kTonerSave) ? 1 : 0;
  block.SkipBlankPages() = GetCheck(kSkipBlank) ? 1 : 0;
  MenuSetting(block) = static_cast<std::int16_t>(GetComboValue(kMenuSetting));
  // The job settings hold their own copy of these two switches. They are taken from the block
  // after it was written, so both places hold the same 0 or 1.
  if (JobSettings* job = context->JobSettings.get()) {
    job->TonerSave = block.TonerSave();
    job->SkipBlankPages = block.SkipBlankPages();
  }
  return 1;
}

void COthersInterfaceHandler::OnControlNotify(const std::u16string& control_id, WORD) {
  CPdOthersDlg* dialog = context ? context->Dialogs.Others : nullptr;
  const int id = ParseDecimal(control_id);
  // This control is handled before the dialog test because it has its own rules for a missing
  // context or dialog.
  if (id == kOthersRestore) {
    // A user who cannot write the printer's settings cannot keep custom paper sizes.
    if (!context) return;
    // Either obstacle is enough to turn the button off: no write access to the registry, or
    // printer data marked read-only. This path never turns the button on again.
    const bool writable = CanWriteToRegistry() && !context->PrinterDataReadOnly;
    if (!writable && dialog) dialog->DisableCustomPaperButton();
    return;
  }
  if (!dialog) return;
  switch (id) {
    case kDeptCode:
      // The text is checked before the change is reported, so the tab is told about it after the
      // validation has run.
      dialog->ValidateDigitsEdit(kDeptCode);
      NotifyTabChanged(WindowOf(dialog));
      break;
    case kTonerSave:
    case kSkipBlank:
    case kMenuSetting: NotifyTabChanged(WindowOf(dialog)); break;
    case kPsSettings: dialog->OpenPSSettings(); break;
    case kOthersVersion: dialog->OpenVersion(); break;
    case kCustomPaper: dialog->OpenCustomPaperSize(); break;
    default: break;
  }
}

// ---- 121

BOOL CPSSettingsInterfaceHandler::LoadFromDevmode() {
  if (!HasDevmode(context)) return 1;
  const std::uint32_t flags = Private(context).JobFlags();
  // If several format bits are set, 0x80 wins over 0x100 and 0x100 over 0x200, so 0x300 shows as
  // 3. With none set the value is 0.
  SetComboValue(kOutputFormat, (flags & kFormat1) ? 1 : (flags & kFormat3) ? 3 : (flags & kFormat2) ? 2 : 0);
  for (const ClearBitSwitch& s : kPsSwitches) SetCheck(s.control, (flags & s.bit) ? 0 : 1);
  return 1;
}

BOOL CPSSettingsInterfaceHandler::SaveToDevmode() {
  if (!HasDevmode(context)) return 1;
  // All three format bits are cleared first so that at most one is set afterwards. Flags of 0x280
  // with value 3 chosen become 0x100; value 0 leaves none of them.
  std::uint32_t flags = Private(context).JobFlags() & ~(kFormat1 | kFormat2 | kFormat3);
  switch (GetComboValue(kOutputFormat)) {
    case 1: flags |= kFormat1; break;
    case 2: flags |= kFormat2; break;
    case 3: flags |= kFormat3; break;
    default: break;
  }
  // The check is negated because these bits mean "off": a checked box clears its bit. Bits outside
  // the table and the format mask keep their stored state.
  for (const ClearBitSwitch& s : kPsSwitches) flags = WithBit(flags, s.bit, !GetCheck(s.control));
  Private(context).JobFlags() = flags;
  return 1;
}

void CPSSettingsInterfaceHandler::OnControlNotify(const std::u16string& control_id, WORD) {
  switch (ParseDecimal(control_id)) {
    case kPsSettings:
      // The button belongs to the Others page, so the request is handed to that page's dialog and
      // is dropped when the context has none.
      if (context && context->Dialogs.Others) context->Dialogs.Others->OpenPSSettings();
      break;
    case kPsHelp:
      // The null caller leaves the help window without an owner, and HH_HELP_CONTEXT makes the
      // last argument a numeric topic id.
      if (context) ::HtmlHelpW(nullptr, context->HelpFile, HH_HELP_CONTEXT, kPsHelpContext);
      break;
    default: break;
  }
}
