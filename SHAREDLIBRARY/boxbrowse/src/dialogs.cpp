// The box password dialog, the overwrite question and the download progress dialog.
#include "boxbrowse/dialogs.h"

#include <cstdio>
#include <cstring>

#include <win/wingdi.h>

#include <plat/unicode.h>

#include "AutoDownload/engine.h"
#include "boxbrowse/properties.h"
#include "texts.h"

// Runs three modal dialogs: a password prompt that closes as accepted only after the back end
// agrees, a question whose button ids are its answers, and a progress window. The progress window
// builds the download thread's object when it is initialised and starts it when first shown. From
// then on the thread drives the bar and texts through this class and asks for the close itself.
// The two sides share the running flag, the cancel flag and the outcome value.
std::atomic<int> g_bPasswordChanged{0};

namespace {

using boxui::LanguagePresent;
using boxui::Text;

// Characters a box password may not hold.
constexpr char16_t kRejected[] = u"*?\"<>|/.%$@!+&^#~`' )(,][{}=-_:;";

// Posted by EndWithCancel and by the failed start, so that EndDialog runs from the dialog's own
// message handling.
constexpr UINT WM_END_PROGRESS = WM_APP + 1;

}  // namespace

BEGIN_MESSAGE_MAP(CSHLIBPasswordDialog, CDialog)
ON_EN_CHANGE(4024, &CSHLIBPasswordDialog::OnPasswordChange)
END_MESSAGE_MAP()

BOOL CSHLIBPasswordDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  if (LanguagePresent(m_hWnd)) {
    SetWindowText(Text(107).c_str());
    SetDlgItemText(4025, Text(108).c_str());
    SetDlgItemText(4136, Text(366).c_str());
    SetDlgItemText(IDOK, Text(10).c_str());
    SetDlgItemText(IDCANCEL, Text(3).c_str());
  }
  ::SendMessageW(::GetDlgItem(m_hWnd, 4024), EM_LIMITTEXT, 10, 0);
  ::EnableWindow(::GetDlgItem(m_hWnd, IDOK), FALSE);
  return TRUE;
}

void CSHLIBPasswordDialog::OnPasswordChange() {
  // EM_REPLACESEL below raises EN_CHANGE again before it returns; without this guard the handler
  // would re-enter itself and switch OK back on.
  if (m_bCorrecting) return;
  HWND edit = ::GetDlgItem(m_hWnd, 4024);
  char16_t text[257] = {};
  ::GetWindowTextW(edit, text, 257);
  std::u16string t(text);
  // For "ab/cd" the result is 2, so the selection from 2 to the end removes "/cd" and leaves "ab".
  // An empty field gives npos and counts as acceptable.
  size_t bad = t.find_first_of(kRejected);
  if (bad == std::u16string::npos) {
    ::EnableWindow(::GetDlgItem(m_hWnd, IDOK), TRUE);
    return;
  }
  // The rest of the text from the first rejected character on goes; OK stays off until
  // the text changes again.
  m_bCorrecting = true;
  ::SendMessageW(edit, EM_SETSEL, bad, -1);
  ::SendMessageW(edit, EM_SCROLLCARET, 0, 0);
  ::SendMessageW(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(u""));
  m_bCorrecting = false;
  ::SetFocus(edit);
  ::EnableWindow(::GetDlgItem(m_hWnd, IDOK), FALSE);
}

