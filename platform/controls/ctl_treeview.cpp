// The tree view: items under items, each row indented by its depth, with a button for an item
// that has (or says it has) children, its image and its text. The selection (the caret item)
// asks and tells the parent whether code or a person moves it; expanding asks and tells the
// parent when a person does it and the first time code does (TVIS_EXPANDEDONCE). Item handles
// are ids from one process-wide counter, looked up in the tree's own table, so a deleted or
// another tree's handle is refused. Only the vertical scroll bar is kept; labels past the
// right edge are cut.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "ctl_internal.h"
#include "plat/unicode.h"
#include "win/commctrl.h"
#include "controls/classes.h"

namespace {

using plat::ctl::StyleOf;

// The item table owns the nodes; `parent` and `kids` are plain pointers into it. The text, image
// and children fields can each hold a "callback" value, which means that the parent window is
// asked when the value is needed.
struct Node {
  ULONG_PTR id = 0;
  Node* parent = nullptr;
  std::vector<Node*> kids;
  std::u16string text;
  bool text_callback = false;
  int image = 0;
  int selected_image = 0;
  int children = 0;  // TVITEM's cChildren: 0, 1 or I_CHILDRENCALLBACK
  LPARAM param = 0;
  UINT state = 0;
};

// One per window, in slot 0. `caret` and `drop` go together with the TVIS_SELECTED and
// TVIS_DROPHILITED bits of the items they point to, so pointer and bit change together, and
// DeleteOne clears the pointers before it frees the item.
struct TreeState {
  std::unordered_map<ULONG_PTR, std::unique_ptr<Node>> items;
  // Its id stays 0 and its `parent` null. Code here recognises a top-level item by
  // `n->parent->parent` being null, and DeleteKids takes id 0 for the root.
  Node root;  // holds the top-level items; never handed out
  Node* caret = nullptr;
  Node* drop = nullptr;
  int top = 0;  // the first row shown
  HIMAGELIST normal = nullptr;
  HIMAGELIST states = nullptr;
  int indent = 19;
  int item_height = 0;  // 0: from the font and the images
  COLORREF bk = CLR_NONE;
  COLORREF ink = CLR_NONE;
  // A press that may become a drag.
  bool ldown = false;
  bool rdown = false;
  bool dragging = false;
  // An id, not a pointer: the item may be deleted between the press and the move or release that
  // follows.
  ULONG_PTR down_item = 0;
  POINT down_at{0, 0};
  // The label edit that runs: its edit box and the item.
  HWND edit = nullptr;
  // Cleared together with `edit`, by EndEdit or by DeleteOne when the item itself goes.
  ULONG_PTR edit_item = 0;
};

// Counting up for the whole process means a new item does not take over a deleted item's handle.
// The code relies on this: it keeps an id across a call to the parent and looks it up afterwards.
std::atomic<ULONG_PTR> g_next_id{0x1000};

constexpr int kButton = 9;    // the "+"/"-" box
constexpr int kLabelPad = 2;  // room either side of a label's text

TreeState* St(HWND h) { return reinterpret_cast<TreeState*>(plat::ctl::Slot(h, 0)); }

HTREEITEM Handle(const Node* n) { return n ? reinterpret_cast<HTREEITEM>(n->id) : nullptr; }

// The handle is used as a key and not followed as a pointer, so a stale one gives null. Code that
// calls the parent window should come back through here before it uses a Node again, since the
// parent may delete items while it answers.
Node* Find(HWND h, HTREEITEM item) {
  TreeState* st = St(h);
  if (!st || !item) return nullptr;
  auto it = st->items.find(reinterpret_cast<ULONG_PTR>(item));
  return it == st->items.end() ? nullptr : it->second.get();
}
Node* FindId(HWND h, ULONG_PTR id) { return Find(h, reinterpret_cast<HTREEITEM>(id)); }

// 0 for a top-level item: the hidden root is not counted.
int Depth(const Node* n) {
  int d = 0;
  for (const Node* p = n->parent; p && p->parent; p = p->parent) ++d;
  return d;
}

// An item counts as inside itself, so MoveCaretFrom also acts when the caret is the very item that
// goes.
bool Inside(const Node* n, const Node* ancestor) {
  for (const Node* p = n; p; p = p->parent)
    if (p == ancestor) return true;
  return false;
}

// Depth first, with an item's open children right after it, which is the order of the rows on
// screen. Children under a folded item are left out, whatever their own state.
void Visible(const Node& from, std::vector<Node*>* out) {
  for (Node* k : from.kids) {
    out->push_back(k);
    if (k->state & TVIS_EXPANDED) Visible(*k, out);
  }
}
// Built anew on each call, with no cache to keep in step. The pointers hold only until an item is
// deleted.
std::vector<Node*> Rows(HWND h) {
  std::vector<Node*> rows;
  Visible(St(h)->root, &rows);
  return rows;
}
// -1 when the item lies under a folded ancestor; callers use that to tell a hidden item from a
// shown one.
int RowOf(HWND h, const Node* n) {
  const std::vector<Node*> rows = Rows(h);
  const auto it = std::find(rows.begin(), rows.end(), n);
  return it == rows.end() ? -1 : static_cast<int>(it - rows.begin());
}

// --- Notifications ----------------------------------------------------------------------------

void Describe(const Node* n, TVITEMW* it) {
  *it = TVITEMW{};
  // A null item leaves the structure zeroed, which is how a notification says there is no old or
  // no new item.
  if (!n) return;
  // The text is left out of the mask: a parent that wants it has to ask with TVM_GETITEMW.
  it->mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN;
  it->hItem = Handle(n);
  it->state = n->state;
  it->stateMask = 0xFFFFu;
  it->iImage = n->image;
  it->iSelectedImage = n->selected_image;
  it->cChildren = n->children;
  it->lParam = n->param;
}

LRESULT NotifyTree(HWND h, UINT code, UINT action, const Node* old_item, const Node* new_item, POINT at = {0, 0}) {
  NMTREEVIEWW n{};
  n.action = action;
  Describe(old_item, &n.itemOld);
  Describe(new_item, &n.itemNew);
  n.ptDrag = at;
  return plat::NotifyParent(h, code, &n.hdr);
}

LRESULT Notify(HWND h, UINT code) {
  NMHDR n{};
  return plat::NotifyParent(h, code, &n);
}

// The parent's answer for what an item leaves to it (TVN_GETDISPINFO).
void AskParent(HWND h, const Node* n, UINT mask, TVITEMW* it) {
  NMTVDISPINFOW d{};
  d.item = *it;
  d.item.mask = mask;
  d.item.hItem = Handle(n);
  d.item.lParam = n->param;
  d.item.state = n->state;
  plat::NotifyParent(h, TVN_GETDISPINFOW, &d.hdr);
  // Only what was asked for is copied back. `pszText` may come back changed, as the parent can
  // fill the buffer it was given or point to a string of its own.
  if (mask & TVIF_TEXT) it->pszText = d.item.pszText;
  if (mask & TVIF_IMAGE) it->iImage = d.item.iImage;
  if (mask & TVIF_SELECTEDIMAGE) it->iSelectedImage = d.item.iSelectedImage;
  if (mask & TVIF_CHILDREN) it->cChildren = d.item.cChildren;
}

// For a callback text the parent gets a buffer of 260 and at most 259 characters of its answer are
// kept. The result is a copy, empty when the item was deleted during the question.
std::u16string TextOf(HWND h, const Node* n) {
  if (!n->text_callback) return n->text;
  WCHAR buf[260] = {};
  TVITEMW it{};
  it.pszText = buf;
  it.cchTextMax = 260;
  const ULONG_PTR id = n->id;
  AskParent(h, n, TVIF_TEXT, &it);
  if (!FindId(h, id) || !it.pszText) return {};
  std::u16string_view v = plat::U16View(it.pszText);
  return std::u16string(v.substr(0, 259));
}

int ImageOf(HWND h, const Node* n, bool selected) {
  const int i = selected ? n->selected_image : n->image;
  if (i != I_IMAGECALLBACK) return i;
  TVITEMW it{};
  AskParent(h, n, selected ? TVIF_SELECTEDIMAGE : TVIF_IMAGE, &it);
  return selected ? it.iSelectedImage : it.iImage;
}

// Top-level items get a button only with TVS_LINESATROOT, since without it they have no column to
// put one in. Real children or a stated 1 are enough; the parent is asked only for
// I_CHILDRENCALLBACK, and only when there are no children yet.
bool HasButton(HWND h, const Node* n) {
  if (!(StyleOf(h) & TVS_HASBUTTONS)) return false;
  if (!n->parent->parent && !(StyleOf(h) & TVS_LINESATROOT)) return false;
  if (!n->kids.empty() || n->children == 1) return true;
  if (n->children != I_CHILDRENCALLBACK) return false;
  TVITEMW it{};
  AskParent(h, n, TVIF_CHILDREN, &it);
  return it.cChildren > 0;
}

// --- Geometry ---------------------------------------------------------------------------------

using plat::ctl::WithFont;

// A missing list counts as 0 by 0, so its column in Parts has no width and it does not raise the
// row.
SIZE ImageSize(HIMAGELIST list) {
  int cx = 0, cy = 0;
  if (list) ImageList_GetIconSize(list, &cx, &cy);
  return SIZE{cx, cy};
}

// A height set by TVM_SETITEMHEIGHT wins. Otherwise the tallest of text, image and state image
// plus 2: a 13 pixel font with 16 pixel images gives 18. The result is above 0, which the
// divisions in PageRows and HitTest need.
int ItemHeight(HWND h) {
  const TreeState* st = St(h);
  if (st->item_height > 0) return st->item_height;
  const int text = WithFont(h, [](HDC dc) {
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    return static_cast<int>(tm.tmHeight);
  });
  return std::max({text, static_cast<int>(ImageSize(st->normal).cy), static_cast<int>(ImageSize(st->states).cy)}) + 2;
}

// Counts whole rows: 100 pixels at 18 a row are 5. At least 1 even in a window too low for a row,
// so paging still has a step.
int PageRows(HWND h) {
  RECT c;
  GetClientRect(h, &c);
  return std::max(1, static_cast<int>(c.bottom) / ItemHeight(h));
}

// The parts of a row, left to right: indent, button column, state image, image, label.
struct RowParts {
  int button_left;  // the button's column (as wide as the indent)
  int state_left;
  int image_left;
  int label_left;
  int label_right;
  int top;
  int bottom;
};

// With an indent of 19, TVS_LINESATROOT, 16 pixel images and no state images, an item of depth 1
// has its button column at 19, its image at 38 and its label at 38 + 16 + 3 = 57. A 40 pixel text
// then ends the label at 57 + 40 + 4 = 101.
RowParts Parts(HWND h, const Node* n, int row) {
  const TreeState* st = St(h);
  const DWORD style = StyleOf(h);
  int level = Depth(n);
  // One column more, so that top-level items have room for a button. Without the style their
  // button column lies at minus one indent, left of the window, and their image starts at 0.
  if (style & TVS_LINESATROOT) ++level;
  RowParts p{};
  p.button_left = (level - 1) * st->indent;
  p.state_left = level * st->indent;
  p.image_left = p.state_left + static_cast<int>(ImageSize(st->states).cx);
  const SIZE img = ImageSize(st->normal);
  p.label_left = p.image_left + (img.cx ? img.cx + 3 : 0);
  const std::u16string text = TextOf(h, n);
  const int w = WithFont(h, [&](HDC dc) {
    SIZE sz{};
    if (!text.empty()) GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &sz);
    return static_cast<int>(sz.cx);
  });
  p.label_right = p.label_left + w + 2 * kLabelPad;
  // Relative to the first row shown, so a row scrolled off the top has a negative `top`.
  p.top = (row - st->top) * ItemHeight(h);
  p.bottom = p.top + ItemHeight(h);
  return p;
}

