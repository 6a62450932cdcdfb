// The Effect tab's handlers: the frame (106), whose Restore Defaults brings back the panel's
// factory settings, the shipped profile and its overlay, and the PostScript effect panel (158,
// 159), between the watermark and overlay choices and options and the private device mode.
#include <algorithm>

#include "page_common.h"
#include "plat/unicode.h"
#include "prndriver/measure.h"
#include "prnhandlers/dialogs.h"
#include "prnhandlers/handlers.h"
#include "prnhandlers/preview_hooks.h"

using namespace handler_detail;

namespace {

// Moves the effect panel's settings between its controls and the private device mode, and carries
// out the panel's buttons. Loading and saving go through two views of the device mode, pd and
// block, and each hands the overlay part to a helper of its own. Some output flags are kept a
// second time in the context's JobSettings when that exists. The frame's handler instead works
// through the mediator: defaults first, then the shipped profile, then its overlay. The watermark
// dialog is told which record to show through context->CurrentWatermark, so that index has to be
// set before the dialog opens.
constexpr int kWatermark = 18089, kAdd = 18235, kEdit = 18063, kDeleteWatermark = 18236, kFirstPageOnly = 18237;
constexpr int kOverlay = 18005, kOverlayOver = 18617, kDeleteOverlay = 18238, kRotate = 18002, kMirror = 18043;
constexpr int kNegative = 18045, kEffectRestore = 18434;
constexpr std::uint32_t kMirrorBit = 0x08, kNegativeJobBit = 0x10, kNegativeBit = 0x80, kOverOutputBit = 0x200;
// SaveOverlay writes one of these three values; LoadOverlay accepts 1 as well.
constexpr std::int16_t kNoOverlay = 0, kOverlayOverDocument = 2, kOverlayUnderDocument = 4;
constexpr std::uint32_t kOverlayJob = 9;
constexpr std::size_t kMetricAt = 300, kOverlayFileChars = 13;
constexpr std::size_t kOverlayFolderChars = 127;

// The Add button's state becomes "D", shown, stored and followed by its rules.
void DisableAddButton(CMediator* m) {
  CObserver* o = m ? m->FindObserver(DecimalText(kAdd)) : nullptr;
  CState* s = o ? o->CreateStateFromControl() : nullptr;
  if (!s) return;
  s->SetValue(u"D");
  // The store is handed the observer and not the state, so the observer has to take the "D" before
  // it is stored. The rules run last, on the stored result.
  o->Update(s, 0);
  CStateStore& store = m->GetStateStore();
  store.StoreObserverState(*o);
  store.ApplyRules(*o, 1);
}

// Works in one direction only: with room left in the list the button keeps the state it has.
void DisableAddWhenFull(UIContext* c, CMediator* m) {
  if (WatermarkListFull(c)) DisableAddButton(m);
}

// The panel's page changed: the sheet around the Effect tab that holds the panel hears of it.
void MarkEffectSheetChanged(UIContext* c) {
  HWND panel = c && c->Dialogs.Effect ? c->Dialogs.Effect->Window() : nullptr;
  if (panel) NotifyTabChanged(::GetParent(panel));
}

std::u16string OverlayFileOf(const PrivateDevmode& pd) { return pd.OverlayName().Get(); }

// The 1-based position of the overlay file's display name in the overlay list (the last
// equal entry when names repeat), 0 when it has none.
int OverlayPosition(UIContext* c, const std::u16string& file_name) {
  if (file_name.empty()) return 0;
  WCHAR display[65] = {};
  // The display name has room for 64 characters and its NUL. A file without a display name counts
  // as not listed.
  if (!preview_hooks::FindOverlayName(c, file_name.c_str(), display)) return 0;
  const std::u16string shown(plat::U16View(display));
  const std::vector<std::u16string> names = preview_hooks::ListOverlayNames(c);
  // Counts down with a 1-based index, so the unsigned counter stops cleanly at 0. For the names A,
  // B, A and the shown name A, the first test is names[2] and the result is 3.
  for (std::size_t i = names.size(); i > 0; --i)
    if (names[i - 1] == shown) return static_cast<int>(i);
  return 0;
}

}  // namespace

