// Combo boxes drawn by their parent: the selection field and the list's items through
// WM_DRAWITEM, the list's colours through WM_CTLCOLORLISTBOX, and WM_DELETEITEM for the items
// of owner-drawn combos that keep no strings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dlgbuilder.h"
#include "mfptest/root.h"
#include "plat/testing/automation.h"
#include "win/wingdi.h"
#include "win/winuser.h"

namespace {

constexpr int kCombo = 300;
constexpr COLORREF kListGround = RGB(255, 0, 0);

struct Draw {
  UINT type, id, item, state;
  HWND from;
  RECT rc;
  ULONG_PTR data;
};
std::vector<Draw> g_draws;
std::vector<std::string> g_log;
HWND g_colour_list = nullptr;  // lParam of the last WM_CTLCOLORLISTBOX
HBRUSH g_brush = nullptr;

INT_PTR ParentProc(HWND, UINT m, WPARAM, LPARAM l) {
  switch (m) {
    case WM_DRAWITEM: {
      const auto* d = reinterpret_cast<const DRAWITEMSTRUCT*>(l);
      g_draws.push_back({d->CtlType, d->CtlID, d->itemID, d->itemState, d->hwndItem, d->rcItem, d->itemData});
      return TRUE;
    }
    case WM_MEASUREITEM: reinterpret_cast<MEASUREITEMSTRUCT*>(l)->itemHeight = 14; return TRUE;
    case WM_DELETEITEM: {
      const auto* d = reinterpret_cast<const DELETEITEMSTRUCT*>(l);
      g_log.push_back("delete " + std::to_string(d->itemID) + " data " + std::to_string(d->itemData));
      return TRUE;
    }
    case WM_CTLCOLORLISTBOX: g_colour_list = reinterpret_cast<HWND>(l); return reinterpret_cast<INT_PTR>(g_brush);
    default: return FALSE;
  }
}

class ComboDrawTest : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    TestRoot::SetUp();
    g_draws.clear();
    g_log.clear();
    g_colour_list = nullptr;
    g_brush = CreateSolidBrush(kListGround);
  }
  void TearDown() override {
    if (dlg_ && IsWindow(dlg_)) DestroyWindow(dlg_);
    DeleteObject(g_brush);
    TestRoot::TearDown();
  }
  // A shown dialog with one combo of `style` holding items of data 10, 20, 30.
  HWND Combo(DWORD style) {
    dlgtest::Template t(WS_POPUP | WS_VISIBLE, 150, 100, u"Combo", 8);
    t.Add({0x85, {}, kCombo, WS_VISIBLE | WS_TABSTOP | style, 5, 5, 100, 80, {}});
    dlg_ = CreateDialogIndirectParamW(nullptr, t.Build(), nullptr, ParentProc, 0);
    HWND c = GetDlgItem(dlg_, kCombo);
    for (ULONG_PTR d : {10, 20, 30})
      SendMessageW(c, CB_ADDSTRING, 0,
                   (style & CBS_HASSTRINGS) || !(style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE))
                       ? reinterpret_cast<LPARAM>(d == 10   ? u"ten"
                                                  : d == 20 ? u"twenty"
                                                            : u"thirty")
                       : static_cast<LPARAM>(d));
    return c;
  }
  HWND List(HWND combo) {
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    EXPECT_TRUE(GetComboBoxInfo(combo, &info));
    return info.hwndList;
  }
  HWND dlg_ = nullptr;
};

