// CMenu, the menu items' command-enabling requests, and the modal loop's filter that runs the
// PreTranslateMessage chain.
#include <memory>
#include <unordered_map>

#include "afx/afxwin.h"
#include "winsys/winsys.h"

namespace {

// Wraps menu handles in CMenu objects, runs the enabling pass over a menu's items and links the
// modal loop to AfxPreTranslateMessage. A CMenu that took its handle through Attach destroys it in
// its destructor. One made by FromHandle only borrows the handle and sits in a per-thread map
// until DeleteTempMap or DestroyMenu drops it. AfxUpdateMenuCommands gets such an object for a
// pop-up and sends its command items to the target through CCmdUI::DoUpdate. t_temps stays null
// until Temps first runs on the thread, so DestroyMenu can tell that there is no map to search.
thread_local std::unordered_map<HMENU, std::unique_ptr<CMenu>>* t_temps = nullptr;

std::unordered_map<HMENU, std::unique_ptr<CMenu>>& Temps() {
  // Per thread, freed with the thread.
  thread_local std::unordered_map<HMENU, std::unique_ptr<CMenu>> temps;
  t_temps = &temps;
  return temps;
}

// A modal dialog's loop offers its messages to the objects' PreTranslateMessage, innermost
// window first, as the class library's own message loop does.
bool ModalFilter(MSG* msg) { return AfxPreTranslateMessage(msg) != FALSE; }

}  // namespace

// Called when the class library's window class is registered (the window system's start).
void AfxInstallModalFilter_() { plat::SetModalMessageFilter(&ModalFilter); }

CMenu::~CMenu() {
  if (!temporary_) DestroyMenu();
}

// Repeated calls on one thread give the same object for a handle while it stays in the map. The
// map owns the object, so a caller must not delete the pointer or keep it past DeleteTempMap.
CMenu* CMenu::FromHandle(HMENU hMenu) {
  if (!hMenu) return nullptr;
  auto& t = Temps();
  auto it = t.find(hMenu);
  if (it != t.end()) return it->second.get();
  auto m = std::make_unique<CMenu>();
  m->m_hMenu = hMenu;
  // Without this mark, clearing the map would run DestroyMenu on a handle that the object merely
  // borrows.
  m->temporary_ = true;
  // Taken before the move, after which m is empty.
  CMenu* p = m.get();
  t.emplace(hMenu, std::move(m));
  return p;
}

void CMenu::DeleteTempMap() { Temps().clear(); }

BOOL CMenu::Attach(HMENU hMenu) {
  // A second handle is refused, since overwriting m_hMenu would lose the first one.
  if (m_hMenu || !::IsMenu(hMenu)) return FALSE;
  m_hMenu = hMenu;
  return TRUE;
}

HMENU CMenu::Detach() {
  HMENU h = m_hMenu;
  m_hMenu = nullptr;
  return h;
}

BOOL CMenu::CreateMenu() { return Attach(::CreateMenu()); }
BOOL CMenu::CreatePopupMenu() { return Attach(::CreatePopupMenu()); }
BOOL CMenu::LoadMenu(UINT nIDResource) { return LoadMenu(MAKEINTRESOURCEW(nIDResource)); }
BOOL CMenu::LoadMenu(const char16_t* lpszResourceName) {
  // Tested before loading, because Attach would refuse the new menu and nothing would then hold
  // its handle.
  if (m_hMenu) return FALSE;
  return Attach(::LoadMenuW(AfxGetResourceHandle(), lpszResourceName));
}

BOOL CMenu::DestroyMenu() {
  if (!m_hMenu) return FALSE;
  // The handle is copied out first: if this object is itself the temporary one, the erase below
  // deletes it, so no member may be touched afterwards.
  HMENU h = Detach();
  if (t_temps) t_temps->erase(h);  // a temporary object of the handle would outlive it
  return ::DestroyMenu(h);
}

