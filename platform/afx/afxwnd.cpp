// CCmdTarget message maps, CWnd with its handle maps, subclassing, dispatch and reflection.
#include <memory>
#include <mutex>
#include <unordered_map>

#include "afx/afxwin.h"
#include "afx/classes.h"
#include "afxtips_internal.h"
#include "win/commctrl.h"
#include "winsys/winsys.h"

// ---- message maps --------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
  // The entry's null pfn ends the inner loop of DispatchMapEntry, and the null base getter ends
  // its walk from map to map, so this table is the root of the chain.
  static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr}};
  static const AFX_MSGMAP map = {nullptr, &entries[0]};
  return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

// Searches the object's own map first and then each base map in turn. The first entry whose
// message, code and id range fit decides the outcome. If its handler declines, neither later
// entries nor base maps are tried, so within a map a narrow entry must stand before a wider one
// that covers the same id.
bool CCmdTarget::DispatchMapEntry(UINT nMessage, UINT nCode, UINT nID, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e && e->pfn; ++e) {
      // Both ends of the id range belong to it: an entry from 100 to 105 takes 100 and 105 but not
      // 106. Message and code must match exactly.
      if (e->nMessage != nMessage || e->nCode != nCode || nID < e->nID || nID > e->nLastID) continue;
      if (e->pfn(this, wParam, lParam, pResult)) return true;
      return false;  // an _EX handler declined: the message goes on unhandled
    }
  }
  return false;
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo) {
  LRESULT r = 0;
  // An update request carries its object in lParam and leaves wParam 0; an ordinary command
  // carries the packed id and code in wParam instead. In both cases the handler's result r is
  // dropped, and the caller learns only whether an entry took the command.
  if (nCode == CN_UPDATE_COMMAND_UI)
    return DispatchMapEntry(WM_COMMAND, static_cast<UINT>(nCode), nID, 0, reinterpret_cast<LPARAM>(pExtra), &r);
  return DispatchMapEntry(WM_COMMAND, static_cast<UINT>(nCode), nID, MAKEWPARAM(nID, nCode), 0, &r);
}

void CCmdUI::Enable(BOOL bOn) {
  // Set before a target is looked for, so the change is recorded even when there is neither a menu
  // nor a window to act on.
  m_bEnableChanged = TRUE;
  if (m_pMenu) ::EnableMenuItem(m_pMenu->m_hMenu, m_nIndex, MF_BYPOSITION | (bOn ? MF_ENABLED : MF_GRAYED));
  else if (m_pOther) m_pOther->EnableWindow(bOn);
}
// A menu item knows only checked and unchecked, so any non-zero value checks it. A window receives
// the number itself, so 2 arrives as 2, the indeterminate state of a three-state button.
void CCmdUI::SetCheck(int nCheck) {
  if (m_pMenu) ::CheckMenuItem(m_pMenu->m_hMenu, m_nIndex, MF_BYPOSITION | (nCheck ? MF_CHECKED : MF_UNCHECKED));
  else if (m_pOther) m_pOther->SendMessage(BM_SETCHECK, static_cast<WPARAM>(nCheck));
}
void CCmdUI::SetText(const char16_t* lpszText) {
  if (m_pMenu) {
    MENUITEMINFOW mii{};
    mii.cbSize = sizeof mii;
    mii.fMask = MIIM_STRING;
    // The cast is needed because the structure serves reading and writing alike; setting an item
    // only reads the text. With MIIM_STRING alone in the mask, the item's id, state and submenu
    // stay as they are.
    mii.dwTypeData = const_cast<LPWSTR>(lpszText);
    ::SetMenuItemInfoW(m_pMenu->m_hMenu, m_nIndex, TRUE, &mii);
  } else if (m_pOther) {
    m_pOther->SetWindowText(lpszText);
  }
}

// ---- handle maps ---------------------------------------------------------------------------

