// The installer's port page and the two dialogs of a search that found nothing.
#include "port_page.h"

#include <initializer_list>
#include <optional>
#include <utility>

#include "plat/codepage.h"
#include "resource.h"
#include "win/errhandlingapi.h"
#include "win/fileapi.h"
#include "win/shlobj.h"
#include "win/sysinfo.h"
#include "win/synchapi.h"
#include "win/winreg.h"
#include "win/winspool.h"

namespace portsel {
namespace {

using DoNetworkDiscoveryInstallerFn = std::int32_t (*)(std::int32_t code);

// The title is followed by 88 blanks, the subtitle by 216 blanks and a full stop: the
// statics' white background then reaches across the banner.
constexpr int kTitleBlanks = 88, kSubtitleBlanks = 216;
// These three arrays go together by index, and OnInitDialog walks four entries. The order matters
// elsewhere too: Search fills columns 1 to 3 with address, location and model, and
// PathFromSelectedDevice reads the address from column 1.
constexpr int kColumnWidths[] = {100, 100, 100, 187};
constexpr UINT kColumnTexts[] = {IDS_COLUMN_NAME, IDS_COLUMN_ADDRESS, IDS_COLUMN_LOCATION, IDS_COLUMN_MODEL};
const char16_t* const kColumnFallbacks[] = {u"Name", u"Address", u"Location", u"Model"};
// Shown when the language library lacks text 10026.
constexpr const char16_t* kDiscoveryFailedFallback = u"The network search could not be run.";
// What Next ends the page with; Back ends it with 0 and Cancel with IDCANCEL.
constexpr int kEndBack = 0;

std::u16string WindowsDirectory() {
  WCHAR dir[MAX_PATH] = {};
  const UINT n = GetWindowsDirectoryW(dir, MAX_PATH);
  // The call returns 0 on failure and the size it needs when the buffer is too small, so only a
  // length below MAX_PATH means that dir holds the path.
  return n > 0 && n < MAX_PATH ? std::u16string(dir, n) : std::u16string(u"C:\\Windows");
}

// The installer's habit: the Windows directory becomes the current directory (and stays so).
void EnterWindowsDirectory() { SetCurrentDirectoryW(WindowsDirectory().c_str()); }

// A string value read whole (any length); nullopt when it is missing or not text.
std::optional<std::u16string> ReadText(HKEY key, const std::u16string& name) {
  DWORD type = 0, size = 0;
  // Without a buffer the call only reports the type and the size in bytes.
  if (RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return std::nullopt;
  // Registry text need not end in a null, hence the extra character. Five letters stored with
  // their null are 12 bytes: the buffer gets 7 characters, 12 bytes come back, the text is cut to
  // 6 and then loses the null.
  std::u16string text(size / sizeof(WCHAR) + 1, u'\0');
  DWORD got = static_cast<DWORD>(text.size() * sizeof(WCHAR));
  // If the value has grown since its size was asked, this call fails and the value counts as
  // missing.
  if (RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &got) != ERROR_SUCCESS)
    return std::nullopt;
  text.resize(got / sizeof(WCHAR));
  while (!text.empty() && text.back() == u'\0') text.pop_back();
  return text;
}

// The spooler's port names (level 1); none when the enumeration fails.
std::vector<std::u16string> SpoolerPorts() {
  DWORD needed = 0, count = 0;
  // The first call is expected to fail; it is made for the buffer size in needed.
  EnumPortsW(nullptr, 1, nullptr, 0, &needed, &count);
  if (needed == 0) return {};
  std::vector<BYTE> buffer(needed);
  if (!EnumPortsW(nullptr, 1, buffer.data(), needed, &needed, &count)) return {};
  std::vector<std::u16string> names;
  // The records stand at the front of the buffer and their pName pointers lead into the same
  // buffer, so the names are copied before it goes away.
  const auto* info = reinterpret_cast<const PORT_INFO_1W*>(buffer.data());
  for (DWORD i = 0; i < count; ++i)
    if (info[i].pName) names.emplace_back(info[i].pName);
  return names;
}

bool IsWindowsVista() {
  OSVERSIONINFOW v{};
  // GetVersionExW fails unless the structure's size is set beforehand.
  v.dwOSVersionInfoSize = sizeof v;
  return GetVersionExW(&v) && v.dwMajorVersion == 6 && v.dwMinorVersion == 0;
}

// The folder browser's callback: on Windows 6.0 its OK is enabled only for an entry whose path
// opens as a printer.
int CALLBACK BrowseCallback(HWND hwnd, UINT msg, LPARAM lParam, LPARAM) {
  if (msg != BFFM_SELCHANGED || !IsWindowsVista()) return 0;
  WCHAR path[MAX_PATH] = {};
  BOOL printer = FALSE;
  if (SHGetPathFromIDListW(reinterpret_cast<PCIDLIST_ABSOLUTE>(lParam), path)) {
    HANDLE h = nullptr;
    // The printer is opened only as a test and closed at once. An entry without a path, or with
    // one that does not open, leaves OK disabled.
    if (OpenPrinterW(path, &h, nullptr)) {
      printer = TRUE;
      ClosePrinter(h);
    }
  }
  // BFFM_ENABLEOK takes its flag in lParam.
  SendMessageW(hwnd, BFFM_ENABLEOK, 0, printer);
  return 0;
}

void SetControlText(CWnd* dialog, int id, HMODULE language, UINT text) {
  if (CWnd* control = dialog->GetDlgItem(id)) {
    // The control's present text is read first, to serve as the fallback.
    CString current;
    control->GetWindowText(current);
    control->SetWindowText(LanguageText(language, text, current.GetString()).GetString());
  }
}

// A dialog that takes its caption and control texts from the language library itself; the
// template's texts stay where the library or a text is missing.
void ApplyLanguageTexts(CWnd* dialog, UINT caption_text, std::initializer_list<std::pair<int, UINT>> controls) {
  EnterWindowsDirectory();
  HMODULE language = LoadLanguageLibrary();
  CString caption;
  dialog->GetWindowText(caption);
  dialog->SetWindowText(LanguageText(language, caption_text, caption.GetString()).GetString());
  for (const auto& [control, text] : controls) SetControlText(dialog, control, language, text);
  // The texts have been copied into the controls by now, so the library is no longer needed.
  if (language) FreeLibrary(language);
}

// A font of the dialog made `taller` pixels taller, with `weight`.
void MakeFont(CWnd* dialog, CFont& font, int taller, int weight) {
  LOGFONTW lf{};
  if (CFont* base = dialog->GetFont()) base->GetLogFont(&lf);
  // A negative lfHeight is a character height, a positive one a cell height, so growing means
  // moving away from zero: with taller 3, -11 becomes -14 and 13 becomes 16.
  lf.lfHeight = lf.lfHeight < 0 ? lf.lfHeight - taller : lf.lfHeight + taller;
  lf.lfWeight = weight;
  // A CFont must be empty before a new font is created in it.
  font.DeleteObject();
  font.CreateFontIndirect(&lf);
}

}  // namespace

// A full path makes the loader take the library from the Windows directory instead of searching
// for it.
std::u16string WindowsLibraryPath(const char16_t* name) { return WindowsDirectory() + u"\\" + name; }

// The result is null when the library cannot be loaded, which LanguageText accepts. Otherwise the
// caller has to free it.
HMODULE LoadLanguageLibrary() { return LoadLibraryW(WindowsLibraryPath(u"portlang.dll").c_str()); }

CString LanguageText(HMODULE language, UINT id, const char16_t* fallback) {
  CString text;
  // A text that exists but is empty counts as missing, so the fallback is used.
  if (language && text.LoadString(language, id) && !text.IsEmpty()) return text;
  return CString(fallback ? fallback : u"");
}

// The address printer1 gives \\printer1\print.
std::u16string DevicePath(const std::u16string& address) { return u"\\\\" + address + u"\\print"; }

std::vector<std::u16string> LocalPorts(const std::vector<std::u16string>& spooler_ports) {
  std::vector<std::u16string> kept;
  for (const auto& name : spooler_ports) {
    // Serial ports are left out: COM1: and COM10: go, while LPT1:, FILE: and a COM1 without its
    // colon stay. The comparison is case-sensitive.
    const bool serial = name.size() >= 4 && name.compare(0, 3, u"COM") == 0 && name.back() == u':';
    if (!serial) kept.push_back(name);
  }
  return kept;
}

// ------------------------------------------------------------------- troubleshooting dialog

BEGIN_MESSAGE_MAP(CTroubleShootDlg, CDialog)
END_MESSAGE_MAP()

CTroubleShootDlg::CTroubleShootDlg() : CDialog(IDD_TROUBLESHOOT) {}

BOOL CTroubleShootDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  ApplyLanguageTexts(this, IDS_TROUBLESHOOT,
                     {{IDC_TROUBLE_HEAD, IDS_TROUBLE_HEAD},
                      {IDC_TROUBLE_1, IDS_TROUBLE_1},
                      {IDC_TROUBLE_2, IDS_TROUBLE_2},
                      {IDC_TROUBLE_3, IDS_TROUBLE_3},
                      {IDOK, IDS_TROUBLE_OK}});
  return TRUE;
}

