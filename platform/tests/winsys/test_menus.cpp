// Menus and accelerator tables: resources compiled by mfprc and loaded, edits by command and
// by position, item information cut to buffers, bogus handles, menu bars and their client
// area, pop-up menus and menu bars answered by the automation session, accelerators, and the
// system menu's Close refusing the close box and Alt+F4 while it is grey.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "controls/pictures.h"
#include "libs/menutest.h"
#include "mfptest/root.h"
#include "plat/resources.h"
#include "plat/testing/automation.h"
#include "plat/testing/gdi.h"
#include "plat/unicode.h"
#include "winsys/winsys.h"
#include "win/libloaderapi.h"
#include "win/winresource.h"
#include "win/winuser.h"

namespace {

namespace ui = plat::automation;

// Exercises menus, accelerator tables and their resource parsers, then checks how a menu choice
// reaches a dialog. The dialog tests queue scripts on an automation session and open a dialog
// whose LogProc writes menu messages and commands to g_log, which is compared with the expected
// order. The session's complaints go to g_failures, so a test can demand a failure as well as rule
// one out. Scripts are queued before the call that opens their dialog or menu, because a modal
// call returns only after it has been answered.
std::vector<std::string> g_log;
std::vector<std::string> g_failures;

std::string U8(const std::u16string& s) { return plat::ToUtf8(s); }

// Logs the menu messages and commands a dialog gets.
INT_PTR LogProc(HWND dlg, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case WM_INITMENU: g_log.push_back("initmenu"); return TRUE;
    case WM_INITMENUPOPUP: {
      // The message carries the pop-up's handle in w. In l, the low word is the pop-up's position
      // in its parent and the high word is nonzero for the system menu.
      const int n = GetMenuItemCount(reinterpret_cast<HMENU>(w));
      g_log.push_back("popup " + std::to_string(LOWORD(l)) + " items " + std::to_string(n) +
                      (HIWORD(l) ? " system" : ""));
      return TRUE;
    }
    case WM_MENUSELECT:
      // A high word of 0xFFFF with a null menu means that the menu has closed. It is tested first
      // because 0xFFFF also contains the MF_POPUP bit and would otherwise be logged as a selected
      // pop-up.
      if (HIWORD(w) == 0xFFFF && l == 0) g_log.push_back("select closed");
      else g_log.push_back("select " + std::to_string(LOWORD(w)) + ((HIWORD(w) & MF_POPUP) ? " popup" : ""));
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL) {
        g_log.push_back(LOWORD(w) == IDOK ? "ok" : "cancel");
        EndDialog(dlg, LOWORD(w));
        return TRUE;
      }
      // The high word tells the source: 0 for a menu, 1 for an accelerator.
      g_log.push_back("command " + std::to_string(LOWORD(w)) + " from " + std::to_string(HIWORD(w)));
      return TRUE;
    case WM_CONTEXTMENU: {
      HMENU m = LoadMenuW(nullptr, MAKEINTRESOURCEW(IDM_CONTEXT));
      // The loaded menu is a bar, so its first pop-up is the one to show. Without TPM_RETURNCMD
      // the chosen command is posted to dlg, so it arrives after this handler has already
      // destroyed the menu.
      TrackPopupMenu(GetSubMenu(m, 0), TPM_RIGHTBUTTON, 10, 10, 0, dlg, nullptr);
      DestroyMenu(m);
      return TRUE;
    }
    default: return FALSE;
  }
}

class MenuTest : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    TestRoot::SetUp();
    g_log.clear();
    g_failures.clear();
  }
  static ui::Session MakeSession() {
    // Collects the complaint instead of failing the test at once, so tests that provoke one can
    // check its text. The other tests have to check that the list is empty or has the expected
    // size.
    return ui::Session([](const std::string& why) { g_failures.push_back(why); });
  }
};

// Flattens a menu tree into lines, parents before their children, with two more spaces of indent
// per level. The id is left out for pop-ups and separators, so a checked item two levels down
// reads "    By &name 40020 checked" and a separator is just "-" after its indent.
std::vector<std::string> Describe(const std::vector<ui::MenuItem>& items, const std::string& indent = "") {
  std::vector<std::string> out;
  for (const auto& i : items) {
    std::string s = indent + (i.separator ? "-" : U8(i.text));
    if (!i.popup && !i.separator) s += " " + std::to_string(i.id);
    if (!i.enabled) s += " grey";
    if (i.checked) s += " checked";
    out.push_back(s);
    for (auto& c : Describe(i.items, indent + "  ")) out.push_back(c);
  }
  return out;
}

TEST_F(MenuTest, MenuResourceLoadsAsTheScriptDescribesIt) {
  HMENU m = LoadMenuW(nullptr, MAKEINTRESOURCEW(IDM_MAIN));
  ASSERT_TRUE(m);
  EXPECT_EQ(Describe(ui::ReadMenu(m)),
            (std::vector<std::string>{"&File", "  &Open...\tCtrl+O 40001", "  &Save 40002 grey", "  -", "  S&ort",
                                      "    By &name 40020 checked", "    By &date 40021", "  -", "  E&xit 40003",
                                      "&View", "  &List\tF5 40010", "  &Report 40011", "&Help", "  &About 40040"}));
  // For a pop-up the item count sits above the low eight flag bits. Help holds one item, so the
  // result is 0x10 | 0x100 = 0x110.
  EXPECT_EQ(GetMenuState(m, 2, MF_BYPOSITION), MF_POPUP | (1u << 8));  // a pop-up: its item count
  MENUITEMINFOW mii{};
  mii.cbSize = sizeof mii;
  mii.fMask = MIIM_FTYPE;
  ASSERT_TRUE(GetMenuItemInfoW(m, 2, TRUE, &mii));
  EXPECT_EQ(mii.fType, MFT_RIGHTJUSTIFY);  // HELP
  EXPECT_TRUE(DestroyMenu(m));
  EXPECT_FALSE(LoadMenuW(nullptr, MAKEINTRESOURCEW(999)));
}

