// CWnd's tips for its children: one tool tip control per window that enabled them, holding
// one tool at a time, the child the pointer is on.
#include <mutex>
#include <unordered_map>

#include "afx/afxwin.h"
#include "afxtips_internal.h"
#include "controls/tipmessages.h"
#include "win/commctrl.h"

namespace {

struct WindowTips {
  HWND tips = nullptr;
  bool active = true;
  bool has_tool = false;
  UINT_PTR tool_id = 0;  // the tool held now (its window is the owner)
};

std::mutex g_mu;
std::unordered_map<HWND, WindowTips>& Table() {
  static auto* t = new std::unordered_map<HWND, WindowTips>;
  return *t;
}

bool Lookup(HWND h, WindowTips* out) {
  std::lock_guard l(g_mu);
  auto it = Table().find(h);
  if (it == Table().end()) return false;
  *out = it->second;
  return true;
}

void Store(HWND h, const WindowTips& t) {
  std::lock_guard l(g_mu);
  Table()[h] = t;
}

// A wheel's point is on the screen, not in the window: it is left to the control's own relays.
bool IsTipMouseMessage(UINT m) { return m != WM_MOUSEWHEEL && plat::ctl::IsTipMouseMessage(m); }

bool IsGroupBox(HWND h) {
  WCHAR cls[16];
  const int n = ::GetClassNameW(h, cls, 16);
  return n == 6 && std::u16string_view(cls, 6) == u"Button" &&
         (::GetWindowLongW(h, GWL_STYLE) & BS_TYPEMASK) == BS_GROUPBOX;
}

bool HasOwnTips(HWND h) {
  WCHAR cls[32];
  const int n = ::GetClassNameW(h, cls, 32);
  return n > 0 && std::u16string_view(cls, static_cast<std::size_t>(n)) == TOOLBARCLASSNAMEW &&
         ::SendMessageW(h, TB_GETTOOLTIPS, 0, 0) != 0;
}

}  // namespace

BOOL CWnd::EnableToolTips(BOOL bEnable) {
  if (!m_hWnd) return FALSE;
  WindowTips t;
  const bool known = Lookup(m_hWnd, &t);
  if (!bEnable) {
    if (known) {
      t.active = false;
      Store(m_hWnd, t);
      ::SendMessageW(t.tips, TTM_ACTIVATE, FALSE, 0);
    }
    return TRUE;
  }
  if (!known || !::IsWindow(t.tips)) {
    // Owned by the window, so it goes with it.
    t = WindowTips{};
    t.tips = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0, m_hWnd,
                               nullptr, nullptr, nullptr);
    if (!t.tips) return FALSE;
  }
  t.active = true;
  Store(m_hWnd, t);
  ::SendMessageW(t.tips, TTM_ACTIVATE, TRUE, 0);
  return TRUE;
}

INT_PTR CWnd::OnToolHitTest(CPoint point, TTTOOLINFOW* pTI) const {
  if (!m_hWnd) return -1;
  // The first visible child in z-order whose rectangle holds the point; a group box frames
  // others and is passed over.
  for (HWND c = ::GetWindow(m_hWnd, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
    if (!::IsWindowVisible(c) || IsGroupBox(c)) continue;
    RECT r;
    ::GetWindowRect(c, &r);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&r), 2);
    if (!::PtInRect(&r, point)) continue;
    const int id = ::GetDlgCtrlID(c);
    if (id == 0 || id == 0xFFFF || id == -1 || HasOwnTips(c)) return -1;
    if (pTI) {
      pTI->hwnd = m_hWnd;
      pTI->uId = reinterpret_cast<UINT_PTR>(c);
      pTI->uFlags |= TTF_IDISHWND;
      pTI->lpszText = LPSTR_TEXTCALLBACKW;
    }
    return id;
  }
  return -1;
}

void CWnd::FilterToolTipMessage(MSG* pMsg) {
  WindowTips t;
  if (!m_hWnd || !pMsg || !IsTipMouseMessage(pMsg->message) || !Lookup(m_hWnd, &t) || !t.active || !::IsWindow(t.tips))
    return;
  if (pMsg->hwnd != m_hWnd && !::IsChild(m_hWnd, pMsg->hwnd)) return;
  POINT screen{GET_X_LPARAM(pMsg->lParam), GET_Y_LPARAM(pMsg->lParam)};
  ::ClientToScreen(pMsg->hwnd, &screen);
  POINT client = screen;
  ::ScreenToClient(m_hWnd, &client);
  TTTOOLINFOW ti{};
  ti.cbSize = sizeof ti;
  const INT_PTR hit = OnToolHitTest(CPoint(client), &ti);
  const bool same = hit != -1 && t.has_tool && ti.hwnd == m_hWnd && ti.uId == t.tool_id;
  if (!same && t.has_tool) {
    TTTOOLINFOW old{};
    old.cbSize = sizeof old;
    old.hwnd = m_hWnd;
    old.uId = t.tool_id;
    ::SendMessageW(t.tips, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&old));
    t.has_tool = false;
  }
  if (!same && hit != -1 && ti.hwnd == m_hWnd) {
    if (!(ti.uFlags & TTF_IDISHWND)) ::GetClientRect(m_hWnd, &ti.rect);
    if (::SendMessageW(t.tips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti))) {
      t.has_tool = true;
      t.tool_id = ti.uId;
    }
  }
  Store(m_hWnd, t);
  // The message as the tool's window would get it, so the control finds the tool.
  HWND target = t.has_tool && (ti.uFlags & TTF_IDISHWND) ? reinterpret_cast<HWND>(ti.uId) : m_hWnd;
  POINT at = screen;
  ::ScreenToClient(target, &at);
  MSG relay = *pMsg;
  relay.hwnd = target;
  relay.lParam = MAKELPARAM(at.x, at.y);
  relay.pt = screen;
  ::SendMessageW(t.tips, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relay));
}

void AfxRelayToolTipMessage(MSG* pMsg) {
  if (!pMsg || !IsTipMouseMessage(pMsg->message)) return;
  {
    std::lock_guard l(g_mu);
    if (Table().empty()) return;
  }
  for (HWND h = pMsg->hwnd; h; h = ::GetParent(h)) {
    WindowTips t;
    if (Lookup(h, &t))
      if (CWnd* w = CWnd::FromHandlePermanent(h)) w->FilterToolTipMessage(pMsg);
    if (!(::GetWindowLongW(h, GWL_STYLE) & WS_CHILD)) break;
  }
}

void AfxToolTipsWindowGone(HWND hWnd) {
  HWND tips = nullptr;
  {
    std::lock_guard l(g_mu);
    auto it = Table().find(hWnd);
    if (it == Table().end()) return;
    tips = it->second.tips;
    Table().erase(it);
  }
  if (::IsWindow(tips)) ::DestroyWindow(tips);
}