// OK (and Escape) only hide the help; the message dialog closes it.
void CTroubleShootDlg::OnOK() { ShowWindow(SW_HIDE); }
// The base class would call EndDialog, which is meant for modal dialogs, while this one is made
// with Create. The hidden window stays ready for the next OnTroubleshoot.
void CTroubleShootDlg::OnCancel() { ShowWindow(SW_HIDE); }

// -------------------------------------------------------------------------- message dialog

BEGIN_MESSAGE_MAP(CNoDeviceFoundDlg, CDialog)
ON_BN_CLICKED(IDC_CONTINUE, &CNoDeviceFoundDlg::OnContinue)
ON_BN_CLICKED(IDC_RETRY, &CNoDeviceFoundDlg::OnRetry)
ON_BN_CLICKED(IDC_TROUBLESHOOT, &CNoDeviceFoundDlg::OnTroubleshoot)
END_MESSAGE_MAP()

CNoDeviceFoundDlg::CNoDeviceFoundDlg(CWnd* parent) : CDialog(IDD_NO_DEVICE_FOUND, parent) {}

// Covers any way out that did not pass through the buttons; after them there is nothing left to
// close.
CNoDeviceFoundDlg::~CNoDeviceFoundDlg() { CloseTroubleShoot(); }

BOOL CNoDeviceFoundDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  ApplyLanguageTexts(this, IDS_MESSAGE_CAPTION,
                     {{IDC_MESSAGE_TEXT, IDS_MESSAGE_TEXT},
                      {IDC_CONTINUE, IDS_CONTINUE},
                      {IDC_RETRY, IDS_RETRY},
                      {IDC_TROUBLESHOOT, IDS_TROUBLESHOOT}});
  return TRUE;
}

