// The browser window: start-up, device choice, bars, menus, the box tree, command states,
// status texts, layout and closing.
#include "boxbrowse/browser.h"

#include <win/fileapi.h>
#include <win/htmlhelp.h>
#include <win/libloaderapi.h>
#include <win/synchapi.h>
#include <win/sysinfo.h>
#include <win/winreg.h>
#include <win/winresource.h>

#include <plat/unicode.h>

#include <cstdio>
#include <cstring>

#include "AutoDownload/engine.h"
#include "AutoDownload/settings.h"
#include "boxbrowse/browser_dialogs.h"
#include "boxbrowse/devices.h"
#include "boxbrowse/download.h"
#include "texts.h"

// Runs a modal dialog that browses the boxes of one device, with g_nHostMode choosing between two
// sets of captions, menus and start-up steps. OnInitDialog works in a fixed order: language
// library, stored device, bars, menus, list columns, temporary folder, then the connection and the
// box tree. Captions come through Text, which reads the language library, so that library is
// loaded first and freed last. EnableCommands keeps menu entries, dialog buttons and tool-bar
// buttons in step by walking one table of command groups. On closing, OnDestroy ends the worker
// before the views, records and box list it reads are released, PostNcDestroy frees the language
// library, and the destructor removes the session folder.
int g_bWin9x = 0;

namespace {

constexpr UINT kToolBarId = 19879;
constexpr UINT kStatusBarId = 59393;
// Pane 0 takes the status text, pane 1 the device address and pane 2 the connection picture;
// SetStatusText and ShowConnectionPicture rely on these positions.
constexpr UINT kIndicators[] = {4000, 59137, 59138};
constexpr UINT kProgressIndicator[] = {4000};
// Hard-coded because it is shown when the language library is missing, and Text then returns an
// empty string.
constexpr const char16_t* kNoLanguage = u"Loading boxlang.dll is failed";

std::u16string Utf16(const char* text) { return plat::FromUtf8(text); }

// The scanner source's folder under the Windows directory, ending in '\'.
std::u16string ScannerFolder() {
  char16_t windows[MAX_PATH + 1] = {};
  // The returned length leaves out the terminator, so it can size the string directly.
  const UINT n = GetWindowsDirectoryW(windows, MAX_PATH + 1);
  return std::u16string(windows, n) + u"\\twain_32\\ZKkvscan\\";
}

// The language library: from the scanner source's folder when hosted there, else from this
// library's own folder; never from the current directory.
HMODULE LoadLanguageLibrary() {
  const std::u16string folder = g_nHostMode == 1 ? ScannerFolder() : g_pBackEnd->LibraryFolder();
  // Without a folder the bare file name would go through the system's search path, which includes
  // the current directory.
  if (folder.empty()) return nullptr;
  return LoadLibraryW((folder + u"boxlang.dll").c_str());
}

// Queues a text setting for a later WriteSettings call. The struct and both strings are heap
// copies that are handed on and not freed here; the value field carries the text pointer as an
// integer, and kind 1 marks it as such.
void QueueText(const char* name, const std::string& text) {
  auto* v = new SettingValue;
  v->name = strdup(name);
  v->value = reinterpret_cast<std::uintptr_t>(strdup(text.c_str()));
  v->kind = 1;
  g_pBackEnd->QueueSetting(v);
}
// Same hand-over as QueueText, but with kind 0 the value field holds the number itself, not a
// pointer.
void QueueNumber(const char* name, DWORD number) {
  auto* v = new SettingValue;
  v->name = strdup(name);
  v->value = number;
  v->kind = 0;
  g_pBackEnd->QueueSetting(v);
}

// The box's tree text: its number padded to three digits, a blank and its name; a number
// below 1 gives the name alone.
std::u16string BoxText(const BoxListEntry& box) {
  // Room for the longest result: ten digits, a blank, 255 characters of name and the terminator
  // make 267 bytes.
  char text[300];
  const int number = static_cast<int>(box.boxNumber);
  if (number < 1) {
    std::snprintf(text, sizeof text, "%.255s", box.boxName);
  } else {
    // The zeros are prefixed by hand according to size: 7 gives "007 name", 42 gives "042 name",
    // and 1000 stays "1000 name".
    std::snprintf(text, sizeof text, "%s%d %.255s", number < 10 ? "00" : number < 100 ? "0" : "", number, box.boxName);
  }
  return Utf16(text);
}

// Ties one mask bit to the places where a command appears, so that EnableCommands can change the
// menu entry, the dialog button and the tool-bar button together.
struct CommandGroup {
  DWORD bit;
  int menu;     // top-level menu: 0 File, 1 Edit, 2 View, 3 Box Select
  int submenu;  // position of the submenu inside it, -1 none
  // Counted inside the submenu when there is one, else inside the top-level menu. Adding or
  // removing a menu entry shifts these positions, so the table has to follow the menu resource.
  int position;
  UINT command;  // 0: the entry of a submenu
  // String id in the language library. It is needed for each state change, because ModifyMenu
  // replaces the entry's text along with its flags.
  UINT caption;
  int button;  // dialog button, 0 none
  int tool;    // tool-bar place, -1 none
};

// In the order the bits are applied (shrink to half after the automatic-download submenu).
constexpr CommandGroup kGroups[] = {
    {0x1, 0, -1, 0, 32790, 18, 4006, -1},   {0x2, 0, -1, 2, 32791, 19, 4007, 0},
    {0x4, 0, -1, 3, 32789, 20, 0, 1},       {0x8, 1, -1, 0, 32836, 114, 0, -1},
    {0x10, 2, -1, 0, 32821, 16, 0, 3},      {0x20, 2, -1, 1, 32820, 238, 0, 4},
    {0x40, 2, -1, 2, 0, 112, 0, 5},         {0x80, 2, 2, 0, 32823, 183, 0, -1},
    {0x100, 2, 2, 1, 32824, 184, 0, -1},    {0x200, 2, 2, 2, 32825, 185, 0, -1},
    {0x400, 2, -1, 3, 0, 239, 0, -1},       {0x800, 2, 3, 0, 32827, 240, 0, -1},
    {0x1000, 2, 3, 1, 32828, 241, 0, -1},   {0x2000, 2, 3, 2, 32829, 243, 0, -1},
    {0x4000, 2, 3, 3, 32830, 242, 0, -1},   {0x8000, 2, -1, 5, 32835, 102, 0, 6},
    {0x10000, 0, -1, 5, 0, 93, 0, -1},      {0x80000, 1, -1, 2, 32783, 104, 0, -1},
    {0x20000, 3, -1, 0, 32832, 32, 0, 8},   {0x40000, 3, -1, 1, 32833, 111, 0, 9},
    {0x100000, 0, 5, 0, 32964, 409, 0, -1}, {0x200000, 0, 5, 1, 32965, 410, 0, -1},
    {0x400000, 0, 5, 2, 32966, 411, 0, -1},
};
// The automatic-download submenu and its three entries. EnableCommands strips these bits when
// g_nHostMode is not 0, since in mode 1 OnInitDialog deletes that submenu and its position then
// belongs to another entry.
constexpr DWORD kAutoDownloadBits = 0x10000 | 0x100000 | 0x200000 | 0x400000;

}  // namespace

