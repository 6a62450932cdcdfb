// The overlay name dialog, the list-full notice, the overwrite question and the overlay job.
#include "prnpreview/overlay.h"

#include <algorithm>
#include <string>

#include "plat/unicode.h"
#include "prndriver/apply.h"
#include "prndriver/devmode.h"
#include "prndriver/uicontext.h"
#include "prndriver/utilities.h"
#include "prnengine/mediator.h"
#include "prnhandlers/dialogs.h"
#include "prnpreview/name_list.h"
#include "win/winuser.h"

namespace {

constexpr UINT kNoneText = 4057, kOkText = 4272, kCancelText = 4273;
constexpr UINT kNameTitle = 4471, kNameLabel = 4472, kFullTitle = 4473, kFullText = 4474;
constexpr UINT kOverwriteTitle = 4453, kOverwriteText = 4454;
constexpr int kNameStatic = 18618, kNameEdit = 18619, kNameOk = 18620, kNameCancel = 18621;
constexpr int kFullStatic = 18703, kOverwriteStatic = 18604;
constexpr int kNameLimit = 63;
// Compared with the combo's count before a name is asked for: 20 items are "None" and 19 overlays,
// so one more fits; at 21 the full notice appears instead.
constexpr int kFullComboItems = 21;  // "None" and 20 overlays

CInterfaceHandler* Handler(UIContext* c, int page_id) {
  return c && c->Mediator ? c->Mediator->GetInterfaceHandler(page_id) : nullptr;
}

// Null has two causes: no observer, or an observer without a window. PromptNewOverlayName looks
// the observer up again because it treats them differently.
HWND OverlayComboWindow(UIContext* c) {
  CObserver* o = c && c->Mediator ? c->Mediator->FindObserver(u"18005") : nullptr;
  return o ? o->control_window : nullptr;
}

HWND PrintJobWindow(UIContext* c) { return c->Dialogs.PrintJob ? c->Dialogs.PrintJob->Window() : nullptr; }

// The sheet learns that the Basic page changed.
void MarkBasicPageChanged(UIContext* c) {
  // The page is the parent of the first tab window, and the window two levels above the page is
  // the one notified. With no tab window nothing is sent.
  HWND tab = c->TabWindows[0];
  HWND page = tab ? GetParent(tab) : nullptr;
  if (page) NotifySheetChanged(GetParent(GetParent(page)), page);
}

// Leaves OverlayNameChosen alone; the caller resets it where the user declined to overwrite.
void WithdrawOverlayJob(UIContext* c) {
  if (c->PrivateDevmode) PrivateDevmode(c->PrivateDevmode).OverlayMode() = 0;
  c->OverlayAccepted = 0;
}

// The name dialog's OK; true when the dialog closes.
bool AcceptOverlayName(HWND dialog, UIContext* c) {
  WCHAR typed[kNameLimit + 2] = {};
  // The count includes the terminator, so at most 63 characters arrive, the same limit
  // WM_INITDIALOG sets on the edit field.
  GetDlgItemTextW(dialog, kNameEdit, typed, kNameLimit + 1);
  const std::u16string name(plat::U16View(typed));
  if (name.empty()) {
    c->OverlayAccepted = 0;
    c->OverlayNameChosen = 0;
    return false;
  }
  c->OverlayNameChosen = 1;
  // The whole buffer is cleared first so that no rest of a longer earlier name stays behind the
  // new one.
  std::fill(std::begin(c->OverlayDisplayName), std::end(c->OverlayDisplayName), u'\0');
  std::copy_n(name.data(), std::min<std::size_t>(name.size(), 255), c->OverlayDisplayName);
  // EndDialog only marks the dialog for closing; the code below still runs, with the result
  // already fixed as IDOK. Failures from here on therefore reach PromptNewOverlayName through
  // OverlayAccepted, not through the dialog's result.
  EndDialog(dialog, IDOK);
  c->OverlayAccepted = 1;
  // The text of the "None" entry, in either case of A to Z, closes the dialog as a chosen name but
  // without an accepted overlay.
  if (EqualFoldingAsciiLetters(name, ResourceText(c, kNoneText))) {
    c->OverlayAccepted = 0;
    return true;
  }
  if (OverlayNameExists(c, typed)) {
    const INT_PTR answer = RunOverwriteDialog(c, PrintJobWindow(c));
    // Anything but OK counts as a refusal, including the -1 of a question that could not be shown.
    if (answer != IDOK) {
      WithdrawOverlayJob(c);
      c->OverlayNameChosen = 0;
      return true;
    }
    // The old record has to go first, since AddOverlay appends without looking for the same name.
    if (!DeleteOverlay(c, typed)) {
      WithdrawOverlayJob(c);
      return true;
    }
  }
  WCHAR path[260] = {}, file[kEntryFileChars + 1] = {};
  // No free name, or a list that cannot be read: the job is not prepared and nothing of the
  // list or the work folder is touched.
  if (!MakeOverlayFileName(c, path, file) || !AddOverlay(c, typed, file)) {
    WithdrawOverlayJob(c);
    return true;
  }
  CInterfaceHandler* job = Handler(c, 102);
  // Outside the overlay print mode the name stays listed and accepted, and the devmode is left
  // alone.
  if (!job || job->GetComboValue(kPrintModeCombo) != kOverlayPrintMode) return true;
  if (c->JobSettings) c->JobSettings->StoreToBox = 0;
  if (c->PrivateDevmode) PrivateDevmode(c->PrivateDevmode).OverlayMode() = 1;
  if (!c->IsDeviceSheet && !PrepareOverlayJob(c, file)) c->OverlayAccepted = 0;
  return true;
}

// The context arrives in the lparam of WM_INITDIALOG and is kept in DWLP_USER for later messages.
// Before that the stored pointer is null, hence the check under WM_COMMAND.
INT_PTR CALLBACK NewOverlayNameProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* c = reinterpret_cast<UIContext*>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG: {
      c = reinterpret_cast<UIContext*>(lparam);
      if (!c) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      SetWindowLongPtrW(dialog, DWLP_USER, lparam);
      SendDlgItemMessageW(dialog, kNameEdit, EM_LIMITTEXT, kNameLimit, 0);
      SetDlgItemTextW(dialog, kNameEdit, c->OverlayDisplayName);
      SetWindowTextW(dialog, ResourceText(c, kNameTitle).c_str());
      c->SetDlgItemTextFromId(dialog, kNameLabel, kNameStatic);
      c->SetDlgItemTextFromId(dialog, kOkText, kNameOk);
      c->SetDlgItemTextFromId(dialog, kCancelText, kNameCancel);
      return TRUE;
    }
    case WM_COMMAND:
      if (!c) return FALSE;
      switch (LOWORD(wparam)) {
        // The result is not needed here: AcceptOverlayName ends the dialog itself, and leaves it
        // open when the name is empty.
        case kNameOk: AcceptOverlayName(dialog, c); return TRUE;
        case kNameCancel:
        case IDCANCEL:
          if (c->Dialogs.PrintJob) {
            c->OverlayAccepted = 0;
            c->OverlayNameChosen = 0;
          }
          EndDialog(dialog, IDCANCEL);
          return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}

INT_PTR CALLBACK OverlayFullProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    auto* c = reinterpret_cast<UIContext*>(lparam);
    SetWindowLongPtrW(dialog, DWLP_USER, lparam);
    if (c) {
      SetWindowTextW(dialog, ResourceText(c, kFullTitle).c_str());
      c->SetDlgItemTextFromId(dialog, kFullText, kFullStatic);
      c->SetDlgItemTextFromId(dialog, kOkText, IDOK);
    }
    return TRUE;
  }
  if (message == WM_COMMAND && (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL)) {
    EndDialog(dialog, IDOK);
    return TRUE;
  }
  return FALSE;
}

