// The Paper Handling tab's handler (124): destination, front and back covers, inserted
// sheets and interleaved sheets, with the paper each takes from its drawer.
#include "page_common.h"
#include "prnengine/model.h"
#include "prnhandlers/dialogs.h"
#include "prnhandlers/handlers.h"
#include "prnhandlers/insert_pages_text.h"

using namespace handler_detail;

namespace {

constexpr int kDestination = 2144, kFrontOn = 18068, kFrontSource = 18072, kFrontStyle = 18073;
constexpr int kBackOn = 18071, kBackSource = 18076, kBackStyle = 18077, kInsertOn = 18079, kInsertText = 18105;
constexpr int kEditInsert = 2145, kInterleaveOn = 18248, kInterleaveSource = 18249, kDuplicate = 18250;
constexpr int kRestore = 1017, kCopies = 18054;
constexpr std::uint32_t kFrontBit = 0x2, kBackBit = 0x4, kInsertBit = 0x10, kInterleaveBit = 0x20;
constexpr std::uint32_t kDuplicateBit = 0x40;
constexpr int kStoredLcf = 260, kShownLcf = 355;
// ParseInsertPagesText clears this many slots but fills as many as ParsePagesText returns, which
// kMaxInsertedSheets limits; the two limits have to agree.
constexpr std::size_t kMaxInserted = 50;

// Where a source's paper size and media type come from.
struct SourceRow {
  // A size_control of 0 marks a source without a paper-size control; MapSheetSource then leaves
  // the size at -1.
  int source, size_control, type_control;
};
// Keyed by the source as the tab shows it: 260 and 355 have separate rows with different controls,
// although both are stored as 260.
constexpr SourceRow kSources[] = {
    {256, 2207, 2213}, {257, 2208, 2214}, {259, 0, 2218},    {260, 2209, 2215},
    {261, 2210, 2216}, {265, 0, 18052},   {355, 2211, 2217},
};

// Drawer paper ids that the device mode spells differently.
std::int16_t TranslateDrawerPaper(int v) {
  switch (v) {
    case 270: return 1;
    case 271: return 9;
    case 272: return 13;
    case 273: return 264;
    default: return static_cast<std::int16_t>(v);
  }
}

// The device mode keeps 260 where the tab shows the large-capacity feeder as 355; it is shown
// as 355 only on devices with pedestal kind 5 or 9.
int ShownSource(const UIContext* c, int stored) {
  // With pedestal kind 5 a stored 260 is shown as 355; with kind 3 it stays 260. Other sources
  // pass through unchanged.
  const std::int32_t pedestal = ConfigValue(c, kPedestalKindOffset);
  return stored == kStoredLcf && (pedestal == 5 || pedestal == 9) ? kShownLcf : stored;
}
// Works without the pedestal kind: 355 and 260 both become 260, and ShownSource separates them
// again on loading.
std::int16_t StoredSource(int shown) { return static_cast<std::int16_t>(shown == kShownLcf ? kStoredLcf : shown); }

// A view of the first four bytes of the 16-byte media field, so assigning to the result writes
// into the device mode and leaves the other twelve bytes alone.
devmode_detail::Scalar<std::int32_t, BYTE> MediaOf(std::span<BYTE, 16> media) {
  return devmode_detail::Scalar<std::int32_t, BYTE>(media.data());
}

}  // namespace

// Expects the shown source, not the stored one. Both outputs are written in every case: a source
// without a row gives size -1 and type 1.
void CPaperHandlingInterfaceHandler::MapSheetSource(int source, std::int16_t* size, std::int32_t* type) const {
  *size = -1;
  *type = 1;
  for (const SourceRow& r : kSources)
    if (r.source == source) {
      if (r.size_control) *size = TranslateDrawerPaper(GetComboValue(r.size_control));
      *type = GetComboValue(r.type_control);
    }
}

