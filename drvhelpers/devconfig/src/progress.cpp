// One call of the device query: the worker asks the device while the calling thread shows the
// modal progress dialog; the worker's closing command ends the dialog, or the user's Cancel
// does. The call returns only once the worker has ended.
#include <cstring>

#include "plat/codepage.h"
#include "query_internal.h"
#include "win/handleapi.h"
#include "win/processthreadsapi.h"
#include "win/synchapi.h"
#include "win/wingdi.h"
#include "win/winuser.h"

namespace devcfg {
namespace {

BOOL CALLBACK SetGuiFont(HWND child, LPARAM font) {
  SendMessageW(child, WM_SETFONT, static_cast<WPARAM>(font), FALSE);
  return TRUE;
}

void Centre(HWND dialog) {
  HWND parent = GetParent(dialog);
  RECT outer{}, own{};
  GetWindowRect(parent ? parent : GetDesktopWindow(), &outer);
  GetWindowRect(dialog, &own);
  const int w = own.right - own.left, h = own.bottom - own.top;
  SetWindowPos(dialog, nullptr, outer.left + (outer.right - outer.left - w) / 2,
               outer.top + (outer.bottom - outer.top - h) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void ForgetDialog(DeviceConfigQuery* q) {
  std::lock_guard lock(q->dialog_lock);
  q->dialog = nullptr;
}

INT_PTR CALLBACK ProgressProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* q = reinterpret_cast<DeviceConfigQuery*>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG: {
      q = reinterpret_cast<DeviceConfigQuery*>(lparam);
      SetWindowLongPtrW(dialog, DWLP_USER, lparam);
      EnumChildWindows(dialog, SetGuiFont, reinterpret_cast<LPARAM>(GetStockObject(DEFAULT_GUI_FONT)));
      SetWindowTextW(dialog, LoadText(q->module, kCaptionText).c_str());
      SetDlgItemTextW(dialog, kProgressStatic, LoadText(q->module, kProgressText).c_str());
      SetDlgItemTextW(dialog, IDCANCEL, LoadText(q->module, kCancelText).c_str());
      {
        std::lock_guard lock(q->dialog_lock);
        q->dialog = dialog;
      }
      SetEvent(q->ready);
      Centre(dialog);
      return TRUE;
    }
    case WM_COMMAND:
      if (!q) break;
      if (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL) {
        ForgetDialog(q);
        EndDialog(dialog, LOWORD(wparam) == IDOK ? 0 : 1);
        return TRUE;
      }
      break;
    case WM_DESTROY:
      if (q) ForgetDialog(q);
      break;
  }
  return FALSE;
}

DWORD WINAPI Worker(LPVOID parameter) {
  auto* q = static_cast<DeviceConfigQuery*>(parameter);
  const int result = QueryDeviceConfig(*q);
  q->worker_result = result;
  if (!result) q->failed = true;
  WaitForSingleObject(q->ready, INFINITE);
  // Only to the dialog of this call while it is open: after a Cancel there is none.
  std::lock_guard lock(q->dialog_lock);
  if (q->dialog) PostMessageW(q->dialog, WM_COMMAND, MAKEWPARAM(result ? IDOK : IDCANCEL, 0), 0);
  return 0;
}

}  // namespace

std::string CancelEventName(std::string_view printer_name) {
  std::string name(printer_name);
  for (char& c : name)
    if (c == '\\') c = '-';
  return name;
}

int GetDeviceConfig(std::uint8_t* record, HANDLE printer, HINSTANCE module) {
  if (!record) return 0;
  DeviceConfigQuery q;
  q.printer_name.assign(reinterpret_cast<const char*>(record),
                        strnlen(reinterpret_cast<const char*>(record), kPrinterNameSize - 1));
  q.record = record;
  q.printer = printer;
  q.module = module;
  q.ready = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  q.cancel = CreateEventW(nullptr, FALSE, FALSE, plat::FromAnsi(CancelEventName(q.printer_name)).c_str());
  HANDLE worker = CreateThread(nullptr, 0, Worker, &q, 0, nullptr);
  if (!worker) {
    if (q.ready) CloseHandle(q.ready);
    if (q.cancel) CloseHandle(q.cancel);
    return 0;
  }
  const INT_PTR ended = DialogBoxParamW(module, MAKEINTRESOURCEW(kProgressDialog), GetActiveWindow(), ProgressProc,
                                        reinterpret_cast<LPARAM>(&q));
  int result = 0;
  if (ended == -1) {
    // No dialog could be made: the worker must not wait for it; its own result counts.
    SetEvent(q.ready);
    WaitForSingleObject(worker, INFINITE);
    result = q.worker_result;
  } else if (ended == 0) {
    // The worker's own OK, or Enter pressed while it still asks: its result counts either way.
    WaitForSingleObject(worker, INFINITE);
    result = q.worker_result ? 1 : 0;
  } else if (q.failed.exchange(false)) {
    result = 0;
  } else {
    if (q.cancel) SetEvent(q.cancel);
    result = 2;
  }
  WaitForSingleObject(worker, INFINITE);
  CloseHandle(worker);
  if (q.ready) CloseHandle(q.ready);
  if (q.cancel) CloseHandle(q.cancel);
  return result;
}

}  // namespace devcfg
