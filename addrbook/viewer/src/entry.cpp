/*
 * Opens at most one viewer window per session and prepares the values that window reads.
 * OpenViewer takes a named mutex; a caller that finds the name in use brings the open window
 * forward instead, finding it by a probe message that the window must echo. The first caller fills
 * one static settings record, tests the result path, registers the private class and runs the
 * window through the callback. The mutex stays held until that callback returns.
 */
#include "entry.h"

#include <cstring>
#include <string>

#include "plat/codepage.h"
#include "win/errhandlingapi.h"
#include "win/fileapi.h"
#include "win/handleapi.h"
#include "win/memoryapi.h"
#include "win/synchapi.h"
#include "win/winerror.h"
#include "win/winuser.h"

namespace abviewer {
namespace {

ViewerLaunchSettings g_launch{};

// The field is zeroed first and at most 259 bytes are copied, so the text always ends in a zero
// byte. Null gives an empty field.
void CopyText(char (&field)[260], const char* text) {
  std::memset(field, 0, sizeof field);
  if (text) std::memcpy(field, text, strnlen(text, sizeof field - 1));
}

BOOL CALLBACK ProbeWindow(HWND window, LPARAM found) {
  DWORD_PTR answer = 0;
  // The 200 ms limit and the abort on hung windows keep one stuck program from blocking the
  // search. Other windows usually answer 0, so only the echoed number counts.
  if (SendMessageTimeoutW(window, kProbeMessage, 0, 0, SMTO_BLOCK | SMTO_ABORTIFHUNG, 200, &answer) &&
      answer == kProbeMessage) {
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
  }
  return TRUE;
}

// Creates (or truncates) the file and deletes it again. False when the folder does not exist
// or the file cannot be made for another reason.
bool ProbeResultPath(const char* path) {
  const std::u16string wide = plat::FromAnsi(path ? path : "");
  HANDLE f = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  CloseHandle(f);
  DeleteFileW(wide.c_str());
  return true;
}

// The private class: a copy of the dialog class under the window's own name.
bool RegisterViewerClass(HINSTANCE module) {
  WNDCLASSEXW existing{};
  existing.cbSize = sizeof existing;
  if (GetClassInfoExW(module, kWindowClass, &existing)) return true;
  WNDCLASSEXW dialog{};
  dialog.cbSize = sizeof dialog;
  // Copying the system dialog class keeps its window procedure and extra bytes, which the dialog
  // manager relies on. Only the instance and the name are replaced.
  if (!GetClassInfoExW(module, u"#32770", &dialog)) return false;
  dialog.hInstance = module;
  dialog.lpszClassName = kWindowClass;
  return RegisterClassExW(&dialog) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

void ShowClassFailure() {
  char16_t* text = nullptr;
  // Read before any other system call can overwrite the error left by the failed registration.
  const DWORD error = GetLastError();
  FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                 error, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  std::u16string message = text ? std::u16string(text) : std::u16string();
  if (text) LocalFree(text);
  message += u"\n";
  MessageBoxW(nullptr, message.c_str(), kFixedCaption, MB_OK | MB_ICONERROR);
}

}  // namespace

ViewerLaunchSettings& LaunchSettings() { return g_launch; }

bool ActivateOpenViewer() {
  HWND found = nullptr;
  EnumWindows(ProbeWindow, reinterpret_cast<LPARAM>(&found));
  if (!found) return false;
  SetForegroundWindow(found);
  if (IsIconic(found)) ShowWindow(found, SW_RESTORE);
  return true;
}

std::int32_t OpenViewer(const OpenRequest& r, HINSTANCE module, const WindowRunner& run) {
  HANDLE mutex = CreateMutexW(nullptr, TRUE, kMutexName);
  if (!mutex) return 1;
  // CreateMutexW returns a valid handle for an existing name too, so only the error code tells the
  // cases apart. This caller does not own that mutex and closes it without releasing.
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    ActivateOpenViewer();
    return 1;
  }
  // Owned from here: released and closed on every way out, so a failed call never leaves the
  // name taken.
  struct Owner {
    HANDLE h;
    ~Owner() {
      ReleaseMutex(h);
      CloseHandle(h);
    }
  } owner{mutex};
  ViewerLaunchSettings& s = g_launch;
  CopyText(s.szPrinterName, r.printer_name);
  // Tests the copied field, so a null name and an empty one both count as no printer. With a name,
  // 0 and 400 pass and 401 returns -1; without one the maximum is not tested.
  const bool printer_given = s.szPrinterName[0] != '\0';
  if (printer_given && (r.max_destinations < 0 || r.max_destinations > kMaxDestinationLimit)) return -1;
  if ((printer_given || r.kind == EntryKind::kWithFlags) && !ProbeResultPath(r.result_path)) return 1;
  s.nMaxDestinations = r.max_destinations;
  CopyText(s.szResultPath, r.result_path);
  if (r.kind == EntryKind::kWithFlags) {
    // Only exactly 1 allows a kind; 2 or -1 is stored as 0.
    s.bFaxAllowed = r.fax_allowed == 1 ? 1 : 0;
    s.bMailAllowed = r.mail_allowed == 1 ? 1 : 0;
    s.bLaunchFlagsGiven = 1;
  }
  if (!RegisterViewerClass(module)) {
    ShowClassFailure();
    return 1;
  }
  run(r.parent);
  return 1;
}

}  // namespace abviewer