namespace {

// The mutex and the map below are never deleted, so the destructor of a static CWnd that runs at
// exit can still lock and search them.
std::mutex& MapMutex() {
  static auto* m = new std::mutex;
  return *m;
}
// Holds at most one object per window, shared by all threads and used only under MapMutex. The
// pointers are not owned: an object must leave the map before it dies, which Detach sees to.
std::unordered_map<HWND, CWnd*>& Permanent() {
  static auto* m = new std::unordered_map<HWND, CWnd*>;
  return *m;
}

// Owns the wrappers FromHandle makes for windows without a permanent object. There is one map per
// thread, so it needs no lock, and a wrapper must not be handed to another thread.
struct TempMap {
  std::unordered_map<HWND, std::unique_ptr<CWnd>> wnds;
};
TempMap& Temps() {
  thread_local TempMap t;
  return t;
}

// One message being handled. Each lives on the stack of its AfxCallWndProc call and points to the
// message it interrupted, so nested sends form a chain with the innermost at t_current.
struct CurrentMessage {
  MSG msg{};
  const CurrentMessage* outer = nullptr;
};
thread_local const CurrentMessage* t_current = nullptr;

}  // namespace

IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

CWnd* CWnd::FromHandlePermanent(HWND hWnd) {
  if (!hWnd) return nullptr;
  // The lock covers the lookup only. It does not keep the returned object alive once this method
  // returns.
  std::lock_guard lock(MapMutex());
  auto it = Permanent().find(hWnd);
  return it == Permanent().end() ? nullptr : it->second;
}

// Gives the permanent object if there is one, otherwise this thread's wrapper, made on demand, so
// the result is null only for a null handle. Don't keep the pointer: a wrapper dies in
// DeleteTempMap, or in the cleanup below once its window is gone.
CWnd* CWnd::FromHandle(HWND hWnd) {
  if (!hWnd) return nullptr;
  if (CWnd* p = FromHandlePermanent(hWnd)) return p;
  TempMap& t = Temps();
  auto it = t.wnds.find(hWnd);
  if (it != t.wnds.end()) return it->second.get();
  // The limit only triggers the cleanup. If all 256 windows still exist, nothing is erased and the
  // map grows past it.
  if (t.wnds.size() >= 256) {
    // Drop the wrappers of windows that are gone (a handle may come back for a new window).
    for (auto i = t.wnds.begin(); i != t.wnds.end();) i = ::IsWindow(i->first) ? std::next(i) : t.wnds.erase(i);
  }
  auto w = std::make_unique<CWnd>();
  w->m_hWnd = hWnd;
  CWnd* p = w.get();
  t.wnds.emplace(hWnd, std::move(w));
  return p;
}

void CWnd::DeleteTempMap() {
  TempMap& t = Temps();
  // With the handle cleared, the wrapper's destructor returns at its first line and leaves the
  // window alone.
  for (auto& [h, w] : t.wnds) w->m_hWnd = nullptr;  // temporaries own no window
  t.wnds.clear();
}

CWnd::~CWnd() {
  if (!m_hWnd) return;
  HWND h = m_hWnd;
  const bool destroy = created_by_object_;
  if (FromHandlePermanent(h) == this) {
    // The old procedure goes back only while AfxWndProc is still the current one. If other code
    // has hooked the window since, writing here would cut that hook out of the chain.
    if (m_pfnSuper && reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(h, GWLP_WNDPROC)) == &AfxWndProc)
      ::SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    Detach();
  }
  m_hWnd = nullptr;
  // Comes after the object has left the map, so the messages sent during destruction no longer
  // reach an object whose derived parts are already gone.
  if (destroy && ::IsWindow(h)) ::DestroyWindow(h);
}

// Refuses a null or dead handle, an object that already has a window, and a window that already
// has an object. m_hWnd is set only after the insertion succeeds, so a refusal leaves the object
// unchanged.
BOOL CWnd::Attach(HWND hWndNew) {
  if (!hWndNew || m_hWnd || !::IsWindow(hWndNew)) return FALSE;
  std::lock_guard lock(MapMutex());
  if (!Permanent().emplace(hWndNew, this).second) return FALSE;  // one object per window
  m_hWnd = hWndNew;
  return TRUE;
}

// Parts object and window without destroying the window or touching its procedure. The entry is
// erased only if it names this object, so a temporary wrapper cannot remove the permanent one.
HWND CWnd::Detach() {
  HWND h = m_hWnd;
  if (h) {
    std::lock_guard lock(MapMutex());
    auto it = Permanent().find(h);
    if (it != Permanent().end() && it->second == this) Permanent().erase(it);
  }
  m_hWnd = nullptr;
  return h;
}