// OK needs the context, while Cancel works without it, so the question can be closed in any case.
INT_PTR CALLBACK OverwriteProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* c = reinterpret_cast<UIContext*>(GetWindowLongPtrW(dialog, DWLP_USER));
  if (message == WM_INITDIALOG) {
    c = reinterpret_cast<UIContext*>(lparam);
    SetWindowLongPtrW(dialog, DWLP_USER, lparam);
    if (c) {
      SetWindowTextW(dialog, ResourceText(c, kOverwriteTitle).c_str());
      c->SetDlgItemTextFromId(dialog, kOverwriteText, kOverwriteStatic);
      c->SetDlgItemTextFromId(dialog, kOkText, IDOK);
      c->SetDlgItemTextFromId(dialog, kCancelText, IDCANCEL);
    }
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  if (LOWORD(wparam) == IDOK && c) {
    EndDialog(dialog, IDOK);
    return TRUE;
  }
  if (LOWORD(wparam) == IDCANCEL) {
    EndDialog(dialog, IDCANCEL);
    return TRUE;
  }
  return FALSE;
}

}  // namespace

// Returns -1 without a context, the same value DialogBoxParamW gives when the dialog cannot be
// created.
INT_PTR RunOverwriteDialog(UIContext* c, HWND parent) {
  if (!c) return -1;
  return DialogBoxParamW(c->ResourceLibrary, MAKEINTRESOURCEW(kOverwriteTemplate), parent, OverwriteProc,
                         reinterpret_cast<LPARAM>(c));
}

