// Group commands of destination selection through the shipped viewer: Select Fax Number and
// Select E-Mail on a group node and on group rows of the groups folder, the group entries they
// write, the group rows' images and the count texts of the listings.
#include "selection.h"
#include "viewer_fixture.h"

using namespace viewertest;

namespace {

constexpr UINT kSelectFax = 32807, kSelectMail = 32808;
constexpr LPARAM kGroupsFolder = 1008, kAllContacts = 1013;

// SendMessageW returns once the window has handled the command, so row images and selection files
// read right after it already show the result.
void Command(ui::DialogDriver& d, UINT id) { SendMessageW(d.hwnd(), WM_COMMAND, id, 0); }

// Reads part 1, counted from zero, of the status bar. SB_GETTEXTW is given no buffer size, so the
// count text must fit in 256 characters; the zeroed buffer yields an empty string if nothing
// answers.
std::u16string CountText(HWND window) {
  char16_t text[256] = {};
  SendMessageW(GetDlgItem(window, 2121), SB_GETTEXTW, 1, reinterpret_cast<LPARAM>(text));
  return text;
}

// Expected lines of one group's section, in file order, since they are compared by position with
// what ReadIni returns. The book name is fixed to the private book.
IniLines GroupEntry(int key, int image, int fax, int mail) {
  return {{"Address Book:", "Private Address Book"},
          {"Group Key:", std::to_string(key)},
          {"Image:", std::to_string(image)},
          {"Fax Selected:", std::to_string(fax)},
          {"Mail Selected:", std::to_string(mail)}};
}

// A click on a group node: the node selected, the tree focused and clicked last.
void ClickGroup(ui::DialogDriver& d, LPARAM key) {
  HWND tree = d.Control(3000);
  ui::ClickAt(tree, NodePoint(tree, key));
  ASSERT_EQ(GetFocus(), tree);
}

// Checks the rule for a command on a group's tree node. Images 0 and 2 are a fax-only group plain
// and chosen, 1 and 3 the same for e-mail only; 4 offers both, and 5, 6 and 7 are that with fax,
// e-mail or both chosen. A fax command on image 6 with the mail flag set thus gives 7, while on
// image 5 with the fax flag set it toggles back to 4 with no_add and may_remove both 1.
TEST(GroupRules, TheGroupNodeTableByEntryAndKind) {
  using abviewer::GroupEntry;
  using abviewer::GroupNodeRule;
  struct Case {
    bool fax;
    // Without an entry the kind decides the image: for fax, kind 0 gives 2 and kind 4 gives 5,
    // while kind 1, which has no fax number, stays at 1.
    std::optional<GroupEntry> entry;
    int kind;
    bool keep;
    int no_add, may_remove, image;
  };
  // GroupEntry is the viewer's record here; the using declaration above hides the helper function
  // of that name.
  auto e = [](int image, int fs, int ms) { return std::optional<GroupEntry>(GroupEntry{0, image, fs, ms}); };
  const Case cases[] = {
      {true, e(0, 0, 0), 4, false, 0, 0, 2},  {true, e(4, 0, 0), 4, false, 0, 0, 5},
      {true, e(6, 0, 1), 4, false, 0, 0, 7},  {true, e(2, 1, 0), 0, false, 1, 1, 0},
      {true, e(5, 1, 0), 4, false, 1, 1, 4},  {true, e(7, 1, 0), 4, false, 1, 1, 4},
      {true, e(5, 1, 1), 4, false, 1, 1, 6},  {true, e(7, 0, 1), 4, false, 1, 0, 6},
      {true, e(1, 0, 0), 1, true, 0, 0, 1},   {true, e(3, 0, 1), 1, true, 0, 0, 3},
      {true, {}, 0, false, 0, 0, 2},          {true, {}, 1, false, 0, 0, 1},
      {true, {}, 4, false, 0, 0, 5},          {true, {}, -1, false, 0, 0, 0},
      {false, e(1, 0, 0), 1, false, 0, 0, 3}, {false, e(4, 0, 0), 4, false, 0, 0, 6},
      {false, e(5, 1, 0), 4, false, 0, 0, 7}, {false, e(3, 0, 1), 1, false, 1, 1, 1},
      {false, e(6, 0, 1), 4, false, 1, 1, 4}, {false, e(7, 1, 1), 4, false, 1, 1, 5},
      {false, e(7, 1, 0), 4, false, 1, 0, 5}, {false, e(0, 0, 0), 0, true, 0, 0, 0},
      {false, e(2, 1, 0), 0, true, 0, 0, 2},  {false, {}, 0, false, 0, 0, 0},
      {false, {}, 1, false, 0, 0, 3},         {false, {}, 4, false, 0, 0, 6},
      {false, {}, -1, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fax ? "fax " : "mail ") + (c.entry ? std::to_string(c.entry->image) : "none") + "/" +
                 std::to_string(c.kind));
    const auto r = GroupNodeRule(c.fax, c.entry, c.kind);
    EXPECT_EQ(c.keep, r.keep_restrictions);
    // With keep_restrictions set, as for a fax command on an e-mail-only group, the zeros in the
    // table are fillers and go unchecked; the image is still compared.
    if (!c.keep) {
      EXPECT_EQ(c.no_add, r.no_add);
      EXPECT_EQ(c.may_remove, r.may_remove);
    }
    EXPECT_EQ(c.image, r.new_image);
  }
}

