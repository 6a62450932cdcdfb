// The combo box: simple, drop-down and drop-down list kinds, sorted or not, owner-drawn fixed
// and variable, items with their data. Code that sets the selection (CB_SETCURSEL) sends no
// notification; a person choosing an item sends CBN_DROPDOWN, CBN_SELENDOK, CBN_CLOSEUP and,
// when the selection changed, one CBN_SELCHANGE.
#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "plat/unicode.h"
#include "ctl_internal.h"

namespace {

struct Item {
  std::u16string text;
  ULONG_PTR data = 0;
  UINT height = 0;
};

struct ComboState {
  std::vector<Item> items;
  int sel = -1;
  bool dropped = false;
  UINT item_height = 16;
  UINT edit_height = 20;
};

std::mutex g_mu;
std::unordered_map<HWND, ComboState>& States() {
  static auto* m = new std::unordered_map<HWND, ComboState>;
  return *m;
}

// Runs `fn` on the state under the lock; the result is returned. Never calls out while locked.
template <class F>
auto With(HWND h, F fn) {
  std::lock_guard<std::mutex> l(g_mu);
  return fn(States()[h]);
}

DWORD Style(HWND h) { return static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE)); }
bool OwnerDraw(DWORD s) { return (s & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) != 0; }
bool HasStrings(DWORD s) { return !OwnerDraw(s) || (s & CBS_HASSTRINGS); }

UINT ListMessage() {
  static const UINT m = RegisterWindowMessageW(u"plat.ComboUserSelect");
  return m;
}

// The text shown in a drop-down list combo is the selected item's.
void ShowSelection(HWND h) {
  const DWORD s = Style(h);
  if (!HasStrings(s)) return;
  const std::u16string t = With(h, [](ComboState& st) {
    return st.sel >= 0 && st.sel < static_cast<int>(st.items.size()) ? st.items[static_cast<std::size_t>(st.sel)].text
                                                                      : std::u16string();
  });
  DefWindowProcW(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(t.c_str()));
  InvalidateRect(h, nullptr, FALSE);
}

void Measure(HWND h, int index, ULONG_PTR data, UINT* height) {
  MEASUREITEMSTRUCT mi{ODT_COMBOBOX, static_cast<UINT>(GetDlgCtrlID(h)), static_cast<UINT>(index), 0, *height, data};
  SendMessageW(GetParent(h), WM_MEASUREITEM, mi.CtlID, reinterpret_cast<LPARAM>(&mi));
  *height = mi.itemHeight;
}

void Deleted(HWND h, int index, ULONG_PTR data) {
  DELETEITEMSTRUCT di{ODT_COMBOBOX, static_cast<UINT>(GetDlgCtrlID(h)), static_cast<UINT>(index), h, data};
  SendMessageW(GetParent(h), WM_DELETEITEM, di.CtlID, reinterpret_cast<LPARAM>(&di));
}

// Where a new item goes in a sorted combo: after the items that compare lower or equal.
int SortedPosition(HWND h, const Item& item) {
  const DWORD s = Style(h);
  const auto items = With(h, [](ComboState& st) { return st.items; });
  for (std::size_t i = 0; i < items.size(); ++i) {
    int c;
    if (HasStrings(s)) {
      c = plat::CompareNoCase(item.text, items[i].text);
    } else {
      COMPAREITEMSTRUCT ci{ODT_COMBOBOX, static_cast<UINT>(GetDlgCtrlID(h)), h, static_cast<UINT>(-1), item.data,
                           static_cast<UINT>(i), items[i].data, 0};
      c = static_cast<int>(SendMessageW(GetParent(h), WM_COMPAREITEM, ci.CtlID, reinterpret_cast<LPARAM>(&ci)));
    }
    if (c < 0) return static_cast<int>(i);
  }
  return static_cast<int>(items.size());
}