TEST_F(MenuTest, AnExtendedMenuResourceKeepsItsTypesStatesAndWideIds) {
  HMENU m = LoadMenuW(nullptr, MAKEINTRESOURCEW(IDM_EXTENDED));
  ASSERT_TRUE(m);
  ASSERT_EQ(GetMenuItemCount(m), 2);
  HMENU file = GetSubMenu(m, 0);
  ASSERT_TRUE(file);
  ASSERT_EQ(GetMenuItemCount(file), 5);
  struct Want {
    UINT type, state, id;
    const char* text;
  };
  const Want want[] = {
      {MFT_STRING, MFS_DEFAULT, ID_FILE_OPEN, "&Open"},
      {MFT_RADIOCHECK, MFS_CHECKED, ID_SORT_NAME, "By &name"},
      {MFT_SEPARATOR, 0, 0, ""},
      {MFT_STRING, MFS_GRAYED, ID_FILE_SAVE, "&Save"},
      {MFT_STRING, 0, ID_EX_WIDE, "&Wide"},  // an id past 16 bits
  };
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    // Made anew in each pass, so the separator's expected empty text cannot be confused with text
    // left over from the item before it.
    WCHAR text[32] = u"";
    MENUITEMINFOW mii{};
    mii.cbSize = sizeof mii;
    mii.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_STRING;
    mii.dwTypeData = text;
    // The size counts characters, including the terminating zero, not bytes.
    mii.cch = 32;
    ASSERT_TRUE(GetMenuItemInfoW(file, static_cast<UINT>(i), TRUE, &mii));
    EXPECT_EQ(mii.fType, want[i].type);
    EXPECT_EQ(mii.fState, want[i].state);
    EXPECT_EQ(mii.wID, want[i].id);
    EXPECT_EQ(plat::ToUtf8(text), want[i].text);
  }
  MENUITEMINFOW help{};
  help.cbSize = sizeof help;
  help.fMask = MIIM_FTYPE | MIIM_ID;
  ASSERT_TRUE(GetMenuItemInfoW(m, 1, TRUE, &help));
  EXPECT_EQ(help.fType, MFT_RIGHTJUSTIFY);
  EXPECT_EQ(help.wID, static_cast<UINT>(ID_HELP_ABOUT));
  EXPECT_TRUE(DestroyMenu(m));

  // The layout as read: the pop-up's help id; a cut or misaligned one is refused whole.
  HRSRC r = FindResourceW(nullptr, MAKEINTRESOURCEW(IDM_EXTENDED), RT_MENU);
  ASSERT_TRUE(r);
  // The span only views the loaded resource's bytes; nothing is copied, and nothing here has to be
  // freed.
  const std::span<const BYTE> bytes(static_cast<const BYTE*>(LockResource(LoadResource(nullptr, r))),
                                    SizeofResource(nullptr, r));
  auto items = plat::ParseMenuTemplate(bytes);
  ASSERT_TRUE(items);
  ASSERT_EQ(items->size(), 2u);
  EXPECT_TRUE((*items)[0].extended);
  EXPECT_EQ((*items)[0].help_id, 77u);
  EXPECT_EQ((*items)[0].items.size(), 5u);
  // Tries the lengths 0, 3, 6 and so on below the full size, so both odd and even cuts occur. The
  // whole block is left out because it parses, as shown above.
  for (std::size_t cut = 0; cut < bytes.size(); cut += 3)
    EXPECT_FALSE(plat::ParseMenuTemplate(bytes.first(cut))) << cut;
}