void CNoDeviceFoundDlg::CloseTroubleShoot() {
  if (!trouble_) return;
  // The window may already be gone, so the handle is checked. It is destroyed before the object
  // that serves it is deleted.
  if (trouble_->GetSafeHwnd()) trouble_->DestroyWindow();
  delete trouble_;
  // Null marks the help as closed, so a second call returns at once and OnTroubleshoot makes a new
  // one.
  trouble_ = nullptr;
}

void CNoDeviceFoundDlg::OnContinue() {
  CloseTroubleShoot();
  // The button's id becomes the result of DoModal, by which NoDeviceFlow tells Continue from
  // Retry.
  EndDialog(IDC_CONTINUE);
}

void CNoDeviceFoundDlg::OnRetry() {
  CloseTroubleShoot();
  EndDialog(IDC_RETRY);
}

// Closing the message goes on as Continue does.
void CNoDeviceFoundDlg::OnCancel() { OnContinue(); }

void CNoDeviceFoundDlg::OnTroubleshoot() {
  // The help is made at the first click and afterwards only shown again, since its OK merely hides
  // it.
  if (!trouble_) {
    trouble_ = new CTroubleShootDlg;
    // If the window cannot be made, the object goes too, and the next click tries again.
    if (!trouble_->Create(IDD_TROUBLESHOOT, this)) {
      delete trouble_;
      trouble_ = nullptr;
      return;
    }
  }
  trouble_->ShowWindow(SW_SHOW);
}

// ------------------------------------------------------------------------------------ page