// Several ids can lead to one handler: button 4006 and commands 32790 and 32882 all run
// OnTransfer, so a handler cannot tell from being called which control was used.
BEGIN_MESSAGE_MAP(CSHLIBSharedLibrary, CDialog)
ON_WM_SIZE()
ON_WM_CLOSE()
ON_WM_DESTROY()
ON_BN_CLICKED(4020, &CSHLIBSharedLibrary::OnCloseButton)
ON_COMMAND(32795, &CSHLIBSharedLibrary::OnCloseButton)
ON_MESSAGE(kBrowserPing, &CSHLIBSharedLibrary::OnPing)
ON_MESSAGE(WM_GETMINMAXINFO, &CSHLIBSharedLibrary::OnMinMaxInfo)
ON_NOTIFY(NM_DBLCLK, 4004, &CSHLIBSharedLibrary::OnTreeDoubleClick)
ON_NOTIFY(TVN_SELCHANGEDW, 4004, &CSHLIBSharedLibrary::OnTreeSelChanged)
ON_NOTIFY(TVN_ITEMEXPANDINGW, 4004, &CSHLIBSharedLibrary::OnTreeItemExpanding)
ON_NOTIFY(TVN_ITEMEXPANDEDW, 4004, &CSHLIBSharedLibrary::OnTreeItemExpanded)
ON_NOTIFY(NM_CLICK, 4004, &CSHLIBSharedLibrary::OnTreeClick)
ON_NOTIFY(NM_DBLCLK, 4005, &CSHLIBSharedLibrary::OnListDoubleClick)
ON_NOTIFY(LVN_COLUMNCLICK, 4005, &CSHLIBSharedLibrary::OnColumnClick)
ON_MESSAGE(kWorkerNotice, &CSHLIBSharedLibrary::OnWorkerNotice)
ON_MESSAGE(kWorkerCount, &CSHLIBSharedLibrary::OnWorkerCount)
ON_COMMAND_RANGE(32823, 32825, &CSHLIBSharedLibrary::OnThumbSize)
ON_COMMAND(32831, &CSHLIBSharedLibrary::OnThumbnailButton)
ON_COMMAND(32820, &CSHLIBSharedLibrary::OnReportView)
ON_COMMAND(32821, &CSHLIBSharedLibrary::OnListView)
ON_COMMAND_RANGE(32827, 32830, &CSHLIBSharedLibrary::OnArrange)
ON_COMMAND(32844, &CSHLIBSharedLibrary::OnOpenRow)
ON_COMMAND(32783, &CSHLIBSharedLibrary::OnShrinkToHalf)
ON_NOTIFY(NM_RCLICK, 4005, &CSHLIBSharedLibrary::OnListRightClick)
ON_COMMAND(32836, &CSHLIBSharedLibrary::OnSelectAll)
ON_COMMAND(333, &CSHLIBSharedLibrary::OnSelectAll)
ON_COMMAND(57670, &CSHLIBSharedLibrary::OnHelp)
ON_COMMAND(32834, &CSHLIBSharedLibrary::OnAbout)
ON_MESSAGE(WM_MENUSELECT, &CSHLIBSharedLibrary::OnMenuSelect)
ON_NOTIFY_EX(TTN_NEEDTEXTA, 0, &CSHLIBSharedLibrary::OnToolTipText)
ON_BN_CLICKED(4006, &CSHLIBSharedLibrary::OnTransfer)
ON_COMMAND(32790, &CSHLIBSharedLibrary::OnTransfer)
ON_COMMAND(32882, &CSHLIBSharedLibrary::OnTransfer)
ON_COMMAND(32789, &CSHLIBSharedLibrary::OnProperties)
ON_BN_CLICKED(4007, &CSHLIBSharedLibrary::OnDeleteCommand)
ON_COMMAND(32791, &CSHLIBSharedLibrary::OnDeleteCommand)
ON_COMMAND(32843, &CSHLIBSharedLibrary::OnDeleteCommand)
ON_COMMAND(32883, &CSHLIBSharedLibrary::OnDeleteCommand)
ON_MESSAGE(WM_BOX_DELETE_AFTER_TRANSFER, &CSHLIBSharedLibrary::OnDeleteAfterTransfer)
ON_MESSAGE(WM_BOX_DOWNLOAD_ENDED, &CSHLIBSharedLibrary::OnDownloadEnded)
ON_MESSAGE(kStartInDialog, &CSHLIBSharedLibrary::OnStartInDialog)
ON_MESSAGE(kAutoDownloadNotification, &CSHLIBSharedLibrary::OnEngineNotification)
ON_WM_TIMER()
ON_COMMAND(32964, &CSHLIBSharedLibrary::OnStartAutoDownload)
ON_COMMAND(32965, &CSHLIBSharedLibrary::OnStopAutoDownload)
ON_COMMAND(32966, &CSHLIBSharedLibrary::OnAutoDownloadSummary)
ON_COMMAND(32835, &CSHLIBSharedLibrary::OnRefresh)
ON_COMMAND(32833, &CSHLIBSharedLibrary::OnDeviceList)
ON_COMMAND(32832, &CSHLIBSharedLibrary::OnDiscoverDevice)
ON_COMMAND(32884, &CSHLIBSharedLibrary::OnProperties)
ON_COMMAND(32927, &CSHLIBSharedLibrary::OnBoxProperties)
ON_COMMAND(32928, &CSHLIBSharedLibrary::OnFolderProperties)
END_MESSAGE_MAP()

CSHLIBSharedLibrary::CSHLIBSharedLibrary(int mode, CWnd* parent) : CDialog(4000, parent) {
  // Kept in a global because free functions such as LoadLanguageLibrary read it too; it has to be
  // set before the dialog starts.
  g_nHostMode = mode;
  g_nLastADSetting = 0;
}

CSHLIBSharedLibrary::~CSHLIBSharedLibrary() {
  // Null when start-up ended before the temporary folder was made. Otherwise the cleanup is
  // stopped before its folder is removed.
  if (m_pCleanup) {
    m_pCleanup->Stop();
    m_pCleanup->RemoveSessionFolder();
    delete m_pCleanup;
    m_pCleanup = nullptr;
  }
  // ShowConnectionPicture leaves the last bitmap in this member, and the status bar does not
  // delete it.
  if (m_pConnectionPicture) DeleteObject(m_pConnectionPicture);
}

void CSHLIBSharedLibrary::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  // DDX_Control attaches the members to the dialog's controls. This happens inside
  // CDialog::OnInitDialog, so the members cannot be used before that call.
  DDX_Control(pDX, 4020, m_btnClose);
  DDX_Control(pDX, 4005, m_listDocuments);
  DDX_Control(pDX, 4046, m_listSettings);
  DDX_Control(pDX, 4006, m_btnTransfer);
  DDX_Control(pDX, 4007, m_btnDelete);
  DDX_Control(pDX, 4004, m_treeBoxes);
}

