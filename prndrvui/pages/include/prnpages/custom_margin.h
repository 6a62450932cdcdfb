// The Custom Margin dialog (template 134) of the Finishing tab: four margins in inches (two
// decimals, 0.20 to 3.94) or millimetres (one decimal, 5 to 100), stored in 600-dpi dots at
// private offsets 1570 (left), 1572 (top), 1574 (right), 1576 (bottom) with the unit at 3100
// (2 inches, 1 millimetres). Not bound to the settings engine: it reads the device mode when
// it opens and writes it on OK only.
#pragma once

#include <cstdint>

#include "prnpages/frame.h"

// A profile's custom margins: unit (2 inches, anything else millimetres) and the margins in
// 600-dpi dots.
struct CustomMarginRecord {
  std::int16_t unit, left, right, top, bottom;
};

class CPdCustMarginDlg : public CPageSubDialog {
  DECLARE_MESSAGE_MAP()
 public:
  CPdCustMarginDlg();

  // FALSE when the window carries no context.
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  // The context in the window's user data, also kept in m_pContext.
  UIContext* GetUIContext();
  void InitTexts();
  // The device mode's unit and margins shown; 0 without a context.
  int LoadFromDevmode();
  int LoadFromRecord(const CustomMarginRecord& record);
  // The user's language chooses the unit (inches for English of the United States or Canada
  // and French of Canada) with 0.20 inch or 5.0 mm, then the shipped default profile's values
  // where it has them; 0 without a context.
  int RestoreDefaults();
  // The texts converted into the unit whose radio is now checked.
  void SwitchUnit();

 protected:
  // Every margin raised to its minimum, then unit and margins written; closes with IDOK.
  void OnOK() override;

  afx_msg void OnOkClicked() { OnOK(); }
  afx_msg void OnCancelClicked() { OnCancel(); }
  afx_msg void OnMarginUpdate(UINT id);
  afx_msg void OnMarginKillFocus(UINT id);
  afx_msg void OnVScroll(UINT code, UINT position, CScrollBar* bar);
  afx_msg void OnUnitClicked() { SwitchUnit(); }
  afx_msg void OnRestoreDefaults() { RestoreDefaults(); }
  afx_msg void OnPaint();

 private:
  void ShowUnit(bool inches);
  void ShowDots(int row, std::int16_t dots);
  void LeaveMargin(int row);
  bool InchesChecked() const;
  void NotifyFinishingChanged();

  UIContext* m_pContext = nullptr;
  std::int32_t m_bInches = 0;
  CString m_strMargins[4];  // left, right, top, bottom
  int m_nUnitRadio = 0;
};

void RegisterCustomMarginDialog();
