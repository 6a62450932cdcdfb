// The settings summary: the pane's text mode. Its lines follow.
#include "prnpreview/preview_window.h"

void CPdPrevWindowDlg::FillSettingsSummary() {
  if (summaryList.GetSafeHwnd()) summaryList.ResetContent();
  summaryRowToggle = 1;
}
void CPdPrevWindowDlg::AddSummaryLine(char16_t* label, char16_t* value) {}
void CPdPrevWindowDlg::AddSummaryText(char16_t* text) {}
void CPdPrevWindowDlg::AddPrintModeLines() {}
void CPdPrevWindowDlg::AddBookletDetailLines() {}