std::u16string CSHLIBSharedLibrary::Text(UINT id) const {
  if (!m_hLangLib) return {};
  // The buffer starts zeroed, so an id that is not found gives an empty string; a text longer than
  // 256 characters is cut.
  char16_t buffer[257] = {};
  LoadStringW(m_hLangLib, id, buffer, 257);
  return buffer;
}

BOOL CSHLIBSharedLibrary::FinishFailedStart() {
  // EndDialog does the closing and makes DoModal return 2. The FALSE passed back through
  // OnInitDialog would not close anything, as it merely tells Windows to leave the focus alone.
  EndDialog(2);
  return FALSE;
}

// Saves the current view, device and options under the last-selected key. The six values are
// queued first and written by one call; the error object is local and not looked at, so a failed
// save does not stop start-up.
void CSHLIBSharedLibrary::WriteSixValues() {
  CSHLIBException error;
  QueueText("Last Selected View", g_szLastView);
  QueueText("Selected Device Name", g_szDeviceName);
  QueueText("Last Selected Device IP Address", g_szDeviceAddress);
  QueueNumber("Shrink To Half", static_cast<DWORD>(g_bShrinkToHalf.load()));
  QueueNumber("Thumbnail Size", static_cast<DWORD>(m_nThumbSize));
  QueueNumber("Sorting style", 0);
  g_pBackEnd->WriteSettings(kLastSelectedKey, &error);
}