// ---- 106

void CEffectBaseIH::OnControlNotify(const std::u16string& control_id, WORD) {
  if (!mediator) return;
  // This runs for a notification from any control of the frame, not just the restore button; so
  // does the preview call at the end.
  mediator->GetStateStore().RestoreDefaults(u"158");
  if (ParseDecimal(control_id) == kEffectRestore) {
    HANDLE printer = context ? context->Printer : nullptr;
    // The profile is loaded over the restored defaults, and the overlay after the profile. The
    // full-list check comes last, so that none of these steps can leave Add enabled when there is
    // no room.
    mediator->LoadDefaultProfile(printer, context);
    LoadDefaultOverlay(printer, context);
    DisableAddWhenFull(context, mediator);
  }
  mediator->NotifyPreview(nullptr);
}

void CEffectBaseIH::LoadDefaultOverlay(HANDLE printer, UIContext* c) {
  if (!mediator || !c) return;
  const std::u16string path = mediator->Services().FindDriverFile(printer, u"prndrvpr.gps");
  // The path has to fit a 260-character buffer with its NUL, so 259 characters is the longest
  // accepted.
  if (path.empty() || path.size() >= 260) return;
  std::unique_ptr<CProfileHandler> profile = mediator->Services().CreateProfileHandler();
  if (!profile || !profile->IsValidProfile(path)) return;
  profile->LoadOverlayName(path, c);
  CObserver* o = mediator->FindObserver(DecimalText(kOverlay));
  CState* s = o ? o->CreateStateFromControl() : nullptr;
  // The state is read back from the control after the overlay name was loaded, and becomes the
  // default in the control's description. Without the control or its description the old default
  // stays.
  if (s && o->description) o->description->default_value = s->Value();
}

// ---- 158, 159

BOOL CEffectInterfaceHandler::LoadFromDevmode() {
  if (!HasDevmode(context)) return 0;
  const PrivateDevmode pd = Private(context);
  const PrivateDevmode block = Block(context);
  // The index is kept in the context too, because GetDynamicItems takes the list's selection from
  // there.
  context->CurrentWatermark = block.WatermarkIndex();
  SetDynamicComboValue(kWatermark, context->CurrentWatermark);
  LoadOverlay();
  SetCheck(kFirstPageOnly, pd.WatermarkFirstPageOnly() != 0 ? 1 : 0);
  SetCheck(kRotate, pd.Rotate180() != 0 ? 1 : 0);
  SetCheck(kMirror, (pd.JobFlags() & kMirrorBit) ? 1 : 0);
  SetCheck(kNegative, (block.OutputFlags() & kNegativeBit) ? 1 : 0);
  return 1;
}

BOOL CEffectInterfaceHandler::SaveToDevmode() {
  if (!HasDevmode(context)) return 0;
  // The fields from 1820 on are the driver block's, written through the context: for the
  // factory defaults the block is the defaults' work area, not the device mode's own.
  const PrivateDevmode pd = Private(context);
  const PrivateDevmode block = Block(context);
  block.WatermarkIndex() = static_cast<std::int16_t>(GetDynamicComboValue(kWatermark));
  pd.WatermarkFirstPageOnly() = GetCheck(kFirstPageOnly) ? 1 : 0;
  pd.Rotate180() = GetCheck(kRotate) ? 1 : 0;
  // A disabled mirror box leaves the stored bit as it was instead of clearing it.
  if (IsEnabled(*this, kMirror)) pd.JobFlags() = WithBit(pd.JobFlags(), kMirrorBit, GetCheck(kMirror));
  const bool negative = GetCheck(kNegative) != 0;
  // The 0x80 bit follows the check mark alone, while the job bit 0x10 also needs the control
  // enabled. A checked but disabled box therefore stores 0x80 set and 0x10 clear, and
  // LoadFromDevmode, which reads 0x80, shows the check again.
  block.OutputFlags() = WithBit(block.OutputFlags(), kNegativeBit, negative);
  if (context->JobSettings)
    context->JobSettings->OutputFlags = WithBit(context->JobSettings->OutputFlags, kNegativeBit, negative);
  pd.JobFlags() = WithBit(pd.JobFlags(), kNegativeJobBit, negative && IsEnabled(*this, kNegative));
  SaveOverlay();
  return 1;
}