BOOL CPaperHandlingInterfaceHandler::LoadFromDevmode() {
  if (!HasDevmode(context)) return 0;
  const PrivateDevmode pd = Private(context);
  const PrivateDevmode block = Block(context);
  const std::uint32_t flags = block.OutputFlags();
  SetComboValue(kDestination, static_cast<int>(block.OutputBin()));

  SetComboValue(kFrontSource, ShownSource(context, pd.FrontCoverSource()));
  SetComboValue(kFrontStyle, static_cast<int>(block.FrontCoverStyle()));
  // The check comes from the flag bit, not from the cover mode: saving sets the mode to 0 for a
  // disabled control but still records its check in the bit.
  SetCheck(kFrontOn, (flags & kFrontBit) ? 1 : 0);
  // Reverses the mapping in save_cover: mode 2 with both sides gives style 2, mode 2 without gives
  // 1, and any other mode gives 0.
  SetComboValue(kFrontStyle, block.CoverMode() == 2 ? (pd.CoverBothSides() != 0 ? 2 : 1) : 0);

  SetComboValue(kBackSource, ShownSource(context, pd.BackCoverSource()));
  SetComboValue(kBackStyle, static_cast<int>(block.BackCoverStyle()));
  SetCheck(kBackOn, (flags & kBackBit) ? 1 : 0);
  SetComboValue(kBackStyle, pd.BackCoverKind() == 2 ? (pd.BackCoverBothSides() != 0 ? 2 : 1) : 0);

  SetCheck(kInsertOn, (flags & kInsertBit) ? 1 : 0);
  BuildInsertPagesText();

  SetComboValue(kInterleaveSource, ShownSource(context, pd.InterleaveSource()));
  SetCheck(kInterleaveOn, (flags & kInterleaveBit) ? 1 : 0);
  SetCheck(kDuplicate, (flags & kDuplicateBit) ? 1 : 0);
  return 1;
}

// Flag changes are collected in a local copy and written back once, after both covers, the inserts
// and the interleaved sheets have added their bits.
BOOL CPaperHandlingInterfaceHandler::SaveToDevmode() {
  if (!HasDevmode(context)) return 0;
  const PrivateDevmode pd = Private(context);
  const PrivateDevmode block = Block(context);
  std::uint32_t flags = block.OutputFlags();
  std::int16_t size = 0;
  std::int32_t type = 0;
  block.OutputBin() = static_cast<std::uint32_t>(GetComboValue(kDestination));

  // A cover's mode: 0 off, 1 printed on the front only (style 0), 2 for the styles 1 and 2;
  // its paper size stays only in mode 1.
  using I16 = devmode_detail::Scalar<std::int16_t, BYTE>;
  // The Scalar parameters are views, so assigning to them changes the device mode even though they
  // are passed by value. `size` and `type` are scratch variables shared with the interleave step,
  // and `flags` gathers the bits.
  auto save_cover = [&](int on, int style_control, int source_control, I16 source, I16 mode, I16 both_sides, I16 paper,
                        std::span<BYTE, 16> media, devmode_detail::Scalar<std::uint32_t, BYTE> style,
                        std::uint32_t bit) {
    const int s = GetComboValue(style_control);
    const int shown = GetComboValue(source_control);
    source = StoredSource(shown);
    style = static_cast<std::uint32_t>(s);
    // Source and style are stored before this test, so the user's choice is kept even while the
    // cover is off.
    if (!CheckedAndEnabled(*this, on)) {
      mode = 0;
      both_sides = 0;
    } else if (s >= 0 && s <= 2) {
      // Style 0 gives mode 1; style 1 gives mode 2 with one side; style 2 gives mode 2 with both
      // sides. A style outside 0 to 2 leaves both fields as they were.
      mode = static_cast<std::int16_t>(s == 0 ? 1 : 2);
      both_sides = static_cast<std::int16_t>(s == 2 ? 1 : 0);
    }
    MapSheetSource(shown, &size, &type);
    paper = size;
    MediaOf(media) = type;
    if (mode != 1) paper = -1;
    flags = WithBit(flags, bit, GetCheck(on));
  };
  save_cover(kFrontOn, kFrontStyle, kFrontSource, pd.FrontCoverSource(), block.CoverMode(), pd.CoverBothSides(),
             pd.FrontCoverPaper(), pd.FrontCoverMedia(), block.FrontCoverStyle(), kFrontBit);
  // The job's front cover waits while sheets are inserted; the cover mode is kept.
  pd.FrontCoverKind() = CheckedAndEnabled(*this, kInsertOn) ? 0 : block.CoverMode().get();
  save_cover(kBackOn, kBackStyle, kBackSource, pd.BackCoverSource(), pd.BackCoverKind(), pd.BackCoverBothSides(),
             pd.BackCoverPaper(), pd.BackCoverMedia(), block.BackCoverStyle(), kBackBit);

  pd.InsertPaperKeep() = 0;
  flags = WithBit(flags, kInsertBit, GetCheck(kInsertOn));
  pd.InsertPaper() = -1;
  ParseInsertPagesText();

  const int interleave_source = GetComboValue(kInterleaveSource);
  pd.InterleaveSource() = StoredSource(interleave_source);
  // 0 is off, 2 is on with the duplicate check, 1 is on without it. As with the covers, only kind
  // 1 keeps a paper size.
  pd.InterleaveKind() = !CheckedAndEnabled(*this, kInterleaveOn) ? 0 : GetCheck(kDuplicate) ? 2 : 1;
  MapSheetSource(interleave_source, &size, &type);
  pd.InterleavePaper() = size;
  MediaOf(pd.InterleaveMedia()) = type;
  if (pd.InterleaveKind() != 1) pd.InterleavePaper() = -1;
  flags = WithBit(flags, kInterleaveBit, GetCheck(kInterleaveOn));
  flags = WithBit(flags, kDuplicateBit, GetCheck(kDuplicate));
  block.OutputFlags() = flags;

  // Copied last because the values are read back from the driver block, where the output flags
  // have only just been written.
  if (JobSettings* job = context->JobSettings.get()) {
    job->OutputBin = block.OutputBin();
    job->OutputFlags = block.OutputFlags();
    job->FrontCoverStyle = block.FrontCoverStyle();
    job->BackCoverStyle = block.BackCoverStyle();
    job->InterleaveStyle = block.InterleaveStyle();
  }
  return 1;
}

