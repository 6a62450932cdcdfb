// The print-job panel's handler (102): the print mode in the device mode, the detail flows
// of the modes, Restore Defaults of every tab, and the store-to-box dialog of the job start.
#include <algorithm>
#include <atomic>

#include "page_common.h"
#include "prnengine/model.h"
#include "prnengine/state_store.h"
#include "prnhandlers/dialogs.h"
#include "prnhandlers/handlers.h"
#include "prnhandlers/preview_hooks.h"

using namespace handler_detail;

namespace {

constexpr int kPrintMode = 18693, kDetails = 18698, kWatermarkAdd = 18235, kCustomPaper = 18695;
constexpr int kStoreToBox = 5, kScheduled = 2, kPrivate = 3, kOverlayJob = 9;
// OnControlNotify treats these buttons alike: each one runs the whole restore branch.
constexpr int kRestoreButtons[] = {1001, 1004, 1016, 1017, 18434, 18701};
constexpr UINT kBoxNameString = 4077;
constexpr WORD kStoreToBoxTemplate = 160, kPasswordTemplate = 147;

// Null until registered. RunStoreToBoxDialog then uses StoreToBoxDialogProc, whereas
// RunPrivatePasswordDialog opens nothing and returns 0.
std::atomic<DLGPROC> g_store_to_box_proc{nullptr};
std::atomic<DLGPROC> g_password_proc{nullptr};

// The box of the job settings is forgotten; the box name shows its default text.
void ClearBox(UIContext* c) {
  if (JobSettings* job = c->JobSettings.get()) {
    std::fill(std::begin(job->BoxNumber), std::end(job->BoxNumber), 0);
    std::fill(std::begin(job->BoxPassword), std::end(job->BoxPassword), 0);
    std::fill(std::begin(job->BoxName), std::end(job->BoxName), 0);
  }
  std::fill(std::begin(c->BoxNameText), std::end(c->BoxNameText), 0);
  c->LoadString(kBoxNameString, c->BoxNameText, 256);
}

// A button's stored state becomes "D" and is pushed into its control.
void DisableStoredState(CMediator* m, int control_id) {
  const std::u16string id = DecimalText(control_id);
  CState* s = m->GetState(id);
  if (!s) return;
  s->SetValue(u"D");
  if (CObserver* o = m->FindObserver(id)) o->Update(s, 0);
}

bool CannotWriteSettings(const UIContext* c) { return !CanWriteToRegistry() || c->PrinterDataReadOnly; }

// The print modes without store to box, and the model's default mode selected again.
void WithoutStoreToBox(CMediator* m) {
  // The state text is one letter followed by a digit per model option, so option i sits at i + 1;
  // "2" marks the selected one. With option values 0, 5, 3, state "E121" and model default "E211",
  // option 5 is zeroed to give "E101", then the default is selected: "E201".
  const std::u16string id = DecimalText(kPrintMode);
  CState* s = m->GetState(id);
  CPalControlInfo* info = m->GetDataLayer() ? m->GetDataLayer()->GetControlInfo(id) : nullptr;
  if (!s || !info) return;
  std::u16string text = s->Value();
  for (std::size_t i = 0; i < info->values.size() && i + 1 < text.size(); ++i)
    if (ParseDecimal(info->values[i].value) == kStoreToBox) text[i + 1] = u'0';
  const std::u16string& model = info->default_value;
  // The search starts at 1 to skip the leading letter.
  const std::size_t chosen = model.find(u'2', 1);
  if (chosen != std::u16string::npos) {
    const std::size_t current = text.find(u'2', 1);
    // The old selection is lowered to "1" before the new one is set, so two options are not left
    // selected.
    if (current != std::u16string::npos) text[current] = u'1';
    if (chosen < text.size()) text[chosen] = u'2';
  } else if (text.rfind(u"E1", 0) == 0) {
    // If the model names no default, the first option is selected, provided the control is enabled
    // and that option is at "1".
    text[1] = u'2';
  }
  s->SetValue(text);
  if (CObserver* o = m->FindObserver(id)) {
    o->Update(s, 0);
    // The rules run after the new text is in place, because they work from the control's state.
    // Without an observer they are applied by control id instead.
    m->GetStateStore().ApplyRules(*o, 0);
  } else {
    m->GetStateStore().ApplyRulesFor(id, 0);
  }
}

}  // namespace

