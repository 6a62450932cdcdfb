// The Delete command of the shipped viewer: rows of the private book deleted by the worker
// under the wait dialog, No and Cancel, and a private group deleted from the tree.
#include <chrono>
#include <thread>

#include "viewer_fixture.h"

using namespace viewertest;

namespace {

class Delete : public ViewerTest {
 protected:
  void SetUp() override {
    ViewerTest::SetUp();
    std::vector<contactdb::ContactRecord> people;
    for (const char* name : {"Ann", "Bob", "Cy", "Dee", "Eve"}) people.push_back(Contact(name, "Lee", "1", ""));
    ASSERT_TRUE(AddContacts("ZKConDB", people));
    ASSERT_TRUE(AddGroupWithMembers(
        "Team", 9, {Contact("Fay", "Ray", "2", ""), Contact("Gus", "Ray", "3", ""), Contact("Hal", "Ray", "4", "")}));
  }
  // Rows `rows` of the list chosen (with Ctrl), then Delete pressed in the list.
  static void ChooseAndDelete(ui::DialogDriver& d, const std::vector<int>& rows) {
    HWND list = GetDlgItem(d.hwnd(), 3001);
    for (std::size_t i = 0; i < rows.size(); ++i) ui::Choose(list, rows[i], i ? MK_CONTROL : 0);
    ASSERT_EQ(list, GetFocus());
    SendMessageW(d.hwnd(), WM_COMMAND, 32774, 0);
  }
  static void WaitEnabled(ui::DialogDriver& d) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!IsWindowEnabled(d.hwnd()) && std::chrono::steady_clock::now() < until) {
      ui::Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ui::Pump();
    EXPECT_TRUE(IsWindowEnabled(d.hwnd()));
  }
};

TEST_F(Delete, ChosenRowsOfThePrivateBookGoAndTheWaitDialogCounts) {
  session_.ExpectMessageBox(u"delete the selected entries", IDYES);
  std::u16string progress;
  std::size_t rows = 0;
  ExpectWindow([&](ui::DialogDriver& d) {
    ASSERT_TRUE(SelectNode(GetDlgItem(d.hwnd(), 3000), 1013));
    ASSERT_EQ(8u, d.Rows(3001).size());
    ChooseAndDelete(d, {1, 3});
    HWND wait = ui::FindDialog(3022);
    ASSERT_NE(nullptr, wait);
    EXPECT_FALSE(IsWindowEnabled(d.hwnd()));
    WaitEnabled(d);
    progress = ui::ReadText(GetDlgItem(wait, 3009));
    EXPECT_FALSE(IsWindowVisible(wait));
    rows = d.Rows(3001).size();
  });
  EXPECT_EQ(1, plain_("", 0, ""));
  EXPECT_EQ(u"2 of 8 entries deleted.", progress);
  EXPECT_EQ(6u, rows);
  EXPECT_EQ(6, BookCount("ZKConDB"));
}

TEST_F(Delete, NoKeepsEverything) {
  session_.ExpectMessageBox(u"delete the selected entries", IDNO);
  ExpectWindow([&](ui::DialogDriver& d) {
    ASSERT_TRUE(SelectNode(GetDlgItem(d.hwnd(), 3000), 1013));
    ChooseAndDelete(d, {0});
    EXPECT_TRUE(IsWindowEnabled(d.hwnd()));
    EXPECT_EQ(nullptr, ui::FindDialog(3022));
  });
  EXPECT_EQ(1, plain_("", 0, ""));
  EXPECT_EQ(8, BookCount("ZKConDB"));
}

TEST_F(Delete, CancelStopsAfterTheEntryInHandAndTheViewerWaitsForTheWorker) {
  session_.ExpectMessageBox(u"delete the selected entries", IDYES);
  ExpectWindow([&](ui::DialogDriver& d) {
    ASSERT_TRUE(SelectNode(GetDlgItem(d.hwnd(), 3000), 1013));
    ChooseAndDelete(d, {0, 1, 2, 3});
    HWND wait = ui::FindDialog(3022);
    ASSERT_NE(nullptr, wait);
    ui::DialogDriver(wait).Cancel();
    EXPECT_FALSE(IsWindowVisible(wait));
    EXPECT_FALSE(IsWindowEnabled(d.hwnd()));
    WaitEnabled(d);
  });
  EXPECT_EQ(1, plain_("", 0, ""));
  // The worker stops after the entry it was deleting when the flag was set.
  const std::int32_t left = BookCount("ZKConDB");
  EXPECT_GE(left, 5);
  EXPECT_LE(left, 7);
}

