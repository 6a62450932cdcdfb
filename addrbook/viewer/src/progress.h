// The CSV import's and export's progress windows: modeless dialogs owned by the main window,
// carrying the file's path to the worker and a person's Cancel back to it.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "afx/afxwin.h"

namespace abviewer {

class CCsvProgressDlg : public CDialog {
  DECLARE_MESSAGE_MAP()
 public:
  BOOL OnInitDialog() override;
  // Cancel and the close box: the flag set and the window hidden; the worker ends the run.
  void OnCancel() override;
  HWND Bar() const { return ::GetDlgItem(m_hWnd, bar_id_); }

  std::u16string m_strFilePath;
  std::int32_t m_nTotal = 0;
  std::atomic<std::uint8_t> m_bCancelled{0};

 protected:
  CCsvProgressDlg(UINT id, CWnd* parent, UINT caption, UINT second_line, int text_id, int bar_id)
      : CDialog(id, parent), caption_(caption), second_line_(second_line), text_id_(text_id), bar_id_(bar_id) {}
  void OnClose();

 private:
  UINT caption_, second_line_;
  int text_id_, bar_id_;
};

// "Importing...", template 3017.
class CImportProgressDlg : public CCsvProgressDlg {
 public:
  explicit CImportProgressDlg(CWnd* parent = nullptr);
};

// "Exporting...", template 3021.
class CExportProgressDlg : public CCsvProgressDlg {
 public:
  explicit CExportProgressDlg(CWnd* parent = nullptr);
};

}  // namespace abviewer