BOOL CSHLIBSharedLibrary::OnInitDialog() {
  // Comes first because it runs DoDataExchange, which attaches the lists, the tree and the buttons
  // used below.
  CDialog::OnInitDialog();
  ReadDebugLogSwitch(kTwainClientKey);
  // Every way out of this method has to end the wait cursor, either directly or through
  // ReportConnectFailure.
  BeginWaitCursor();
  SendMessage(WM_SETICON, 1 /* big icon */,
              reinterpret_cast<LPARAM>(LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(4242))));

  OSVERSIONINFOEXW version{};
  // The size field tells Windows which structure it is given. If the extended one is refused, the
  // call is repeated with the size of the shorter one.
  version.dwOSVersionInfoSize = sizeof version;
  if (!GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&version))) {
    version.dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
    if (!GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&version))) {
      EndWaitCursor();
      return FALSE;
    }
  }
  // Platform id 1 stands for the Windows 95, 98 and Me line.
  g_bWin9x = version.dwPlatformId == 1;

  char16_t current[MAX_PATH + 1] = {};
  const DWORD n = GetCurrentDirectoryW(MAX_PATH + 1, current);
  // OnHelp gets this start-up folder back by cutting the ten characters of "folder.bmp" from the
  // end, so the file name and that number have to change together.
  m_strFolderBitmap = plat::ToUtf8(std::u16string(current, n)) + "\\folder.bmp";

  // Loaded before anything that needs a caption, including the default view name stored with the
  // device.
  m_hLangLib = LoadLanguageLibrary();
  if (!m_hLangLib) {
    MessageBoxW(m_hWnd, kNoLanguage, u"Error", MB_ICONSTOP);
    EndWaitCursor();
    return TRUE;
  }
  SetWindowText(Text(g_nHostMode == 1 ? 35 : 6).c_str());
  // Publishes the window in mode 0 alone; OnDestroy withdraws it under the same condition.
  if (g_nHostMode == 0) PublishWindow(m_hWnd, m_hLangLib);
  if (g_nHostMode == 0) m_pRestartManager = GetRestartManager(this);

  // The device: the discovery's hand-over, else a discovery run now; then the stored settings.
  bool have_device = false;
  // Leads to one of three results: a hand-over is already there, the discovery run here supplies
  // one, or neither does. In the last case have_device stays false and the dialog is ended further
  // down, once the bars and the temporary folder exist.
  if (!ReadBrowserSettings(kTwainClientKey, nullptr)) {
    g_pBackEnd->RunDiscovery();
    if (ReadBrowserSettings(kTwainClientKey, nullptr)) {
      have_device = true;
      std::snprintf(g_szDeviceName, sizeof g_szDeviceName, "%s", g_szChosenName);
      std::snprintf(g_szDeviceAddress, sizeof g_szDeviceAddress, "%s", g_szChosenAddress);
      // The view is stored as its translated name, not as a number. Text 187 is the one that
      // selects the icon view when the name is compared below.
      std::snprintf(g_szLastView, sizeof g_szLastView, "%s", plat::ToUtf8(Text(187)).c_str());
      WriteSixValues();
    }
  } else {
    have_device = true;
    if (!ReadBrowserSettings(kLastSelectedKey, &m_nThumbSize)) {
      // A key that stops before the device address, or holds an empty one, leaves no device
      // to connect to: the hand-over's chosen device becomes the current one.
      if (g_szDeviceAddress[0] == '\0') {
        std::snprintf(g_szDeviceName, sizeof g_szDeviceName, "%s", g_szChosenName);
        std::snprintf(g_szDeviceAddress, sizeof g_szDeviceAddress, "%s", g_szChosenAddress);
        std::snprintf(g_szLastView, sizeof g_szLastView, "%s", plat::ToUtf8(Text(187)).c_str());
      }
      // Writes the whole set back, so a key that could not be read completely is filled from the
      // values now in memory.
      WriteSixValues();
    } else if (g_szDeviceAddress[0] == '\0') {
      std::snprintf(g_szDeviceName, sizeof g_szDeviceName, "%s", g_szChosenName);
      std::snprintf(g_szDeviceAddress, sizeof g_szDeviceAddress, "%s", g_szChosenAddress);
      std::snprintf(g_szLastView, sizeof g_szLastView, "%s", plat::ToUtf8(Text(187)).c_str());
      WriteSixValues();
    }
  }

  // An automatic download that ran for this device when the browser last closed.
  if (have_device && g_nHostMode == 0) {
    // Asks the user only if the restart manager reports a run for this key. Yes sets g_bResumeAD,
    // which later skips the direct connection; No clears the status and deletes the stored key.
    if (m_pRestartManager && m_pRestartManager->CheckLastState(kAutoDownloadKey)) {
      if (MessageBoxW(m_hWnd, Text(529).c_str(), Text(6).c_str(), MB_ICONQUESTION | MB_YESNO) == IDYES) {
        g_bResumeAD = 1;
      } else {
        g_bResumeAD = 0;
        g_nLastADStatus = 0;
        CSHLIBException error;
        g_pBackEnd->DeleteSettingsKey(kAutoDownloadKey, &error);
      }
    } else {
      g_bResumeAD = 0;
      g_nLastADStatus = 0;
    }
  }

  // Bars.
  CRect client;
  GetClientRect(&client);
  if (!m_wndToolBar.CreateEx(this, TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_TOOLTIPS | CBRS_FLYBY,
                             CRect(0, 0, 0, 0), kToolBarId) ||
      !m_wndToolBar.LoadToolBar(4058)) {
    EndWaitCursor();
    return FinishFailedStart();
  }
  m_wndToolBar.MoveWindow(0, 7, client.Width(), 26);
  // Both bars share one id and place. The progress bar is created without WS_VISIBLE and stays
  // hidden here, while SetStatusText borrows its device context and font for measuring.
  if (!m_wndStatusBar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, kStatusBarId) ||
      !m_wndStatusBar.SetIndicators(kIndicators, 3) ||
      !m_wndProgressBar.Create(this, WS_CHILD | CBRS_BOTTOM, kStatusBarId) ||
      !m_wndProgressBar.SetIndicators(kProgressIndicator, 1)) {
    EndWaitCursor();
    return FinishFailedStart();
  }
  m_wndStatusBar.MoveWindow(10, client.bottom - 20, client.Width() - 10, 20);
  m_wndProgressBar.ShowWindow(SW_HIDE);
  {
    UINT id = 0, style = 0;
    int width = 0;
    m_wndStatusBar.GetPaneInfo(2, id, style, width);
    // Fixes the picture's pane at 45 units; Layout subtracts the same 45 when it shares out the
    // rest, so the two numbers belong together.
    m_wndStatusBar.SetPaneInfo(2, id, style, 45);
  }
  // From here on OnSize may call Layout. Size messages that arrive earlier would find the bars not
  // yet made, which is why Layout is also called directly below.
  m_bCreated = true;

  EnableToolTips(TRUE);
  Layout(client.Width(), client.Height());
  SetWindowText(Text(g_nHostMode == 1 ? 35 : 6).c_str());

  // Menus: captions, the File menu of the mode, then the initial command states.
  CMenu* bar = GetMenu();
  if (!bar) {
    EndWaitCursor();
    return FinishFailedStart();
  }
  const struct {
    int position;
    UINT caption;
  } tops[] = {{0, 97}, {1, 237}, {2, 98}, {3, 110}, {4, 99}};
  for (const auto& t : tops) {
    CMenu* sub = bar->GetSubMenu(t.position);
    if (!sub) {
      EndWaitCursor();
      return FinishFailedStart();
    }
    // Passing the submenu's own handle back keeps its entries while the caption is replaced.
    bar->ModifyMenu(t.position, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(sub->m_hMenu),
                    Text(t.caption).c_str());
  }
  CMenu* file = bar->GetSubMenu(0);
  if (g_nHostMode == 1) {
    // Deleting entry 5 moves the later ones up: the old 6 becomes 5 and is turned into the close
    // command, and the old 7 is then at 6 and is deleted. The three calls depend on this order.
    file->DeleteMenu(5, MF_BYPOSITION);
    file->ModifyMenu(5, MF_BYPOSITION | MF_STRING, 32795, Text(100).c_str());
    file->DeleteMenu(6, MF_BYPOSITION);
  } else {
    file->ModifyMenu(7, MF_BYPOSITION | MF_STRING, 32795, Text(100).c_str());
  }
  CMenu* box_select = bar->GetSubMenu(3);
  box_select->ModifyMenu(0, MF_BYPOSITION | MF_STRING, 32832, Text(32).c_str());
  box_select->ModifyMenu(1, MF_BYPOSITION | MF_STRING, 32833, Text(111).c_str());
  CMenu* help = bar->GetSubMenu(4);
  help->ModifyMenu(0, MF_BYPOSITION | MF_STRING, 57670, Text(101).c_str());
  help->ModifyMenu(1, MF_BYPOSITION | MF_STRING, 32834, Text(109).c_str());
  bar->GetSubMenu(1)->ModifyMenu(2, MF_BYPOSITION | MF_STRING | (g_bShrinkToHalf ? MF_CHECKED : 0), 32783,
                                 Text(104).c_str());
  // One call sets a single state for its whole mask, so the initial states take several calls.
  // Enabling 0x10000 also sets the three entries of its submenu.
  if (g_nHostMode == 0) EnableCommands(1, 0x10000, 1);
  // Transfer, delete, properties and select-all start greyed; their buttons and tool-bar places
  // follow through the table.
  EnableCommands(0, 0x1 | 0x2 | 0x4 | 0x8, 1);
  EnableCommands(1, 0x10 | 0x20 | 0x40, 1);
  EnableCommands(0, 0x80 | 0x200, 1);
  EnableCommands(1, 0x100 | 0x8000 | 0x400, 1);
  EnableCommands(0, 0x2000, 1);
  EnableCommands(1, 0x800 | 0x1000 | 0x4000, 1);
  m_btnTransfer.SetWindowText(Text(g_nHostMode == 1 ? 37 : 18).c_str());
  m_btnDelete.SetWindowText(Text(19).c_str());
  m_btnClose.SetWindowText(Text(100).c_str());
  SetStatusText(Text(120), 0);
  SetStatusText(Utf16(g_szDeviceAddress), 1);
  {
    CRect r;
    m_listSettings.GetClientRect(&r);
    const int w = r.Width();
    // For a list 180 wide the columns become 120 and 65.
    m_listSettings.InsertColumn(0, u"", LVCFMT_LEFT, 3 * w / 4 - 15);
    m_listSettings.InsertColumn(1, u"", LVCFMT_LEFT, w / 3 + 5);
  }

  // The document list's columns, measured with its font.
  {
    CDC* dc = m_listDocuments.GetDC();
    if (!dc) {
      EndWaitCursor();
      return FinishFailedStart();
    }
    // Captions are measured with the list's own font, because a fresh device context holds a
    // default one. The old font has to be selected back before the context is released.
    CFont* old = dc->SelectObject(m_listDocuments.GetFont());
    TEXTMETRICW tm{};
    dc->GetTextMetrics(&tm);
    const struct {
      UINT caption;
      int format;
    } columns[] = {{180, LVCFMT_LEFT}, {285, LVCFMT_LEFT}, {70, LVCFMT_LEFT}, {154, LVCFMT_RIGHT},
                   {58, LVCFMT_RIGHT}, {292, LVCFMT_LEFT}, {283, LVCFMT_LEFT}};
    for (int c = 0; c < 7; ++c) {
      const std::u16string caption = Text(columns[c].caption);
      int width = dc->GetTextExtent(caption.c_str(), static_cast<int>(caption.size())).cx;
      // The first column has a fixed width instead of its caption's, and column 4 gets one average
      // character more than its caption needs.
      if (c == 0) width = 120;
      if (c == 4) width += tm.tmAveCharWidth;
      m_listDocuments.InsertColumn(c, caption.c_str(), columns[c].format, width);
    }
    dc->SelectObject(old);
    m_listDocuments.ReleaseDC(dc);
  }

  // The header's sort arrows.
  {
    CBitmap marks;
    // Magenta is the mask colour and turns transparent. A failure here leaves out the arrows but
    // does not stop the start.
    if (m_pSortImages.Create(12, 12, ILC_COLOR24 | ILC_MASK, 2, 1) && marks.LoadBitmap(4372))
      m_pSortImages.Add(&marks, RGB(255, 0, 255));
  }

  // The last view.
  const std::string view = g_szLastView;
  CMenu* view_menu = bar->GetSubMenu(2);
  if (view == plat::ToUtf8(Text(187))) {
    m_nView = kViewIcons;
    m_listDocuments.ModifyStyle(LVS_TYPEMASK, LVS_ICON);
    view_menu->CheckMenuItem(32824, MF_BYCOMMAND | MF_CHECKED);
  } else if (view == plat::ToUtf8(Text(256))) {
    m_nView = kViewReport;
    m_listDocuments.ModifyStyle(LVS_TYPEMASK, LVS_REPORT);
    view_menu->CheckMenuItem(32820, MF_BYCOMMAND | MF_CHECKED);
  } else {
    m_nView = kViewList;
    m_listDocuments.ModifyStyle(LVS_TYPEMASK, LVS_LIST);
    view_menu->CheckMenuItem(32821, MF_BYCOMMAND | MF_CHECKED);
  }

  // The browser's temporary folder.
  m_pCleanup = CSHLIBCleanup::StartTempCleanup();
  if (!m_pCleanup) {
    EndWaitCursor();
    return FinishFailedStart();
  }
  // The folder stays in use for the whole session and is removed by the destructor.
  if (!m_pCleanup->GetSessionFolder(&g_strTempFolder)) {
    MessageBoxW(m_hWnd, Text(371).c_str(), Text(355).c_str(), MB_ICONSTOP);
    EndWaitCursor();
    return FinishFailedStart();
  }

  // The bars exist by now, so the size message this causes goes through OnSize to Layout and
  // places the controls for the new size.
  SetWindowPos(nullptr, 0, 0, 810, 490, SWP_NOZORDER);
  CenterWindow();

  if (!have_device) {
    if (m_pConnectionPicture) DeleteObject(m_pConnectionPicture);
    m_pConnectionPicture = nullptr;
    EndWaitCursor();
    EndDialog(2);
    return TRUE;
  }
  // Resuming: the automatic download connects by itself.
  if (g_bResumeAD) {
    // Fetched before the message below, because SendMessage returns only after the handler has
    // run.
    if (g_nHostMode == 0) m_pAutoDownload = GetAutoDownload();
    SendMessage(kStartInDialog, 0, 0);
    EndWaitCursor();
    return TRUE;
  }

  CSHLIBException error;
  // Tells ReportConnectFailure whether it still has to show a message. It is TRUE for a failed
  // connection, which nothing has reported so far.
  BOOL report = TRUE;
  {
    CConnectionDialog connecting;
    connecting.Create();
    connecting.ShowWindow(SW_SHOW);
    g_pBackEnd->OpenConnection(g_szDeviceAddress, &error);
    // The notice is taken away before a possible error box appears.
    connecting.DestroyWindow();
  }
  if (error.GetCode() != 0) {
    // The dialog is not ended here: the window stays open, and ReportConnectFailure leaves the
    // refresh command enabled.
    ReportConnectFailure(error, report);
    return FALSE;
  }
  ShowConnectionPicture(276);
  HTREEITEM root = InsertRootItem();
  if (!root) {
    EndWaitCursor();
    return FinishFailedStart();
  }
  RefreshSettingsSummary();
  // FillBoxList shows its own message when the query fails. Its FALSE goes on as the report flag,
  // so the same failure is not announced twice.
  report = FillBoxList(root, &error);
  if (!report) {
    ReportConnectFailure(error, report);
    return FALSE;
  }
  // The root was just inserted collapsed, so the toggle opens it.
  m_treeBoxes.Expand(root, TVE_TOGGLE);
  SetStatusText(Text(120), 0);
  SetStatusText(Utf16(g_szDeviceAddress), 1);
  if (g_nHostMode == 0) {
    m_pAutoDownload = GetAutoDownload();
    // The submenu is usable only if GetAutoDownload returned an object.
    EnableCommands(m_pAutoDownload ? 1 : 0, 0x10000, 1);
  }
  EndWaitCursor();
  return TRUE;
}

