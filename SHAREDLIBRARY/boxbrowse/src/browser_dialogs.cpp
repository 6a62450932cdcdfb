// The connecting window, the retry message and its thread, the exit confirmation and the
// log viewer they share.
#include "boxbrowse/browser_dialogs.h"

#include <win/commctrl.h>
#include <win/handleapi.h>
#include <win/processthreadsapi.h>
#include <win/synchapi.h>
#include <win/winresource.h>

#include <mutex>

#include "boxbrowse/download.h"
#include "pictures.h"
#include "texts.h"

// Shows the small windows around the document browser and keeps at most one Notepad process open
// on LogFile.txt in g_strTempFolder. The retry message runs in a thread of its own:
// CRetryMsgThread gives its dialog a place for the window handle, and the dialog fills that place
// while its window exists. WM_BOX_USER_10 then closes the dialog, which lets the thread go on past
// DoModal. The exit confirmation sizes itself around the caption of its log button, and the about
// box paints its pictures through DrawKeyed.
std::string g_strTempFolder;

namespace {

using boxui::Text;

// The editor the log commands started, kept by its handle until it is ended or has ended.
std::mutex g_editorLock;
HANDLE g_hEditor = nullptr;

// The caller must hold g_editorLock. A wait of zero milliseconds only asks for the state:
// WAIT_TIMEOUT means the process still runs and has to be ended, while one the user has closed
// only needs its handle released.
void EndKeptEditor() {
  if (!g_hEditor) return;
  if (WaitForSingleObject(g_hEditor, 0) == WAIT_TIMEOUT) TerminateProcess(g_hEditor, 0);
  CloseHandle(g_hEditor);
  g_hEditor = nullptr;
}

// CPaintDC marks the window's invalid region as painted; without it Windows would go on sending
// WM_PAINT.
void DrawSystemIcon(CWnd& wnd, const char16_t* icon) {
  CPaintDC dc(&wnd);
  ::DrawIcon(dc.GetSafeHdc(), 20, 20, LoadIconW(nullptr, icon));
}

CRect WindowRect(CWnd* wnd) {
  CRect r;
  wnd->GetWindowRect(&r);
  return r;
}

}  // namespace

// The former editor ends before the new one starts, so after a failed start no editor is kept and
// FALSE is returned.
BOOL OpenLogFileInEditor() {
  std::lock_guard lock(g_editorLock);
  EndKeptEditor();
  // The path is one quoted argument, so that blanks in it do not split it.
  std::u16string command = u"Notepad.exe \"" + plat::FromUtf8(g_strTempFolder) + u"\\LogFile.txt\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into the command line, so it gets the string's own writable buffer.
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return FALSE;
  // Only the process handle is kept; it now belongs to g_hEditor, and EndKeptEditor closes it.
  CloseHandle(process.hThread);
  g_hEditor = process.hProcess;
  return TRUE;
}

void CloseLogFileEditor() {
  std::lock_guard lock(g_editorLock);
  EndKeptEditor();
}

// ------------------------------------------------------------------------- connecting window

BEGIN_MESSAGE_MAP(CConnectionDialog, CDialog)
ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

void CConnectionDialog::OnShowWindow(BOOL show, UINT status) {
  CDialog::OnShowWindow(show, status);
  if (show) SetDlgItemText(4257, Text(520).c_str());
}

// ------------------------------------------------------------------------------ retry message

BEGIN_MESSAGE_MAP(CRetryMsgDlg, CDialog)
ON_WM_PAINT()
ON_WM_DESTROY()
ON_MESSAGE(WM_BOX_USER_10, &CRetryMsgDlg::OnCloseMessage)
END_MESSAGE_MAP()

BOOL CRetryMsgDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  char16_t text[257] = {};
  // The buffer starts zeroed, so the message is blank when there is no language module or the
  // string is not found.
  if (m_hLanguage) LoadStringW(m_hLanguage, 498, text, 257);
  SetDlgItemText(4242, text);
  if (m_pWindow) *m_pWindow = m_hWnd;
  return TRUE;
}

void CRetryMsgDlg::OnPaint() { DrawSystemIcon(*this, IDI_HAND); }

void CRetryMsgDlg::OnDestroy() {
  // Cleared while the window is being destroyed, so that nobody finds a stale handle in the
  // published place.
  if (m_pWindow) *m_pWindow = nullptr;
  CDialog::OnDestroy();
}

// The message is handled in the dialog's own thread, so OnOK ends the modal loop from inside it.
LRESULT CRetryMsgDlg::OnCloseMessage(WPARAM, LPARAM) {
  OnOK();
  return 0;
}

CRetryMsgThread::~CRetryMsgThread() {
  // Null when ExitInstance has already run; this covers a thread object that goes without it.
  delete m_pDialog;
  if (m_pSlot) *m_pSlot = nullptr;  // no retry message is up any more
}

BOOL CRetryMsgThread::InitInstance() {
  // Must come before DoModal, because OnInitDialog stores the handle during that call. Without an
  // outside place the handle goes to m_hDialog.
  m_pDialog->PublishWindowTo(m_pWindow ? m_pWindow : &m_hDialog);
  m_pDialog->DoModal();
  return TRUE;
}

int CRetryMsgThread::ExitInstance() {
  delete m_pDialog;
  m_pDialog = nullptr;
  return CWinThread::ExitInstance();
}

// ------------------------------------------------------------------------- exit confirmation

BEGIN_MESSAGE_MAP(CExitConfirmDlg, CDialog)
ON_WM_PAINT()
ON_BN_CLICKED(4263, &CExitConfirmDlg::OnViewLog)
END_MESSAGE_MAP()

