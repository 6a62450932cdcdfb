// The device book's one-touch folder listed from the book on disk, and the refresh command on
// the books that need no device: the private book's groups read again, the device book
// without a chosen device.
#include <fstream>

#include "viewer_fixture.h"

using namespace viewertest;

namespace {

constexpr const char* kSettings = "SOFTWARE\\Korvath-vrel\\Address Book Viewer Utility";
constexpr UINT kRefresh = 32775;

void SetDword(const char* name, DWORD value) {
  HKEY k = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, kSettings, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &k, nullptr));
  RegSetValueExA(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(k);
}

contactdb::ContactRecord WithOneTouch(contactdb::ContactRecord c, const char* id) {
  std::strncpy(c.one_touch_id, id, sizeof c.one_touch_id - 1);
  return c;
}

std::u16string CountText(HWND window) {
  char16_t text[256] = {};
  SendMessageW(GetDlgItem(window, 2121), SB_GETTEXTW, 1, reinterpret_cast<LPARAM>(text));
  return text;
}

std::vector<std::u16string> Names(const std::vector<std::vector<std::u16string>>& rows) {
  std::vector<std::u16string> out;
  for (const auto& r : rows) out.push_back(r.at(0));
  std::sort(out.begin(), out.end());
  return out;
}

class Refresh : public ViewerTest {};

// The one-touch folder lists the contacts with a one-touch number unless "HV3310" is 1, which
// lists the whole book; either way from the file, without a device.
TEST_F(Refresh, OneTouchFolderListsOneTouchEntriesUnlessTheSettingAsksForTheWholeBook) {
  ASSERT_TRUE(AddContacts("PublicConDB", {WithOneTouch(Contact("Ann", "Berg", "111", ""), "001"),
                                          Contact("Bo", "Lind", "222", "bo@example.com"),
                                          WithOneTouch(Contact("Cy", "Dahl", "", "cy@example.com"), "017")}));
  const struct {
    std::optional<DWORD> hv3310;
    std::vector<std::u16string> names;
    std::u16string count;
  } cases[] = {
      {std::nullopt, {u"Ann Berg", u"Cy Dahl"}, u"Contacts 2/1000"},
      {0, {u"Ann Berg", u"Cy Dahl"}, u"Contacts 2/1000"},
      {1, {u"Ann Berg", u"Bo Lind", u"Cy Dahl"}, u"Contacts 3/1000"},
  };
  for (const auto& c : cases) {
    if (c.hv3310) SetDword("HV3310", *c.hv3310);
    std::vector<std::vector<std::u16string>> rows;
    std::vector<int> images;
    std::u16string count;
    bool unlocked = false;
    ExpectWindow([&](ui::DialogDriver& d) {
      ASSERT_TRUE(SelectNode(d.Control(3000), 1018));
      rows = d.Rows(3001);
      images = RowImages(d.Control(3001));
      count = CountText(d.hwnd());
      unlocked = Unlocked(d.hwnd());
      if (!c.hv3310) ui::SavePicture(d.hwnd(), mfptest::PictureDir("abviewer") / "main_window_one_touch.png");
    });
    EXPECT_EQ(1, plain_("", 0, ""));
    EXPECT_EQ(c.names, Names(rows));
    EXPECT_EQ(c.count, count);
    EXPECT_TRUE(unlocked);
    if (!c.hv3310) {
      EXPECT_EQ((std::vector<int>{0, 1}), images) << "fax only, then e-mail only";
    }
    EXPECT_TRUE(session_.MessageBoxes().empty());
  }
}

// The compact model's one-touch capacity.
TEST_F(Refresh, OneTouchCountOfTheCompactModel) {
  ASSERT_TRUE(AddContacts("PublicConDB", {WithOneTouch(Contact("Ann", "Berg", "111", ""), "001")}));
  SetDword("KelvaDorn", 1);
  std::u16string count;
  ExpectWindow([&](ui::DialogDriver& d) {
    ASSERT_TRUE(SelectNode(d.Control(3000), 1018));
    count = CountText(d.hwnd());
  });
  EXPECT_EQ(1, plain_("", 0, ""));
  EXPECT_EQ(u"Contacts 1/375", count);
}

// A group stored behind the window's back appears once the private book is refreshed, and the
// book is listed again.
TEST_F(Refresh, PrivateBookReadsItsGroupsAgain) {
  ASSERT_TRUE(AddGroupWithMembers("Team", 1, {Contact("Ann", "Berg", "555", "")}));
  std::vector<std::u16string> before, after;
  std::vector<std::vector<std::u16string>> rows;
  bool tree_focused = false;
  ExpectWindow([&](ui::DialogDriver& d) {
    ASSERT_TRUE(SelectNode(d.Control(3000), 1002));
    before = ChildLabels(d.Control(3000), 1008);
    ASSERT_TRUE(AddGroupWithMembers("Sales", 2, {Contact("Bo", "Lind", "666", "")}));
    Command(d, kRefresh);
    after = ChildLabels(d.Control(3000), 1008);
    rows = d.Rows(3001);
    tree_focused = GetFocus() == d.Control(3000);
  });
  EXPECT_EQ(1, plain_("", 0, ""));
  EXPECT_EQ((std::vector<std::u16string>{u"Team"}), before);
  EXPECT_EQ((std::vector<std::u16string>{u"Team", u"Sales"}), after);
  EXPECT_EQ((std::vector<std::u16string>{u"Ann Berg", u"Bo Lind"}), Names(rows));
  EXPECT_TRUE(tree_focused);
}

// Refreshing the device book (here from its one-touch folder) without a chosen device: the
// warning, the book kept, the window usable again.
TEST_F(Refresh, DeviceBookWithoutADeviceWarnsAndKeepsTheBook) {
  ASSERT_TRUE(AddContacts("PublicConDB", {WithOneTouch(Contact("Ann", "Berg", "111", ""), "001")}));
  bool unlocked = false;
  ExpectWindow([&](ui::DialogDriver& d) {
    ASSERT_TRUE(SelectNode(d.Control(3000), 1018));
    session_.ExpectMessageBox(u"No device is selected", IDOK);
    Command(d, kRefresh);
    unlocked = Unlocked(d.hwnd());
  });
  EXPECT_EQ(1, plain_("", 0, ""));
  EXPECT_EQ(0u, session_.PendingExpectations());
  EXPECT_TRUE(unlocked);
  EXPECT_TRUE(std::filesystem::exists(Host("drive_c/Users/tester/abviewer/PublicConDB")));
}

// The refresh is the tool bar's device button.
TEST_F(Refresh, IsTheToolBarsDeviceButton) {
  bool button = false;
  ExpectWindow([&](ui::DialogDriver& d) {
    button = SendMessageW(GetDlgItem(d.hwnd(), 19879), TB_COMMANDTOINDEX, kRefresh, 0) == 7;
  });
  EXPECT_EQ(1, plain_("", 0, ""));
  EXPECT_TRUE(button);
}

}  // namespace
