// The window system's menus as its other parts see them (menu.cpp, menu_track.cpp).
#pragma once

#include <string>
#include <vector>

#include "win/winuser.h"

namespace plat::menu {

inline constexpr int kMenuBarHeight = 20;  // one row of the menu bar, as AdjustWindowRectEx counts it

struct ItemView {
  UINT type = 0;
  UINT state = 0;
  UINT id = 0;
  HMENU sub = nullptr;
  std::u16string text;
};
// The items of a menu (none for a bad handle).
std::vector<ItemView> Items(HMENU menu);
// Whether the item with command `id` exists and is not grey.
bool IsEnabled(HMENU menu, UINT id);
// A window went: its menu bar and its system menu are destroyed.
void ForgetWindow(HWND window, HMENU bar);
// Whether the close box and Alt+F4 may close the window: it has a system menu whose Close is
// not grey.
bool CloseAllowed(HWND window);

// A person choosing `command` (0: closing the menu unchosen) from `root`, the window's menu
// bar (`bar`) or a pop-up being tracked: WM_ENTERMENULOOP, WM_INITMENU, WM_INITMENUPOPUP for
// each pop-up opened on the way, WM_MENUSELECT for the item and for the closing,
// WM_EXITMENULOOP (none of them with `quiet`). False with `*why` when the command is not in
// the menu or is grey; the command is then not chosen.
bool RunChoice(HWND owner, HMENU root, bool bar, UINT command, bool quiet, std::string* why);
// Sends WM_INITMENU and WM_INITMENUPOPUP for a pop-up about to be shown.
void OpenPopup(HWND owner, HMENU popup, bool system);

}  // namespace plat::menu
