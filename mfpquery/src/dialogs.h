// The job-option dialogs of the device-query library (its own templates and strings).
#pragma once

#include <string>

#include "afx/afxcmn.h"
#include "afx/afxtime.h"
#include "afx/afxwin.h"
#include "mfpquery/query.h"
#include "mfpquery/options.h"
#include "mfpquery/tabs.h"

namespace mfpq {

// "PELVANE QUORELLE412-626", the caption of the dialogs' own message boxes.
extern const char16_t kBoxCaption[];

// A string of the library's table (empty when it does not load).
CString LoadText(UINT id);
// An owner-less OK message box.
void ShowMessage(const char16_t* text, const char16_t* caption);
// "Could not connect to the MFP device", caption "Error".
void ShowDeviceConnectError();
// ANSI text of a dialog string, and back.
std::string Ansi(const CString& text);
CString Wide(const char* text);

// The department code (template 4003).
class CDeptCode : public CDialog {
 public:
  CDeptCode(const char* code, CWnd* parent);
  CString m_strCode;
  CEdit m_edCode;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCodeChange();
  DECLARE_MESSAGE_MAP()
};
// 1 with the confirmed code (at most five digits) in `code`, 0 when cancelled.
int ValidateDepartmentCode(char* code);

// The box password (template 4047).
class BoxPassword : public CDialog {
 public:
  BoxPassword(CWnd* parent, const char* password);
  CString m_strPassword;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnPasswordChange();
  DECLARE_MESSAGE_MAP()
};

// The query dialogs over the window system.
class DialogUi : public QueryUi {
 public:
  void ShowConnectError() override { ShowDeviceConnectError(); }
  bool AskDepartmentCode(char* code) override { return ValidateDepartmentCode(code) == 1; }
  bool AskBoxPassword(const std::string& current, std::string* entered) override;
};

// The document number (template 4001).
class CValidateDIN : public CDialog {
 public:
  CValidateDIN();
  CString m_strDin;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  BOOL PreTranslateMessage(MSG* pMsg) override;
  void OnDinChange();
  DECLARE_MESSAGE_MAP()
};

// The scheduled time (template 4000).
class CScheduleTime : public CDialog {
 public:
  CScheduleTime();
  CTime m_date;
  CTime m_time;
  int m_nRangeMode = 0;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  DECLARE_MESSAGE_MAP()
};

// The inserter paper (template 4040).
class CInserterPaperSelectionDlg : public CDialog {
 public:
  CInserterPaperSelectionDlg();
  CListCtrl m_list;
  CImageList m_pictures;
  int m_nSelected = 0;
  int m_nInverted = 0;
  int m_nInitial = 0;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnCancel() override { EndDialog(IDCANCEL); }
  void OnItemChanged(NMHDR* header, LRESULT* result);
  void OnInverted();
  DECLARE_MESSAGE_MAP()
};

// The device-user login (template 4004).
class CPennawayUser : public CDialog {
 public:
  CPennawayUser();
  int m_nFolder = 0;
  CString m_strServer;
  CString m_strPrinter;
  CString m_strUser;
  CString m_strPassword;
  CString m_strSpare;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override {}
  void OnLogin();
  void OnPasswordChange() { UpdateData(TRUE); }
  void OnPasswordUpdate() {}
  void SetCaption(UINT id);
  DECLARE_MESSAGE_MAP()
};

// Shared by the two tab dialogs. The paper source list filled and the item at `index` chosen
// by its text (the search starting after `start_after`), else the first; the text in *text.
void SelectPaperSource(HWND list, int index, int start_after, CString* text);
// The stock at `index` chosen by its text (true: found), else item 1 selected.
bool SelectStock(CComboBox& list, int index, int start_after, CString* text);
// The unit list filled and the caller's image shift shown in `edit`.
ImageShift ShowImageShift(const std::string& text, CComboBox& units, CEdit& edit);
// The range text of a unit with the user's separator.
CString ShiftRange(int unit);

// The primary tab dialog (template 4045).
class CPrimaryTab : public CDialog {
 public:
  CPrimaryTab();
  void SetInputs(int mode, int manufacturer, int source, const TabManufacturerEntry* table, int count,
                 const char* image_shift);
  int GetTabManufacturer() const { return m_nManufacturer; }
  int GetPaperSource() const { return m_nPaperSource; }
  int GetUnit() const { return m_nUnit; }
  float GetImageShift() const { return m_fImageShift; }

  CComboBox m_cbUnit;
  CEdit m_edShift;
  CComboBox m_cbManufacturer;
  float m_fImageShift = 0;
  int m_nUnit = 0;
  int m_nManufacturer = 0;
  int m_nPaperSource = 0;
  CString m_strPaperSource;
  CString m_strManufacturer;
  std::string m_strShiftIn;
  int m_nCount = 0;
  int m_bTableGiven = 0;
  int m_bFilter = 1;
  const TabManufacturerEntry* m_pTable = nullptr;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnManufacturerChosen();
  void OnUnitChanged();
  void OnShiftChanged();
  void ShowRange(int unit);
  DECLARE_MESSAGE_MAP()
};

// The tab printing dialog (template 4038): up to 80 page rows, eight on each of ten screens.
class CTabPrint : public CDialog {
 public:
  static constexpr int kRows = 80, kVisible = 8;
  CTabPrint();
  void SetInputs(const char* page_list, int manufacturer, int source, const char* image_shift);
  std::string GetPageList() const { return Ansi(m_strPageListOut); }
  int GetTabManufacturer() const { return m_nManufacturer; }
  int GetPaperSource() const { return m_nPaperSource; }

  CComboBox m_cbUnit;
  CEdit m_edImageShift;
  CComboBox m_cbManufacturer;
  CScrollBar m_sbRows;
  CEdit m_edPage[kVisible];          // 7008 down to 7001
  CComboBox m_cbLocation[kVisible];  // 8008 down to 8001
  CString m_strPage[kVisible];
  int m_nTabsPerBankEntered = 0;
  float m_fImageShift = 0;
  int m_nUnit = 0;
  int m_bReact = 1;
  int m_bTableRead = 0;
  int m_bPaged = 0;
  int m_bReactShift = 1;
  CString m_strPageListIn, m_strPageListOut, m_strManufacturer, m_strPaperSource;
  std::string m_strImageShiftIn;
  int m_nTabsPerBank = 8;
  int m_nScreen = 0;
  int m_nScreenMax = 9;
  int m_nManufacturer = 0;
  int m_nPaperSource = 0;
  int m_nManufacturerCount = 0;
  int m_nPage[90] = {};
  CString m_strLocation[90];
  const TabManufacturerEntry* m_pManufacturers = nullptr;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
  void OnPageChange(UINT id);
  void OnPageUpdate(UINT id);
  void OnManufacturerChosen();
  void OnTabsPerBank();
  void OnUnitSwitch();
  void OnShiftTyped();

 private:
  HWND Item(int id) const { return ::GetDlgItem(m_hWnd, id); }
  int EditNumber(int r) const;
  CString ListText(int r) const;
  void ShowRow(int r, int number, const CString& location, bool disable_empty);
  void RowInitialisation();
  void ReadPageList();
  void ApplyTabsPerBank(int kind, int count);
  void Relayout();
  void Labels(int r);
  void CloseBlankRows();
  int LeadingRows() const;
  void SortRows(int n);
  void ScreenDisplay(int step);
  void ShowRange(int unit);
  CString InsertBefore();
  CString UseFor();
  DECLARE_MESSAGE_MAP()
};

}  // namespace mfpq
