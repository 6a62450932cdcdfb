// Tree views as a person uses them, for tests: the items a tree holds and clicks on an item's
// label or expand button.
#pragma once

#include <string>
#include <vector>

#include "win/commctrl.h"
#include "win/winuser.h"

namespace plat::automation {

// Every item in display order (depth first), as the control holds it.
struct TreeItem {
  HTREEITEM item = nullptr;
  int level = 0;  // 0 for a top-level item
  std::u16string text;
  int image = 0, selected_image = 0;
  UINT state = 0;
  LPARAM data = 0;
  int children = 0;  // the item's cChildren (1: shows a button)
};
std::vector<TreeItem> TreeItems(HWND tree);
// A person clicking an item's label, its expand button, or double-clicking the label, at the
// place the control reports (TVM_GETITEMRECT); an item that is not shown is a failure.
void ClickTreeItem(HWND tree, HTREEITEM item);
void ClickTreeButton(HWND tree, HTREEITEM item);
void DoubleClickTreeItem(HWND tree, HTREEITEM item);

}  // namespace plat::automation