Node* HitTest(HWND h, POINT pt, UINT* flags) {
  RECT c;
  GetClientRect(h, &c);
  UINT f = 0;
  if (pt.y < 0) f |= TVHT_ABOVE;
  else if (pt.y >= c.bottom) f |= TVHT_BELOW;
  if (pt.x < 0) f |= TVHT_TOLEFT;
  else if (pt.x >= c.right) f |= TVHT_TORIGHT;
  // Outside the client area there is no item, and two flags can be set at once, such as above and
  // to the left. Past this point `pt.y` is at least 0, which the row division relies on.
  if (f) {
    *flags = f;
    return nullptr;
  }
  const std::vector<Node*> rows = Rows(h);
  const int row = St(h)->top + static_cast<int>(pt.y) / ItemHeight(h);
  if (row >= static_cast<int>(rows.size())) {
    *flags = TVHT_NOWHERE;
    return nullptr;
  }
  Node* n = rows[static_cast<std::size_t>(row)];
  const RowParts p = Parts(h, n, row);
  // The columns are tested from left to right against their right limits, so a column without
  // width, such as state images without a list, is not hit. The button column counts as indent
  // when the item has no button.
  if (pt.x < p.button_left) f = TVHT_ONITEMINDENT;
  else if (pt.x < p.state_left) f = HasButton(h, n) ? TVHT_ONITEMBUTTON : TVHT_ONITEMINDENT;
  else if (pt.x < p.image_left) f = TVHT_ONITEMSTATEICON;
  else if (pt.x < p.label_left) f = TVHT_ONITEMICON;
  else if (pt.x < p.label_right) f = TVHT_ONITEMLABEL;
  else f = TVHT_ONITEMRIGHT;
  *flags = f;
  return n;
}

void UpdateBar(HWND h) {
  TreeState* st = St(h);
  const int count = static_cast<int>(Rows(h).size());
  const int page = PageRows(h);
  // The one place that limits `top`. With 20 rows and a page of 5 the last allowed value is 15;
  // with fewer rows than a page it is 0.
  st->top = std::clamp(st->top, 0, std::max(0, count - page));
  const bool wanted = count > page && !(StyleOf(h) & TVS_NOSCROLL);
  // Called only on a change: showing or hiding the bar alters the client width, and the WM_SIZE
  // from that comes back here through Changed.
  if (wanted != ((StyleOf(h) & WS_VSCROLL) != 0)) ShowScrollBar(h, SB_VERT, wanted);
  if (!wanted) return;
  // The range ends at the last row; with the page set, the system stops the thumb at count - page,
  // the same limit as the clamp above.
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, count - 1, static_cast<UINT>(page), st->top, 0};
  SetScrollInfo(h, SB_VERT, &si, TRUE);
}

// To be called after a change to rows, fonts, images or sizes. The test for the state is there
// because callers come here after notifications, when the window may be gone.
void Changed(HWND h) {
  if (!St(h)) return;
  UpdateBar(h);
  InvalidateRect(h, nullptr, TRUE);
}

// Any value may be passed, also a negative one or one past the end: UpdateBar, reached through
// Changed, brings it into range.
void ScrollTo(HWND h, int top) {
  St(h)->top = top;
  Changed(h);
}

void ScrollIntoView(HWND h, const Node* n) {
  const int row = RowOf(h, n);
  if (row < 0) return;
  TreeState* st = St(h);
  const int page = PageRows(h);
  // Scrolls as little as possible: a row above becomes the first, a row below the last whole one.
  // With `top` 0 and a page of 5, row 7 gives a top of 3.
  if (row < st->top) ScrollTo(h, row);
  else if (row >= st->top + page) ScrollTo(h, row - page + 1);
}

// --- Selection, expanding, deleting -------------------------------------------------------------

bool Expand(HWND h, Node* n, UINT code, bool person);

// Shows every ancestor of `n` as code would expand it; false when one refused or `n` is gone.
bool ShowAncestors(HWND h, Node* n) {
  const ULONG_PTR id = n->id;
  // Ids, because Expand may ask the parent, which can delete items. They are gathered from the
  // inside out and opened in reverse, from the outermost ancestor inwards.
  std::vector<ULONG_PTR> chain;
  for (Node* p = n->parent; p && p->parent; p = p->parent) chain.push_back(p->id);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    Node* p = FindId(h, *it);
    if (!p) return false;
    if (!(p->state & TVIS_EXPANDED)) Expand(h, p, TVE_EXPAND, false);
  }
  return FindId(h, id) != nullptr;
}