// The folder's rule is a separate table from the node's and differs when both flags are set: for
// fax with image 5 the node rule gives no_add 1 and image 6, the folder rule no_add 0 and image 4.
// Sharing one table would change these results.
TEST(GroupRules, TheGroupsFolderTablesAndTheirHole) {
  // image, own flag, other flag -> no_add, may_remove, new image (fax; e-mail mirrored)
  struct Case {
    bool fax;
    int image, own, other;
    int no_add, may_remove, after;
  };
  const Case cases[] = {
      {true, 0, 0, 0, 0, 0, 2},  {true, 4, 0, 0, 0, 0, 5},  {true, 1, 0, 0, 0, 0, 1},  {true, 2, 1, 0, 1, 1, 0},
      {true, 5, 1, 0, 1, 1, 4},  {true, 7, 1, 0, 1, 1, 4},  {true, 6, 0, 1, 0, 0, 7},  {true, 7, 1, 1, 0, 1, 6},
      {true, 5, 1, 1, 0, 1, 4},  {true, 2, 1, 1, 0, 1, 0},  {true, 5, 0, 1, 0, 0, 5},  {true, 3, 0, 1, 0, 0, 3},
      {false, 1, 0, 0, 0, 0, 3}, {false, 4, 0, 0, 0, 0, 6}, {false, 0, 0, 0, 0, 0, 0}, {false, 3, 1, 0, 1, 1, 1},
      {false, 6, 1, 0, 1, 1, 4}, {false, 5, 0, 1, 0, 0, 7}, {false, 7, 1, 1, 0, 1, 5}, {false, 6, 1, 1, 0, 1, 4},
      {false, 3, 0, 1, 0, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fax ? "fax " : "mail ") + std::to_string(c.image) + " " + std::to_string(c.own) +
                 std::to_string(c.other));
    // Starts at 9, which no case expects, so an output the function leaves unwritten fails the
    // comparison.
    std::uint8_t no_add = 9, may_remove = 9;
    abviewer::GroupFolderRestrictions(c.fax, c.image, c.own, c.other, &no_add, &may_remove);
    EXPECT_EQ(c.no_add, no_add);
    EXPECT_EQ(c.may_remove, may_remove);
    // Takes the no_add just written, so the restrictions call must come first. For fax on image 7,
    // flags 1 and 0 give no_add 1 and image 4; flags 1 and 1 give no_add 0 and image 6.
    EXPECT_EQ(c.after, abviewer::GroupFolderNewImage(c.fax, no_add, c.image, c.own));
  }
}

class Groups : public ViewerTest {
 protected:
  static constexpr const char16_t* kTempSel = u"C:\\Users\\tester\\TempSel.dat";
  static constexpr const char16_t* kTempGrpSel = u"C:\\Users\\tester\\TempGrpSel.dat";
};