// The base handler is not called, so a refused password leaves the dialog open for another try. It
// ends with 1 when accepted, and with 3 when there is no back end or the code is 1460.
void CSHLIBPasswordDialog::OnOK() {
  [[maybe_unused]] CWaitCursor wait;
  char16_t text[257] = {};
  ::GetDlgItemTextW(m_hWnd, 4024, text, 257);
  std::string password = plat::ToUtf8(text);
  CSHLIBException error;
  if (g_pBackEnd && g_pBackEnd->CheckBoxAccess(g_nBoxNumber, password.c_str(), &error)) {
    g_bPasswordChanged = 1;
    std::snprintf(g_szBoxPassword, sizeof g_szBoxPassword, "%s", password.c_str());
    EndDialog(1);
    return;
  }
  if (!g_pBackEnd) {
    EndDialog(3);
    return;
  }
  // Tested before BuildMessage, which can rewrite the record's connection flag from its own table.
  if (!error.IsConnectionValid() && error.GetCode() != 1216 && m_pParentWnd)
    ::SendMessageW(m_pParentWnd->GetSafeHwnd(), WM_BOX_USER_7, 3, 0);
  std::u16string message = plat::FromUtf8(error.BuildMessage());
  if (error.GetCode() == 1460) {
    if (!message.empty()) MessageBoxW(m_hWnd, message.c_str(), Text(355).c_str(), MB_ICONSTOP);
    EndDialog(3);
    return;
  }
  MessageBoxW(m_hWnd, (message.empty() ? Text(300) : message).c_str(), Text(355).c_str(), MB_ICONSTOP);
  // Clearing the text can raise EN_CHANGE, whose handler enables OK for an empty field; OK
  // therefore has to be disabled last.
  HWND edit = ::GetDlgItem(m_hWnd, 4024);
  ::SetWindowTextW(edit, u"");
  ::SetFocus(edit);
  ::EnableWindow(::GetDlgItem(m_hWnd, IDOK), FALSE);
}

void CSHLIBPasswordDialog::OnCancel() {
  g_bPasswordChanged = 0;
  EndDialog(2);
}

BOOL CSHLIBPasswordDialog::PreTranslateMessage(MSG* pMsg) {
  if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_F1) {
    CSHLIBPropertySheet::ShowHelp(m_hWnd, 12288);
    return TRUE;
  }
  return CDialog::PreTranslateMessage(pMsg);
}

BEGIN_MESSAGE_MAP(CSHLIBOverWrite, CDialog)
ON_COMMAND_RANGE(3, 4, &CSHLIBOverWrite::OnAnswer)
ON_COMMAND_RANGE(4218, 4219, &CSHLIBOverWrite::OnAnswer)
END_MESSAGE_MAP()

BOOL CSHLIBOverWrite::OnInitDialog() {
  CDialog::OnInitDialog();
  if (LanguagePresent(m_hWnd)) {
    SetWindowText(Text(6).c_str());
    SetDlgItemText(4221, Text(353).c_str());
    SetDlgItemText(3, (u"&" + Text(71)).c_str());
    SetDlgItemText(4, Text(444).c_str());
    SetDlgItemText(4218, (u"&" + Text(72)).c_str());
    SetDlgItemText(4219, Text(3).c_str());
  }
  ::SetFocus(::GetDlgItem(m_hWnd, 4218));
  return FALSE;  // the focus is set
}

// The id itself is the result: AskOverwrite takes 3 as yes, 4 as yes to all, 4218 as skip and
// anything else as stop.
void CSHLIBOverWrite::OnAnswer(UINT id) { EndDialog(static_cast<int>(id)); }

INT_PTR RunBoxPasswordDialog(HWND parent) {
  CSHLIBPasswordDialog dialog(parent ? CWnd::FromHandle(parent) : nullptr);
  INT_PTR r = dialog.DoModal();
  return r == 1 ? IDOK : r;
}

int RunOverwriteQuestion(const std::string&) {
  CSHLIBOverWrite dialog;
  return static_cast<int>(dialog.DoModal());
}

BEGIN_MESSAGE_MAP(CSHLIBDownLoadInProgress, CDialog)
ON_WM_SHOWWINDOW()
ON_WM_DESTROY()
ON_MESSAGE(WM_END_PROGRESS, &CSHLIBDownLoadInProgress::OnEndProgress)
END_MESSAGE_MAP()