// Moves the caret to `n` (null: none) after asking the parent; false when it refused.
bool Select(HWND h, Node* n, UINT action) {
  TreeState* st = St(h);
  // Choosing the caret item again asks and tells nobody; it is just scrolled into view.
  if (n == st->caret) {
    if (n) ScrollIntoView(h, n);
    return true;
  }
  // 0 when the selection is being cleared, which tells that case from an item that was deleted
  // while the parent answered.
  const ULONG_PTR id = n ? n->id : 0;
  if (NotifyTree(h, TVN_SELCHANGINGW, action, st->caret, n)) return false;
  // Both the state and `n` are fetched again because the parent has just run. The old caret is
  // read after this for the same reason: the one named in the question may have been deleted.
  if (!(st = St(h)) || (id && !(n = FindId(h, id)))) return false;
  Node* old = st->caret;
  if (old) old->state &= ~TVIS_SELECTED;
  if (n) n->state |= TVIS_SELECTED;
  st->caret = n;
  Changed(h);
  if (n && ShowAncestors(h, n)) ScrollIntoView(h, n);
  // The old item as it was, the new one as it is now.
  Node before;
  if (old) {
    before = *old;
    before.kids.clear();
    before.state |= TVIS_SELECTED;
  }
  NotifyTree(h, TVN_SELCHANGEDW, action, old ? &before : nullptr, id ? FindId(h, id) : nullptr);
  return true;
}

// The caret item moves without asking (its item is going): to a sibling, else the parent.
void MoveCaretFrom(HWND h, Node* going) {
  TreeState* st = St(h);
  if (!st->caret || !Inside(st->caret, going)) return;
  Node* p = going->parent;
  auto it = std::find(p->kids.begin(), p->kids.end(), going);
  Node* next = nullptr;
  // The next sibling comes first, then the previous one, then the parent. Of A, B, C, deleting B
  // picks C, deleting C picks B, and an only child hands over to its parent. The last top-level
  // item leaves no caret.
  if (it != p->kids.end() && it + 1 != p->kids.end()) next = *(it + 1);
  else if (it != p->kids.begin() && it != p->kids.end()) next = *(it - 1);
  else if (p->parent) next = p;
  // A copy that still has TVIS_SELECTED, taken before the bit is cleared, so the parent sees the
  // old item as it was. The child pointers are dropped from it, as the notification has no use for
  // them.
  Node before = *st->caret;
  before.kids.clear();
  st->caret->state &= ~TVIS_SELECTED;
  st->caret = next;
  if (next) next->state |= TVIS_SELECTED;
  NotifyTree(h, TVN_SELCHANGEDW, TVC_UNKNOWN, &before, next);
}

// Deletes `n`'s children, each after its own children, with TVN_DELETEITEM for each.
void DeleteKids(HWND h, Node* n);

void DeleteOne(HWND h, Node* n) {
  const ULONG_PTR id = n->id;
  DeleteKids(h, n);
  // The parent may delete items (this one too) while it answers.
  if (!(n = FindId(h, id))) return;
  // The parent hears of the item while it still exists, so it can release what `lParam` stands
  // for.
  NotifyTree(h, TVN_DELETEITEMW, 0, n, nullptr);
  TreeState* st = St(h);
  if (!st) return;
  // Looked up once more: the parent may have deleted this item in its handler, and then there is
  // nothing left to do.
  auto found = st->items.find(id);
  if (found == st->items.end()) return;
  n = found->second.get();
  // Everything in the state that refers to the item is cleared before it is freed; a new field
  // that holds an item needs its line here too.
  if (st->drop == n) st->drop = nullptr;
  if (st->caret == n) st->caret = nullptr;
  if (st->down_item == id) st->down_item = 0;
  if (st->edit_item == id) {
    // The item goes: its edit box goes without a word to the parent.
    st->edit_item = 0;
    if (HWND e = st->edit) {
      // Cleared before the box is destroyed: the focus loss this causes reaches EditProc, which
      // then finds the box no longer the running edit and does not call EndEdit.
      st->edit = nullptr;
      DestroyWindow(e);
    }
  }
  auto& sibs = n->parent->kids;
  // Out of the sibling list first, because erasing the table entry frees the node that `n` points
  // to.
  sibs.erase(std::remove(sibs.begin(), sibs.end(), n), sibs.end());
  st->items.erase(found);
}

void DeleteKids(HWND h, Node* n) {
  const ULONG_PTR id = n->id;
  // State, item and list are fetched anew on each turn, since DeleteOne runs the parent's code,
  // which may remove more items or the window. Taking the last child avoids moving the others
  // down.
  while (St(h)) {
    Node* p = id ? FindId(h, id) : &St(h)->root;
    if (!p || p->kids.empty()) return;
    DeleteOne(h, p->kids.back());
  }
}

bool Expand(HWND h, Node* n, UINT code, bool person) {
  // TVE_TOGGLE is 3, the bits of TVE_COLLAPSE (1) and TVE_EXPAND (2) together, so it also serves
  // as the mask that strips flags such as TVE_COLLAPSERESET.
  UINT action = code & TVE_TOGGLE;
  if (action == TVE_TOGGLE) action = (n->state & TVIS_EXPANDED) ? TVE_COLLAPSE : TVE_EXPAND;
  const ULONG_PTR id = n->id;
  if (action == TVE_EXPAND) {
    if (n->state & TVIS_EXPANDED) return false;
    // A person can open only what shows a button; code may open an item without children, which
    // then stands open when children are added.
    if (person && !HasButton(h, n)) return false;
    const bool tell = person || !(n->state & TVIS_EXPANDEDONCE);
    if (tell && NotifyTree(h, TVN_ITEMEXPANDINGW, TVE_EXPAND, nullptr, n)) return false;
    // The parent often inserts the children while it handles the question, and may as well delete
    // the item, so it is looked up again before its state is touched.
    if (!(n = FindId(h, id))) return false;
    n->state |= TVIS_EXPANDED | TVIS_EXPANDEDONCE;
    Changed(h);
    if (tell) NotifyTree(h, TVN_ITEMEXPANDEDW, TVE_EXPAND, nullptr, n);
    return true;
  }
  if (action != TVE_COLLAPSE) return false;
  // TVE_COLLAPSERESET also works on an item that is folded already, because it has children to
  // throw away.
  const bool reset = (code & TVE_COLLAPSERESET) != 0;
  if (!(n->state & TVIS_EXPANDED) && !reset) return false;
  if (person && NotifyTree(h, TVN_ITEMEXPANDINGW, TVE_COLLAPSE, nullptr, n)) return false;
  if (!(n = FindId(h, id))) return false;
  n->state &= ~TVIS_EXPANDED;
  // A caret inside what folds away moves up to the folded item.
  TreeState* st = St(h);
  if (st->caret && st->caret != n && Inside(st->caret, n)) Select(h, n, TVC_UNKNOWN);
  if (!(n = FindId(h, id))) return false;
  if (reset) {
    DeleteKids(h, n);
    if (!(n = FindId(h, id))) return false;
    // With this bit cleared the next expansion by code asks the parent again, which gives it the
    // chance to insert the deleted children anew.
    n->state &= ~TVIS_EXPANDEDONCE;
  }
  Changed(h);
  if (person) NotifyTree(h, TVN_ITEMEXPANDEDW, TVE_COLLAPSE, nullptr, n);
  return true;
}

// --- Items --------------------------------------------------------------------------------------

void SetFields(Node* n, const TVITEMW& it) {
  if (it.mask & TVIF_TEXT) {
    // LPSTR_TEXTCALLBACKW is a marker value, not a string, so the pointer is compared before
    // anything reads through it.
    n->text_callback = it.pszText == LPSTR_TEXTCALLBACKW;
    n->text = n->text_callback || !it.pszText ? std::u16string() : std::u16string(plat::U16View(it.pszText));
  }
  if (it.mask & TVIF_IMAGE) n->image = it.iImage;
  if (it.mask & TVIF_SELECTEDIMAGE) n->selected_image = it.iSelectedImage;
  if (it.mask & TVIF_CHILDREN)
    n->children = it.cChildren == I_CHILDRENCALLBACK ? I_CHILDRENCALLBACK : (it.cChildren ? 1 : 0);
  if (it.mask & TVIF_PARAM) n->param = it.lParam;
  // Bits outside `stateMask` keep their value: a state of 0x60 with a mask of 0x20 over an old
  // 0x10 gives 0x30.
  if (it.mask & TVIF_STATE) n->state = (n->state & ~it.stateMask) | (it.state & it.stateMask);
}

