// CToolBarCtrl and CToolBar over the tool bar control, CToolTipCtrl over the tool tip control,
// and the splash window.
#include <span>
#include <vector>

#include "afx/afxcmn.h"
#include "afx/afxext.h"
#include "plat/resources.h"
#include "win/winresource.h"

// Drives the tool bar and tool tip controls by window messages and shows a timed splash bitmap.
// The buttons live in the control, so queries read them back from it and changes are sent to it by
// index. Loading a tool bar resource sets the sizes, then the buttons, then the bitmap. On this
// side the bar keeps its CBRS bits and the last command announced to its owner. The tip methods
// share one way of naming a tool, and the splash window owns its bitmap until it is destructed.
IMPLEMENT_DYNAMIC(CToolBarCtrl, CWnd)
IMPLEMENT_DYNAMIC(CToolBar, CWnd)
IMPLEMENT_DYNAMIC(CToolTipCtrl, CWnd)
IMPLEMENT_DYNAMIC(CSplashWnd, CWnd)

namespace {

constexpr int kButtonMargin = 7;  // a button is its image plus this much each way

// Callers check the index first, because a request the control refuses would leave the zeroed
// struct, which looks like a button with command 0.
TBBUTTON ButtonAt(HWND h, int index) {
  TBBUTTON b{};
  ::SendMessageW(h, TB_GETBUTTON, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&b));
  return b;
}

}  // namespace

// --- CToolBarCtrl -----------------------------------------------------------------------------

BOOL CToolBarCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  return CreateEx(0, TOOLBARCLASSNAMEW, nullptr, dwStyle | WS_CHILD, rect, pParentWnd, nID);
}

int CToolBarCtrl::AddBitmap(int, UINT nBitmapID) {
  TBADDBITMAP ab{AfxGetResourceHandle(), nBitmapID};
  return static_cast<int>(SendMessage(TB_ADDBITMAP, 0, reinterpret_cast<LPARAM>(&ab)));
}

// --- CToolBar ---------------------------------------------------------------------------------

BOOL CToolBar::Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID) {
  return CreateEx(pParentWnd, 0, dwStyle, CRect(0, 0, 0, 0), nID);
}

BOOL CToolBar::CreateEx(CWnd* pParentWnd, DWORD dwCtrlStyle, DWORD dwStyle, CRect, UINT nID) {
  if (!pParentWnd || !pParentWnd->m_hWnd) return FALSE;
  // The CBRS bits belong to the class library and are not window styles, so they are kept here for
  // WindowProc and masked out of the style below. dwCtrlStyle is added unmasked.
  bar_style_ = dwStyle & CBRS_ALL;
  // The CCS flags stop the control from placing and sizing itself, so the position set further
  // down holds.
  DWORD style = (dwStyle & ~CBRS_ALL) | CCS_NOPARENTALIGN | CCS_NORESIZE | CCS_NODIVIDER | dwCtrlStyle;
  if (bar_style_ & CBRS_TOOLTIPS) style |= TBSTYLE_TOOLTIPS;
  RECT r{0, 0, 0, 0};
  if (!CWnd::CreateEx(0, TOOLBARCLASSNAMEW, nullptr, style | WS_CHILD, r, pParentWnd, nID)) return FALSE;
  // Tells the control which TBBUTTON layout to expect, so it has to come before any button is
  // added.
  SendMessage(TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON));
  // Across the parent's top at the height of a default button until its owner moves it.
  RECT pr;
  ::GetClientRect(pParentWnd->m_hWnd, &pr);
  // The high word is the button height; a height of 22 makes the bar 26 high.
  const LRESULT size = SendMessage(TB_GETBUTTONSIZE);
  ::SetWindowPos(m_hWnd, nullptr, 0, 0, pr.right, HIWORD(size) + 4, SWP_NOZORDER | SWP_NOACTIVATE);
  return TRUE;
}

BOOL CToolBar::LoadToolBar(UINT nIDResource) { return LoadToolBar(MAKEINTRESOURCEW(nIDResource)); }

