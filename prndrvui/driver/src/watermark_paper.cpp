// Whether the chosen watermark's rendered image is larger than the paper it is printed on.
#include "prndriver/devmode.h"
#include "prndriver/uicontext.h"
#include "prnengine/mediator.h"
#include "prndriver/watermark.h"

namespace {
constexpr int kWatermarkCombo = 18089, kPrintPaper = 18050, kOriginalPaper = 18047, kSameAsOriginal = 257;
}  // namespace

// Returns 1 when either rendered side is longer than the paper's; 0 means that it fits or was not
// compared, as when the record, a handler or the paper entry is missing.
int UIContext::WatermarkExceedsPaper() {
  if (!PrivateDevmode) return 0;
  ::PrivateDevmode pd(PrivateDevmode);
  // The live combo value goes into the private device mode first, so the lookup below uses the
  // current selection; calling this therefore changes the device mode.
  if (CInterfaceHandler* effect = Mediator ? Mediator->GetInterfaceHandler(106) : nullptr)
    pd.WatermarkIndex() = static_cast<int16_t>(effect->GetDynamicComboValue(kWatermarkCombo));
  const int index = pd.WatermarkIndex();
  BYTE* bytes = index >= 0 ? WatermarkRecord(this, static_cast<std::size_t>(index)) : nullptr;
  if (!bytes) return 0;
  const WatermarkData record(bytes);
  if (record.Outline() == 0 && IsPropertySheet == 0) return 0;
  if (!PublicDevmode) return 0;
  CInterfaceHandler* basic = Mediator ? Mediator->GetInterfaceHandler(101) : nullptr;
  if (!basic) return 0;
  int paper = basic->GetDynamicComboValue(kPrintPaper);
  if (paper == kSameAsOriginal) paper = basic->GetDynamicComboValue(kOriginalPaper);
  CPalDataLayer* data = Mediator->GetDataLayer();
  CPaperSizeHandler* papers = data ? data->GetPaperSizeHandler(u"") : nullptr;
  const CPaperDimensionInfo* entry = papers ? papers->FindPaper(paper) : nullptr;
  if (!entry) return 0;
  const int64_t dpi = record.Resolution();
  // Tenths of a millimetre become dots at 254 to the inch, rounded down: 2100 at 600 dpi gives
  // 4960, so an image 4961 dots wide exceeds it.
  const int64_t width = entry->width_tenth_mm * dpi / 254, length = entry->length_tenth_mm * dpi / 254;
  return record.Get<int32_t>(WatermarkData::kRenderedCx) > width ||
                 record.Get<int32_t>(WatermarkData::kRenderedCy) > length
             ? 1
             : 0;
}