HTREEITEM Insert(HWND h, const TVINSERTSTRUCTW* is) {
  if (!is) return nullptr;
  TreeState* st = St(h);
  Node* parent = (!is->hParent || is->hParent == TVI_ROOT) ? &st->root : Find(h, is->hParent);
  if (!parent) return nullptr;
  auto node = std::make_unique<Node>();
  // Taken before the place is known, so a refused insertion uses up a number. That does no harm,
  // as ids need only differ.
  node->id = g_next_id.fetch_add(1);
  node->parent = parent;
  SetFields(node.get(), is->item);
  // An item does not become the caret by being inserted. Only Select and MoveCaretFrom move it,
  // and they keep this bit in step with `caret`.
  node->state &= ~static_cast<UINT>(TVIS_SELECTED);
  std::size_t at = parent->kids.size();
  const HTREEITEM after = is->hInsertAfter;
  if (after == TVI_FIRST) {
    at = 0;
  } else if (after == TVI_SORT) {
    // Goes after the siblings that compare equal, so equal texts keep the order of insertion. The
    // search stops at the first larger text, which puts the item in order only if the siblings are
    // sorted already.
    at = 0;
    while (at < parent->kids.size() && plat::CompareNoCase(parent->kids[at]->text, node->text) <= 0) ++at;
  } else if (after && after != TVI_LAST) {
    // A sibling to follow: another parent's item or a deleted one is refused.
    Node* sib = Find(h, after);
    if (!sib || sib->parent != parent) return nullptr;
    at = static_cast<std::size_t>(std::find(parent->kids.begin(), parent->kids.end(), sib) - parent->kids.begin()) + 1;
  }
  Node* raw = node.get();
  // The sibling list gets the plain pointer and the table the ownership. The node is allocated on
  // its own, so the pointer stays good when the table grows.
  parent->kids.insert(parent->kids.begin() + static_cast<std::ptrdiff_t>(at), raw);
  st->items.emplace(raw->id, std::move(node));
  Changed(h);
  return Handle(raw);
}

LRESULT GetItem(HWND h, TVITEMW* it) {
  if (!it) return FALSE;
  Node* n = Find(h, it->hItem);
  if (!n) return FALSE;
  if (it->mask & TVIF_TEXT) {
    if (it->pszText && it->cchTextMax > 0) {
      if (n->text_callback) {
        // The parent writes into the caller's buffer.
        it->pszText[0] = 0;
        // A copy, so the parent can point `pszText` to its own string without changing the
        // caller's pointer. Such a string is copied over below, cut to the buffer: a `cchTextMax`
        // of 10 takes 9 characters and the ending zero.
        TVITEMW ask = *it;
        AskParent(h, n, TVIF_TEXT, &ask);
        if (ask.pszText && ask.pszText != it->pszText) {
          const std::u16string_view v = plat::U16View(ask.pszText);
          const std::size_t k = std::min<std::size_t>(v.size(), static_cast<std::size_t>(it->cchTextMax - 1));
          std::copy_n(v.data(), k, it->pszText);
          it->pszText[k] = 0;
        } else {
          // The parent wrote into the buffer itself; this makes sure the text ends within it.
          it->pszText[it->cchTextMax - 1] = 0;
        }
        if (!(n = Find(h, it->hItem))) return FALSE;
      } else {
        const std::size_t k = std::min<std::size_t>(n->text.size(), static_cast<std::size_t>(it->cchTextMax - 1));
        std::copy_n(n->text.data(), k, it->pszText);
        it->pszText[k] = 0;
      }
    }
  }
  if (it->mask & TVIF_IMAGE) it->iImage = n->image;
  if (it->mask & TVIF_SELECTEDIMAGE) it->iSelectedImage = n->selected_image;
  if (it->mask & TVIF_CHILDREN) it->cChildren = n->children;
  if (it->mask & TVIF_PARAM) it->lParam = n->param;
  if (it->mask & TVIF_STATE) it->state = n->state & it->stateMask;
  return TRUE;
}

HTREEITEM Next(HWND h, UINT code, HTREEITEM item) {
  TreeState* st = St(h);
  // Steps by +1 or -1 within one parent's list and gives null past either end. It works for
  // top-level items too, whose parent is the hidden root.
  auto sibling = [](Node* n, int step) -> Node* {
    auto& sibs = n->parent->kids;
    const auto it = std::find(sibs.begin(), sibs.end(), n);
    const std::ptrdiff_t i = (it - sibs.begin()) + step;
    return i >= 0 && i < static_cast<std::ptrdiff_t>(sibs.size()) ? sibs[static_cast<std::size_t>(i)] : nullptr;
  };
  switch (code) {
    case TVGN_ROOT: return st->root.kids.empty() ? nullptr : Handle(st->root.kids.front());
    case TVGN_CARET: return Handle(st->caret);
    case TVGN_DROPHILITE: return Handle(st->drop);
    case TVGN_FIRSTVISIBLE: {
      const std::vector<Node*> rows = Rows(h);
      return st->top < static_cast<int>(rows.size()) ? Handle(rows[static_cast<std::size_t>(st->top)]) : nullptr;
    }
    case TVGN_LASTVISIBLE: {
      const std::vector<Node*> rows = Rows(h);
      return rows.empty() ? nullptr : Handle(rows.back());
    }
    // No item or TVI_ROOT means the hidden root here, so this gives the first top-level item. The
    // codes after this switch need a real item.
    case TVGN_CHILD: {
      Node* n = (!item || item == TVI_ROOT) ? &st->root : Find(h, item);
      return n && !n->kids.empty() ? Handle(n->kids.front()) : nullptr;
    }
    default: break;
  }
  Node* n = Find(h, item);
  if (!n) return nullptr;
  switch (code) {
    case TVGN_NEXT: return Handle(sibling(n, 1));
    case TVGN_PREVIOUS: return Handle(sibling(n, -1));
    // Null for a top-level item: the hidden root has no handle that callers could use.
    case TVGN_PARENT: return n->parent->parent ? Handle(n->parent) : nullptr;
    case TVGN_NEXTVISIBLE:
    case TVGN_PREVIOUSVISIBLE: {
      const std::vector<Node*> rows = Rows(h);
      const int r = RowOf(h, n);
      const int to = r + (code == TVGN_NEXTVISIBLE ? 1 : -1);
      return r >= 0 && to >= 0 && to < static_cast<int>(rows.size()) ? Handle(rows[static_cast<std::size_t>(to)])
                                                                     : nullptr;
    }
    default: return nullptr;
  }
}

template <class Less>
void SortKids(Node* n, bool recurse, const Less& less) {
  // Items that compare equal keep their order. Only the pointers in `kids` move, so handles, caret
  // and drop target stay as they are.
  std::stable_sort(n->kids.begin(), n->kids.end(), less);
  if (recurse)
    for (Node* k : n->kids) SortKids(k, true, less);
}

// --- Input --------------------------------------------------------------------------------------

void PressLeft(HWND h, POINT pt, bool twice) {
  if (GetFocus() != h) SetFocus(h);
  // The focus change told the parent, which may have destroyed the tree.
  if (!St(h)) return;
  UINT flags = 0;
  Node* n = HitTest(h, pt, &flags);
  TreeState* st = St(h);
  st->ldown = true;
  st->dragging = false;
  // Set again below only for a press on the item itself; a press on a button or on empty ground
  // leaves it 0, so no drag can start from there.
  st->down_item = 0;
  st->down_at = pt;
  SetCapture(h);
  if (!n) return;
  if (flags == TVHT_ONITEMBUTTON) {
    Expand(h, n, TVE_TOGGLE, true);
    return;
  }
  // With TVS_FULLROWSELECT the indent and the space right of the label select as well; the button
  // does not, as it was dealt with above.
  const bool full_row = (StyleOf(h) & TVS_FULLROWSELECT) && (flags & (TVHT_ONITEMRIGHT | TVHT_ONITEMINDENT));
  if (!(flags & TVHT_ONITEM) && !full_row) return;
  const ULONG_PTR id = n->id;
  st->down_item = id;
  if (twice) {
    // The second click of a double click ends the press at once, so the release that follows sends
    // no NM_CLICK. A non-zero answer to NM_DBLCLK keeps the item from being toggled.
    if (GetCapture() == h) ReleaseCapture();
    st->ldown = false;
    if (Notify(h, NM_DBLCLK)) return;
    if ((n = FindId(h, id))) Expand(h, n, TVE_TOGGLE, true);
    return;
  }
  Select(h, n, TVC_BYMOUSE);
}

