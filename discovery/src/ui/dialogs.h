// The windows of the discovery library: the discovery dialog (template 15010), its settings
// dialog (15011), the manual selection (102) and the link control below the device list. Each
// build passes its flavour in; templates and pictures come from the current resource module
// (the library's own while an export runs), texts from the build's dialog-and-language library.
#pragma once

#include <cstdint>
#include <string>

#include "afx/afxcmn.h"
#include "afx/afxwin.h"
#include "flavour.h"
#include "win/libloaderapi.h"
#include "manual.h"
#include "netware.h"
#include "search.h"
#include "settings_rules.h"

namespace disc {

inline constexpr const char16_t* kLanguageLibraryMissing = u"Could not Load Language Library";
inline constexpr COLORREF kLinkColour = RGB(0, 0, 255);
inline constexpr COLORREF kVisitedLinkColour = RGB(128, 0, 128);
inline constexpr std::size_t kPortNameField = 260;  // the caller's name with its terminator

// The build's dialog-and-language library, from the discovery library's own folder or the
// system directory only; null (after the fixed message box) when it cannot be loaded.
HMODULE LoadLanguageLibrary(Flavour f, bool report_failure = true);
// A string of the language library; empty when there is none or it lacks the id.
CString LanguageText(HMODULE language, UINT id);
// The platform's major version (IPv6 is searched only above 5).
int PlatformMajorVersion();

// A static text drawn underlined in link colours that opens its link through the shell.
class CStaticLink : public CStatic {
 public:
  explicit CStaticLink(const char16_t* link = nullptr, bool delete_on_destroy = false);
  ~CStaticLink() override;
  COLORREF colour() const { return m_color; }

  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  void PostNcDestroy() override;

 private:
  void OnClick();
  CString m_link;
  HFONT m_font = nullptr;
  COLORREF m_color = kLinkColour;
  bool m_deleteOnDestroy = false;
};

class CManualSelection : public CDialog {
  DECLARE_MESSAGE_MAP()
 public:
  explicit CManualSelection(Flavour f, CWnd* parent = nullptr);

  bool m_ipx = false, m_ip = false, m_ipv4 = false, m_ipv6 = false;  // set by the caller
  std::string m_address, m_name, m_location;                         // results after OK

  BOOL OnInitDialog() override;
  void OnOK() override;
  void DoDataExchange(CDataExchange* pDX) override;

 private:
  void OnIPv4();
  void OnIPv6();
  void Refuse(const ManualMessage& m);
  Flavour flavour_;
  HMODULE lang_ = nullptr;
  CIPAddressCtrl ipv4_;
  CString name_, location_, network_, node_, ipv6_;
  bool ipv4_mode_ = false, ipv6_mode_ = false;
};

// The search state the settings dialog edits, copied in and (after OK) back out.
struct SettingsState {
  SearchState search;
  Workstation offer;
  std::int32_t code = 0;
};

class CLocalDiscoveryCfgDlg : public CDialog {
  DECLARE_MESSAGE_MAP()
 public:
  CLocalDiscoveryCfgDlg(Flavour f, const SettingsState& state, CWnd* parent = nullptr);
  ~CLocalDiscoveryCfgDlg() override;
  const SettingsState& state() const { return s_; }
  HWND help_window() const { return help_; }
  bool help_opened() const { return help_opened_; }
  bool unfolded() const { return unfolded_; }

  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL PreTranslateMessage(MSG* pMsg) override;

 private:
  void OnIpSearch();
  void OnIpxSearch();
  void OnIpv4();
  void OnIpv6();
  void OnLocalSubnet();
  void OnRange();
  void OnFold();
  void OnHelp();
  void Fold();
  void Unfold();
  void SetFolded(bool fold);
  void ShowEntries(const std::vector<Family>& entries);
  void StoreChecks();
  void Show(const SettingsMessage& m, bool fold);
  bool Checked(int id) const { return ::IsDlgButtonChecked(m_hWnd, id) == BST_CHECKED; }
  void Enable(int id, bool on) { ::EnableWindow(::GetDlgItem(m_hWnd, id), on ? TRUE : FALSE); }
  void ReadRanges();  // the four range fields into the state
  std::string IpText(int id) const;
  void SetIpText(int id, const std::string& dotted);

  Flavour flavour_;
  SettingsState s_;
  bool range_mode_ = false;
  bool unfolded_ = false;
  std::vector<Family> shown_;  // the entries of the family list, in list order
  HMODULE lang_ = nullptr;
  HWND help_ = nullptr;
  bool help_opened_ = false;
  CCheckListBox families_;
  HBITMAP fold_pictures_[2] = {};
};

// Opens the build's help file (in the discovery library's folder) at `context`.
HWND OpenDiscoveryHelp(Flavour f, HWND owner, DWORD context);

class CDiscoveryLocal : public CDialog {
  DECLARE_MESSAGE_MAP()
 public:
  CDiscoveryLocal(Flavour f, CWnd* parent = nullptr, bool load_language = true);
  ~CDiscoveryLocal() override;

  std::int32_t m_code = 0;
  char m_name[kPortNameField] = {};  // the caller's port name (printer and fax builds)

  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  BOOL PreTranslateMessage(MSG* pMsg) override;

  // An identified device: one row per address.
  void AddDeviceToList(const ListedDevice& device);
  const DeviceList& devices() const { return list_; }
  bool running() const { return running_; }

  // The silent run of the installer build (no window).
  int RunSilently();

 private:
  void OnStart();
  void OnAdvanced();
  void OnManual();
  void OnHelp();
  void OnTimer(UINT_PTR id);
  void OnPaint();
  void OnClose();
  void OnItemChanged(NMHDR* pNMHDR, LRESULT* pResult);
  void Finish();
  void SearchNow();
  void ShowRow(int index, const ListedDevice& row);
  void SetText(int id, UINT string);
  void Enable(int id, bool on) { ::EnableWindow(::GetDlgItem(m_hWnd, id), on ? TRUE : FALSE); }
  bool Usable(int id) const;  // the control is there and enabled: a person could press it
  void EnableClose(bool on);
  void CloseHelp();
  int Selected() const;
  int Message(UINT text, UINT caption, UINT flags);
  IdentifyOptions Options() const;

  Flavour flavour_;
  HMODULE lang_ = nullptr;
  Workstation ws_;
  SearchState state_;
  NetWareClient netware_;
  int required_major_ = 4, required_minor_ = 60;
  DeviceList list_;
  CListCtrl view_;
  CImageList small_, animation_;
  CStaticLink link_;
  CPoint animation_at_;
  int frame_ = 1;
  bool running_ = false, pump_done_ = false, settings_opened_ = false, pumping_ = false;
  UINT_PTR animation_timer_ = 0, delay_timer_ = 0, pump_timer_ = 0;
  HWND help_ = nullptr;
  int silent_count_ = 0;
};

}  // namespace disc