// Puts the window into its state after a failed connection: message if still due, picture, command
// states and cursor. The error decides the text, with 1260 having a fixed one and other codes
// their built message after text 75.
void CSHLIBSharedLibrary::ReportConnectFailure(CSHLIBException& error, BOOL report) {
  if (report) {
    if (error.GetCode() == 1260) {
      MessageBoxW(m_hWnd, Text(311).c_str(), Text(355).c_str(), MB_ICONSTOP | MB_SYSTEMMODAL);
    } else {
      const std::u16string text = Text(75) + u"\n" + plat::FromUtf8(error.BuildMessage());
      MessageBoxW(m_hWnd, text.c_str(), Text(355).c_str(), MB_ICONSTOP);
    }
  }
  // An error may leave the connection itself valid, and then the current picture stays.
  if (!error.IsConnectionValid()) ShowConnectionPicture(277);
  EnableCommands(0, 0x1 | 0x2 | 0x4 | 0x8 | 0x80 | 0x200 | 0x2000 | 0x10000, 1);
  // Bit 0x8000 is the refresh command, which has to remain available after the failure.
  EnableCommands(1, 0x8000 | 0x4000, 1);
  m_wndStatusBar.UpdatePanes(TRUE, TRUE);
  EndWaitCursor();
}

// Applies one state to every group named in the mask. FALSE means a menu was not found; groups
// earlier in the table may already have been changed by then.
BOOL CSHLIBSharedLibrary::EnableCommands(BYTE enable, DWORD mask, BYTE standard_date_caption) {
  CMenu* bar = GetMenu();
  if (!bar) return FALSE;
  if (g_nHostMode != 0) mask &= ~kAutoDownloadBits;
  const UINT flags = MF_BYPOSITION | (enable ? MF_ENABLED : (MF_GRAYED | MF_DISABLED));
  for (const CommandGroup& g : kGroups) {
    if (!(mask & g.bit)) continue;
    CMenu* menu = bar->GetSubMenu(g.menu);
    if (menu && g.submenu >= 0) menu = menu->GetSubMenu(g.submenu);
    if (!menu) return FALSE;
    if (g.bit == 0x10000 && enable) {
      // Enabling the submenu also resets its entries: start on, stop and summary off. The nested
      // calls do not contain 0x10000, so the recursion ends after one level.
      EnableCommands(1, 0x100000, 1);
      EnableCommands(0, 0x600000, 1);
    }
    UINT caption = g.caption;
    if (g.bit == 0x1 && g_nHostMode == 1) caption = 37;
    // Entry 0x4000 has two captions, 242 as the standard one and 308 when the caller passes 0.
    if (g.bit == 0x4000 && !standard_date_caption) caption = 308;
    UINT extra = 0;
    if (g.bit == 0x8) {
      // Read before ModifyMenu, which would drop the mark. The mark survives only if the command
      // stays enabled; greying it clears both the mark and m_bSelectAllChecked.
      const bool checked = (menu->GetMenuState(32836, MF_BYCOMMAND) & MF_CHECKED) != 0;
      m_bSelectAllChecked = checked && enable;
      if (m_bSelectAllChecked) extra = MF_CHECKED;
    }
    if (g.bit == 0x80000 && g_bShrinkToHalf) extra = MF_CHECKED;
    if (g.command == 0) {
      // An entry that opens a submenu has no command id; it gets its own popup handle back so that
      // its contents are kept.
      CMenu* sub = menu->GetSubMenu(g.position);
      if (!sub) return FALSE;
      menu->ModifyMenu(g.position, flags | MF_POPUP, reinterpret_cast<UINT_PTR>(sub->m_hMenu), Text(caption).c_str());
    } else {
      menu->ModifyMenu(g.position, flags | MF_STRING | extra, g.command, Text(caption).c_str());
    }
    if (g.button) GetDlgItem(g.button)->EnableWindow(enable ? TRUE : FALSE);
    // The tool bar may not exist yet, and groups with place -1 have no button on it.
    if (g.tool >= 0 && m_wndToolBar.GetSafeHwnd()) {
      UINT id = 0, style = 0;
      int image = 0;
      m_wndToolBar.GetButtonInfo(g.tool, id, style, image);
      m_wndToolBar.SetButtonStyle(g.tool, enable ? TBBS_BUTTON : TBBS_DISABLED);
    }
  }
  // Changes to a window's menu bar show only after it is redrawn.
  DrawMenuBar();
  return TRUE;
}