void MoveMouse(HWND h, POINT pt) {
  TreeState* st = St(h);
  if ((!st->ldown && !st->rdown) || st->dragging || !st->down_item) return;
  // Small jitter is not a drag: the pointer has to go further than the system's drag distance on
  // at least one axis.
  if (std::abs(pt.x - st->down_at.x) <= GetSystemMetrics(SM_CXDRAG) &&
      std::abs(pt.y - st->down_at.y) <= GetSystemMetrics(SM_CYDRAG))
    return;
  Node* n = FindId(h, st->down_item);
  if (!n || (StyleOf(h) & TVS_DISABLEDRAGDROP)) return;
  st->dragging = true;
  ReleaseCapture();
  NotifyTree(h, st->ldown ? TVN_BEGINDRAGW : TVN_BEGINRDRAGW, 0, nullptr, n, st->down_at);
}

void Release(HWND h, bool right) {
  TreeState* st = St(h);
  if (right ? !st->rdown : !st->ldown) return;
  st->ldown = st->rdown = false;
  if (GetCapture() == h) ReleaseCapture();
  if (st->dragging) {
    st->dragging = false;
    return;
  }
  if (!right) {
    Notify(h, NM_CLICK);
    return;
  }
  // The item under a right click shows as the drop target while its owner is told, so the
  // owner finds it (TVGN_DROPHILITE); the mark before comes back afterwards.
  const HTREEITEM before = Handle(st->drop);
  // The handle from the press is passed on as a number. If the item has been deleted since,
  // TVM_SELECTITEM does not find it and marks nothing.
  const HTREEITEM clicked = st->down_item ? reinterpret_cast<HTREEITEM>(st->down_item) : nullptr;
  if (clicked) SendMessageW(h, TVM_SELECTITEM, TVGN_DROPHILITE, reinterpret_cast<LPARAM>(clicked));
  Notify(h, NM_RCLICK);
  if (clicked && IsWindow(h)) SendMessageW(h, TVM_SELECTITEM, TVGN_DROPHILITE, reinterpret_cast<LPARAM>(before));
}

void OnKey(HWND h, WPARAM vk, LPARAM l) {
  NMTVKEYDOWN k{};
  k.wVKey = static_cast<WORD>(vk);
  k.flags = static_cast<UINT>(HIWORD(l));
  // The parent hears of the key before the tree acts on it, and its answer is not looked at. Its
  // handler may change the tree, so state and rows are fetched after it.
  plat::NotifyParent(h, TVN_KEYDOWN, &k.hdr);
  TreeState* st = St(h);
  if (!st) return;
  const std::vector<Node*> rows = Rows(h);
  if (rows.empty()) return;
  Node* cur = st->caret;
  const int row = cur ? RowOf(h, cur) : -1;
  // The row is limited here, so the cases below can pass a row before the first or past the last
  // one.
  auto go = [&](int r) {
    r = std::clamp(r, 0, static_cast<int>(rows.size()) - 1);
    Select(h, rows[static_cast<std::size_t>(r)], TVC_BYKEYBOARD);
  };
  switch (vk) {
    case VK_UP: go(row < 0 ? 0 : row - 1); break;
    case VK_DOWN: go(row + 1); break;
    case VK_HOME: go(0); break;
    case VK_END: go(static_cast<int>(rows.size()) - 1); break;
    // One row less than a page, so one row stays in common: with a page of 5, row 12 goes to 8.
    case VK_PRIOR: go(row - PageRows(h) + 1); break;
    case VK_NEXT: go(row + PageRows(h) - 1); break;
    case VK_LEFT:
      // Left first folds an open item and then, on the next press, goes to its parent; a top-level
      // item stays. Right does the reverse: it opens, then goes to the first child.
      if (!cur) break;
      if (cur->state & TVIS_EXPANDED) Expand(h, cur, TVE_COLLAPSE, true);
      else if (cur->parent->parent) Select(h, cur->parent, TVC_BYKEYBOARD);
      break;
    case VK_RIGHT:
      if (!cur) break;
      if (!(cur->state & TVIS_EXPANDED)) Expand(h, cur, TVE_EXPAND, true);
      else if (!cur->kids.empty()) Select(h, cur->kids.front(), TVC_BYKEYBOARD);
      break;
    case VK_ADD:
      if (cur && !(cur->state & TVIS_EXPANDED)) Expand(h, cur, TVE_EXPAND, true);
      break;
    case VK_SUBTRACT:
      if (cur && (cur->state & TVIS_EXPANDED)) Expand(h, cur, TVE_COLLAPSE, true);
      break;
    case VK_RETURN: Notify(h, NM_RETURN); break;
    default: break;
  }
}

// --- Painting -----------------------------------------------------------------------------------

void DottedLine(HDC dc, int x0, int y0, int x1, int y1, COLORREF c) {
  // The dots follow the window's coordinates, not the line's start, so pieces drawn row by row
  // join without a break in the pattern. Both ends are included.
  for (int x = x0; x <= x1; ++x)
    for (int y = y0; y <= y1; ++y)
      if (((x + y) & 1) == 0) SetPixel(dc, x, y, c);
}