BOOL CToolBar::LoadToolBar(const char16_t* lpszResourceName) {
  // A string name is refused because the same integer id names both the RT_TOOLBAR data and the
  // bitmap loaded in the last step.
  if (!m_hWnd || !IS_INTRESOURCE(lpszResourceName)) return FALSE;
  HINSTANCE inst = AfxGetResourceHandle();
  HRSRC res = ::FindResourceW(inst, lpszResourceName, RT_TOOLBAR);
  HGLOBAL data = res ? ::LoadResource(inst, res) : nullptr;
  const auto* bytes = data ? static_cast<const BYTE*>(::LockResource(data)) : nullptr;
  if (!bytes) return FALSE;
  const auto layout = plat::ParseToolbarTemplate(std::span<const BYTE>(bytes, ::SizeofResource(inst, res)));
  if (!layout || layout->width == 0 || layout->height == 0) return FALSE;
  std::vector<UINT> ids(layout->commands.begin(), layout->commands.end());
  // The image size must be set before the bitmap is added, since the control cuts the strip by it.
  // The margin is the total per direction: a 16 by 15 image gets a 23 by 22 button.
  SetSizes(CSize(layout->width + kButtonMargin, layout->height + kButtonMargin), CSize(layout->width, layout->height));
  if (!SetButtons(ids.data(), static_cast<int>(ids.size()))) return FALSE;
  return LoadBitmap(static_cast<UINT>(reinterpret_cast<UINT_PTR>(lpszResourceName)));
}

BOOL CToolBar::LoadBitmap(UINT nIDResource) {
  if (!m_hWnd) return FALSE;
  // The result is the index of the first new image, so 0 is a success and -1 a failure.
  return GetToolBarCtrl().AddBitmap(0, nIDResource) >= 0;
}

BOOL CToolBar::SetButtons(const UINT* lpIDArray, int nIDCount) {
  // Bad arguments are refused while the old buttons still stand; after this the old set is gone
  // even if adding the new one fails. A count of 0 just empties the bar.
  if (!m_hWnd || nIDCount < 0 || (nIDCount > 0 && !lpIDArray)) return FALSE;
  while (SendMessage(TB_BUTTONCOUNT) > 0) SendMessage(TB_DELETEBUTTON, 0);
  std::vector<TBBUTTON> buttons(static_cast<std::size_t>(nIDCount));
  // Separators use up no image: a button, a separator and a button get images 0 and 1 for the two
  // buttons, in the order of the bitmap strip.
  int image = 0;
  for (int i = 0; i < nIDCount; ++i) {
    TBBUTTON& b = buttons[static_cast<std::size_t>(i)];
    b.idCommand = static_cast<int>(lpIDArray[i]);
    b.fsState = TBSTATE_ENABLED;  // separators too, so their style reads as TBBS_SEPARATOR alone
    b.iString = -1;               // no text until SetButtonText gives one
    if (lpIDArray[i] == ID_SEPARATOR) b.fsStyle = TBSTYLE_SEP;
    else b.iBitmap = image++;
  }
  return nIDCount == 0 || SendMessage(TB_ADDBUTTONSW, buttons.size(), reinterpret_cast<LPARAM>(buttons.data())) != 0;
}

void CToolBar::SetSizes(SIZE sizeButton, SIZE sizeImage) {
  SendMessage(TB_SETBITMAPSIZE, 0, MAKELPARAM(sizeImage.cx, sizeImage.cy));
  SendMessage(TB_SETBUTTONSIZE, 0, MAKELPARAM(sizeButton.cx, sizeButton.cy));
}

int CToolBar::CommandToIndex(UINT nIDFind) const { return static_cast<int>(SendMessage(TB_COMMANDTOINDEX, nIDFind)); }

UINT CToolBar::GetItemID(int nIndex) const {
  if (nIndex < 0 || nIndex >= GetCount()) return 0;
  const TBBUTTON b = ButtonAt(m_hWnd, nIndex);
  // The style decides, not idCommand, because SetButtonInfo can store any id on a separator.
  return (b.fsStyle & TBSTYLE_SEP) ? ID_SEPARATOR : static_cast<UINT>(b.idCommand);
}

void CToolBar::GetItemRect(int nIndex, LPRECT lpRect) const {
  if (lpRect && !SendMessage(TB_GETITEMRECT, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(lpRect)))
    *lpRect = RECT{0, 0, 0, 0};
}

