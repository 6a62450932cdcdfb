// The narrow menu calls: texts in the ANSI code page (1252 here) in and out, cut to byte
// buffers, the item's other fields passed through, menus loaded by id and by name, and bad
// menus and items refused as by the wide calls.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "libs/menutest.h"
#include "mfptest/root.h"
#include "win/libloaderapi.h"
#include "win/winuser.h"

namespace {

class AnsiMenuTest : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    TestRoot::SetUp();
    menu_ = CreatePopupMenu();
    ASSERT_TRUE(AppendMenuA(menu_, MF_STRING, 10, "Caf\xE9"));
    ASSERT_TRUE(AppendMenuA(menu_, MF_SEPARATOR, 0, nullptr));
    ASSERT_TRUE(InsertMenuA(menu_, 0, MF_BYPOSITION | MF_STRING | MF_CHECKED, 11, "&First"));
  }
  void TearDown() override {
    DestroyMenu(menu_);
    TestRoot::TearDown();
  }
  std::u16string Wide(UINT id) {
    WCHAR buf[64];
    GetMenuStringW(menu_, id, buf, 64, MF_BYCOMMAND);
    return buf;
  }
  HMENU menu_ = nullptr;
};

TEST_F(AnsiMenuTest, TextsGoInAndComeOutThroughTheAnsiCodePage) {
  EXPECT_EQ(u"Caf\u00E9", Wide(10));
  EXPECT_EQ(3, GetMenuItemCount(menu_));
  char buf[16];
  EXPECT_EQ(4, GetMenuStringA(menu_, 10, buf, 16, MF_BYCOMMAND));
  EXPECT_STREQ("Caf\xE9", buf);
  EXPECT_EQ(4, GetMenuStringA(menu_, 10, nullptr, 0, MF_BYCOMMAND));
  EXPECT_EQ(3, GetMenuStringA(menu_, 10, buf, 4, MF_BYCOMMAND));  // cut to the buffer
  EXPECT_STREQ("Caf", buf);
  EXPECT_EQ(6, GetMenuStringA(menu_, 0, buf, 16, MF_BYPOSITION));
  EXPECT_STREQ("&First", buf);
  // A missing item or a bad menu: nothing, and an empty buffer.
  EXPECT_EQ(0, GetMenuStringA(menu_, 99, buf, 16, MF_BYCOMMAND));
  EXPECT_STREQ("", buf);
  EXPECT_EQ(0, GetMenuStringA(reinterpret_cast<HMENU>(0x4321), 10, buf, 16, MF_BYCOMMAND));

  ASSERT_TRUE(ModifyMenuA(menu_, 10, MF_BYCOMMAND | MF_STRING | MF_GRAYED, 12, "\xC0 la carte"));
  EXPECT_EQ(u"\u00C0 la carte", Wide(12));
  EXPECT_EQ(static_cast<UINT>(MF_GRAYED), GetMenuState(menu_, 12, MF_BYCOMMAND) & MF_GRAYED);
}

TEST_F(AnsiMenuTest, ItemInfoReadsAndWritesNarrowTextsWithTheOtherFields) {
  MENUITEMINFOA mii{};
  mii.cbSize = sizeof mii;
  mii.fMask = MIIM_STRING | MIIM_ID | MIIM_STATE;
  ASSERT_TRUE(GetMenuItemInfoA(menu_, 10, FALSE, &mii));  // no buffer: the length
  EXPECT_EQ(4u, mii.cch);
  EXPECT_EQ(10u, mii.wID);
  char buf[8];
  mii.dwTypeData = buf;
  mii.cch = 3;
  ASSERT_TRUE(GetMenuItemInfoA(menu_, 10, FALSE, &mii));
  EXPECT_STREQ("Ca", buf);  // cut to the buffer
  EXPECT_EQ(2u, mii.cch);
  EXPECT_EQ(buf, mii.dwTypeData);
  mii.cch = sizeof buf;
  ASSERT_TRUE(GetMenuItemInfoA(menu_, 0, TRUE, &mii));
  EXPECT_STREQ("&First", buf);
  EXPECT_EQ(11u, mii.wID);
  EXPECT_EQ(static_cast<UINT>(MFS_CHECKED), mii.fState & MFS_CHECKED);

  // A separator read with MIIM_TYPE has no text; the buffer is left alone.
  std::strcpy(buf, "keep");
  MENUITEMINFOA sep{};
  sep.cbSize = sizeof sep;
  sep.fMask = MIIM_TYPE;
  sep.dwTypeData = buf;
  sep.cch = sizeof buf;
  ASSERT_TRUE(GetMenuItemInfoA(menu_, 2, TRUE, &sep));
  EXPECT_TRUE(sep.fType & MFT_SEPARATOR);
  EXPECT_STREQ("keep", buf);

  MENUITEMINFOA set{};
  set.cbSize = sizeof set;
  set.fMask = MIIM_STRING | MIIM_STATE;
  set.dwTypeData = const_cast<LPSTR>("Na\xEFve");
  set.fState = MFS_GRAYED;
  ASSERT_TRUE(SetMenuItemInfoA(menu_, 10, FALSE, &set));
  EXPECT_EQ(u"Na\u00EFve", Wide(10));
  set.fMask = MIIM_STRING | MIIM_ID;
  set.wID = 13;
  set.dwTypeData = const_cast<LPSTR>("Last");
  ASSERT_TRUE(InsertMenuItemA(menu_, 99, TRUE, &set));
  EXPECT_EQ(u"Last", Wide(13));

  // Bad menus, missing items and short descriptions fail as the wide calls do.
  EXPECT_FALSE(GetMenuItemInfoA(reinterpret_cast<HMENU>(0x4321), 10, FALSE, &mii));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_MENU_HANDLE), GetLastError());
  EXPECT_FALSE(GetMenuItemInfoA(menu_, 99, FALSE, &mii));
  EXPECT_EQ(static_cast<DWORD>(ERROR_MENU_ITEM_NOT_FOUND), GetLastError());
  mii.cbSize = 8;
  EXPECT_FALSE(GetMenuItemInfoA(menu_, 10, FALSE, &mii));
  EXPECT_FALSE(SetMenuItemInfoA(menu_, 10, FALSE, nullptr));
}

TEST_F(AnsiMenuTest, MenusLoadByIdAndByName) {
  for (LPCSTR name : {static_cast<LPCSTR>(MAKEINTRESOURCEA(IDM_MAIN)), static_cast<LPCSTR>("#300")}) {
    HMENU m = LoadMenuA(GetModuleHandleW(nullptr), name);
    ASSERT_NE(nullptr, m);
    char buf[16];
    EXPECT_EQ(5, GetMenuStringA(m, 0, buf, 16, MF_BYPOSITION));
    EXPECT_STREQ("&File", buf);
    DestroyMenu(m);
  }
  EXPECT_EQ(nullptr, LoadMenuA(GetModuleHandleW(nullptr), "NoSuchMenu"));
}

}  // namespace