// Shows a text in one pane and shortens it with dots if it is too wide. While the window is
// minimised nothing is set, and the text is not kept for later.
void CSHLIBSharedLibrary::SetStatusText(const std::u16string& text, int pane) {
  if (!m_wndStatusBar.GetSafeHwnd()) return;
  CRect rect;
  m_wndStatusBar.GetItemRect(pane, &rect);
  std::u16string shown = text;
  if (!text.empty()) {
    CDC* dc = m_wndProgressBar.GetDC();
    CFont* old = dc ? dc->SelectObject(m_wndProgressBar.GetFont()) : nullptr;
    const int text_width = dc ? dc->GetTextExtent(text.c_str(), static_cast<int>(text.size())).cx : 0;
    if (dc) {
      dc->SelectObject(old);
      m_wndProgressBar.ReleaseDC(dc);
    }
    OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof version;
    GetVersionExW(&version);
    const int pane_width = rect.Width();
    // Without a device context the measured width is 0 and the text is shown uncut. The test for a
    // positive width also keeps per_char from being 0 in the division below.
    if (text_width > 0 && text_width >= pane_width) {
      const double per_char = static_cast<double>(text_width) / static_cast<double>(text.size());
      // The cut uses the average character width: 40 characters measuring 240 in a pane of 180
      // give 6 per character and a cut of 10. With 3 more taken off for the dots 27 characters
      // remain, or 28 on major version 6.
      const int cut = static_cast<int>(static_cast<double>(text_width - pane_width) / per_char);
      // The full text is kept here when the pane shows a shortened one.
      g_strLastStatus = plat::ToUtf8(text);
      // A pane too narrow for any character shows the dots alone.
      int keep = static_cast<int>(text.size()) - cut - (version.dwMajorVersion == 6 ? 2 : 3);
      if (keep < 0) keep = 0;
      shown = text.substr(0, static_cast<size_t>(keep)) + u"...";
    }
  }
  if (!m_bMinimised && !::IsIconic(m_hWnd)) m_wndStatusBar.SetPaneText(pane, shown.c_str());
}

void CSHLIBSharedLibrary::ShowConnectionPicture(UINT id) {
  HBITMAP picture = LoadBitmapW(AfxGetResourceHandle(), MAKEINTRESOURCEW(id));
  if (!picture) return;
  // The new bitmap is set before the old one is deleted, so the pane does not refer to a deleted
  // handle. If loading fails, the old picture stays in place.
  m_wndStatusBar.SetPanePicture(2, picture);
  if (m_pConnectionPicture) DeleteObject(m_pConnectionPicture);
  m_pConnectionPicture = picture;
}

// Rebuilds the tree's image list and inserts the device as root. Returns null when the images
// cannot be made. FillBoxList needs this image list, so this method has to run first.
HTREEITEM CSHLIBSharedLibrary::InsertRootItem() {
  if (CImageList* old = m_treeBoxes.SetImageList(nullptr, TVSIL_NORMAL)) {
    // Detached above before it is deleted, and deleted only if it is the member's list, so that
    // Create can be used on it again.
    if (old == &m_treeImages) m_treeImages.DeleteImageList();
  }
  if (!m_treeImages.Create(16, 16, ILC_COLOR32 | ILC_MASK, 1, 1)) return nullptr;
  CBitmap device;
  // The device picture becomes image 0; the box pictures are appended after it.
  if (!device.LoadBitmap(4261) || m_treeImages.Add(&device, RGB(255, 0, 255)) < 0) {
    m_treeImages.DeleteImageList();
    return nullptr;
  }
  m_treeBoxes.SetImageList(&m_treeImages, TVSIL_NORMAL);
  // A device without a name is shown by its address.
  const std::u16string text = Utf16(g_szDeviceName[0] ? g_szDeviceName : g_szDeviceAddress);
  return m_treeBoxes.InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_STATE | TVIF_PARAM, text.c_str(), 0,
                                0, 0x82, 0x82, static_cast<LPARAM>(kRootItemData), TVI_ROOT, TVI_LAST);
}

// Fetches the device's boxes and adds them below the given item. On success it takes over the
// returned memory block, and g_pBoxEntries points into it until the next fill or ReleaseBoxList.
BOOL CSHLIBSharedLibrary::FillBoxList(HTREEITEM parent, CSHLIBException* error) {
  if (m_hBoxList) {
    // The entries live in a locked global block, so it is unlocked before it is freed, and the
    // pointer into it is cleared with it.
    GlobalUnlock(m_hBoxList);
    GlobalFree(m_hBoxList);
    m_hBoxList = nullptr;
    g_pBoxEntries = nullptr;
  }
  CBitmap boxes;
  if (!m_treeBoxes.GetImageList(TVSIL_NORMAL) || !boxes.LoadBitmap(4264) ||
      m_treeImages.Add(&boxes, RGB(255, 0, 255)) < 0) {
    EndWaitCursor();
    return FALSE;
  }
  m_treeBoxes.SetImageList(&m_treeImages, TVSIL_NORMAL);
  int count = 0;
  BoxListEntry* entries = nullptr;
  m_hBoxList = g_pBackEnd->GetBoxList(&count, &entries, error);
  if (error->GetCode() != 0 || !m_hBoxList) {
    const DWORD code = error->GetCode();
    std::u16string text = Text(51) + u"\n" + plat::FromUtf8(error->BuildMessage()) + u"\n";
    // For a lost connection text 356 is added, except for these five codes, where the error's own
    // message stands alone.
    if (!error->IsConnectionValid() && code != 1460 && code != 4351 && code != 12008 && code != 12012 && code != 1379)
      text += Text(356);
    MessageBoxW(m_hWnd, text.c_str(), Text(355).c_str(), MB_ICONSTOP);
    if (!error->IsConnectionValid()) ShowConnectionPicture(277);
    EndWaitCursor();
    return FALSE;
  }
  // At most the first 400 boxes: item data 400 is the root's, larger values are records.
  if (count > kBoxFlagCount) count = kBoxFlagCount;
  if (count < 0) count = 0;
  m_nBoxCount = static_cast<DWORD>(count);
  g_nBoxCount = count;
  g_pBoxEntries = entries;
  for (int i = 0; i < count; ++i) g_abBoxChecked[i] = 0;
  InsertBoxItems(parent);
  EndWaitCursor();
  return TRUE;
}

