// The list view: items with a text per column, an image, a value and state bits; columns in
// a header of its own; the four views; selection, focus and check boxes; sorting through the
// caller's comparison; texts, images and states a parent keeps itself (callbacks). Every
// change of an item's state, by code or by a person, goes through SetState, which asks the
// parent (LVN_ITEMCHANGING) and tells it (LVN_ITEMCHANGED) with the old and new states.
// Header notifications are passed on to the list's parent; a click on a title becomes
// LVN_COLUMNCLICK. The parent's answers may change the list: every step checks that the
// window and the item are still there.
#include "ctl_listview.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <numeric>

#include "controls/classes.h"
#include "ctl_text.h"
#include "plat/unicode.h"

namespace plat::lv {
namespace {

// Reads made for a caller never ask the parent with a smaller buffer than this, so a short
// cchTextMax cuts the final copy and not the parent's answer.
constexpr int kDispText = 260;  // the buffer a parent answering LVN_GETDISPINFO gets

// Take the generation before anything that can run the parent's code and compare it afterwards.
// Inserting and deleting items raise it, so an equal value means an index checked earlier is still
// in range. Sorting and changes of state or text leave it as it is. The order of the tests
// matters: the data is looked up only for a window that still exists.
bool Alive(HWND h, std::uint64_t generation) { return IsWindow(h) && LV(h) && LV(h)->generation == generation; }

// The parent's answer to LVN_GETDISPINFO for the parts of `mask`; false when the list or the
// item went away meanwhile.
struct Disp {
  // Meaningful only when LVIF_TEXT was asked for. Image and state are copied back from the record
  // in any case, so a caller reads just the part it asked about.
  std::u16string text;
  int image = 0;
  UINT state = 0;
};

// Info and Ch come as a pair, the ANSI or the Unicode record with its character type. The caller
// must have checked `i`. The references `st` and `it` serve only to fill the record; once the
// parent has been called the item has to be looked up again.
template <class Info, class Ch>
bool AskWith(HWND h, UINT code, int i, int sub, UINT mask, int cch, Disp* out) {
  ListView* st = LV(h);
  const std::uint64_t gen = st->generation;
  const Item& it = st->items[static_cast<std::size_t>(i)];
  cch = std::max(cch, 1);
  // One character more than the parent is told of: with cch 260 a parent may fill all 260 without
  // a terminator, and the scan below still has index 260 to write the zero to.
  std::vector<Ch> buf(static_cast<std::size_t>(cch) + 1, Ch(0));
  Info nm{};
  nm.item.mask = mask;
  nm.item.iItem = i;
  nm.item.iSubItem = sub;
  // The record goes out with the stored values in it, so a field the parent leaves alone comes
  // back as the list's own value.
  nm.item.state = it.state;
  nm.item.stateMask = st->callback_mask;
  nm.item.pszText = buf.data();
  nm.item.cchTextMax = cch;
  nm.item.iImage = it.image;
  nm.item.lParam = it.lparam;
  nm.item.iIndent = it.indent;
  plat::NotifyParent(h, code, &nm.hdr);
  // The record and the buffer are locals and survive a change of the list; the item they describe
  // may not.
  if (!Alive(h, gen)) return false;
  if (mask & LVIF_TEXT) {
    const Ch* p = nm.item.pszText;
    if (p == buf.data()) {
      std::size_t n = 0;
      while (n < static_cast<std::size_t>(cch) && buf[n]) ++n;
      buf[n] = 0;
    }
    // The parent may point at a text of its own instead of filling the buffer.
    const bool none = !p || p == reinterpret_cast<const Ch*>(static_cast<INT_PTR>(-1));
    // The text is copied here, so a pointer the parent set to its own storage needs to stay good
    // only until this point. Null and the callback marker -1 both give an empty text.
    if constexpr (sizeof(Ch) == 1) out->text = none ? u"" : plat::ctl::FromAnsi(reinterpret_cast<const char*>(p));
    else out->text = none ? u"" : std::u16string(plat::U16View(reinterpret_cast<const char16_t*>(p)));
  }
  out->image = nm.item.iImage;
  out->state = nm.item.state;
  // The flag is read from the record the parent returned, while `mask` still says what was asked;
  // just the parts that were asked for are kept. A state is not kept.
  if (nm.item.mask & LVIF_DI_SETITEM) {
    // The parent asks the list to keep what it answered.
    Item& kept = LV(h)->items[static_cast<std::size_t>(i)];
    if (mask & LVIF_TEXT) {
      if (kept.texts.size() <= static_cast<std::size_t>(sub)) kept.texts.resize(static_cast<std::size_t>(sub) + 1);
      // Clearing the callback flag ends the questions for this column: from now on ItemText finds
      // the stored text and returns it at once.
      kept.texts[static_cast<std::size_t>(sub)] = Text{out->text, false};
    }
    if ((mask & LVIF_IMAGE) && sub == 0) kept.image = out->image;
  }
  return true;
}

// The form of the question follows the list's `unicode` flag, which comes from the parent at
// creation and on WM_NOTIFYFORMAT, or from LVM_SETUNICODEFORMAT.
bool Ask(HWND h, int i, int sub, UINT mask, int cch, Disp* out) {
  if (LV(h)->unicode) return AskWith<NMLVDISPINFOW, WCHAR>(h, LVN_GETDISPINFOW, i, sub, mask, cch, out);
  return AskWith<NMLVDISPINFOA, char>(h, LVN_GETDISPINFOA, i, sub, mask, cch, out);
}

}  // namespace

// Sends one NMLISTVIEW and returns the parent's answer; for LVN_ITEMCHANGING a nonzero answer
// refuses the change. The parent may change or destroy the list before this returns, so callers
// look everything up again.
LRESULT NotifyItem(HWND h, UINT code, int item, int sub, UINT new_state, UINT old_state, UINT changed, POINT at) {
  NMLISTVIEW nm{};
  nm.iItem = item;
  nm.iSubItem = sub;
  nm.uNewState = new_state;
  nm.uOldState = old_state;
  nm.uChanged = changed;
  nm.ptAction = at;
  // Read before sending, so a handler of LVN_DELETEITEM gets the value of the item that is about
  // to go. Item -1, used for the whole list, gives 0.
  nm.lParam = Valid(h, item) ? LV(h)->items[static_cast<std::size_t>(item)].lparam : 0;
  return plat::NotifyParent(h, code, &nm.hdr);
}

LRESULT NotifyActivate(HWND h, UINT code, int item, int sub, POINT at, UINT key_flags) {
  NMITEMACTIVATE nm{};
  nm.iItem = item;
  nm.iSubItem = sub;
  if (Valid(h, item)) {
    // Nothing changes with an activation, so the old and new state are the same. Without a valid
    // item both stay 0, as does the value.
    nm.uOldState = nm.uNewState = LV(h)->items[static_cast<std::size_t>(item)].state;
    nm.lParam = LV(h)->items[static_cast<std::size_t>(item)].lparam;
  }
  nm.ptAction = at;
  nm.uKeyFlags = key_flags;
  return plat::NotifyParent(h, code, &nm.hdr);
}

// Returns a copy, because asking the parent can make any reference into the items useless. A bad
// index, a missing column and a list that changed during the question all give an empty text.
std::u16string ItemText(HWND h, int i, int sub, int cch) {
  if (!Valid(h, i) || sub < 0) return {};
  const Item& it = LV(h)->items[static_cast<std::size_t>(i)];
  // An item's texts grow only as far as the highest column that was set, so there may be fewer
  // texts than columns.
  if (static_cast<std::size_t>(sub) >= it.texts.size()) return {};
  if (!it.texts[static_cast<std::size_t>(sub)].callback) return it.texts[static_cast<std::size_t>(sub)].text;
  Disp d;
  return Ask(h, i, sub, LVIF_TEXT, cch, &d) ? d.text : std::u16string();
}

// A stored image is returned without a message; I_IMAGECALLBACK asks the parent each time, unless
// it told the list to keep the answer. -1 means a bad index or a list that changed during the
// question.
int ItemImage(HWND h, int i) {
  if (!Valid(h, i)) return -1;
  const int image = LV(h)->items[static_cast<std::size_t>(i)].image;
  if (image != I_IMAGECALLBACK) return image;
  Disp d;
  return Ask(h, i, 0, LVIF_IMAGE, 1, &d) ? d.image : -1;
}

UINT ItemState(HWND h, int i) {
  if (!Valid(h, i)) return 0;
  const UINT state = LV(h)->items[static_cast<std::size_t>(i)].state;
  const UINT mask = LV(h)->callback_mask;
  // Without a callback mask the stored bits are the whole truth and the parent is not disturbed.
  if (!mask) return state;
  Disp d;
  if (!Ask(h, i, 0, LVIF_STATE, 1, &d)) return state;
  // The parent decides the bits in the mask, the list the others. With mask 4, stored 3 and an
  // answer of 6 the result is (3 & ~4) | (6 & 4) = 7; the parent's bit 2 is ignored because it is
  // outside the mask.
  return (state & ~mask) | (d.state & mask);
}

// --- States ----------------------------------------------------------------------------------

namespace {

// The change of one item, asked and told; the rules for focus and single selection are the
// caller's.
bool ChangeOne(HWND h, int i, UINT state, UINT mask) {
  ListView* st = LV(h);
  const std::uint64_t gen = st->generation;
  const UINT old = st->items[static_cast<std::size_t>(i)].state;
  // Bits outside the mask keep their value: old 3 (focused and selected), state 0 and mask 2 give
  // 1, which is focused only.
  const UINT now = (old & ~mask) | (state & mask);
  // Setting what is already set counts as success and sends nothing.
  if (now == old) return true;
  if (NotifyItem(h, LVN_ITEMCHANGING, i, 0, now, old, LVIF_STATE, POINT{0, 0})) return false;
  if (!Alive(h, gen)) return false;
  st = LV(h);
  Item& it = st->items[static_cast<std::size_t>(i)];
  // Read again, because the parent may have changed this very item while it was being asked. The
  // new state is built on what is there now, and the parent is told that as the old state.
  const UINT before = it.state;
  it.state = (before & ~mask) | (state & mask);
  // Keeps `focus` in step with the LVIS_FOCUSED bit. An item that loses the bit clears `focus`
  // only if it was the one named there.
  if (it.state & LVIS_FOCUSED) st->focus = i;
  else if (st->focus == i) st->focus = -1;
  InvalidateRect(h, nullptr, TRUE);
  // This may destroy the list. Nothing is touched after it, and callers check Alive before they go
  // on, even when the result is true.
  NotifyItem(h, LVN_ITEMCHANGED, i, 0, it.state, before, LVIF_STATE, POINT{0, 0});
  return true;
}

// Every item at once (LVM_SETITEMSTATE with -1): one notification for all, item -1.
bool ChangeAll(HWND h, UINT state, UINT mask) {
  ListView* st = LV(h);
  // Selecting everything cannot hold in a single-selection list, so it is refused before the
  // parent is asked. Deselecting everything is allowed.
  if (SingleSel(h) && (state & mask & LVIS_SELECTED)) return false;
  state &= ~LVIS_FOCUSED;  // one item at most has the focus
  const std::uint64_t gen = st->generation;
  // The items may all have different states, so 0 stands as the old state and the new state holds
  // just the bits being set.
  if (NotifyItem(h, LVN_ITEMCHANGING, -1, 0, state & mask, 0, LVIF_STATE, POINT{0, 0})) return false;
  if (!Alive(h, gen)) return false;
  st = LV(h);
  for (Item& it : st->items) it.state = (it.state & ~mask) | (state & mask);
  // The focus bit was taken out of `state` above, so a mask that covers it has just cleared it on
  // every item.
  if (mask & LVIS_FOCUSED) st->focus = -1;
  InvalidateRect(h, nullptr, TRUE);
  NotifyItem(h, LVN_ITEMCHANGED, -1, 0, state & mask, 0, LVIF_STATE, POINT{0, 0});
  return true;
}

bool Selected(HWND h, int i) {
  // Goes by the stored bit and not by ItemState, so it sends no message and can be used freely
  // inside loops.
  return Valid(h, i) && (LV(h)->items[static_cast<std::size_t>(i)].state & LVIS_SELECTED);
}

// The focus leaves its item for `next`.
void FocusLeaves(HWND h, int next) {
  // The parent may refuse the loss. Then `focus` still names the old item, and SetState checks for
  // that before it gives the focus to another.
  const int f = LV(h)->focus;
  if (f >= 0 && f != next && Valid(h, f)) ChangeOne(h, f, 0, LVIS_FOCUSED);
}

}  // namespace

// Each change runs the parent's code, so both the generation and the count are tested again in
// every round. An item whose change is refused stays selected and the loop goes on with the next;
// since no index is negative, -1 as `except` spares none.
void DeselectAll(HWND h, int except) {
  const std::uint64_t gen = LV(h)->generation;
  for (int k = 0; Alive(h, gen) && k < Count(h); ++k)
    if (k != except && Selected(h, k)) ChangeOne(h, k, 0, LVIS_SELECTED);
}

// The order is fixed: other items lose the selection, the old item loses the focus, then this item
// changes. The parent therefore sees the losses before the gain. Returns false when the item is
// not valid, the parent refuses, or the list changed on the way; losses already made are not
// undone.
bool SetState(HWND h, int i, UINT state, UINT mask) {
  if (i == -1) return ChangeAll(h, state, mask);
  if (!Valid(h, i)) return false;
  const std::uint64_t gen = LV(h)->generation;
  const UINT old = LV(h)->items[static_cast<std::size_t>(i)].state;
  // Only a bit that really turns on takes something from the other items. Setting an item that is
  // already selected deselects nothing.
  const bool gains_selection = (mask & LVIS_SELECTED) && (state & LVIS_SELECTED) && !(old & LVIS_SELECTED);
  const bool gains_focus = (mask & LVIS_FOCUSED) && (state & LVIS_FOCUSED) && !(old & LVIS_FOCUSED);
  if (gains_selection && SingleSel(h)) DeselectAll(h, i);
  if (!Alive(h, gen)) return false;
  if (gains_focus) {
    FocusLeaves(h, i);
    if (!Alive(h, gen)) return false;
    // Taking the bit out of the mask still lets the rest through: with mask 3 (selected and
    // focused) the item becomes selected with mask 2, and there are never two focused items.
    if (LV(h)->focus >= 0 && LV(h)->focus != i) mask &= ~LVIS_FOCUSED;  // the old one kept it
  }
  return ChangeOne(h, i, state, mask);
}

// Applies the rules for a click or key with shift and ctrl on top of SetState. `mark` is the fixed
// end of a shift range: plain and ctrl selection move it to the item, shift selection leaves it in
// place. After each step the list may have changed, hence the repeated checks.
void PersonSelects(HWND h, int i, bool shift, bool ctrl) {
  if (!Valid(h, i)) return;
  ListView* st = LV(h);
  const std::uint64_t gen = st->generation;
  const UINT both = LVIS_SELECTED | LVIS_FOCUSED;
  // In a single-selection list shift and ctrl have no effect and the item is selected like any
  // other.
  if (SingleSel(h) || (!shift && !ctrl)) {
    DeselectAll(h, i);
    if (!Alive(h, gen)) return;
    SetState(h, i, both, both);
    if (Alive(h, gen)) LV(h)->mark = i;
    return;
  }
  if (ctrl && !shift) {
    // Toggles the item; the focus moves to it either way.
    FocusLeaves(h, i);
    if (!Alive(h, gen)) return;
    // The selection is read after the focus has moved, since a handler may have changed it in
    // between.
    SetState(h, i, (Selected(h, i) ? 0 : LVIS_SELECTED) | LVIS_FOCUSED, both);
    if (Alive(h, gen)) LV(h)->mark = i;
    return;
  }
  // Shift: the range from the mark; with ctrl the rest of the selection stays.
  const int anchor = Valid(h, st->mark) ? st->mark : (Valid(h, st->focus) ? st->focus : i);
  // With the anchor at 5 and the item at 2 the range is 2 to 5. The mark stays at 5, so a
  // following shift selection of 7 gives 5 to 7. The anchor was worked out before any message,
  // while `mark` and `focus` are still untouched.
  const int a = std::min(anchor, i), b = std::max(anchor, i);
  if (!ctrl)
    for (int k = 0; Alive(h, gen) && k < Count(h); ++k)
      if ((k < a || k > b) && Selected(h, k)) ChangeOne(h, k, 0, LVIS_SELECTED);
  if (!Alive(h, gen)) return;
  // The old item gives up the focus before the range is selected, so this loss is reported ahead
  // of the gains.
  FocusLeaves(h, i);
  for (int k = a; Alive(h, gen) && k <= b && k < Count(h); ++k) {
    // Only the item itself gets the focus, and it goes through SetState for that rule. The others
    // merely gain the selection; items already selected are passed over.
    if (k == i) SetState(h, k, both, both);
    else if (!Selected(h, k)) ChangeOne(h, k, LVIS_SELECTED, LVIS_SELECTED);
  }
  // Matters when there was no valid mark and the anchor came from the focus or the item itself:
  // the next range starts from the same place.
  if (Alive(h, gen)) LV(h)->mark = anchor;
}

namespace {

// --- Items -----------------------------------------------------------------------------------

template <class Ch>
Text TextIn(const Ch* p) {
  // The pointer value -1 is the platform's marker for a text the parent keeps. It must be tested
  // before the pointer is read. Null is ruled out by the callers.
  if (p == reinterpret_cast<const Ch*>(static_cast<INT_PTR>(-1))) return Text{u"", true};
  if constexpr (sizeof(Ch) == 1) return Text{plat::ctl::FromAnsi(reinterpret_cast<const char*>(p)), false};
  else return Text{std::u16string(plat::U16View(reinterpret_cast<const char16_t*>(p))), false};
}

// Must follow each insertion or removal at `at`, or the three indexes would name other items.
// Inserting at 2 moves 2 to 3 and leaves 1; removing 2 turns 2 into -1 and 5 into 4. An index of
// -1 stays.
void ShiftIndexes(HWND h, int at, int by) {
  ListView* st = LV(h);
  for (int* p : {&st->focus, &st->mark, &st->hot}) {
    if (*p < 0) continue;
    if (by < 0 && *p == at) *p = -1;
    else if (*p >= at) *p += by;
  }
}

// Where a new item goes in a sorted list (LVS_SORTASCENDING / LVS_SORTDESCENDING): after the
// items whose text compares lower (higher) or equal, without regard to case.
int SortedPosition(HWND h, const std::u16string& text) {
  const bool down = (plat::ctl::StyleOf(h) & LVS_SORTDESCENDING) != 0;
  for (int k = 0; k < Count(h); ++k) {
    // Ascending, the first item that is greater than the new text marks the place: "b" into "a",
    // "c" passes "a" and stops at 1. An equal item does not stop the loop, so a new item comes
    // after its equals. Reading an item's text may ask the parent.
    const int c = plat::CompareNoCase(text, ItemText(h, k, 0));
    if (down ? c > 0 : c < 0) return k;
  }
  return Count(h);
}

// Adds a whole item and returns its index, or -1; subitems are refused, since their texts are set
// on an item that exists. The item is built completely before it goes into the list.
template <class Rec>
LRESULT InsertItem(HWND h, const Rec* rec) {
  if (!rec || rec->iSubItem != 0) return -1;
  ListView* st = LV(h);
  Item it;
  // Every item has at least the text of column 0. SetItem uses texts[0] without a check and relies
  // on this.
  it.texts.resize(1);
  if (rec->mask & LVIF_TEXT) it.texts[0] = rec->pszText ? TextIn(rec->pszText) : Text{};
  if (rec->mask & LVIF_IMAGE) it.image = rec->iImage;
  if (rec->mask & LVIF_PARAM) it.lparam = rec->lParam;
  if (rec->mask & LVIF_INDENT) it.indent = std::max(rec->iIndent, 0);
  UINT wanted = (rec->mask & LVIF_STATE) ? (rec->state & rec->stateMask) : 0;
  // With check boxes on, an item that brings no state image of its own starts with image 1, the
  // unchecked box.
  if ((st->ex_style & LVS_EX_CHECKBOXES) && !(wanted & LVIS_STATEIMAGEMASK)) wanted |= INDEXTOSTATEIMAGEMASK(1);
  // Selection and focus go through SetState once the item is in, so that the rules and the
  // notifications hold; the other bits come with the item.
  const UINT later = wanted & (LVIS_SELECTED | LVIS_FOCUSED);
  it.state = wanted & ~later;
  int at;
  if (plat::ctl::StyleOf(h) & (LVS_SORTASCENDING | LVS_SORTDESCENDING)) {
    at = SortedPosition(h, it.texts[0].text);
    // Finding the position can call the parent for texts, and the list may be gone afterwards.
    if (!LV(h)) return -1;
  } else {
    // An index past the end appends: 99 in a list of 3 becomes 3. A negative one inserts at the
    // front.
    at = std::clamp(rec->iItem, 0, Count(h));
  }
  st = LV(h);
  st->items.insert(st->items.begin() + at, std::move(it));
  ShiftIndexes(h, at, 1);
  // Raised before the parent hears of the item, so any call further out that is waiting on a
  // message sees that its indexes are out of date. This call goes on with the new value.
  const std::uint64_t gen = ++st->generation;
  Relayout(h);
  NotifyItem(h, LVN_INSERTITEM, at, 0, 0, 0, 0, POINT{0, 0});
  // A handler that added or removed items may have moved this one, so `at` can no longer be used.
  if (!Alive(h, gen)) return -1;
  if (later) SetState(h, at, later, later);
  return at;
}

// The parent is told while the item is still in the list, so it can read the item or release what
// its value refers to. If the handler adds or removes items itself, nothing more is deleted here.
BOOL DeleteItem(HWND h, int i) {
  if (!Valid(h, i)) return FALSE;
  const std::uint64_t gen = LV(h)->generation;
  NotifyItem(h, LVN_DELETEITEM, i, 0, 0, 0, 0, POINT{0, 0});
  if (!Alive(h, gen)) return FALSE;
  ListView* st = LV(h);
  st->items.erase(st->items.begin() + i);
  ShiftIndexes(h, i, -1);
  ++st->generation;
  Relayout(h);
  return TRUE;
}

BOOL DeleteAll(HWND h) {
  const std::uint64_t gen = LV(h)->generation;
  // A nonzero answer means the parent does not want a notification for each item.
  const bool quiet = NotifyItem(h, LVN_DELETEALLITEMS, -1, 0, 0, 0, 0, POINT{0, 0}) != 0;
  // The items stay in place during the loop, so every index and value the parent sees is still the
  // one it knows.
  for (int k = 0; !quiet && Alive(h, gen) && k < Count(h); ++k)
    NotifyItem(h, LVN_DELETEITEM, k, 0, 0, 0, 0, POINT{0, 0});
  // Weaker than Alive on purpose of the result: whatever the handlers did to the items, all of
  // them go now, so only the list itself has to exist.
  if (!IsWindow(h) || !LV(h)) return FALSE;
  ListView* st = LV(h);
  st->items.clear();
  st->focus = st->mark = st->hot = -1;
  // The scroll positions refer to items that are gone, so they start again from zero along with
  // the indexes.
  st->top = st->first_column = st->scroll_x = st->scroll_y = 0;
  ++st->generation;
  Relayout(h);
  return TRUE;
}

// LVM_SETITEM: a column's text (and nothing else) for a subitem; for the item itself, its
// text, image, value and indent in one change the parent is asked about, then its state.
template <class Rec>
BOOL SetItem(HWND h, const Rec* rec) {
  if (!rec || !Valid(h, rec->iItem) || rec->iSubItem < 0) return FALSE;
  const int i = rec->iItem, sub = rec->iSubItem;
  const std::uint64_t gen = LV(h)->generation;
  if (sub > 0) {
    // A record for a subitem without a text succeeds only if it asks for nothing beyond an image,
    // which is then not stored. LVIF_IMAGE alone gives TRUE, LVIF_PARAM gives FALSE.
    if (!(rec->mask & LVIF_TEXT)) return (rec->mask & ~(LVIF_TEXT | LVIF_IMAGE)) == 0;
    Item& it = LV(h)->items[static_cast<std::size_t>(i)];
    if (it.texts.size() <= static_cast<std::size_t>(sub)) it.texts.resize(static_cast<std::size_t>(sub) + 1);
    // A subitem's text is stored without asking or telling the parent, unlike the text of the item
    // itself.
    it.texts[static_cast<std::size_t>(sub)] = rec->pszText ? TextIn(rec->pszText) : Text{};
    InvalidateRect(h, nullptr, TRUE);
    return TRUE;
  }
  const Item& now = LV(h)->items[static_cast<std::size_t>(i)];
  // The changes are made on a copy and compared with the item, so the parent can be asked about
  // them before anything is altered and hears only of parts that differ.
  Item next = now;
  if (rec->mask & LVIF_TEXT) next.texts[0] = rec->pszText ? TextIn(rec->pszText) : Text{};
  if (rec->mask & LVIF_IMAGE) next.image = rec->iImage;
  if (rec->mask & LVIF_PARAM) next.lparam = rec->lParam;
  if (rec->mask & LVIF_INDENT) next.indent = std::max(rec->iIndent, 0);
  UINT changed = 0;
  // The flag is compared as well as the text, since a callback text and a plain empty one both
  // hold no characters.
  if (next.texts[0].text != now.texts[0].text || next.texts[0].callback != now.texts[0].callback) changed |= LVIF_TEXT;
  if (next.image != now.image) changed |= LVIF_IMAGE;
  if (next.lparam != now.lparam) changed |= LVIF_PARAM;
  if (next.indent != now.indent) changed |= LVIF_INDENT;
  if (changed) {
    // Old and new state are the same here; `changed` tells the parent which parts are meant. `now`
    // refers into the list and is not used after this call.
    if (NotifyItem(h, LVN_ITEMCHANGING, i, 0, now.state, now.state, changed, POINT{0, 0})) return FALSE;
    if (!Alive(h, gen)) return FALSE;
    Item& it = LV(h)->items[static_cast<std::size_t>(i)];
    // The four parts are copied one by one instead of the whole item, so a state the handler has
    // just set is not overwritten by the older copy.
    it.texts[0] = next.texts[0];
    it.image = next.image;
    it.lparam = next.lparam;
    it.indent = next.indent;
    InvalidateRect(h, nullptr, TRUE);
    NotifyItem(h, LVN_ITEMCHANGED, i, 0, it.state, it.state, changed, POINT{0, 0});
    if (!Alive(h, gen)) return FALSE;
  }
  // Comes last because SetState sends its own pair of notifications. It also runs when none of the
  // other parts changed, and its result becomes that of the message.
  if (rec->mask & LVIF_STATE) return SetState(h, i, rec->state, rec->stateMask);
  return TRUE;
}

// Fills just the parts named in the mask. Text, image and state may each ask the parent, so the
// item is checked again after each before the next is read; a failure halfway leaves the parts
// already filled in.
template <class Rec>
BOOL GetItem(HWND h, Rec* rec) {
  if (!rec || !Valid(h, rec->iItem) || rec->iSubItem < 0) return FALSE;
  const int i = rec->iItem, sub = rec->iSubItem;
  if (rec->mask & LVIF_TEXT)
    plat::ctl::CopyText(ItemText(h, i, sub, std::max(rec->cchTextMax, kDispText)), rec->pszText, rec->cchTextMax);
  if (!Valid(h, i)) return FALSE;
  // Only the item itself has an image; a subitem reports that it has none.
  if (rec->mask & LVIF_IMAGE) rec->iImage = sub == 0 ? ItemImage(h, i) : I_IMAGENONE;
  if (!Valid(h, i)) return FALSE;
  if (rec->mask & LVIF_STATE) rec->state = ItemState(h, i) & rec->stateMask;
  if (!Valid(h, i)) return FALSE;
  if (rec->mask & LVIF_PARAM) rec->lParam = LV(h)->items[static_cast<std::size_t>(i)].lparam;
  if (rec->mask & LVIF_INDENT) rec->iIndent = LV(h)->items[static_cast<std::size_t>(i)].indent;
  return TRUE;
}

template <class Rec>
LRESULT GetItemText(HWND h, int i, Rec* rec) {
  // The item comes from the message's wParam and the record supplies the subitem and the buffer,
  // so its mask and iItem are not looked at.
  if (!rec || !Valid(h, i)) return 0;
  return plat::ctl::CopyText(ItemText(h, i, rec->iSubItem, std::max(rec->cchTextMax, kDispText)), rec->pszText,
                             rec->cchTextMax);
}

template <class Rec>
BOOL SetItemText(HWND h, int i, const Rec* rec) {
  if (!rec) return FALSE;
  // A copy, so the caller's record stays as it was. Through SetItem the text of column 0 asks and
  // tells the parent, while that of a subitem does not.
  Rec r = *rec;
  r.mask = LVIF_TEXT;
  r.iItem = i;
  return SetItem(h, &r);
}

// --- Columns ---------------------------------------------------------------------------------

int HeaderWidth(HWND h, int col) {
  // The header holds the widths; the list keeps no copy in its columns. A column the header does
  // not know has width 0.
  HDITEMW hd{};
  hd.mask = HDI_WIDTH;
  return SendMessageW(LV(h)->header, HDM_GETITEMW, static_cast<WPARAM>(col), reinterpret_cast<LPARAM>(&hd)) ? hd.cxy
                                                                                                            : 0;
}

// Does no layout itself: FromHeader lays the list out when the header reports HDN_ITEMCHANGED.
void SetHeaderWidth(HWND h, int col, int width) {
  HDITEMW hd{};
  hd.mask = HDI_WIDTH;
  hd.cxy = std::max(width, 0);
  SendMessageW(LV(h)->header, HDM_SETITEMW, static_cast<WPARAM>(col), reinterpret_cast<LPARAM>(&hd));
}

HDITEMW HeaderRecord(const Column& c, int col, int width, bool with_width) {
  HDITEMW hd{};
  hd.mask = HDI_TEXT | HDI_FORMAT | HDI_IMAGE | (with_width ? HDI_WIDTH : 0u);
  hd.cxy = width;
  // Points into the column's own text, so the record must be sent before that column changes or
  // goes away. The header does not write through it here, as the record is used for inserting and
  // setting only.
  hd.pszText = const_cast<LPWSTR>(c.text.c_str());
  // The justify bits have the same values for list columns and header items (left 0, right 1,
  // center 2), so they can be passed straight on.
  const int justify = col == 0 ? HDF_LEFT : (c.fmt & LVCFMT_JUSTIFYMASK);
  hd.fmt = HDF_STRING | justify | ((c.fmt & LVCFMT_IMAGE) ? HDF_IMAGE : 0) |
           ((c.fmt & LVCFMT_BITMAP_ON_RIGHT) ? HDF_BITMAP_ON_RIGHT : 0);
  hd.iImage = c.image;
  return hd;
}

// Parts the record does not name keep their value. That is what lets InsertColumn set defaults
// first and SetColumn change a column in place. A null text leaves the old one.
template <class Rec>
void ColumnIn(const Rec* rec, Column* c) {
  if (rec->mask & LVCF_FMT) c->fmt = rec->fmt;
  if (rec->mask & LVCF_SUBITEM) c->subitem = rec->iSubItem;
  if (rec->mask & LVCF_IMAGE) c->image = rec->iImage;
  if ((rec->mask & LVCF_TEXT) && rec->pszText) c->text = TextIn(rec->pszText).text;
}

template <class Rec>
LRESULT InsertColumn(HWND h, int col, const Rec* rec) {
  if (!rec || col < 0) return -1;
  ListView* st = LV(h);
  // An index past the end appends, so 9 with two columns becomes 2, and that real index is
  // returned.
  col = std::min(col, static_cast<int>(st->columns.size()));
  Column c;
  // Set before the record is read, so a column without LVCF_SUBITEM shows the subitem of its own
  // position and an explicit one wins.
  c.subitem = col;
  ColumnIn(rec, &c);
  if (col == 0) c.fmt &= ~LVCFMT_JUSTIFYMASK;  // the first column is always left-aligned
  // Columns and header items belong together by index, so each insertion is made in both at the
  // same place. The texts of the items are not moved.
  st->columns.insert(st->columns.begin() + col, c);
  const int width = (rec->mask & LVCF_WIDTH) ? rec->cx : 0;
  HDITEMW hd = HeaderRecord(c, col, width, true);
  SendMessageW(st->header, HDM_INSERTITEMW, static_cast<WPARAM>(col), reinterpret_cast<LPARAM>(&hd));
  // The header's notifications go on to the parent, which may have destroyed the list by now. The
  // other column changes check for the same reason.
  if (LV(h)) Relayout(h);
  return col;
}

template <class Rec>
BOOL SetColumn(HWND h, int col, const Rec* rec) {
  ListView* st = LV(h);
  if (!rec || col < 0 || col >= static_cast<int>(st->columns.size())) return FALSE;
  Column& c = st->columns[static_cast<std::size_t>(col)];
  ColumnIn(rec, &c);
  if (col == 0) c.fmt &= ~LVCFMT_JUSTIFYMASK;
  // The width goes along only when the caller gave one; otherwise the header keeps the width it
  // has.
  HDITEMW hd = HeaderRecord(c, col, rec->cx, (rec->mask & LVCF_WIDTH) != 0);
  SendMessageW(st->header, HDM_SETITEMW, static_cast<WPARAM>(col), reinterpret_cast<LPARAM>(&hd));
  if (LV(h)) Relayout(h);
  return TRUE;
}

// Width and order come from the header, where a person can change them by dragging; the rest comes
// from the list's own record of the column.
template <class Rec>
BOOL GetColumn(HWND h, int col, Rec* rec) {
  ListView* st = LV(h);
  if (!rec || col < 0 || col >= static_cast<int>(st->columns.size())) return FALSE;
  const Column& c = st->columns[static_cast<std::size_t>(col)];
  if (rec->mask & LVCF_FMT) rec->fmt = c.fmt;
  if (rec->mask & LVCF_WIDTH) rec->cx = HeaderWidth(h, col);
  if (rec->mask & LVCF_TEXT) plat::ctl::CopyText(c.text, rec->pszText, rec->cchTextMax);
  if (rec->mask & LVCF_SUBITEM) rec->iSubItem = c.subitem;
  if (rec->mask & LVCF_IMAGE) rec->iImage = c.image;
  if (rec->mask & LVCF_ORDER) {
    HDITEMW hd{};
    hd.mask = HDI_ORDER;
    SendMessageW(st->header, HDM_GETITEMW, static_cast<WPARAM>(col), reinterpret_cast<LPARAM>(&hd));
    rec->iOrder = hd.iOrder;
  }
  return TRUE;
}

BOOL DeleteColumn(HWND h, int col) {
  ListView* st = LV(h);
  if (col < 0 || col >= static_cast<int>(st->columns.size())) return FALSE;
  // Removes the column from both places at the same index, or all later columns would be paired
  // with the wrong header items. The items keep their texts.
  st->columns.erase(st->columns.begin() + col);
  SendMessageW(st->header, HDM_DELETEITEM, static_cast<WPARAM>(col), 0);
  if (LV(h)) Relayout(h);
  return TRUE;
}

int GetColumnWidth(HWND h, int col) {
  switch (ViewOf(h)) {
    case LVS_REPORT: return HeaderWidth(h, col);
    // The list view has one width for all its cells, reported as that of column 0.
    case LVS_LIST: return col == 0 ? MetricsOf(h).cell_width : 0;
    default: return 0;
  }
}

BOOL SetColumnWidth(HWND h, int col, int width) {
  ListView* st = LV(h);
  if (ViewOf(h) == LVS_LIST) {
    if (col != 0 || width < 0) return FALSE;
    st->list_column_width = width;
    Relayout(h);
    return TRUE;
  }
  if (ViewOf(h) != LVS_REPORT || col < 0 || col >= static_cast<int>(st->columns.size())) return FALSE;
  // Both special widths are negative, so they have to be turned into real ones before negative
  // widths are refused below.
  if (width == LVSCW_AUTOSIZE || width == LVSCW_AUTOSIZE_USEHEADER) {
    const bool last = col == static_cast<int>(st->columns.size()) - 1;
    int w = AutoWidth(h, col, width == LVSCW_AUTOSIZE_USEHEADER);
    if (width == LVSCW_AUTOSIZE_USEHEADER && last) {
      // The last column also takes what is left of the client width.
      RECT c;
      GetClientRect(h, &c);
      int before = 0;
      for (int k = 0; k < col; ++k) before += HeaderWidth(h, k);
      // In a client area 500 wide with 300 taken by the columns before it, the last column gets at
      // least 200, or more if its contents need it.
      w = std::max<int>(w, c.right - before);
    }
    width = w;
  }
  // Any other negative value is refused, -3 for example.
  if (width < 0) return FALSE;
  SetHeaderWidth(h, col, width);
  return TRUE;
}

// --- Sorting ---------------------------------------------------------------------------------

// A merge sort that takes the right-hand item first only when the comparison says it is
// smaller: stable, and safe with comparisons that are not consistent (a caller's callback that
// answers -1 for equal items, say).
void MergeSort(std::vector<int>& v, const std::function<int(int, int)>& cmp) {
  std::vector<int> tmp(v.size());
  // Works from the bottom up: runs of 1 are merged into runs of 2, then 4 and so on, until one run
  // covers everything.
  for (std::size_t width = 1; width < v.size(); width *= 2) {
    for (std::size_t lo = 0; lo < v.size(); lo += 2 * width) {
      // The ends are cut to the size: with 5 entries and width 2 the last run begins at 4 with mid
      // and hi both 5, so its single entry is just copied. The bounds alone limit the indexes,
      // whatever the comparison answers.
      const std::size_t mid = std::min(lo + width, v.size()), hi = std::min(lo + 2 * width, v.size());
      std::size_t a = lo, b = mid, o = lo;
      while (a < mid && b < hi) tmp[o++] = cmp(v[a], v[b]) > 0 ? v[b++] : v[a++];
      while (a < mid) tmp[o++] = v[a++];
      while (b < hi) tmp[o++] = v[b++];
    }
    // Each pass has written every entry to `tmp`, so the vectors can simply change places.
    v.swap(tmp);
  }
}

BOOL SortItems(HWND h, LPARAM param, PFNLVCOMPARE fn, bool by_index) {
  if (!fn) return FALSE;
  ListView* st = LV(h);
  const std::uint64_t gen = st->generation;
  const int n = Count(h);
  // The keys are copied out first: a comparison that changes the list cannot disturb what is being
  // sorted. They are the items' values for LVM_SORTITEMS and their indexes before the sort for
  // LVM_SORTITEMSEX.
  std::vector<LPARAM> keys(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k)
    keys[static_cast<std::size_t>(k)] = by_index ? k : st->items[static_cast<std::size_t>(k)].lparam;
  std::vector<int> order(static_cast<std::size_t>(n));
  std::iota(order.begin(), order.end(), 0);
  MergeSort(order, [&](int a, int b) {
    return fn(keys[static_cast<std::size_t>(a)], keys[static_cast<std::size_t>(b)], param);
  });
  // The comparison may have changed the list: then the order found no longer applies.
  if (!Alive(h, gen) || Count(h) != n) return FALSE;
  st = LV(h);
  std::vector<Item> sorted;
  sorted.reserve(static_cast<std::size_t>(n));
  // The inverse of `order`. If order is 2, 0, 1, the new item 0 is the old item 2, so where[2] is
  // 0 and a focus on 2 moves to 0. Focus, mark and hot item thus stay with their items.
  std::vector<int> where(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) {
    sorted.push_back(std::move(st->items[static_cast<std::size_t>(order[static_cast<std::size_t>(k)])]));
    where[static_cast<std::size_t>(order[static_cast<std::size_t>(k)])] = k;
  }
  st->items = std::move(sorted);
  for (int* p : {&st->focus, &st->mark, &st->hot})
    if (*p >= 0 && *p < n) *p = where[static_cast<std::size_t>(*p)];
  Relayout(h);
  return TRUE;
}

// --- Finding ---------------------------------------------------------------------------------

bool StateMatches(HWND h, int k, UINT flags) {
  // All the bits asked for must be set; without any, each item matches. The stored bits decide,
  // and the parent is not asked.
  const UINT want = flags & (LVNI_FOCUSED | LVNI_SELECTED | LVNI_CUT | LVNI_DROPHILITED);
  return (LV(h)->items[static_cast<std::size_t>(k)].state & want) == want;
}

// `start` itself is never looked at without a direction: -1 begins at 0, and 3 begins at 4. With a
// direction the search goes from neighbour to neighbour until one matches or Neighbour returns a
// negative index.
int NextItem(HWND h, int start, UINT flags) {
  const UINT direction = flags & (LVNI_ABOVE | LVNI_BELOW | LVNI_TOLEFT | LVNI_TORIGHT);
  if (direction) {
    for (int k = Neighbour(h, start, direction); k >= 0; k = Neighbour(h, k, direction))
      if (StateMatches(h, k, flags)) return k;
    return -1;
  }
  for (int k = std::max(start + 1, 0); k < Count(h); ++k)
    if (StateMatches(h, k, flags)) return k;
  return -1;
}

template <class Info>
int FindItem(HWND h, int start, const Info* info) {
  if (!info) return -1;
  const int n = Count(h);
  std::u16string want;
  if (info->flags & (LVFI_STRING | LVFI_PARTIAL | LVFI_SUBSTRING)) {
    if (!info->psz) return -1;
    want = TextIn(info->psz).text;
  }
  // This flag goes before the others: `start`, texts and values play no part in the choice.
  if (info->flags & LVFI_NEARESTXY) {
    int best = -1;
    long long best_d = 0;
    for (int k = 0; k < n; ++k) {
      const POINT p = ItemPosition(h, k);
      const int dx = p.x - info->pt.x, dy = p.y - info->pt.y;
      // The item must lie truly on the side asked for; one with the same x is neither left nor
      // right of the point.
      if ((info->vkDirection == VK_LEFT && dx >= 0) || (info->vkDirection == VK_RIGHT && dx <= 0) ||
          (info->vkDirection == VK_UP && dy >= 0) || (info->vkDirection == VK_DOWN && dy <= 0))
        continue;
      // Computed in 64 bits, since a distance of 50000 squared is 2500000000 and does not fit an
      // int. On equal distances the lower index stays.
      const long long d = static_cast<long long>(dx) * dx + static_cast<long long>(dy) * dy;
      if (best < 0 || d < best_d) {
        best = k;
        best_d = d;
      }
    }
    return best;
  }
  const int from = std::clamp(start + 1, 0, n);
  // With 5 items and start 3 the search begins at 4. Without wrapping it makes one try; with it,
  // five: 4, 0, 1, 2, 3, so the start item comes last. An empty list makes none, which also keeps
  // the remainder below from dividing by zero.
  const int tries = (info->flags & LVFI_WRAP) ? n : n - from;
  const std::uint64_t gen = LV(h)->generation;
  for (int t = 0; t < tries; ++t) {
    const int k = (from + t) % n;
    // Reading the text in the round before may have asked the parent, so the list is checked
    // before the next item is touched.
    if (!Alive(h, gen)) return -1;
    // A search by value compares nothing but the value and sends no messages.
    if (info->flags & LVFI_PARAM) {
      if (LV(h)->items[static_cast<std::size_t>(k)].lparam == info->lParam) return k;
      continue;
    }
    const std::u16string text = ItemText(h, k, 0);
    // Both flags compare the beginning of the text without regard to case: "ab" finds "Abc" but
    // not "cab".
    if ((info->flags & (LVFI_PARTIAL | LVFI_SUBSTRING))
            ? text.size() >= want.size() && plat::EqualsNoCase(std::u16string_view(text).substr(0, want.size()), want)
            : plat::EqualsNoCase(text, want))
      return k;
  }
  return -1;
}

template <class Ch>
int StringWidth(HWND h, const Ch* s) {
  if (!s) return 0;
  const std::u16string t = TextIn(s).text;
  HDC dc = GetDC(h);
  // Measured in the control's own font. The old one is selected back before the device context is
  // given up.
  HGDIOBJ old = plat::ctl::SelectControlFont(h, dc);
  SIZE sz{};
  GetTextExtentPoint32W(dc, t.c_str(), static_cast<int>(t.size()), &sz);
  if (old) SelectObject(dc, old);
  ReleaseDC(h, dc);
  return sz.cx;
}

// --- Image lists, styles, background ----------------------------------------------------------

void Destroy(HIMAGELIST& l) {
  // Takes the handle by reference and clears it, so a second call on the same field does nothing.
  if (l) ImageList_Destroy(l);
  l = nullptr;
}

LRESULT SetImageList(HWND h, int which, HIMAGELIST list) {
  ListView* st = LV(h);
  HIMAGELIST old = nullptr;
  switch (which) {
    case LVSIL_NORMAL:
      old = st->normal;
      st->normal = list;
      break;
    case LVSIL_SMALL:
      old = st->small;
      st->small = list;
      break;
    case LVSIL_STATE:
      old = st->state;
      // A check box list the control made itself is destroyed here and null is returned for it. If
      // the caller passes that same list back in, it is kept, and from then on counts as the
      // caller's.
      if (st->own_state && old != list) {
        Destroy(st->state);
        old = nullptr;
      }
      st->state = list;
      st->own_state = false;
      break;
    default: return 0;
  }
  Relayout(h);
  return reinterpret_cast<LRESULT>(old);
}

DWORD SetExtendedStyle(HWND h, DWORD mask, DWORD style) {
  ListView* st = LV(h);
  const DWORD old = st->ex_style;
  // A mask of 0 means every bit. Otherwise bits outside it stay: old 4 with mask and style 0x20
  // gives 0x24.
  if (!mask) mask = 0xFFFFFFFFu;
  st->ex_style = (old & ~mask) | (style & mask);
  const bool had = (old & LVS_EX_CHECKBOXES) != 0, has = (st->ex_style & LVS_EX_CHECKBOXES) != 0;
  if (has && !had) {
    // A state image list the caller has set is used as it is; the control makes its own boxes only
    // when there is none, and remembers that it has to destroy them.
    if (!st->state) {
      st->state = MakeCheckBoxes();
      st->own_state = true;
    }
    // Items with a state image keep it, the others get the unchecked box. These bits change
    // without notifications.
    for (Item& it : st->items)
      if (!(it.state & LVIS_STATEIMAGEMASK)) it.state |= INDEXTOSTATEIMAGEMASK(1);
  } else if (had && !has) {
    // Only the control's own boxes are destroyed; a list from the caller stays set. The state
    // image bits are cleared on all items either way.
    if (st->own_state) Destroy(st->state);
    st->own_state = false;
    for (Item& it : st->items) it.state &= ~LVIS_STATEIMAGEMASK;
  }
  Relayout(h);
  return old;
}

// The list owns its background bitmap, given or loaded, so it is deleted here. Used both before a
// new background and at the end of the window.
void DropBackground(ListView* st) {
  if (st->bk_image) DeleteObject(st->bk_image);
  st->bk_image = nullptr;
  st->bk_flags = LVBKIF_SOURCE_NONE;
  st->bk_url.clear();
}

BOOL SetBackground(HWND h, const LVBKIMAGEW* bi) {
  if (!bi) return FALSE;
  ListView* st = LV(h);
  const ULONG source = bi->ulFlags & LVBKIF_SOURCE_MASK;
  HBITMAP picture = nullptr;
  if (source == LVBKIF_SOURCE_HBITMAP) {
    picture = bi->hbm;  // the list keeps it and deletes it when it is replaced
  } else if (source == LVBKIF_SOURCE_URL) {
    // The picture is loaded before the old background is dropped, so a failed load leaves the old
    // one in place.
    if (!bi->pszImage) return FALSE;
    picture = static_cast<HBITMAP>(LoadImageW(nullptr, bi->pszImage, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
    if (!picture) return FALSE;
  }
  DropBackground(st);
  st->bk_image = picture;
  st->bk_flags = bi->ulFlags;
  if (source == LVBKIF_SOURCE_URL) st->bk_url = std::u16string(plat::U16View(bi->pszImage));
  st->bk_x = bi->xOffsetPercent;
  st->bk_y = bi->yOffsetPercent;
  InvalidateRect(h, nullptr, TRUE);
  return TRUE;
}

BOOL GetBackground(HWND h, LVBKIMAGEW* bi) {
  if (!bi) return FALSE;
  const ListView* st = LV(h);
  bi->ulFlags = st->bk_flags;
  // A bitmap loaded from a file is reported by its name alone and its handle stays with the list.
  bi->hbm = (st->bk_flags & LVBKIF_SOURCE_MASK) == LVBKIF_SOURCE_HBITMAP ? st->bk_image : nullptr;
  if (bi->pszImage && bi->cchImageMax > 0)
    plat::ctl::CopyText(st->bk_url, bi->pszImage, static_cast<int>(bi->cchImageMax));
  bi->xOffsetPercent = st->bk_x;
  bi->yOffsetPercent = st->bk_y;
  return TRUE;
}

// --- The header's notifications, passed on --------------------------------------------------

LRESULT FromHeader(HWND h, WPARAM w, NMHDR* n) {
  HWND parent = GetParent(h);
  const LRESULT answer = parent ? SendMessageW(parent, WM_NOTIFY, w, reinterpret_cast<LPARAM>(n)) : 0;
  if (!IsWindow(h) || !LV(h)) return answer;
  const int col = reinterpret_cast<NMHEADERW*>(n)->iItem;
  switch (n->code) {
    case HDN_ITEMCLICKW:
    // The column travels as the subitem, with -1 as the item.
    case HDN_ITEMCLICKA: NotifyItem(h, LVN_COLUMNCLICK, -1, col, 0, 0, 0, POINT{0, 0}); return 0;
    case HDN_ITEMCHANGEDW:
    case HDN_ITEMCHANGEDA: Relayout(h); return answer;
    case HDN_DIVIDERDBLCLICKW:
    case HDN_DIVIDERDBLCLICKA:
      // The column index is checked against the present columns, since the parent has just had a
      // chance to change them.
      if (col >= 0 && col < static_cast<int>(LV(h)->columns.size())) SetHeaderWidth(h, col, AutoWidth(h, col, false));
      return 0;
    default: return answer;
  }
}

void Create(HWND h) {
  ListView* st = LV(h);
  st->unicode = plat::ctl::ParentTakesUnicode(h);
  st->bk = GetSysColor(COLOR_WINDOW);
  st->text = GetSysColor(COLOR_WINDOWTEXT);
  const DWORD style = plat::ctl::StyleOf(h);
  st->header = CreateWindowExW(0, WC_HEADERW, u"",
                               WS_CHILD | HDS_HORZ | HDS_FULLDRAG | ((style & LVS_NOSORTHEADER) ? 0u : HDS_BUTTONS), 0,
                               0, 0, 0, h, nullptr, nullptr, nullptr);
  MeasureFont(h);
  Relayout(h);
}

void Destroyed(HWND h) {
  ListView* st = LV(h);
  if (!(plat::ctl::StyleOf(h) & LVS_SHAREIMAGELISTS)) {
    // The platform's rule: without LVS_SHAREIMAGELISTS the list owns the lists it was given.
    Destroy(st->normal);
    Destroy(st->small);
    // The control's own check boxes are left to the line after this block, because they go whether
    // or not the caller's lists are shared.
    if (!st->own_state) Destroy(st->state);
  }
  if (st->own_state) Destroy(st->state);
  DropBackground(st);
  delete st;
  // From here on LV gives null, so Alive fails for any call still waiting further out and later
  // messages go to DefWindowProcW.
  plat::ctl::SetSlot(h, 0, 0);
  RemovePropW(h, u"plat.font");
}

LRESULT CALLBACK ListViewProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  // The data is made with the first message the list needs it for and lives until WM_NCDESTROY.
  // Messages outside that span take the default path below.
  if (m == WM_NCCREATE) {
    plat::ctl::SetSlot(h, 0, reinterpret_cast<LONG_PTR>(new ListView));
    return DefWindowProcW(h, m, w, l);
  }
  if (!LV(h)) return DefWindowProcW(h, m, w, l);
  ListView* st = LV(h);
  // Indexes are signed: -1 in wParam means all items for LVM_SETITEMSTATE and "from the start" for
  // searches.
  const int iw = static_cast<int>(static_cast<INT_PTR>(w));
  LRESULT result = 0;
  switch (m) {
    case WM_CREATE: Create(h); return 0;
    case WM_NCDESTROY: Destroyed(h); return 0;
    case WM_NOTIFYFORMAT:
      if (l == NF_REQUERY) {
        st->unicode = plat::ctl::ParentTakesUnicode(h);
        // The header sends its notifications to the list, so it has to ask again too once the
        // list's own format is settled.
        SendMessageW(st->header, WM_NOTIFYFORMAT, reinterpret_cast<WPARAM>(h), NF_REQUERY);
      }
      return LV(h) && LV(h)->unicode ? NFR_UNICODE : NFR_ANSI;
    case WM_NOTIFY: {
      auto* n = reinterpret_cast<NMHDR*>(l);
      if (n && n->hwndFrom == st->header) return FromHeader(h, w, n);
      return 0;
    }
    case WM_SETFONT: {
      plat::ctl::FontMessage(h, m, w, &result);
      // The header takes the same font, and the font is measured before the layout is made again.
      SendMessageW(st->header, WM_SETFONT, w, l);
      MeasureFont(h);
      Relayout(h);
      return 0;
    }
    case WM_SIZE:
    case WM_STYLECHANGED: Relayout(h); return 0;
    case WM_HSCROLL:
    case WM_VSCROLL: OnScroll(h, m == WM_VSCROLL, LOWORD(w), HIWORD(w)); return 0;
    case WM_MOUSEWHEEL: OnWheel(h, GET_WHEEL_DELTA_WPARAM(w)); return 0;
    case WM_PAINT: Paint(h); return 0;
    // Tells the system that the background is dealt with, so it is not erased separately before
    // painting.
    case WM_ERASEBKGND: return 1;
    // Keeps a dialog from using the arrow keys and characters for its own navigation.
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_CONTEXTMENU: {
      HWND parent = GetParent(h);
      return parent ? SendMessageW(parent, WM_CONTEXTMENU, w, l) : 0;
    }

    case LVM_GETITEMCOUNT: return Count(h);
    case LVM_INSERTITEMW: return InsertItem(h, reinterpret_cast<const LVITEMW*>(l));
    case LVM_INSERTITEMA: return InsertItem(h, reinterpret_cast<const LVITEMA*>(l));
    case LVM_DELETEITEM: return DeleteItem(h, iw);
    case LVM_DELETEALLITEMS: return DeleteAll(h);
    case LVM_SETITEMW: return SetItem(h, reinterpret_cast<const LVITEMW*>(l));
    case LVM_SETITEMA: return SetItem(h, reinterpret_cast<const LVITEMA*>(l));
    case LVM_GETITEMW: return GetItem(h, reinterpret_cast<LVITEMW*>(l));
    case LVM_GETITEMA: return GetItem(h, reinterpret_cast<LVITEMA*>(l));
    case LVM_GETITEMTEXTW: return GetItemText(h, iw, reinterpret_cast<LVITEMW*>(l));
    case LVM_GETITEMTEXTA: return GetItemText(h, iw, reinterpret_cast<LVITEMA*>(l));
    case LVM_SETITEMTEXTW: return SetItemText(h, iw, reinterpret_cast<const LVITEMW*>(l));
    case LVM_SETITEMTEXTA: return SetItemText(h, iw, reinterpret_cast<const LVITEMA*>(l));
    case LVM_SETITEMSTATE: {
      // There is one message for ANSI and Unicode callers; the fields used here lie in the same
      // place in both records.
      const auto* rec = reinterpret_cast<const LVITEMW*>(l);
      return rec && SetState(h, iw, rec->state, rec->stateMask);
    }
    case LVM_GETITEMSTATE: return Valid(h, iw) ? (ItemState(h, iw) & static_cast<UINT>(l)) : 0;
    case LVM_GETSELECTEDCOUNT:
      return std::count_if(st->items.begin(), st->items.end(),
                           [](const Item& it) { return (it.state & LVIS_SELECTED) != 0; });
    case LVM_GETNEXTITEM: return NextItem(h, iw, LOWORD(l));
    case LVM_FINDITEMW: return FindItem(h, iw, reinterpret_cast<const LVFINDINFOW*>(l));
    case LVM_FINDITEMA: return FindItem(h, iw, reinterpret_cast<const LVFINDINFOA*>(l));
    case LVM_GETSELECTIONMARK: return st->mark;
    case LVM_SETSELECTIONMARK: {
      const int old = st->mark;
      st->mark = Valid(h, static_cast<int>(l)) ? static_cast<int>(l) : -1;
      return old;
    }
    case LVM_GETCALLBACKMASK: return st->callback_mask;
    case LVM_SETCALLBACKMASK: st->callback_mask = static_cast<UINT>(w); return TRUE;
    case LVM_SETITEMCOUNT:
      // Only makes room and adds no items. The request is capped at 1048576 entries so that a huge
      // count does not claim memory at once; the vector still grows past it when needed.
      st->items.reserve(std::min<std::size_t>(static_cast<std::size_t>(std::max(iw, 0)), 1u << 20));
      return TRUE;
    case LVM_SORTITEMS: return SortItems(h, static_cast<LPARAM>(w), reinterpret_cast<PFNLVCOMPARE>(l), false);
    case LVM_SORTITEMSEX: return SortItems(h, static_cast<LPARAM>(w), reinterpret_cast<PFNLVCOMPARE>(l), true);

    case LVM_INSERTCOLUMNW: return InsertColumn(h, iw, reinterpret_cast<const LVCOLUMNW*>(l));
    case LVM_INSERTCOLUMNA: return InsertColumn(h, iw, reinterpret_cast<const LVCOLUMNA*>(l));
    case LVM_SETCOLUMNW: return SetColumn(h, iw, reinterpret_cast<const LVCOLUMNW*>(l));
    case LVM_SETCOLUMNA: return SetColumn(h, iw, reinterpret_cast<const LVCOLUMNA*>(l));
    case LVM_GETCOLUMNW: return GetColumn(h, iw, reinterpret_cast<LVCOLUMNW*>(l));
    case LVM_GETCOLUMNA: return GetColumn(h, iw, reinterpret_cast<LVCOLUMNA*>(l));
    case LVM_DELETECOLUMN: return DeleteColumn(h, iw);
    case LVM_GETCOLUMNWIDTH: return GetColumnWidth(h, iw);
    // The width is the signed low word, so 0xFFFF arrives as -1, the value for automatic width.
    case LVM_SETCOLUMNWIDTH: return SetColumnWidth(h, iw, static_cast<int>(static_cast<short>(LOWORD(l))));
    case LVM_GETHEADER: return reinterpret_cast<LRESULT>(st->header);
    // The order of display lives in the header. The list's columns stay in index order.
    case LVM_SETCOLUMNORDERARRAY: return SendMessageW(st->header, HDM_SETORDERARRAY, w, l);
    case LVM_GETCOLUMNORDERARRAY: return SendMessageW(st->header, HDM_GETORDERARRAY, w, l);

    case LVM_SETIMAGELIST: return SetImageList(h, iw, reinterpret_cast<HIMAGELIST>(l));
    case LVM_GETIMAGELIST:
      return reinterpret_cast<LRESULT>(iw == LVSIL_NORMAL  ? st->normal
                                       : iw == LVSIL_SMALL ? st->small
                                       : iw == LVSIL_STATE ? st->state
                                                           : nullptr);
    case LVM_SETEXTENDEDLISTVIEWSTYLE: return SetExtendedStyle(h, static_cast<DWORD>(w), static_cast<DWORD>(l));
    case LVM_GETEXTENDEDLISTVIEWSTYLE: return st->ex_style;
    case LVM_SETBKCOLOR:
      st->bk = static_cast<COLORREF>(l);
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    case LVM_GETBKCOLOR: return st->bk;
    case LVM_SETTEXTCOLOR:
      st->text = static_cast<COLORREF>(l);
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    case LVM_GETTEXTCOLOR: return st->text;
    case LVM_SETTEXTBKCOLOR:
      st->text_bk = static_cast<COLORREF>(l);
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    case LVM_GETTEXTBKCOLOR: return st->text_bk;
    case LVM_SETBKIMAGEW: return SetBackground(h, reinterpret_cast<const LVBKIMAGEW*>(l));
    case LVM_GETBKIMAGEW: return GetBackground(h, reinterpret_cast<LVBKIMAGEW*>(l));
    case LVM_SETVIEW:
      if (w > LV_VIEW_LIST) return -1;
      // The view numbers 0 to 3 equal the style values for icon, report, small icon and list, so
      // they can be put straight into the style. Changing the style brings WM_STYLECHANGED, which
      // does the layout.
      SetWindowLongW(h, GWL_STYLE, static_cast<LONG>((plat::ctl::StyleOf(h) & ~LVS_TYPEMASK) | static_cast<DWORD>(w)));
      return 1;
    case LVM_GETVIEW: return ViewOf(h);
    case LVM_SETUNICODEFORMAT: {
      const bool old = st->unicode;
      st->unicode = w != 0;
      return old;
    }
    case LVM_GETUNICODEFORMAT: return st->unicode;

    case LVM_GETITEMRECT: {
      auto* r = reinterpret_cast<RECT*>(l);
      if (!r || !Valid(h, iw)) return FALSE;
      const ItemParts p = PartsOf(h, iw);
      // `left` carries the part wanted on the way in and is overwritten with the answer.
      switch (r->left) {
        case LVIR_BOUNDS: *r = p.bounds; return TRUE;
        case LVIR_ICON: *r = p.icon; return TRUE;
        case LVIR_LABEL: *r = p.label; return TRUE;
        case LVIR_SELECTBOUNDS: UnionRect(r, &p.icon, &p.label); return TRUE;
        default: return FALSE;
      }
    }
    case LVM_GETSUBITEMRECT: {
      auto* r = reinterpret_cast<RECT*>(l);
      if (!r || !Valid(h, iw) || ViewOf(h) != LVS_REPORT || r->top < 0 ||
          r->top >= static_cast<int>(st->columns.size()))
        return FALSE;
      *r = SubItemRect(h, iw, r->top, r->left);
      return TRUE;
    }
    case LVM_HITTEST:
    case LVM_SUBITEMHITTEST: {
      auto* ht = reinterpret_cast<LVHITTESTINFO*>(l);
      if (!ht) return -1;
      int sub = 0;
      ht->iItem = HitTest(h, ht->pt, &ht->flags, &sub);
      ht->iSubItem = m == LVM_SUBITEMHITTEST ? sub : 0;
      return ht->iItem;
    }
    case LVM_ENSUREVISIBLE:
      if (!Valid(h, iw)) return FALSE;
      EnsureVisible(h, iw, l != 0);
      return TRUE;
    case LVM_SCROLL: ScrollBy(h, iw, static_cast<int>(l)); return TRUE;
    case LVM_REDRAWITEMS:
    case LVM_UPDATE: Relayout(h); return TRUE;
    case LVM_ARRANGE:
      if (ViewOf(h) != LVS_ICON && ViewOf(h) != LVS_SMALLICON) return FALSE;
      // Positions given through LVM_SETITEMPOSITION are dropped by clearing this flag before the
      // layout.
      for (Item& it : st->items) it.placed = false;
      Relayout(h);
      return TRUE;
    case LVM_SETITEMPOSITION:
    case LVM_SETITEMPOSITION32: {
      if (!Valid(h, iw) || (ViewOf(h) != LVS_ICON && ViewOf(h) != LVS_SMALLICON)) return FALSE;
      // The plain message packs two signed 16-bit coordinates into lParam; the 32 form passes a
      // pointer to a POINT, which replaces this value.
      POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
      if (m == LVM_SETITEMPOSITION32) {
        if (!l) return FALSE;
        p = *reinterpret_cast<const POINT*>(l);
      }
      Item& it = st->items[static_cast<std::size_t>(iw)];
      it.placed = true;
      it.pos = p;
      Relayout(h);
      return TRUE;
    }
    case LVM_GETITEMPOSITION: {
      auto* p = reinterpret_cast<POINT*>(l);
      if (!p || !Valid(h, iw)) return FALSE;
      *p = ItemPosition(h, iw);
      return TRUE;
    }
    case LVM_GETORIGIN: {
      auto* p = reinterpret_cast<POINT*>(l);
      if (!p) return FALSE;
      const bool icons = ViewOf(h) == LVS_ICON || ViewOf(h) == LVS_SMALLICON;
      *p = icons ? POINT{st->scroll_x, st->scroll_y} : POINT{0, 0};
      return icons;
    }
    case LVM_GETVIEWRECT: {
      auto* r = reinterpret_cast<RECT*>(l);
      if (!r || (ViewOf(h) != LVS_ICON && ViewOf(h) != LVS_SMALLICON)) return FALSE;
      *r = ViewBounds(h);
      // From view to client coordinates: with scroll_x at 30 a left edge of 0 becomes -30.
      OffsetRect(r, -st->scroll_x, -st->scroll_y);
      return TRUE;
    }
    case LVM_GETTOPINDEX: return TopIndex(h);
    case LVM_GETCOUNTPERPAGE: return CountPerPage(h);
    case LVM_GETSTRINGWIDTHW: return StringWidth(h, reinterpret_cast<LPCWSTR>(l));
    case LVM_GETSTRINGWIDTHA: return StringWidth(h, reinterpret_cast<LPCSTR>(l));
    case LVM_SETICONSPACING: {
      const SIZE old = MetricsOf(h).spacing;
      const int cx = static_cast<short>(LOWORD(l)), cy = static_cast<short>(HIWORD(l));
      // A negative half, such as -1, is stored as 0. The spacing returned was read before the
      // change.
      st->spacing.cx = cx < 0 ? 0 : cx;
      st->spacing.cy = cy < 0 ? 0 : cy;
      Relayout(h);
      return MAKELONG(old.cx, old.cy);
    }
    case LVM_GETITEMSPACING: {
      const Metrics mt = MetricsOf(h);
      return w ? MAKELONG(mt.cell_width, mt.row_height) : MAKELONG(mt.spacing.cx, mt.spacing.cy);
    }
    case LVM_SETWORKAREAS: {
      const auto* r = reinterpret_cast<const RECT*>(l);
      if (iw < 0 || (iw > 0 && !r)) return FALSE;
      // A count of 0 clears the areas and needs no array, which is why null is refused only for a
      // positive count. At most 16 are kept.
      st->work_areas.assign(r, r + std::min(iw, 16));
      Relayout(h);
      return TRUE;
    }
    case LVM_GETWORKAREAS: {
      auto* r = reinterpret_cast<RECT*>(l);
      if (!r) return FALSE;
      // No more than the caller has room for and no more than there are; a negative count copies
      // nothing.
      const int n = std::min(iw, static_cast<int>(st->work_areas.size()));
      std::copy_n(st->work_areas.begin(), std::max(n, 0), r);
      return TRUE;
    }
    case LVM_GETNUMBEROFWORKAREAS:
      if (l) *reinterpret_cast<UINT*>(l) = static_cast<UINT>(st->work_areas.size());
      return TRUE;
    case LVM_SETHOTITEM: {
      const int old = st->hot;
      st->hot = iw;
      return old;
    }
    case LVM_GETHOTITEM: return st->hot;
    case LVM_CREATEDRAGIMAGE:
      return Valid(h, iw) ? reinterpret_cast<LRESULT>(CreateDragImage(h, iw, reinterpret_cast<POINT*>(l))) : 0;
    case LVM_GETEDITCONTROL:
    case LVM_EDITLABELA: return 0;
    case LVM_APPROXIMATEVIEWRECT: {
      const Metrics mt = MetricsOf(h);
      // A negative count means the items there are now.
      const int n = iw < 0 ? Count(h) : iw;
      if (ViewOf(h) == LVS_REPORT) {
        int width = 0;
        for (int k = 0; k < static_cast<int>(st->columns.size()); ++k) width += HeaderWidth(h, k);
        // With a header of 20, rows of 18 and 10 items the height is 20 + 180 = 200.
        return MAKELONG(width, mt.header_height + n * mt.row_height);
      }
      return MAKELONG(mt.spacing.cx, n * mt.spacing.cy);
    }
    default:
      // Input gets the first chance at messages not handled above, then the font messages other
      // than WM_SETFONT, and the system's default takes the rest.
      if (Input(h, m, w, l, &result)) return result;
      if (plat::ctl::FontMessage(h, m, w, &result)) return result;
      return DefWindowProcW(h, m, w, l);
  }
}

}  // namespace
}  // namespace plat::lv

// Has to run before the first list view is created.
void plat::ctl::RegisterListViewClass() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_DBLCLKS | CS_PARENTDC;
  wc.lpfnWndProc = plat::lv::ListViewProc;
  // Room in each window for the slot that holds the pointer to its ListView, set in WM_NCCREATE.
  wc.cbWndExtra = plat::ctl::kSlotBytes;
  wc.lpszClassName = WC_LISTVIEWW;
  plat::RegisterSystemClass(wc);
}