TEST_F(MenuTest, AcceleratorAndToolbarResourcesLoad) {
  HACCEL a = LoadAcceleratorsW(nullptr, MAKEINTRESOURCEW(IDR_ACCEL));
  ASSERT_TRUE(a);
  ACCEL e[8]{};
  // Without a buffer the call answers the number of entries, which lets a caller size its array
  // before copying.
  ASSERT_EQ(CopyAcceleratorTableW(a, nullptr, 0), 5);
  ASSERT_EQ(CopyAcceleratorTableW(a, e, 8), 5);
  auto same = [](const ACCEL& x, BYTE v, WORD k, WORD c) { return x.fVirt == v && x.key == k && x.cmd == c; };
  EXPECT_TRUE(same(e[0], FVIRTKEY | FCONTROL, 'O', ID_FILE_OPEN));
  EXPECT_TRUE(same(e[1], FVIRTKEY, VK_DELETE, ID_CTX_DELETE));
  EXPECT_TRUE(same(e[2], FVIRTKEY, VK_F5, ID_VIEW_LIST));
  // A control character is matched as a character and not as a virtual key, so fVirt is 0. C is
  // the third letter, hence 3.
  EXPECT_TRUE(same(e[3], 0, 3, ID_EDIT_COPY));  // "^C"
  EXPECT_TRUE(same(e[4], FVIRTKEY | FCONTROL | FSHIFT, 'S', ID_FILE_SAVE));
  // A buffer smaller than the table gets as many entries as fit: 2 of the 5.
  EXPECT_EQ(CopyAcceleratorTableW(a, e, 2), 2);
  EXPECT_TRUE(DestroyAcceleratorTable(a));
  SetLastError(0);
  EXPECT_EQ(CopyAcceleratorTableW(a, nullptr, 0), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_ACCEL_HANDLE));

  HRSRC r = FindResourceW(nullptr, MAKEINTRESOURCEW(IDR_TOOLBAR), RT_TOOLBAR);
  ASSERT_TRUE(r);
  auto t = plat::ParseToolbarTemplate(std::span<const BYTE>(
      static_cast<const BYTE*>(LockResource(LoadResource(nullptr, r))), SizeofResource(nullptr, r)));
  ASSERT_TRUE(t);
  EXPECT_EQ(t->width, 16);
  EXPECT_EQ(t->height, 15);
  // The 0 between the two commands is a separator's place.
  EXPECT_EQ(t->commands, (std::vector<WORD>{ID_FILE_OPEN, 0, ID_FILE_SAVE}));
}

// Damaged resources are refused whole.
struct Damaged {
  const char* label;
  std::vector<BYTE> bytes;
};
class DamagedMenuResource : public ::testing::TestWithParam<Damaged> {};
// Calls the parser directly on the row's bytes, so no menu handle or window takes part.
TEST_P(DamagedMenuResource, IsRefused) { EXPECT_FALSE(plat::ParseMenuTemplate(GetParam().bytes)); }
INSTANTIATE_TEST_SUITE_P(Cases, DamagedMenuResource,
                         ::testing::Values(Damaged{"empty", {}}, Damaged{"header only", {0, 0, 0, 0}},
                                           Damaged{"extended layout",
                                                   {1, 0, 4, 0, 0, 0, 0, 0, 0x80, 0, 1, 0, 'a', 0, 0, 0}},
                                           Damaged{"header past the end", {0, 0, 50, 0}},
                                           Damaged{"no end mark", {0, 0, 0, 0, 0, 0, 1, 0, 'a', 0, 0, 0}},
                                           Damaged{"text not ended", {0, 0, 0, 0, 0x80, 0, 1, 0, 'a', 0}},
                                           Damaged{"pop-up without items", {0, 0, 0, 0, 0x90, 0, 'p', 0, 0, 0}}));

TEST(MenuResources, DeepNestingAndDamagedTablesAreRefused) {
  std::vector<BYTE> deep{0, 0, 0, 0};
  // The comparison is <=, so this adds kMaxMenuDepth + 1 nested pop-ups, one more than the limit.
  // The item appended after the loop gives the innermost pop-up its content.
  for (std::size_t i = 0; i <= plat::kMaxMenuDepth; ++i) deep.insert(deep.end(), {0x90, 0, 'p', 0, 0, 0});
  deep.insert(deep.end(), {0x80, 0, 1, 0, 0, 0});
  EXPECT_FALSE(plat::ParseMenuTemplate(deep));
  EXPECT_FALSE(plat::ParseAcceleratorTable(std::vector<BYTE>{1, 0, 'A', 0, 1, 0, 0, 0}));  // no last entry
  EXPECT_FALSE(plat::ParseAcceleratorTable(std::vector<BYTE>{0x81, 0, 'A', 0, 1, 0}));     // cut short
  // The accepted counterpart of the two refused tables: the first differs only in lacking the 0x80
  // bit on its entry, the second only in lacking the final two bytes.
  EXPECT_TRUE(plat::ParseAcceleratorTable(std::vector<BYTE>{0x81, 0, 'A', 0, 1, 0, 0, 0}));
  EXPECT_FALSE(plat::ParseToolbarTemplate(std::vector<BYTE>{1, 0, 16, 0, 15, 0, 3, 0, 1, 0}));  // 3 places, 1 given
  EXPECT_FALSE(plat::ParseToolbarTemplate(std::vector<BYTE>{2, 0, 16, 0, 15, 0, 0, 0}));        // version 2
}