BOOL CSHLIBDownLoadInProgress::OnInitDialog() {
  CDialog::OnInitDialog();
  if (LanguagePresent(m_hWnd)) {
    SetWindowText(Text(1).c_str());
    SetDlgItemText(IDCANCEL, Text(3).c_str());
  }
  m_progress.Attach(::GetDlgItem(m_hWnd, 4099));
  m_progress.SetStep(1);
  m_progress.SetPos(0);
  // The clip of the library's resources, played endlessly from frame 0 to frame 0.
  m_animation.Attach(::GetDlgItem(m_hWnd, 4225));
  if (m_animation.GetSafeHwnd() && m_animation.Open(4357)) m_animation.Play(0, 0, static_cast<UINT>(-1));
  if (g_bAutoDownloadOn) return TRUE;
  // A 32-bit range: 100 steps for each chosen page, however many there are.
  int pages = g_nChosenPageCount > 0 ? g_nChosenPageCount.load() : 0;
  m_progress.SetRange32(0, 100 * pages);
  // Only constructed here; OnShowWindow starts it and also handles the null left by a failed
  // allocation.
  m_pThread = new (std::nothrow) CSHLIBDownLoad(this);
  return TRUE;
}

void CSHLIBDownLoadInProgress::OnShowWindow(BOOL show, UINT status) {
  // The window can be shown more than once, so m_bStarted keeps the thread from being started a
  // second time.
  if (show && !m_bStarted && !g_bAutoDownloadOn) {
    m_bStarted = true;
    if (!m_pThread || !m_pThread->CreateThread()) {
      // Nothing would drive the dialog: it ends at once and the document is unlocked.
      delete m_pThread;
      m_pThread = nullptr;
      CSHLIBException error;
      if (g_pBackEnd) g_pBackEnd->UnlockDocument(g_nDocumentId, g_nFolderId, 0, &error);
      // With no thread to run Download, its closing steps are done here instead: unlock, set the
      // outcome, end the dialog and tell the browser.
      g_nDownloadOutcome = 2;
      ::PostMessageW(m_hWnd, WM_END_PROGRESS, 0, 0);
      if (HWND browser = BrowserWindow()) ::PostMessageW(browser, WM_BOX_DOWNLOAD_ENDED, 0, 0);
    }
  }
  Default();
}

void CSHLIBDownLoadInProgress::OnDestroy() {
  CDialog::OnDestroy();
  // Posted: the stop command deletes this window's object.
  if (g_bAutoDownloadOn && !m_bClosedByBrowser) {
    if (HWND browser = BrowserWindow()) ::PostMessageW(browser, WM_COMMAND, kStopAutoDownloadCommand, 0);
  }
  if (m_animation.GetSafeHwnd()) {
    m_animation.Stop();
    m_animation.Detach();
  }
  // The wrappers were attached to controls that belong to the dialog, so they let go of them here
  // rather than keep handles to destroyed windows.
  m_progress.Detach();
}

// Does not close the dialog. In a normal download it only clears the thread's running flag; the
// thread then stops its worker, cleans up and closes the dialog through EndWithCancel.
void CSHLIBDownLoadInProgress::OnCancel() {
  [[maybe_unused]] CWaitCursor wait;
  g_bFirstPass = 0;
  if (g_bAutoDownloadOn) {
    // Posted, not sent: the stop command deletes this window's object, which must not happen
    // inside its own handler.
    GetAutoDownload()->m_bCancelRequest = 1;
    if (HWND browser = BrowserWindow()) ::PostMessageW(browser, WM_COMMAND, kStopAutoDownloadCommand, 0);
  } else if (m_pThread) {
    m_pThread->m_bRunning = 0;
    g_bCancelDownload = 1;
  }
  g_nDownloadOutcome = 0;
}

