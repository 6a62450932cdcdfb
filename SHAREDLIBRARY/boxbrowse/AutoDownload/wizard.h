// The automatic download's wizard: the box page (template 102), the folder page (4363), the
// target-folder page (134), the options page (132) and the summary page (135, summary.h), each
// a modal dialog that writes what it collected into the "Automatic DownLoad" key and the
// settings record when it is left with Next.
#pragma once

#include <afx/afxcmn.h>
#include <afx/afxwin.h>

#include <string>

// Runs the wizard's pages modally over `browser` (the browser window: it receives 0x407 with 3
// when the device is lost and the "Shrink To Half" command 32783). True when the user pressed
// Finish: g_adSettings and the key hold the configuration and g_bFirstPass is set, so the
// caller starts the automatic download. False when cancelled on any page: g_nBoxIndex and
// g_nBoxNumber are as before, "Last AD Setting" is 0 and the key is deleted; the caller
// refreshes its view.
bool RunAutoDownloadWizard(CWnd* browser);

// The box's top level as the box page's Advanced listed it (the folder page's rows).
void FreeModuleCollection();

// What every page shares: the side panel's texts, the three buttons placed at opening, F1.
class CADWizardPage : public CDialog {
  DECLARE_MESSAGE_MAP()
 public:
  static constexpr int kFinish = -1, kNext = -2, kBack = -3, kAdvanced = -4;
  CADWizardPage(UINT id, CWnd* browser) : CDialog(id, browser), m_pBrowser(browser) {}
  BOOL PreTranslateMessage(MSG* msg) override;

 protected:
  // Title, side panel (list `panel`) and the Back, Next and Cancel buttons.
  void SetUpPage(UINT title, UINT panel, std::initializer_list<UINT> panel_texts);
  void OnOK() override {}  // Enter ends no page
  afx_msg void OnBack() { EndDialog(kBack); }
  void Enable(int id, bool on) { ::EnableWindow(::GetDlgItem(m_hWnd, id), on ? TRUE : FALSE); }
  std::u16string FieldText(int id) const;
  // A stop message over the page with caption 355.
  void Stop(const std::u16string& text) const;
  // Tells the browser that the connection is lost.
  void ReportLostConnection() const;
  CWnd* m_pBrowser;
};

// Template 102: the box to watch and its password.
class CADWizardDlgStep1 : public CADWizardPage {
  DECLARE_MESSAGE_MAP()
 public:
  explicit CADWizardDlgStep1(CWnd* browser) : CADWizardPage(102, browser) {}
  BOOL OnInitDialog() override;
  afx_msg void OnNext();
  afx_msg void OnAdvanced();
  afx_msg void OnPasswordChange();
  afx_msg void OnBoxChanged(NMHDR* header, LRESULT* result);

 private:
  bool Protected() const;
  // Stores the choice in the key and the settings record.
  void KeepChoice();
  void RefusePassword();
  CListCtrl m_list;
  CImageList m_images;
};

// Template 4363: the folders of the box's top level, checked ones downloaded.
class CADWizardDlgStep1_New : public CADWizardPage {
  DECLARE_MESSAGE_MAP()
 public:
  explicit CADWizardDlgStep1_New(CWnd* browser) : CADWizardPage(4363, browser) {}
  BOOL OnInitDialog() override;
  afx_msg void OnNext();
  afx_msg void OnFolderBack();
  afx_msg void OnRowChanged(NMHDR* header, LRESULT* result);

 private:
  CListCtrl m_list;
  CImageList m_images;
};

// An edit field that drops every typed character of /*?"<>|.
class CFolderPath : public CEdit {
  DECLARE_MESSAGE_MAP()
 public:
  afx_msg void OnChar(UINT ch, UINT repeat, UINT flags);
};

// Template 134: the folder of this computer the documents are written into.
class CADWizardDlgStep2 : public CADWizardPage {
  DECLARE_MESSAGE_MAP()
 public:
  explicit CADWizardDlgStep2(CWnd* browser) : CADWizardPage(134, browser) {}
  BOOL OnInitDialog() override;
  afx_msg void OnNext();
  afx_msg void OnTargetBack();
  afx_msg void OnBrowse();
  afx_msg void OnFolderChange();

 private:
  void Refuse(UINT text);
  CFolderPath m_folder;
};

// Template 132: file format, compression, halving, polling interval and delete-after.
class CADWizardDlgStep3 : public CADWizardPage {
  DECLARE_MESSAGE_MAP()
 public:
  explicit CADWizardDlgStep3(CWnd* browser) : CADWizardPage(132, browser) {}
  BOOL OnInitDialog() override;
  afx_msg void OnNext();
  afx_msg void OnFormatChange();
  afx_msg void OnHalving();
  afx_msg void OnIntervalChange();
};
