// CPropertySheet and CPropertyPage over the layer's property sheets (win/prsht.h).
// A page is a CDialog made from its template when the sheet first shows it; the sheet's
// notifications reach the page's virtual handlers (OnSetActive, OnKillActive, OnApply,
// OnReset, OnQueryCancel, the wizard steps). The frame window is attached to the
// CPropertySheet object while the sheet runs.
#pragma once

#include <vector>

#include "afx/afxwin.h"
#include "win/prsht.h"

class CPropertySheet;

class CPropertyPage : public CDialog {
  DECLARE_DYNAMIC(CPropertyPage)
 public:
  CPropertyPage() { Construct(0u, 0); }
  explicit CPropertyPage(UINT nIDTemplate, UINT nIDCaption = 0) { Construct(nIDTemplate, nIDCaption); }
  explicit CPropertyPage(const char16_t* lpszTemplateName, UINT nIDCaption = 0) {
    Construct(lpszTemplateName, nIDCaption);
  }
  void Construct(UINT nIDTemplate, UINT nIDCaption = 0);
  void Construct(const char16_t* lpszTemplateName, UINT nIDCaption = 0);

  // The page record handed to the sheet; lParam names this object. The template comes from
  // the resource library current at construction.
  PROPSHEETPAGEW m_psp{};

  // Tells the sheet the page has (or no longer has) changes to apply.
  void SetModified(BOOL bChanged = TRUE);
  void CancelToClose();
  LRESULT QuerySiblings(WPARAM wParam, LPARAM lParam);

  // Shown: later activations exchange the members into the controls again. TRUE shows it.
  virtual BOOL OnSetActive();
  // Left: the members are read back and checked; FALSE keeps the page.
  virtual BOOL OnKillActive();
  // OK or Apply: calls OnOK; FALSE keeps the sheet open on this page.
  virtual BOOL OnApply();
  // Cancel: calls OnCancel.
  virtual void OnReset();
  virtual BOOL OnQueryCancel() { return TRUE; }
  // A wizard's steps: 0 the neighbour, -1 stay, or a page's template id.
  virtual LRESULT OnWizardBack() { return 0; }
  virtual LRESULT OnWizardNext() { return 0; }
  // FALSE keeps the wizard open.
  virtual BOOL OnWizardFinish() { return TRUE; }
  virtual void OnHelp() {}
  // The page's OK and Cancel end nothing: the sheet does.
  void OnOK() override {}
  void OnCancel() override {}

  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
  CPropertySheet* GetSheet() const;

 private:
  friend class CPropertySheet;
  bool first_active_ = true;
};

class CPropertySheet : public CWnd {
  DECLARE_DYNAMIC(CPropertySheet)
 public:
  using CWnd::Create;
  CPropertySheet() { Construct(u"", nullptr, 0); }
  explicit CPropertySheet(UINT nIDCaption, CWnd* pParentWnd = nullptr, UINT iSelectPage = 0);
  explicit CPropertySheet(const char16_t* pszCaption, CWnd* pParentWnd = nullptr, UINT iSelectPage = 0);
  void Construct(const char16_t* pszCaption, CWnd* pParentWnd, UINT iSelectPage);

  // The header handed to PropertySheetW (pages, caption and flags are filled in by DoModal).
  PROPSHEETHEADERW m_psh{};