BOOL CMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, const char16_t* lpszNewItem) {
  return ::AppendMenuW(m_hMenu, nFlags, nIDNewItem, lpszNewItem);
}
BOOL CMenu::InsertMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem, const char16_t* lpszNewItem) {
  return ::InsertMenuW(m_hMenu, nPosition, nFlags, nIDNewItem, lpszNewItem);
}
BOOL CMenu::ModifyMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem, const char16_t* lpszNewItem) {
  return ::ModifyMenuW(m_hMenu, nPosition, nFlags, nIDNewItem, lpszNewItem);
}

int CMenu::GetMenuString(UINT nIDItem, CString& rString, UINT nFlags) const {
  // The first call, with no buffer, only asks for the length. The buffer gets one unit more for
  // the terminator, and the final resize cuts it to what was really copied.
  const int n = ::GetMenuStringW(m_hMenu, nIDItem, nullptr, 0, nFlags);
  std::u16string buf(static_cast<std::size_t>(n > 0 ? n : 0) + 1, u'\0');
  const int got = ::GetMenuStringW(m_hMenu, nIDItem, buf.data(), n + 1, nFlags);
  buf.resize(static_cast<std::size_t>(got > 0 ? got : 0));
  rString = CString(std::move(buf));
  return got;
}

BOOL CMenu::TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd, LPCRECT lpRect) {
  return ::TrackPopupMenu(m_hMenu, nFlags, x, y, 0, pWnd ? pWnd->m_hWnd : nullptr, lpRect);
}

CMenu* CWnd::GetMenu() const { return CMenu::FromHandle(::GetMenu(m_hWnd)); }
BOOL CWnd::SetMenu(CMenu* pMenu) { return ::SetMenu(m_hWnd, pMenu ? pMenu->m_hMenu : nullptr); }
CMenu* CWnd::GetSystemMenu(BOOL bRevert) const { return CMenu::FromHandle(::GetSystemMenu(m_hWnd, bRevert)); }

void CCmdUI::SetRadio(BOOL bOn) {
  if (!m_pMenu) {
    SetCheck(bOn ? 1 : 0);
    return;
  }
  // The current type and state are read first and only the radio and check bits are changed, so
  // the item's other flags survive the write back.
  MENUITEMINFOW mii{};
  mii.cbSize = sizeof mii;
  mii.fMask = MIIM_FTYPE | MIIM_STATE;
  if (!::GetMenuItemInfoW(m_pMenu->m_hMenu, m_nIndex, TRUE, &mii)) return;
  mii.fType = bOn ? (mii.fType | MFT_RADIOCHECK) : (mii.fType & ~MFT_RADIOCHECK);
  mii.fState = bOn ? (mii.fState | MFS_CHECKED) : (mii.fState & ~MFS_CHECKED);
  ::SetMenuItemInfoW(m_pMenu->m_hMenu, m_nIndex, TRUE, &mii);
}

// The request travels as a CN_UPDATE_COMMAND_UI message with this object as its extra data. The
// result is that of OnCmdMsg, or FALSE for a null target or a zero id.
BOOL CCmdUI::DoUpdate(CCmdTarget* target) {
  if (!target || m_nID == 0) return FALSE;
  return target->OnCmdMsg(m_nID, CN_UPDATE_COMMAND_UI, this, nullptr);
}

void AfxUpdateMenuCommands(CCmdTarget* target, HMENU popup) {
  CMenu* menu = CMenu::FromHandle(popup);
  if (!menu) return;
  const int count = menu->GetMenuItemCount();
  // The item count is read again on each pass because a handler may remove items while the loop
  // runs; m_nIndexMax keeps the count from the start.
  for (int i = 0; i < count && i < menu->GetMenuItemCount(); ++i) {
    const UINT id = menu->GetMenuItemID(i);
    if (id == 0 || id == 0xFFFFFFFFu) continue;  // separators and pop-ups
    CCmdUI ui;
    ui.m_nID = id;
    ui.m_pMenu = menu;
    ui.m_nIndex = static_cast<UINT>(i);
    ui.m_nIndexMax = static_cast<UINT>(count);
    ui.DoUpdate(target);
  }
}