TEST_F(MenuTest, EditsByCommandAndByPosition) {
  // Ownership follows the nesting built below: sub goes into file and file into bar. Destroying
  // bar at the end therefore takes along whatever is still attached.
  HMENU bar = CreateMenu(), file = CreatePopupMenu(), sub = CreatePopupMenu();
  ASSERT_TRUE(AppendMenuW(file, MF_STRING, 10, u"Ten"));
  ASSERT_TRUE(AppendMenuW(file, MF_SEPARATOR, 0, nullptr));
  ASSERT_TRUE(AppendMenuW(sub, MF_STRING, 30, u"Thirty"));
  ASSERT_TRUE(AppendMenuW(file, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), u"Sub"));
  ASSERT_TRUE(AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), u"File"));
  // By command, the item is found inside the pop-ups.
  EXPECT_TRUE(InsertMenuW(bar, 30, MF_BYCOMMAND | MF_STRING, 29, u"Before thirty"));
  EXPECT_TRUE(InsertMenuW(file, 0, MF_BYPOSITION | MF_STRING, 5, u"Five"));
  // A position past the end appends. The pop-up holds four items by now, so "Last" lands at
  // position 4.
  EXPECT_TRUE(InsertMenuW(file, 99, MF_BYPOSITION | MF_STRING, 99, u"Last"));
  // The item is replaced in place: id 10 becomes 11 with a new text and a check mark, while its
  // position stays 1.
  EXPECT_TRUE(ModifyMenuW(bar, 10, MF_BYCOMMAND | MF_STRING | MF_CHECKED, 11, u"Eleven"));
  EXPECT_FALSE(InsertMenuW(bar, 77, MF_BYCOMMAND | MF_STRING, 1, u"x"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MENU_ITEM_NOT_FOUND));
  EXPECT_EQ(Describe(ui::ReadMenu(bar)),
            (std::vector<std::string>{"File", "  Five 5", "  Eleven 11 checked", "  -", "  Sub", "    Before thirty 29",
                                      "    Thirty 30", "  Last 99"}));
  // The positions in file are now Five 0, Eleven 1, separator 2, Sub 3 and Last 4.
  EXPECT_EQ(GetMenuItemID(file, 3), 0xFFFFFFFFu);  // a pop-up
  EXPECT_EQ(GetMenuItemID(file, 4), 99u);
  EXPECT_EQ(GetSubMenu(file, 3), sub);
  // Sub holds items 29 and 30, so the count 2 in the upper byte gives 0x10 | 0x200 = 0x210.
  EXPECT_EQ(GetMenuState(file, 3, MF_BYPOSITION), MF_POPUP | (2u << 8));
  // RemoveMenu keeps the pop-up, DeleteMenu destroys it.
  EXPECT_TRUE(RemoveMenu(file, 3, MF_BYPOSITION));
  EXPECT_TRUE(IsMenu(sub));
  EXPECT_TRUE(AppendMenuW(file, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), u"Sub"));
  // Item 29 can be reached from bar only because sub was attached again on the line before.
  EXPECT_TRUE(DeleteMenu(bar, 29, MF_BYCOMMAND));
  EXPECT_EQ(GetMenuItemCount(sub), 1);
  // Removing the pop-up left four items, so after the append it sits at position 4 and no longer
  // at 3.
  EXPECT_TRUE(DeleteMenu(file, 4, MF_BYPOSITION));
  EXPECT_FALSE(IsMenu(sub));
  EXPECT_TRUE(DestroyMenu(bar));
  EXPECT_FALSE(IsMenu(file));  // destroyed with the bar that held it
}

TEST_F(MenuTest, AMenuCannotHoldItself) {
  HMENU a = CreatePopupMenu(), b = CreatePopupMenu();
  ASSERT_TRUE(AppendMenuW(a, MF_POPUP, reinterpret_cast<UINT_PTR>(b), u"b"));
  // Since a already holds b, putting a into b would close a ring. The next line tries the shortest
  // ring, a menu inside itself.
  EXPECT_FALSE(AppendMenuW(b, MF_POPUP, reinterpret_cast<UINT_PTR>(a), u"a"));
  EXPECT_FALSE(AppendMenuW(a, MF_POPUP, reinterpret_cast<UINT_PTR>(a), u"a"));
  MENUITEMINFOW mii{};
  mii.cbSize = sizeof mii;
  mii.fMask = MIIM_SUBMENU;
  mii.hSubMenu = a;
  EXPECT_FALSE(SetMenuItemInfoW(b, 0, TRUE, &mii));
  // This destroys b as well, because b is still attached to a.
  EXPECT_TRUE(DestroyMenu(a));
}