BOOL CPrnJobIH::LoadFromDevmode() {
  if (!HasDevmode(context)) return 0;
  const PrivateDevmode block = Block(context);
  // The store-to-box field takes precedence: when it is 1, mode 5 is shown whatever the print mode
  // field holds.
  SetComboValue(kPrintMode, block.StoreToBox() == 1 ? kStoreToBox : static_cast<int>(block.PrintMode()));
  return 1;
}

BOOL CPrnJobIH::SaveToDevmode() {
  if (!HasDevmode(context)) return 0;
  const PrivateDevmode block = Block(context);
  const int mode = GetComboValue(kPrintMode);
  // Mode 5 is recorded twice, as store-to-box 1 and as print mode 5; any other mode resets the
  // first field to 0, or loading would show mode 5 again.
  block.StoreToBox() = mode == kStoreToBox ? 1 : 0;
  block.PrintMode() = static_cast<std::uint32_t>(mode);
  if (JobSettings* job = context->JobSettings.get()) {
    job->StoreToBox = block.StoreToBox();
    job->PrintMode = block.PrintMode();
  }
  return 1;
}

// Modes without a detail dialog do nothing, and the result is 1 in every case.
int CPrnJobIH::OpenPrintModeDetails(int mode) {
  if (mode == kScheduled) PickScheduleTime();
  if (mode == kPrivate) OpenPrivatePrintPassword();
  if (mode == kOverlayJob) PromptNewOverlay();
  return 1;
}

void CPrnJobIH::PickScheduleTime() {
  if (!context) return;
  if (CPdPrintJobWindowDlg* dialog = context->Dialogs.PrintJob) {
    WCHAR text[256] = {}, display[256] = {};
    const int r = dialog->PickScheduleTime(text, display, context->Printer);
    // The results -1, 2 and 3 leave ScheduleChosen as it was; any other counts as a chosen time.
    // The Basic tab is notified either way.
    if (r != -1 && r != 2 && r != 3) context->ScheduleChosen = 1;
  }
  if (context->Dialogs.Basic) NotifyTabChanged(context->Dialogs.Basic->Window());
}

void CPrnJobIH::OpenPrivatePrintPassword() {
  if (context && context->Dialogs.PrintJob) context->Dialogs.PrintJob->OpenPrivatePrintPassword();
}

void CPrnJobIH::PromptNewOverlay() {
  if (context && context->Dialogs.PrintJob) preview_hooks::PromptNewOverlay(context);
}

void CPrnJobIH::OnControlNotify(const std::u16string& control_id, WORD) {
  if (!context) return;
  const int id = ParseDecimal(control_id);
  if (id == kPrintMode) {
    if (WatermarkListFull(context)) DisableStoredState(mediator, kWatermarkAdd);
    CInterfaceHandler* own = mediator->GetInterfaceHandler(102);
    // Leaving store to box forgets the box, so its number and password do not stay in the job
    // settings under another mode.
    if (own && own->GetComboValue(kPrintMode) != kStoreToBox) ClearBox(context);
  } else if (id == kDetails) {
    OpenPrintModeDetails(GetComboValue(kPrintMode));
  } else if (std::find(std::begin(kRestoreButtons), std::end(kRestoreButtons), id) != std::end(kRestoreButtons)) {
    // Without box support the generic restore is replaced by one that also takes store to box out
    // of the list.
    if (!context->BoxSupport) WithoutStoreToBox(mediator);
    else mediator->GetStateStore().RestoreDefaults(page_id);
    // Runs after the restore, since it has to act on the restored states.
    if (context->Dialogs.PrintJob) context->Dialogs.PrintJob->ApplyPrintModeAvailability();
    mediator->NotifyPreview(nullptr);
    ClearBox(context);
    if (HasDevmode(context)) {
      Block(context).PrintMode() = kStoreToBox;
      // The scheduled time is held in the driver block and in a context copy, with a separate
      // chosen flag; all three are reset together.
      Block(context).ScheduleTime().Clear();
    }
    std::fill(std::begin(context->ScheduleTimeCopy), std::end(context->ScheduleTimeCopy), 0);
    context->ScheduleChosen = 0;
    if (CannotWriteSettings(context) && context->Dialogs.Others) context->Dialogs.Others->DisableCustomPaperButton();
  }
  // Repeated after the branches for every notification, so that both buttons end up disabled even
  // if a restore has just changed their states.
  if (WatermarkListFull(context)) DisableStoredState(mediator, kWatermarkAdd);
  if (CannotWriteSettings(context)) DisableStoredState(mediator, kCustomPaper);
}

