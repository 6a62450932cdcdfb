// The settings engine's side of the watermark editor.
#include "prnpreview/watermark_editor_states.h"

#include <algorithm>

#include "prndriver/uicontext.h"
#include "prndriver/utilities.h"
#include "prnengine/mediator.h"
#include "prnengine/model.h"
#include "prnengine/state.h"
#include "prnengine/state_store.h"
#include "prnengine/table.h"
#include "prnhandlers/handlers.h"
#include "prndriver/watermark.h"
#include "win/winuser.h"

namespace wmeditor {

namespace {

// Page and control ids stay numeric here; the lookups by control turn them into decimal text, so
// 18050 is searched for as "18050".
constexpr int kEditorPage = 120, kBasicPage = 101;
constexpr int kPrintPaper = 18050, kOriginalPaper = 18047, kManualScale = 18048, kPortrait = 2120;
constexpr int kColourMode = 18056, kSameAsOriginal = 257;

CMediator* MediatorOf(UIContext* c) { return c ? c->Mediator : nullptr; }

// Null when the context, mediator or observer is missing, so callers need a single null check.
CPalControlInfo* DescriptionOf(UIContext* c, int control_id) {
  CMediator* m = MediatorOf(c);
  CObserver* o = m ? m->FindObserver(DecimalText(control_id)) : nullptr;
  return o ? o->description : nullptr;
}

CInterfaceHandler* BasicHandler(UIContext* c) {
  CMediator* m = MediatorOf(c);
  return m ? m->GetInterfaceHandler(kBasicPage) : nullptr;
}

// The cast gives null when page 120 has a handler of another type, and loading and saving then
// return false.
CWaterMarkInterfaceHandler* EditorHandler(UIContext* c) {
  CMediator* m = MediatorOf(c);
  return m ? dynamic_cast<CWaterMarkInterfaceHandler*>(m->GetInterfaceHandler(kEditorPage)) : nullptr;
}

// Tenths of a millimetre to whole millimetres.
int Millimetres(int tenths) { return tenths / 10; }

}  // namespace

// An empty result can mean a missing state as well as a state whose value is empty.
std::u16string StateValue(UIContext* c, int control_id) {
  CMediator* m = MediatorOf(c);
  CState* s = m ? m->GetState(DecimalText(control_id)) : nullptr;
  return s ? s->Value() : std::u16string();
}

// Changes the state first, then the control, the store and the dependent rules. A non-null state
// implies that the mediator and observer were found too, so one check covers all three.
void SetStateValue(UIContext* c, int control_id, std::u16string_view value) {
  CMediator* m = MediatorOf(c);
  const std::u16string id = DecimalText(control_id);
  CObserver* o = m ? m->FindObserver(id) : nullptr;
  CState* s = o ? m->GetState(id) : nullptr;
  if (!s) return;
  s->SetValue(value);
  // Must come before the store step, which would otherwise read the control's old content back.
  o->Update(s, 0);
  // The store keeps what the control shows; a control without a window (a tab not made) keeps
  // the value as set.
  if (o->control_window && ::IsWindow(o->control_window)) m->GetStateStore().StoreObserverState(*o);
  // Runs even when the control has no window.
  m->GetStateStore().ApplyRules(*o, 1);
}

// Goes the other way from SetStateValue, from control to store, and applies no rules. Without a
// live window the stored value stays as it was.
void StoreFromControl(UIContext* c, int control_id) {
  CMediator* m = MediatorOf(c);
  CObserver* o = m ? m->FindObserver(DecimalText(control_id)) : nullptr;
  if (o && o->control_window && ::IsWindow(o->control_window)) m->GetStateStore().StoreObserverState(*o);
}

std::u16string MinimumText(UIContext* c, int control_id) {
  const CPalControlInfo* d = DescriptionOf(c, control_id);
  return d ? d->minimum : std::u16string();
}

std::u16string MaximumText(UIContext* c, int control_id) {
  const CPalControlInfo* d = DescriptionOf(c, control_id);
  return d ? d->maximum : std::u16string();
}

PaperView ChosenPaper(UIContext* c) {
  PaperView view;
  CMediator* m = MediatorOf(c);
  CInterfaceHandler* basic = BasicHandler(c);
  CPalDataLayer* data = m ? m->GetDataLayer() : nullptr;
  CPaperSizeHandler* papers = data ? data->GetPaperSizeHandler(u"600,600") : nullptr;
  if (!basic || !papers) return view;
  for (const auto& p : papers->papers) {
    if (!p) continue;
    // Width and length are maximised separately, so the pair may match no single paper: 2970 x
    // 4200 and 3050 x 4000 tenths give 305 x 420 mm.
    view.largest_width_mm = std::max(view.largest_width_mm, Millimetres(p->width_tenth_mm));
    view.largest_length_mm = std::max(view.largest_length_mm, Millimetres(p->length_tenth_mm));
  }
  int paper = basic->GetDynamicComboValue(kPrintPaper);
  // Under manual scaling, or when the print paper is 257 (same as original), the size comes from
  // the original paper's combo.
  if (basic->GetCheck(kManualScale) || paper == kSameAsOriginal) paper = basic->GetDynamicComboValue(kOriginalPaper);
  // An unknown paper leaves the view's default width and length, but the largest sizes found above
  // remain.
  if (const CPaperDimensionInfo* p = papers->FindPaper(paper)) {
    view.width_mm = Millimetres(p->width_tenth_mm);
    view.length_mm = Millimetres(p->length_tenth_mm);
  }
  view.portrait = basic->GetRadioCheck(kPortrait) == 1;
  return view;
}

int ColourMode(UIContext* c) {
  CInterfaceHandler* basic = BasicHandler(c);
  return basic ? basic->GetComboValue(kColourMode) : 0;
}

bool LoadCurrentRecord(UIContext* c) {
  CWaterMarkInterfaceHandler* h = EditorHandler(c);
  return h && h->LoadFromDevmode();
}

bool SaveCurrentRecord(UIContext* c) {
  CWaterMarkInterfaceHandler* h = EditorHandler(c);
  return h && h->SaveToWatermarkRecord();
}

// Propagates the change of each control on the page before redrawing it once. Without a data layer
// or tab description, nothing is refreshed.
void RefreshEditorPage(UIContext* c) {
  CMediator* m = MediatorOf(c);
  CPalGUITabInfo* tab = m && m->GetDataLayer() ? m->GetDataLayer()->GetTabInfo(DecimalText(kEditorPage)) : nullptr;
  if (!tab) return;
  for (const auto& control : tab->controls)
    if (control) m->GetStateStore().PropagateChange(control->id);
  m->RefreshTab(kEditorPage);
}

int FactoryWatermarkCount(UIContext* c) { return ::FactoryWatermarkCount(MediatorOf(c)); }

// A null context or record returns false before the record is touched.
bool RestoreFactoryWatermark(UIContext* c, BYTE* record, int index) {
  return c && record && ::RestoreFactoryWatermark(WatermarkData(record), c->Printer, c->Mediator, index);
}

}  // namespace wmeditor
