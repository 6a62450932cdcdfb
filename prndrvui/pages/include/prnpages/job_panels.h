// The print-job panel (template 102) on every document tab, and the private-print password
// dialog (template 147) it opens.
#pragma once

#include <string>

#include "prnhandlers/dialogs.h"
#include "prnpages/frame.h"

inline constexpr WORD kPasswordTemplate = 147;

// The panel: the print-mode combo box 18693 (an observed control of page 102) and the "..."
// button 18698. The panel made last is the context's print-job dialog.
class CPrintJobPanel : public CPagePanel, public CPdPrintJobWindowDlg {
 public:
  CPrintJobPanel(WORD panel_template, UIContext* context) : CPagePanel(panel_template, context) {}
  ~CPrintJobPanel() override;
  // Binds page 102 once; then store to box leaves the list when the device has no box storage,
  // and the device-options file decides the other modes.
  BOOL OnInitDialog() override;
  // WM_ERASEBKGND redraws the preview first.
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
  // The panel that receives a command becomes the one page 102's observers work on (each tab
  // has its own panel; the observers were bound by the panel made last), keeping the choice
  // the user just made in its combo box; then the observers' route.
  BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;

  void ApplyPrintModeAvailability() override;
  void OpenPrivatePrintPassword() override;
  int PickScheduleTime(WCHAR* display, WCHAR* stamp, HANDLE printer) override;
  HWND Window() const override { return GetSafeHwnd(); }

 private:
  bool initialised_ = false;
};

// The private-print password: printable ASCII only ("!" to "~"), 1 to 63 characters, shown
// masked; OK writes it at offset 2052 of the private part, the rest of the field zero.
class CPrivatePrintPasswordDlg : public CPageSubDialog {
  DECLARE_MESSAGE_MAP()
 public:
  CPrivatePrintPasswordDlg() : CPageSubDialog(kPasswordTemplate) {}
  BOOL OnInitDialog() override;
  void OnOK() override;

 protected:
  afx_msg void OnPasswordChange();
  afx_msg void OnOkClicked() { OnOK(); }
  afx_msg void OnCancelClicked() { OnCancel(); }
};

// The password filter: the text without what lies outside "!" to "~", and the position (in the
// kept text) of the last character taken out, -1 when none was.
std::u16string PrintablePassword(std::u16string_view typed, int* last_removed);

void RegisterJobPanels();
