// A parent window for list view and header tests: it records the notifications it gets as
// short texts ("changed 2 0>3 state", "click 1", "columnclick 2"...), answers LVN_GETDISPINFO
// from a table when asked to, and lets a test hook any WM_NOTIFY.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "mfptest/root.h"
#include "plat/unicode.h"
#include "rects.h"
#include "win/commctrl.h"
#include "win/winuser.h"

namespace lvtest {

// Provides the window that receives a list view's notifications and the fixture that creates both.
// ParentProc finds the current test's record through Current, logs each notification that is not
// quiet, fills in requested texts and then lets the hook decide the answer. Tests set up this
// record, act on the list through the fixture's message helpers and compare the log they take.
struct Parent {
  std::vector<std::string> log;
  // Codes left out of the log (the texts asked, custom drawing and the focus by default).
  std::vector<UINT> quiet{LVN_GETDISPINFOW, LVN_GETDISPINFOA, NM_CUSTOMDRAW, NM_SETFOCUS, NM_KILLFOCUS};
  bool ansi = false;  // the answer to WM_NOTIFYFORMAT
  // Texts for callback items by the item's value: texts[lParam][column].
  std::vector<std::vector<std::u16string>> texts;
  std::function<LRESULT(NMHDR*)> hook;  // answers instead of the default 0 when set
  // Positions are in screen coordinates; a menu asked for from the keyboard arrives as (-1, -1).
  std::vector<POINT> context_menus;
};

// A window procedure gets no pointer to the test, so it looks here. The static inside an inline
// function is a single one for the whole program, so only one test at a time can own it.
inline Parent*& Current() {
  static Parent* p = nullptr;
  return p;
}

// Old state, then new: an item that gains focus (1) and selection (2) reads "0>3".
inline std::string StateText(const NMLISTVIEW* nm) {
  return std::to_string(nm->uOldState) + ">" + std::to_string(nm->uNewState);
}

inline std::string Describe(const NMHDR* n) {
  // The three pointers are views of the same address. Which one may be read depends on the code,
  // so a new case must use the record its notification really carries.
  auto lv = reinterpret_cast<const NMLISTVIEW*>(n);
  auto act = reinterpret_cast<const NMITEMACTIVATE*>(n);
  auto hd = reinterpret_cast<const NMHEADERW*>(n);
  // Each code's record is read only as far as that code's record goes.
  auto item_of = [&] { return std::to_string(lv->iItem); };
  switch (n->code) {
    // The changed fields are added as a number only when they are not exactly the state: a
    // selection reads "changing 2 0>3", a text change ends in " 1".
    case LVN_ITEMCHANGING:
      return "changing " + item_of() + " " + StateText(lv) +
             (lv->uChanged == LVIF_STATE ? "" : " " + std::to_string(lv->uChanged));
    case LVN_ITEMCHANGED:
      return "changed " + item_of() + " " + StateText(lv) +
             (lv->uChanged == LVIF_STATE ? "" : " " + std::to_string(lv->uChanged));
    case LVN_INSERTITEM: return "insert " + item_of();
    case LVN_DELETEITEM: return "delete " + item_of();
    case LVN_DELETEALLITEMS: return "deleteall";
    case LVN_COLUMNCLICK: return "columnclick " + std::to_string(lv->iSubItem);
    case LVN_BEGINDRAG: return "begindrag " + item_of();
    case LVN_BEGINRDRAG: return "beginrdrag " + item_of();
    case LVN_ITEMACTIVATE: return "activate " + std::to_string(act->iItem);
    case LVN_KEYDOWN: return "key " + std::to_string(reinterpret_cast<const NMLVKEYDOWN*>(n)->wVKey);
    case NM_CLICK: return "click " + std::to_string(act->iItem);
    case NM_DBLCLK: return "dblclk " + std::to_string(act->iItem);
    case NM_RCLICK: return "rclick " + std::to_string(act->iItem);
    case NM_RETURN: return "return";
    case NM_SETFOCUS: return "setfocus";
    case NM_KILLFOCUS: return "killfocus";
    case HDN_ITEMCLICKW: return "hd click W " + std::to_string(hd->iItem);
    case HDN_ITEMCLICKA: return "hd click A " + std::to_string(hd->iItem);
    // Both character versions share a case and differ by the letter. The item pointer may be null,
    // and cxy means something only when the mask has HDI_WIDTH.
    case HDN_ITEMCHANGINGW:
    case HDN_ITEMCHANGINGA:
      return std::string("hd changing ") + (n->code == HDN_ITEMCHANGINGA ? "A " : "W ") + std::to_string(hd->iItem) +
             (hd->pitem && (hd->pitem->mask & HDI_WIDTH) ? " width " + std::to_string(hd->pitem->cxy) : "");
    case HDN_ITEMCHANGEDW:
    case HDN_ITEMCHANGEDA:
      return std::string("hd changed ") + (n->code == HDN_ITEMCHANGEDA ? "A " : "W ") + std::to_string(hd->iItem) +
             (hd->pitem && (hd->pitem->mask & HDI_WIDTH) ? " width " + std::to_string(hd->pitem->cxy) : "");
    case HDN_BEGINTRACKW: return "hd begintrack " + std::to_string(hd->iItem);
    case HDN_TRACKW:
      // Without an item the width reads -1, which no real width can be.
      return "hd track " + std::to_string(hd->iItem) + " " + std::to_string(hd->pitem ? hd->pitem->cxy : -1);
    case HDN_ENDTRACKW:
      return "hd endtrack " + std::to_string(hd->iItem) + " " + std::to_string(hd->pitem ? hd->pitem->cxy : -1);
    case HDN_ITEMDBLCLICKW: return "hd dblclick " + std::to_string(hd->iItem);
    case HDN_DIVIDERDBLCLICKW: return "hd dividerdblclick " + std::to_string(hd->iItem);
    // Notification codes are negative numbers kept in an unsigned field; the cast makes NM_RDBLCLK
    // read "code -6".
    default: return "code " + std::to_string(static_cast<int>(n->code));
  }
}

// The item's lParam chooses the row of the table, so the texts still follow their items after a
// sort. A request without LVIF_TEXT, or with a value outside the table, is left untouched.
inline void AnswerDispInfo(Parent* p, NMHDR* n) {
  if (n->code == LVN_GETDISPINFOW) {
    auto* d = reinterpret_cast<NMLVDISPINFOW*>(n);
    if (!(d->item.mask & LVIF_TEXT) || d->item.lParam < 0 ||
        static_cast<std::size_t>(d->item.lParam) >= p->texts.size())
      return;
    const auto& row = p->texts[static_cast<std::size_t>(d->item.lParam)];
    // A column beyond the end of the row answers with an empty text, so rows may be shorter than
    // the list is wide.
    const std::u16string t =
        static_cast<std::size_t>(d->item.iSubItem) < row.size() ? row[static_cast<std::size_t>(d->item.iSubItem)] : u"";
    // cchTextMax counts the closing null as well: with 4, at most three characters are copied and
    // the null goes in the fourth place.
    const std::size_t k =
        std::min<std::size_t>(t.size(), static_cast<std::size_t>(std::max(d->item.cchTextMax - 1, 0)));
    std::copy_n(t.data(), k, d->item.pszText);
    d->item.pszText[k] = 0;
  } else if (n->code == LVN_GETDISPINFOA) {
    auto* d = reinterpret_cast<NMLVDISPINFOA*>(n);
    if (!(d->item.mask & LVIF_TEXT) || d->item.lParam < 0 ||
        static_cast<std::size_t>(d->item.lParam) >= p->texts.size())
      return;
    const auto& row = p->texts[static_cast<std::size_t>(d->item.lParam)];
    // The ANSI request is answered in UTF-8, so the limit below counts bytes and not characters.
    const std::string t = plat::ToUtf8(static_cast<std::size_t>(d->item.iSubItem) < row.size()
                                           ? row[static_cast<std::size_t>(d->item.iSubItem)]
                                           : u"");
    const std::size_t k =
        std::min<std::size_t>(t.size(), static_cast<std::size_t>(std::max(d->item.cchTextMax - 1, 0)));
    std::copy_n(t.data(), k, d->item.pszText);
    d->item.pszText[k] = 0;
  }
}

inline LRESULT CALLBACK ParentProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  Parent* p = Current();
  // Messages that come while no test is registered get the default handling.
  if (!p) return DefWindowProcW(h, m, w, l);
  switch (m) {
    // A control asks this while it is being created, so a test must set ansi before it makes the
    // list.
    case WM_NOTIFYFORMAT: return p->ansi ? NFR_ANSI : NFR_UNICODE;
    case WM_NOTIFY: {
      auto* n = reinterpret_cast<NMHDR*>(l);
      // Logging comes before the table and the hook, so an entry shows the notification as it
      // arrived, and the hook sees and can replace the text the table gave. Quiet codes skip only
      // the log; they still reach the hook.
      if (std::find(p->quiet.begin(), p->quiet.end(), n->code) == p->quiet.end()) p->log.push_back(Describe(n));
      AnswerDispInfo(p, n);
      // For LVN_ITEMCHANGING, 0 lets the change happen; a hook that returns TRUE refuses it.
      return p->hook ? p->hook(n) : 0;
    }
    case WM_CONTEXTMENU: p->context_menus.push_back(POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)}); return 0;
    default: return DefWindowProcW(h, m, w, l);
  }
}