BEGIN_MESSAGE_MAP(CPortSelectionDlg, CDialog)
ON_WM_PAINT()
ON_WM_SHOWWINDOW()
ON_WM_CTLCOLOR()
ON_WM_DESTROY()
ON_MESSAGE(kFirstSearchMessage, &CPortSelectionDlg::OnFirstSearch)
ON_BN_CLICKED(IDC_NETWORK_DEVICES, &CPortSelectionDlg::OnNetworkDevices)
ON_BN_CLICKED(IDC_LOCAL_PORT, &CPortSelectionDlg::OnLocalPort)
ON_BN_CLICKED(IDC_BROWSE, &CPortSelectionDlg::OnBrowse)
ON_BN_CLICKED(IDC_NEXT, &CPortSelectionDlg::OnNext)
ON_BN_CLICKED(IDC_BACK, &CPortSelectionDlg::OnBack)
ON_BN_CLICKED(IDC_CANCEL, &CPortSelectionDlg::OnCancelButton)
ON_EN_CHANGE(IDC_PATH, &CPortSelectionDlg::OnPathChange)
ON_CBN_SELCHANGE(IDC_PORT_COMBO, &CPortSelectionDlg::OnComboSelChange)
ON_CBN_SETFOCUS(IDC_PORT_COMBO, &CPortSelectionDlg::OnComboSetFocus)
ON_CBN_DROPDOWN(IDC_PORT_COMBO, &CPortSelectionDlg::OnComboDropDown)
ON_CBN_KILLFOCUS(IDC_PORT_COMBO, &CPortSelectionDlg::OnComboKillFocus)
ON_NOTIFY(NM_CLICK, IDC_DEVICE_LIST, &CPortSelectionDlg::OnListClick)
ON_NOTIFY(LVN_KEYDOWN, IDC_DEVICE_LIST, &CPortSelectionDlg::OnListKeyDown)
ON_NOTIFY(NM_SETFOCUS, IDC_DEVICE_LIST, &CPortSelectionDlg::OnListSetFocus)
ON_NOTIFY(LVN_ITEMCHANGED, IDC_DEVICE_LIST, &CPortSelectionDlg::OnListItemChanged)
END_MESSAGE_MAP()

// Made when the library loads: no window call here.
CPortSelectionDlg::CPortSelectionDlg() : CDialog(IDD_PORT_SELECTION) {}

// Attaches m_list and m_combo to their controls; neither can be used before this has run.
void CPortSelectionDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_DEVICE_LIST, m_list);
  DDX_Control(pDX, IDC_PORT_COMBO, m_combo);
}

BOOL CPortSelectionDlg::OnInitDialog() {
  // The base call runs DoDataExchange, so it has to come before the first use of m_list below.
  CDialog::OnInitDialog();
  EnterWindowsDirectory();
  HMODULE language = LoadLanguageLibrary();
  SetWindowText(m_caption.GetString());
  // Kept in a member because Search needs the text after the language library has been freed.
  m_discoveryFailureText = LanguageText(language, IDS_DISCOVERY_FAILED, kDiscoveryFailedFallback);
  SetControlText(this, IDC_INSTRUCTION, language, IDS_INSTRUCTION);
  SetControlText(this, IDC_PATH_LABEL, language, IDS_PATH_LABEL);
  SetControlText(this, IDC_BROWSE, language, IDS_BROWSE);
  SetControlText(this, IDC_NETWORK_DEVICES, language, IDS_NETWORK_DEVICES);
  SetControlText(this, IDC_LOCAL_PORT, language, IDS_LOCAL_PORT);
  SetControlText(this, IDC_BACK, language, IDS_BACK);
  SetControlText(this, IDC_NEXT, language, IDS_NEXT);
  SetControlText(this, IDC_CANCEL, language, IDS_CANCEL);

  EnableBackAndCancel();
  // The page object is used for several calls, so both flags are set anew for each window. The
  // search itself waits until the window is shown.
  m_searchPending = true;
  m_bannerBeforeSearch = true;

  for (int c = 0; c < 4; ++c)
    m_list.InsertColumn(c, LanguageText(language, kColumnTexts[c], kColumnFallbacks[c]).GetString(), LVCFMT_LEFT,
                        kColumnWidths[c]);

  // A control does not copy the font it is given. The fonts are therefore members, which live
  // until DeleteFonts.
  MakeFont(this, m_titleFont, 3, FW_BOLD);
  MakeFont(this, m_subtitleFont, 1, FW_NORMAL);
  if (CWnd* title = GetDlgItem(IDC_TITLE)) {
    title->SetFont(&m_titleFont);
    CString text = LanguageText(language, IDS_TITLE, u"");
    text += CString(std::u16string(kTitleBlanks, u' ').c_str());
    title->SetWindowText(text.GetString());
  }
  if (CWnd* subtitle = GetDlgItem(IDC_SUBTITLE)) {
    subtitle->SetFont(&m_subtitleFont);
    CString text = LanguageText(language, IDS_SUBTITLE, u"");
    text += CString((std::u16string(kSubtitleBlanks, u' ') + u".").c_str());
    subtitle->SetWindowText(text.GetString());
  }

  CheckDlgButton(IDC_NETWORK_DEVICES, BST_CHECKED);
  if (language) FreeLibrary(language);
  GotoDlgCtrl(GetDlgItem(IDC_NEXT));
  // FALSE keeps the focus on Next, set just above; TRUE would let Windows give it to the first
  // control.
  return FALSE;
}

