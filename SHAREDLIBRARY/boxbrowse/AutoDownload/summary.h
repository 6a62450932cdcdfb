// Template 135 as the automatic download's status dialog: the configuration, the run's start
// and stop times, totals, size and state, and a button that shows the log.
#pragma once

#include <afx/afxwin.h>

#include <string>

class CADSumry : public CDialog {
  DECLARE_MESSAGE_MAP()
 public:
  CADSumry(HMODULE language, std::string start_time, std::string stop_time, std::string totals, std::string log_path,
           std::string size, int state, CWnd* parent = nullptr)
      : CDialog(135, parent),
        m_hLanguage(language),
        m_strStart(std::move(start_time)),
        m_strStop(std::move(stop_time)),
        m_strTotals(std::move(totals)),
        m_strLogPath(std::move(log_path)),
        m_strSize(std::move(size)),
        m_nState(state) {}
  BOOL OnInitDialog() override;
  // Shown modeless, the dialog deletes itself when its window is gone.
  BOOL CreateModeless(CWnd* parent);
  afx_msg void OnViewLog();

 protected:
  void PostNcDestroy() override;
  void OnOK() override;
  void OnCancel() override;

 private:
  HMODULE m_hLanguage;
  std::string m_strStart, m_strStop, m_strTotals, m_strLogPath, m_strSize;
  int m_nState;
  bool m_bModeless = false;
};

// Template 135 as the wizard's last page: the choices to check, then Finish (end code -1), Back
// (-3) or button 1 (its own code: the wizard is cancelled); Esc cancels as well.
class CADWizardDlgSmry : public CDialog {
  DECLARE_MESSAGE_MAP()
 public:
  static constexpr int kFinish = -1, kBack = -3;
  explicit CADWizardDlgSmry(CWnd* parent = nullptr) : CDialog(135, parent) {}
  BOOL OnInitDialog() override;
  afx_msg void OnBack();
  afx_msg void OnFinish();
  afx_msg void OnButtonOne();

 protected:
  void OnOK() override {}  // Enter does not end the page
  void OnCancel() override;
};

// The configuration's lines of template 135 (the summary page and the status dialog).
void FillSettingsSummary(CDialog* dialog);
// Adds `text` to the side panel's list box `list`, one row per line that fits its width.
void AddPanelText(HWND list, const std::u16string& text);
// Places buttons `ids` (0: none) with their left edges `lefts` dialog units left of the right
// edge (a negative value: from the left edge), 35 units above the bottom, 27 high.
void PlaceBottomButtons(CDialog* dialog, const int* ids, const int* lefts, const int* widths, int count);
