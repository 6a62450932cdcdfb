/*
 * Fills two dialogs with texts from the language library and paints the logo in the first. Both
 * load the library for the length of OnInitDialog and convert its ANSI texts to UTF-16 before
 * setting them. The second dialog does not end itself: cancelling sets a flag that the delete
 * worker reads, and hides the window.
 */
#include "about.h"

#include "abmanager/frame.h"
#include "entry.h"
#include "language.h"
#include "plat/codepage.h"
#include "resource.h"
#include "win/wingdi.h"
#include "win/winuser.h"

namespace abviewer {

namespace {

// An id of 0 sets the title of the dialog itself. The suffix is joined on before the conversion,
// so it has to be in the ANSI code page too.
void SetTextOf(HWND dialog, int id, HMODULE lang, UINT text_id, const char* suffix = "") {
  char text[256] = {};
  LoadLanguageString(dialog, lang, text_id, text, sizeof text);
  ::SetWindowTextW(id ? ::GetDlgItem(dialog, id) : dialog, plat::FromAnsi(std::string(text) + suffix).c_str());
}

}  // namespace

BEGIN_MESSAGE_MAP(CViewerAboutDlg, CDialog)
ON_WM_PAINT()
END_MESSAGE_MAP()

CViewerAboutDlg::CViewerAboutDlg(CWnd* parent) : CDialog(IDD_VIEWER_ABOUT, parent) {}

BOOL CViewerAboutDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  LanguageLibrary lang(m_hWnd);
  // Without the library the dialog still opens, with the texts of its template.
  if (!lang) return TRUE;
  HMODULE m = lang.Module();
  SetTextOf(m_hWnd, 0, m, 352);
  SetTextOf(m_hWnd, 3019, m, 326);
  char version[256] = {};
  LoadLanguageString(m_hWnd, m, 9999, version, sizeof version);
  // The version text is put behind text 332 in the same control.
  SetTextOf(m_hWnd, 3025, m, 332, version);
  const struct {
    int control;
    UINT text;
  } lines[] = {{3020, 327}, {3021, 328}, {3029, 493}, {3028, 487}, {3022, 329}, {IDOK, 356}};
  for (const auto& l : lines) SetTextOf(m_hWnd, l.control, m, l.text);
  return TRUE;
}

void CViewerAboutDlg::OnPaint() {
  PAINTSTRUCT ps{};
  // BeginPaint and EndPaint run even when the logo does not load; otherwise the area would stay
  // invalid and WM_PAINT would keep coming.
  HDC dc = ::BeginPaint(m_hWnd, &ps);
  HBITMAP logo = static_cast<HBITMAP>(
      ::LoadImageW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDB_ABOUT_LOGO), IMAGE_BITMAP, 0, 0, 0));
  if (logo) {
    BITMAP bm{};
    ::GetObjectW(logo, sizeof bm, &bm);
    RECT frame{};
    ::GetWindowRect(::GetDlgItem(m_hWnd, 3024), &frame);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&frame), 2);
    // Half of the free width goes to the left: a frame from 10 to 110 and a logo 60 wide give 10 +
    // 40 / 2 = 30.
    const int x = frame.left + (frame.right - frame.left - bm.bmWidth) / 2;
    const int y = frame.top + (frame.bottom - frame.top - bm.bmHeight) / 2;
    HDC image = ::CreateCompatibleDC(dc), mask_dc = ::CreateCompatibleDC(dc);
    HBITMAP mask = ::CreateBitmap(bm.bmWidth, bm.bmHeight, 1, 1, nullptr);
    // The old objects are kept so that both bitmaps can be taken out of their contexts before they
    // are deleted.
    HGDIOBJ old_image = ::SelectObject(image, logo), old_mask = ::SelectObject(mask_dc, mask);
    // The mask: white where the logo is green. Then the logo's green goes black, the logo's
    // shape is cut out of the dialog and the logo put into it.
    ::SetBkColor(image, RGB(0, 255, 0));
    ::BitBlt(mask_dc, 0, 0, bm.bmWidth, bm.bmHeight, image, 0, 0, SRCCOPY);
    ::SetBkColor(image, RGB(0, 0, 0));
    ::SetTextColor(image, RGB(255, 255, 255));
    ::BitBlt(image, 0, 0, bm.bmWidth, bm.bmHeight, mask_dc, 0, 0, SRCAND);
    ::SetBkColor(dc, RGB(255, 255, 255));
    ::SetTextColor(dc, RGB(0, 0, 0));
    ::BitBlt(dc, x, y, bm.bmWidth, bm.bmHeight, mask_dc, 0, 0, SRCAND);
    ::BitBlt(dc, x, y, bm.bmWidth, bm.bmHeight, image, 0, 0, SRCPAINT);
    ::SelectObject(image, old_image);
    ::SelectObject(mask_dc, old_mask);
    ::DeleteDC(image);
    ::DeleteDC(mask_dc);
    ::DeleteObject(mask);
    ::DeleteObject(logo);
  }
  ::EndPaint(m_hWnd, &ps);
}

BEGIN_MESSAGE_MAP(CDeleteWaitDlg, CDialog)
ON_WM_CLOSE()
END_MESSAGE_MAP()

CDeleteWaitDlg::CDeleteWaitDlg(CWnd* parent) : CDialog(IDD_DELETE_WAIT, parent) {}

BOOL CDeleteWaitDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  LanguageLibrary lang(m_hWnd);
  if (!lang) return FALSE;
  // Cleared at each opening, so an earlier cancel does not stop the next run.
  cancelled = 0;
  char title[256] = {}, message[256] = {};
  const int t = LoadLanguageString(m_hWnd, lang.Module(), 71, title, sizeof title);
  const int m = LoadLanguageString(m_hWnd, lang.Module(), 74, message, sizeof message);
  // A missing text is reported, but the dialog goes on.
  if (t == 0 || m == 0)
    MessageBoxW(m_hWnd, u"Failed to load the string in the Language Dll", kFixedCaption, MB_OK | MB_ICONERROR);
  ::SetWindowTextW(m_hWnd, plat::FromAnsi(title).c_str());
  ::SetWindowTextW(::GetDlgItem(m_hWnd, 3009), plat::FromAnsi(message).c_str());
  SetTextOf(m_hWnd, IDCANCEL, lang.Module(), 357);
  return TRUE;
}

// The flag set and the window hidden; the worker ends the run, and only then is the main
// window enabled again.
void CDeleteWaitDlg::OnCancel() {
  // CDialog::OnCancel is not called, because it would end the dialog while the worker may still be
  // using it.
  cancelled = 1;
  ::ShowWindow(m_hWnd, SW_HIDE);
}

// Closing the window takes the same path as Cancel, so the window is only hidden.
void CDeleteWaitDlg::OnClose() { OnCancel(); }

}  // namespace abviewer