void CSHLIBSharedLibrary::InsertBoxItems(HTREEITEM parent) {
  for (DWORD i = 0; i < m_nBoxCount && g_pBoxEntries; ++i) {
    const BoxListEntry& box = g_pBoxEntries[i];
    // A protected box uses images 1 and 2, others 3 and 4; the second of each pair is shown while
    // the item is selected.
    const int image = box.isProtected == 1 ? 1 : 3;
    TVINSERTSTRUCTW insert{};
    insert.hParent = parent;
    insert.hInsertAfter = TVI_LAST;
    const std::u16string text = BoxText(box);
    insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM | TVIF_CHILDREN;
    insert.item.pszText = const_cast<char16_t*>(text.c_str());
    insert.item.iImage = image;
    insert.item.iSelectedImage = image + 1;
    // The item data is the box's index in g_pBoxEntries, which is why the list may not be replaced
    // while these items remain in use.
    insert.item.lParam = static_cast<LPARAM>(i);
    // Gives the box an expand button although no children are inserted here.
    insert.item.cChildren = 1;
    m_treeBoxes.InsertItem(&insert);
  }
}

void CSHLIBSharedLibrary::RefreshSettingsSummary() {
  // The rows are rebuilt from the global flags, so callers change the flags first and then call
  // this. The second row belongs to mode 0.
  m_listSettings.DeleteAllItems();
  if (!m_hLangLib) {
    MessageBoxW(m_hWnd, kNoLanguage, u"Error", MB_ICONSTOP);
    return;
  }
  m_listSettings.InsertItem(0, Text(141).c_str());
  m_listSettings.SetItemText(0, 1, (Text(408) + Text(g_bShrinkToHalf ? 142 : 143)).c_str());
  if (g_nHostMode == 0) {
    m_listSettings.InsertItem(1, Text(258).c_str());
    m_listSettings.SetItemText(1, 1, (Text(408) + Text(g_bAutoDownloadOn == 1 ? 142 : 143)).c_str());
  }
}

void CSHLIBSharedLibrary::OnShrinkToHalf() {
  m_listSettings.DeleteAllItems();
  CMenu* bar = GetMenu();
  // The menu's check mark is taken as the current state. Mark and g_bShrinkToHalf are then flipped
  // together, so they have to agree beforehand, as OnInitDialog and EnableCommands arrange.
  const bool checked = bar && (bar->GetMenuState(32783, MF_BYCOMMAND) & MF_CHECKED);
  g_bShrinkToHalf = checked ? 0 : 1;
  if (bar) bar->CheckMenuItem(32783, MF_BYCOMMAND | (checked ? MF_UNCHECKED : MF_CHECKED));
  // Uses the same value name as WriteSixValues, so the next start finds the new choice.
  QueueNumber("Shrink To Half", static_cast<DWORD>(g_bShrinkToHalf.load()));
  CSHLIBException error;
  g_pBackEnd->WriteSettings(kLastSelectedKey, &error);
  RefreshSettingsSummary();
}

void CSHLIBSharedLibrary::OnHelp() {
  if (!m_hLangLib) {
    MessageBoxW(m_hWnd, kNoLanguage, u"Error", MB_ICONSTOP);
    return;
  }
  char16_t current[MAX_PATH + 1] = {};
  GetCurrentDirectoryW(MAX_PATH + 1, current);
  std::u16string file;
  if (g_nHostMode == 1) {
    file = ScannerFolder() + Text(348);
  } else {
    const std::u16string folder_bitmap = Utf16(m_strFolderBitmap.c_str());
    // Cuts "folder.bmp" off the path stored at start-up and leaves the folder with its backslash:
    // "C:\box\folder.bmp" gives "C:\box\". The size test prevents a wrap below zero for a shorter
    // string.
    file = folder_bitmap.substr(0, folder_bitmap.size() >= 10 ? folder_bitmap.size() - 10 : 0) + Text(348);
  }
  // The help opens at a different topic while the automatic download is on.
  const DWORD topic = g_bAutoDownloadOn ? 20480 : 12288;
  HtmlHelpW(m_hWnd, file.c_str(), HH_HELP_CONTEXT, topic);
  // In mode 1 the directory noted above is put back after the help call.
  if (g_nHostMode == 1) SetCurrentDirectoryW(current);
}

void CSHLIBSharedLibrary::OnAbout() {
  CSHLIBAboutFileDownLoader about(g_nHostMode == 1, this);
  about.DoModal();
}

// Places bars and controls for a client area of w by h. The tree and the settings list keep a
// width of 190, the document list takes the remaining width, and the buttons hold their distance
// from the lower right corner.
void CSHLIBSharedLibrary::Layout(int w, int h) {
  if (m_wndToolBar.GetSafeHwnd()) m_wndToolBar.SetWindowPos(nullptr, 7, 0, w, 30, SWP_NOZORDER | SWP_NOACTIVATE);
  if (m_wndStatusBar.GetSafeHwnd() && !m_bMinimised) {
    m_wndStatusBar.SetWindowPos(nullptr, 10, h - 20, w - 10, 20, SWP_NOZORDER | SWP_NOACTIVATE);
    if (w != 0) {
      CRect bar;
      m_wndStatusBar.GetWindowRect(&bar);
      ScreenToClient(&bar);
      // Panes 0 and 1 share the width equally: with the bar ending at 800 and a spacing of 2, each
      // gets 400 - 2 - 45 = 353.
      const int pane = bar.right / 2 - m_wndStatusBar.GetPaneSpacing() - 45;
      for (int i = 0; i < 2; ++i) {
        UINT id = 0, style = 0;
        int width = 0;
        m_wndStatusBar.GetPaneInfo(i, id, style, width);
        // The stretch style is removed because a stretching pane would ignore the computed width.
        m_wndStatusBar.SetPaneInfo(i, id, style & ~SBPS_STRETCH, pane);
      }
    }
  }
  if (m_wndProgressBar.GetSafeHwnd() && !m_bMinimised) m_wndProgressBar.ShowWindow(SW_HIDE);
  auto place = [&](int id, int x, int y, int cx, int cy) {
    if (CWnd* c = GetDlgItem(id)) c->SetWindowPos(nullptr, x, y, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE);
  };
  place(4004, 10, 25, 190, h - 100);
  // At 800 by 450 the list is 580 wide and 350 high, and the three buttons start at 485, 590 and
  // 695.
  place(4005, 210, 25, w - 220, h - 100);
  place(4006, w - 315, h - 65, 95, 25);
  place(4007, w - 210, h - 65, 95, 25);
  place(4020, w - 105, h - 65, 95, 25);
  place(4046, 10, h - 65, 190, 35);
  Invalidate(TRUE);
  UpdateWindow();
  // Icons keep their old positions after a resize until they are arranged again.
  if (m_listDocuments.GetSafeHwnd()) m_listDocuments.Arrange(LVA_DEFAULT);
}

