// The View and File commands of the shipped viewer: the sort commands and the order stored at
// Exit, the toolbar and status-bar switches with the splitter's stored offset, the view modes.
#include "viewer_fixture.h"

using namespace viewertest;

namespace {

constexpr const char* kSortKey = "SOFTWARE\\Korvath-vrel\\Address Book Viewer Utility\\SortOrder";

// MapWindowPoints takes the rectangle as two POINTs, its corners, so one call moves both from
// screen to client coordinates of `window`.
RECT InClient(HWND window, HWND control) {
  RECT r{};
  GetWindowRect(control, &r);
  MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

class ViewCommands : public ViewerTest {
 protected:
  void SetUp() override {
    ViewerTest::SetUp();
    // The contacts are chosen so that name and fax number give different orders: the lower-case
    // "bob" shows whether case counts, and Cy has no fax number.
    ASSERT_TRUE(AddContacts(
        "ZKConDB", {Contact("Ann", "Lee", "2", ""), Contact("bob", "Lee", "3", ""), Contact("Cy", "Lee", "", "c@x")}));
  }
};

TEST_F(ViewCommands, SortCommandsOrderTheRowsAndExitStoresTheOrder) {
  std::vector<std::vector<std::u16string>> orders;
  bool closed = false;
  ExpectWindow([&](ui::DialogDriver& d) {
    HWND list = GetDlgItem(d.hwnd(), kList);
    // A failed ASSERT leaves only this lambda. The window is then still closed by ExpectWindow,
    // and the empty `orders` fails the comparison after the call.
    ASSERT_TRUE(SelectNode(GetDlgItem(d.hwnd(), kTree), 1013));
    auto names = [&] {
      std::vector<std::u16string> out;
      for (const auto& row : ui::Rows(list)) out.push_back(row[0]);
      orders.push_back(out);
    };
    names();
    // Direction and field are separate commands, and each keeps the other's last choice, so the
    // four snapshots are name up, name down, fax down and fax up.
    ui::ChooseMenuCommand(d.hwnd(), 32793);  // descending, by name
    names();
    ui::ChooseMenuCommand(d.hwnd(), 32790);  // by fax number, still descending
    names();
    ui::ChooseMenuCommand(d.hwnd(), 32792);
    names();
    // Exit destroys the window itself. ExpectWindow checks IsWindow before its own close, so the
    // script may end this way.
    ui::ChooseMenuCommand(d.hwnd(), 32783);  // Exit
    // The close path ran: the published key is gone.
    closed = !UserText("SOFTWARE\\Korvath-vrel\\Korvath-vrel Client\\AddressBook", "CLSID");
  });
  EXPECT_EQ(1, plain_("", 0, ""));
  // Ignoring case puts bob between Ann and Cy, where byte order would put him last. By fax number
  // descending the rows run "3", "2", empty, so the contact without a number comes first once the
  // order is ascending.
  const std::vector<std::vector<std::u16string>> expected = {{u"Ann Lee", u"bob Lee", u"Cy Lee"},
                                                             {u"Cy Lee", u"bob Lee", u"Ann Lee"},
                                                             {u"bob Lee", u"Ann Lee", u"Cy Lee"},
                                                             {u"Cy Lee", u"Ann Lee", u"bob Lee"}};
  EXPECT_EQ(expected, orders);
  EXPECT_TRUE(closed);
  // The fallback 99 makes a missing value fail the comparison instead of passing as a default.
  EXPECT_EQ(1u, UserDword(kSortKey, "SortingField").value_or(99));
  EXPECT_EQ(1u, UserDword(kSortKey, "SortingOrder").value_or(99));
}

TEST_F(ViewCommands, TheBarsSwitchesLayTheControlsOutAndTheStoredOffsetComesBack) {
  HKEY k = nullptr;
  ASSERT_EQ(ERROR_SUCCESS,
            RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Korvath-vrel\\Address Book Viewer Utility\\SplitterOffset", 0,
                            nullptr, 0, KEY_SET_VALUE, nullptr, &k, nullptr));
  // The offset is stored as text, and the size 3 counts '4', '0' and the terminating zero. It has
  // to be in place before plain_ opens the window.
  RegSetValueExA(k, "SplitOffset", 0, REG_SZ, reinterpret_cast<const BYTE*>("40"), 3);
  RegCloseKey(k);
  struct Seen {
    RECT tree, list, bar;
    bool toolbar;
  };
  std::vector<Seen> seen;
  RECT client{};
  ExpectWindow([&](ui::DialogDriver& d) {
    GetClientRect(d.hwnd(), &client);
    auto look = [&] {
      seen.push_back({InClient(d.hwnd(), GetDlgItem(d.hwnd(), kTree)), InClient(d.hwnd(), GetDlgItem(d.hwnd(), kList)),
                      InClient(d.hwnd(), SplitterBar(d.hwnd())), IsWindowVisible(GetDlgItem(d.hwnd(), 19879)) != 0});
    };
    // The four looks are, by index: 0 as opened, 1 without the toolbar, 2 without both bars, 3
    // with both back.
    look();
    ui::ChooseMenuCommand(d.hwnd(), 59392);  // toolbar off
    look();
    ui::ChooseMenuCommand(d.hwnd(), 32784);  // status bar off
    look();
    ui::ChooseMenuCommand(d.hwnd(), 59392);
    ui::ChooseMenuCommand(d.hwnd(), 32784);
    look();
  });
  EXPECT_EQ(1, plain_("", 0, ""));
  // This has to be an ASSERT, since the lines below index up to seen[3].
  ASSERT_EQ(4u, seen.size());
  const Seen& start = seen[0];
  EXPECT_TRUE(start.toolbar);
  EXPECT_FALSE(seen[1].toolbar);
  EXPECT_EQ(12, seen[1].tree.top);
  EXPECT_EQ(12, seen[1].list.top);
  EXPECT_EQ(start.tree.bottom, seen[1].tree.bottom);
  // Without the status bar the panes reach down to 2 pixels above the client area's bottom edge,
  // whereas hiding the toolbar moved only their tops.
  EXPECT_EQ(client.bottom - 2, seen[2].tree.bottom);
  EXPECT_EQ(client.bottom - 2, seen[2].list.bottom);
  for (const Seen& s : {seen[1], seen[2], seen[3]}) {
    // The stored offset again: tree, list and bar where they were at start.
    EXPECT_EQ(start.tree.right, s.tree.right);
    EXPECT_EQ(start.list.left, s.list.left);
    EXPECT_EQ(start.bar.left, s.bar.left);
    EXPECT_EQ(s.tree.top, s.bar.top);
  }
  EXPECT_EQ(start.tree.top, seen[3].tree.top);
  EXPECT_EQ(start.list.bottom, seen[3].list.bottom);
}

TEST_F(ViewCommands, TheViewModesSetTheListsStyleAndKeepItsRows) {
  std::vector<DWORD> styles;
  std::vector<std::size_t> rows;
  ExpectWindow([&](ui::DialogDriver& d) {
    HWND list = GetDlgItem(d.hwnd(), kList);
    ASSERT_TRUE(SelectNode(GetDlgItem(d.hwnd(), kTree), 1002));
    for (UINT id : {32785u, 32786u, 32787u, 32788u}) {
      ui::ChooseMenuCommand(d.hwnd(), id);
      // The mask drops style bits unrelated to the view mode. LVS_ICON is zero, so in that mode
      // only the auto-arrange bit remains to be seen.
      styles.push_back(ui::Style(list) & (LVS_TYPEMASK | LVS_AUTOARRANGE));
      rows.push_back(ui::Rows(list).size());
      if (id == 32785) ui::SavePicture(d.hwnd(), mfptest::PictureDir("abviewer") / "main_window_large_icons.png");
    }
  });
  EXPECT_EQ(1, plain_("", 0, ""));
  EXPECT_EQ((std::vector<DWORD>{LVS_ICON | LVS_AUTOARRANGE, LVS_SMALLICON | LVS_AUTOARRANGE, LVS_LIST, LVS_REPORT}),
            styles);
  EXPECT_EQ((std::vector<std::size_t>{3, 3, 3, 3}), rows);
}

}  // namespace