// Attaches before changing the procedure, because AfxWndProc finds its object through the map.
// PreSubclassWindow therefore runs with m_hWnd set while messages still go to the old procedure.
BOOL CWnd::SubclassWindow(HWND hWnd) {
  if (!Attach(hWnd)) return FALSE;
  PreSubclassWindow();
  auto old =
      reinterpret_cast<WNDPROC>(::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
  if (!old) {
    Detach();
    return FALSE;
  }
  // If the window already ran AfxWndProc, keeping that as the super procedure would make
  // DefWindowProc call back into it without end.
  if (old != &AfxWndProc) m_pfnSuper = old;
  return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent) {
  if (!pParent || !pParent->m_hWnd) return FALSE;
  HWND h = ::GetDlgItem(pParent->m_hWnd, static_cast<int>(nID));
  return h ? SubclassWindow(h) : FALSE;
}

HWND CWnd::UnsubclassWindow() {
  if (!m_hWnd) return nullptr;
  if (m_pfnSuper) ::SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
  m_pfnSuper = nullptr;
  return Detach();
}

namespace {
// The object whose window CreateEx is making on this thread; it takes the window at the
// window's first message.
thread_local CWnd* t_wnd_init = nullptr;

// Procedure of the "AfxWnd" class until an object takes the window. The first message attaches the
// waiting object, switches the window to AfxWndProc and is then dispatched to the object, so not
// even that message is lost.
LRESULT InitWndProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (CWnd* p = t_wnd_init) {
    // Cleared before dispatch: a handler of this first message may create further windows, and
    // those must not be claimed for the same object.
    t_wnd_init = nullptr;
    if (p->Attach(h)) {
      ::SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc));
      // The procedure being replaced is this function, which would be no use as a super procedure,
      // so unhandled messages go straight to the system default.
      p->m_pfnSuper = &DefWindowProcW;
      return AfxCallWndProc(p, h, m, w, l);
    }
  }
  return DefWindowProcW(h, m, w, l);
}

}  // namespace

void AfxInstallModalFilter_();

void plat::afx::RegisterWindowClass() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &InitWndProc;
  wc.lpszClassName = u"AfxWnd";
  plat::RegisterSystemClass(wc);
  AfxInstallModalFilter_();  // modal loops run the objects' PreTranslateMessage from now on
}

BOOL CWnd::Create(const char16_t* lpszClassName, const char16_t* lpszWindowName, DWORD dwStyle, const RECT& rect,
                  CWnd* pParentWnd, UINT nID, void*) {
  return CreateEx(0, lpszClassName, lpszWindowName, dwStyle | WS_CHILD, rect, pParentWnd, nID, nullptr);
}