UINT CToolBar::GetButtonStyle(int nIndex) const {
  if (nIndex < 0 || nIndex >= GetCount()) return 0;
  const TBBUTTON b = ButtonAt(m_hWnd, nIndex);
  // Style goes in the low word and state in the high word, with the enabled bit inverted so that a
  // plain enabled button reads as 0 there. State 0x05, enabled and checked, reads as 0x01; a
  // disabled button reads as 0x04.
  return MAKELONG(b.fsStyle, b.fsState ^ TBSTATE_ENABLED);
}

void CToolBar::SetButtonStyle(int nIndex, UINT nStyle) {
  if (nIndex < 0 || nIndex >= GetCount()) return;
  // Read first for its pressed bit. The rest of the state comes from nStyle by the inverse of
  // GetButtonStyle: a high word of 0x01 becomes 0x05, enabled and checked.
  const TBBUTTON b = ButtonAt(m_hWnd, nIndex);
  TBBUTTONINFOW bi{};
  bi.cbSize = sizeof bi;
  // TBIF_BYINDEX makes the control take wParam as a position; without it nIndex would be looked up
  // as a command id.
  bi.dwMask = TBIF_BYINDEX | TBIF_STYLE | TBIF_STATE;
  bi.fsStyle = static_cast<BYTE>(LOWORD(nStyle));
  // The held-down state stays with the mouse, whatever the style says.
  bi.fsState = static_cast<BYTE>((HIWORD(nStyle) ^ TBSTATE_ENABLED) & ~TBSTATE_PRESSED) |
               static_cast<BYTE>(b.fsState & TBSTATE_PRESSED);
  SendMessage(TB_SETBUTTONINFOW, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(&bi));
}

void CToolBar::GetButtonInfo(int nIndex, UINT& nID, UINT& nStyle, int& iImage) const {
  nID = GetItemID(nIndex);
  nStyle = GetButtonStyle(nIndex);
  // A bad index yields 0 here, as it does for the id and the style above.
  iImage = nIndex >= 0 && nIndex < GetCount() ? ButtonAt(m_hWnd, nIndex).iBitmap : 0;
}

void CToolBar::SetButtonInfo(int nIndex, UINT nID, UINT nStyle, int iImage) {
  if (nIndex < 0 || nIndex >= GetCount()) return;
  SetButtonStyle(nIndex, nStyle);
  TBBUTTONINFOW bi{};
  bi.cbSize = sizeof bi;
  // Both iImage and cx are filled below, and this mask picks the one that counts: with iImage 12 a
  // separator becomes 12 pixels wide, while a button shows image 12.
  bi.dwMask = TBIF_BYINDEX | TBIF_COMMAND | ((nStyle & TBSTYLE_SEP) ? TBIF_SIZE : TBIF_IMAGE);
  bi.idCommand = static_cast<int>(nID);
  bi.iImage = iImage;
  bi.cx = static_cast<WORD>(iImage);  // a separator's image is its width
  SendMessage(TB_SETBUTTONINFOW, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(&bi));
}

BOOL CToolBar::SetButtonText(int nIndex, const char16_t* lpszText) {
  if (nIndex < 0 || nIndex >= GetCount() || !lpszText) return FALSE;
  TBBUTTONINFOW bi{};
  bi.cbSize = sizeof bi;
  bi.dwMask = TBIF_BYINDEX | TBIF_TEXT;
  bi.pszText = const_cast<LPWSTR>(lpszText);
  return SendMessage(TB_SETBUTTONINFOW, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(&bi)) != 0;
}

CString CToolBar::GetButtonText(int nIndex) const {
  if (nIndex < 0 || nIndex >= GetCount()) return CString();
  std::u16string buf(1024, u'\0');
  TBBUTTONINFOW bi{};
  bi.cbSize = sizeof bi;
  bi.dwMask = TBIF_BYINDEX | TBIF_TEXT;
  bi.pszText = buf.data();
  bi.cchText = static_cast<int>(buf.size());
  // Success returns the button's index, which may be 0, so a negative result alone means failure.
  if (SendMessage(TB_GETBUTTONINFOW, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(&bi)) < 0) return CString();
  // Cuts the buffer at the terminator, which would otherwise leave the string 1024 characters
  // long.
  buf.resize(std::char_traits<char16_t>::length(buf.c_str()));
  return CString(std::move(buf));
}

