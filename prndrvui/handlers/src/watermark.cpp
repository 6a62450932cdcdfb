// The watermark editor's handler (120): one record of the context's watermark list to and
// from the editor's states, and the editor's notifications.
#include <cmath>

#include "page_common.h"
#include "prnhandlers/dialogs.h"
#include "prnhandlers/handlers.h"

using namespace handler_detail;

namespace {

constexpr int kCaption = 18205, kStyle = 18447, kSize = 18184, kAngle = 18185, kSolid = 18024, kOutline = 18028;
constexpr int kTransparent = 18032, kTransparency = 18187, kX = 18193, kY = 18192, kInches = 2162, kMm = 2163;
constexpr int kCentre = 18191, kRestore = 2161, kFont = 18445, kPreviewControl = 18723;

template <typename T>
T Get(const BYTE* r, std::size_t at) {
  // Copying the bytes avoids any demand on the alignment of the record's fields. Neither helper
  // checks bounds, so the offset plus the size of T must lie within the record.
  T v;
  std::memcpy(&v, r + at, sizeof v);
  return v;
}
template <typename T>
void Put(BYTE* r, std::size_t at, T v) {
  std::memcpy(r + at, &v, sizeof v);
}

BYTE* CurrentRecord(UIContext* c) {
  // A negative index means that no record is selected. Callers must test the result for null.
  return c && c->CurrentWatermark >= 0 ? WatermarkRecord(c, static_cast<std::size_t>(c->CurrentWatermark)) : nullptr;
}

// Tenths of a millimetre from hundredths, half away from zero.
std::int32_t Tenths(int hundredths) { return static_cast<std::int32_t>(std::lround(hundredths / 10.0)); }

}  // namespace

BOOL CWaterMarkInterfaceHandler::LoadFromDevmode() {
  if (!context) return 0;
  BYTE* r = CurrentRecord(context);
  if (!r) return 1;
  // The combo value combines two switches, 1 for bold and 2 for italic, so 3 means both.
  SetComboValue(kStyle, (Get<std::int32_t>(r, WatermarkData::kBold) ? 1 : 0) +
                            (Get<std::int32_t>(r, WatermarkData::kItalic) ? 2 : 0));
  std::u16string caption;
  // The length limit ends the loop even if a record's caption fills its field without a
  // terminating zero.
  for (std::size_t i = 0; i < WatermarkData::kCaptionChars; ++i) {
    const char16_t ch = Get<char16_t>(r, WatermarkData::kCaption + 2 * i);
    if (!ch) break;
    caption.push_back(ch);
  }
  SetEditText(kCaption, caption);
  SetEditText(kSize, DecimalText(Get<std::int16_t>(r, WatermarkData::kPtSize)));
  // The angle is stored in tenths of what the box shows: 450 appears as 45. The division drops a
  // remaining tenth.
  SetEditText(kAngle, DecimalText(Get<std::int16_t>(r, WatermarkData::kAngle) / 10));
  const std::int32_t kind = Get<std::int32_t>(r, WatermarkData::kOutline);
  // With any other stored kind the three buttons keep their present state.
  if (kind >= 0 && kind <= 2) {
    SetRadioCheck(kSolid, kind == 0 ? 1 : 0);
    SetRadioCheck(kOutline, kind == 1 ? 1 : 0);
    SetRadioCheck(kTransparent, kind == 2 ? 1 : 0);
  }
  // The low byte alone gives the grey level, since saving puts the same level into three bytes.
  // 128 gives (12800 + 128) / 255, shown as 50, and 50 is saved as 128 again.
  const int grey = Get<std::uint32_t>(r, WatermarkData::kTransparency) & 0xFF;
  SetEditText(kTransparency, DecimalText((grey * 100 + 128) / 255));
  const bool metric = Get<std::int32_t>(r, WatermarkData::kMetric) != 0;
  // Tenths to hundredths in 64 bits: a record's position may be any 32-bit value.
  SetEditText(kX,
              FormatSignedMeasurement(context, Get<std::int32_t>(r, WatermarkData::kPositionX) * 10LL, metric ? 1 : 2));
  SetEditText(kY,
              FormatSignedMeasurement(context, Get<std::int32_t>(r, WatermarkData::kPositionY) * 10LL, metric ? 1 : 2));
  SetRadioCheck(kMm, metric ? 1 : 0);
  SetRadioCheck(kInches, metric ? 0 : 1);
  // Loading also writes: the render option in the record itself is set back to 0.
  Put<std::int32_t>(r, WatermarkData::kRenderOption, 0);
  return 1;
}