// PreCreateWindow may change any field of cs or refuse the creation, so everything after it reads
// cs and not the parameters. A class name still null then selects the library's own class; any
// other name is created first and subclassed afterwards.
BOOL CWnd::CreateEx(DWORD dwExStyle, const char16_t* lpszClassName, const char16_t* lpszWindowName, DWORD dwStyle,
                    const RECT& rect, CWnd* pParentWnd, UINT nID, LPVOID lpParam) {
  if (m_hWnd) return FALSE;
  CREATESTRUCTW cs{};
  cs.dwExStyle = dwExStyle;
  cs.lpszClass = lpszClassName;
  cs.lpszName = lpszWindowName;
  cs.style = static_cast<LONG>(dwStyle);
  cs.x = rect.left;
  cs.y = rect.top;
  // The rectangle gives edges, but creation wants a size: {10, 20, 110, 70} becomes a window of
  // 100 by 50 at (10, 20).
  cs.cx = rect.right - rect.left;
  cs.cy = rect.bottom - rect.top;
  cs.hwndParent = pParentWnd ? pParentWnd->m_hWnd : nullptr;
  // For a child window the menu field carries the control id.
  cs.hMenu = reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID));
  cs.hInstance = AfxGetInstanceHandle();
  cs.lpCreateParams = lpParam;
  if (!PreCreateWindow(cs)) return FALSE;
  const char16_t* cls = cs.lpszClass;
  if (!cls) {
    // The class library's own window class: the object sees every message from the first.
    cls = u"AfxWnd";
    CWnd* prev = t_wnd_init;
    t_wnd_init = this;
    HWND h = ::CreateWindowExW(cs.dwExStyle, cls, cs.lpszName, static_cast<DWORD>(cs.style), cs.x, cs.y, cs.cx, cs.cy,
                               cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
    // Needed when creation fails before any message arrives: InitWndProc has then not cleared the
    // pointer, and the thread's next window would attach to this object.
    t_wnd_init = prev;
    if (!h) {
      if (m_hWnd) Detach();
      return FALSE;
    }
    created_by_object_ = true;
    return m_hWnd == h;
  }
  // A registered class (a control): the object takes the window over once it exists.
  HWND h = ::CreateWindowExW(cs.dwExStyle, cls, cs.lpszName, static_cast<DWORD>(cs.style), cs.x, cs.y, cs.cx, cs.cy,
                             cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
  if (!h) return FALSE;
  // The creation messages have already gone to the control's own procedure, so on this path the
  // object never sees WM_NCCREATE or WM_CREATE.
  if (!SubclassWindow(h)) {
    ::DestroyWindow(h);
    return FALSE;
  }
  created_by_object_ = true;
  return TRUE;
}

// The handle is not cleared here; that happens in AfxNcDestroyed_ when WM_NCDESTROY arrives.
// PostNcDestroy may have deleted the object by the time the call returns, so no member may be used
// after it.
BOOL CWnd::DestroyWindow() {
  if (!m_hWnd) return FALSE;
  return ::DestroyWindow(m_hWnd);
}

// ---- dispatch ------------------------------------------------------------------------------

const MSG* AfxGetCurrentMessage() { return t_current ? &t_current->msg : nullptr; }

LRESULT AfxCallWndProc(CWnd* pWnd, HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam) {
  CurrentMessage cur;
  cur.msg.hwnd = hWnd;
  cur.msg.message = nMsg;
  cur.msg.wParam = wParam;
  cur.msg.lParam = lParam;
  cur.outer = t_current;
  t_current = &cur;
  LRESULT r = pWnd->WindowProc(nMsg, wParam, lParam);
  t_current = cur.outer;
  // WM_NCDESTROY is a window's last message, so the cleanup waits until WindowProc has handled it.
  // pWnd is read again here, so a handler must not delete the object; PostNcDestroy is the place
  // for that. A handler that detached the window makes the comparison fail and skips the cleanup.
  if (nMsg == WM_NCDESTROY && pWnd->m_hWnd == hWnd) {
    AfxToolTipsWindowGone(hWnd);
    pWnd->AfxNcDestroyed_();
  }
  return r;
}

LRESULT AfxWndProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam) {
  CWnd* p = CWnd::FromHandlePermanent(hWnd);
  if (!p) return DefWindowProcW(hWnd, nMsg, wParam, lParam);
  return AfxCallWndProc(p, hWnd, nMsg, wParam, lParam);
}

// Returns the object to its windowless state, so that it can create or attach again and its
// destructor finds nothing to destroy.
void CWnd::AfxNcDestroyed_() {
  m_pfnSuper = nullptr;
  created_by_object_ = false;
  Detach();
  PostNcDestroy();  // may delete this
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT r = 0;
  if (!OnWndMsg(message, wParam, lParam, &r)) r = DefWindowProc(message, wParam, lParam);
  return r;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (m_pfnSuper) return ::CallWindowProcW(m_pfnSuper, m_hWnd, message, wParam, lParam);
  return ::DefWindowProcW(m_hWnd, message, wParam, lParam);
}

// Passes on the message now being handled with its original parameters, even if the handler has
// changed its own copies. Outside any dispatch it does nothing and returns 0.
LRESULT CWnd::Default() {
  const MSG* m = AfxGetCurrentMessage();
  if (!m) return 0;
  return DefWindowProc(m->message, m->wParam, m->lParam);
}

namespace {

bool IsCtlColor(UINT m) { return m >= WM_CTLCOLORMSGBOX && m <= WM_CTLCOLORSTATIC; }

// The child window a notification of the parent comes from, for reflection.
HWND NotifyingChild(HWND parent, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_DRAWITEM: {
      auto* d = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
      // For a menu item hwndItem holds a menu handle, not a window, so it must not be used as a
      // child.
      return d && d->CtlType != ODT_MENU ? d->hwndItem : nullptr;
    }
    case WM_MEASUREITEM: {
      auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
      // This structure carries no window handle, so the control is looked up by its id.
      return m && m->CtlType != ODT_MENU ? ::GetDlgItem(parent, static_cast<int>(m->CtlID)) : nullptr;
    }
    case WM_COMPAREITEM: {
      auto* c = reinterpret_cast<COMPAREITEMSTRUCT*>(lParam);
      return c ? c->hwndItem : nullptr;
    }
    case WM_DELETEITEM: {
      auto* d = reinterpret_cast<DELETEITEMSTRUCT*>(lParam);
      return d ? d->hwndItem : nullptr;
    }
    case WM_HSCROLL:
    // lParam is null when the window's own scroll bar moved, so only scroll bar controls are
    // reflected.
    case WM_VSCROLL: return reinterpret_cast<HWND>(lParam);
    default: return IsCtlColor(message) ? reinterpret_cast<HWND>(lParam) : nullptr;
  }
}

