// The automation layer's menus: reading a menu, choosing from a menu bar or a system menu,
// the close box, and the scripts that answer pop-up menus.
#include <deque>
#include <mutex>

#include "automation_internal.h"
#include "menu_internal.h"
#include "plat/unicode.h"
#include "winsys/automation_hooks.h"
#include "winsys/winsys.h"

namespace plat::automation {
namespace {

// One scripted answer: `script` is used when it is set, otherwise `command` is the answer, with 0
// for a menu left without a choice.
struct PopupExpectation {
  std::function<UINT(HMENU)> script;
  UINT command = 0;
};

std::mutex g_mu;
// The queue is allocated once and never freed, so it stays usable while static objects are being
// destroyed. Callers hold g_mu.
std::deque<PopupExpectation>& Expected() {
  static auto* q = new std::deque<PopupExpectation>;
  return *q;
}

std::vector<MenuItem> Read(HMENU menu, int depth) {
  std::vector<MenuItem> out;
  // Levels 0 to 16 are read and deeper ones come back empty, which ends the recursion for a menu
  // that contains itself.
  if (depth > 16) return out;
  for (const auto& v : menu::Items(menu)) {
    MenuItem m;
    // An item that opens a submenu issues no command, so its id is given as 0.
    m.id = v.sub ? 0 : v.id;
    m.text = v.text;
    m.separator = (v.type & MFT_SEPARATOR) != 0;
    m.popup = v.sub != nullptr;
    m.enabled = !(v.state & MFS_GRAYED);
    m.checked = (v.state & MFS_CHECKED) != 0;
    m.is_default = (v.state & MFS_DEFAULT) != 0;
    if (v.sub) m.items = Read(v.sub, depth + 1);
    out.push_back(std::move(m));
  }
  return out;
}

std::u16string FirstText(HMENU menu) {
  for (const auto& v : menu::Items(menu))
    if (!v.text.empty()) return v.text;
  return u"";
}

}  // namespace

namespace internal {
void ClearMenuExpectations() {
  std::lock_guard<std::mutex> l(g_mu);
  Expected().clear();
}
// Gives one line for each answer left over and empties the queue, so a second call returns
// nothing.
std::vector<std::string> UnusedMenuExpectations() {
  std::lock_guard<std::mutex> l(g_mu);
  std::vector<std::string> left;
  for (std::size_t i = 0; i < Expected().size(); ++i) left.push_back("a pop-up menu was expected but never shown");
  Expected().clear();
  return left;
}
}  // namespace internal

// Expectations are used up in the order they were added, one for each menu shown. Outside a
// session the answer is 0 and the queue is untouched.
UINT AnswerPopupMenu(HWND, HMENU menu, POINT) {
  if (!SessionActive()) return 0;
  PopupExpectation e;
  {
    // The lock ends with this block, before the script runs: a script may call ExpectPopupMenu,
    // which takes the same non-recursive mutex and would otherwise deadlock.
    std::lock_guard<std::mutex> l(g_mu);
    if (Expected().empty()) {
      e.command = 0xFFFFFFFFu;
    } else {
      e = std::move(Expected().front());
      Expected().pop_front();
    }
  }
  if (e.command == 0xFFFFFFFFu) {
    ReportFailure("unexpected pop-up menu (first item \"" + ToUtf8(FirstText(menu)) + "\")");
    return 0;
  }
  return e.script ? e.script(menu) : e.command;
}

void Session::ExpectPopupMenu(std::function<UINT(HMENU menu)> script) {
  std::lock_guard<std::mutex> l(g_mu);
  Expected().push_back({std::move(script), 0});
}

// 0xFFFFFFFF cannot serve as a command here, because AnswerPopupMenu uses that value to mark an
// empty queue.
void Session::ExpectPopupMenu(UINT command) {
  std::lock_guard<std::mutex> l(g_mu);
  Expected().push_back({nullptr, command});
}

std::vector<MenuItem> ReadMenu(HMENU menu) { return Read(menu, 0); }

void Pump() {
  // The limit of 10000 rounds lets the call return even when handlers keep posting new messages.
  for (int i = 0; i < 10000 && PumpOne(0); ++i) {
  }
}

void ChooseMenuCommand(HWND window, UINT id) {
  HMENU bar = IsWindow(window) ? GetMenu(window) : nullptr;
  // A child window has no menu bar; its menu slot holds the control id, so a non-null GetMenu
  // result is not enough.
  if (!bar || (GetWindowLongW(window, GWL_STYLE) & static_cast<LONG>(WS_CHILD))) {
    ReportFailure("window has no menu bar to choose command " + std::to_string(id) + " from");
    return;
  }
  std::string why;
  if (!menu::RunChoice(window, bar, true, id, false, &why)) {
    ReportFailure(why);
    return;
  }
  // The command is posted, not sent, so it reaches the window through the message queue. For an
  // own window the queue is then pumped here.
  PostMessageW(window, WM_COMMAND, MAKEWPARAM(id, 0), 0);
  if (IsOwnWindow(window)) Pump();
}

void ChooseSystemMenuCommand(HWND window, UINT id) {
  // FALSE fetches the window's current system menu; TRUE would reset it to the default and lose
  // the program's changes.
  HMENU sys = IsWindow(window) ? GetSystemMenu(window, FALSE) : nullptr;
  if (!sys) {
    ReportFailure("window has no system menu");
    return;
  }
  SendMessageW(window, WM_ENTERMENULOOP, FALSE, 0);
  menu::OpenPopup(window, sys, true);
  std::string why;
  const bool chosen = menu::RunChoice(window, sys, false, id, false, &why);
  if (!chosen) {
    ReportFailure(why);
    return;
  }
  PostMessageW(window, WM_SYSCOMMAND, id, 0);
  if (IsOwnWindow(window)) Pump();
}

void ClickCloseBox(HWND window) {
  if (!IsWindow(window)) return;
  const DWORD style = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
  // WS_CAPTION is made of two bits, so the whole mask is compared: a window with only WS_BORDER
  // has no caption.
  if ((style & WS_CAPTION) != WS_CAPTION || !(style & WS_SYSMENU)) {
    ReportFailure("window has no close box");
    return;
  }
  RECT r;
  GetWindowRect(window, &r);
  // Non-client messages carry screen coordinates. The point is 10 pixels in from the window's top
  // right corner, and HTCLOSE in wparam names the part that was hit.
  const LPARAM at = MAKELPARAM(r.right - 10, r.top + 10);
  SendMessageW(window, WM_NCLBUTTONDOWN, HTCLOSE, at);
  SendMessageW(window, WM_NCLBUTTONUP, HTCLOSE, at);
}

}  // namespace plat::automation