// Fly-by texts: the owner hears of the button under the pointer when it changes.
LRESULT CToolBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if ((bar_style_ & CBRS_FLYBY) && message == WM_MOUSEMOVE) {
    UINT command = 0;
    POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    // A hit on a separator or between buttons comes back negative, so command stays 0 and the
    // owner is sent the idle message.
    const int i = static_cast<int>(SendMessage(TB_HITTEST, 0, reinterpret_cast<LPARAM>(&p)));
    if (i >= 0 && i < GetCount()) command = static_cast<UINT>(ButtonAt(m_hWnd, i).idCommand);
    // Moves within one button send nothing; the owner is told when the command differs from the
    // last one.
    if (command != flyby_) {
      flyby_ = command;
      HWND owner = ::GetParent(m_hWnd);
      if (owner) ::SendMessageW(owner, WM_SETMESSAGESTRING, command ? command : AFX_IDS_IDLEMESSAGE, 0);
    }
  }
  return CWnd::WindowProc(message, wParam, lParam);
}

// --- CToolTipCtrl -----------------------------------------------------------------------------

BOOL CToolTipCtrl::Create(CWnd* pParentWnd, DWORD dwStyle) {
  RECT r{0, 0, 0, 0};
  if (!CWnd::CreateEx(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | dwStyle, r, nullptr, 0)) return FALSE;
  // Owned by the parent's window, as a pop-up of it.
  if (pParentWnd && pParentWnd->m_hWnd)
    ::SetWindowLongPtrW(m_hWnd, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(pParentWnd->m_hWnd));
  return TRUE;
}

// A tool is known by its window and id together. With nIDTool 0 the window itself is the tool, its
// handle serves as the id, and TTF_IDISHWND says so. AddTool and the later calls all build the
// pair here, so passing the same pWnd and nIDTool finds the same tool.
void CToolTipCtrl::Fill(TTTOOLINFOW& ti, CWnd* pWnd, UINT_PTR nIDTool) const {
  ti = TTTOOLINFOW{};
  ti.cbSize = sizeof ti;
  ti.hwnd = pWnd ? pWnd->m_hWnd : nullptr;
  ti.uId = nIDTool ? nIDTool : reinterpret_cast<UINT_PTR>(ti.hwnd);
  if (!nIDTool) ti.uFlags = TTF_IDISHWND;
}

BOOL CToolTipCtrl::AddTool(CWnd* pWnd, const char16_t* lpszText, LPCRECT lpRectTool, UINT_PTR nIDTool) {
  if (!m_hWnd || !pWnd || !pWnd->m_hWnd) return FALSE;
  TTTOOLINFOW ti;
  Fill(ti, pWnd, nIDTool);
  ti.uFlags |= TTF_SUBCLASS;  // the control sees the tool window's mouse messages itself
  // Without a rectangle the tool covers the window's client area as it is now; a later resize
  // needs SetToolRect.
  if (lpRectTool) ti.rect = *lpRectTool;
  else ::GetClientRect(pWnd->m_hWnd, &ti.rect);
  ti.hinst = AfxGetResourceHandle();
  // The pointer may really be a string resource id, as the overload below passes it; hinst is the
  // module such an id is looked up in.
  ti.lpszText = const_cast<LPWSTR>(lpszText);
  return SendMessage(TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti)) != 0;
}

BOOL CToolTipCtrl::AddTool(CWnd* pWnd, UINT nIDText, LPCRECT lpRectTool, UINT_PTR nIDTool) {
  return AddTool(pWnd, MAKEINTRESOURCEW(nIDText), lpRectTool, nIDTool);
}

void CToolTipCtrl::DelTool(CWnd* pWnd, UINT_PTR nIDTool) {
  TTTOOLINFOW ti;
  Fill(ti, pWnd, nIDTool);
  SendMessage(TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
}

void CToolTipCtrl::UpdateTipText(const char16_t* lpszText, CWnd* pWnd, UINT_PTR nIDTool) {
  TTTOOLINFOW ti;
  Fill(ti, pWnd, nIDTool);
  ti.hinst = AfxGetResourceHandle();
  ti.lpszText = const_cast<LPWSTR>(lpszText);
  SendMessage(TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&ti));
}