INT_PTR CALLBACK StoreToBoxDialogProc(HWND window, UINT message, WPARAM, LPARAM lparam) {
  if (message != WM_INITDIALOG) return FALSE;
  auto* context = reinterpret_cast<UIContext*>(lparam);
  if (!context) return TRUE;
  ::SetWindowLongPtrW(window, DWLP_USER, lparam);
  ::SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  return TRUE;
}

void RegisterStoreToBoxDialogProc(DLGPROC procedure) { g_store_to_box_proc.store(procedure); }

void RegisterPrivatePasswordDialogProc(DLGPROC procedure) { g_password_proc.store(procedure); }

// Returns 1 only for OK. Cancelling, a dialog that cannot be created and a missing procedure all
// give 0.
int CPrnJobIH::RunPrivatePasswordDialog(UIContext* context, HINSTANCE instance) {
  DLGPROC procedure = g_password_proc.load();
  if (!context || !procedure) return 0;
  return ::DialogBoxParamW(instance, MAKEINTRESOURCEW(kPasswordTemplate), ::GetActiveWindow(), procedure,
                           reinterpret_cast<LPARAM>(context)) == IDOK
             ? 1
             : 0;
}

// Returns 1 if the job may go on and 0 if it must stop; a dialog that fails to open counts as a
// stop.
int CPrnJobIH::RunStoreToBoxDialog(UIContext* context, HINSTANCE instance) {
  if (!context) return 0;
  DLGPROC procedure = g_store_to_box_proc.load();
  const INT_PTR r = ::DialogBoxParamW(instance, MAKEINTRESOURCEW(kStoreToBoxTemplate), ::GetActiveWindow(),
                                      procedure ? procedure : StoreToBoxDialogProc, reinterpret_cast<LPARAM>(context));
  if (r != IDOK) return 0;
  // Read after the dialog has closed, because the dialog works on the same context and may change
  // the setting.
  const bool to_box = HasDevmode(context) && Block(context).StoreToBox() == 1;
  bool any_box = true;
  if (const JobSettings* job = context->JobSettings.get()) {
    // The search is bounded by the array, so a box number that fills it without a terminator is
    // still read correctly. The number "000" skips the password check; without job settings the
    // check is kept.
    const auto* end = std::find(std::begin(job->BoxNumber), std::end(job->BoxNumber), u'\0');
    any_box = std::u16string_view(job->BoxNumber, static_cast<std::size_t>(end - job->BoxNumber)) != u"000";
  }
  // The user who cancelled the library's own password dialog does not want the job stored;
  // an unreachable device or a missing library lets the job go with the password as typed.
  constexpr int kUserCancelled = 1;
  // The password is verified only when the job goes to a box, the number is not "000" and the
  // dialog object exists.
  if (to_box && any_box && context->Dialogs.StoreToBox &&
      context->Dialogs.StoreToBox->VerifyBoxPassword() == kUserCancelled)
    return 0;
  return 1;
}
