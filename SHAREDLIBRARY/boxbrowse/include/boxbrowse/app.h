// The box browser library's application object and the status bar class of its browser.
#pragma once

#include <afx/afxext.h>
#include <afx/afxwin.h>

#include <string>

// The browser's last long status text; a single line feed until the browser sets one.
extern std::string g_strLastStatus;

// Made when the library is loaded: registers the browser's window class and makes the back
// end (FALSE fails the load, with message 330, when the class cannot be registered; the host
// process goes on). At unload: frees the chosen-pages list and the back end.
class CSharedLibraryApp : public CWinApp {
 public:
  CSharedLibraryApp() : CWinApp(nullptr) {}
  BOOL InitInstance() override;
  int ExitInstance() override;
};

// The status bar of the browser's panes (texts or a picture, and a progress display).
class CCustomStatusBar : public CPaneStatusBar {
 public:
  // The spacing between panes, as the status control reports it (its third border value).
  int GetPaneSpacing() const;
  // Lays the panes out again and/or hands the control their texts.
  void UpdatePanes(BOOL update_rects, BOOL update_texts) { UpdateAllPanes(update_rects, update_texts); }

 protected:
  // The bar's own destroy handling is not run: WM_DESTROY is answered by doing nothing.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};