void CPortSelectionDlg::OnShowWindow(BOOL bShow, UINT nStatus) {
  CDialog::OnShowWindow(bShow, nStatus);
  // Posted rather than called, so that the showing can finish before the search blocks the thread.
  if (bShow && m_searchPending) PostMessage(kFirstSearchMessage);
}

void CPortSelectionDlg::OnPaint() {
  CPaintDC dc(this);
  const COLORREF white = RGB(255, 255, 255);
  dc.FillSolidRect(150, 2, 220, 15, white);
  // The arguments are left, top, width and height: the band runs from x 250 to 600 and from y 15
  // down to 35 before the search, to 40 after it has begun. RepaintBanner's rectangle, 600 by 40,
  // covers both.
  dc.FillSolidRect(250, 15, 350, m_bannerBeforeSearch ? 20 : 25, white);
  // A paint asks for the first search as well. Extra posts do nothing, because OnFirstSearch
  // clears the flag.
  if (m_searchPending) PostMessage(kFirstSearchMessage);
}

HBRUSH CPortSelectionDlg::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor) {
  // Only the title and subtitle get white; their trailing blanks then paint the banner. The brush
  // is a stock object, so nobody has to delete it.
  if (nCtlColor == CTLCOLOR_STATIC && pWnd &&
      (pWnd->GetDlgCtrlID() == IDC_TITLE || pWnd->GetDlgCtrlID() == IDC_SUBTITLE)) {
    pDC->SetTextColor(RGB(0, 0, 0));
    pDC->SetBkColor(RGB(255, 255, 255));
    return static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  }
  return CDialog::OnCtlColor(pDC, pWnd, nCtlColor);
}

void CPortSelectionDlg::OnDestroy() {
  DeleteFonts();
  CDialog::OnDestroy();
}

LRESULT CPortSelectionDlg::OnFirstSearch(WPARAM, LPARAM) {
  // Once per showing: the posts of later paints find nothing pending.
  if (!m_searchPending) return 0;
  // Cleared before the search, because the search can open dialogs, and a paint handled in their
  // message loops would otherwise post it again.
  m_searchPending = false;
  CheckDlgButton(IDC_NETWORK_DEVICES, BST_CHECKED);
  CheckDlgButton(IDC_LOCAL_PORT, BST_UNCHECKED);
  m_combo.EnableWindow(FALSE);
  Search();
  FocusNextInDeviceMode();
  return 0;
}

