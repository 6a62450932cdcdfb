// Message boxes: answered by the automation layer's script, recorded, never shown.
#include "winsys/automation_hooks.h"
#include "plat/unicode.h"

int MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType) {
  if (hWnd && !IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return plat::automation::AnswerMessageBox(hWnd, plat::U16View(lpText),
                                            lpCaption ? plat::U16View(lpCaption) : std::u16string_view(u"Error"),
                                            uType);
}
