// Accelerator tables: a table of handles never reused, tables from resources, and the
// translation of key messages into commands.
#include <memory>
#include <mutex>
#include <unordered_map>

#include "menu_internal.h"
#include "plat/resources.h"
#include "win_internal.h"

namespace {

// Keeps accelerator tables in one process-wide map from handle to entries, guarded by a mutex.
// Building from an array and loading from a resource both end in Add, which issues the handle;
// copying and translating start with Entries, which copies the table out under the lock.
// Translation therefore works on its own copy with the lock released, so a WM_COMMAND handler may
// create or destroy tables, even the one in use, without deadlock.
struct Tables {
  std::mutex mu;
  std::unordered_map<UINT_PTR, std::vector<ACCEL>> tables;
  UINT_PTR next = 0x50000;
};
Tables& A() {
  static auto* t = new Tables;
  return *t;
}

HACCEL Add(std::vector<ACCEL> entries) {
  std::lock_guard<std::mutex> l(A().mu);
  const UINT_PTR k = A().next;
  // Destroying a table does not move this back, so a stale handle fails the lookup instead of
  // reaching a newer table: 0x50000, then 0x50004, and so on.
  A().next += 4;
  A().tables.emplace(k, std::move(entries));
  return reinterpret_cast<HACCEL>(k);
}

bool Entries(HACCEL h, std::vector<ACCEL>* out) {
  std::lock_guard<std::mutex> l(A().mu);
  auto it = A().tables.find(reinterpret_cast<UINT_PTR>(h));
  if (it == A().tables.end()) {
    SetLastError(ERROR_INVALID_ACCEL_HANDLE);
    return false;
  }
  *out = it->second;
  return true;
}

bool Down(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }

}  // namespace

HACCEL CreateAcceleratorTableW(LPACCEL paccel, int cAccel) {
  if (!paccel || cAccel <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::vector<ACCEL> e(paccel, paccel + cAccel);
  for (auto& a : e) a.fVirt &= FVIRTKEY | FNOINVERT | FSHIFT | FCONTROL | FALT;
  return Add(std::move(e));
}

HACCEL LoadAcceleratorsW(HINSTANCE hInstance, LPCWSTR lpTableName) {
  if (!lpTableName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto data = plat::FindModuleResource(hInstance, WORD{9}, plat::KeyFromArgument(lpTableName));
  if (!data) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  auto parsed = plat::ParseAcceleratorTable(*data);
  if (!parsed) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  std::vector<ACCEL> e;
  for (const auto& p : *parsed) e.push_back({p.virt, p.key, p.cmd});
  return Add(std::move(e));
}

BOOL DestroyAcceleratorTable(HACCEL hAccel) {
  std::lock_guard<std::mutex> l(A().mu);
  if (!A().tables.erase(reinterpret_cast<UINT_PTR>(hAccel))) {
    SetLastError(ERROR_INVALID_ACCEL_HANDLE);
    return FALSE;
  }
  return TRUE;
}

int CopyAcceleratorTableW(HACCEL hAccelSrc, LPACCEL lpAccelDst, int cAccelEntries) {
  std::vector<ACCEL> e;
  if (!Entries(hAccelSrc, &e)) return 0;
  // A null destination asks for the entry count.
  if (!lpAccelDst) return static_cast<int>(e.size());
  const int n = std::min(cAccelEntries, static_cast<int>(e.size()));
  for (int i = 0; i < n; ++i) lpAccelDst[i] = e[static_cast<std::size_t>(i)];
  // A negative cAccelEntries makes n negative: the loop copies nothing and 0 is returned.
  return n > 0 ? n : 0;
}

int TranslateAcceleratorW(HWND hWnd, HACCEL hAccTable, LPMSG lpMsg) {
  std::vector<ACCEL> e;
  if (!Entries(hAccTable, &e)) return 0;
  if (!lpMsg || !IsWindow(hWnd)) {
    SetLastError(lpMsg ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
    return 0;
  }
  const UINT m = lpMsg->message;
  const bool key = m == WM_KEYDOWN || m == WM_SYSKEYDOWN;
  const bool chr = m == WM_CHAR || m == WM_SYSCHAR;
  if (!key && !chr) return 0;
  const bool alt = m == WM_SYSKEYDOWN || m == WM_SYSCHAR || Down(VK_MENU);
  for (const ACCEL& a : e) {
    // Virtual-key entries match key-down messages and character entries match character messages,
    // so a key press that yields both cannot fire one entry twice.
    if (key != ((a.fVirt & FVIRTKEY) != 0)) continue;
    if (a.key != static_cast<WORD>(lpMsg->wParam)) continue;
    // Shift and Ctrl are not compared for character entries.
    if (key) {
      if (((a.fVirt & FSHIFT) != 0) != Down(VK_SHIFT)) continue;
      if (((a.fVirt & FCONTROL) != 0) != Down(VK_CONTROL)) continue;
    }
    if (((a.fVirt & FALT) != 0) != alt) continue;
    // A command whose item in the window's menu bar is grey is not given.
    HMENU bar = (GetWindowLongW(hWnd, GWL_STYLE) & static_cast<LONG>(WS_CHILD)) ? nullptr : GetMenu(hWnd);
    // Returning 1 marks the key as handled though no command is sent. A command that is not in the
    // bar (0xFFFFFFFF) is sent as usual.
    if (bar && GetMenuState(bar, a.cmd, MF_BYCOMMAND) != 0xFFFFFFFFu && !plat::menu::IsEnabled(bar, a.cmd)) return 1;
    // The 1 in the high word tells the receiver that the command came from an accelerator.
    SendMessageW(hWnd, WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
    return 1;
  }
  return 0;
}
