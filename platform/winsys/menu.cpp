// Menus: the handle table, items by command and by position, item information, menu bars,
// system menus and menus loaded from resources.
#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "menu_internal.h"
#include "plat/resources.h"
#include "plat/unicode.h"
#include "win/winresource.h"
#include "win_internal.h"

namespace plat::menu {
namespace {

// Keeps menus in one process-wide table that maps handles to item lists, and carries out the menu
// calls on it under a single recursive lock. A call resolves its handle, finds the item by
// position or command, then reads or changes it in place. New items are first made apart from the
// table by MakeItem or Apply, which refuse a bad pop-up, and only then put in, so a refused call
// leaves the existing items as they were. Resources take the same road: a template is parsed, then
// built through the public calls.
struct Item {
  UINT type = MFT_STRING;  // MFT_* bits
  UINT state = 0;          // MFS_* bits
  UINT id = 0;
  HMENU sub = nullptr;
  std::u16string text;
  ULONG_PTR data = 0;
  HBITMAP checked = nullptr, unchecked = nullptr, bitmap = nullptr;
};

// A menu refers to its pop-ups by handle, not by pointer, so an item can outlive the pop-up it
// names; Get then returns null for that handle and the walks below pass over it.
struct Menu {
  std::vector<Item> items;
  bool popup = false;
};

// The mutex is recursive because public calls run inside one another: GetSystemMenu holds it while
// calling AppendMenuW, which locks again through InsertMenuW. A plain mutex would deadlock there.
struct Table {
  std::recursive_mutex mu;
  std::unordered_map<UINT_PTR, std::shared_ptr<Menu>> menus;
  // Only grows, so the handle of a destroyed menu is not given to a later one and stale handles
  // keep failing the lookup.
  UINT_PTR next = 0x40000;
  std::unordered_map<HWND, HMENU> system;  // a window's copy of the system menu
};

// The table is allocated once and not deleted, so it is still usable by code that runs during
// static destruction at exit.
Table& T() {
  static auto* t = new Table;
  return *t;
}
using Guard = std::lock_guard<std::recursive_mutex>;

UINT_PTR Key(HMENU h) { return reinterpret_cast<UINT_PTR>(h); }

// Under the lock.
Menu* Get(HMENU h) {
  auto it = T().menus.find(Key(h));
  return it == T().menus.end() ? nullptr : it->second.get();
}
Menu* GetOrFail(HMENU h) {
  Menu* m = Get(h);
  if (!m) SetLastError(ERROR_INVALID_MENU_HANDLE);
  return m;
}

// Handles are plain numbers four apart: the first menu gets 0x40000, the next 0x40004. They are
// keys into the table, not addresses, and must not be dereferenced.
HMENU NewMenu(bool popup) {
  Guard g(T().mu);
  const UINT_PTR k = T().next;
  T().next += 4;
  auto m = std::make_shared<Menu>();
  m->popup = popup;
  T().menus.emplace(k, std::move(m));
  return reinterpret_cast<HMENU>(k);
}

// Destroys a menu with the pop-ups inside it. The entry leaves the table before the walk goes
// down, so a pop-up reachable by two ways is simply not found the second time. An item elsewhere
// that names the menu keeps its now dead handle.
void DestroyLocked(HMENU h, int depth = 0) {
  auto it = T().menus.find(Key(h));
  if (it == T().menus.end() || depth > 64) return;
  // Holds the menu alive after the erase below, because its items are still being walked.
  auto m = it->second;
  T().menus.erase(it);
  for (auto& i : m->items)
    if (i.sub) DestroyLocked(i.sub, depth + 1);
}

// The item with command `id` (depth first, a pop-up's items before the next item), or the
// item at position `pos`; its menu and index. Under the lock.
struct Found {
  Menu* menu = nullptr;
  HMENU handle = nullptr;
  std::size_t index = 0;
  Item* item() const { return &menu->items[index]; }
};
bool ByCommand(HMENU h, UINT id, Found* f, int depth) {
  Menu* m = Get(h);
  if (!m || depth > 64) return false;
  for (std::size_t i = 0; i < m->items.size(); ++i) {
    const Item& it = m->items[i];
    // The pop-up is searched before the item's own id is compared, so with equal ids the nested
    // item wins over the one that opens it. `*f` is written only on a hit.
    if (it.sub && ByCommand(it.sub, id, f, depth + 1)) return true;
    if (it.id == id && !(it.type & MFT_SEPARATOR)) {
      *f = {m, h, i};
      return true;
    }
  }
  return false;
}
bool FindItem(HMENU h, UINT item, bool by_position, Found* f) {
  Menu* m = Get(h);
  if (!m) return false;
  // A position counts only within `h` itself, while a command is looked for through the pop-ups
  // too; f->menu may then be a different menu from `h`.
  if (by_position) {
    if (item >= m->items.size()) return false;
    *f = {m, h, item};
    return true;
  }
  return ByCommand(h, item, f, 0);
}

// Whether `inner` is `outer` or a menu somewhere inside it. Under the lock.
bool Contains(HMENU outer, HMENU inner, int depth = 0) {
  // Compared before the lookup, so a menu counts as inside itself. That is what stops a menu from
  // being added as its own pop-up.
  if (outer == inner) return true;
  Menu* m = Get(outer);
  if (!m || depth > 64) return false;
  for (auto& i : m->items)
    if (i.sub && Contains(i.sub, inner, depth + 1)) return true;
  return false;
}

// An item from the MF_* flags of AppendMenu/InsertMenu/ModifyMenu. Under the lock; false with
// the last error for a bad pop-up.
bool MakeItem(HMENU owner, UINT flags, UINT_PTR id, LPCWSTR text, Item* out) {
  Item it;
  // Only the state bits are taken over; request bits such as MF_BYPOSITION must not end up stored
  // in the item.
  it.state = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE | MF_DEFAULT);
  it.type = flags & (MF_MENUBARBREAK | MF_MENUBREAK | MF_HELP);
  // With MF_POPUP the id argument carries the pop-up's handle, and the item's own id stays 0.
  if (flags & MF_POPUP) {
    HMENU sub = reinterpret_cast<HMENU>(id);
    if (!Get(sub)) {
      SetLastError(ERROR_INVALID_MENU_HANDLE);
      return false;
    }
    if (Contains(sub, owner)) {
      SetLastError(ERROR_INVALID_PARAMETER);  // a menu would hold itself
      return false;
    }
    it.sub = sub;
    Get(sub)->popup = true;
  } else {
    it.id = static_cast<UINT>(id);
  }
  // The order of these tests settles what `text` means when several flags are set: a separator
  // ignores it, a bitmap item takes it as a handle, an owner-drawn item as its data, and only the
  // last case reads it as a string.
  if (flags & MF_SEPARATOR) {
    it.type |= MFT_SEPARATOR;
    it.id = 0;
  } else if (flags & MF_BITMAP) {
    it.type |= MFT_BITMAP;
    it.bitmap = reinterpret_cast<HBITMAP>(const_cast<LPWSTR>(text));
  } else if (flags & MF_OWNERDRAW) {
    it.type |= MFT_OWNERDRAW;
    it.data = reinterpret_cast<ULONG_PTR>(text);
  } else if (text) {
    it.text = std::u16string(U16View(text));
  }
  *out = std::move(it);
  return true;
}

// The radio bit is left out of the answer; it can be read through GetMenuItemInfoW.
UINT FlagsOf(const Item& it) {
  UINT f = it.state | (it.type & ~MFT_RADIOCHECK);
  if (it.sub) f |= MF_POPUP;
  return f;
}

// `cch` counts the terminator. With cch 5, "Close" is cut to "Clos" and a zero; with cch 0 nothing
// is written.
void CopyText(const std::u16string& s, LPWSTR out, std::size_t cch) {
  if (!out || cch == 0) return;
  const std::size_t n = std::min(s.size(), cch - 1);
  std::copy_n(s.data(), n, out);
  out[n] = 0;
}

// Inserts `it` before position `pos` (past the end: at the end) or before the item with
// command `pos`, wherever that is. Under the lock.
BOOL Place(HMENU h, Menu* m, UINT pos, bool by_position, Item it) {
  if (by_position) {
    // The clamp is what makes appending work: AppendMenuW passes 0xFFFFFFFF, which becomes 3 in a
    // menu of three items.
    const std::size_t at = std::min<std::size_t>(pos, m->items.size());
    m->items.insert(m->items.begin() + static_cast<std::ptrdiff_t>(at), std::move(it));
    return TRUE;
  }
  Found f;
  if (!ByCommand(h, pos, &f, 0)) {
    SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
    return FALSE;
  }
  // The item goes into the pop-up that holds the command, which must not be inside the new item's.
  if (it.sub && Contains(it.sub, f.handle)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  f.menu->items.insert(f.menu->items.begin() + static_cast<std::ptrdiff_t>(f.index), std::move(it));
  return TRUE;
}

// Fills `into` from parsed template items, going down into pop-ups. A pop-up is filled before it
// is attached, and the items are added in template order.
void Build(HMENU into, const std::vector<MenuTemplateItem>& items) {
  for (const auto& t : items) {
    if (t.extended) {
      // Type, state and the 32-bit id as the extended layout gives them.
      MENUITEMINFOW mii{};
      mii.cbSize = sizeof mii;
      mii.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID;
      mii.fType = t.type;
      mii.fState = t.state;
      mii.wID = t.ex_id;
      // For these types the item has no string, so MIIM_STRING is left out and the text stays
      // empty.
      if (!(t.type & (MFT_SEPARATOR | MFT_BITMAP | MFT_OWNERDRAW))) {
        mii.fMask |= MIIM_STRING;
        mii.dwTypeData = const_cast<LPWSTR>(t.text.c_str());
        mii.cch = static_cast<UINT>(t.text.size());
      }
      if (t.flags & MF_POPUP) {
        mii.fMask |= MIIM_SUBMENU;
        mii.hSubMenu = CreatePopupMenu();
        Build(mii.hSubMenu, t.items);
      }
      // Inserting at the current count appends. If that fails, the new pop-up belongs to no menu
      // and would stay in the table, so it is destroyed here.
      if (!InsertMenuItemW(into, GetMenuItemCount(into), TRUE, &mii) && mii.hSubMenu) DestroyMenu(mii.hSubMenu);
      continue;
    }
    if (t.flags & MF_POPUP) {
      HMENU sub = CreatePopupMenu();
      Build(sub, t.items);
      // MF_END only marks the last item of a template level. It shares its value with MF_HILITE,
      // so leaving it in would store the last item as highlighted.
      AppendMenuW(into, (t.flags & ~MF_END) | MF_POPUP, reinterpret_cast<UINT_PTR>(sub), t.text.c_str());
    } else if (t.id == 0 && t.text.empty() && (t.flags & ~MF_END) == 0) {
      AppendMenuW(into, MF_SEPARATOR, 0, nullptr);
    } else {
      AppendMenuW(into, t.flags & ~MF_END, t.id, t.text.c_str());
    }
  }
}

// A menu bar made from a MENU resource; null with ERROR_INVALID_DATA for a damaged one.
HMENU FromTemplate(std::span<const BYTE> data) {
  // The whole template is parsed before the first menu is made, so damaged data leaves no
  // half-built menu in the table.
  auto items = ParseMenuTemplate(data);
  if (!items) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  HMENU m = CreateMenu();
  Build(m, *items);
  return m;
}

}  // namespace

// Returns copies, so callers such as the drawing code can walk the items without holding the lock.
// The list is a snapshot and does not follow later changes.
std::vector<ItemView> Items(HMENU h) {
  Guard g(T().mu);
  std::vector<ItemView> out;
  if (Menu* m = Get(h))
    for (auto& i : m->items) out.push_back({i.type, i.state, i.id, i.sub, i.text});
  return out;
}

bool IsEnabled(HMENU h, UINT id) {
  Guard g(T().mu);
  Found f;
  // MFS_GRAYED covers both the MF_GRAYED and MF_DISABLED bits, so an item that is merely disabled
  // counts as not enabled as well.
  return FindItem(h, id, false, &f) && !(f.item()->state & MFS_GRAYED);
}

void ForgetWindow(HWND h, HMENU bar) {
  Guard g(T().mu);
  if (bar) DestroyLocked(bar);
  if (auto it = T().system.find(h); it != T().system.end()) {
    // DestroyLocked changes only the menu map, so `it`, which points into the system map, is still
    // valid for the erase.
    DestroyLocked(it->second);
    T().system.erase(it);
  }
}

bool CloseAllowed(HWND h) {
  // Read before the table is locked; window calls are kept outside the menu lock throughout this
  // code.
  const DWORD style = static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE));
  if (!(style & WS_SYSMENU)) return false;
  Guard g(T().mu);
  auto it = T().system.find(h);
  if (it == T().system.end()) return true;  // the system's own menu: Close is enabled
  Found f;
  // A copy from which Close was deleted still allows closing; only a Close that is present and
  // grey or disabled forbids it.
  return !FindItem(it->second, SC_CLOSE, false, &f) || !(f.item()->state & MFS_GRAYED);
}

}  // namespace plat::menu