// By command the item lies in a pop-up of the menu named: that pop-up is the one that must not
// end up inside itself, and a refused change leaves the item as it was.
TEST_F(MenuTest, ACommandInAPopupCannotTakeThatPopupInsideIt) {
  HMENU bar = CreateMenu(), p = CreatePopupMenu();
  ASSERT_TRUE(AppendMenuW(p, MF_STRING, 11, u"In p"));
  ASSERT_TRUE(AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(p), u"p"));
  // Item 11 lies in p, so the new item would go into p and not into bar. Comparing the pop-up with
  // the named menu alone would miss the loop, because bar and p are different menus.
  EXPECT_FALSE(InsertMenuW(bar, 11, MF_BYCOMMAND | MF_POPUP, reinterpret_cast<UINT_PTR>(p), u"loop"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(ModifyMenuW(bar, 11, MF_BYCOMMAND | MF_POPUP, reinterpret_cast<UINT_PTR>(p), u"loop"));
  MENUITEMINFOW mii{};
  mii.cbSize = sizeof mii;
  mii.fMask = MIIM_SUBMENU;
  mii.hSubMenu = p;
  // The third argument is FALSE, so 11 is a command id here too and again leads into p.
  EXPECT_FALSE(SetMenuItemInfoW(bar, 11, FALSE, &mii));
  // After three refusals p still has its single plain item: nothing was inserted and nothing half
  // changed.
  EXPECT_EQ(GetMenuItemCount(p), 1);
  EXPECT_EQ(GetMenuItemID(p, 0), 11u);

  // Modifying an item to keep its own pop-up keeps it; a refused modification keeps it too.
  HMENU q = CreatePopupMenu();
  ASSERT_TRUE(AppendMenuW(q, MF_STRING, 21, u"In q"));
  ASSERT_TRUE(AppendMenuW(p, MF_POPUP, reinterpret_cast<UINT_PTR>(q), u"q"));
  // ModifyMenuW normally destroys the pop-up of the item it replaces. Given the same handle again
  // it must not, or the item would be left with a dead q.
  ASSERT_TRUE(ModifyMenuW(p, 1, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(q), u"q again"));
  EXPECT_EQ(GetSubMenu(p, 1), q);
  // This loop is longer: bar holds p, and p would hold bar. The refusal has to come before the old
  // pop-up is let go, which the checks on q confirm.
  EXPECT_FALSE(ModifyMenuW(p, 1, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(bar), u"loop"));
  EXPECT_EQ(GetSubMenu(p, 1), q);
  EXPECT_EQ(GetMenuItemID(q, 0), 21u);
  EXPECT_TRUE(DestroyMenu(bar));
}

TEST_F(MenuTest, EnableAndCheckAnswerThePreviousState) {
  HMENU m = CreatePopupMenu();
  AppendMenuW(m, MF_STRING, 1, u"one");
  AppendMenuW(m, MF_STRING, 2, u"two");
  AppendMenuW(m, MF_STRING, 3, u"three");
  EXPECT_EQ(EnableMenuItem(m, 1, MF_BYCOMMAND | MF_GRAYED), static_cast<BOOL>(MF_ENABLED));
  // Position 0 is the same item as command 1 above, so the previous state answered is the grey
  // just set.
  EXPECT_EQ(EnableMenuItem(m, 0, MF_BYPOSITION | MF_ENABLED), static_cast<BOOL>(MF_GRAYED));
  // An unknown item answers -1, which cannot be mistaken for a previous state, since MF_ENABLED is
  // 0.
  EXPECT_EQ(EnableMenuItem(m, 9, MF_BYCOMMAND | MF_GRAYED), -1);
  EXPECT_EQ(CheckMenuItem(m, 2, MF_BYCOMMAND | MF_CHECKED), MF_UNCHECKED);
  EXPECT_EQ(CheckMenuItem(m, 2, MF_BYCOMMAND | MF_UNCHECKED), MF_CHECKED);
  EXPECT_EQ(CheckMenuItem(m, 9, MF_BYCOMMAND), 0xFFFFFFFFu);
  EXPECT_TRUE(CheckMenuRadioItem(m, 1, 3, 2, MF_BYCOMMAND));
  // The first call marked command 2. This one works by position, where 2 is the third item, and
  // clears the rest of the range 0 to 2, so only command 3 stays checked.
  EXPECT_TRUE(CheckMenuRadioItem(m, 0, 2, 2, MF_BYPOSITION));
  const auto items = ui::ReadMenu(m);
  EXPECT_FALSE(items[0].checked);
  EXPECT_FALSE(items[1].checked);
  EXPECT_TRUE(items[2].checked);
  MENUITEMINFOW mii{};
  mii.cbSize = sizeof mii;
  mii.fMask = MIIM_FTYPE;
  ASSERT_TRUE(GetMenuItemInfoW(m, 3, FALSE, &mii));
  EXPECT_TRUE(mii.fType & MFT_RADIOCHECK);
  DestroyMenu(m);
}

TEST_F(MenuTest, TextsAreCutToTheCallersBuffer) {
  HMENU m = CreatePopupMenu();
  AppendMenuW(m, MF_STRING, 7, u"Properties");
  WCHAR buf[5];
  MENUITEMINFOW mii{};
  mii.cbSize = sizeof mii;
  mii.fMask = MIIM_STRING | MIIM_ID;
  mii.dwTypeData = buf;
  // Five characters including the terminating zero leave room for four of the ten in "Properties".
  // On return cch holds the number copied, 4, without the zero.
  mii.cch = 5;
  ASSERT_TRUE(GetMenuItemInfoW(m, 0, TRUE, &mii));
  EXPECT_EQ(std::u16string(buf), u"Prop");
  EXPECT_EQ(mii.cch, 4u);
  EXPECT_EQ(mii.wID, 7u);
  mii.dwTypeData = nullptr;
  ASSERT_TRUE(GetMenuItemInfoW(m, 7, FALSE, &mii));
  EXPECT_EQ(mii.cch, 10u);  // the length, without a buffer
  // The same rule with a size of 3: two characters and the zero, and the answer is 2.
  EXPECT_EQ(GetMenuStringW(m, 7, buf, 3, MF_BYCOMMAND), 2);
  EXPECT_EQ(std::u16string(buf), u"Pr");
  EXPECT_EQ(GetMenuStringW(m, 7, nullptr, 0, MF_BYCOMMAND), 10);
  EXPECT_FALSE(GetMenuItemInfoW(m, 8, FALSE, &mii));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MENU_ITEM_NOT_FOUND));
  // A cbSize that does not match the structure is refused, even though item 7 exists.
  mii.cbSize = 12;
  EXPECT_FALSE(GetMenuItemInfoW(m, 7, FALSE, &mii));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  DestroyMenu(m);
}

