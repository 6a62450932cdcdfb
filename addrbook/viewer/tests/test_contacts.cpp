// New Contact, New Group and Properties through the shipped viewer with the shipped manager
// library's sheets: new entries in the private book, the node kinds Properties serves, and a
// chosen destination dropped when its contact's edit no longer fits it.
#include "viewer_fixture.h"

using namespace viewertest;

namespace {

constexpr UINT kNewContact = 32771, kNewGroup = 32772, kProperties = 32773, kSelectFax = 32807;
constexpr int kFirstName = 1005, kLastName = 1008, kFax = 1114, kMail = 1116, kGroupName = 1093;
// SelectNode takes one of these for a fixed node of the tree, or a group's key for that group's
// own node, as in SelectNode(tree, 1) for Team.
constexpr LPARAM kGroupsFolder = 1008, kAllContacts = 1013, kResults = 1006;

// SendMessageW returns only when the command is done, and a sheet it opens runs inside the call.
// So each ExpectSheet has to come before its Command, and rows read on the line after it already
// show the result.
void Command(ui::DialogDriver& d, UINT id) { SendMessageW(d.hwnd(), WM_COMMAND, id, 0); }

// Reads the second part of the status bar, since parts count from 0. SB_GETTEXTW is told no buffer
// size, so the text has to fit the 256 characters here.
std::u16string CountText(HWND window) {
  char16_t text[256] = {};
  SendMessageW(GetDlgItem(window, 2121), SB_GETTEXTW, 1, reinterpret_cast<LPARAM>(text));
  return text;
}

// GetMenuState gives 0xFFFFFFFF for an id the menu lacks. Its gray bit is set too, so a missing
// item counts as not enabled.
bool Enabled(HWND window, UINT id) { return !(GetMenuState(GetMenu(window), id, MF_BYCOMMAND) & MF_GRAYED); }

class Contacts : public ViewerTest {
 protected:
  void SetUp() override {
    ViewerTest::SetUp();
    mfptest::InstallLibrary("abmanager", u"C:\\Windows\\System32");
  }
  // The next contact sheet of this title gets the names and destinations given, then OK.
  void ExpectContactSheet(const char16_t* title, std::u16string first, std::u16string last, std::u16string fax,
                          std::u16string mail) {
    // The strings are captured by copy because the sheet opens later, inside Command, when this
    // function's parameters are gone.
    ui::ExpectSheet(title, [=](ui::SheetDriver& s) {
      ui::DialogDriver page = s.Page();
      page.SetText(kFirstName, first);
      page.SetText(kLastName, last);
      page.SetText(kFax, fax);
      page.SetText(kMail, mail);
      s.Ok();
    });
  }
};

TEST_F(Contacts, NewContactsAndGroupsGoIntoThePrivateBook) {
  ASSERT_TRUE(AddGroupWithMembers("Team", 1, {Contact("Ann", "Berg", "5550000", "")}));
  // Filled inside the window callback and compared after plain_ returns. An ASSERT in the callback
  // leaves only the callback, so the checks below still run then, against empty values.
  std::vector<std::vector<std::u16string>> book_rows, group_rows, folder_rows;
  std::u16string book_count, group_count, followed;
  ExpectWindow([&](ui::DialogDriver& d) {
    HWND tree = d.Control(3000), list = d.Control(3001);
    ASSERT_TRUE(SelectNode(tree, kAllContacts));
    ExpectContactSheet(u"New Contact", u"John", u"Smith", u"5551234", u"");
    Command(d, kNewContact);
    // Read before Eve is added, so these rows are Ann and John, although the book holds three
    // contacts at the end.
    book_rows = d.Rows(3001);
    book_count = CountText(d.hwnd());
    ASSERT_TRUE(SelectNode(tree, 1));
    ExpectContactSheet(u"New Contact", u"Eve", u"Fox", u"", u"eve@example.com");
    // The group's node is selected, so the new contact goes into the private book and also becomes
    // a member of Team.
    Command(d, kNewContact);
    group_rows = d.Rows(3001);
    group_count = CountText(d.hwnd());
    // From the groups folder with the group's row focused: the group's node runs it.
    ASSERT_TRUE(SelectNode(tree, kGroupsFolder));
    ui::Choose(list, 0);
    ui::ExpectSheet(u"New Contact", [](ui::SheetDriver& s) { s.Cancel(); });
    Command(d, kNewContact);
    // The sheet was cancelled, so no contact is added, but the tree's caret has still moved from
    // the groups folder to Team.
    followed = CaretText(tree);
    ASSERT_TRUE(SelectNode(tree, kGroupsFolder));
    ui::ExpectSheet(u"Groups", [](ui::SheetDriver& s) {
      s.Page().SetText(kGroupName, u"Friends");
      s.Ok();
    });
    Command(d, kNewGroup);
    folder_rows = d.Rows(3001);
    ASSERT_TRUE(SelectNode(tree, kAllContacts));
    Command(d, kNewGroup);  // only the private book and its groups folder make groups
  });
  EXPECT_EQ(1, plain_("", 0, ""));
  EXPECT_EQ((std::vector<std::vector<std::u16string>>{{u"Ann Berg", u"5550000", u""}, {u"John Smith", u"5551234", u""}}),
            book_rows);
  EXPECT_EQ(u"Contacts 2/2000", book_count);
  EXPECT_EQ((std::vector<std::vector<std::u16string>>{{u"Ann Berg", u"5550000", u""},
                                                      {u"Eve Fox", u"", u"eve@example.com"}}),
            group_rows);
  EXPECT_EQ(u"Members 2/400", group_count);
  // Team and Friends. The last kNewGroup command, given on the all-contacts node, adds none.
  EXPECT_EQ(2, BookCount("ZKGrpDB", 1));
  EXPECT_EQ(3, BookCount("ZKConDB"));
  EXPECT_EQ(u"Team", followed);
  // Stops here if a row is missing, as the next lines index both. Friends is listed before Team
  // although it was created later.
  ASSERT_EQ(2u, folder_rows.size());
  EXPECT_EQ(u"Friends", folder_rows[0][0]);
  EXPECT_EQ(u"Team", folder_rows[1][0]);
}

TEST_F(Contacts, PropertiesServesEachNodeKind) {
  ASSERT_TRUE(AddGroupWithMembers("Team", 1, {Contact("Ann", "Berg", "5550000", "")}));
  ASSERT_TRUE(AddContacts("LdapConDB", {Contact("Lou", "Dir", "5557777", "")}));
  std::vector<std::u16string> edited;
  std::vector<int> selected_after;
  std::u16string renamed;
  bool results_delete = false, results_properties = false;
  // Starts at a value the count can't have, so a callback that ends early fails the final check.
  int sheets_for_two_rows = -1;
  ExpectWindow([&](ui::DialogDriver& d) {
    HWND tree = d.Control(3000), list = d.Control(3001);
    // A contact of the private book: edited, listed again and selected.
    ASSERT_TRUE(SelectNode(tree, kAllContacts));
    ui::Choose(list, 0);
    ExpectContactSheet(u"Properties", u"Ann", u"Berg", u"5559999", u"");
    Command(d, kProperties);
    edited = d.Rows(3001)[0];
    selected_after = ui::Selection(list);
    // A directory result: shown, then Properties, Delete and Copy stay on.
    ASSERT_TRUE(SelectNode(tree, kResults));
    ui::Choose(list, 0);
    ui::ExpectSheet(u"Properties", [](ui::SheetDriver& s) { s.Cancel(); });
    Command(d, kProperties);
    results_properties = Enabled(d.hwnd(), kProperties);
    results_delete = Enabled(d.hwnd(), 32774);
    // A private group from its node with the tree focused: renamed in the tree.
    ASSERT_TRUE(SelectNode(tree, 1));
    SetFocus(tree);
    ui::ExpectSheet(u"Properties", [](ui::SheetDriver& s) {
      s.Page().SetText(kGroupName, u"Crew");
      s.Ok();
    });
    Command(d, kProperties);
    renamed = CaretText(tree);
    // The same group's row in the groups folder.
    ASSERT_TRUE(SelectNode(tree, kGroupsFolder));
    ui::Choose(list, 0);
    ui::ExpectSheet(u"Properties", [](ui::SheetDriver& s) { s.Cancel(); });
    Command(d, kProperties);
    // An expected sheet that no command opened would still be pending here, so 0 shows that each
    // Properties command so far opened its sheet.
    EXPECT_EQ(0u, session_.PendingExpectations());
    // Two rows selected: nothing.
    ASSERT_TRUE(AddContacts("ZKConDB", {Contact("Bob", "Cole", "5551111", "")}));
    ASSERT_TRUE(SelectNode(tree, kAllContacts));
    ui::Choose(list, 0);
    // The Ctrl flag adds row 1 to the selection; a plain choice would replace row 0.
    ui::Choose(list, 1, MK_CONTROL);
    Command(d, kProperties);
    sheets_for_two_rows = static_cast<int>(session_.PendingExpectations());
  });
  EXPECT_EQ(1, plain_("", 0, ""));
  EXPECT_EQ((std::vector<std::u16string>{u"Ann Berg", u"5559999", u""}), edited);
  EXPECT_EQ(std::vector<int>{0}, selected_after);
  EXPECT_TRUE(results_properties);
  EXPECT_TRUE(results_delete);
  EXPECT_EQ(u"Crew", renamed);
  EXPECT_EQ(0, sheets_for_two_rows);
}

TEST_F(Contacts, AnEditThatNoLongerFitsTheChoiceDropsIt) {
  ASSERT_TRUE(AddContacts("ZKConDB", {Contact("Bob", "Cole", "5551111", "")}));
  std::vector<int> chosen, after;
  IniSections file;
  ExpectWindow([&](ui::DialogDriver& d) {
    HWND list = d.Control(3001);
    ASSERT_TRUE(SelectNode(d.Control(3000), kAllContacts));
    ui::Choose(list, 0);
    Command(d, kSelectFax);
    // The row's image tells its state: 2 while Bob is chosen by fax. The edit below adds a mail
    // address beside the fax number, and the image becomes 4.
    chosen = RowImages(list);
    ExpectContactSheet(u"Properties", u"Bob", u"Cole", u"5551111", u"bob@example.com");
    Command(d, kProperties);
    after = RowImages(list);
    // Read while the window is still open, straight after the edit, so an empty result comes from
    // the edit and not from closing the window.
    file = ReadIni(u"C:\\Users\\tester\\TempSel.dat");
  });
  EXPECT_EQ(1, new_("Office", 5, kResultPath, 1, 1));
  EXPECT_EQ(std::vector<int>{2}, chosen);
  EXPECT_EQ(std::vector<int>{4}, after) << "both destinations now, none chosen";
  EXPECT_TRUE(file.empty());
}

TEST_F(Contacts, FindAndLdapSettingRunTheManagersDialogs) {
  mfptest::InstallLibrary("ldapquery", u"C:\\Windows\\System32");
  int find_shown = 0, servers_shown = 0;
  // Clicking Close ends the dialog and lets the waiting Command call return. The counter tells a
  // dialog that was shown once from one that never came.
  session_.ExpectDialog(1000, [&](ui::DialogDriver& d) {
    ++find_shown;
    d.Click(1075);  // Close
  });
  session_.ExpectDialog(1005, [&](ui::DialogDriver& d) {
    ++servers_shown;
    d.Click(1110);  // Close
  });
  ExpectWindow([&](ui::DialogDriver& d) {
    Command(d, 32782);
    Command(d, 32794);
  });
  EXPECT_EQ(1, new_("Office", 5, kResultPath, 1, 1));
  EXPECT_EQ(1, find_shown);
  EXPECT_EQ(1, servers_shown);
}

}  // namespace