void Paint(HWND h) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  if (!dc) return;
  TreeState* st = St(h);
  const DWORD style = StyleOf(h);
  const bool enabled = IsWindowEnabled(h) != FALSE;
  RECT c;
  GetClientRect(h, &c);
  // Holds the brush only when it was created here. System colour brushes must not be deleted, so
  // the end of Paint deletes `own` and not `ground`.
  HBRUSH own = nullptr;
  HBRUSH ground;
  if (!enabled) ground = GetSysColorBrush(COLOR_BTNFACE);
  else if (st->bk != CLR_NONE) ground = own = CreateSolidBrush(st->bk);
  else ground = GetSysColorBrush(COLOR_WINDOW);
  FillRect(dc, &c, ground);
  HGDIOBJ old_font = plat::ctl::SelectControlFont(h, dc);
  SetBkMode(dc, TRANSPARENT);
  const COLORREF ink = !enabled              ? GetSysColor(COLOR_GRAYTEXT)
                       : st->ink != CLR_NONE ? st->ink
                                             : GetSysColor(COLOR_WINDOWTEXT);
  const COLORREF line = GetSysColor(COLOR_GRAYTEXT);
  const bool focused = GetFocus() == h;
  const std::vector<Node*> rows = Rows(h);
  const int height = ItemHeight(h);
  const SIZE img = ImageSize(st->normal);
  for (int r = st->top; r < static_cast<int>(rows.size()); ++r) {
    if (!(st = St(h))) break;
    Node* n = rows[static_cast<std::size_t>(r)];
    const RowParts p = Parts(h, n, r);
    // Tested on the row's top, so a last row that is cut by the window's edge is still drawn,
    // though PageRows does not count it.
    if (p.top >= c.bottom) break;
    const int mid = (p.top + p.bottom) / 2;
    const int col = p.button_left + st->indent / 2;
    if ((style & TVS_HASLINES) && (n->parent->parent || (style & TVS_LINESATROOT))) {
      // The line from the parent's column down to this row, and across to the item.
      const bool last = n->parent->kids.back() == n;
      const bool first_root = !n->parent->parent && n->parent->kids.front() == n;
      // The line starts in the middle for the very first item, with nothing above to join, and
      // ends in the middle for a last child. The others run through the whole row.
      DottedLine(dc, col, first_root ? mid : p.top, col, last ? mid : p.bottom - 1, line);
      DottedLine(dc, col, mid, p.state_left - 2, mid, line);
      // Ancestors with siblings still to come carry their line through this row.
      int x = col;
      for (const Node* a = n->parent; a && a->parent; a = a->parent) {
        // One indent to the left for each level up. An ancestor that is its parent's last child
        // has nothing below to lead to, so its column stays empty.
        x -= st->indent;
        if (a->parent->kids.back() != a && (a->parent->parent || (style & TVS_LINESATROOT)))
          DottedLine(dc, x, p.top, x, p.bottom - 1, line);
      }
    }
    if (HasButton(h, n)) {
      // The box is centred on the column: for a middle of 28 it goes from 24 up to, not including,
      // 33, which is 9 pixels.
      RECT b{col - kButton / 2, mid - kButton / 2, col - kButton / 2 + kButton, mid - kButton / 2 + kButton};
      FillRect(dc, &b, ground);
      HBRUSH frame = GetSysColorBrush(COLOR_BTNSHADOW);
      FrameRect(dc, &b, frame);
      RECT dash{b.left + 2, mid, b.right - 2, mid + 1};
      FillRect(dc, &dash, GetSysColorBrush(COLOR_WINDOWTEXT));
      // The upright stroke turns the dash into a "+" while the item is folded.
      if (!(n->state & TVIS_EXPANDED)) {
        RECT bar{col, b.top + 2, col + 1, b.bottom - 2};
        FillRect(dc, &bar, GetSysColorBrush(COLOR_WINDOWTEXT));
      }
    }
    // Bits 12 to 15 of the state hold the state image's index: 0x2000 is image 2. 0 means no state
    // image, so the list's first picture is not used.
    const int state_image = static_cast<int>((n->state & TVIS_STATEIMAGEMASK) >> 12);
    if (st->states && state_image > 0)
      ImageList_Draw(st->states, state_image, dc, p.state_left, p.top + (height - ImageSize(st->states).cy) / 2,
                     ILD_NORMAL);
    const bool is_caret = n == st->caret;
    if (st->normal) {
      const int i = ImageOf(h, n, is_caret);
      if (i >= 0) ImageList_Draw(st->normal, i, dc, p.image_left, p.top + (height - img.cy) / 2, ILD_NORMAL);
    }
    RECT label{p.label_left, p.top, std::min<LONG>(p.label_right, c.right), p.bottom};
    // A drop target is lit regardless of focus. The caret is lit only in an enabled tree, and
    // without focus only with TVS_SHOWSELALWAYS, then in the paler colours below.
    const bool lit = (n->state & TVIS_DROPHILITED) || (is_caret && enabled && (focused || (style & TVS_SHOWSELALWAYS)));
    COLORREF text_ink = ink;
    if (lit) {
      const bool strong = focused || (n->state & TVIS_DROPHILITED);
      FillRect(dc, &label, GetSysColorBrush(strong ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
      text_ink = GetSysColor(strong ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
    }
    SetTextColor(dc, text_ink);
    const std::u16string text = TextOf(h, n);
    RECT tr = label;
    tr.left += kLabelPad;
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &tr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    if (is_caret && focused) DrawFocusRect(dc, &label);
  }
  // The font goes back before EndPaint gives up the device context.
  if (old_font) SelectObject(dc, old_font);
  if (own) DeleteObject(own);
  EndPaint(h, &ps);
}

// --- Label editing and the drag image -----------------------------------------------------------

constexpr const char16_t* kEditTree = u"plat.tree.owner";
constexpr const char16_t* kEditProc = u"plat.tree.editproc";

// Ends the label edit that runs: TVN_ENDLABELEDITW with the text (null when cancelled), the
// text kept when the parent answers non-zero. False when none runs.
bool EndEdit(HWND h, bool cancel) {
  TreeState* st = St(h);
  if (!st || !st->edit) return false;
  HWND edit = st->edit;
  const ULONG_PTR id = st->edit_item;
  st->edit = nullptr;  // a focus change while it ends does not end it twice
  st->edit_item = 0;
  // One more than the length, because GetWindowTextW also writes the ending zero; the resize below
  // then cuts the text to what was copied.
  std::u16string text(static_cast<std::size_t>(std::max(0, GetWindowTextLengthW(edit))) + 1, u'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(edit, text.data(), static_cast<int>(text.size()))));
  if (Node* n = FindId(h, id)) {
    NMTVDISPINFOW d{};
    d.item.mask = TVIF_TEXT | TVIF_HANDLE | TVIF_PARAM | TVIF_STATE;
    d.item.hItem = Handle(n);
    d.item.lParam = n->param;
    d.item.state = n->state;
    d.item.pszText = cancel ? nullptr : text.data();
    d.item.cchTextMax = cancel ? 0 : static_cast<int>(text.size() + 1);
    const LRESULT keep = plat::NotifyParent(h, TVN_ENDLABELEDITW, &d.hdr);
    // The item is looked up again after the parent's answer. A callback text is not replaced: the
    // parent holds it and has to store the new one itself.
    if (!cancel && keep && (n = FindId(h, id)) && !n->text_callback) n->text = text;
  }
  if (IsWindow(edit)) DestroyWindow(edit);
  if (St(h)) Changed(h);
  return true;
}

LRESULT CALLBACK EditProc(HWND e, UINT m, WPARAM w, LPARAM l) {
  auto tree = static_cast<HWND>(GetPropW(e, kEditTree));
  auto proc = reinterpret_cast<WNDPROC>(GetPropW(e, kEditProc));
  if (!proc) return DefWindowProcW(e, m, w, l);
  // False once EndEdit or DeleteOne has cleared `edit`, so messages that arrive while the box is
  // being destroyed do not end the edit again.
  const bool ours = tree && St(tree) && St(tree)->edit == e;
  switch (m) {
    // In a dialog Enter and Escape would otherwise go to its buttons and not reach WM_KEYDOWN
    // here.
    case WM_GETDLGCODE: return CallWindowProcW(proc, e, m, w, l) | DLGC_WANTALLKEYS;
    case WM_KEYDOWN:
      if (ours && (w == VK_RETURN || w == VK_ESCAPE)) {
        // This destroys the box, so the key must not be passed on to its procedure afterwards.
        EndEdit(tree, w == VK_ESCAPE);
        return 0;
      }
      break;
    case WM_CHAR:
      // The key press has been handled already; a single-line edit would beep at these characters.
      if (w == u'\r' || w == 0x1B) return 0;
      break;
    case WM_KILLFOCUS: {
      // The box handles the loss of focus first, because EndEdit destroys it. Leaving the box
      // keeps the text, like Enter.
      const LRESULT r = CallWindowProcW(proc, e, m, w, l);
      if (ours) EndEdit(tree, false);
      return r;
    }
    case WM_NCDESTROY:
      // Both properties go and the old procedure comes back before the last message is passed on,
      // so nothing of the subclassing outlives the box.
      RemovePropW(e, kEditTree);
      RemovePropW(e, kEditProc);
      SetWindowLongPtrW(e, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc));
      return CallWindowProcW(proc, e, m, w, l);
    default: break;
  }
  return CallWindowProcW(proc, e, m, w, l);
}

// Starts editing the item's label: TVN_BEGINLABELEDITW, then the edit box over the label.
HWND BeginEdit(HWND h, Node* n) {
  const ULONG_PTR id = n->id;
  // An edit that still runs is ended and its text offered to the parent, which may delete items;
  // hence the look-up that follows.
  EndEdit(h, false);
  if (!(n = FindId(h, id))) return nullptr;
  ShowAncestors(h, n);
  ScrollIntoView(h, n);
  std::u16string text = TextOf(h, n);
  if (!(n = FindId(h, id))) return nullptr;
  NMTVDISPINFOW d{};
  d.item.mask = TVIF_TEXT | TVIF_HANDLE | TVIF_PARAM | TVIF_STATE;
  d.item.hItem = Handle(n);
  d.item.lParam = n->param;
  d.item.state = n->state;
  d.item.pszText = text.data();
  d.item.cchTextMax = static_cast<int>(text.size() + 1);
  // A non-zero answer refuses the edit. The parent may also delete the item or the tree while it
  // answers, so both are tested again.
  if (plat::NotifyParent(h, TVN_BEGINLABELEDITW, &d.hdr)) return nullptr;
  if (!St(h) || !(n = FindId(h, id))) return nullptr;
  const int row = RowOf(h, n);
  if (row < 0) return nullptr;
  const RowParts p = Parts(h, n, row);
  RECT c;
  GetClientRect(h, &c);
  // Some room to type: a label from 57 to 101 gets a box up to 141. The window's right edge then
  // limits it, but not to less than 60 pixels.
  const int right = std::max<int>(p.label_right + 40, p.label_left + 60);
  HWND edit =
      CreateWindowExW(0, u"Edit", text.c_str(), WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, p.label_left, p.top,
                      std::min<int>(right, std::max<int>(c.right, p.label_left + 60)) - p.label_left, p.bottom - p.top,
                      h, nullptr, nullptr, nullptr);
  if (!edit) return nullptr;
  HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessageW(h, WM_GETFONT, 0, 0));
  if (font) SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  // Both properties are set before the procedure is swapped, because EditProc without its stored
  // procedure falls back to DefWindowProcW.
  SetPropW(edit, kEditTree, h);
  SetPropW(edit, kEditProc, reinterpret_cast<HANDLE>(GetWindowLongPtrW(edit, GWLP_WNDPROC)));
  SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&EditProc));
  // Set before the box gets the focus: EditProc treats Enter, Escape and a loss of focus as the
  // end of the edit only for the box recorded here.
  St(h)->edit = edit;
  St(h)->edit_item = id;
  SendMessageW(edit, EM_SETSEL, 0, -1);
  SetFocus(edit);
  return edit;
}