// Writes the list in the form ParsePagesText reads. Page 5 in style 2, page 7 in style 1 and page
// 8 in style 0 give "(5,6), 7, 8b". A page 0 ends the list, and a zero in the first slot gives an
// empty text.
void CPaperHandlingInterfaceHandler::BuildInsertPagesText() {
  if (!HasDevmode(context)) return;
  const PrivateDevmode block = Block(context);
  std::u16string text;
  if (block.InsertPage()[0] != 0) {
    for (std::size_t i = 0; i < kMaxInserted; ++i) {
      const int n = block.InsertPage()[i];
      const int style = block.InsertKind()[i];
      if (n > 0) {
        // The pair shows the page and its successor, but only the first number is read back. From
        // 999 on, no successor is shown: "(999),".
        if (style == 2 && n < 999) text += u"(" + DecimalText(n) + u"," + DecimalText(n + 1) + u"),";
        else if (style == 2) text += u"(" + DecimalText(n) + u"),";
        else if (style == 1) text += DecimalText(n) + u",";
        else if (style == 0) text += DecimalText(n) + u"b,";
      }
      // The blank is what separates entries for ParsePagesText, which cuts each piece at its first
      // comma; "7,8b" without it would lose page 8.
      if (n != 0) text += u' ';
      if (i + 1 < kMaxInserted && block.InsertPage()[i + 1] == 0) break;
    }
  }
  // Removes the comma and blank left after the last entry.
  if (text.size() > 1 && text[text.size() - 2] == u',') text.resize(text.size() - 2);
  SetEditText(kInsertText, text);
}

// The copies control's maximum serves as the highest page accepted. Without that control's
// description the method returns before clearing, so the stored pages survive. The mediator must
// not be null.
void CPaperHandlingInterfaceHandler::ParseInsertPagesText() {
  CPalControlInfo* copies =
      mediator->GetDataLayer() ? mediator->GetDataLayer()->GetControlInfo(DecimalText(kCopies)) : nullptr;
  if (!copies || !HasDevmode(context)) return;
  const PrivateDevmode block = Block(context);
  // Cleared first so that a shorter list leaves no old pages behind it. The kinds need no
  // clearing, since reading stops at the first page 0.
  for (std::size_t i = 0; i < kMaxInserted; ++i) block.InsertPage()[i] = 0;
  const std::vector<InsertedSheet> sheets = ParsePagesText(GetEditText(kInsertText), ParseDecimal(copies->maximum));
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    block.InsertPage()[i] = sheets[i].page;
    block.InsertKind()[i] = sheets[i].style;
  }
}

// Writes just the insert fields, by the same steps as SaveToDevmode, and leaves the JobSettings
// copy alone.
void CPaperHandlingInterfaceHandler::ApplyInsertPagesCheck() {
  if (!HasDevmode(context)) return;
  const PrivateDevmode pd = Private(context);
  const PrivateDevmode block = Block(context);
  block.OutputFlags() = WithBit(block.OutputFlags(), kInsertBit, GetCheck(kInsertOn));
  pd.InsertPaperKeep() = 0;
  pd.InsertPaper() = -1;
  ParseInsertPagesText();
}

// The tab is marked as changed for any control id, after the restore or edit action has run,
// provided the dialog exists.
void CPaperHandlingInterfaceHandler::OnControlNotify(const std::u16string& control_id, WORD) {
  const int id = ParseDecimal(control_id);
  CPdPaperHandlingDlg* dialog = context ? context->Dialogs.PaperHandling : nullptr;
  if (id == kRestore && context && context->Dialogs.InsertPages) context->Dialogs.InsertPages->ResetInsertPages();
  if (id == kEditInsert && dialog) dialog->OpenInsertPages();
  if (dialog) NotifyTabChanged(dialog->Window());
}
