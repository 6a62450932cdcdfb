// The find dialog's keyboard: Alt with a button's mnemonic letter presses that button, and Tab
// runs through the dialog and the page on show as one cycle. The dialog's modal loop offers
// every message to the thread's message filter, which FindContact installs for its call.
#include "finddialog.h"
#include "win/commctrl.h"
#include "win/hookapi.h"
#include "win/processthreadsapi.h"

namespace abmanager {

using namespace findui;

namespace {

thread_local FindState* t_find = nullptr;
thread_local HHOOK t_hook = nullptr;

// The letter after the first single "&" of a button's text, in upper case; 0 without one.
char16_t Mnemonic(HWND button) {
  char16_t text[128] = {};
  GetWindowTextW(button, text, 128);
  for (const char16_t* p = text; *p; ++p) {
    if (*p != u'&') continue;
    if (p[1] == u'&') {
      ++p;
      continue;
    }
    const char16_t c = p[1];
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
  }
  return 0;
}

// Presses the button of `owner` whose letter is `letter`; true when one has it (pressed only
// while it is enabled and shown).
bool PressMnemonic(HWND owner, std::initializer_list<int> ids, char16_t letter) {
  for (int id : ids) {
    HWND button = GetDlgItem(owner, id);
    if (!button || Mnemonic(button) != letter) continue;
    if (IsWindowEnabled(button) && IsWindowVisible(button))
      SendMessageW(owner, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
    return true;
  }
  return false;
}

bool Usable(HWND h) { return h && IsWindowVisible(h) && IsWindowEnabled(h); }

// The page's last control in the cycle: the e-mail edit or the enabled reading edit; on the
// condition page the last enabled of Add and Remove, else the line list.
HWND LastOfPage(const FindState& s, bool name_page) {
  if (name_page) {
    HWND reading = GetDlgItem(s.name_page, kReading);
    return Usable(reading) ? reading : GetDlgItem(s.name_page, kMail);
  }
  for (int id : {kRemoveLine, kAddLine})
    if (HWND b = GetDlgItem(s.condition_page, id); Usable(b)) return b;
  return GetDlgItem(s.condition_page, kLines);
}

bool TabKey(const FindState& s, HWND focus, bool back) {
  const bool name_page = IsWindowVisible(s.name_page) != FALSE;
  HWND page = name_page ? s.name_page : s.condition_page;
  HWND first = GetDlgItem(page, name_page ? kName : kField), last = LastOfPage(s, name_page);
  HWND tab = GetDlgItem(s.dialog, kTab), find = GetDlgItem(s.dialog, kFind);
  HWND to = nullptr;
  if (!back && focus == tab) to = first;
  else if (!back && focus == last) to = IsWindowEnabled(find) ? find : GetNextDlgTabItem(s.dialog, find, FALSE);
  else if (back && focus == find) to = last;
  else if (back && focus == first) to = tab;
  else if (IsChild(page, focus)) to = GetNextDlgTabItem(page, focus, back ? TRUE : FALSE);
  else return false;  // among the dialog's own controls: its usual order
  if (to) SetFocus(to);
  return true;
}

bool FindKey(const FindState& s, const MSG& m) {
  if (!s.dialog || (m.hwnd != s.dialog && !IsChild(s.dialog, m.hwnd))) return false;
  if (m.message == WM_SYSKEYDOWN && m.wParam >= '0' && m.wParam <= 'Z') {
    const auto letter = static_cast<char16_t>(m.wParam);
    if (PressMnemonic(s.dialog, {kFind, kStop, kNew, kAddToBook, kClose, kHelp, kSelect}, letter)) return true;
    return s.condition_page && IsWindowVisible(s.condition_page) &&
           PressMnemonic(s.condition_page, {kAddLine, kRemoveLine}, letter);
  }
  if (m.message == WM_KEYDOWN && m.wParam == VK_TAB && !(GetKeyState(VK_CONTROL) & 0x8000) &&
      !(GetKeyState(VK_MENU) & 0x8000))
    return TabKey(s, m.hwnd, (GetKeyState(VK_SHIFT) & 0x8000) != 0);
  return false;
}

LRESULT CALLBACK FindKeyFilter(int code, WPARAM wparam, LPARAM lparam) {
  const auto* m = reinterpret_cast<const MSG*>(lparam);
  if (code == MSGF_DIALOGBOX && t_find && m && FindKey(*t_find, *m)) return 1;
  return CallNextHookEx(t_hook, code, wparam, lparam);
}

}  // namespace

FindKeys::FindKeys(FindState& s) {
  t_find = &s;
  t_hook = SetWindowsHookExW(WH_MSGFILTER, FindKeyFilter, nullptr, GetCurrentThreadId());
}

FindKeys::~FindKeys() {
  if (t_hook) UnhookWindowsHookEx(t_hook);
  t_hook = nullptr;
  t_find = nullptr;
}

}  // namespace abmanager