// One image: the item's picture (when the tree has images) and its text, on a masked ground.
HIMAGELIST CreateDragImage(HWND h, Node* n) {
  constexpr COLORREF kKey = RGB(255, 0, 255);
  const TreeState* st = St(h);
  const SIZE img = ImageSize(st->normal);
  const std::u16string text = TextOf(h, n);
  if (!(st = St(h)) || !(n = FindId(h, n->id))) return nullptr;
  const int text_w = WithFont(h, [&](HDC dc) {
    SIZE sz{};
    if (!text.empty()) GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &sz);
    return static_cast<int>(sz.cx);
  });
  // The same spacing as in Parts, but from 0: no indent, button or state image belongs to the drag
  // image.
  const int label_left = img.cx ? img.cx + 3 : 0;
  const int w = std::max(1, label_left + text_w + 2 * kLabelPad);
  const int ht = std::max(1, ItemHeight(h));
  HBITMAP bm = CreateBitmap(w, ht, 1, 32, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bm);
  HGDIOBJ old_font = plat::ctl::SelectControlFont(h, dc);
  HBRUSH key = CreateSolidBrush(kKey);
  RECT all{0, 0, w, ht};
  // The ground is painted in the key colour that MaskedImageList is given below, so what is not
  // covered by picture or text is meant to be masked out.
  FillRect(dc, &all, key);
  DeleteObject(key);
  if (st->normal) {
    const int i = ImageOf(h, n, false);
    if (i >= 0) ImageList_Draw(st->normal, i, dc, 0, (ht - img.cy) / 2, ILD_NORMAL);
  }
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, st->ink != CLR_NONE ? st->ink : GetSysColor(COLOR_WINDOWTEXT));
  RECT tr{label_left + kLabelPad, 0, w, ht};
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &tr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  if (old_font) SelectObject(dc, old_font);
  // The bitmap must be out of the device context before an image list takes it.
  SelectObject(dc, old);
  DeleteDC(dc);
  HIMAGELIST list = plat::ctl::MaskedImageList(bm, w, ht, kKey);
  DeleteObject(bm);
  return list;
}

// --- The window procedure ----------------------------------------------------------------------

