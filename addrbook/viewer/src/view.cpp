// The main window's View and File commands: Exit, the toolbar and status-bar switches with the
// layout they put back (the splitter's stored offset applied again), the four view modes and
// the sort commands.
#include <string>

#include "resource.h"
#include "splitter.h"
#include "win/fileapi.h"
#include "window.h"

namespace abviewer {

void CAddressViewerDlg::OnExit() { CloseViewer(); }

// Takes the places of tree and list in client coordinates. OnInitDialog calls it before the
// splitter offset is applied, so both rectangles are free of the offset and LayOutControls can
// start from them.
void CAddressViewerDlg::RememberLayout() {
  auto in_client = [&](int id) {
    RECT r{};
    ::GetWindowRect(::GetDlgItem(m_hWnd, id), &r);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&r), 2);
    return r;
  };
  tree_rect_ = in_client(IDC_BOOK_TREE);
  list_rect_ = in_client(IDC_CONTACT_LIST);
}

void CAddressViewerDlg::OnViewToolbar() {
  toolbar_shown_ = !toolbar_shown_;
  toolbar_.ShowWindow(toolbar_shown_ ? SW_SHOW : SW_HIDE);
  ::ShowWindow(::GetDlgItem(m_hWnd, IDC_TOP_LINE), toolbar_shown_ ? SW_SHOW : SW_HIDE);
  LayOutControls();
}

void CAddressViewerDlg::OnViewStatusBar() {
  status_shown_ = !status_shown_;
  if (status_.m_hWnd) ::ShowWindow(status_.m_hWnd, status_shown_ ? SW_SHOW : SW_HIDE);
  LayOutControls();
}

// Puts the controls back at their remembered places with a new top and bottom, then has the
// splitter offset applied. With the toolbar hidden the top is 12; with the status bar hidden and a
// client area 500 high the bottom is 498.
void CAddressViewerDlg::LayOutControls() {
  constexpr int kRaisedTop = 12;
  RECT client{};
  ::GetClientRect(m_hWnd, &client);
  const int top = toolbar_shown_ ? tree_rect_.top : kRaisedTop;
  const int bottom = status_shown_ ? tree_rect_.bottom : client.bottom - 2;
  for (const auto& [id, r] : {std::pair{IDC_BOOK_TREE, tree_rect_}, std::pair{IDC_CONTACT_LIST, list_rect_}})
    ::MoveWindow(::GetDlgItem(m_hWnd, id), r.left, top, r.right - r.left, bottom - top, TRUE);
  if (splitter_.m_hWnd) {
    RECT bar{};
    ::GetWindowRect(splitter_.m_hWnd, &bar);
    const int width = bar.right - bar.left;
    ::MoveWindow(splitter_.m_hWnd, tree_rect_.right, top, width, bottom - top, TRUE);
  }
  ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  RestoreSplitterOffset();
}

// Expects tree, list and bar at their places without an offset, as LayOutControls leaves them:
// RelayoutBySplitter adds to the current edges, so a second call on its own would move them twice.
// For a tree 300 wide the limits are 150 to the left and 100 to the right, the same range in which
// a stored offset is accepted.
void CAddressViewerDlg::RestoreSplitterOffset() {
  if (!splitter_.m_hWnd) return;
  RECT tree{}, bar{};
  ::GetWindowRect(::GetDlgItem(m_hWnd, IDC_BOOK_TREE), &tree);
  const int w = tree.right - tree.left;
  const int offset = StoredSplitOffset(w);
  ::GetWindowRect(splitter_.m_hWnd, &bar);
  ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&bar), 2);
  if (::GetWindowLongW(m_hWnd, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) std::swap(bar.left, bar.right);
  splitter_.PlaceAt(bar, offset);
  RelayoutBySplitter(offset);
  splitter_.SetLimits(w / 2, w / 3, -1, offset);
}

void CAddressViewerDlg::OnViewMode(UINT id) {
  UpdateData(TRUE);
  HWND list = ::GetDlgItem(m_hWnd, IDC_CONTACT_LIST);
  switch (id) {
    case 32785:
      small_icon_view_ = skip_reload_ = false;
      if (large_images_) SendMessageW(list, LVM_SETIMAGELIST, LVSIL_NORMAL, reinterpret_cast<LPARAM>(large_images_));
      break;
    case 32786: small_icon_view_ = true; break;
    default: small_icon_view_ = skip_reload_ = false; break;
  }
  ApplyListView(id);
  // Small icons with skip_reload_ set need just the new style. Otherwise the caret node is
  // selected again, which fills the list anew while redrawing is off.
  if (id == 32786 && skip_reload_) return;
  // The list again from the tree's node, drawn once.
  SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  HWND tree = ::GetDlgItem(m_hWnd, IDC_BOOK_TREE);
  HTREEITEM caret = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
  if (caret) Reselect(caret);
  SendMessageW(list, WM_SETREDRAW, TRUE, 0);
  ::InvalidateRect(list, nullptr, TRUE);
}

void CAddressViewerDlg::ApplyListView(UINT id) {
  HWND list = ::GetDlgItem(m_hWnd, IDC_CONTACT_LIST);
  const DWORD view = id == 32785   ? LVS_ICON | LVS_AUTOARRANGE
                     : id == 32786 ? LVS_SMALLICON | LVS_AUTOARRANGE
                     : id == 32787 ? LVS_LIST
                                   : LVS_REPORT;
  // The view is a field of several bits, not a flag, and LVS_ICON is 0. The old type must
  // therefore be cleared before the new one is set, or the two would mix.
  const LONG style = ::GetWindowLongW(list, GWL_STYLE);
  ::SetWindowLongW(list, GWL_STYLE,
                   static_cast<LONG>((static_cast<DWORD>(style) & ~(LVS_TYPEMASK | LVS_AUTOARRANGE)) | view));
  // The tiled picture of the system folder behind transparent black text.
  char16_t folder[260] = {};
  ::GetSystemDirectoryW(folder, 260);
  std::u16string picture = std::u16string(folder) + u"\\blue_whi.bmp";
  LVBKIMAGEW bk{};
  bk.ulFlags = LVBKIF_SOURCE_URL | LVBKIF_STYLE_TILE;
  // The structure holds just a pointer into `picture`, which has to live until the message has
  // returned.
  bk.pszImage = picture.data();
  SendMessageW(list, LVM_SETBKIMAGEW, 0, reinterpret_cast<LPARAM>(&bk));
  SendMessageW(list, LVM_SETTEXTBKCOLOR, 0, static_cast<LPARAM>(CLR_NONE));
  SendMessageW(list, LVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(RGB(0, 0, 0)));
}

// Changes either the column or the direction and leaves the other as it was. bGroupListSort is
// raised for this one sort when the caret is on a groups folder and lowered afterwards, because
// the comparison in SortRows reads the shared state and later sorts must not inherit it.
void CAddressViewerDlg::OnSortCommand(UINT id) {
  SortState& sort = ViewerSort();
  sort.bGroupListSort = Caret().groups_folder ? 1 : 0;
  switch (id) {
    case 32789: sort.nSortField = 0; break;
    case 32830: sort.nSortField = 3; break;
    case 32790: sort.nSortField = 1; break;
    case 32791: sort.nSortField = 2; break;
    case 32792: sort.bSortAscending = 1; break;
    case 32793: sort.bSortAscending = 0; break;
    default: break;
  }
  SortRows();
  sort.bGroupListSort = 0;
}

}  // namespace abviewer
