// The About box and the Delete command's wait dialog, their texts from the language library.
#pragma once

#include <atomic>

#include "afx/afxwin.h"

namespace abviewer {

class CViewerAboutDlg : public CDialog {
  DECLARE_MESSAGE_MAP()
 public:
  explicit CViewerAboutDlg(CWnd* parent = nullptr);
  BOOL OnInitDialog() override;

 protected:
  // The logo centred in frame 3024, green (0, 255, 0) transparent.
  void OnPaint();
};

class CDeleteWaitDlg : public CDialog {
  DECLARE_MESSAGE_MAP()
 public:
  explicit CDeleteWaitDlg(CWnd* parent = nullptr);
  BOOL OnInitDialog() override;
  void OnCancel() override;
  // Set on the user-interface thread, read by the delete worker between contacts.
  std::atomic<std::uint8_t> cancelled{0};

 protected:
  void OnClose();
};

}  // namespace abviewer