using namespace plat::menu;

HMENU CreateMenu() { return NewMenu(false); }
HMENU CreatePopupMenu() { return NewMenu(true); }

BOOL DestroyMenu(HMENU hMenu) {
  Guard g(T().mu);
  if (!GetOrFail(hMenu)) return FALSE;
  DestroyLocked(hMenu);
  return TRUE;
}

BOOL IsMenu(HMENU hMenu) {
  Guard g(T().mu);
  return Get(hMenu) ? TRUE : FALSE;
}

// With MF_BYPOSITION the item goes before that position in hMenu; otherwise before the item with
// that command, which may sit in a nested pop-up.
BOOL InsertMenuW(HMENU hMenu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem) {
  Guard g(T().mu);
  Menu* m = GetOrFail(hMenu);
  if (!m) return FALSE;
  Item it;
  if (!MakeItem(hMenu, uFlags, uIDNewItem, lpNewItem, &it)) return FALSE;
  return Place(hMenu, m, uPosition, (uFlags & MF_BYPOSITION) != 0, std::move(it));
}

BOOL AppendMenuW(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem) {
  return InsertMenuW(hMenu, 0xFFFFFFFFu, uFlags | MF_BYPOSITION, uIDNewItem, lpNewItem);
}

BOOL ModifyMenuW(HMENU hMnu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem) {
  Guard g(T().mu);
  if (!GetOrFail(hMnu)) return FALSE;
  Found f;
  if (!FindItem(hMnu, uPosition, (uFlags & MF_BYPOSITION) != 0, &f)) {
    SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
    return FALSE;
  }
  // Checked against the menu that holds the item (a command may sit in a pop-up); the item is
  // untouched until the new one is made. A pop-up the item keeps is not destroyed.
  Item it;
  if (!MakeItem(f.handle, uFlags, uIDNewItem, lpNewItem, &it)) return FALSE;
  // Noted before the assignment overwrites the old item. If the new item names the same pop-up,
  // `drop` stays null and the pop-up lives on; otherwise the old one is destroyed once no longer
  // referred to here.
  HMENU drop = f.item()->sub != it.sub ? f.item()->sub : nullptr;
  *f.item() = std::move(it);
  if (drop) DestroyLocked(drop);
  return TRUE;
}