void CSHLIBDownLoadInProgress::ShowDocument(const std::string& name) {
  std::u16string folder = plat::FromUtf8(m_strFolderName);
  if (!folder.empty()) folder += u"\\";
  std::u16string document = plat::FromUtf8(name);
  std::u16string text = folder + document;
  HWND control = ::GetDlgItem(m_hWnd, 4078);
  HDC dc = ::GetDC(control);
  // A fresh DC holds the system font, so the control's own font must be selected for the measured
  // width to match what is drawn.
  HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(control, WM_GETFONT, 0, 0)));
  SIZE size{};
  ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  ::SelectObject(dc, old);
  ::ReleaseDC(control, dc);
  RECT r{};
  ::GetClientRect(control, &r);
  int chars = static_cast<int>(text.size());
  // The mean width of this text serves as an estimate for how many characters fit; an empty text
  // would otherwise divide by zero.
  int average = chars ? size.cx / chars : 0;
  int fit = average > 0 ? (r.right - r.left) / average : chars;
  int excess = chars - fit;
  if (excess > 0) {
    // The folder is shortened first and the name stays whole: with "Invoices\" and an excess of 3,
    // the first 6 characters remain, giving "Invoic...\" before the name.
    if (excess < static_cast<int>(folder.size())) {
      text = folder.substr(0, folder.size() - static_cast<size_t>(excess)) + u"...\\" + document;
    } else {
      // Clamped at zero, because a negative count cast to size_t would become huge and keep the
      // whole name.
      int keep = fit - 3 > 0 ? fit - 3 : 0;
      text = (folder.empty() ? u"" : u"...\\") + document.substr(0, static_cast<size_t>(keep)) + u"...";
    }
  }
  ::SetWindowTextW(control, text.c_str());
  ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

// Expands the loaded text by hand, so its contents never act as a printf format. "%d/%d" with 2
// and 5 gives "2/5", and "%%" gives "%". A third number mark, an unknown one or a lone "%" at the
// end is copied as it stands.
std::string PageCounterText(std::string_view format, int page_index, int page_count) {
  const int numbers[2] = {page_index, page_count};
  std::size_t used = 0;
  std::string out;
  for (std::size_t i = 0; i < format.size(); ++i) {
    const char c = i + 1 < format.size() && format[i] == '%' ? format[i + 1] : '\0';
    if (c == '%') {
      out += '%';
      ++i;
    } else if (used < 2 && (c == 'd' || c == 'i' || c == 'u')) {
      out += std::to_string(numbers[used++]);
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}

void CSHLIBDownLoadInProgress::ShowCounter(int page_index, int page_count) {
  std::u16string text;
  if (page_index < 1) {
    text = Text(1);
  } else {
    text = plat::FromUtf8(PageCounterText(g_pBackEnd ? g_pBackEnd->LoadText(479) : "%d/%d", page_index, page_count));
  }
  ::SetDlgItemTextW(m_hWnd, 4033, text.c_str());
}

void CSHLIBDownLoadInProgress::StepBar() { m_progress.StepIt(); }

// Steps the bar through what the page has left of its 100 steps: at 40 percent it adds 60. A page
// at 0 or 100 adds none.
void CSHLIBDownLoadInProgress::FillPageShare() {
  int p = m_nPagePercent;
  if (p >= 1 && p <= 99)
    for (; p < 100; ++p) m_progress.StepIt();
  m_nPagePercent = 0;
}

void CSHLIBDownLoadInProgress::CompleteBar() {
  int lower = 0, upper = 0;
  m_progress.GetRange(lower, upper);
  while (m_progress.GetPos() < upper) m_progress.StepIt();
  // Download calls FillPageShare right after this for the last page; the zero makes that call add
  // nothing, as a step past the upper end would start the bar over.
  m_nPagePercent = 0;
}

LRESULT CSHLIBDownLoadInProgress::OnEndProgress(WPARAM, LPARAM) {
  // The result is the same however the download went, so callers have to read g_nDownloadOutcome
  // to tell the cases apart.
  EndDialog(IDCANCEL);
  return 0;
}

void CSHLIBDownLoadInProgress::EndWithCancel() { ::PostMessageW(m_hWnd, WM_END_PROGRESS, 0, 0); }
