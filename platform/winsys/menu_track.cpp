// A person using a menu: opening the pop-ups on the way to an item, choosing it, and the
// messages the owner window gets; TrackPopupMenu asks the automation session.
#include <functional>

#include "menu_internal.h"
#include "winsys/automation_hooks.h"
#include "winsys/winsys.h"

namespace plat::menu {
namespace {

// MF_* flags of an item for WM_MENUSELECT.
UINT SelectFlags(const ItemView& it) {
  UINT f = it.state & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE);
  if (it.sub) f |= MF_POPUP;
  if (it.type & MFT_SEPARATOR) f |= MF_SEPARATOR;
  return f | MF_MOUSESELECT;
}

// The position in `menu` of the item with `command`, or of the pop-up that holds it; -1.
int Step(HMENU menu, UINT command, bool* direct) {
  // The state test looks inside a pop-up at any depth, so the position returned is only the next
  // step on the way. RunChoice calls this again for each level.
  const auto items = Items(menu);
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].sub) {
      if (GetMenuState(items[i].sub, command, MF_BYCOMMAND) != 0xFFFFFFFFu) {
        *direct = false;
        return static_cast<int>(i);
      }
      // A pop-up's own id is never compared with `command`.
      continue;
    }
    if (items[i].id == command && !(items[i].type & MFT_SEPARATOR)) {
      *direct = true;
      return static_cast<int>(i);
    }
  }
  return -1;
}

}  // namespace

// TrackPopupMenu calls this before it asks for an answer, so the owner can fill or grey items in
// its handlers first.
void OpenPopup(HWND owner, HMENU popup, bool system) {
  SendMessageW(owner, WM_INITMENU, reinterpret_cast<WPARAM>(popup), 0);
  SendMessageW(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), MAKELPARAM(0, system ? TRUE : FALSE));
}

// Walks from `root` towards `command`, one level per round, and returns true only when an enabled
// item was reached. It posts no WM_COMMAND; that is left to the caller. With `quiet` the walk is
// the same but the owner hears nothing.
bool RunChoice(HWND owner, HMENU root, bool bar, UINT command, bool quiet, std::string* why) {
  auto send = [&](UINT msg, WPARAM wp, LPARAM lp) {
    if (!quiet) SendMessageW(owner, msg, wp, lp);
  };
  // For a pop-up root TrackPopupMenu has already sent the opening messages.
  if (bar) {
    send(WM_ENTERMENULOOP, FALSE, 0);
    send(WM_INITMENU, reinterpret_cast<WPARAM>(root), 0);
  }
  std::vector<HMENU> opened;
  HMENU at = root;
  bool chosen = false;
  // Command 0 means nothing was picked: only the closing messages go out and `why` stays empty.
  if (command) {
    for (int depth = 0; depth < 16; ++depth) {
      bool direct = false;
      const int pos = Step(at, command, &direct);
      if (pos < 0) {
        *why = "menu command " + std::to_string(command) + " is not in the menu";
        break;
      }
      const ItemView it = Items(at)[static_cast<std::size_t>(pos)];
      if (!direct) {
        // WM_MENUSELECT carries the position for a pop-up but the id for a command.
        send(WM_MENUSELECT, MAKEWPARAM(pos, SelectFlags(it)), reinterpret_cast<LPARAM>(at));
        send(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(it.sub), MAKELPARAM(pos, FALSE));
        opened.push_back(it.sub);
        // The next round reads the items afresh, after WM_INITMENUPOPUP, so changes made by the
        // owner's handler count.
        at = it.sub;
        continue;
      }
      send(WM_MENUSELECT, MAKEWPARAM(it.id, SelectFlags(it)), reinterpret_cast<LPARAM>(at));
      if (it.state & MFS_GRAYED) {
        *why = "menu command " + std::to_string(command) + " is grey";
        break;
      }
      chosen = true;
      break;
    }
  }
  // Innermost pop-up first, the reverse of opening. This also runs after a failed walk, so each
  // opened pop-up gets its closing message.
  for (auto it = opened.rbegin(); it != opened.rend(); ++it) send(WM_UNINITMENUPOPUP, reinterpret_cast<WPARAM>(*it), 0);
  // Flags 0xFFFF with no menu tell the owner that the menu has closed.
  send(WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
  send(WM_EXITMENULOOP, bar ? FALSE : TRUE, 0);
  return chosen;
}

}  // namespace plat::menu

BOOL TrackPopupMenu(HMENU hMenu, UINT uFlags, int x, int y, int, HWND hWnd, const RECT*) {
  if (!IsMenu(hMenu)) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  if (!IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  const bool quiet = (uFlags & TPM_NONOTIFY) != 0;
  if (!quiet) {
    SendMessageW(hWnd, WM_ENTERMENULOOP, TRUE, 0);
    plat::menu::OpenPopup(hWnd, hMenu, false);
  }
  const UINT command = plat::automation::AnswerPopupMenu(hWnd, hMenu, POINT{x, y});
  std::string why;
  const bool chosen = plat::menu::RunChoice(hWnd, hMenu, false, command, quiet, &why);
  // A dismissed menu (command 0) is not a failure.
  if (command && !chosen) plat::automation::ReportFailure(why);
  if (!chosen) return (uFlags & TPM_RETURNCMD) ? 0 : FALSE;
  if (uFlags & TPM_RETURNCMD) return static_cast<BOOL>(command);
  // Posted, not sent, so the owner handles the command from its message loop after the menu loop
  // has ended.
  PostMessageW(hWnd, WM_COMMAND, MAKEWPARAM(command, 0), 0);
  return TRUE;
}
