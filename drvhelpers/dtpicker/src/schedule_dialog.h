// The scheduled-time dialog (template 7000): a date picker limited from now to the printer's
// or the fax's latest day, a time picker in the user's time format without seconds; OK takes
// only a moment that has not passed.
#pragma once

#include "afx/afxcmn.h"
#include "afx/afxwin.h"

namespace dtpicker {

class CScheduledTimeDlg : public CDialog {
  DECLARE_MESSAGE_MAP()
 public:
  CScheduledTimeDlg(bool fax, CWnd* parent);

  BOOL OnInitDialog() override;
  void OnOK() override;

  // The chosen day (from the date picker) and time of day (from the time picker).
  SYSTEMTIME m_date{}, m_time{};
  // Both together, seconds 0.
  SYSTEMTIME Chosen() const;

 private:
  bool fax_;
  CDateTimeCtrl date_, time_;
};

}  // namespace dtpicker