TEST_F(Groups, AGroupNodeChoosesItsMembersAndKeepsItsEntry) {
  // Ann has both destinations, Bob a fax number, Cid an e-mail address: the group offers both.
  ASSERT_TRUE(AddGroupWithMembers("Team", 1,
                                  {Contact("Ann", "Berg", "5550000", "ann@example.com"),
                                   Contact("Bob", "Cole", "5551111", ""), Contact("Cid", "Dahl", "", "cid@example.com")}));
  std::vector<std::vector<int>> images;
  std::vector<IniSections> groups;
  IniSections contacts;
  std::vector<int> folder_images;
  std::u16string members_count, groups_count;
  // The steps run while new_ below has the window open, so results are kept in locals and compared
  // after it returns. An ASSERT inside leaves the lambda, not the test.
  ExpectWindow([&](ui::DialogDriver& d) {
    HWND list = d.Control(3001);
    ClickGroup(d, 1);
    members_count = CountText(d.hwnd());
    // The second fax command takes back what the first chose; e-mail and fax then build up to
    // both, so the group's image goes 5, 4, 6, 7.
    for (UINT command : {kSelectFax, kSelectFax, kSelectMail, kSelectFax}) {
      ClickGroup(d, 1);
      Command(d, command);
      images.push_back(RowImages(list));
      groups.push_back(ReadIni(kTempGrpSel));
      if (groups.size() == 1) contacts = ReadIni(kTempSel);
    }
    EXPECT_EQ(3u, ui::Selection(list).size()) << "a command started on the node selects the members";
    ASSERT_TRUE(SelectNode(d.Control(3000), kGroupsFolder));
    folder_images = RowImages(list);
    groups_count = CountText(d.hwnd());
    ui::SavePicture(d.hwnd(), mfptest::PictureDir("abviewer") / "main_window_group_chosen.png");
  });
  EXPECT_EQ(1, new_("Office", 10, kResultPath, 1, 1));
  EXPECT_EQ(u"Members 3/400", members_count);
  // Rows by name: Ann Berg, Bob Cole, Cid Dahl.
  EXPECT_EQ((std::vector<std::vector<int>>{{5, 2, 1}, {4, 0, 1}, {6, 0, 3}, {7, 2, 3}}), images);
  // Cid has no fax number, so the first fax command writes two contact entries for three members.
  // Ann's image 5 marks a contact with both destinations and fax chosen, Bob's 2 a chosen fax-only
  // one.
  EXPECT_EQ((IniSections{{"Entry0", ContactEntry(1, "Private Address Book", 5, "Team", 1, "ZKConDB")},
                         {"Entry1", ContactEntry(2, "Private Address Book", 2, "Team", 1, "ZKConDB")}}),
            contacts);
  ASSERT_EQ(4u, groups.size());
  EXPECT_EQ((IniSections{{"Entry0", GroupEntry(1, 5, 1, 0)}}), groups[0]);
  EXPECT_EQ((IniSections{{"Entry1", GroupEntry(1, 4, 0, 0)}}), groups[1]) << "unchosen: deleted, then plain again";
  EXPECT_EQ((IniSections{{"Entry1", GroupEntry(1, 6, 0, 1)}}), groups[2]);
  EXPECT_EQ((IniSections{{"Entry1", GroupEntry(1, 7, 1, 1)}}), groups[3]);
  EXPECT_EQ(std::vector<int>{7}, folder_images) << "the group row shows its entry";
  EXPECT_EQ(u"Groups 1/200", groups_count);
}

// Alpha's two fax numbers fit under the maximum of 3 and leave room for one. Beta's two would make
// 4, so that group is refused whole and neither member is chosen. Gamma has no members and adds
// nothing.
TEST_F(Groups, GroupRowsOfTheFolderRunInOrderAndTheMaximumStopsTheSecond) {
  ASSERT_TRUE(AddGroupWithMembers("Alpha", 1, {Contact("Ann", "Berg", "5550000", ""), Contact("Bob", "Cole", "5551111", "")}));
  ASSERT_TRUE(AddGroupWithMembers("Beta", 2, {Contact("Cid", "Dahl", "5552222", ""), Contact("Dan", "Eck", "5553333", "")}));
  ASSERT_TRUE(AddGroupWithMembers("Gamma", 3, {}));
  std::vector<int> before, after;
  IniSections groups;
  std::vector<int> alpha, beta;
  ExpectWindow([&](ui::DialogDriver& d) {
    HWND list = d.Control(3001);
    HWND tree = d.Control(3000);
    ASSERT_TRUE(SelectNode(tree, kGroupsFolder));
    before = RowImages(list);  // Alpha, Beta, Gamma
    ui::Choose(list, 0);
    ui::Choose(list, 1, MK_CONTROL);
    ui::Choose(list, 2, MK_CONTROL);
    Command(d, kSelectFax);
    after = RowImages(list);
    groups = ReadIni(kTempGrpSel);
    ASSERT_TRUE(SelectNode(tree, 1));
    alpha = RowImages(list);
    ASSERT_TRUE(SelectNode(tree, 2));
    beta = RowImages(list);
  });
  // Set up before new_, because the box opens inside the Command call of the steps above. Its
  // figure is 2 + 2 - 3 = 1.
  session_.ExpectMessageBox(u"Too many destinations are chosen.\nRemove 1 destinations first.", IDOK);
  EXPECT_EQ(1, new_("Office", 3, kResultPath, 1, 1));
  EXPECT_EQ((std::vector<int>{0, 0, 4}), before) << "fax-only groups, an empty one offers both";
  EXPECT_EQ((IniSections{{"Entry0", {{"Address Book:", "Private Address Book"},
                                     {"Group Key:", "1"},
                                     {"Image:", "2"},
                                     {"Fax Selected:", "1"},
                                     {"Mail Selected:", "0"}}},
                         {"Entry1", GroupEntry(2, 0, 0, 0)}}),
            groups)
      << "the refused group keeps its plain image; the empty group gets no entry";
  EXPECT_EQ((std::vector<int>{2, 0, 4}), after);
  EXPECT_EQ((std::vector<int>{2, 2}), alpha);
  EXPECT_EQ((std::vector<int>{0, 0}), beta);
  EXPECT_EQ(1u, session_.MessageBoxes().size());
}

