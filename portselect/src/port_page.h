// The installer's port page (template 1000): devices found by the installer's discovery
// library, a typed or browsed network path, or a local port of the spooler; and the two
// dialogs of a search that found nothing, the message (1007) and the troubleshooting help
// (1008, modeless). Templates and pictures come from the current resource module (this
// library's own while the export runs), texts from `portlang`.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "afx/afxcmn.h"
#include "afx/afxwin.h"
#include "win/libloaderapi.h"

namespace portsel {

// The key and value the installer reads after Next.
inline constexpr const char16_t* kResultKey = u"Software\\Korvath SelectPort\\PORT";
inline constexpr const char16_t* kResultValue = u"PORT";
// The hand-over key the installer's discovery writes, below its parent.
inline constexpr const char16_t* kClientKey = u"SOFTWARE\\Korvath-vrel\\Korvath-vrel Client";
inline constexpr const char16_t* kInstallerKey = u"Installer";
// The message the page posts to itself to run the first search once it is shown.
inline constexpr UINT kFirstSearchMessage = WM_USER + 100;

// "<Windows directory>\<name>": the only place the page loads its libraries from.
std::u16string WindowsLibraryPath(const char16_t* name);
// `portlang` by full path in the Windows directory (null when it is missing).
HMODULE LoadLanguageLibrary();
// A text of the language library; `fallback` when the library or the text is missing.
CString LanguageText(HMODULE language, UINT id, const char16_t* fallback);
// The path a device of the list is printed to: "\\" + address + "\print".
std::u16string DevicePath(const std::u16string& address);
// Local port names as the page offers them: every port but the serial ones ("COM…:").
std::vector<std::u16string> LocalPorts(const std::vector<std::u16string>& spooler_ports);

class CTroubleShootDlg : public CDialog {
  DECLARE_MESSAGE_MAP()
 public:
  CTroubleShootDlg();
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
};

class CNoDeviceFoundDlg : public CDialog {
  DECLARE_MESSAGE_MAP()
 public:
  explicit CNoDeviceFoundDlg(CWnd* parent);
  ~CNoDeviceFoundDlg() override;
  BOOL OnInitDialog() override;
  void OnCancel() override;

 private:
  void OnContinue();
  void OnRetry();
  void OnTroubleshoot();
  void CloseTroubleShoot();
  CTroubleShootDlg* trouble_ = nullptr;
};

class CPortSelectionDlg : public CDialog {
  DECLARE_MESSAGE_MAP()
 public:
  CPortSelectionDlg();

  // The call's arguments.
  BOOL m_backEnabled = FALSE;
  BOOL m_cancelEnabled = FALSE;
  std::int32_t m_callerCode = 0;
  CString m_caption;

  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  afx_msg void OnPaint();
  afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);
  afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
  afx_msg void OnDestroy();
  LRESULT OnFirstSearch(WPARAM, LPARAM);
  void OnNetworkDevices();
  void OnLocalPort();
  void OnBrowse();
  void OnNext();
  void OnBack();
  void OnCancelButton();
  void OnPathChange();
  void OnComboSelChange();
  void OnComboSetFocus();
  void OnComboDropDown();
  void OnComboKillFocus();
  void OnListClick(NMHDR* pNMHDR, LRESULT* pResult);
  void OnListKeyDown(NMHDR* pNMHDR, LRESULT* pResult);
  void OnListSetFocus(NMHDR* pNMHDR, LRESULT* pResult);
  void OnListItemChanged(NMHDR* pNMHDR, LRESULT* pResult);

 private:
  void Search();
  void NoDeviceFlow();
  void EnterLocalPortMode();
  void PathFromSelectedDevice();
  void EnableNextAsThePathSays();
  void EnableBackAndCancel();
  void RepaintBanner();
  void DeleteFonts();
  void SetPath(const std::u16string& text);
  void FocusNextInDeviceMode();

  CListCtrl m_list;
  CComboBox m_combo;
  bool m_searchPending = false;
  bool m_bannerBeforeSearch = false;
  int m_deviceCount = 0;
  std::vector<std::u16string> m_localPorts;
  CString m_rememberedPortText;
  int m_rememberedPortIndex = -1;
  bool m_portChosen = false;
  CString m_discoveryFailureText;
  CFont m_titleFont, m_subtitleFont;
};

}  // namespace portsel
