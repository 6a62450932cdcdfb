// The launcher of the box browser: one copy per desktop (a named mutex), a splash picture for
// a second, then the browser dialog of "boxbrowse.dll" run on its own.
#pragma once

#include <afx/afxwin.h>

inline constexpr const char16_t* kLauncherMutex = u"ZKFDMutex";
inline constexpr UINT kBrowserAnswer = 9998;

class CFDFileDownLoaderApp : public CWinApp {
 public:
  CFDFileDownLoaderApp() : CWinApp(u"boxfetch") {}
  // False when the program is to end at once.
  BOOL InitInstance() override;
  // Closes the mutex; the program's exit code is 1.
  int ExitInstance() override;

 protected:
  // Ends the process with `code` (the tests stop here instead).
  virtual void EndProcess(UINT code);
  // Keeps the shown splash up for a second.
  virtual void HoldSplash(CWnd& splash);

 private:
  HANDLE m_hMutex = nullptr;
};