// The control's object, when it is a child (not the window itself) with a permanent object.
CWnd* ChildObject(HWND self, HWND child) {
  // Only direct children count, and a control known merely through a temporary wrapper gets no
  // reflection, because the lookup is in the permanent map.
  if (!child || child == self || ::GetParent(child) != self) return nullptr;
  return CWnd::FromHandlePermanent(child);
}

thread_local HWND t_lockout = nullptr;

}  // namespace

// Used by CDialog::UpdateData: notifications to `hwnd` are ignored while it is set.
HWND AfxSetLockoutWindow_(HWND hwnd) {
  // The caller gets the previous value and must set it again afterwards, so that nested uses work.
  HWND prev = t_lockout;
  t_lockout = hwnd;
  return prev;
}

// Commands and notifications take their own routes and never reach the general lookup at the end.
// FALSE makes WindowProc fall back on DefWindowProc, and *pResult is written only when TRUE is
// returned.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  LRESULT r = 0;
  if (message == WM_COMMAND) {
    if (!OnCommand(wParam, lParam)) return FALSE;
    *pResult = 1;
    return TRUE;
  }
  if (message == WM_NOTIFY) {
    auto* n = reinterpret_cast<NMHDR*>(lParam);
    if (!n) return FALSE;
    if (!OnNotify(wParam, lParam, &r)) return FALSE;
    *pResult = r;
    return TRUE;
  }
  const bool ctlcolor = IsCtlColor(message);
  // The child gets the first chance at its own notification; the parent's map is searched only if
  // the child does not take it.
  if (ctlcolor || message == WM_DRAWITEM || message == WM_MEASUREITEM || message == WM_COMPAREITEM ||
      message == WM_DELETEITEM || message == WM_HSCROLL || message == WM_VSCROLL) {
    if (CWnd* child = ChildObject(m_hWnd, NotifyingChild(m_hWnd, message, wParam, lParam))) {
      if (child->OnChildNotify(message, wParam, lParam, &r)) {
        *pResult = r;
        return TRUE;
      }
    }
  }
  // The colour messages all share the one map entry AFX_WM_CTLCOLOR, so r carries the kind into
  // the handler: 0 for WM_CTLCOLORMSGBOX, 6 for WM_CTLCOLORSTATIC. The handler then overwrites it
  // with its result.
  r = ctlcolor ? static_cast<LRESULT>(message - WM_CTLCOLORMSGBOX) : 0;
  if (DispatchMapEntry(ctlcolor ? AFX_WM_CTLCOLOR : message, 0, 0, wParam, lParam, &r)) {
    *pResult = r;
    return TRUE;
  }
  return FALSE;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  HWND ctl = reinterpret_cast<HWND>(lParam);
  int code = HIWORD(wParam);
  if (ctl) {
    if (CWnd* child = ChildObject(m_hWnd, ctl)) {
      LRESULT r = 0;
      if (child->OnChildNotify(WM_COMMAND, wParam, lParam, &r)) return TRUE;
    }
    // Stands after the reflection, so the control still sees its own notification during the
    // lockout and only this window's handlers are skipped.
    if (t_lockout && t_lockout == m_hWnd) return TRUE;  // during UpdateData: ignored
  } else {
    // An accelerator arrives with 1 in the high word and a menu with 0; using one code lets a
    // single map entry serve both.
    code = CN_COMMAND;  // menus and accelerators
  }
  return OnCmdMsg(id, code, nullptr, nullptr);
}