namespace {
// The shared body of DeleteMenu and RemoveMenu. They differ only for an item with a pop-up:
// DeleteMenu destroys it, RemoveMenu leaves it in the table under its handle, for the caller to
// reuse or destroy.
BOOL Remove(HMENU h, UINT pos, UINT flags, bool destroy) {
  Guard g(T().mu);
  if (!GetOrFail(h)) return FALSE;
  Found f;
  if (!FindItem(h, pos, (flags & MF_BYPOSITION) != 0, &f)) {
    SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
    return FALSE;
  }
  // Must be read before the erase, after which f.item() no longer names this item.
  HMENU sub = f.item()->sub;
  f.menu->items.erase(f.menu->items.begin() + static_cast<std::ptrdiff_t>(f.index));
  if (destroy && sub) DestroyLocked(sub);
  return TRUE;
}
}  // namespace

BOOL DeleteMenu(HMENU hMenu, UINT uPosition, UINT uFlags) { return Remove(hMenu, uPosition, uFlags, true); }
BOOL RemoveMenu(HMENU hMenu, UINT uPosition, UINT uFlags) { return Remove(hMenu, uPosition, uFlags, false); }

// Returns the previous grey and disabled bits, or -1 for a bad menu or item. Greying an enabled
// item returns 0; enabling it again then returns 1, which is MF_GRAYED.
BOOL EnableMenuItem(HMENU hMenu, UINT uIDEnableItem, UINT uEnable) {
  Guard g(T().mu);
  if (!GetOrFail(hMenu)) return -1;
  Found f;
  if (!FindItem(hMenu, uIDEnableItem, (uEnable & MF_BYPOSITION) != 0, &f)) return -1;
  const UINT prev = f.item()->state & MFS_GRAYED;
  // Both bits are cleared before the requested ones are set, so going from grey to disabled does
  // not leave the two mixed.
  f.item()->state = (f.item()->state & ~MFS_GRAYED) | (uEnable & (MF_GRAYED | MF_DISABLED));
  return static_cast<BOOL>(prev);
}

