// Parts of the automation layer that live in files of their own (list views in
// automation_listview.cpp) and are reached from the general operations of automation.cpp.
#pragma once

#include <string>
#include <vector>

#include "win/winuser.h"

namespace plat::automation::internal {

bool IsListView(HWND h);
// A click (`twice`: a double click) on list view item `index` with `keys` held; a failure
// for an item that does not exist.
void ClickListItem(HWND list, int index, UINT keys, bool twice);
// The item whose label is `text` (without regard to case), or -1.
int FindListItem(HWND list, std::u16string_view text);
std::vector<std::u16string> ListLabels(HWND list);
std::vector<int> ListSelection(HWND list);
ULONG_PTR ListItemData(HWND list, int index);
// A mouse message of a person's pointer: while no window holds the capture, the window under
// the pointer first gets WM_SETCURSOR (hit code HTCLIENT, the message's number), as it would.
LRESULT SendMouse(HWND target, UINT msg, WPARAM wparam, LPARAM lparam);

// Expectations of pop-up menus (automation_menu.cpp): cleared when a session starts, the
// unused ones listed when it ends.
void ClearMenuExpectations();
std::vector<std::string> UnusedMenuExpectations();

}  // namespace plat::automation::internal