BOOL CWaterMarkInterfaceHandler::SaveToWatermarkRecord() {
  if (!context || !context->WatermarkList) return 0;
  BYTE* r = CurrentRecord(context);
  if (!r) return 0;
  const int style = GetComboValue(kStyle);
  // Reverses the sum made on loading: 1 and 3 contain bold, 2 and 3 contain italic.
  Put<std::int32_t>(r, WatermarkData::kBold, style == 1 || style == 3 ? 1 : 0);
  Put<std::int32_t>(r, WatermarkData::kItalic, style == 2 || style == 3 ? 1 : 0);
  // Record 0 stands for no watermark: its caption stays.
  if (context->CurrentWatermark != 0) {
    const std::u16string caption = GetEditText(kCaption);
    // Clearing the whole field first removes the remains of a longer caption. Copying at most one
    // character less than the field holds then leaves a terminating zero in place.
    std::memset(r + WatermarkData::kCaption, 0, WatermarkData::kCaptionChars * 2);
    std::memcpy(r + WatermarkData::kCaption, caption.data(),
                std::min<std::size_t>(caption.size(), WatermarkData::kCaptionChars - 1) * 2);
  }
  Put<std::int16_t>(r, WatermarkData::kPtSize, static_cast<std::int16_t>(DecimalOf(GetEditText(kSize))));
  Put<std::int16_t>(r, WatermarkData::kAngle, static_cast<std::int16_t>(DecimalOf(GetEditText(kAngle)) * 10));
  const int solid = GetCheck(kSolid), outline = GetCheck(kOutline), transparent = GetCheck(kTransparent);
  // The kind changes only when exactly one button is checked; any other combination keeps the
  // stored one.
  if (solid && !outline && !transparent) Put<std::int32_t>(r, WatermarkData::kOutline, 0);
  if (!solid && outline && !transparent) Put<std::int32_t>(r, WatermarkData::kOutline, 1);
  if (!solid && !outline && transparent) Put<std::int32_t>(r, WatermarkData::kOutline, 2);
  std::uint32_t grey = 0;
  // Solid and outline watermarks are stored with a grey of 0, whatever the transparency box says.
  if (!outline && !solid) {
    const std::u16string text = GetEditText(kTransparency);
    // An empty box counts as 50 percent.
    const long long percent = text.empty() ? 50 : DecimalOf(text);
    // Adding 50 before the division rounds to the nearest level, and the mask keeps it within a
    // byte. For 50 percent the level is 128, and the stored colour 0x808080.
    const std::uint32_t g = static_cast<std::uint32_t>((percent * 255 + 50) / 100) & 0xFF;
    grey = g + g * 0x100 + g * 0x10000;
  }
  Put<std::uint32_t>(r, WatermarkData::kTransparency, grey);
  // The unit must be known before the positions are parsed, because the same text means a
  // different length in inches and in millimetres.
  const bool mm = !GetCheck(kInches);
  // Parsing yields hundredths of a millimetre while the record holds tenths, so 1235 is stored as
  // 124.
  Put<std::int32_t>(r, WatermarkData::kPositionX, Tenths(ParseMeasurement(GetEditText(kX), context, mm)));
  Put<std::int32_t>(r, WatermarkData::kPositionY, Tenths(ParseMeasurement(GetEditText(kY), context, mm)));
  // Inches are recorded only if their button alone is checked; every other combination is stored
  // as metric.
  Put<std::int32_t>(r, WatermarkData::kMetric, GetCheck(kInches) && !GetCheck(kMm) ? 0 : 1);
  return 1;
}

void CWaterMarkInterfaceHandler::OnControlNotify(const std::u16string& control_id, WORD code) {
  CPdWatermark* editor = context ? context->Dialogs.Watermark : nullptr;
  if (!editor) return;
  switch (const int id = ParseDecimal(control_id)) {
    case kRestore: editor->RestoreDefaults(); break;
    case kInches:
    case kMm: editor->OnPositionEdit(id); break;
    case kSolid:
    case kOutline:
    case kTransparent:
      editor->InvalidatePreview();
      editor->OnTransparencyChanged(1);
      break;
    case kSize:
    case kAngle:
    case kTransparency:
    case kY:
    case kX:
      // Leaving the box validates its number, while other notifications bring the scroll control
      // into line with the text.
      if (code == EN_KILLFOCUS) editor->ValidateNumberEdit(id);
      else editor->SyncEditWithScroll(id);
      editor->InvalidatePreview();
      // Number edits go on into the caption's case, so they also run OnCaptionChanged.
      [[fallthrough]];
    case kCaption:
      editor->OnCaptionChanged();
      editor->InvalidatePreview();
      break;
    case kCentre: editor->UpdatePositionRange(); break;
    case kFont:
    case kStyle:
    case kPreviewControl: editor->InvalidatePreview(); break;
    default: break;
  }
}