DWORD CheckMenuItem(HMENU hMenu, UINT uIDCheckItem, UINT uCheck) {
  Guard g(T().mu);
  if (!GetOrFail(hMenu)) return 0xFFFFFFFFu;
  Found f;
  if (!FindItem(hMenu, uIDCheckItem, (uCheck & MF_BYPOSITION) != 0, &f)) return 0xFFFFFFFFu;
  const UINT prev = f.item()->state & MF_CHECKED;
  f.item()->state = (f.item()->state & ~MF_CHECKED) | (uCheck & MF_CHECKED);
  return prev;
}

// Moves the mark within a group. With commands 10 to 12 and check 11, items 10 and 12 lose their
// mark and 11 gets it, drawn as a radio dot. Both ends must lie in the same menu, in order, or
// nothing changes.
BOOL CheckMenuRadioItem(HMENU hmenu, UINT first, UINT last, UINT check, UINT flags) {
  Guard g(T().mu);
  if (!GetOrFail(hmenu)) return FALSE;
  const bool by_pos = (flags & MF_BYPOSITION) != 0;
  Found a, b;
  if (!FindItem(hmenu, first, by_pos, &a) || !FindItem(hmenu, last, by_pos, &b) || a.menu != b.menu ||
      a.index > b.index) {
    SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
    return FALSE;
  }
  bool done = false;
  for (std::size_t i = a.index; i <= b.index; ++i) {
    Item& it = a.menu->items[i];
    if (it.sub || (it.type & MFT_SEPARATOR)) continue;
    // By command, `done` lets only the first item with a repeated id take the mark; the later ones
    // are cleared.
    const bool on = by_pos ? i == check : it.id == check && !done;
    if (on) {
      it.state |= MFS_CHECKED;
      it.type |= MFT_RADIOCHECK;
      done = true;
    } else {
      it.state &= ~MFS_CHECKED;
    }
  }
  // False when `check` matched no markable item in the range; the other items have lost their
  // marks by then.
  return done ? TRUE : FALSE;
}

