// The device sheet's tabs: Fonts (template 108) and Configuration (template 109) with its
// Drawer Settings dialog (template 155).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "afx/afxwin.h"
#include "prndriver/page_tab.h"
#include "prnpages/frame.h"
#include "prnpages/owner_drawn.h"
#include "prnengine/page_controls.h"
#include "prnhandlers/dialogs.h"

// The Fonts tab: the TrueType option (18001) and the substitution table (18454), worked on the
// context directly (no observers). The apply reads the option and the rows back.
class CPdFontsDlg : public CPageFrameTab {
 public:
  CPdFontsDlg(int page_index, UIContext* context) : CPageFrameTab(page_index, context) {}
  ~CPdFontsDlg() override;

  BOOL OnInitDialog() override;
  // The class library's path only: nothing of this tab goes to the settings engine.
  BOOL OnCommand(WPARAM wparam, LPARAM lparam) override { return CDialog::OnCommand(wparam, lparam); }
  void DoDataExchange(CDataExchange* dx) override;
  std::vector<FontSubstitutionRow> SubstitutionRows() override;

  void LoadTexts();
  void FillTrueTypeOptions();
  void UpdateFromOption();
  void FillSubstitutionList();

  // The substitution table's rows: face (left) and printer font or "Download as Soft Font"
  // (right), in the list's order.
  int RowCount() const;
  std::u16string RowFace(int row) const;
  std::u16string RowFont(int row) const;

 private:
  void OnOptionChanged();
  void OnPrinterFontChanged();
  void OnRowSelected();
  void OnRestoreDefaults();
  void MarkChanged();
  void EnableTable(bool enable);
  void ClearTable();
  int AddRow(const std::u16string& face, const std::u16string& font);
  int FindRow(const std::u16string& face) const;
  void SetRowFont(int row, const std::u16string& font);
  std::u16string SoftFontText() const;

  CButton font_manager_, restore_;
  CStatic label_font_for_, label_printer_font_, label_truetype_font_, label_table_, label_options_;
  CExpandingCB printer_fonts_, options_;
  // Face on the left, printer font on the right; the list sorts by face.
  CTwoColumnListBox table_;

  DECLARE_MESSAGE_MAP()
};

// The Configuration tab. Its controls belong to the settings engine (page 109); the
// configuration handler calls it through the CPdConfigurationDlg interface while it is open.
class CPdConfigurationTab : public CPageFrameTab, public CPdConfigurationDlg {
 public:
  CPdConfigurationTab(int page_index, UIContext* context);
  ~CPdConfigurationTab() override;

  BOOL OnInitDialog() override;
  void AutoUpdateOnActivate() override;

  // CPdConfigurationDlg
  void UpdateNow() override { UpdateFromDevice(); }
  void ShowVersionDialog() override;
  void ShowDrawerSettings() override { RunDrawerSettings(); }
  HWND Window() const override { return GetSafeHwnd(); }

  // 1 after a successful or a failed question to the device (a failure changes nothing), 0
  // when page 109 has no handler.
  int UpdateFromDevice();
  // 1 when the Drawer Settings dialog ran and returned a non-zero result.
  int RunDrawerSettings();
  // Set at the tab's first initialisation, cleared by the first activation of its page.
  bool FirstActivation() const { return first_activation_; }

 protected:
  // The tab has no preview buttons: its pane is repainted instead.
  void ShowPreviewMode() override;

 private:
  bool first_activation_ = false;
};

// The Drawer Settings dialog (template 155), made once per sheet: Cancel puts page 155 back as
// it was when the dialog opened; OK lets the drawer handler save it.
class CPdDrawerSettings : public CPageSubDialog {
 public:
  CPdDrawerSettings() : CPageSubDialog(155) {}
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
};

// 1 while a Configuration tab has been initialised in this process (constructing one clears it).
bool ConfigurationTabInitialised();

// The creators the page hosting calls for templates 108 and 109, and the Drawer Settings
// dialog's object maker.
CPageTab* CreateFontsTab(int page_index, UIContext* context);
CPageTab* CreateConfigurationTab(int page_index, UIContext* context);
CPageSubDialog* CreateDrawerSettings(UIContext* context);
