// The Others tab's dialogs: PostScript Settings (121, bound to page 121, cancellable) and
// Version (161, texts only).
#pragma once

#include "prnpages/frame.h"

class CPSSettingsDlg : public CPageSubDialog {
 public:
  CPSSettingsDlg();
  // The page's states are kept, its observers bound, the texts set.
  BOOL OnInitDialog() override;
  // The page's handler writes it into the device mode; the sheet is marked changed through the
  // Others page.
  void OnOK() override;
  // The kept states come back and reach the controls that depend on them; Apply stays as it was.
  void OnCancel() override;
};

class CVersionDlg : public CPageSubDialog {
 public:
  CVersionDlg();
  BOOL OnInitDialog() override;
  // The model data file's identification texts: the third marks the version text with "  c"
  // when it is more than blanks, and both are shown right-aligned.
  void ShowModelDataVersion();
};

void RegisterOthersDialogs();