int GetMenuItemCount(HMENU hMenu) {
  Guard g(T().mu);
  Menu* m = GetOrFail(hMenu);
  return m ? static_cast<int>(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU hMenu, int nPos) {
  Guard g(T().mu);
  Menu* m = GetOrFail(hMenu);
  if (!m || nPos < 0 || static_cast<std::size_t>(nPos) >= m->items.size()) return 0xFFFFFFFFu;
  const Item& it = m->items[static_cast<std::size_t>(nPos)];
  // An item with a pop-up reports 0xFFFFFFFF, the same as a bad position, even if an id was set on
  // it.
  return it.sub ? 0xFFFFFFFFu : it.id;
}

HMENU GetSubMenu(HMENU hMenu, int nPos) {
  Guard g(T().mu);
  Menu* m = GetOrFail(hMenu);
  if (!m || nPos < 0 || static_cast<std::size_t>(nPos) >= m->items.size()) return nullptr;
  return m->items[static_cast<std::size_t>(nPos)].sub;
}

UINT GetMenuState(HMENU hMenu, UINT uId, UINT uFlags) {
  Guard g(T().mu);
  if (!GetOrFail(hMenu)) return 0xFFFFFFFFu;
  Found f;
  if (!FindItem(hMenu, uId, (uFlags & MF_BYPOSITION) != 0, &f)) return 0xFFFFFFFFu;
  const Item& it = *f.item();
  UINT r = FlagsOf(it);
  if (it.sub)
    if (Menu* s = Get(it.sub)) r = (r & 0xFF) | (static_cast<UINT>(std::min<std::size_t>(s->items.size(), 0xFF)) << 8);
  return r;
}

int GetMenuStringW(HMENU hMenu, UINT uIDItem, LPWSTR lpString, int cchMax, UINT flags) {
  Guard g(T().mu);
  // Emptied first, so that a caller who ignores the result still has a terminated string after a
  // failure.
  if (lpString && cchMax > 0) lpString[0] = 0;
  if (!GetOrFail(hMenu)) return 0;
  Found f;
  if (!FindItem(hMenu, uIDItem, (flags & MF_BYPOSITION) != 0, &f)) return 0;
  const std::u16string& s = f.item()->text;
  // A null buffer asks for the full length, without the terminator. With a buffer the result is
  // what was copied: "&Open" into four characters gives "&Op" and 3.
  if (!lpString) return static_cast<int>(s.size());
  if (cchMax <= 0) return 0;
  CopyText(s, lpString, static_cast<std::size_t>(cchMax));
  return static_cast<int>(std::min<std::size_t>(s.size(), static_cast<std::size_t>(cchMax - 1)));
}

BOOL GetMenuItemInfoW(HMENU hmenu, UINT item, BOOL fByPosition, LPMENUITEMINFOW mii) {
  Guard g(T().mu);
  if (!GetOrFail(hmenu)) return FALSE;
  // The shorter structure that ends before hbmpItem is accepted too. That field is touched below
  // only when cbSize covers it.
  if (!mii || mii->cbSize < offsetof(MENUITEMINFOW, hbmpItem)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Found f;
  if (!FindItem(hmenu, item, fByPosition != FALSE, &f)) {
    SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
    return FALSE;
  }
  const Item& it = *f.item();
  if (mii->fMask & (MIIM_TYPE | MIIM_FTYPE)) mii->fType = it.type;
  if (mii->fMask & MIIM_STATE) mii->fState = it.state;
  if (mii->fMask & MIIM_ID) mii->wID = it.id;
  if (mii->fMask & MIIM_SUBMENU) mii->hSubMenu = it.sub;
  if (mii->fMask & MIIM_CHECKMARKS) {
    mii->hbmpChecked = it.checked;
    mii->hbmpUnchecked = it.unchecked;
  }
  if (mii->fMask & MIIM_DATA) mii->dwItemData = it.data;
  if (mii->fMask & MIIM_BITMAP && mii->cbSize >= sizeof(MENUITEMINFOW)) mii->hbmpItem = it.bitmap;
  // MIIM_STRING asks for the text outright. The older MIIM_TYPE implies it only for items whose
  // type says they hold a string.
  const bool text = (mii->fMask & MIIM_STRING) ||
                    ((mii->fMask & MIIM_TYPE) && !(it.type & (MFT_BITMAP | MFT_SEPARATOR | MFT_OWNERDRAW)));
  if (text) {
    // `cch` goes in as the room with the terminator and comes out as the length without it: a
    // five-letter text with cch 3 copies two letters and sets cch to 2. Without a buffer it
    // becomes the full length, so callers can ask first and allocate after.
    if (mii->dwTypeData && mii->cch > 0) {
      CopyText(it.text, mii->dwTypeData, mii->cch);
      mii->cch = static_cast<UINT>(std::min<std::size_t>(it.text.size(), mii->cch - 1));
    } else {
      mii->cch = static_cast<UINT>(it.text.size());
    }
  }
  return TRUE;
}

namespace {
// Applies `mii` to `it`. Under the lock; false with the last error for a bad pop-up.
bool Apply(HMENU owner, Item* it, const MENUITEMINFOW* mii) {
  // The only step that can fail comes first. A null handle is allowed and detaches the pop-up; one
  // that would enclose `owner` is refused.
  if (mii->fMask & MIIM_SUBMENU) {
    HMENU sub = mii->hSubMenu;
    if (sub && (!Get(sub) || Contains(sub, owner))) {
      SetLastError(Get(sub) ? ERROR_INVALID_PARAMETER : ERROR_INVALID_MENU_HANDLE);
      return false;
    }
    if (sub) Get(sub)->popup = true;
    it->sub = sub;
  }
  if (mii->fMask & (MIIM_TYPE | MIIM_FTYPE)) it->type = mii->fType;
  if (mii->fMask & MIIM_STATE) it->state = mii->fState;
  if (mii->fMask & MIIM_ID) it->id = mii->wID;
  if (mii->fMask & MIIM_CHECKMARKS) {
    it->checked = mii->hbmpChecked;
    it->unchecked = mii->hbmpUnchecked;
  }
  if (mii->fMask & MIIM_DATA) it->data = mii->dwItemData;
  if (mii->fMask & MIIM_BITMAP && mii->cbSize >= sizeof(MENUITEMINFOW)) it->bitmap = mii->hbmpItem;
  const bool text = (mii->fMask & MIIM_STRING) ||
                    ((mii->fMask & MIIM_TYPE) && !(mii->fType & (MFT_BITMAP | MFT_SEPARATOR | MFT_OWNERDRAW)));
  // The text is copied into the item, so the caller's buffer is needed only during the call. A
  // null pointer empties the text.
  if (text) it->text = mii->dwTypeData ? std::u16string(plat::U16View(mii->dwTypeData)) : std::u16string();
  return true;
}
bool GoodInfo(LPCMENUITEMINFOW mii) {
  if (mii && mii->cbSize >= offsetof(MENUITEMINFOW, hbmpItem)) return true;
  SetLastError(ERROR_INVALID_PARAMETER);
  return false;
}
}  // namespace

BOOL SetMenuItemInfoW(HMENU hmenu, UINT item, BOOL fByPosition, LPCMENUITEMINFOW mii) {
  Guard g(T().mu);
  if (!GetOrFail(hmenu) || !GoodInfo(mii)) return FALSE;
  Found f;
  if (!FindItem(hmenu, item, fByPosition != FALSE, &f)) {
    SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
    return FALSE;
  }
  // The changes go to a copy that replaces the item only on success, so a refused pop-up leaves
  // the item untouched. The check uses f.handle, the menu that holds the item.
  Item copy = *f.item();
  if (!Apply(f.handle, &copy, mii)) return FALSE;
  *f.item() = std::move(copy);
  return TRUE;
}

BOOL InsertMenuItemW(HMENU hmenu, UINT item, BOOL fByPosition, LPCMENUITEMINFOW mii) {
  Guard g(T().mu);
  Menu* m = GetOrFail(hmenu);
  if (!m || !GoodInfo(mii)) return FALSE;
  Item it;
  if (!Apply(hmenu, &it, mii)) return FALSE;
  return Place(hmenu, m, item, fByPosition != FALSE, std::move(it));
}

// Keeps at most one default per menu by clearing them all first. The value 0xFFFFFFFF therefore
// just removes the default. Only the menu's own items are looked at, not its pop-ups, and when
// nothing matches the old default is already gone.
BOOL SetMenuDefaultItem(HMENU hMenu, UINT uItem, UINT fByPos) {
  Guard g(T().mu);
  Menu* m = GetOrFail(hMenu);
  if (!m) return FALSE;
  for (auto& i : m->items) i.state &= ~MFS_DEFAULT;
  if (uItem == 0xFFFFFFFFu) return TRUE;
  for (std::size_t i = 0; i < m->items.size(); ++i)
    if (fByPos ? i == uItem : m->items[i].id == uItem) {
      m->items[i].state |= MFS_DEFAULT;
      return TRUE;
    }
  SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
  return FALSE;
}

UINT GetMenuDefaultItem(HMENU hMenu, UINT fByPos, UINT) {
  Guard g(T().mu);
  Menu* m = GetOrFail(hMenu);
  if (!m) return 0xFFFFFFFFu;
  for (std::size_t i = 0; i < m->items.size(); ++i)
    if (m->items[i].state & MFS_DEFAULT) return fByPos ? static_cast<UINT>(i) : m->items[i].id;
  return 0xFFFFFFFFu;
}

HMENU GetMenu(HWND hWnd) {
  using namespace plat::win;
  Lock l(S().mu);
  auto w = FindLocked(hWnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // A child window has no menu bar; its id is handed back in the handle's place, so the result is
  // not a menu there.
  if (w->style & WS_CHILD) return reinterpret_cast<HMENU>(w->id);
  return w->menu;
}

// Attaches a bar, or takes it away with null. The former menu is not destroyed; it stays in the
// table under its handle.
BOOL SetMenu(HWND hWnd, HMENU hMenu) {
  using namespace plat::win;
  if (hMenu && !IsMenu(hMenu)) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  // Shared ownership keeps the window object alive for UpdateClient after the window lock is
  // released.
  std::shared_ptr<Wnd> w;
  {
    Lock l(S().mu);
    w = FindLocked(hWnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    if (w->style & WS_CHILD) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    w->menu = hMenu;
  }
  // Taken only after the window lock is released, so the two locks are never held together. The
  // menu is looked up again because it may have been destroyed since IsMenu.
  if (hMenu) {
    Guard g(T().mu);
    if (Menu* m = Get(hMenu)) m->popup = false;
  }
  UpdateClient(w);
  return TRUE;
}

BOOL DrawMenuBar(HWND hWnd) {
  if (!IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return TRUE;  // the bar is drawn with the frame whenever the window is rendered
}

HMENU GetSystemMenu(HWND hWnd, BOOL bRevert) {
  if (!IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  const DWORD style = static_cast<DWORD>(GetWindowLongW(hWnd, GWL_STYLE));
  Guard g(T().mu);
  auto it = T().system.find(hWnd);
  // Reverting drops the window's copy and returns null; the next call builds a new one from the
  // style the window has then.
  if (bRevert) {
    if (it != T().system.end()) {
      DestroyLocked(it->second);
      T().system.erase(it);
    }
    return nullptr;
  }
  if (it != T().system.end()) return it->second;
  if (!(style & WS_SYSMENU)) return nullptr;
  // The copy is made on the first request and kept, so later calls return the same handle with the
  // program's changes. A window with only WS_SYSMENU gets Move, a separator and Close.
  HMENU m = CreatePopupMenu();
  if (style & WS_MINIMIZEBOX || style & WS_MAXIMIZEBOX) AppendMenuW(m, MF_STRING | MF_GRAYED, SC_RESTORE, u"&Restore");
  AppendMenuW(m, MF_STRING, SC_MOVE, u"&Move");
  if (style & WS_THICKFRAME) AppendMenuW(m, MF_STRING, SC_SIZE, u"&Size");
  if (style & WS_MINIMIZEBOX) AppendMenuW(m, MF_STRING, SC_MINIMIZE, u"Mi&nimize");
  if (style & WS_MAXIMIZEBOX) AppendMenuW(m, MF_STRING, SC_MAXIMIZE, u"Ma&ximize");
  AppendMenuW(m, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(m, MF_STRING, SC_CLOSE, u"&Close\tAlt+F4");
  SetMenuDefaultItem(m, SC_CLOSE, FALSE);
  T().system[hWnd] = m;
  return m;
}

HMENU LoadMenuIndirectW(const void* lpMenuTemplate) {
  if (!lpMenuTemplate) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // A template in memory carries no size: its items are read up to their MF_END.
  const auto* p = static_cast<const BYTE*>(lpMenuTemplate);
  return FromTemplate(std::span<const BYTE>(p, 0x7FFFFFFF));
}

// The last error tells the failures apart: ERROR_INVALID_PARAMETER for a null name,
// ERROR_RESOURCE_NAME_NOT_FOUND for a missing resource, ERROR_INVALID_DATA for one that does not
// parse.
HMENU LoadMenuW(HINSTANCE hInstance, LPCWSTR lpMenuName) {
  if (!lpMenuName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto data = plat::FindModuleResource(hInstance, WORD{4}, plat::KeyFromArgument(lpMenuName));
  if (!data) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  return FromTemplate(*data);
}