// Every call given a bogus or destroyed menu fails with ERROR_INVALID_MENU_HANDLE.
TEST_F(MenuTest, BogusAndDestroyedMenusFailCleanly) {
  HMENU gone = CreatePopupMenu();
  DestroyMenu(gone);
  // Three kinds of bad handle: one already destroyed, one made up, and null.
  for (HMENU h : {gone, reinterpret_cast<HMENU>(0x1234), static_cast<HMENU>(nullptr)}) {
    MENUITEMINFOW mii{};
    // The size is set correctly so that the calls taking this structure can fail only on account
    // of the menu handle.
    mii.cbSize = sizeof mii;
    WCHAR buf[4];
    struct Call {
      const char* name;
      // Turns the different failure answers, such as FALSE, -1, 0xFFFFFFFF, null or 0, into one
      // yes or no. The lambdas capture h, mii and buf by reference, so they must be run within the
      // same pass of the loop.
      std::function<bool()> failed;
    };
    const std::vector<Call> calls = {
        {"DestroyMenu", [&] { return !DestroyMenu(h); }},
        {"AppendMenuW", [&] { return !AppendMenuW(h, MF_STRING, 1, u"x"); }},
        {"InsertMenuW", [&] { return !InsertMenuW(h, 0, MF_BYPOSITION, 1, u"x"); }},
        {"ModifyMenuW", [&] { return !ModifyMenuW(h, 0, MF_BYPOSITION, 1, u"x"); }},
        {"DeleteMenu", [&] { return !DeleteMenu(h, 0, MF_BYPOSITION); }},
        {"RemoveMenu", [&] { return !RemoveMenu(h, 0, MF_BYPOSITION); }},
        {"EnableMenuItem", [&] { return EnableMenuItem(h, 0, MF_BYPOSITION) == -1; }},
        {"CheckMenuItem", [&] { return CheckMenuItem(h, 0, MF_BYPOSITION) == 0xFFFFFFFFu; }},
        {"GetMenuItemCount", [&] { return GetMenuItemCount(h) == -1; }},
        {"GetMenuItemID", [&] { return GetMenuItemID(h, 0) == 0xFFFFFFFFu; }},
        {"GetSubMenu", [&] { return GetSubMenu(h, 0) == nullptr; }},
        {"GetMenuState", [&] { return GetMenuState(h, 0, MF_BYPOSITION) == 0xFFFFFFFFu; }},
        {"GetMenuStringW", [&] { return GetMenuStringW(h, 0, buf, 4, MF_BYPOSITION) == 0; }},
        {"GetMenuItemInfoW", [&] { return !GetMenuItemInfoW(h, 0, TRUE, &mii); }},
        {"SetMenuItemInfoW", [&] { return !SetMenuItemInfoW(h, 0, TRUE, &mii); }},
        {"InsertMenuItemW", [&] { return !InsertMenuItemW(h, 0, TRUE, &mii); }},
        {"TrackPopupMenu", [&] { return !TrackPopupMenu(h, 0, 0, 0, 0, nullptr, nullptr); }},
    };
    for (const auto& c : calls) {
      // Cleared before each call, or the code left by the previous one would satisfy the check
      // below.
      SetLastError(0);
      EXPECT_TRUE(c.failed()) << c.name;
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_MENU_HANDLE)) << c.name;
    }
    EXPECT_FALSE(IsMenu(h));
  }
  HMENU live = CreatePopupMenu();
  SetLastError(0);
  // The menu itself is valid here and only the pop-up to attach is dead. The append fails as a
  // whole, and the count after it is still 0.
  EXPECT_FALSE(AppendMenuW(live, MF_POPUP, reinterpret_cast<UINT_PTR>(gone), u"gone"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_MENU_HANDLE));
  EXPECT_EQ(GetMenuItemCount(live), 0);
  DestroyMenu(live);
}

