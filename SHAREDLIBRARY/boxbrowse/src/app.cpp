// The library's application object, its module-wide status text and the browser's status bar.
#include "boxbrowse/app.h"

#include <win/libloaderapi.h>
#include <win/winresource.h>

#include "AutoDownload/engine.h"
#include "AutoDownload/settings.h"
#include "boxbrowse/backend.h"
#include "boxbrowse/dialogs.h"

std::string g_strLastStatus = "\n";

BOOL CSharedLibraryApp::InitInstance() {
  char16_t path[MAX_PATH + 1] = {};
  const DWORD n = GetModuleFileNameW(m_hInstance, path, MAX_PATH + 1);
  std::u16string folder(path, n);
  const size_t slash = folder.rfind(u'\\');
  folder = slash == std::u16string::npos ? std::u16string() : folder.substr(0, slash + 1);
  g_pBackEnd = new CSHLIBBackEndData(folder);
  // The browser's window class: a copy of the dialog class under its own name. Without it the
  // library refuses to load instead of ending the host process.
  if (!RegisterBrowserWindowClass(m_hInstance)) {
    char16_t text[101] = {}, caption[51] = {};
    if (HMODULE language = g_pBackEnd->GetLanguageModule()) {
      LoadStringW(language, 330, text, 101);
      LoadStringW(language, 355, caption, 51);
    }
    MessageBoxW(nullptr, text, caption, MB_ICONSTOP);
    delete g_pBackEnd;
    g_pBackEnd = nullptr;
    return FALSE;
  }
  g_pfnBoxPasswordDialog = RunBoxPasswordDialog;
  g_pfnOverwriteQuestion = RunOverwriteQuestion;
  return TRUE;
}

int CSharedLibraryApp::ExitInstance() {
  // The automatic download's engine and restart manager go with the library.
  ReleaseAutoDownload();
  ReleaseRestartManager();
  if (g_pChosenPages) CSHLIBBackEndData::FreeChosenPages(g_pChosenPages);
  g_pChosenPages = nullptr;
  delete g_pBackEnd;
  g_pBackEnd = nullptr;
  return CWinApp::ExitInstance();
}

int CCustomStatusBar::GetPaneSpacing() const {
  int horizontal = 0, vertical = 0, spacing = 0;
  GetStatusBarCtrl().GetBorders(horizontal, vertical, spacing);
  return spacing;
}

LRESULT CCustomStatusBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY) return 0;
  return CPaneStatusBar::WindowProc(message, wParam, lParam);
}
