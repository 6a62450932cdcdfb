// The Finishing tab's handler (153): copy handling, two-sided and booklet printing, pages per
// sheet, stapling, hole punching and the custom margin switch.
#include <array>

#include "page_common.h"
#include "prnengine/observers.h"
#include "prnhandlers/dialogs.h"
#include "prnhandlers/handlers.h"

using namespace handler_detail;

namespace {

// Carries the finishing choices between the page's controls and the private device mode, and
// answers the page's events. On saving, a feature's value is switched off when its box is
// unchecked or disabled, but its flag bit follows the check mark alone, so loading can show the
// mark again. List selections are also remembered byte by byte, whether or not their feature is
// on. Changes that affect how pages fit a sheet refresh the scale held by the Basic handler. After
// a restore, the insert-pages text and its table are rewritten for one-sided printing.
constexpr int kRestore = 1001, kCopyHandling = 1002, kBookletDetails = 2128, kPerSheetOn = 2125;
constexpr int kPerSheet = 18689, kDirection = 18690, kBorders = 2130, kStaple = 2126, kStaplePosition = 18691;
constexpr int kPunch = 2127, kPunchKind = 18692, kCustomMargin = 19827, kCustomMarginDetails = 2131;
constexpr int kPortrait = 2120, kManualScale = 18048, kInsertPagesText = 18105;

constexpr std::uint32_t kTwoSidedBit = 0x800, kPerSheetBit = 0x1000, kStapleBit = 0x2000, kPunchBit = 0x4000;
constexpr std::uint32_t kBordersBit = 0x8000;
constexpr std::int16_t kCustomMarginValue = 2;

// The lists whose selections the device mode remembers, one byte each, in this order.
constexpr std::array<int, 4> kRemembered = {kPerSheet, kDirection, kStaplePosition, kPunchKind};

// Copy handling value -> (flag A, flag B).
struct CopyFlags {
  int value;
  std::uint32_t a, b;
};
// The first flag goes to Collate and the second to Alternation. The pair 0, 1 has no entry, so
// loading it leaves the list's selection alone.
constexpr CopyFlags kCopyTable[] = {{0, 1, 0}, {1, 0, 0}, {2, 1, 1}};

// The mediator must not be null. The result is null when handler 101 is absent or of another type,
// so callers test it.
CBasicInterfaceHandler* BasicOf(CMediator* m) {
  return dynamic_cast<CBasicInterfaceHandler*>(m->GetInterfaceHandler(101));
}

// The Basic tab's scale follows the finishing settings.
void RefreshScale(CBasicInterfaceHandler* basic) {
  if (basic) basic->SetScaleText(basic->GetFitToPageScale());
}

}  // namespace

BOOL CFinishingInterfaceHandler::LoadFromDevmode() {
  if (!HasDevmode(context)) return 0;
  const PrivateDevmode pd = Private(context);
  const PrivateDevmode block = Block(context);
  const std::uint32_t flags = block.OutputFlags();
  for (const CopyFlags& c : kCopyTable)
    if (block.Collate() == c.a && block.Alternation() == c.b) SetListValue(kCopyHandling, c.value);

  const int mode = static_cast<int>(block.DuplexMode());
  // SaveToDevmode stores a booklet as DuplexMode 1 with BookletMode 1, so both are needed to tell
  // it from plain mode 1.
  SetListValue(kTwoSidedMode, mode != 0 && pd.BookletMode() == 1 ? kBookletMode : mode);
  SetCheck(kTwoSided, (flags & kTwoSidedBit) ? 1 : 0);

  // One page per sheet means the feature is off. The list has no selection to take from that, so
  // it gets 2 until the remembered bytes are applied below.
  if (pd.PagesPerSheet() == 1) {
    SetListValue(kPerSheet, 2);
    SetListValue(kDirection, 0);
  } else {
    SetListValue(kPerSheet, pd.PagesPerSheet());
    SetListValue(kDirection, pd.BookletDirection());
  }
  SetCheck(kPerSheetOn, (flags & kPerSheetBit) ? 1 : 0);

  // Asked after the two-sided controls were filled, since the answer is taken from this handler.
  // For a booklet the staple and border controls are left untouched.
  if (!IsBooklet(*this)) {
    const int position = block.StaplePosition();
    // Position 0 stands for no staple, which the list can't show, so its first choice is selected.
    // Punching below does the same.
    SetListValue(kStaplePosition, position ? position : 1);
    SetCheck(kStaple, (flags & kStapleBit) ? 1 : 0);
    SetCheck(kBorders, (flags & kBordersBit) ? 1 : 0);
  }
  const int kind = block.PunchPosition();
  SetListValue(kPunchKind, kind ? kind : 1);
  SetCheck(kPunch, (flags & kPunchBit) ? 1 : 0);

  // The remembered selections win: a list keeps its last choice while its feature is off.
  for (std::size_t i = 0; i < kRemembered.size(); ++i) SetListValue(kRemembered[i], block.FinishingBytes()[i]);
  SetCheck(kCustomMargin, pd.CustomMarginOn() == kCustomMarginValue ? 1 : 0);
  return 1;
}