TEST_F(MenuTest, AMenuBarTakesItsRowFromTheClientAreaAndGoesWithTheWindow) {
  HWND w =
      CreateWindowExW(0, u"#32770", u"bar", WS_POPUP | WS_CAPTION, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
  RECT before, after;
  GetClientRect(w, &before);
  HMENU bar = LoadMenuW(nullptr, MAKEINTRESOURCEW(IDM_MAIN));
  ASSERT_TRUE(SetMenu(w, bar));
  EXPECT_EQ(GetMenu(w), bar);
  GetClientRect(w, &after);
  // The bar's row is 20 pixels high and is taken from the client area, while the window's own size
  // stays the same.
  EXPECT_EQ(before.bottom - after.bottom, 20);
  EXPECT_FALSE(SetMenu(w, reinterpret_cast<HMENU>(0x999)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_MENU_HANDLE));
  // Fetched while the window still exists, so that the handle can be tested after the window is
  // destroyed.
  HMENU sys = GetSystemMenu(w, FALSE);
  DestroyWindow(w);
  EXPECT_FALSE(IsMenu(bar));
  EXPECT_FALSE(IsMenu(sys));
}

TEST_F(MenuTest, AcceleratorsGiveCommandsForTheirKeys) {
  HWND w = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(IDD_MENU_DLG), nullptr, &LogProc, 0);
  ASSERT_TRUE(w);
  HACCEL a = LoadAcceleratorsW(nullptr, MAKEINTRESOURCEW(IDR_ACCEL));
  struct Case {
    UINT msg;
    WPARAM key;
    // Keys to hold down during the call. A null logged below means that no command may reach the
    // dialog, which is separate from taken: a grey command is taken but not sent.
    std::vector<int> held;
    int taken;
    const char* logged;
  };
  const std::vector<Case> cases = {
      {WM_KEYDOWN, 'O', {VK_CONTROL}, 1, "command 40001 from 1"},
      {WM_KEYDOWN, 'O', {}, 0, nullptr},                      // Ctrl not held
      {WM_KEYDOWN, 'O', {VK_CONTROL, VK_SHIFT}, 0, nullptr},  // Shift too many
      {WM_KEYDOWN, VK_F5, {}, 1, "command 40010 from 1"},
      {WM_KEYUP, VK_F5, {}, 0, nullptr},
      {WM_CHAR, 3, {}, 1, "command 40030 from 1"},            // "^C"
      {WM_KEYDOWN, 'S', {VK_CONTROL, VK_SHIFT}, 1, nullptr},  // Save is grey in the bar: taken, no command
  };
  for (const auto& c : cases) {
    g_log.clear();
    // The modifiers are read from the key state, not from the message, so they are set just before
    // the call and released right after it. Otherwise a held Ctrl would carry over into the next
    // case.
    for (int k : c.held) plat::SetKeyState(k, true);
    // The message is addressed to the list inside the dialog, yet the command has to arrive at w,
    // the window given to the translation.
    MSG m{GetDlgItem(w, IDC_MENU_LIST), c.msg, c.key, 1, 0, {}};
    EXPECT_EQ(TranslateAcceleratorW(w, a, &m), c.taken) << c.key;
    for (int k : c.held) plat::SetKeyState(k, false);
    EXPECT_EQ(g_log, c.logged ? std::vector<std::string>{c.logged} : std::vector<std::string>{}) << c.key;
  }
  MSG m{w, WM_KEYDOWN, VK_F5, 1, 0, {}};
  DestroyAcceleratorTable(a);
  EXPECT_EQ(TranslateAcceleratorW(w, a, &m), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_ACCEL_HANDLE));
  ACCEL own[] = {{FVIRTKEY | FALT, 'X', 77}};
  HACCEL b = CreateAcceleratorTableW(own, 1);
  plat::SetKeyState(VK_MENU, true);
  // Bit 29 of lParam says that Alt is down, as in a real WM_SYSKEYDOWN; the 1 is the repeat count.
  MSG alt{w, WM_SYSKEYDOWN, 'X', 1 | (1 << 29), 0, {}};
  g_log.clear();
  EXPECT_EQ(TranslateAcceleratorW(w, b, &alt), 1);
  plat::SetKeyState(VK_MENU, false);
  EXPECT_EQ(g_log, std::vector<std::string>{"command 77 from 1"});
  DestroyAcceleratorTable(b);
  DestroyWindow(w);
}

TEST_F(MenuTest, MenuBarCommandChosenByTheScriptArrivesAsWmCommand) {
  auto session = MakeSession();
  session.ExpectDialog(IDD_MENU_DLG, [](ui::DialogDriver& d) {
    g_log.clear();  // the list box's focus notification as the dialog opened
    d.ChooseMenu(ID_SORT_DATE);
    // File is at position 0 with six entries, separators included, and its fourth entry, Sort, is
    // at position 3 with two. The menu reports that it has closed before the command arrives.
    EXPECT_EQ(g_log,
              (std::vector<std::string>{"initmenu", "select 0 popup", "popup 0 items 6", "select 3 popup",
                                        "popup 3 items 2", "select 40021", "select closed", "command 40021 from 0"}));
    g_log.clear();
    d.ChooseMenu(ID_FILE_SAVE);  // grey: a failure, nothing chosen
    d.ChooseMenu(4711);          // not in the menu
    // The grey item may be reported as a failure but must not produce its command.
    EXPECT_EQ(std::count(g_log.begin(), g_log.end(), std::string("command 40002 from 0")), 0);
    ui::SavePicture(d.hwnd(), mfptest::PlatformPicture("menu_bar_dialog.png"));
    const plat::Image open = ui::MenuPicture(d.hwnd(), 0);
    // The picture with the File menu open must be at least as tall as the one of the dialog alone.
    EXPECT_GT(open.height, d.Picture().height - 1);
    plat::WritePng(open, mfptest::PlatformPicture("menu_bar_file_open.png"));
    d.Ok();
  });
  EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(IDD_MENU_DLG), nullptr, &LogProc, 0), IDOK);
  // One complaint for each of the two refused choices, in the order they were made.
  ASSERT_EQ(g_failures.size(), 2u);
  EXPECT_NE(g_failures[0].find("40002 is grey"), std::string::npos);
  EXPECT_NE(g_failures[1].find("4711 is not in the menu"), std::string::npos);
}