LRESULT CALLBACK TreeProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_NCCREATE) {
    plat::ctl::SetSlot(h, 0, reinterpret_cast<LONG_PTR>(new TreeState));
    return DefWindowProcW(h, m, w, l);
  }
  TreeState* st = St(h);
  // Messages before WM_NCCREATE and after WM_NCDESTROY find no state and get the default handling.
  // The cases below rely on `st`, but must fetch it again after the parent has run.
  if (!st) return DefWindowProcW(h, m, w, l);
  const POINT pt{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
  switch (m) {
    case WM_NCDESTROY:
      // Cleared before the state is freed, so that St gives null and not a dangling pointer.
      plat::ctl::SetSlot(h, 0, 0);
      delete st;
      RemovePropW(h, u"plat.font");
      return 0;
    case WM_DESTROY:
      // The parent hears of every item going, as with TVM_DELETEITEM of the root (an edit
      // that runs goes with its item).
      DeleteKids(h, &st->root);
      return 0;
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case TVM_INSERTITEMW: return reinterpret_cast<LRESULT>(Insert(h, reinterpret_cast<const TVINSERTSTRUCTW*>(l)));
    case TVM_DELETEITEM: {
      const auto item = reinterpret_cast<HTREEITEM>(l);
      if (!item || item == TVI_ROOT) {
        // Emptying the tree moves no selection from item to item: with the caret gone first, the
        // parent gets just a TVN_DELETEITEM for each item.
        st->caret = nullptr;
        DeleteKids(h, &st->root);
        Changed(h);
        return TRUE;
      }
      Node* n = Find(h, item);
      if (!n) return FALSE;
      MoveCaretFrom(h, n);
      // MoveCaretFrom told the parent of the new selection, so the item may be gone already.
      if ((n = Find(h, item))) DeleteOne(h, n);
      Changed(h);
      return TRUE;
    }
    case TVM_EXPAND: {
      Node* n = Find(h, reinterpret_cast<HTREEITEM>(l));
      return n ? Expand(h, n, static_cast<UINT>(w), false) : FALSE;
    }
    case TVM_GETITEMRECT: {
      auto* r = reinterpret_cast<RECT*>(l);
      if (!r) return FALSE;
      // The caller puts the item's handle at the start of the rectangle, so it is read before the
      // result is written over it.
      Node* n = Find(h, *reinterpret_cast<HTREEITEM*>(r));
      const int row = n ? RowOf(h, n) : -1;
      if (row < 0) return FALSE;
      const RowParts p = Parts(h, n, row);
      RECT c;
      GetClientRect(h, &c);
      *r = w ? RECT{p.label_left, p.top, p.label_right, p.bottom} : RECT{0, p.top, c.right, p.bottom};
      return TRUE;
    }
    case TVM_GETCOUNT: return static_cast<LRESULT>(st->items.size());
    case TVM_GETINDENT: return st->indent;
    case TVM_SETINDENT:
      // At least 13, so the 9 pixel button fits into its column with room to spare.
      st->indent = std::max(static_cast<int>(w), kButton + 4);
      Changed(h);
      return 0;
    case TVM_GETIMAGELIST:
      return reinterpret_cast<LRESULT>(w == TVSIL_STATE ? st->states : w == TVSIL_NORMAL ? st->normal : nullptr);
    case TVM_SETIMAGELIST: {
      HIMAGELIST* slot = w == TVSIL_STATE ? &st->states : w == TVSIL_NORMAL ? &st->normal : nullptr;
      if (!slot) return 0;
      HIMAGELIST old = *slot;
      *slot = reinterpret_cast<HIMAGELIST>(l);
      Changed(h);
      return reinterpret_cast<LRESULT>(old);
    }
    case TVM_GETNEXTITEM:
      return reinterpret_cast<LRESULT>(Next(h, static_cast<UINT>(w), reinterpret_cast<HTREEITEM>(l)));
    case TVM_SELECTITEM: {
      const auto item = reinterpret_cast<HTREEITEM>(l);
      Node* n = Find(h, item);
      // A null handle is allowed and clears the caret or the drop target; a handle that is not in
      // this tree is refused.
      if (item && !n) return FALSE;
      if (w == TVGN_CARET) return Select(h, n, TVC_UNKNOWN);
      if (w == TVGN_DROPHILITE) {
        if (st->drop) st->drop->state &= ~TVIS_DROPHILITED;
        st->drop = n;
        if (n) n->state |= TVIS_DROPHILITED;
        Changed(h);
        return TRUE;
      }
      if (w == TVGN_FIRSTVISIBLE) {
        const int row = n ? RowOf(h, n) : -1;
        if (row < 0) return FALSE;
        ScrollTo(h, row);
        return TRUE;
      }
      return FALSE;
    }
    case TVM_GETEDITCONTROL: return reinterpret_cast<LRESULT>(st->edit);
    case TVM_EDITLABELW: {
      Node* n = Find(h, reinterpret_cast<HTREEITEM>(l));
      return n ? reinterpret_cast<LRESULT>(BeginEdit(h, n)) : 0;
    }
    case TVM_CREATEDRAGIMAGE: {
      Node* n = Find(h, reinterpret_cast<HTREEITEM>(l));
      return n ? reinterpret_cast<LRESULT>(CreateDragImage(h, n)) : 0;
    }
    case TVM_ENDEDITLABELNOW: return EndEdit(h, w != 0) ? TRUE : FALSE;
    case TVM_GETVISIBLECOUNT: return PageRows(h);
    case TVM_HITTEST: {
      auto* hi = reinterpret_cast<TVHITTESTINFO*>(l);
      if (!hi) return 0;
      hi->hItem = Handle(HitTest(h, hi->pt, &hi->flags));
      return reinterpret_cast<LRESULT>(hi->hItem);
    }
    case TVM_SORTCHILDREN: {
      const auto item = reinterpret_cast<HTREEITEM>(l);
      Node* n = (!item || item == TVI_ROOT) ? &st->root : Find(h, item);
      if (!n) return FALSE;
      // Compares the stored texts, so an item with a callback text sorts as an empty one; the
      // parent is not asked.
      SortKids(n, w != 0, [](const Node* a, const Node* b) { return plat::CompareNoCase(a->text, b->text) < 0; });
      Changed(h);
      return TRUE;
    }
    case TVM_SORTCHILDRENCB: {
      const auto* cb = reinterpret_cast<const TVSORTCB*>(l);
      if (!cb || !cb->lpfnCompare) return FALSE;
      Node* n = (!cb->hParent || cb->hParent == TVI_ROOT) ? &st->root : Find(h, cb->hParent);
      if (!n) return FALSE;
      const TVSORTCB sort = *cb;
      // One level only, unlike TVM_SORTCHILDREN, which can go deeper. The caller's function sees
      // the items' `lParam` values and not their texts.
      SortKids(n, false,
               [&](const Node* a, const Node* b) { return sort.lpfnCompare(a->param, b->param, sort.lParam) < 0; });
      Changed(h);
      return TRUE;
    }
    case TVM_ENSUREVISIBLE: {
      Node* n = Find(h, reinterpret_cast<HTREEITEM>(l));
      if (!n || !ShowAncestors(h, n) || !(n = Find(h, reinterpret_cast<HTREEITEM>(l)))) return FALSE;
      ScrollIntoView(h, n);
      return TRUE;
    }
    case TVM_SETITEMHEIGHT: {
      const int old = ItemHeight(h);
      // 0 or a negative value such as -1 returns to the height taken from font and images.
      st->item_height = static_cast<int>(static_cast<INT_PTR>(w)) > 0 ? static_cast<int>(w) : 0;
      Changed(h);
      return old;
    }
    case TVM_GETITEMHEIGHT: return ItemHeight(h);
    case TVM_SETBKCOLOR: {
      const COLORREF old = st->bk == CLR_NONE ? static_cast<COLORREF>(-1) : st->bk;
      st->bk = static_cast<COLORREF>(l);
      Changed(h);
      return static_cast<LRESULT>(old);
    }
    case TVM_GETBKCOLOR: return st->bk == CLR_NONE ? -1 : static_cast<LRESULT>(st->bk);
    case TVM_SETTEXTCOLOR: {
      const COLORREF old = st->ink == CLR_NONE ? static_cast<COLORREF>(-1) : st->ink;
      st->ink = static_cast<COLORREF>(l);
      Changed(h);
      return static_cast<LRESULT>(old);
    }
    case TVM_GETTEXTCOLOR: return st->ink == CLR_NONE ? -1 : static_cast<LRESULT>(st->ink);
    case TVM_GETITEMSTATE: {
      Node* n = Find(h, reinterpret_cast<HTREEITEM>(w));
      return n ? static_cast<LRESULT>(n->state & static_cast<UINT>(l)) : 0;
    }
    case TVM_GETITEMW: return GetItem(h, reinterpret_cast<TVITEMW*>(l));
    case TVM_SETITEMW: {
      const auto* it = reinterpret_cast<const TVITEMW*>(l);
      Node* n = it ? Find(h, it->hItem) : nullptr;
      if (!n) return FALSE;
      SetFields(n, *it);
      Changed(h);
      return TRUE;
    }
    case WM_LBUTTONDOWN: PressLeft(h, pt, false); return 0;
    case WM_LBUTTONDBLCLK: {
      UINT flags = 0;
      HitTest(h, pt, &flags);
      // A double click on a button counts as a second single press, so quick clicks on it fold and
      // unfold each time.
      PressLeft(h, pt, flags != TVHT_ONITEMBUTTON);
      return 0;
    }
    case WM_RBUTTONDOWN: {
      if (GetFocus() != h) SetFocus(h);
      if (!(st = St(h))) return 0;
      UINT flags = 0;
      Node* n = HitTest(h, pt, &flags);
      st->rdown = true;
      st->dragging = false;
      // A right press does not move the selection; it only notes the item for the drag or for
      // NM_RCLICK.
      st->down_item = n && (flags & TVHT_ONITEM) ? n->id : 0;
      st->down_at = pt;
      SetCapture(h);
      return 0;
    }
    case WM_MOUSEMOVE: MoveMouse(h, pt); return 0;
    case WM_LBUTTONUP: Release(h, false); return 0;
    case WM_RBUTTONUP: Release(h, true); return 0;
    case WM_CAPTURECHANGED:
      // The capture was released or went to another window, so the press is over; a later move or
      // release must not act on it.
      if (reinterpret_cast<HWND>(l) != h) st->ldown = st->rdown = false;
      return 0;
    case WM_KEYDOWN: OnKey(h, w, l); return 0;
    case WM_VSCROLL: {
      const int page = PageRows(h);
      int top = st->top;
      switch (LOWORD(w)) {
        case SB_LINEUP: --top; break;
        case SB_LINEDOWN: ++top; break;
        case SB_PAGEUP: top -= page; break;
        case SB_PAGEDOWN: top += page; break;
        case SB_TOP: top = 0; break;
        // Past the end on purpose: UpdateBar brings it back to the last full page.
        case SB_BOTTOM: top = static_cast<int>(Rows(h).size()); break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: top = static_cast<short>(HIWORD(w)); break;
        default: return 0;
      }
      ScrollTo(h, top);
      return 0;
    }
    // One notch is WHEEL_DELTA (120), so 3 rows: a `top` of 10 becomes 7 when the wheel is turned
    // away from the user. ScrollTo sees to the limits.
    case WM_MOUSEWHEEL: ScrollTo(h, st->top - 3 * static_cast<short>(HIWORD(w)) / WHEEL_DELTA); return 0;
    case WM_SIZE: Changed(h); return 0;
    case WM_SETFOCUS:
      InvalidateRect(h, nullptr, FALSE);
      Notify(h, NM_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      InvalidateRect(h, nullptr, FALSE);
      Notify(h, NM_KILLFOCUS);
      return 0;
    case WM_ENABLE: InvalidateRect(h, nullptr, TRUE); return 0;
    case WM_PAINT: Paint(h); return 0;
    // Paint fills the whole client area itself; erasing first would only flicker.
    case WM_ERASEBKGND: return 1;
    default: {
      LRESULT r;
      // Handled apart from the other font messages because a new font can change the row height,
      // and with it the page and the scroll range.
      if (m == WM_SETFONT) {
        plat::ctl::FontMessage(h, m, w, &r);
        Changed(h);
        return 0;
      }
      if (plat::ctl::FontMessage(h, m, w, &r)) return r;
      return DefWindowProcW(h, m, w, l);
    }
  }
}

}  // namespace

void plat::ctl::RegisterTreeViewClass() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  // Without CS_DBLCLKS the window would get no WM_LBUTTONDBLCLK. The redraw styles repaint
  // everything on a new size.
  wc.style = CS_DBLCLKS | CS_PARENTDC | CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = TreeProc;
  wc.cbWndExtra = plat::ctl::kSlotBytes;
  wc.lpszClassName = WC_TREEVIEWW;
  plat::RegisterSystemClass(wc);
}