BOOL CFinishingInterfaceHandler::SaveToDevmode() {
  if (!HasDevmode(context)) return 0;
  const PrivateDevmode pd = Private(context);
  const PrivateDevmode block = Block(context);
  // The bits are gathered in this copy and written back once, after the last feature. Bits that
  // belong to other pages pass through unchanged.
  std::uint32_t flags = block.OutputFlags();

  const int copy = GetListValue(kCopyHandling);
  // These are the values for a selection that is not in the table.
  block.Collate() = 1;
  block.Alternation() = 0;
  for (const CopyFlags& c : kCopyTable)
    if (copy == c.value) {
      block.Collate() = c.a;
      block.Alternation() = c.b;
    }

  const bool two_sided = GetCheck(kTwoSided) != 0;
  const bool two_sided_enabled = IsEnabled(*this, kTwoSided);
  const int mode = GetListValue(kTwoSidedMode);
  if (two_sided && two_sided_enabled) {
    // A booklet is printed as duplex mode 1 and told apart by BookletMode, the pair that
    // LoadFromDevmode looks for.
    block.DuplexMode() = mode == kBookletMode ? 1u : static_cast<std::uint32_t>(mode);
    pd.BookletMode() = mode == kBookletMode ? 1 : 0;
  } else {
    block.DuplexMode() = 0;
    pd.BookletMode() = 0;
  }
  flags = WithBit(flags, kTwoSidedBit, two_sided);

  const bool booklet_sheets = two_sided && mode == kBookletMode && two_sided_enabled;
  if (booklet_sheets) {
    // A booklet always puts two pages on a sheet, whatever the per-sheet box says.
    // BookletDirection is left as it is.
    pd.PagesPerSheet() = 2;
  } else if (CheckedAndEnabled(*this, kPerSheetOn)) {
    pd.PagesPerSheet() = GetListValue(kPerSheet);
    pd.BookletDirection() = static_cast<std::int16_t>(GetListValue(kDirection));
  } else {
    pd.PagesPerSheet() = 1;
    pd.BookletDirection() = 0;
  }
  flags = WithBit(flags, kPerSheetBit, GetCheck(kPerSheetOn));

  if (!IsBooklet(*this)) {
    block.StaplePosition() = CheckedAndEnabled(*this, kStaple) ? GetListValue(kStaplePosition) : 0;
    flags = WithBit(flags, kStapleBit, GetCheck(kStaple));
    const bool borders = CheckedAndEnabled(*this, kBorders);
    pd.DrawBorders() = borders ? 1 : 0;
    flags = WithBit(flags, kBordersBit, borders || GetCheck(kBorders));
  }

  // The punched edge depends on how the sheet lies: several pages per sheet turn it.
  CBasicInterfaceHandler* basic = BasicOf(mediator);
  // 1 is portrait and 2 is landscape; without a Basic handler portrait is assumed.
  int orientation = !basic || basic->GetCheck(kPortrait) ? 1 : 2;
  const int per_sheet = GetListValue(kPerSheet);
  if (per_sheet == 2 || per_sheet == 6 || per_sheet == 8) orientation = orientation == 1 ? 2 : 1;
  if (CheckedAndEnabled(*this, kPunch)) {
    const int kind = GetListValue(kPunchKind);
    block.PunchPosition() = kind;
    // Portrait with 2 pages per sheet turns orientation from 1 to 2, so punch kind 1 gives code 1.
    // With 4 pages it stays 1, and the same kind gives code 2.
    block.PunchCode() = orientation == 2 ? (kind == 1 ? 1u : 4u) : (kind == 1 ? 2u : 1u);
  } else {
    block.PunchPosition() = 0;
    block.PunchCode() = 0;
  }
  flags = WithBit(flags, kPunchBit, GetCheck(kPunch));
  block.OutputFlags() = flags;

  for (std::size_t i = 0; i < kRemembered.size(); ++i)
    block.FinishingBytes()[i] = static_cast<std::uint8_t>(GetListValue(kRemembered[i]) & 0xFF);
  pd.CustomMarginOn() = GetCheck(kCustomMargin) ? kCustomMarginValue : 0;

  // The job settings are copied from the block and not from the controls, so this has to follow
  // the writes above.
  if (JobSettings* job = context->JobSettings.get()) {
    job->Collate = block.Collate();
    job->Alternation = block.Alternation();
    job->DuplexMode = block.DuplexMode();
    job->StaplePosition = block.StaplePosition();
    job->PunchPosition = block.PunchPosition();
  }
  return 1;
}