LRESULT Insert(HWND h, int at, LPARAM l, bool sorted) {
  const DWORD s = Style(h);
  Item item;
  if (HasStrings(s)) {
    const auto* p = reinterpret_cast<LPCWSTR>(l);
    item.text = p ? std::u16string(plat::U16View(p)) : std::u16string();
  } else {
    item.data = static_cast<ULONG_PTR>(l);
  }
  const int count = With(h, [](ComboState& st) { return static_cast<int>(st.items.size()); });
  if (sorted) at = SortedPosition(h, item);
  else if (at < 0 || at > count) {
    if (at != -1) return CB_ERR;
    at = count;
  }
  item.height = With(h, [](ComboState& st) { return st.item_height; });
  if (s & CBS_OWNERDRAWVARIABLE) Measure(h, at, item.data, &item.height);
  With(h, [&](ComboState& st) {
    st.items.insert(st.items.begin() + at, item);
    if (st.sel >= at) ++st.sel;
    return 0;
  });
  return at;
}

int Find(HWND h, int after, LPCWSTR what, bool exact) {
  if (!what) return CB_ERR;
  const std::u16string w(plat::U16View(what));
  const DWORD s = Style(h);
  const auto items = With(h, [](ComboState& st) { return st.items; });
  const int n = static_cast<int>(items.size());
  for (int k = 1; k <= n; ++k) {
    const int i = ((after < 0 ? -1 : after) + k) % n;
    const Item& it = items[static_cast<std::size_t>(i)];
    if (!HasStrings(s)) {
      if (it.data == reinterpret_cast<ULONG_PTR>(what)) return i;
      continue;
    }
    if (exact ? plat::EqualsNoCase(it.text, w) : (it.text.size() >= w.size() && plat::EqualsNoCase(it.text.substr(0, w.size()), w)))
      return i;
  }
  return CB_ERR;
}

void UserSelect(HWND h, int index) {
  const int n = With(h, [](ComboState& st) { return static_cast<int>(st.items.size()); });
  if (index < 0 || index >= n || !IsWindowEnabled(h)) return;
  if (GetFocus() != h) SetFocus(h);
  SendMessageW(h, CB_SHOWDROPDOWN, TRUE, 0);
  const bool changed = With(h, [&](ComboState& st) {
    const bool c = st.sel != index;
    st.sel = index;
    return c;
  });
  ShowSelection(h);
  plat::NotifyParentCommand(h, CBN_SELENDOK);
  SendMessageW(h, CB_SHOWDROPDOWN, FALSE, 0);
  if (changed) plat::NotifyParentCommand(h, CBN_SELCHANGE);
}