// Removes the results of an earlier search, runs the discovery library and then reads the devices
// from the registry into the list. When nothing comes of it, control goes to NoDeviceFlow, whose
// Retry calls this method again; so nothing of this run may go on filling the list afterwards.
void CPortSelectionDlg::Search() {
  // Next stays off while the search runs; at the end the path decides whether it comes back.
  GetDlgItem(IDC_NEXT)->EnableWindow(FALSE);
  HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  m_searchPending = false;
  m_bannerBeforeSearch = false;

  // Stale devices of an earlier search never show.
  HKEY client = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kClientKey, 0, KEY_ALL_ACCESS, &client) == ERROR_SUCCESS) {
    HKEY installer = nullptr;
    // Opening the key only tests that it exists. It is closed again and then deleted with
    // everything below it through the parent's handle.
    if (RegOpenKeyExW(client, kInstallerKey, 0, KEY_READ, &installer) == ERROR_SUCCESS) {
      RegCloseKey(installer);
      RegDeleteTreeW(client, kInstallerKey);
    }
    RegCloseKey(client);
  }
  m_list.DeleteAllItems();
  // The count is one more than the number of rows, so 1 stands for an empty list; three devices
  // make it 4.
  m_deviceCount = 1;

  EnterWindowsDirectory();
  SetLastError(0);
  // If the library does not load, no error box appears: the code goes on to the registry key, and
  // without that key to NoDeviceFlow.
  if (HMODULE discovery = LoadLibraryW(WindowsLibraryPath(u"instdisc.dll").c_str())) {
    auto search =
        reinterpret_cast<DoNetworkDiscoveryInstallerFn>(GetProcAddress(discovery, "DoNetworkDiscoveryInstaller"));
    // Stays 0 when the function is missing, the same value that counts as a failed search below.
    std::int32_t found = 0;
    if (search) {
      Sleep(300);
      found = search(m_callerCode);
    }
    FreeLibrary(discovery);
    if (!search || found == 0) {
      SetCursor(previous);
      MessageBoxW(m_hWnd, m_discoveryFailureText.GetString(), u"", MB_OK | MB_ICONERROR);
      NoDeviceFlow();
      return;
    }
  }

  HKEY key = nullptr;
  std::u16string path = std::u16string(kClientKey) + u"\\" + kInstallerKey;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
    SetCursor(previous);
    NoDeviceFlow();
    EnableNextAsThePathSays();
    return;
  }
  int rows = 0;
  // Devices are numbered from 1 without gaps, and the first missing name ends the list: with
  // Name1, Name2 and Name4 there are two rows.
  for (int n = 1;; ++n) {
    const auto name = ReadText(key, u"Name" + plat::FromAnsi(std::to_string(n)));
    if (!name) break;
    m_list.InsertItem(rows++, name->c_str());
  }
  m_deviceCount = rows + 1;
  for (int n = 1; n <= rows; ++n) {
    const std::u16string number = plat::FromAnsi(std::to_string(n));
    const char16_t* columns[] = {u"Address", u"Location", u"Model"};
    for (int c = 0; c < 3; ++c) {
      const auto text = ReadText(key, columns[c] + number);
      // Device numbers start at 1 and rows at 0, and column 0 already holds the name: Address2
      // goes to row 1, column 1. A missing value leaves its cell blank.
      m_list.SetItemText(n - 1, c + 1, text ? text->c_str() : u"");
      if (n == 1 && c == 0 && text) SetPath(DevicePath(*text));
    }
  }
  RegCloseKey(key);
  // Selecting the first row also raises the item-changed notice, so the path is set from that row
  // by the same route as when the user picks one.
  if (rows > 0) m_list.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  SetCursor(previous);
  EnableNextAsThePathSays();
}

void CPortSelectionDlg::NoDeviceFlow() {
  CNoDeviceFoundDlg message(this);
  const INT_PTR answer = message.DoModal();
  // Retry starts a whole new search, which can end up here again with a new message. The return is
  // needed: what follows is the way into local-port mode.
  if (answer == IDC_RETRY) {
    RepaintBanner();
    Search();
    FocusNextInDeviceMode();
    return;
  }
  // Continue, or the message closed.
  CheckDlgButton(IDC_LOCAL_PORT, BST_CHECKED);
  EnterLocalPortMode();
  GotoDlgCtrl(&m_combo);
  EnableNextAsThePathSays();
}

// Switches the page to the local ports: the device list is emptied and turned off, the combo box
// turned on, and the port selected there becomes the path.
void CPortSelectionDlg::EnterLocalPortMode() {
  m_combo.EnableWindow(TRUE);
  m_list.DeleteAllItems();
  m_list.EnableWindow(FALSE);
  CheckDlgButton(IDC_NETWORK_DEVICES, BST_UNCHECKED);
  m_localPorts = LocalPorts(SpoolerPorts());
  if (m_localPorts.empty()) {
    // One empty entry gives the selection below something to stand on when there are no ports.
    if (m_combo.GetCount() == 0) m_combo.AddString(u"");
    GetDlgItem(IDC_NEXT)->EnableWindow(FALSE);
  } else if (m_combo.GetCount() == 0) {
    // The box is filled only while it is empty, so coming back to this mode does not add the ports
    // twice.
    for (const auto& port : m_localPorts) m_combo.AddString(port.c_str());
  }
  // The search from -1 covers the whole list and gives a negative result when LPT1: is not there;
  // the first entry is then selected.
  const int lpt1 = m_combo.FindStringExact(-1, u"LPT1:");
  m_combo.SetCurSel(lpt1 >= 0 ? lpt1 : 0);
  CString chosen;
  if (m_combo.GetCurSel() >= 0) m_combo.GetLBText(m_combo.GetCurSel(), chosen);
  SetPath(chosen.GetString());
}