// Returns 0 without the context, the effect dialog or the overlay observer. It returns 1 without
// asking when there is no print job dialog, and also when the name dialog could not be created.
// Otherwise the answer is OverlayAccepted after OK, and 0 after Cancel or the full notice.
int PromptNewOverlayName(UIContext* c, HWND parent) {
  if (!c || !c->Dialogs.Effect) return 0;
  HWND combo = OverlayComboWindow(c);
  if (!c->Mediator || !c->Mediator->FindObserver(u"18005")) return 0;
  if (!c->Dialogs.PrintJob) return 1;
  // An observer without a window counts as 0 items, so the name is still asked for.
  const LRESULT items = combo ? SendMessageW(combo, CB_GETCOUNT, 0, 0) : 0;
  if (items < kFullComboItems) {
    const INT_PTR r = DialogBoxParamW(c->ResourceLibrary, MAKEINTRESOURCEW(kNewOverlayNameTemplate), parent,
                                      NewOverlayNameProc, reinterpret_cast<LPARAM>(c));
    if (r == IDOK) {
      if (c->Dialogs.Basic) MarkBasicPageChanged(c);
      return c->OverlayAccepted;
    }
    if (r == -1) return 1;
    if (c->PrivateDevmode) PrivateDevmode(c->PrivateDevmode).OverlayMode() = 0;
    return 0;
  }
  DialogBoxParamW(c->ResourceLibrary, MAKEINTRESOURCEW(kOverlayFullTemplate), parent, OverlayFullProc,
                  reinterpret_cast<LPARAM>(c));
  c->OverlayAccepted = 0;
  return 0;
}

void PromptNewOverlay(UIContext* c) {
  if (c) PromptNewOverlayName(c, PrintJobWindow(c));
}

// Fills the devmode's overlay fields and then returns 1 only if the handler of page 101 exists;
// the fields stay filled when it does not.
int PrepareOverlayJob(UIContext* c, const WCHAR* file_name) {
  if (!c || !file_name || !file_name[0] || !c->PrivateDevmode) return 0;
  const std::u16string name(plat::U16View(file_name));
  // Only a name of ours goes to the rendering kit, which writes the file into the folder.
  if (!IsGeneratedFileName(name, NameListKind::kOverlays)) return 0;
  WCHAR folder[260] = {};
  if (!GetUserWorkFolder(folder, c->Printer)) return 0;
  const std::u16string work(plat::U16View(folder));
  std::fill(std::begin(c->OverlayPath), std::end(c->OverlayPath), u'\0');
  std::copy_n(work.data(), std::min<std::size_t>(work.size(), 127), c->OverlayPath);
  PrivateDevmode pd(c->PrivateDevmode);
  pd.OverlayFile().Set(work, 127);
  pd.OverlayName().Set(name);
  // For "123.ops" the overlay name is the whole "123.ops" and the watermark file gets "123". The
  // check for a generated name above guarantees the dot.
  const std::size_t dot = name.rfind(u'.');
  pd.WatermarkFile().Set(dot == std::u16string::npos ? std::u16string_view()
                                                     : std::u16string_view(name).substr(0, dot));
  return Handler(c, 101) ? 1 : 0;
}
