// Combo boxes: items, sorting, item data, owner-drawn measuring and deleting, and the
// notifications of a person's choice against those of code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mfptest/root.h"
#include "plat/testing/automation.h"
#include "plat/unicode.h"
#include "winsys/winsys.h"
#include "win/winuser.h"

namespace {

namespace ui = plat::automation;

// Messages the parent received, in order; the tests compare the whole list, so an extra or missing
// notification fails too.
std::vector<std::string> g_log;

LRESULT ParentProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case WM_COMMAND: g_log.push_back("command " + std::to_string(HIWORD(w))); return 0;
    case WM_MEASUREITEM: {
      auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(l);
      // The height is derived from the item data so that a test can tell which item was measured:
      // data 30 gives 40.
      mi->itemHeight = 10 + static_cast<UINT>(mi->itemData);
      // The cast prints an item id of -1, which stands for the selection field, as -1 and not as a
      // large unsigned number.
      g_log.push_back("measure " + std::to_string(static_cast<int>(mi->itemID)));
      return TRUE;
    }
    case WM_DELETEITEM:
      g_log.push_back("delete data " + std::to_string(reinterpret_cast<DELETEITEMSTRUCT*>(l)->itemData));
      return TRUE;
    case WM_COMPAREITEM: {
      auto* ci = reinterpret_cast<COMPAREITEMSTRUCT*>(l);
      // Orders items by their data and writes nothing to the log, so the number of comparisons a
      // sort makes does not affect the tests.
      return ci->itemData1 < ci->itemData2 ? -1 : ci->itemData1 > ci->itemData2 ? 1 : 0;
    }
    default: return DefWindowProcW(h, m, w, l);
  }
}

class ComboTest : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    TestRoot::SetUp();
    g_log.clear();
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = ParentProc;
    wc.lpszClassName = u"ComboParent";
    RegisterClassExW(&wc);
    parent_ = CreateWindowExW(0, u"ComboParent", u"", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr, nullptr,
                              nullptr);
    // A fatal failure in SetUp keeps the test body from running without a parent.
    ASSERT_NE(nullptr, parent_);
  }
  void TearDown() override {
    // The window goes first, since a class cannot be unregistered while a window of it exists.
    DestroyWindow(parent_);
    UnregisterClassW(u"ComboParent", nullptr);
    TestRoot::TearDown();
  }
  // The height of 120 includes the dropped-down list, as is usual for combo boxes.
  HWND Combo(DWORD style) {
    return CreateWindowExW(0, u"ComboBox", u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, 5, 5, 100, 120, parent_,
                           reinterpret_cast<HMENU>(18009), nullptr, nullptr);
  }
  static std::string ItemText(HWND c, int i) {
    // CB_GETLBTEXT takes no buffer length, so item texts must stay below 64 characters.
    WCHAR buf[64];
    if (SendMessageW(c, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf)) == CB_ERR) return "<err>";
    return plat::ToUtf8(buf);
  }
  HWND parent_ = nullptr;
};