// Needs a non-null lParam, which OnWndMsg checks before calling.
BOOL CWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  auto* n = reinterpret_cast<NMHDR*>(lParam);
  if (CWnd* child = ChildObject(m_hWnd, n->hwndFrom)) {
    if (child->OnChildNotify(WM_NOTIFY, wParam, lParam, pResult)) return TRUE;
  }
  if (t_lockout && t_lockout == m_hWnd) return TRUE;
  if (DispatchMapEntry(WM_NOTIFY, n->code, static_cast<UINT>(n->idFrom), wParam, lParam, pResult)) return TRUE;
  // A tool tip's text request (idFrom the tool's id) reaches an entry made for id 0, whatever
  // the tool.
  const bool tip_text = n->code == TTN_NEEDTEXTA || n->code == TTN_NEEDTEXTW;
  // The exact id was tried first, so an entry for one particular tool wins over the general one.
  // With idFrom 0 a second search would only repeat the first.
  return tip_text && n->idFrom != 0 && DispatchMapEntry(WM_NOTIFY, n->code, 0, wParam, lParam, pResult);
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  return ReflectChildNotify(message, wParam, lParam, pResult);
}

// Runs on the control's object, not the parent's. The message is shifted by WM_REFLECT_BASE, which
// keeps it apart from the same message sent to the control as a parent, and id 0 is used because
// the control is handling its own notification.
BOOL CWnd::ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  LRESULT r = 0;
  bool taken = false;
  if (message == WM_COMMAND) {
    taken = DispatchMapEntry(WM_REFLECT_BASE + WM_COMMAND, HIWORD(wParam), 0, wParam, lParam, &r);
  } else if (message == WM_NOTIFY) {
    auto* n = reinterpret_cast<NMHDR*>(lParam);
    taken = n && DispatchMapEntry(WM_REFLECT_BASE + WM_NOTIFY, n->code, 0, wParam, lParam, &r);
  } else if (IsCtlColor(message)) {
    r = static_cast<LRESULT>(message - WM_CTLCOLORMSGBOX);
    taken = DispatchMapEntry(WM_REFLECT_BASE + AFX_WM_CTLCOLOR, 0, 0, wParam, lParam, &r);
  } else {
    taken = DispatchMapEntry(WM_REFLECT_BASE + message, 0, 0, wParam, lParam, &r);
  }
  // An untaken notification leaves the caller's result alone, since the parent's handlers are
  // tried next.
  if (taken && pResult) *pResult = r;
  return taken;
}

// Each child gets the message before its own descendants do. A deep walk makes temporary wrappers
// for windows without an object.
void CWnd::SendMessageToDescendants(UINT message, WPARAM wParam, LPARAM lParam, BOOL bDeep) {
  for (HWND c = ::GetWindow(m_hWnd, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
    ::SendMessageW(c, message, wParam, lParam);
    if (bDeep) FromHandle(c)->SendMessageToDescendants(message, wParam, lParam, TRUE);
  }
}

BOOL AfxPreTranslateMessage(MSG* pMsg) {
  AfxRelayToolTipMessage(pMsg);
  for (HWND h = pMsg ? pMsg->hwnd : nullptr; h; h = ::GetParent(h)) {
    if (CWnd* w = CWnd::FromHandlePermanent(h))
      if (w->PreTranslateMessage(pMsg)) return TRUE;
    // The first window without WS_CHILD has had its turn by now. Stopping here matters because
    // GetParent of a popup gives its owner, which must not filter the popup's messages.
    if (!(::GetWindowLongW(h, GWL_STYLE) & WS_CHILD)) break;
  }
  return FALSE;
}

// ---- member wrappers -----------------------------------------------------------------------

void CWnd::GetWindowText(CString& rString) const {
  const int n = ::GetWindowTextLengthW(m_hWnd);
  // One extra place for the terminator, which the resize removes again: a text of 5 characters
  // uses a buffer of 6 and ends as 5. The length asked for beforehand may be too large, so the
  // count actually copied decides.
  std::u16string buf(static_cast<std::size_t>(n) + 1, u'\0');
  const int got = ::GetWindowTextW(m_hWnd, buf.data(), n + 1);
  buf.resize(static_cast<std::size_t>(got > 0 ? got : 0));
  rString = CString(std::move(buf));
}

// A missing control and an empty one look the same to the caller: empty text and 0.
int CWnd::GetDlgItemText(int nID, CString& rString) const {
  HWND h = ::GetDlgItem(m_hWnd, nID);
  if (!h) {
    rString.Empty();
    return 0;
  }
  FromHandle(h)->GetWindowText(rString);
  return rString.GetLength();
}

int CWnd::GetCheckedRadioButton(int nIDFirstButton, int nIDLastButton) const {
  for (int id = nIDFirstButton; id <= nIDLastButton; ++id)
    if (::IsDlgButtonChecked(m_hWnd, id) == BST_CHECKED) return id;
  return 0;
}

BOOL CWnd::ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags) {
  const DWORD old = GetStyle();
  // Removal comes first, so a bit named in both arguments ends up set: with old 5, remove 1 and
  // add 2, the result is 6. When nothing changes, the method returns FALSE and skips the
  // SetWindowPos call too.
  const DWORD neu = (old & ~dwRemove) | dwAdd;
  if (old == neu) return FALSE;
  ::SetWindowLongW(m_hWnd, GWL_STYLE, static_cast<LONG>(neu));
  if (nFlags)
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | nFlags);
  return TRUE;
}