TEST_F(ComboDrawTest, OwnerDrawnFieldIsDrawnByTheParentWithTheSelection) {
  HWND c = Combo(CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED);
  SendMessageW(c, CB_SETCURSEL, 1, 0);
  SetFocus(c);
  plat::automation::Picture(dlg_);
  ASSERT_EQ(1u, g_draws.size());
  const Draw& d = g_draws[0];
  EXPECT_EQ(static_cast<UINT>(ODT_COMBOBOX), d.type);
  EXPECT_EQ(static_cast<UINT>(kCombo), d.id);
  EXPECT_EQ(1u, d.item);
  EXPECT_EQ(20u, d.data);
  EXPECT_EQ(c, d.from);
  EXPECT_EQ(static_cast<UINT>(ODS_COMBOBOXEDIT | ODS_SELECTED | ODS_FOCUS), d.state);
  EXPECT_LT(d.rc.left, d.rc.right);
  EXPECT_LT(d.rc.top, d.rc.bottom);

  // Without the focus the field is not highlighted; without a selection it draws item -1.
  SetFocus(nullptr);
  SendMessageW(c, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  g_draws.clear();
  plat::automation::Picture(dlg_);
  ASSERT_EQ(1u, g_draws.size());
  EXPECT_EQ(static_cast<UINT>(-1), g_draws[0].item);
  EXPECT_EQ(static_cast<UINT>(ODS_COMBOBOXEDIT), g_draws[0].state);
}

// While dropped, the list window shows below the field with the parent's colours and the
// parent draws each item; a click on an item takes it and closes the list.
TEST_F(ComboDrawTest, DroppedListAsksItsColoursAndHasItsItemsDrawn) {
  HWND c = Combo(CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED);
  HWND list = List(c);
  ASSERT_NE(nullptr, list);
  EXPECT_FALSE(IsWindowVisible(list));
  SendMessageW(c, CB_SETCURSEL, 1, 0);
  SendMessageW(c, CB_SHOWDROPDOWN, TRUE, 0);
  EXPECT_TRUE(IsWindowVisible(list));
  const plat::Image img = plat::automation::Picture(list);
  EXPECT_EQ(list, g_colour_list);
  ASSERT_GT(img.width, 0);
  // The list's last row of pixels inside its one-pixel border.
  EXPECT_EQ(kListGround, img.at(img.width / 2, img.height - 2)) << "the parent draws nothing on the ground it gave";
  std::vector<Draw> items;
  for (const Draw& d : g_draws)
    if (!(d.state & ODS_COMBOBOXEDIT)) items.push_back(d);
  ASSERT_EQ(3u, items.size());
  for (UINT i = 0; i < 3; ++i) {
    EXPECT_EQ(i, items[i].item);
    EXPECT_EQ(10u * (i + 1), items[i].data);
    EXPECT_EQ(static_cast<LONG>(14 * i), items[i].rc.top);
    EXPECT_EQ(static_cast<LONG>(14 * (i + 1)), items[i].rc.bottom);
    EXPECT_EQ(i == 1 ? static_cast<UINT>(ODS_SELECTED | ODS_FOCUS) : 0u, items[i].state);
  }
  SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 14 * 2 + 3));
  SendMessageW(list, WM_LBUTTONUP, 0, MAKELPARAM(5, 14 * 2 + 3));
  EXPECT_EQ(2, SendMessageW(c, CB_GETCURSEL, 0, 0));
  EXPECT_FALSE(IsWindowVisible(list));
  EXPECT_EQ(FALSE, SendMessageW(c, CB_GETDROPPEDSTATE, 0, 0));
}

TEST_F(ComboDrawTest, PlainListTakesTheParentsColoursAndHighlightsTheSelection) {
  HWND c = Combo(CBS_DROPDOWNLIST);
  SendMessageW(c, CB_SETCURSEL, 0, 0);
  SendMessageW(c, CB_SHOWDROPDOWN, TRUE, 0);
  HWND list = List(c);
  const plat::Image img = plat::automation::Picture(list);
  EXPECT_EQ(list, g_colour_list);
  EXPECT_TRUE(g_draws.empty());
  ASSERT_GT(img.height, 16);
  // Inside the list's one-pixel border.
  EXPECT_EQ(GetSysColor(COLOR_HIGHLIGHT), img.at(img.width - 3, 2));
  EXPECT_EQ(kListGround, img.at(img.width - 3, img.height - 2));
}

// The list asks the combo, which passes the question to its parent: a subclassed combo sees
// every paint of its list (a widening combo resizes its list there).
WNDPROC g_combo_proc = nullptr;
int g_combo_asked = 0;
LRESULT CALLBACK CountingComboProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_CTLCOLORLISTBOX) ++g_combo_asked;
  return CallWindowProcW(g_combo_proc, h, m, w, l);
}

TEST_F(ComboDrawTest, TheComboSeesItsListAskForColoursBeforeItsParent) {
  HWND c = Combo(CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED);
  g_combo_asked = 0;
  g_combo_proc =
      reinterpret_cast<WNDPROC>(SetWindowLongPtrW(c, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CountingComboProc)));
  SendMessageW(c, CB_SHOWDROPDOWN, TRUE, 0);
  HWND list = List(c);
  const plat::Image img = plat::automation::Picture(list);
  EXPECT_GE(g_combo_asked, 1);
  EXPECT_EQ(list, g_colour_list);
  EXPECT_EQ(kListGround, img.at(img.width / 2, img.height - 2)) << "the parent's answer";
  SetWindowLongPtrW(c, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_combo_proc));
}

// WM_DELETEITEM goes out for each item that is deleted or goes with the combo, last first,
// only when the combo is owner-drawn and keeps no strings.
TEST_F(ComboDrawTest, DeleteItemOnlyForOwnerDrawnCombosWithoutStrings) {
  struct Case {
    DWORD style;
    bool sends;
  };
  const Case cases[] = {{CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED, true},
                        {CBS_DROPDOWNLIST | CBS_OWNERDRAWVARIABLE, true},
                        {CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS, false},
                        {CBS_DROPDOWNLIST, false}};
  for (const Case& k : cases) {
    g_log.clear();
    HWND c = Combo(k.style);
    SendMessageW(c, CB_DELETESTRING, 1, 0);
    DestroyWindow(dlg_);
    dlg_ = nullptr;
    const std::vector<std::string> want =
        k.sends ? std::vector<std::string>{"delete 1 data 20", "delete 1 data 30", "delete 0 data 10"}
                : std::vector<std::string>{};
    EXPECT_EQ(want, g_log) << std::hex << k.style;
  }
}

}  // namespace