TEST_F(ComboTest, SortedItemsDataAndLookups) {
  HWND c = Combo(CBS_DROPDOWNLIST | CBS_SORT);
  for (const char16_t* t : {u"Letter", u"A4", u"legal", u"B5"})
    SendMessageW(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
  EXPECT_EQ(4, SendMessageW(c, CB_GETCOUNT, 0, 0));
  // Sorting ignores case: "legal" comes before "Letter" because g precedes t, while plain
  // character codes would put the capital L first.
  EXPECT_EQ((std::vector<std::string>{"A4", "B5", "legal", "Letter"}),
            (std::vector<std::string>{ItemText(c, 0), ItemText(c, 1), ItemText(c, 2), ItemText(c, 3)}));
  // Inserting at an index does not sort; -1 appends.
  EXPECT_EQ(4, SendMessageW(c, CB_INSERTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"Custom")));
  // The list now has five items, so index 9 is refused and nothing is added.
  EXPECT_EQ(CB_ERR, SendMessageW(c, CB_INSERTSTRING, 9, reinterpret_cast<LPARAM>(u"x")));
  EXPECT_TRUE(SendMessageW(c, CB_SETITEMDATA, 2, 0x1234));
  EXPECT_EQ(0x1234, SendMessageW(c, CB_GETITEMDATA, 2, 0));
  EXPECT_EQ(CB_ERR, SendMessageW(c, CB_GETITEMDATA, 7, 0));
  // The exact search compares whole strings without regard to case, and -1 starts it at the top.
  EXPECT_EQ(3, SendMessageW(c, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"LETTER")));
  EXPECT_EQ(2, SendMessageW(c, CB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"le")));
  EXPECT_EQ(3, SendMessageW(c, CB_FINDSTRING, 2, reinterpret_cast<LPARAM>(u"le")));  // search starts after 2
  EXPECT_EQ(CB_ERR, SendMessageW(c, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"A3")));
  // The selection follows deletions before it.
  SendMessageW(c, CB_SETCURSEL, 3, 0);
  EXPECT_EQ("Letter", plat::ToUtf8(ui::ReadText(c)));
  // The answer is the number of items left. Removing item 0 moves "Letter" from 3 to 2, and the
  // selection goes with it.
  EXPECT_EQ(4, SendMessageW(c, CB_DELETESTRING, 0, 0));
  EXPECT_EQ(2, SendMessageW(c, CB_GETCURSEL, 0, 0));
  // An index out of range is an error and also clears the selection, which the next line shows.
  EXPECT_EQ(CB_ERR, SendMessageW(c, CB_SETCURSEL, 10, 0));
  EXPECT_EQ(CB_ERR, SendMessageW(c, CB_GETCURSEL, 0, 0));
  SendMessageW(c, CB_RESETCONTENT, 0, 0);
  EXPECT_EQ(0, SendMessageW(c, CB_GETCOUNT, 0, 0));
}

TEST_F(ComboTest, APersonsChoiceSendsOneSelChangeAndCodeSendsNone) {
  HWND c = Combo(CBS_DROPDOWNLIST);
  for (const char16_t* t : {u"one", u"two", u"three"}) SendMessageW(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
  g_log.clear();
  SendMessageW(c, CB_SETCURSEL, 1, 0);
  EXPECT_TRUE(g_log.empty());
  ui::Choose(c, u"three");
  // The selection change comes last, after the list has closed. The focus notification appears
  // because this is the first time the person reaches the box.
  const std::vector<std::string> want = {
      "command " + std::to_string(CBN_SETFOCUS), "command " + std::to_string(CBN_DROPDOWN),
      "command " + std::to_string(CBN_SELENDOK), "command " + std::to_string(CBN_CLOSEUP),
      "command " + std::to_string(CBN_SELCHANGE)};
  EXPECT_EQ(want, g_log);
  EXPECT_EQ(2, SendMessageW(c, CB_GETCURSEL, 0, 0));
  EXPECT_EQ("three", plat::ToUtf8(ui::ReadText(c)));
  g_log.clear();
  ui::PressKey(c, VK_UP);
  // The box already has the focus and its list stays closed, so a key press adds just the
  // selection change.
  EXPECT_EQ((std::vector<std::string>{"command " + std::to_string(CBN_SELCHANGE)}), g_log);
  EXPECT_EQ(1, SendMessageW(c, CB_GETCURSEL, 0, 0));
}

TEST_F(ComboTest, OwnerDrawnItemsAreMeasuredComparedAndDeletedThroughTheParent) {
  HWND c = Combo(CBS_DROPDOWNLIST | CBS_OWNERDRAWVARIABLE | CBS_SORT);
  // Drops whatever the parent was asked while the control was being created.
  g_log.clear();
  // Without CBS_HASSTRINGS the LPARAM is the item data itself and not a pointer to text.
  SendMessageW(c, CB_ADDSTRING, 0, 30);
  SendMessageW(c, CB_ADDSTRING, 0, 10);
  // The item with 10 sorts ahead of the one with 30, so both were measured at index 0.
  EXPECT_EQ((std::vector<std::string>{"measure 0", "measure 0"}), g_log);
  EXPECT_EQ(10, SendMessageW(c, CB_GETITEMDATA, 0, 0));  // sorted by WM_COMPAREITEM
  // Item 1 is the one with data 30, and ParentProc answers 10 + 30.
  EXPECT_EQ(40, SendMessageW(c, CB_GETITEMHEIGHT, 1, 0));
  g_log.clear();
  SendMessageW(c, CB_RESETCONTENT, 0, 0);
  // Items are deleted from the last to the first: 30 stands at index 1 and 10 at index 0.
  EXPECT_EQ((std::vector<std::string>{"delete data 30", "delete data 10"}), g_log);
}

}  // namespace