void CSHLIBSharedLibrary::OnSize(UINT type, int cx, int cy) {
  // Set before Layout runs, which skips the status bar while the window is minimised. Other size
  // types leave the flag as it is.
  if (type == SIZE_MINIMIZED) m_bMinimised = true;
  else if (type == SIZE_RESTORED || type == SIZE_MAXIMIZED) m_bMinimised = false;
  CDialog::OnSize(type, cx, cy);
  if (m_bCreated && m_treeBoxes.GetSafeHwnd()) Layout(cx, cy);
  // The first size that is not a minimised one becomes the lower limit for OnMinMaxInfo. Once set,
  // it is not changed here again.
  if (m_sizeMin.cx == 0 && m_sizeMin.cy == 0 && type != SIZE_MINIMIZED) {
    CRect r;
    GetClientRect(&r);
    m_sizeMin = CSize(r.Width(), r.Height());
  }
}

LRESULT CSHLIBSharedLibrary::OnMinMaxInfo(WPARAM, LPARAM lParam) {
  Default();
  auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
  // This message can arrive before a size was recorded; the system's limits then stay. A recorded
  // 800 by 450 gives a smallest window of 700 by 450.
  if (info && m_sizeMin.cx > 0) {
    info->ptMinTrackSize.x = m_sizeMin.cx - 100;
    info->ptMinTrackSize.y = m_sizeMin.cy;
  }
  return 0;
}

// Answers with the message's own number, so a sender can tell this window from one that does not
// know the message and returns 0.
LRESULT CSHLIBSharedLibrary::OnPing(WPARAM, LPARAM) { return kBrowserPing; }

void CSHLIBSharedLibrary::OnTreeDoubleClick(NMHDR*, LRESULT* result) {
  // Notes the double click; the result 0 lets the tree carry on with its own handling.
  m_bTreeDoubleClick = TRUE;
  *result = 0;
}

void CSHLIBSharedLibrary::OnCancel() {
  // The base class is not called, so the Escape key does nothing in mode 0. In mode 1 it asks
  // first, with No as the default button.
  if (g_nHostMode == 1 &&
      MessageBoxW(m_hWnd, Text(478).c_str(), Text(35).c_str(), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES)
    CloseBrowser();
}

// Closing by the title bar or the close button goes ahead without the question OnCancel asks.
void CSHLIBSharedLibrary::OnClose() { CloseBrowser(); }
void CSHLIBSharedLibrary::OnCloseButton() { CloseBrowser(); }

// Takes the contents out of the tree and the lists, then frees what they referred to. Image lists
// are detached before they are deleted, so that no control draws from a deleted one.
void CSHLIBSharedLibrary::ReleaseViews() {
  m_treeBoxes.SetImageList(nullptr, TVSIL_NORMAL);
  m_treeImages.DeleteImageList();
  m_listDocuments.SetImageList(nullptr, LVSIL_NORMAL);
  m_listDocuments.SetImageList(nullptr, LVSIL_SMALL);
  m_imagesLarge.DeleteImageList();
  m_imagesSmall.DeleteImageList();
  m_pSortImages.DeleteImageList();
  ClearListCache(FALSE);
  m_listDocuments.DeleteAllItems();
  // Has to come before the tree is emptied, because the records are reached by way of its items.
  ReleaseRecords(m_treeBoxes.GetRootItem());
  // Deleting items can send selection notifications; the flag marks them as caused by the program
  // and not by the user.
  m_bTreeChanging = 1;
  m_treeBoxes.DeleteAllItems();
  m_bTreeChanging = 0;
  delete[] m_pThumbSlots;
  m_pThumbSlots = nullptr;
  m_nSlotCount = 0;
  ReleaseCollectionCache();
  ReleaseBoxList();
}

// Works with or without a list: the pointer and the count are cleared in both cases, so no index
// into the freed block is left to be used.
void CSHLIBSharedLibrary::ReleaseBoxList() {
  if (m_hBoxList) {
    GlobalUnlock(m_hBoxList);
    GlobalFree(m_hBoxList);
    m_hBoxList = nullptr;
  }
  g_pBoxEntries = nullptr;
  g_nBoxCount = 0;
}

void CSHLIBSharedLibrary::OnDestroy() {
  // The worker goes first: it reads the lists, records and slots released below.
  if (g_hWorkerEvent) SetEvent(g_hWorkerEvent);
  // The event set above wakes the worker, and its handle may be closed only after the worker has
  // ended.
  WaitForWorker();
  if (g_hWorkerEvent) CloseHandle(g_hWorkerEvent);
  g_hWorkerEvent = nullptr;
  if (g_nHostMode == 0) WithdrawWindow();
  // The automatic download's pieces that belong to this window.
  KillTimer(kNextPassTimer);
  KillTimer(kMinuteTimer);
  CloseRetryMessage();
  // The object is not deleted here; it just loses the handle of the window that is going away.
  if (m_pAutoDownload) m_pAutoDownload->m_hDialog = nullptr;
  if (m_pRestartManager) ReleaseRestartManager();
  m_pRestartManager = nullptr;
  // Follows the timers, the worker and the automatic download, all of which could still have used
  // the views.
  ReleaseViews();
  CDialog::OnDestroy();
}

void CSHLIBSharedLibrary::PostNcDestroy() {
  // The language library goes only once the window is gone.
  if (m_hLangLib) FreeLibrary(m_hLangLib);
  // Text returns an empty string from here on instead of reading from an unloaded library.
  m_hLangLib = nullptr;
  CDialog::PostNcDestroy();
}

// Writes the window's title to the current user's registry and gives the window that same title,
// so the two agree. Returns FALSE if the key cannot be opened or created.
BOOL PublishWindow(HWND window, HMODULE language) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, plat::FromUtf8(kPublishedWindowKey).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                      nullptr, &key, nullptr) != ERROR_SUCCESS)
    return FALSE;
  const std::u16string clsid = u"TwainFileDownloader";
  char16_t title[257] = {};
  // Without a language library the title stays empty, both in the registry and on the window.
  if (language) LoadStringW(language, 6, title, 257);
  if (window) SetWindowTextW(window, title);
  const std::u16string text = title;
  // The size is in bytes and includes the terminator: 19 characters give (19 + 1) * 2 = 40.
  RegSetValueExW(key, u"CLSID", 0, REG_SZ, reinterpret_cast<const BYTE*>(clsid.c_str()),
                 static_cast<DWORD>((clsid.size() + 1) * 2));
  RegSetValueExW(key, u"WndTitle", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>((text.size() + 1) * 2));
  RegCloseKey(key);
  return TRUE;
}

// Removes the key together with the values PublishWindow wrote; RegDeleteKeyW does not delete a
// key that has subkeys.
void WithdrawWindow() { RegDeleteKeyW(HKEY_CURRENT_USER, plat::FromUtf8(kPublishedWindowKey).c_str()); }