BOOL CWnd::ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags) {
  const DWORD old = GetExStyle();
  const DWORD neu = (old & ~dwRemove) | dwAdd;
  if (old == neu) return FALSE;
  ::SetWindowLongW(m_hWnd, GWL_EXSTYLE, static_cast<LONG>(neu));
  if (nFlags)
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | nFlags);
  return TRUE;
}

void CWnd::ClientToScreen(LPRECT r) const {
  // Treats the rectangle as two points, left/top and right/bottom, and converts each corner in
  // place.
  auto* p = reinterpret_cast<POINT*>(r);
  ::ClientToScreen(m_hWnd, &p[0]);
  ::ClientToScreen(m_hWnd, &p[1]);
}

void CWnd::ScreenToClient(LPRECT r) const {
  auto* p = reinterpret_cast<POINT*>(r);
  ::ScreenToClient(m_hWnd, &p[0]);
  ::ScreenToClient(m_hWnd, &p[1]);
}

BOOL CWnd::SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags) {
  // The class library's wndTop, wndBottom... objects are the HWND_* values themselves.
  return ::SetWindowPos(m_hWnd, pWndInsertAfter ? pWndInsertAfter->m_hWnd : HWND_TOP, x, y, cx, cy, nFlags);
}

void CWnd::CenterWindow(CWnd* pAlternateOwner) {
  RECT me{}, area{0, 0, plat::kScreenWidth, plat::kScreenHeight};
  ::GetWindowRect(m_hWnd, &me);
  HWND owner = pAlternateOwner ? pAlternateOwner->m_hWnd : ::GetWindow(m_hWnd, GW_OWNER);
  // A child is centred on its parent even if another owner was passed in. A window without any
  // owner is centred on the screen.
  if (GetStyle() & WS_CHILD) owner = ::GetParent(m_hWnd);
  if (owner) ::GetWindowRect(owner, &area);
  // In an area 800 wide starting at 0, a window 300 wide goes to 250. One wider than the area
  // overhangs equally: 300 in 200 gives -50.
  int x = area.left + ((area.right - area.left) - (me.right - me.left)) / 2;
  int y = area.top + ((area.bottom - area.top) - (me.bottom - me.top)) / 2;
  if (GetStyle() & WS_CHILD) {
    // The position so far is in screen coordinates, but a child is placed relative to its parent's
    // client area.
    POINT p{x, y};
    ::ScreenToClient(::GetParent(m_hWnd), &p);
    x = p.x;
    y = p.y;
  }
  ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int CWnd::MessageBox(const char16_t* lpszText, const char16_t* lpszCaption, UINT nType) {
  return ::MessageBoxW(m_hWnd, lpszText, lpszCaption ? lpszCaption : AfxGetAppName(), nType);
}

int AfxMessageBox(const char16_t* lpszText, UINT nType, UINT) {
  // The box belongs to the thread's active window, or failing that to the main window, or to none
  // if there is neither.
  HWND owner = ::GetActiveWindow();
  if (!owner) {
    if (CWnd* main = AfxGetMainWnd()) owner = main->m_hWnd;
  }
  return ::MessageBoxW(owner, lpszText, AfxGetAppName(), nType);
}

int AfxMessageBox(UINT nIDPrompt, UINT nType, UINT nIDHelp) {
  CString s;
  s.LoadString(nIDPrompt);
  // A help id of -1 stands for the prompt's own id.
  return AfxMessageBox(s.GetString(), nType, nIDHelp == UINT(-1) ? nIDPrompt : nIDHelp);
}