void CPortSelectionDlg::OnNetworkDevices() {
  // Only a click that leaves the button checked starts a search.
  if (IsDlgButtonChecked(IDC_NETWORK_DEVICES) != BST_CHECKED) return;
  CheckDlgButton(IDC_LOCAL_PORT, BST_UNCHECKED);
  m_combo.EnableWindow(FALSE);
  // Undoes what EnterLocalPortMode did to the list, which Search is about to fill.
  m_list.EnableWindow(TRUE);
  RepaintBanner();
  Search();
  FocusNextInDeviceMode();
}

void CPortSelectionDlg::OnLocalPort() { EnterLocalPortMode(); }

void CPortSelectionDlg::OnBrowse() {
  PIDLIST_ABSOLUTE network = nullptr;
  if (FAILED(SHGetSpecialFolderLocation(m_hWnd, CSIDL_NETWORK, &network))) return;
  // The browser writes the display name here and expects room for MAX_PATH characters. The name
  // itself is not used; the path comes from the chosen item.
  WCHAR name[MAX_PATH] = {};
  BROWSEINFOW bi{};
  bi.hwndOwner = m_hWnd;
  bi.pidlRoot = network;
  bi.pszDisplayName = name;
  bi.lpszTitle = u"Network Open";
  bi.ulFlags = BIF_BROWSEFORPRINTER;
  bi.lpfn = BrowseCallback;
  PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&bi);
  // Null means that the user cancelled, and the path stays as it was. An item without a path
  // changes nothing either.
  if (chosen) {
    WCHAR path[MAX_PATH] = {};
    if (SHGetPathFromIDListW(chosen, path)) {
      SetPath(path);
      GetDlgItem(IDC_NEXT)->EnableWindow(TRUE);
    }
    // Both item lists are allocated for the caller, who has to free them, whether a path was found
    // or not.
    ILFree(chosen);
  }
  ILFree(network);
}

// Stores the path where the installer looks for it and ends the page. The key is volatile, so it
// is kept in memory and not saved with the user's registry hive.
void CPortSelectionDlg::OnNext() {
  CString text;
  GetDlgItemText(IDC_PATH, text);
  HKEY key = nullptr;
  // Failures are not reported: the installer reads what is there.
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kResultKey, 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                      nullptr) == ERROR_SUCCESS) {
    // The size is in bytes and includes the closing null: a path of 10 characters is stored as 22
    // bytes.
    RegSetValueExW(key, kResultValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.GetString()),
                   static_cast<DWORD>((text.GetLength() + 1) * sizeof(WCHAR)));
    RegCloseKey(key);
  }
  DeleteFonts();
  EndDialog(IDOK);
}

void CPortSelectionDlg::OnBack() {
  DeleteFonts();
  // The launching export turns this 0 into its own code for Back.
  EndDialog(kEndBack);
}

void CPortSelectionDlg::OnCancelButton() { OnCancel(); }

void CPortSelectionDlg::OnCancel() {
  DeleteFonts();
  CDialog::OnCancel();
}

// Enter: the default button, Next.
void CPortSelectionDlg::OnOK() { OnNext(); }

// Runs for typed text and also for text set through SetPath, as an edit control reports both.
void CPortSelectionDlg::OnPathChange() {
  EnableNextAsThePathSays();
  EnableBackAndCancel();
}

void CPortSelectionDlg::OnComboSelChange() {
  CString text;
  if (m_combo.GetCurSel() >= 0) m_combo.GetLBText(m_combo.GetCurSel(), text);
  SetPath(text.GetString());
  // Tells OnComboKillFocus to keep the new port instead of restoring the remembered one.
  m_portChosen = true;
  EnableNextAsThePathSays();
  EnableBackAndCancel();
}