TEST_F(Delete, APrivateGroupGoesFromTheTree) {
  session_.ExpectMessageBox(u"delete the selected group", IDYES);
  std::vector<TreeNode> tree;
  ExpectWindow([&](ui::DialogDriver& d) {
    HWND t = GetDlgItem(d.hwnd(), 3000);
    ASSERT_TRUE(SelectNode(t, 9));
    SetFocus(t);
    SendMessageW(d.hwnd(), WM_COMMAND, 32774, 0);
    tree = Tree(t);
  });
  EXPECT_EQ(1, plain_("", 0, ""));
  for (const auto& n : tree) EXPECT_NE(u"Team", n.text);
  EXPECT_EQ(8, BookCount("ZKConDB"));
  EXPECT_EQ(0, BookCount("ZKGrpDB", 9));
}

}  // namespace

namespace {

// In selection mode a deleted contact's choices are marked removed, so the Destinations
// dialog never offers a destination whose contact is gone; a deleted group's members keep
// their choices as direct ones.
TEST_F(Delete, InSelectionModeDeletedContactsAndGroupsLeaveTheirChoices) {
  session_.ExpectMessageBox(u"delete the selected entries", IDYES);
  session_.ExpectMessageBox(u"delete the selected group", IDYES);
  IniSections contacts_after_rows, contacts_after_group, groups_after_group;
  int destinations_shown = 0;
  session_.ExpectDialog(3033, [&](ui::DialogDriver& d) {
    ++destinations_shown;
    EXPECT_EQ(1u, d.Rows(3015).size()) << "only the member chosen through the deleted group";
    d.Cancel();
  });
  ExpectWindow([&](ui::DialogDriver& d) {
    HWND tree = GetDlgItem(d.hwnd(), 3000), list = GetDlgItem(d.hwnd(), 3001);
    ASSERT_TRUE(SelectNode(tree, 1013));  // Ann, Bob, Cy, Dee, Eve, Fay, Gus, Hal (all "Lee"/"Ray")
    ui::Choose(list, 0);
    SendMessageW(d.hwnd(), WM_COMMAND, 32807, 0);  // Ann's fax chosen
    ChooseAndDelete(d, {0});
    WaitEnabled(d);
    contacts_after_rows = ReadIni(u"C:\\Users\\tester\\TempSel.dat");
    SendMessageW(d.hwnd(), WM_COMMAND, 32809, 0);  // nothing chosen any more: no dialog
    ASSERT_TRUE(SelectNode(tree, 9));
    ui::Choose(list, 0);
    SendMessageW(d.hwnd(), WM_COMMAND, 32807, 0);  // Fay's fax through Team
    SetFocus(tree);
    SendMessageW(d.hwnd(), WM_COMMAND, 32774, 0);
    contacts_after_group = ReadIni(u"C:\\Users\\tester\\TempSel.dat");
    SendMessageW(d.hwnd(), WM_COMMAND, 32809, 0);
  });
  EXPECT_EQ(1, new_("Office", 5, kResultPath, 1, 1));
  IniLines removed = ContactEntry(1, "Private Address Book", 2, "", 0, "ZKConDB");
  removed.back().second = "1";
  ASSERT_EQ(2u, contacts_after_group.size());
  EXPECT_EQ((IniSections{{"Entry0", removed}}), contacts_after_rows);
  // The group name is written as a blank, which the profile functions read back as empty.
  EXPECT_EQ(ContactEntry(6, "Private Address Book", 2, "", 0, "ZKConDB"), contacts_after_group[1].second);
  EXPECT_EQ(1, destinations_shown);
}

}  // namespace