void CFinishingInterfaceHandler::OnControlNotify(const std::u16string& control_id, WORD) {
  CPdFinishingDlg* dialog = context ? context->Dialogs.Finishing : nullptr;
  CBasicInterfaceHandler* basic = BasicOf(mediator);
  const int id = ParseDecimal(control_id);
  bool changed = false;
  switch (id) {
    case kRestore:
    case kTwoSidedMode:
    case kPerSheetOn:
    case kPerSheet:
      // A scale the user set by hand is kept.
      if (basic && !basic->GetCheck(kManualScale)) RefreshScale(basic);
      changed = true;
      break;
    case kCopyHandling:
    case kStaple:
    case kPunch:
    case kBorders:
    case kDirection:
    case kStaplePosition:
    case kPunchKind:
    case kCustomMargin: changed = true; break;
    case kTwoSided: {
      CInterfaceHandler* own = mediator->GetInterfaceHandler(153);
      // When two-sided printing is switched off, the insert-pages text is rebuilt.
      if (own && !own->GetCheck(kTwoSided) && dialog) dialog->RebuildInsertPagesText();
      if (GetListValue(kTwoSidedMode) == kBookletMode) RefreshScale(basic);
      changed = true;
      break;
    }
    case kBookletDetails:
      if (dialog) dialog->OpenBookletDetails();
      break;
    case kCustomMarginDetails:
      if (dialog) dialog->OpenCustomMargin();
      break;
    default: break;
  }
  // Done after the switch and before the sheet hears of the change.
  if (id == kRestore) AdjustInsertPagesAfterRestore();
  if (changed && dialog) NotifyTabChanged(dialog->Window());
}

// Turns each bracketed pair into its first number followed by "b". "E(3,4), (5,6)" becomes
// "E3b,5b" in the loop, and the last pass puts the space back after the comma: "E3b, 5b".
std::u16string CFinishingInterfaceHandler::OneSidedInsertPagesText(const std::u16string& t) {
  std::u16string r(1, t.empty() ? u'E' : t[0]);
  std::size_t pos = 1;
  bool first = true;
  while (pos < t.size()) {
    const std::size_t open = t.find(u'(', pos);
    const std::size_t close = open == std::u16string::npos ? open : t.find(u')', open);
    // Without another complete pair the rest of the text is copied unchanged.
    if (close == std::u16string::npos) {
      r += t.substr(pos);
      break;
    }
    // Later pairs drop the separator space before their "(".
    const std::size_t copy_end = first || open == pos ? open : open - 1;
    r += t.substr(pos, copy_end - pos);
    // The number ends at the comma or at the closing bracket, whichever comes first, so "(7)"
    // gives "7b".
    const std::size_t number_end = std::min(t.find(u',', open), close);
    r += t.substr(open + 1, number_end - open - 1);
    r += u'b';
    first = false;
    pos = close + 1;
    if (pos + 1 > t.size() - 1) break;
  }
  // If nothing followed the letter, the input is returned; an empty input therefore gives an empty
  // result, which the caller tests for.
  if (r.size() < 2) r = t;
  for (std::size_t i = 0; i < r.size(); ++i)
    if (r[i] == u',' && (i + 1 >= r.size() || r[i + 1] != u' ')) r.insert(i + 1, 1, u' ');
  return r;
}

void CFinishingInterfaceHandler::AdjustInsertPagesAfterRestore() {
  const std::u16string id = DecimalText(kInsertPagesText);
  CState* text_state = mediator->GetState(id);
  CState* two_sided = mediator->GetState(DecimalText(kTwoSided));
  // A single character is just the enable letter, with no sheets to rewrite.
  if (!text_state || text_state->Value().size() <= 1) return;
  if (!two_sided || two_sided->Value().rfind(u"E0", 0) != 0) return;
  const std::u16string r = OneSidedInsertPagesText(text_state->Value());
  if (r.empty()) return;
  text_state->SetValue(r);
  if (CObserver* o = mediator->FindObserver(id)) o->Update(text_state, 0);
  if (!HasDevmode(context)) return;
  const PrivateDevmode block = Block(context);
  // Every part of the text after the enable letter is one inserted sheet; the table holds 50.
  std::size_t i = 0, start = 1;
  while (start <= r.size() && i < block.InsertPage().size()) {
    std::size_t end = r.find(u',', start);
    if (end == std::u16string::npos) end = r.size();
    // For "E3b, 5b" the parts are "3b" and " 5b". A part with a "b" gets kind 0, any other kind 1.
    const std::u16string_view part = std::u16string_view(r).substr(start, end - start);
    block.InsertPage()[i] = static_cast<std::int16_t>(DecimalOf(part));
    block.InsertKind()[i] = part.find(u'b') != std::u16string_view::npos ? 0 : 1;
    ++i;
    start = end + 1;
  }
}
