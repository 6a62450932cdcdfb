// The automation layer's tree views: the items a tree holds, and clicks on an item's label or
// expand button at the places the control itself reports (TVM_GETITEMRECT).
#include <string>

#include "automation_internal.h"
#include "winsys/automation_hooks.h"
#include "plat/testing/automation.h"
#include "plat/testing/tree_automation.h"
#include "win/commctrl.h"
#include "winsys/winsys.h"

namespace plat::automation {
namespace {

void Walk(HWND tree, HTREEITEM item, int level, std::vector<TreeItem>& out) {
  for (; item; item = reinterpret_cast<HTREEITEM>(
                   SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)))) {
    char16_t text[1024] = {};
    TVITEMW it{};
    it.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_STATE | TVIF_PARAM | TVIF_CHILDREN;
    it.hItem = item;
    it.stateMask = 0xFFFFFFFFu;
    it.pszText = text;
    it.cchTextMax = 1024;
    SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
    out.push_back({item, level, text, it.iImage, it.iSelectedImage, it.state, it.lParam, it.cChildren});
    Walk(tree,
         reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item))),
         level + 1, out);
  }
}

// The item's label rectangle; false, after a failure report, when it is not shown.
bool Label(HWND tree, HTREEITEM item, RECT* r) {
  *reinterpret_cast<HTREEITEM*>(r) = item;
  if (SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(r))) return true;
  ReportFailure("tree item not shown in tree " + std::to_string(GetDlgCtrlID(tree)));
  return false;
}

}  // namespace

std::vector<TreeItem> TreeItems(HWND tree) {
  std::vector<TreeItem> out;
  Walk(tree, reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0)), 0, out);
  return out;
}

void ClickTreeItem(HWND tree, HTREEITEM item) {
  RECT r;
  if (Label(tree, item, &r)) ClickAt(tree, POINT{r.left + 2, (r.top + r.bottom) / 2});
}

void ClickTreeButton(HWND tree, HTREEITEM item) {
  RECT r;
  if (!Label(tree, item, &r)) return;
  // The button stands one indent to the left of the label (an image between them when the
  // tree has an image list).
  const int indent = static_cast<int>(SendMessageW(tree, TVM_GETINDENT, 0, 0));
  const bool images = SendMessageW(tree, TVM_GETIMAGELIST, TVSIL_NORMAL, 0) != 0;
  const int x = r.left - (images ? 16 + 3 : 0) - indent / 2;
  ClickAt(tree, POINT{x, (r.top + r.bottom) / 2});
}

void DoubleClickTreeItem(HWND tree, HTREEITEM item) {
  RECT r;
  if (Label(tree, item, &r)) DoubleClickAt(tree, POINT{r.left + 2, (r.top + r.bottom) / 2});
}

}  // namespace plat::automation