void CEffectInterfaceHandler::LoadOverlay() {
  const PrivateDevmode pd = Private(context);
  const std::int16_t kind = pd.OverlayMode();
  int item = 0;
  // Item 0 stands for no overlay. It is also shown for an overlay job, for other mode values and
  // for a file that is not in the list.
  if ((kind == 0 || kind == 1 || kind == 2 || kind == 4) && Block(context).PrintMode() != kOverlayJob)
    item = OverlayPosition(context, OverlayFileOf(pd));
  SetDynamicComboValue(kOverlay, item);
  SetCheck(kOverlayOver, context->JobSettings && (context->JobSettings->OutputFlags & kOverOutputBit) ? 1 : 0);
}

void CEffectInterfaceHandler::SaveOverlay() {
  CObserver* o = mediator ? mediator->FindObserver(DecimalText(kOverlay)) : nullptr;
  // With the list missing or disabled nothing about the overlay is saved, not even the 0x200 bit.
  if (!o || !o->IsEnabled()) return;
  const PrivateDevmode pd = Private(context);
  const PrivateDevmode block = Block(context);
  const CState* s = mediator->GetState(DecimalText(kOverlay));
  const std::u16string state = s ? s->Value() : std::u16string();
  const bool over = GetCheck(kOverlayOver) != 0;
  if (block.PrintMode() == kOverlayJob) {
    // An overlay job makes a new overlay: its name and folder stay as the job set them.
  } else if (state.size() >= 2 && state[0] == u'E' && state[1] == u'2') {
    pd.OverlayName().Clear();
    pd.OverlayMode() = kNoOverlay;
  } else {
    pd.OverlayMode() = over ? kOverlayOverDocument : kOverlayUnderDocument;
    WCHAR file[kOverlayFileChars + 1] = {};
    bool found = false;
    if (IsLiveWindow(o->control_window)) {
      const LRESULT i = ::SendMessageW(o->control_window, CB_GETCURSEL, 0, 0);
      // A missing selection gives a negative index, which is turned into -1 here so that the text
      // is not asked for. The length excludes the NUL, hence the extra character in the buffer.
      const LRESULT n = i >= 0 ? ::SendMessageW(o->control_window, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0) : -1;
      if (n >= 0) {
        std::vector<WCHAR> text(static_cast<std::size_t>(n) + 1, u'\0');
        ::SendMessageW(o->control_window, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
        found = preview_hooks::FindOverlayFile(context, text.data(), file) != 0;
      }
    }
    // Cleared before the copy, so a display name that matches no file leaves an empty name and not
    // the previous one.
    pd.OverlayName().Clear();
    if (found) {
      std::copy_n(file, kOverlayFileChars, reinterpret_cast<char16_t*>(pd.OverlayName().data()));
      WCHAR folder[260] = {};
      // The whole path is zeroed first and one character less than its size is copied, so it stays
      // terminated. If the folder can't be had, the path is left empty.
      std::fill(std::begin(context->OverlayPath), std::end(context->OverlayPath), u'\0');
      if (GetUserWorkFolder(folder, context->Printer))
        std::copy_n(folder, std::size(context->OverlayPath) - 1, context->OverlayPath);
    }
    block.OverlayFile().Set(std::u16string_view(plat::U16View(context->OverlayPath)), kOverlayFolderChars);
  }
  // Reached from all three branches, so the over setting is saved for an overlay job and for no
  // overlay too.
  block.OutputFlags() = WithBit(block.OutputFlags(), kOverOutputBit, over);
  if (context->JobSettings)
    context->JobSettings->OutputFlags = WithBit(context->JobSettings->OutputFlags, kOverOutputBit, over);
}

void CEffectInterfaceHandler::GetDynamicItems(const std::u16string& control_id, std::vector<std::u16string>& items,
                                              int& selected, int, int) {
  if (!context) return;
  const int id = ParseDecimal(control_id);
  if (id == kWatermark) {
    // Record 0 is left out of the items. With a WatermarkCount of 4, records 1, 2 and 3 are added.
    for (int i = 1; i < context->WatermarkCount; ++i) {
      const BYTE* r = WatermarkRecord(context, static_cast<std::size_t>(i));
      if (!r) break;
      items.push_back(RecordCaption(r));
    }
    selected = context->CurrentWatermark > context->WatermarkCount ? -1 : context->CurrentWatermark;
  } else if (id == kOverlay) {
    items = preview_hooks::ListOverlayNames(context);
    if (context->PrivateDevmode) {
      const int position = OverlayPosition(context, OverlayFileOf(Private(context)));
      // No match becomes -1 here, while LoadOverlay uses item 0. Without a private device mode the
      // caller's selection is left alone.
      selected = position > 0 ? position : -1;
    }
  }
}

void CEffectInterfaceHandler::OnControlNotify(const std::u16string& control_id, WORD) {
  if (!context) return;
  CPdEffectPSDlg* panel = context->Dialogs.Effect;
  switch (ParseDecimal(control_id)) {
    case kRotate:
    case kMirror:
    case kNegative:
    case kFirstPageOnly:
    case kOverlayOver: MarkEffectSheetChanged(context); break;
    case kOverlay:
      if (context->Dialogs.PrintJob) context->Dialogs.PrintJob->ApplyPrintModeAvailability();
      MarkEffectSheetChanged(context);
      break;
    case kEdit: {
      CObserverGroup* group = mediator ? mediator->GetObserverGroup(ParseDecimal(page_id)) : nullptr;
      CObserver* combo = group ? group->FindObserver(DecimalText(kWatermark)) : nullptr;
      if (!combo || !IsLiveWindow(combo->control_window)) break;
      // The index comes from the list window itself. Without a selection the dialog stays closed
      // and CurrentWatermark keeps its value.
      const LRESULT i = ::SendMessageW(combo->control_window, CB_GETCURSEL, 0, 0);
      if (i == CB_ERR) break;
      context->CurrentWatermark = static_cast<std::int16_t>(i);
      if (panel) panel->OpenWatermarkDialog();
      break;
    }
    case kWatermark:
      DisableAddWhenFull(context, mediator);
      MarkEffectSheetChanged(context);
      break;
    case kAdd: {
      // The new watermark uses the record just behind the last one, at index WatermarkCount. The
      // count itself is not raised here.
      context->CurrentWatermark = context->WatermarkCount;
      if (BYTE* r = WatermarkRecord(context, static_cast<std::size_t>(context->WatermarkCount))) {
        // A new watermark is placed in inches for a user who measures in inches.
        const std::int32_t metric = mediator && IsInchLanguage(mediator->Services().GetUserDefaultLangID()) ? 0 : 1;
        // Copied as bytes because the field lies inside a byte record, where a direct 32-bit write
        // would rely on alignment.
        std::memcpy(r + kMetricAt, &metric, sizeof metric);
      }
      if (panel) panel->OpenWatermarkDialog();
      break;
    }
    case kDeleteWatermark:
      if (panel) panel->DeleteWatermark();
      break;
    case kDeleteOverlay:
      if (panel) panel->DeleteOverlay();
      break;
    default: break;
  }
}