LRESULT CALLBACK ComboProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == ListMessage() && m != 0) {
    UserSelect(h, static_cast<int>(w));
    return 0;
  }
  switch (m) {
    case WM_NCCREATE: {
      With(h, [](ComboState& st) {
        st = ComboState{};
        return 0;
      });
      return DefWindowProcW(h, m, w, l);
    }
    case WM_CREATE:
      if (Style(h) & CBS_OWNERDRAWFIXED) {
        UINT height = 16;
        Measure(h, -1, 0, &height);
        With(h, [&](ComboState& st) {
          st.item_height = height;
          return 0;
        });
      }
      return 0;
    case WM_NCDESTROY: {
      SendMessageW(h, CB_RESETCONTENT, 0, 0);
      std::lock_guard<std::mutex> lk(g_mu);
      States().erase(h);
      return 0;
    }
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case CB_ADDSTRING: return Insert(h, -1, l, (Style(h) & CBS_SORT) != 0);
    case CB_INSERTSTRING: return Insert(h, static_cast<int>(static_cast<INT_PTR>(w)), l, false);
    case CB_DELETESTRING: {
      const int i = static_cast<int>(static_cast<INT_PTR>(w));
      Item gone;
      const int left = With(h, [&](ComboState& st) {
        if (i < 0 || i >= static_cast<int>(st.items.size())) return -1;
        gone = st.items[static_cast<std::size_t>(i)];
        st.items.erase(st.items.begin() + i);
        if (st.sel == i) st.sel = -1;
        else if (st.sel > i) --st.sel;
        return static_cast<int>(st.items.size());
      });
      if (left < 0) return CB_ERR;
      if (OwnerDraw(Style(h))) Deleted(h, i, gone.data);
      ShowSelection(h);
      return left;
    }
    case CB_RESETCONTENT: {
      auto items = With(h, [](ComboState& st) {
        auto v = std::move(st.items);
        st.items.clear();
        st.sel = -1;
        return v;
      });
      if (OwnerDraw(Style(h)))
        for (std::size_t i = items.size(); i-- > 0;) Deleted(h, static_cast<int>(i), items[i].data);
      DefWindowProcW(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u""));
      return CB_OKAY;
    }
    case CB_GETCOUNT: return With(h, [](ComboState& st) { return static_cast<LRESULT>(st.items.size()); });
    case CB_GETCURSEL: return With(h, [](ComboState& st) { return static_cast<LRESULT>(st.sel); });
    case CB_SETCURSEL: {
      const int i = static_cast<int>(static_cast<INT_PTR>(w));
      const LRESULT r = With(h, [&](ComboState& st) -> LRESULT {
        if (i < 0 || i >= static_cast<int>(st.items.size())) {
          st.sel = -1;
          return CB_ERR;
        }
        st.sel = i;
        return i;
      });
      ShowSelection(h);
      return r;
    }
    case CB_GETLBTEXTLEN:
    case CB_GETLBTEXT: {
      const int i = static_cast<int>(static_cast<INT_PTR>(w));
      Item it;
      const bool ok = With(h, [&](ComboState& st) {
        if (i < 0 || i >= static_cast<int>(st.items.size())) return false;
        it = st.items[static_cast<std::size_t>(i)];
        return true;
      });
      if (!ok) return CB_ERR;
      if (!HasStrings(Style(h))) {
        if (m == CB_GETLBTEXT && l) *reinterpret_cast<ULONG_PTR*>(l) = it.data;
        return sizeof(ULONG_PTR);
      }
      if (m == CB_GETLBTEXTLEN) return static_cast<LRESULT>(it.text.size());
      if (!l) return CB_ERR;
      auto* out = reinterpret_cast<WCHAR*>(l);
      std::copy(it.text.begin(), it.text.end(), out);
      out[it.text.size()] = 0;
      return static_cast<LRESULT>(it.text.size());
    }
    case CB_GETITEMDATA:
    case CB_SETITEMDATA: {
      const int i = static_cast<int>(static_cast<INT_PTR>(w));
      return With(h, [&](ComboState& st) -> LRESULT {
        if (i < 0 || i >= static_cast<int>(st.items.size())) return CB_ERR;
        Item& it = st.items[static_cast<std::size_t>(i)];
        if (m == CB_GETITEMDATA) return static_cast<LRESULT>(it.data);
        it.data = static_cast<ULONG_PTR>(l);
        return TRUE;
      });
    }
    case CB_FINDSTRING:
    case CB_FINDSTRINGEXACT:
      return Find(h, static_cast<int>(static_cast<INT_PTR>(w)), reinterpret_cast<LPCWSTR>(l), m == CB_FINDSTRINGEXACT);
    case CB_SELECTSTRING: {
      const int i = Find(h, static_cast<int>(static_cast<INT_PTR>(w)), reinterpret_cast<LPCWSTR>(l), false);
      if (i == CB_ERR) return CB_ERR;
      return SendMessageW(h, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
    }
    case CB_SETITEMHEIGHT: {
      const int i = static_cast<int>(static_cast<INT_PTR>(w));
      if (l <= 0 || l > 255) return CB_ERR;
      return With(h, [&](ComboState& st) -> LRESULT {
        if (i == -1) st.edit_height = static_cast<UINT>(l);
        else if (i >= 0 && (Style(h) & CBS_OWNERDRAWVARIABLE) && i < static_cast<int>(st.items.size()))
          st.items[static_cast<std::size_t>(i)].height = static_cast<UINT>(l);
        else st.item_height = static_cast<UINT>(l);
        return 0;
      });
    }
    case CB_GETITEMHEIGHT: {
      const int i = static_cast<int>(static_cast<INT_PTR>(w));
      return With(h, [&](ComboState& st) -> LRESULT {
        if (i == -1) return st.edit_height;
        if ((Style(h) & CBS_OWNERDRAWVARIABLE) && i >= 0 && i < static_cast<int>(st.items.size()))
          return st.items[static_cast<std::size_t>(i)].height;
        return st.item_height;
      });
    }
    case CB_SHOWDROPDOWN: {
      if ((Style(h) & 3) == CBS_SIMPLE) return TRUE;
      const bool open = w != 0;
      const bool changed = With(h, [&](ComboState& st) {
        const bool c = st.dropped != open;
        st.dropped = open;
        return c;
      });
      if (changed) plat::NotifyParentCommand(h, open ? CBN_DROPDOWN : CBN_CLOSEUP);
      return TRUE;
    }
    case CB_GETDROPPEDSTATE: return With(h, [](ComboState& st) { return st.dropped ? TRUE : FALSE; });
    case CB_GETDROPPEDCONTROLRECT: {
      auto* r = reinterpret_cast<RECT*>(l);
      if (!r) return CB_ERR;
      GetWindowRect(h, r);
      return TRUE;
    }
    case WM_KEYDOWN: {
      // Arrows move the selection as a person would, with the notifications.
      const int n = With(h, [](ComboState& st) { return static_cast<int>(st.items.size()); });
      const int cur = With(h, [](ComboState& st) { return st.sel; });
      int next = cur;
      if (w == VK_DOWN || w == VK_RIGHT) next = std::min(cur + 1, n - 1);
      else if (w == VK_UP || w == VK_LEFT) next = std::max(cur - 1, 0);
      else if (w == VK_HOME) next = 0;
      else if (w == VK_END) next = n - 1;
      if (n > 0 && next != cur && next >= 0) {
        With(h, [&](ComboState& st) { return st.sel = next; });
        ShowSelection(h);
        plat::NotifyParentCommand(h, CBN_SELCHANGE);
      }
      return 0;
    }
    case WM_SETFOCUS: plat::NotifyParentCommand(h, CBN_SETFOCUS); return 0;
    case WM_KILLFOCUS:
      SendMessageW(h, CB_SHOWDROPDOWN, FALSE, 0);
      plat::NotifyParentCommand(h, CBN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN:
      if (GetFocus() != h) SetFocus(h);
      SendMessageW(h, CB_SHOWDROPDOWN, With(h, [](ComboState& st) { return st.dropped; }) ? FALSE : TRUE, 0);
      return 0;
    case WM_SETFONT: SetPropW(h, u"plat.font", reinterpret_cast<HANDLE>(w)); return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(GetPropW(h, u"plat.font"));
    case WM_PAINT:
      plat::ctl::PaintCombo(h, static_cast<int>(With(h, [](ComboState& st) { return st.edit_height; })), plat::WindowText(h));
      return 0;
    default: return DefWindowProcW(h, m, w, l);
  }
}

void Register() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_DBLCLKS | CS_PARENTDC | CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = ComboProc;
  wc.lpszClassName = u"ComboBox";
  plat::RegisterSystemClass(wc);
}
plat::SystemClassRegistrar g_reg(&Register);

}  // namespace

namespace plat {

void ComboUserSelect(HWND combo, int index) { SendMessageW(combo, ListMessage(), static_cast<WPARAM>(index), 0); }

}  // namespace plat
