// The delete confirmation of the pages.
#include "prnpages/confirm_delete.h"

#include "prnpages/frame.h"

namespace {

constexpr WORD kConfirmDeleteTemplate = 143;

// The registered object's procedure runs the dialog; until one is registered OK and Cancel
// end it.
INT_PTR CALLBACK ConfirmProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    if (DLGPROC registered = SubDialogProc(kConfirmDeleteTemplate)) registered(dialog, message, wparam, lparam);
    return TRUE;
  }
  if (!CWnd::FromHandlePermanent(dialog) && message == WM_COMMAND &&
      (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL)) {
    ::EndDialog(dialog, LOWORD(wparam));
    return TRUE;
  }
  return FALSE;
}

}  // namespace

INT_PTR RunConfirmDeleteDialog(HWND owner, UIContext* c) {
  if (!c) return -1;
  return ::DialogBoxParamW(c->ResourceLibrary, MAKEINTRESOURCEW(kConfirmDeleteTemplate), owner, ConfirmProc,
                           reinterpret_cast<LPARAM>(c));
}