// Unchoosing through list rows ends differently from unchoosing on the node: the entry stays at
// image 5 while one member is still chosen and goes with the last one, where the node command
// leaves a plain entry behind.
TEST_F(Groups, UnchoosingTheLastMemberInTheListDeletesTheGroupsEntry) {
  ASSERT_TRUE(AddGroupWithMembers("Team", 1,
                                  {Contact("Ann", "Berg", "5550000", "ann@example.com"),
                                   Contact("Bob", "Cole", "5551111", "bob@example.com")}));
  IniSections one_left, none_left;
  std::vector<int> folder;
  ExpectWindow([&](ui::DialogDriver& d) {
    HWND list = d.Control(3001);
    ClickGroup(d, 1);
    Command(d, kSelectFax);
    ui::Choose(list, 0);
    Command(d, kSelectFax);
    one_left = ReadIni(kTempGrpSel);
    ui::Choose(list, 1);
    Command(d, kSelectFax);
    none_left = ReadIni(kTempGrpSel);
    ASSERT_TRUE(SelectNode(d.Control(3000), kGroupsFolder));
    folder = RowImages(list);
  });
  EXPECT_EQ(1, new_("Office", 10, kResultPath, 1, 1));
  EXPECT_EQ((IniSections{{"Entry0", GroupEntry(1, 5, 1, 0)}}), one_left);
  EXPECT_TRUE(none_left.empty());
  // With no entry left, the folder row falls back to the image its members give: 4, both
  // destinations.
  EXPECT_EQ(std::vector<int>{4}, folder);
}

// A group's image comes from its members taken together: Mixed shows 4 though neither member has
// both destinations. The contact count of 4 is 1 + 1 + 2 across the three groups.
TEST_F(Groups, BrowsingShowsEachGroupsKindAndTheCounts) {
  ASSERT_TRUE(AddGroupWithMembers("Faxes", 1, {Contact("Ann", "Berg", "5550000", "")}));
  ASSERT_TRUE(AddGroupWithMembers("Mails", 2, {Contact("Bob", "Cole", "", "bob@example.com")}));
  ASSERT_TRUE(AddGroupWithMembers("Mixed", 3, {Contact("Cid", "Dahl", "5552222", ""),
                                               Contact("Dan", "Eck", "", "dan@example.com")}));
  std::vector<int> images;
  std::u16string groups_count, contacts_count;
  ExpectWindow([&](ui::DialogDriver& d) {
    ASSERT_TRUE(SelectNode(d.Control(3000), kGroupsFolder));
    images = RowImages(d.Control(3001));
    groups_count = CountText(d.hwnd());
    ASSERT_TRUE(SelectNode(d.Control(3000), kAllContacts));
    contacts_count = CountText(d.hwnd());
  });
  EXPECT_EQ(1, plain_("", 0, ""));
  EXPECT_EQ((std::vector<int>{0, 1, 4}), images);
  EXPECT_EQ(u"Groups 3/200", groups_count);
  EXPECT_EQ(u"Contacts 4/2000", contacts_count);
}

}  // namespace