// Entering the combo box makes its port the path again, for instance after another path was typed.
void CPortSelectionDlg::OnComboSetFocus() {
  CString text;
  if (m_combo.GetCurSel() >= 0) m_combo.GetLBText(m_combo.GetCurSel(), text);
  SetPath(text.GetString());
}

void CPortSelectionDlg::OnComboDropDown() {
  // The state before the list opens is kept, so that OnComboKillFocus can bring it back if no port
  // is chosen.
  m_rememberedPortIndex = m_combo.GetCurSel();
  m_combo.GetWindowText(m_rememberedPortText);
  m_portChosen = false;
}

void CPortSelectionDlg::OnComboKillFocus() {
  if (m_portChosen) return;
  // The index comes first and the text second, because setting the selection also changes the text
  // shown.
  m_combo.SetCurSel(m_rememberedPortIndex);
  m_combo.SetWindowText(m_rememberedPortText.GetString());
}

void CPortSelectionDlg::OnListClick(NMHDR*, LRESULT* pResult) {
  PathFromSelectedDevice();
  *pResult = 0;
}

void CPortSelectionDlg::OnListKeyDown(NMHDR* pNMHDR, LRESULT* pResult) {
  const auto* key = reinterpret_cast<NMLVKEYDOWN*>(pNMHDR);
  // The selection moves only after this notice; OnListItemChanged then brings the path of the new
  // row.
  if (key->wVKey == VK_UP || key->wVKey == VK_DOWN) PathFromSelectedDevice();
  *pResult = 0;
}

// Returning to the list puts the selected device's path back in place of one typed or browsed in
// between.
void CPortSelectionDlg::OnListSetFocus(NMHDR*, LRESULT* pResult) {
  PathFromSelectedDevice();
  *pResult = 0;
}

void CPortSelectionDlg::OnListItemChanged(NMHDR* pNMHDR, LRESULT* pResult) {
  const auto* change = reinterpret_cast<NMLISTVIEW*>(pNMHDR);
  // Selection and focus are part of an item's state; changes to the texts, as Search makes them,
  // are passed over.
  if (change->uChanged & LVIF_STATE) PathFromSelectedDevice();
  *pResult = 0;
}

void CPortSelectionDlg::PathFromSelectedDevice() {
  const int row = m_list.GetNextItem(-1, LVNI_SELECTED);
  // Without a selected row the path stays untouched. This happens between two selections, when the
  // old row has been left and the new one is not yet selected.
  if (row < 0) return;
  SetPath(DevicePath(m_list.GetItemText(row, 1).GetString()));
}

// A search that ended in local-port mode (Continue) leaves the focus in the combo box.
void CPortSelectionDlg::FocusNextInDeviceMode() {
  if (IsDlgButtonChecked(IDC_NETWORK_DEVICES) == BST_CHECKED) GotoDlgCtrl(GetDlgItem(IDC_NEXT));
}

// Changing the edit control raises its change notice, so OnPathChange brings the buttons up to
// date after each call.
void CPortSelectionDlg::SetPath(const std::u16string& text) { SetDlgItemText(IDC_PATH, text.c_str()); }

void CPortSelectionDlg::EnableNextAsThePathSays() {
  CString text;
  GetDlgItemText(IDC_PATH, text);
  GetDlgItem(IDC_NEXT)->EnableWindow(!text.IsEmpty());
}

void CPortSelectionDlg::EnableBackAndCancel() {
  // Both buttons follow the caller's settings, which the export stores in the page before it is
  // shown.
  GetDlgItem(IDC_BACK)->EnableWindow(m_backEnabled);
  GetDlgItem(IDC_CANCEL)->EnableWindow(m_cancelEnabled);
}

void CPortSelectionDlg::RepaintBanner() {
  m_bannerBeforeSearch = true;
  RECT banner = {0, 0, 600, 40};
  InvalidateRect(&banner);
  // Paints at once, because the search that follows keeps the thread busy and a normal paint would
  // have to wait for it.
  UpdateWindow();
}

// The ways out call this and OnDestroy calls it again; deleting a font that is already gone has no
// effect.
void CPortSelectionDlg::DeleteFonts() {
  m_titleFont.DeleteObject();
  m_subtitleFont.DeleteObject();
}

}  // namespace portsel