TEST_F(MenuTest, ContextMenuAnsweredByTheScriptGivesItsCommand) {
  auto session = MakeSession();
  // Queued answers are used in order. This one inspects the menu and picks a command, the next
  // dismisses its menu, and the third pop-up below finds none left.
  session.ExpectPopupMenu([](HMENU m) {
    EXPECT_EQ(Describe(ui::ReadMenu(m)), (std::vector<std::string>{"&Open 40050", "&Delete\tDel 40051"}));
    return UINT{ID_CTX_DELETE};
  });
  session.ExpectPopupMenu(0u);  // dismissed
  session.ExpectDialog(IDD_PLAIN_DLG, [](ui::DialogDriver& d) {
    SendMessageW(d.hwnd(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(d.hwnd()), MAKELPARAM(10, 10));
    // The command is posted, not sent, so it shows up in the log only after the queue has been
    // pumped.
    ui::Pump();
    EXPECT_EQ(g_log, (std::vector<std::string>{"initmenu", "popup 0 items 2", "select 40051", "select closed",
                                               "command 40051 from 0"}));
    g_log.clear();
    SendMessageW(d.hwnd(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(d.hwnd()), MAKELPARAM(10, 10));
    ui::Pump();
    // A dismissed menu still reports opening and closing, but there is neither a selected item nor
    // a command.
    EXPECT_EQ(g_log, (std::vector<std::string>{"initmenu", "popup 0 items 2", "select closed"}));
    HMENU m = LoadMenuW(nullptr, MAKEINTRESOURCEW(IDM_CONTEXT));
    plat::WritePng(ui::PopupMenuPicture(d.hwnd(), GetSubMenu(m, 0), POINT{20, 10}),
                   mfptest::PlatformPicture("menu_context.png"));
    DestroyMenu(m);
    // An unexpected pop-up fails like an unexpected message box, and is dismissed.
    g_log.clear();
    SendMessageW(d.hwnd(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(d.hwnd()), MAKELPARAM(10, 10));
    ui::Pump();
    EXPECT_EQ(g_log.back(), "select closed");
    d.Ok();
  });
  EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(IDD_PLAIN_DLG), nullptr, &LogProc, 0), IDOK);
  // Only the third pop-up had no answer, so there is exactly one complaint.
  ASSERT_EQ(g_failures.size(), 1u);
  EXPECT_NE(g_failures[0].find("unexpected pop-up menu (first item \"&Open\")"), std::string::npos);
}

TEST_F(MenuTest, ReturnCmdGivesTheCommandWithoutPostingIt) {
  auto session = MakeSession();
  HWND w = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(IDD_PLAIN_DLG), nullptr, &LogProc, 0);
  HMENU m = CreatePopupMenu();
  AppendMenuW(m, MF_STRING, 5, u"five");
  AppendMenuW(m, MF_STRING | MF_GRAYED, 6, u"six");
  session.ExpectPopupMenu(5u);
  session.ExpectPopupMenu(6u);
  // With TPM_RETURNCMD the chosen id is the call's own result.
  EXPECT_EQ(TrackPopupMenu(m, TPM_RETURNCMD | TPM_NONOTIFY, 0, 0, 0, w, nullptr), 5);
  EXPECT_EQ(TrackPopupMenu(m, TPM_RETURNCMD, 0, 0, 0, w, nullptr), 0);  // grey: a failure
  ui::Pump();
  // The queue was pumped first, so a command posted by mistake would be in the log by now.
  EXPECT_EQ(std::count(g_log.begin(), g_log.end(), std::string("command 5 from 0")), 0);
  ASSERT_EQ(g_failures.size(), 1u);
  EXPECT_NE(g_failures[0].find("6 is grey"), std::string::npos);
  DestroyMenu(m);
  DestroyWindow(w);
}

// The system menu's Close: the close box and Alt+F4 close the dialog through it, and do
// nothing while it is grey.
TEST_F(MenuTest, GreySystemCloseRefusesTheCloseBoxAndAltF4) {
  auto session = MakeSession();
  session.ExpectDialog(IDD_PLAIN_DLG, [](ui::DialogDriver& d) {
    HMENU sys = GetSystemMenu(d.hwnd(), FALSE);
    ASSERT_TRUE(sys);
    // Asking again gives the same handle, so a change made through it affects the menu the window
    // really uses.
    EXPECT_EQ(GetSystemMenu(d.hwnd(), FALSE), sys);
    EXPECT_NE(GetMenuState(sys, SC_CLOSE, MF_BYCOMMAND), 0xFFFFFFFFu);
    EnableMenuItem(sys, SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
    ui::ClickCloseBox(d.hwnd());
    d.PressKey(IDOK, VK_F4, MK_ALT);
    EXPECT_TRUE(IsWindowVisible(d.hwnd()));
    // Neither the close box nor Alt+F4 may get as far as a cancel command, which LogProc would
    // have logged before ending the dialog.
    EXPECT_TRUE(g_log.empty());
    // Enabling the item again makes the same key work: LogProc gets IDCANCEL, logs "cancel" and
    // ends the dialog, so the script needs no further answer.
    EnableMenuItem(sys, SC_CLOSE, MF_BYCOMMAND | MF_ENABLED);
    d.PressKey(IDOK, VK_F4, MK_ALT);
    EXPECT_EQ(g_log, std::vector<std::string>{"cancel"});
  });
  EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(IDD_PLAIN_DLG), nullptr, &LogProc, 0), IDCANCEL);
  session.ExpectDialog(IDD_PLAIN_DLG, [](ui::DialogDriver& d) { ui::ClickCloseBox(d.hwnd()); });
  EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(IDD_PLAIN_DLG), nullptr, &LogProc, 0), IDCANCEL);
  session.ExpectDialog(IDD_PLAIN_DLG, [](ui::DialogDriver& d) {
    g_log.clear();
    ui::ChooseSystemMenuCommand(d.hwnd(), SC_CLOSE);
    EXPECT_EQ(g_log.front(), "initmenu");
    // The system menu reports itself like a pop-up at position 0, with the high word set, which
    // LogProc writes as " system".
    EXPECT_EQ(g_log[1], "popup 0 items 3 system");
  });
  EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(IDD_PLAIN_DLG), nullptr, &LogProc, 0), IDCANCEL);
  // The streamed text is evaluated only when the check fails, and then the list has a first entry
  // to show.
  EXPECT_TRUE(g_failures.empty()) << g_failures.front();
}

}  // namespace