class ListViewTest : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    TestRoot::SetUp();
    // Must come before the window is created, since creation already sends messages to ParentProc.
    Current() = &parent;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = ParentProc;
    // A class brush may be given as a system colour index plus one, which keeps index 0 apart from
    // no brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    wc.lpszClassName = u"LvParent";
    RegisterClassExW(&wc);
    frame_ = CreateWindowExW(0, u"LvParent", u"List", WS_POPUP | WS_VISIBLE | WS_CAPTION, 0, 0, 420, 320, nullptr,
                             nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, frame_);
  }
  void TearDown() override {
    // The window goes first, taking its child lists with it, while the record is still set for
    // their last notifications. A class can be unregistered only once no window of it is left.
    DestroyWindow(frame_);
    UnregisterClassW(u"LvParent", nullptr);
    Current() = nullptr;
    TestRoot::TearDown();
  }
  HWND List(DWORD style, int x = 10, int y = 10, int w = 300, int h = 200, DWORD ex = WS_EX_CLIENTEDGE) {
    // For a child window the menu argument carries the control id, here 300, which notifications
    // name as their sender.
    return CreateWindowExW(ex, WC_LISTVIEWW, u"", WS_CHILD | WS_VISIBLE | style, x, y, w, h, frame_,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(300)), nullptr, nullptr);
  }
  static void Column(HWND l, int col, const char16_t* title, int width, int fmt = LVCFMT_LEFT) {
    LVCOLUMNW c{};
    c.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT | LVCF_SUBITEM;
    c.pszText = const_cast<LPWSTR>(title);
    c.cx = width;
    c.fmt = fmt;
    c.iSubItem = col;
    // The message returns the index the column got, so columns must be added in order from 0.
    ASSERT_EQ(col, SendMessageW(l, LVM_INSERTCOLUMNW, static_cast<WPARAM>(col), reinterpret_cast<LPARAM>(&c)));
  }
  // An index past the end appends, which is what the default does. The result is the item's real
  // index, or -1 on failure; value is what AnswerDispInfo later uses as the row.
  static int Add(HWND l, const char16_t* text, LPARAM value = 0, int image = 0, int at = INT32_MAX) {
    LVITEMW it{};
    it.mask = LVIF_TEXT | LVIF_PARAM | LVIF_IMAGE;
    it.iItem = at;
    it.pszText = const_cast<LPWSTR>(text);
    it.lParam = value;
    it.iImage = image;
    return static_cast<int>(SendMessageW(l, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it)));
  }
  static void SetText(HWND l, int i, int col, const char16_t* text) {
    LVITEMW it{};
    it.iSubItem = col;
    it.pszText = const_cast<LPWSTR>(text);
    SendMessageW(l, LVM_SETITEMTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&it));
  }
  static std::u16string Text(HWND l, int i, int col = 0) {
    WCHAR buf[256] = {};
    LVITEMW it{};
    it.iSubItem = col;
    it.pszText = buf;
    // The size includes the closing null, so a longer text comes back cut to 255 characters.
    it.cchTextMax = 256;
    SendMessageW(l, LVM_GETITEMTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&it));
    return buf;
  }
  static UINT State(HWND l, int i) {
    return static_cast<UINT>(SendMessageW(l, LVM_GETITEMSTATE, static_cast<WPARAM>(i), 0xFFFF));
  }
  static void SetState(HWND l, int i, UINT state, UINT mask) {
    LVITEMW it{};
    // Only bits in the mask change: state 0 with a mask of LVIS_SELECTED clears the selection and
    // keeps the focus.
    it.state = state;
    it.stateMask = mask;
    SendMessageW(l, LVM_SETITEMSTATE, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&it));
  }
  static RECT ItemRect(HWND l, int i, int code = LVIR_BOUNDS) {
    // The message reads the wanted part of the item from the left field and then overwrites the
    // whole rectangle.
    RECT r{code, 0, 0, 0};
    SendMessageW(l, LVM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r));
    return r;
  }
  std::vector<std::string> TakeLog() {
    std::vector<std::string> l;
    // The swap empties the log, so the next call returns only what came since this one.
    l.swap(parent.log);
    return l;
  }
  Parent parent;
  HWND frame_ = nullptr;
};

}  // namespace lvtest
