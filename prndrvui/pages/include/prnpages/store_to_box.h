// The store-to-box dialog (template 160) that the job start runs for print mode 5: the box,
// its password and whether the job is printed as well, written into the job's driver block.
#pragma once

#include <string>

#include "prnhandlers/dialogs.h"
#include "prnpages/frame.h"

inline constexpr WORD kStoreToBoxTemplate = 160;

class CStoreToBoxDlg : public CPageSubDialog, public CStoreToStashfold {
  DECLARE_MESSAGE_MAP()
 public:
  CStoreToBoxDlg() : CPageSubDialog(kStoreToBoxTemplate) {}
  ~CStoreToBoxDlg() override;
  // 0 without a context.
  BOOL OnInitDialog() override;
  void OnOK() override;

  // The device's boxes after "Public Box" ("number:name"); 1 when the list came from the device.
  int FillBoxListFromDevice();
  // "Public Box", then "001" to "200".
  void FillNumberedBoxList();
  // The password is asked only for a box other than the public one.
  void UpdatePasswordState();
  // The device's answer to the box password (job_options.h, VerifyJobBoxPassword).
  int VerifyBoxPassword() override;

 protected:
  afx_msg void OnPasswordChange();
  afx_msg void OnOkClicked() { OnOK(); }
  afx_msg void OnCancelClicked() { OnCancel(); }
  afx_msg void OnBoxChange() { UpdatePasswordState(); }
  // The wait cursor while the device's box list is read, else the default.
  afx_msg LRESULT OnSetCursorMessage(WPARAM wparam, LPARAM lparam);

 private:
  void SelectByNumber(const std::u16string& number);

  // Set while the box list is read from the device.
  bool busy_ = false;
};

void RegisterStoreToBox();
