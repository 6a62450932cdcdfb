// The launcher's start: the single-instance check, loading the browser library, the splash
// and the browser run.
#include "boxfetch/launcher.h"

#include <afx/afxext.h>
#include <win/fileapi.h>
#include <win/libloaderapi.h>
#include <win/processthreadsapi.h>
#include <win/synchapi.h>
#include <win/winresource.h>

#include <string>

namespace {

// Starts the browser once per desktop and stays until it is done. InitInstance takes the mutex
// first, then loads the library, looks for a window with the browser's title, shows the splash and
// calls the exported run function. A start that finds the mutex taken only brings the answering
// window forward. The mutex handle is kept until ExitInstance, so it covers the whole browser run.
constexpr const char16_t* kLibrary = u"boxbrowse.dll";

void Error(const char16_t* text) { MessageBoxW(nullptr, text, u"Error", MB_ICONERROR); }

// Keeps the trailing backslash so that a file name can be appended: "C:\Box\a.exe" gives
// "C:\Box\". Without a backslash the result is empty.
std::u16string ProgramFolder() {
  char16_t path[MAX_PATH + 1] = {};
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH + 1);
  std::u16string folder(path, n);
  const size_t slash = folder.rfind(u'\\');
  return slash == std::u16string::npos ? std::u16string() : folder.substr(0, slash + 1);
}

// The browser library from the program's own folder, else from the system directory; never
// from the current directory or the search path.
HMODULE LoadBrowserLibrary() {
  const std::u16string own = ProgramFolder();
  // With an empty folder the bare file name would send LoadLibraryW through the search path.
  if (!own.empty()) {
    if (HMODULE m = LoadLibraryW((own + kLibrary).c_str())) return m;
  }
  char16_t system[MAX_PATH + 1] = {};
  const UINT n = GetSystemDirectoryW(system, MAX_PATH + 1);
  return LoadLibraryW((std::u16string(system, n) + u"\\" + kLibrary).c_str());
}

// The first top-level window that answers the browser's message with its own number.
BOOL CALLBACK FindRunningBrowser(HWND window, LPARAM found) {
  DWORD_PTR answer = 0;
  // The time limit of 200 ms for each window keeps a hung program from blocking the start.
  if (SendMessageTimeoutW(window, kBrowserAnswer, 0, 0, SMTO_BLOCK | SMTO_ABORTIFHUNG, 200, &answer) &&
      answer == kBrowserAnswer) {
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
  }
  return TRUE;
}

void BringToFront(HWND window) {
  SetForegroundWindow(window);
  if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
}

}  // namespace

void CFDFileDownLoaderApp::EndProcess(UINT code) { ExitProcess(code); }
void CFDFileDownLoaderApp::HoldSplash(CWnd&) { Sleep(1000); }

BOOL CFDFileDownLoaderApp::InitInstance() {
  AfxEnableControlContainer();
  m_hMutex = CreateMutexW(nullptr, TRUE, kLauncherMutex);
  // The error must be read straight after CreateMutexW, which returns a valid handle even when the
  // mutex exists.
  if (m_hMutex && GetLastError() == ERROR_ALREADY_EXISTS) {
    HWND running = nullptr;
    EnumWindows(FindRunningBrowser, reinterpret_cast<LPARAM>(&running));
    if (running) BringToFront(running);
    return FALSE;
  }

  HMODULE library = LoadBrowserLibrary();
  if (!library) {
    Error(u"Unable to load SharedLibrary dll");
    EndProcess(0);
    // Needed when an override of EndProcess returns, as in the tests.
    return FALSE;
  }
  using GetLanguage = HMODULE (*)();
  using Run = DWORD (*)(DWORD);
  auto get_language = reinterpret_cast<GetLanguage>(GetProcAddress(library, "fnSHLIBGetLoadLibrary"));
  if (!get_language) {
    Error(u"Could not get address of SharedLibrary \t\t\t\t\tfunction");
    FreeLibrary(library);
    return FALSE;
  }
  if (HMODULE language = get_language()) {
    char16_t title[257] = {};
    if (LoadStringW(language, 36, title, 257) > 0) {
      if (HWND window = FindWindowW(nullptr, title)) {
        BringToFront(window);
        FreeLibrary(library);
        EndProcess(1);
        return FALSE;
      }
    } else {
      Error(u"Error In Loading the String");
    }
  }
  auto run = reinterpret_cast<Run>(GetProcAddress(library, "fnExportSharedLibrary"));
  if (!run) {
    Error(u"Could not get address of SharedLibrary function\t\t\t");
    FreeLibrary(library);
    return FALSE;
  }

  // The splash: bitmap 131 of the language library, made while that library is the resource
  // library.
  HMODULE splash_library = LoadBrowserLibrary();
  if (!splash_library) {
    Error(u"Unable to load boxbrowse.dll");
    FreeLibrary(library);
    EndProcess(0);
    return FALSE;
  }
  auto splash_language = reinterpret_cast<GetLanguage>(GetProcAddress(splash_library, "fnSHLIBGetLoadLibrary"));
  HMODULE language = splash_language ? splash_language() : nullptr;
  {
    // The splash looks its bitmap up through this handle, so it is swapped only around Create and
    // put back whether or not that worked.
    HINSTANCE previous = AfxGetResourceHandle();
    if (language) AfxSetResourceHandle(language);
    CSplashWnd splash;
    const BOOL shown = language && splash.Create(131);
    AfxSetResourceHandle(previous);
    if (shown) {
      splash.ShowWindow(SW_SHOW);
      // Paints at once, since no message loop runs while the splash is held.
      splash.UpdateWindow();
      HoldSplash(splash);
      splash.DestroyWindow();
    } else {
      char16_t text[257] = {};
      if (language && LoadStringW(language, 39, text, 257) > 0) {
        Error(text);
      } else {
        Error(u"Error In Loading the String");
      }
    }
  }
  FreeLibrary(splash_library);

  run(0);
  FreeLibrary(library);
  return TRUE;
}

int CFDFileDownLoaderApp::ExitInstance() {
  if (m_hMutex) CloseHandle(m_hMutex);
  // Cleared so that a second call does not close the handle twice.
  m_hMutex = nullptr;
  CWinApp::ExitInstance();
  return 1;
}