void CToolTipCtrl::GetText(CString& str, CWnd* pWnd, UINT_PTR nIDTool) const {
  TTTOOLINFOW ti;
  Fill(ti, pWnd, nIDTool);
  std::u16string buf(1024, u'\0');
  ti.lpszText = buf.data();
  // wParam gives the buffer's size in characters, and the result is taken as the text's length.
  const LRESULT n = SendMessage(TTM_GETTEXTW, buf.size(), reinterpret_cast<LPARAM>(&ti));
  buf.resize(static_cast<std::size_t>(n));
  str = CString(std::move(buf));
}

void CToolTipCtrl::SetToolRect(CWnd* pWnd, UINT_PTR nIDTool, LPCRECT lpRect) {
  if (!lpRect) return;
  TTTOOLINFOW ti;
  Fill(ti, pWnd, nIDTool);
  ti.rect = *lpRect;
  SendMessage(TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&ti));
}

// --- CSplashWnd -------------------------------------------------------------------------------

namespace {
// WM_TIMER is compared with this id, so other timers on the window go on to the base class.
constexpr UINT_PTR kSplashTimer = 1;
}

CSplashWnd::~CSplashWnd() {
  // The window goes before the bitmap because WM_PAINT draws from bitmap_.
  if (m_hWnd) DestroyWindow();
  if (bitmap_) ::DeleteObject(bitmap_);
}

BOOL CSplashWnd::Create(UINT nBitmapID, CWnd* pParentWnd, UINT nMillis) {
  if (m_hWnd) return FALSE;
  HBITMAP bmp = ::LoadBitmapW(AfxGetResourceHandle(), MAKEINTRESOURCEW(nBitmapID));
  BITMAP info{};
  if (!bmp || !::GetObjectW(bmp, sizeof info, &info)) {
    if (bmp) ::DeleteObject(bmp);
    return FALSE;
  }
  RECT area{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
  if (pParentWnd && pParentWnd->m_hWnd) ::GetWindowRect(pParentWnd->m_hWnd, &area);
  // Centres on the parent, or on the screen without one: an area from 100 to 900 and a bitmap 300
  // wide give x = 100 + (800 - 300) / 2 = 350. A bitmap larger than the area hangs over both
  // sides.
  const int x = area.left + (area.right - area.left - info.bmWidth) / 2;
  const int y = area.top + (area.bottom - area.top - info.bmHeight) / 2;
  RECT r{x, y, x + info.bmWidth, y + info.bmHeight};
  // Set before the window is created, so that its first paint finds the bitmap and its size.
  bitmap_ = bmp;
  size_ = {info.bmWidth, info.bmHeight};
  if (!CWnd::CreateEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, nullptr, nullptr, WS_POPUP | WS_VISIBLE, r, pParentWnd, 0)) {
    ::DeleteObject(bitmap_);
    // Cleared so that the destructor does not delete the same handle again.
    bitmap_ = nullptr;
    return FALSE;
  }
  ::UpdateWindow(m_hWnd);
  // With nMillis 0 there is no timer, and the splash stays until something else destroys it.
  if (nMillis) ::SetTimer(m_hWnd, kSplashTimer, nMillis, nullptr);
  return TRUE;
}

LRESULT CSplashWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = ::BeginPaint(m_hWnd, &ps);
      if (dc && bitmap_) {
        HDC mem = ::CreateCompatibleDC(dc);
        // The old object is selected back before the memory DC is deleted, so bitmap_ is free for
        // the next paint and for DeleteObject.
        HGDIOBJ old = ::SelectObject(mem, bitmap_);
        ::BitBlt(dc, 0, 0, size_.cx, size_.cy, mem, 0, 0, SRCCOPY);
        ::SelectObject(mem, old);
        ::DeleteDC(mem);
      }
      ::EndPaint(m_hWnd, &ps);
      return 0;
    }
    // Reports the background as erased; the bitmap fills the window, and erasing first would make
    // it flicker.
    case WM_ERASEBKGND: return 1;
    case WM_TIMER:
      if (wParam == kSplashTimer) {
        ::KillTimer(m_hWnd, kSplashTimer);
        // The window is gone after this, so the message is not passed on to the base class.
        DestroyWindow();
        return 0;
      }
      break;
    default: break;
  }
  return CWnd::WindowProc(message, wParam, lParam);
}