  void AddPage(CPropertyPage* pPage) {
    if (pPage) pages_.push_back(pPage);
  }
  void RemovePage(CPropertyPage* pPage);
  void RemovePage(int nPage);
  int GetPageCount() const { return static_cast<int>(pages_.size()); }
  CPropertyPage* GetPage(int nPage) const;
  int GetPageIndex(CPropertyPage* pPage) const;
  // While the sheet runs: the page shown and its index; before, the page it will start on.
  CPropertyPage* GetActivePage() const;
  int GetActiveIndex() const;
  BOOL SetActivePage(int nPage);
  BOOL SetActivePage(CPropertyPage* pPage) { return SetActivePage(GetPageIndex(pPage)); }
  void SetTitle(const char16_t* lpszText, UINT nStyle = 0);
  void SetWizardMode() { wizard_ = true; }
  BOOL IsWizard() const { return wizard_; }
  void SetWizardButtons(DWORD dwFlags) {
    if (m_hWnd) SendMessage(PSM_SETWIZBUTTONS, 0, static_cast<LPARAM>(dwFlags));
  }
  void SetFinishText(const char16_t* lpszText) {
    if (m_hWnd) SendMessage(PSM_SETFINISHTEXTW, 0, reinterpret_cast<LPARAM>(lpszText));
  }
  BOOL PressButton(int nButton) { return m_hWnd && SendMessage(PSM_PRESSBUTTON, static_cast<WPARAM>(nButton)) != 0; }
  void EndDialog(int nEndID);

  // Modal: IDOK (ID_WIZFINISH for a wizard) when the changes were applied, IDCANCEL when not,
  // -1 when the sheet could not be made.
  virtual INT_PTR DoModal();
  // Modeless: the frame is shown and attached; the caller's message loop runs it.
  virtual BOOL Create(CWnd* pParentWnd = nullptr, DWORD dwStyle = static_cast<DWORD>(-1), DWORD dwExStyle = 0);
  // Runs once the frame and its first page exist (the frame attached to this object).
  virtual BOOL OnInitDialog() { return TRUE; }
  BOOL PreTranslateMessage(MSG* pMsg) override;

  CWnd* m_pParentWnd = nullptr;

 private:
  static int Callback(HWND hwnd, UINT uMsg, LPARAM lParam);
  bool Prepare(std::vector<HPROPSHEETPAGE>* handles);
  std::vector<CPropertyPage*> pages_;
  std::u16string caption_;
  UINT start_ = 0;
  bool wizard_ = false;
  bool modeless_ = false;
};

#include "win/commdlg.h"

// The file dialog (GetOpenFileNameW/GetSaveFileNameW, explorer style with the object's hook).
// While it runs the object is attached to the hook's child dialog (GetParent() is the file
// dialog itself); SetTemplate adds a child template from the resource library. The dialog's
// notifications reach the virtual handlers: OnFileNameOK (TRUE refuses the name and keeps the
// dialog open), OnTypeChange, OnFolderChange, OnInitDone.
class CFileDialog : public CDialog {
  DECLARE_DYNAMIC(CFileDialog)
 public:
  // `lpszFilter`: "Text (*.txt)|*.txt|All|*.*||".
  explicit CFileDialog(BOOL bOpenFileDialog, const char16_t* lpszDefExt = nullptr,
                       const char16_t* lpszFileName = nullptr, DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                       const char16_t* lpszFilter = nullptr, CWnd* pParentWnd = nullptr);

  INT_PTR DoModal() override;  // IDOK or IDCANCEL
  void SetTemplate(UINT nWin3ID, UINT nWin4ID);

  CString GetPathName() const;
  CString GetFileName() const;
  CString GetFileExt() const;
  CString GetFileTitle() const;  // the name without its extension
  BOOL GetReadOnlyPref() const { return (m_ofn.Flags & OFN_READONLY) ? TRUE : FALSE; }
  // While the dialog runs (CDM_* to the file dialog).
  CString GetFolderPath() const;
  void SetControlText(int nID, const char16_t* lpsz);
  void HideControl(int nID);
  void SetDefExt(const char16_t* lpsz);

  OPENFILENAMEW m_ofn{};

 protected:
  virtual BOOL OnFileNameOK() { return FALSE; }
  virtual void OnInitDone() {}
  virtual void OnFileNameChange() {}
  virtual void OnFolderChange() {}
  virtual void OnTypeChange() {}
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

  BOOL m_bOpenFileDialog = TRUE;

 private:
  friend UINT_PTR AfxFileDialogHook_(HWND, UINT, WPARAM, LPARAM);
  std::u16string filter_, def_ext_;
  WCHAR file_[MAX_PATH]{};
  WCHAR title_[MAX_PATH]{};
};
