// The link control below the device list: underlined text in link colours, a hand cursor,
// and a click that opens the link (only a plain http URL of a host; else a beep).
#include "dialogs.h"
#include "link.h"
#include "plat/codepage.h"
#include "win/libloaderapi.h"
#include "win/winresource.h"

namespace disc {

namespace {

bool IsTextStatic(DWORD style) {
  const DWORD kind = style & SS_TYPEMASK;
  return kind == SS_LEFT || kind == SS_CENTER || kind == SS_RIGHT;
}

// The hand cursor, made once for the process and never freed.
HCURSOR HandCursor() {
  static HCURSOR hand = LoadCursorW(nullptr, IDC_HAND);
  return hand;
}

}  // namespace

CStaticLink::CStaticLink(const char16_t* link, bool delete_on_destroy)
    : m_link(link ? link : u""), m_deleteOnDestroy(delete_on_destroy) {}

CStaticLink::~CStaticLink() {
  if (m_font) DeleteObject(m_font);
}

void CStaticLink::PostNcDestroy() {
  if (m_deleteOnDestroy) delete this;
}

BOOL CStaticLink::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  if (message != WM_CTLCOLORSTATIC || !IsTextStatic(GetStyle()))
    return CStatic::OnChildNotify(message, wParam, lParam, pResult);
  HDC dc = reinterpret_cast<HDC>(wParam);
  if (!m_font) {
    LOGFONTW lf = {};
    HFONT current = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
    if (!current) current = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    GetObjectW(current, sizeof lf, &lf);
    lf.lfUnderline = TRUE;
    m_font = CreateFontIndirectW(&lf);
  }
  SelectObject(dc, m_font);
  SetTextColor(dc, m_color);
  SetBkMode(dc, TRANSPARENT);
  if (pResult) *pResult = reinterpret_cast<LRESULT>(GetStockObject(HOLLOW_BRUSH));
  return TRUE;
}

void CStaticLink::OnClick() {
  // The string resource of the control's id when the module has one, else the link given at
  // construction, else the window text.
  CString link;
  char16_t text[1024] = {};
  if (LoadStringW(AfxGetResourceHandle(), static_cast<UINT>(GetDlgCtrlID()), text, 1024) > 0) {
    link = text;
  } else if (!m_link.IsEmpty()) {
    link = m_link;
  } else {
    ::GetWindowTextW(m_hWnd, text, 1024);
    link = text;
  }
  if (link.IsEmpty()) return;
  if (OpenDeviceLink(GetParent() ? GetParent()->m_hWnd : nullptr, plat::ToAnsi(link.GetString()))) {
    m_color = kVisitedLinkColour;
    Invalidate();
  }
}

LRESULT CStaticLink::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCHITTEST: return HTCLIENT;
    case WM_LBUTTONDOWN: OnClick(); return 0;
    case WM_SETCURSOR:
      if (HCURSOR hand = HandCursor()) {
        SetCursor(hand);
        return TRUE;
      }
      break;
    default: break;
  }
  return CStatic::WindowProc(message, wParam, lParam);
}

}  // namespace disc
