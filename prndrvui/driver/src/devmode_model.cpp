// The device mode's checks and repairs against the model's factory defaults, and the factory
// default device mode of a printer.
#include <cstring>

#include "prndriver/devmode_xpi.h"
#include "drvbase/printer_info.h"
#include "prndriver/mediator_services.h"
#include "prndriver/utilities.h"
#include "prnengine/mediator.h"
#include "prnhandlers/driver_defaults.h"

namespace {

// Null when the mediator has no defaults block; callers must test for it.
const DEVMODEW* DefaultPublic(CMediator* mediator) {
  CDriverDefaultValues* d = DriverDefaults(mediator);
  return d ? d->devmode.Public() : nullptr;
}

}  // namespace

// ---- public part

int ValidatePublicDevmode(DEVMODEW* dm, CMediator* mediator) {
  // Returns 1 for a usable public part and 0 otherwise, but also edits it. A bad name, version or
  // size only clears valid, and the missing fields are still filled in, so a caller that needs the
  // original must pass a copy.
  if (!dm) return 0;
  int valid = 1;
  WORD version = dm->dmDriverVersion;
  // The high byte of the driver version must be 0x0A and the low byte 40 to 49: 0x0A28 passes,
  // 0x0A32 does not.
  if (dm->dmDeviceName[0] == 0 || dm->dmSpecVersion != DM_SPECVERSION || (version >> 8) != 0x0A ||
      (version & 0xFF) < 40 || (version & 0xFF) > 49)
    valid = 0;
  // Here the public size covers both parts and the extra size is 0. The same total is split into
  // its two parts, which then pass the size checks.
  if (dm->dmSize == kDevmodeSize && dm->dmDriverExtra == 0) {
    dm->dmSize = kPublicDevmodeSize;
    dm->dmDriverExtra = kPrivateDevmodeSize;
  } else if (dm->dmSize != kPublicDevmodeSize) {
    valid = 0;
  }
  if (dm->dmDriverExtra != kPrivateDevmodeSize) valid = 0;
  if (dm->dmFields == 0) return 0;

  // Sets the flag if it was clear and says whether it was. The values below are therefore
  // corrected only for fields that weren't flagged: an unflagged copy count of 0 becomes 1, a
  // flagged 0 stays for RepairPublicDevmode.
  auto missing = [dm](DWORD bit) {
    if (dm->dmFields & bit) return false;
    dm->dmFields |= bit;
    return true;
  };
  if (missing(DM_COPIES) && dm->dmCopies < 1) dm->dmCopies = 1;
  if (missing(DM_COLLATE) && dm->dmCollate != 0 && dm->dmCollate != 1) dm->dmCollate = 0;
  if (missing(DM_DEFAULTSOURCE) && dm->dmDefaultSource < 1) {
    const DEVMODEW* def = DefaultPublic(mediator);
    if (!def) return 0;
    dm->dmDefaultSource = def->dmDefaultSource;
  }
  if (missing(DM_ORIENTATION) && dm->dmOrientation != 1 && dm->dmOrientation != 2) dm->dmOrientation = 1;
  if (missing(DM_PAPERSIZE) && dm->dmPaperSize < 1) dm->dmPaperSize = static_cast<SHORT>(GetDefaultPaperSize(mediator));
  return valid;
}

// Replaces values out of range whether or not their field is flagged. RepairJobDevmode runs it
// before ValidatePublicDevmode, so the sizes are already the default ones when they are checked.
int RepairPublicDevmode(DEVMODEW* dm, CMediator* mediator) {
  const DEVMODEW* def = DefaultPublic(mediator);
  // Without the defaults block there is nothing to repair from: refused like a null argument.
  if (!dm || !def) return 0;
  if (dm->dmCollate < -1 || dm->dmCollate > 1) dm->dmCollate = def->dmCollate;
  if (dm->dmColor < -1 || dm->dmColor > 2) dm->dmColor = def->dmColor;
  if (dm->dmCopies < 1 || dm->dmCopies > 999) dm->dmCopies = def->dmCopies;
  if (dm->dmDefaultSource < -1) dm->dmDefaultSource = def->dmDefaultSource;
  if (dm->dmOrientation < 1 || dm->dmOrientation > 2) dm->dmOrientation = def->dmOrientation;
  if (dm->dmScale < -1) dm->dmScale = def->dmScale;
  if (dm->dmPrintQuality < 1) dm->dmPrintQuality = def->dmPrintQuality;
  // Ends the name inside its array, whatever the input held there.
  dm->dmDeviceName[CCHDEVICENAME - 1] = 0;
  dm->dmSize = def->dmSize;
  dm->dmDriverExtra = def->dmDriverExtra;
  dm->dmFields = (dm->dmFields & DM_SCALE) ? (def->dmFields & DM_SCALE) : def->dmFields;
  // Negative ids and 119 to 256 give way to the default paper, and the dimensions are fetched with
  // it so that id and size agree.
  if (dm->dmPaperSize < 0 || (dm->dmPaperSize >= 119 && dm->dmPaperSize <= 256)) {
    dm->dmPaperSize = static_cast<SHORT>(GetDefaultPaperSize(mediator));
    GetPaperDimensions(dm->dmPaperSize, &dm->dmPaperWidth, &dm->dmPaperLength, mediator);
  }
  if (dm->dmPaperLength < 0 || dm->dmPaperWidth < 0) {
    // The lookup fills both values, so it works on copies: with width 2100 and length -1 only the
    // length is replaced.
    SHORT width = dm->dmPaperWidth, length = dm->dmPaperLength;
    GetPaperDimensions(dm->dmPaperSize, &width, &length, mediator);
    if (dm->dmPaperLength < 0) dm->dmPaperLength = length;
    if (dm->dmPaperWidth < 0) dm->dmPaperWidth = width;
  }
  return 1;
}

int BuildDefaultDevmode(HANDLE printer, LPCWSTR printer_name, DEVMODEW* public_out, BYTE* private_out,
                        CMediator* mediator) {
  // Both buffers must hold a full part. Without a defaults block they keep what the caller put
  // there, apart from the fields set below.
  if (!public_out || !private_out) return 0;
  if (CDriverDefaultValues* d = DriverDefaults(mediator)) {
    std::memcpy(public_out, d->devmode.bytes.data(), kPublicDevmodeSize);
    std::memcpy(private_out, d->devmode.PrivateBytes(), kPrivateDevmodeSize);
  }
  // Must follow the copy above, which brings the defaults' own device name.
  CopyDeviceName(public_out->dmDeviceName, printer_name);
  PrivateDevmode pd(private_out);
  WCHAR driver[32] = {};
  GetPrinterDriverName(printer, driver);
  pd.DriverName().Set(std::u16string_view(driver), 31);

  XpiDevmodeFacts facts;
  // A 0 from here comes after the defaults and names were written, so the buffers are filled in
  // even then.
  if (!ReadXpiDevmodeFacts(printer, facts)) return 0;
  if (facts.has_description) {
    if (facts.kind == 2) pd.KitOptionWord() = 0;
    pd.DefaultPatternSize() = facts.default_pattern_size;
    // A pattern size of 0 leaves the mode as the defaults gave it.
    if (facts.default_pattern_size != 0) pd.PatternMode() = 2;
    pd.PatternBase() = 48;
    pd.PatternMemory() = 48 + facts.pattern_bytes;
    pd.DeviceFontCount() = facts.font_count;
  }
  return 1;
}