BOOL CExitConfirmDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  if (boxui::LanguagePresent(m_hWnd)) {
    SetWindowText(Text(380).c_str());
    SetDlgItemText(4264, Text(379).c_str());
    SetDlgItemText(IDOK, Text(10).c_str());
    SetDlgItemText(IDCANCEL, Text(3).c_str());
    SetDlgItemText(4263, Text(402).c_str());
  }
  // The buttons grow (or shrink) to the view-log text, the dialog and its text by three times
  // as much; each button moves right by the growth of the buttons to its left.
  CWnd* view = GetDlgItem(4263);
  CWnd* message = GetDlgItem(4264);
  CWnd* ok = GetDlgItem(IDOK);
  CWnd* cancel = GetDlgItem(IDCANCEL);
  // Without all four controls the dialog keeps its template layout.
  if (!view || !message || !ok || !cancel) return TRUE;
  char16_t caption[257] = {};
  ::GetWindowTextW(view->GetSafeHwnd(), caption, 257);
  HDC dc = ::GetDC(view->GetSafeHwnd());
  // A fresh DC carries the system font, so the button's own font is selected first or the measured
  // width would be wrong.
  HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(view->SendMessage(WM_GETFONT)));
  SIZE extent{};
  ::GetTextExtentPoint32W(dc, caption, static_cast<int>(std::u16string_view(caption).size()), &extent);
  ::SelectObject(dc, old);
  ::ReleaseDC(view->GetSafeHwnd(), dc);
  // With 15 pixels of margin: a caption 90 wide on a button 75 wide gives a growth of 30, so the
  // dialog widens by 90 and the three buttons shift by 0, 30 and 60.
  const int growth = extent.cx - WindowRect(view).Width() + 15;

  const CRect dialog = WindowRect(this);
  CRect client;
  GetClientRect(&client);
  // Turns heights measured from the window's top into client positions. For a dialog 150 high with
  // a client area of 121 the lift is 26, so a button 100 below the window's top goes to 74.
  const int lift = dialog.Height() - client.Height() - 3;
  SetWindowPos(nullptr, 0, 0, dialog.Width() + 3 * growth, dialog.Height(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  const CRect text = WindowRect(message);
  message->SetWindowPos(nullptr, 0, 0, text.Width() + 3 * growth, text.Height(),
                        SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  int shift = 0;
  for (CWnd* button : {ok, cancel, view}) {
    const CRect r = WindowRect(button);
    button->SetWindowPos(nullptr, r.left - dialog.left + shift, r.top - dialog.top - lift, r.Width() + growth,
                         r.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
    shift += growth;
  }
  return TRUE;
}

void CExitConfirmDlg::OnPaint() { DrawSystemIcon(*this, IDI_EXCLAMATION); }

void CExitConfirmDlg::OnViewLog() { OpenLogFileInEditor(); }

// ------------------------------------------------------------------------------- about box

void DrawKeyed(HDC dc, UINT id, COLORREF key, int x, int y, const RECT* centre) {
  CBitmap picture;
  if (!picture.LoadBitmap(id)) return;
  BITMAP info{};
  picture.GetBitmap(&info);
  HIMAGELIST list = ImageList_Create(info.bmWidth, info.bmHeight, ILC_COLOR32 | ILC_MASK, 1, 1);
  if (!list) return;
  if (ImageList_AddMasked(list, static_cast<HBITMAP>(picture.GetSafeHandle()), key) >= 0) {
    if (centre) {
      x = centre->left + (centre->right - centre->left - info.bmWidth) / 2;
      y = centre->top + (centre->bottom - centre->top - info.bmHeight) / 2;
    }
    ImageList_Draw(list, 0, dc, x, y, ILD_TRANSPARENT);
  }
  ImageList_Destroy(list);
}

BEGIN_MESSAGE_MAP(CSHLIBAboutFileDownLoader, CDialog)
ON_WM_PAINT()
END_MESSAGE_MAP()

BOOL CSHLIBAboutFileDownLoader::OnInitDialog() {
  CDialog::OnInitDialog();
  if (!boxui::LanguagePresent(m_hWnd)) return TRUE;
  SetWindowText(Text(m_bHostedByTwain ? 525 : 526).c_str());
  const struct {
    int control;
    std::u16string text;
  } texts[] = {
      {4057, Text(124)},
      {4120, Text(357) + Text(9999)},
      {4121, Text(125) + u"   " + Text(126)},
      {4258, Text(521)},
      {4262, Text(527)},
      {4259, Text(522)},
      {4122, Text(358) + u" " + Text(500) + u"  " + Text(126)},
      {IDOK, Text(10)},
  };
  for (const auto& t : texts) SetDlgItemText(t.control, t.text.c_str());
  return TRUE;
}

void CSHLIBAboutFileDownLoader::OnPaint() {
  CPaintDC dc(this);
  CWnd* area = GetDlgItem(4117);
  CWnd* label = GetDlgItem(4119);
  if (area) {
    CRect r;
    area->GetWindowRect(&r);
    // GetWindowRect gives screen coordinates, while the paint DC counts from the client area.
    ScreenToClient(&r);
    DrawKeyed(dc.GetSafeHdc(), m_bHostedByTwain ? 4246 : 4245, RGB(255, 0, 0), 0, 0, &r);
  }
  if (label) {
    CRect r;
    label->GetWindowRect(&r);
    ScreenToClient(&r);
    CBitmap logo;
    BITMAP info{};
    if (logo.LoadBitmap(4244)) logo.GetBitmap(&info);
    // A top of 50 and a height of 33 give 17 and so 8; a top of 20 gives -13 and so -7, where
    // plain division would give -6.
    const int above = r.top - info.bmHeight;  // halved, rounded down
    DrawKeyed(dc.GetSafeHdc(), 4244, RGB(255, 0, 0), r.left, above >= 0 ? above / 2 : -((1 - above) / 2));
  }
}
