// A node chosen in the book tree through the shipped viewer, language library, private
// database and manager: the list's columns, the edit commands, Select All, the destination
// buttons, the Export submenu and the count for every kind of node; a groups folder's single
// column; the MAPI and Outlook books fetched through the manager's readers; the tree, the
// listing and the columns at start.
#include <cstring>
#include <filesystem>

#include <mfptest/programs.h>

#include "viewer_fixture.h"
#include "win/fileapi.h"
#include "win/processenv.h"

using namespace viewertest;

namespace {

constexpr UINT kImportCsv = 32835, kSmallIcons = 32786, kSortByFax = 32790, kSortByMail = 32791;
constexpr LPARAM kRootNode = 1001;

bool Grey(HWND window, UINT id) { return (GetMenuState(GetMenu(window), id, MF_BYCOMMAND) & MF_GRAYED) != 0; }
bool ExportGrey(HWND window) {
  return (GetMenuState(GetSubMenu(GetMenu(window), 0), 9, MF_BYPOSITION) & MF_GRAYED) != 0;
}
bool ButtonOn(HWND window, UINT id) { return SendMessageW(GetDlgItem(window, 19879), TB_ISBUTTONENABLED, id, 0) != 0; }

std::u16string CountText(HWND window) {
  char16_t text[256] = {};
  SendMessageW(GetDlgItem(window, 2121), SB_GETTEXTW, 1, reinterpret_cast<LPARAM>(text));
  return text;
}

struct Column {
  std::u16string text;
  int width;
  bool operator==(const Column&) const = default;
};
std::vector<Column> Columns(HWND list) {
  std::vector<Column> out;
  for (int i = 0;; ++i) {
    char16_t text[64] = {};
    LVCOLUMNW c{};
    c.mask = LVCF_TEXT | LVCF_WIDTH;
    c.pszText = text;
    c.cchTextMax = 64;
    if (!SendMessageW(list, LVM_GETCOLUMNW, i, reinterpret_cast<LPARAM>(&c))) break;
    out.push_back({text, c.cx});
  }
  return out;
}

// Selects the first group under the groups folder `folder` (group keys repeat between books).
bool SelectFirstGroup(HWND tree, LPARAM folder) {
  HTREEITEM f = FindNode(tree, folder);
  HTREEITEM g = f ? reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(f)))
                  : nullptr;
  return g && SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(g)) != 0;
}

// The sort order as the last run stored it.
void StoreSortOrder(DWORD field, DWORD ascending) {
  HKEY k = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Korvath-vrel\\Address Book Viewer Utility\\SortOrder",
                                           0, nullptr, 0, KEY_SET_VALUE, nullptr, &k, nullptr));
  RegSetValueExA(k, "SortingField", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&field), 4);
  RegSetValueExA(k, "SortingOrder", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&ascending), 4);
  RegCloseKey(k);
}

std::string CsvHeader() {
  return "Group Name,Contact Key,Prefix,First Name,Last Name,Suffix,Display Name,Company Name,Department Name,"
         "First Fax Number,Second Fax Number,Email Address,Furigana,One Touch ID,Notes,Attenuation,"
         "Error Correction Mode,Fax Mode,Line Monitor,Line Selection,Option Type,Oversea Calls,"
         "Print Transmission Report,Short Protocol,Transmission Type,UseDeviceSettings,UseSubAddSID,Compression,"
         "PageWidth,Resolution,Password,SenderIdentification,SEP,SubAddress\r\n";
}

contactdb::ContactRecord WithOneTouch(contactdb::ContactRecord c, const char* id) {
  std::strncpy(c.one_touch_id, id, sizeof c.one_touch_id - 1);
  return c;
}

class BookSelection : public ViewerTest {
 protected:
  void SetUp() override {
    ViewerTest::SetUp();
    for (const char* lib : {"mapiread", "wabread"}) mfptest::InstallLibrary(lib, u"C:\\Windows\\System32");
  }
  void TearDown() override {
    for (const char16_t* name : {u"MFPTEST_MAPI_BOOKS", u"MFPTEST_MAPI_BOOK0", u"MFPTEST_WAB_BOOK"})
      SetEnvironmentVariableW(name, nullptr);
    ViewerTest::TearDown();
  }
  bool OnDisk(const char* book) { return std::filesystem::exists(Host(std::string("drive_c/Users/tester/abviewer/") + book)); }
};

// One pass over every kind of node, in destination-selection mode with fax destinations only
// (Fax Number and Selection offered, E Mail not).
TEST_F(BookSelection, EveryNodeKindSetsItsColumnsCommandsButtonsExportAndCount) {
  ASSERT_TRUE(AddGroupWithMembers("Team", 1, {Contact("Ann", "Berg", "555", "")}));
  ASSERT_TRUE(AddContacts("ZKConDB", {Contact("Bo", "Lind", "", "bo@example.com")}));
  ASSERT_TRUE(AddGroupWithMembers("Field", 2, {WithOneTouch(Contact("Cy", "Dahl", "777", ""), "001")}, "PublicGrpDB",
                                  "PublicConDB"));
  ASSERT_TRUE(AddContacts("MapiConDB", {Contact("Di", "Eng", "", "di@example.com")}));
  ASSERT_TRUE(AddContacts("OutlookConDB", {Contact("Ed", "Fors", "", "ed@example.com")}));
  ASSERT_TRUE(AddContacts("LdapConDB", {Contact("Flo", "Gran", "888", "")}));
  WriteUserFile("in.csv", CsvHeader() + ",7,,Gus,Holm,,,,,123,,,,,\"\",0,0,0,0,0,0,0,0,0,0,0,0,1,0,0,,,,\r\n" +
                              "Crew,3,7,fu\r\n");
  ui::ExpectCommonDialog(ui::CommonDialog::kOpenFile, ui::CommonDialogAnswer::File(u"C:\\Users\\tester\\in.csv"));

  // New Contact, New Group, Properties, Delete, Copy, Paste, Select All.
  using States = std::vector<bool>;
  struct Case {
    const char* what;
    LPARAM node;                   // a group: its folder
    bool group = false;
    bool import_first = false;     // run the CSV import before this node
    std::size_t columns;
    States commands;
    States buttons;                // Fax Number, E Mail, Selection
    bool export_on;
    std::u16string count;
  };
  const States off{false, false, false, false, false, false};
  const States dest{true, false, true}, none{false, false, false};
  auto with_all = [](States s, bool select_all) {
    s.push_back(select_all);
    return s;
  };
  const Case cases[] = {
      {"root", kRootNode, false, false, 3, with_all(off, false), none, false, u"0/0"},
      {"private book", 1002, false, false, 3, {1, 1, 0, 0, 0, 0, 1}, dest, true, u"Contacts 2/2000"},
      {"private groups", 1008, false, false, 1, {0, 1, 0, 0, 0, 0, 1}, dest, true, u"Groups 1/200"},
      {"private group", 1008, true, false, 3, {1, 0, 1, 1, 1, 0, 1}, dest, true, u"Members 1/400"},
      {"private contacts", 1013, false, false, 3, {1, 0, 0, 0, 0, 0, 1}, dest, true, u"Contacts 2/2000"},
      {"device book", 1003, false, false, 3, with_all(off, true), dest, true, u"Contacts 1/1000"},
      {"device groups", 1009, false, false, 1, with_all(off, true), dest, true, u"Groups 1/200"},
      {"device group", 1009, true, false, 3, {0, 0, 1, 0, 1, 0, 1}, dest, true, u"Members 1/400"},
      {"one-touch", 1018, false, false, 3, with_all(off, true), dest, true, u"Contacts 1/1000"},
      {"MAPI book", 1004, false, false, 3, with_all(off, true), dest, true, u"Contacts 1/2000"},
      {"MAPI contacts", 1014, false, false, 3, with_all(off, true), dest, true, u"Contacts 1/2000"},
      {"Outlook book", 1005, false, false, 3, with_all(off, true), dest, true, u"Contacts 1/2000"},
      {"Outlook contacts", 1015, false, false, 3, with_all(off, true), dest, true, u"Contacts 1/2000"},
      {"results book", 1006, false, false, 3, with_all(off, true), dest, true, u"Contacts 1/2000"},
      {"results contacts", 1016, false, false, 3, with_all(off, true), dest, true, u"Contacts 1/2000"},
      {"import groups, nothing imported", 1012, false, false, 1, with_all(off, false), dest, false, u"Groups 0/200"},
      {"root again", kRootNode, false, false, 3, with_all(off, false), none, false, u"0/0"},
      {"import book", 1007, false, true, 3, with_all(off, true), dest, false, u"Contacts 1/2000"},
      {"import groups", 1012, false, false, 1, with_all(off, true), dest, false, u"Groups 1/200"},
      {"import group", 1012, true, false, 3, {0, 0, 1, 0, 1, 0, 1}, dest, false, u"Members 1/400"},
      {"import contacts", 1017, false, false, 3, with_all(off, true), dest, false, u"Contacts 1/2000"},
  };
  struct Seen {
    std::size_t columns = 0;
    bool sort_entries_on = false;
    States commands, buttons;
    bool export_on = false;
    std::u16string count;
    std::size_t rows = 0;
  };
  std::vector<Seen> seen;
  ExpectWindow([&](ui::DialogDriver& d) {
    HWND w = d.hwnd(), tree = d.Control(3000);
    for (const Case& c : cases) {
      if (c.import_first) {
        ASSERT_TRUE(RunAndWait(d, kImportCsv));
      }
      ASSERT_TRUE(c.group ? SelectFirstGroup(tree, c.node) : SelectNode(tree, c.node)) << c.what;
      Seen s;
      s.columns = Columns(d.Control(3001)).size();
      s.sort_entries_on = !Grey(w, kSortByFax) && !Grey(w, kSortByMail);
      for (UINT id : {32771u, 32772u, 32773u, 32774u, 32780u, 32778u, 32781u}) s.commands.push_back(!Grey(w, id));
      for (UINT id : {32807u, 32808u, 32809u}) s.buttons.push_back(ButtonOn(w, id));
      s.export_on = !ExportGrey(w);
      s.count = CountText(w);
      s.rows = d.Rows(3001).size();
      seen.push_back(s);
    }
  });
  EXPECT_EQ(1, success_("Office", 5, kResultPath, 1, 0, nullptr));
  ASSERT_EQ(std::size(cases), seen.size());
  for (std::size_t i = 0; i < seen.size(); ++i) {
    const Case& c = cases[i];
    const Seen& s = seen[i];
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.columns, s.columns);
    EXPECT_EQ(c.columns != 1, s.sort_entries_on) << "Sort By Fax Number and Email Address";
    EXPECT_EQ(c.commands, s.commands);
    EXPECT_EQ(c.buttons, s.buttons);
    EXPECT_EQ(c.export_on, s.export_on);
    EXPECT_EQ(c.count, s.count);
    EXPECT_EQ(c.commands.back(), s.rows > 0) << "Select All follows the rows";
  }
  EXPECT_TRUE(session_.MessageBoxes().empty());
}

// A groups folder leaves the name column only and takes the fax and e-mail sort entries
// away (unchecked); a book brings both columns back at their first widths.
TEST_F(BookSelection, AGroupsFolderShrinksTheListToTheNameColumn) {
  ASSERT_TRUE(AddGroupWithMembers("Team", 1, {Contact("Ann", "Berg", "555", "ann@example.com")}));
  ASSERT_TRUE(AddGroupWithMembers("Sales", 2, {Contact("Bo", "Lind", "666", "")}));
  StoreSortOrder(1, 1);  // sorted by fax number, ascending, since the last run
  std::vector<Column> before, folder, after;
  bool fax_checked_before = false, fax_checked = true, mail_checked = true;
  std::vector<std::vector<std::u16string>> rows;
  ExpectWindow([&](ui::DialogDriver& d) {
    HWND w = d.hwnd(), tree = d.Control(3000);
    ASSERT_TRUE(SelectNode(tree, 1002));
    fax_checked_before = GetMenuState(GetMenu(w), kSortByFax, MF_BYCOMMAND) & MF_CHECKED;
    before = Columns(d.Control(3001));
    ASSERT_TRUE(SelectNode(tree, 1008));
    folder = Columns(d.Control(3001));
    rows = d.Rows(3001);
    fax_checked = GetMenuState(GetMenu(w), kSortByFax, MF_BYCOMMAND) & MF_CHECKED;
    mail_checked = GetMenuState(GetMenu(w), kSortByMail, MF_BYCOMMAND) & MF_CHECKED;
    ui::SavePicture(w, mfptest::PictureDir("abviewer") / "main_window_groups_folder.png");
    ASSERT_TRUE(SelectNode(tree, 1013));
    after = Columns(d.Control(3001));
  });
  EXPECT_EQ(1, plain_("", 0, ""));
  EXPECT_EQ((std::vector<Column>{{u"Name", 153}, {u"Fax Number", 107}, {u"E-mail Address", 130}}), before);
  EXPECT_EQ((std::vector<Column>{{u"Name", 153}}), folder);
  EXPECT_EQ(2u, rows.size());
  EXPECT_TRUE(fax_checked_before);
  EXPECT_FALSE(fax_checked);
  EXPECT_FALSE(mail_checked);
  EXPECT_EQ((std::vector<Column>{{u"Name", 153}, {u"Fax Number", 107}, {u"E-mail Address", 130}}), after);
}

// At start the private book is selected and listed, and the device's and the import's groups
// are in the tree when their group books exist; without them their folders stay empty and no
// book file is made.
TEST_F(BookSelection, StartUpListsThePrivateBookAndLoadsTheDeviceAndImportGroups) {
  ASSERT_TRUE(AddContacts("ZKConDB", {Contact("Ann", "Berg", "555", ""), Contact("Bo", "Lind", "", "bo@example.com")}));
  struct Seen {
    std::u16string caret, count;
    std::vector<std::vector<std::u16string>> rows;
    std::vector<std::u16string> device_groups, import_groups;
    bool new_contact_on = false;
  };
  auto look = [&](Seen* s, const char* picture) {
    ExpectWindow([s, picture](ui::DialogDriver& d) {
      HWND tree = d.Control(3000);
      s->caret = CaretText(tree);
      s->count = CountText(d.hwnd());
      s->rows = d.Rows(3001);
      s->device_groups = ChildLabels(tree, 1009);
      s->import_groups = ChildLabels(tree, 1012);
      s->new_contact_on = !Grey(d.hwnd(), 32771);
      if (!picture) return;
      // The loaded groups in view; expanding moves no selection.
      for (LPARAM node : {1003, 1009, 1007, 1012})
        SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(FindNode(tree, node)));
      ui::SavePicture(d.hwnd(), mfptest::PictureDir("abviewer") / picture);
      s->caret = CaretText(tree);
    });
    EXPECT_EQ(1, plain_("", 0, ""));
  };
  Seen without, with;
  look(&without, nullptr);
  for (const char* book : {"PublicGrpDB", "PublicConDB", "ImportGrpDB", "ImportConDB"}) EXPECT_FALSE(OnDisk(book)) << book;

  ASSERT_TRUE(AddGroupWithMembers("Field", 1, {Contact("Cy", "Dahl", "777", "")}, "PublicGrpDB", "PublicConDB"));
  ASSERT_TRUE(AddGroupWithMembers("Office", 2, {Contact("Di", "Eng", "888", "")}, "PublicGrpDB", "PublicConDB"));
  ASSERT_TRUE(AddGroupWithMembers("Crew", 3, {Contact("Ed", "Fors", "999", "")}, "ImportGrpDB", "ImportConDB"));
  look(&with, "main_window_start.png");

  const std::vector<std::vector<std::u16string>> rows{{u"Ann Berg", u"555", u""}, {u"Bo Lind", u"", u"bo@example.com"}};
  for (const Seen* s : {&without, &with}) {
    SCOPED_TRACE(s == &with ? "with the group books" : "without them");
    EXPECT_EQ(u"Private Address Book", s->caret);
    EXPECT_EQ(rows, s->rows);
    EXPECT_EQ(u"Contacts 2/2000", s->count);
    EXPECT_TRUE(s->new_contact_on);
  }
  EXPECT_TRUE(without.device_groups.empty());
  EXPECT_TRUE(without.import_groups.empty());
  EXPECT_EQ((std::vector<std::u16string>{u"Field", u"Office"}), with.device_groups);
  EXPECT_EQ((std::vector<std::u16string>{u"Crew"}), with.import_groups);
  EXPECT_TRUE(session_.MessageBoxes().empty());
}

// The start's listing of the private book follows the sort order stored by the last run; the
// reading's field only while the reading is shown, and an unknown field or order sorts by
// name, ascending.
TEST_F(BookSelection, TheStartListingFollowsTheStoredSortOrder) {
  contactdb::ContactRecord ann = Contact("Ann", "Berg", "555", ""), bo = Contact("Bo", "Lind", "666", "");
  std::strncpy(ann.furigana, "ZZ", sizeof ann.furigana - 1);
  std::strncpy(bo.furigana, "AA", sizeof bo.furigana - 1);
  ASSERT_TRUE(AddContacts("ZKConDB", {ann, bo}));
  const struct Case {
    DWORD field, ascending;
    bool furigana;
    std::vector<std::u16string> names;
    UINT field_item, order_item;
  } cases[] = {
      {0, 0, false, {u"Bo Lind", u"Ann Berg"}, 32789, 32793},
      {1, 1, false, {u"Ann Berg", u"Bo Lind"}, 32790, 32792},
      {3, 0, false, {u"Ann Berg", u"Bo Lind"}, 32789, 32792},
      {2, 7, false, {u"Ann Berg", u"Bo Lind"}, 32789, 32792},
      {3, 1, true, {u"Lind Bo", u"Berg Ann"}, 32830, 32792},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "field " << c.field << ", order " << c.ascending);
    StoreSortOrder(c.field, c.ascending);
    if (c.furigana)
      UseSettingsFile("<Settings><NewContact><FuriganaN>1</FuriganaN><OrderOfName>1</OrderOfName></NewContact></Settings>");
    std::vector<std::u16string> names;
    std::vector<UINT> checked;
    ExpectWindow([&](ui::DialogDriver& d) {
      names = ui::Items(d.Control(3001));
      for (UINT id : {32789u, 32790u, 32791u, 32830u, 32792u, 32793u}) {
        const UINT state = GetMenuState(GetMenu(d.hwnd()), id, MF_BYCOMMAND);
        if (state != static_cast<UINT>(-1) && (state & MF_CHECKED)) checked.push_back(id);
      }
    });
    EXPECT_EQ(1, plain_("", 0, ""));
    EXPECT_EQ(c.names, names);
    EXPECT_EQ((std::vector<UINT>{c.field_item, c.order_item}), checked);
  }
}

// The list's columns at start, with and without the reading column; a groups folder keeps the
// name and the reading, and a book brings the fax and e-mail columns back before the reading.
TEST_F(BookSelection, TheStartingColumnsWithAndWithoutTheReading) {
  contactdb::ContactRecord ann = Contact("Ann", "Berg", "555", "ann@example.com");
  std::strncpy(ann.furigana, "BERGU", sizeof ann.furigana - 1);
  ASSERT_TRUE(AddContacts("ZKConDB", {ann}));
  ASSERT_TRUE(AddGroupWithMembers("Team", 1, {Contact("Bo", "Lind", "666", "")}));
  const std::vector<Column> plain{{u"Name", 153}, {u"Fax Number", 107}, {u"E-mail Address", 130}};
  std::vector<Column> reading = plain;
  reading.push_back({u"Reading", 100});
  const struct Case {
    const char* what;
    bool furigana;
    std::vector<Column> start, folder;
    std::vector<std::vector<std::u16string>> rows;
  } cases[] = {
      {"without the reading", false, plain, {{u"Name", 153}},
       {{u"Ann Berg", u"555", u"ann@example.com"}, {u"Bo Lind", u"666", u""}}},
      {"with the reading", true, reading, {{u"Name", 153}, {u"Reading", 100}},
       {{u"Berg Ann", u"555", u"ann@example.com", u"BERGU"}, {u"Lind Bo", u"666", u"", u""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The settings file turns the reading on (and puts the last name first).
    if (c.furigana)
      UseSettingsFile("<Settings><NewContact><FuriganaN>1</FuriganaN><OrderOfName>1</OrderOfName></NewContact></Settings>");
    std::vector<Column> start, folder, back;
    std::vector<std::vector<std::u16string>> rows, rows_back;
    ExpectWindow([&](ui::DialogDriver& d) {
      HWND tree = d.Control(3000), list = d.Control(3001);
      start = Columns(list);
      rows = d.Rows(3001);
      ASSERT_TRUE(SelectNode(tree, 1008));
      folder = Columns(list);
      ASSERT_TRUE(SelectNode(tree, 1013));
      back = Columns(list);
      rows_back = d.Rows(3001);
    });
    EXPECT_EQ(1, plain_("", 0, ""));
    EXPECT_EQ(c.start, start);
    EXPECT_EQ(c.folder, folder);
    EXPECT_EQ(c.start, back);
    EXPECT_EQ(c.rows, rows);
    EXPECT_EQ(rows, rows_back);
  }
}

// The private book without its group book drops the group nodes; the small-icon view stays
// over new selections; Select All greys over an empty list.
TEST_F(BookSelection, PrivateBookWithoutItsGroupBookDropsTheGroupNodes) {
  ASSERT_TRUE(AddGroupWithMembers("Team", 1, {Contact("Ann", "Berg", "555", "")}));
  std::vector<std::u16string> groups_before, groups_after;
  std::size_t rows = 0;
  bool small_icons = false, select_all_on_root = true;
  ExpectWindow([&](ui::DialogDriver& d) {
    HWND tree = d.Control(3000);
    groups_before = ChildLabels(tree, 1008);
    ui::ChooseMenuCommand(d.hwnd(), kSmallIcons);
    std::filesystem::remove(Host("drive_c/Users/tester/abviewer/ZKGrpDB"));
    ASSERT_TRUE(SelectNode(tree, kRootNode));  // the private book is selected at start
    ASSERT_TRUE(SelectNode(tree, 1002));
    groups_after = ChildLabels(tree, 1008);
    rows = d.Rows(3001).size();
    small_icons = (GetWindowLongW(d.Control(3001), GWL_STYLE) & LVS_TYPEMASK) == LVS_SMALLICON;
    ASSERT_TRUE(SelectNode(tree, kRootNode));
    select_all_on_root = !Grey(d.hwnd(), 32781);
  });
  EXPECT_EQ(1, plain_("", 0, ""));
  EXPECT_EQ((std::vector<std::u16string>{u"Team"}), groups_before);
  EXPECT_TRUE(groups_after.empty());
  EXPECT_EQ(1u, rows);
  EXPECT_TRUE(small_icons);
  EXPECT_FALSE(select_all_on_root);
}

// With vCard offered, Export vCard is enabled by a chosen row and greyed by the next node.
TEST_F(BookSelection, ANewNodeGreysTheVCardExport) {
  ASSERT_TRUE(mfptest::RegisterVCardComponents());
  ASSERT_TRUE(AddContacts("ZKConDB", {Contact("Ann", "Berg", "555", "")}));
  bool on_with_row = false, on_after = true;
  ExpectWindow([&](ui::DialogDriver& d) {
    ASSERT_TRUE(SelectNode(d.Control(3000), 1002));
    d.Choose(3001, u"Ann Berg");
    on_with_row = !Grey(d.hwnd(), kExportVCard);
    ASSERT_TRUE(SelectNode(d.Control(3000), 1013));
    on_after = !Grey(d.hwnd(), kExportVCard);
  });
  EXPECT_EQ(1, plain_("", 0, ""));
  EXPECT_TRUE(on_with_row);
  EXPECT_FALSE(on_after);
}

// Without the manager library nothing is listed anew and the list stays.
TEST_F(BookSelection, WithoutTheManagerTheListStays) {
  ASSERT_TRUE(AddContacts("ZKConDB", {Contact("Ann", "Berg", "555", "")}));
  std::size_t rows = 0;
  ExpectWindow([&](ui::DialogDriver& d) {
    ASSERT_TRUE(SelectNode(d.Control(3000), 1002));
    ASSERT_TRUE(DeleteFileW(u"C:\\Windows\\System32\\abmanager.dll"));
    session_.ExpectMessageBox(u"Unable to load abmanager.dll", IDOK);
    ASSERT_TRUE(SelectNode(d.Control(3000), kRootNode));
    rows = d.Rows(3001).size();
  });
  EXPECT_EQ(1, plain_("", 0, ""));
  EXPECT_EQ(0u, session_.PendingExpectations());
  EXPECT_EQ(1u, rows);
}

// The MAPI and Outlook books are fetched by the manager through its readers when their
// contact books are not on disk, and listed from the file afterwards; a reader that has no
// book leaves the list empty after the manager's message, with the window usable.
TEST_F(BookSelection, MapiAndOutlookBooksAreFetchedThroughTheManager) {
  SetEnvironmentVariableW(u"MFPTEST_MAPI_BOOKS", u"1");
  SetEnvironmentVariableW(u"MFPTEST_MAPI_BOOK0", u"Anna\tBerg\t\t\t\t\t\t\t\t\t\t\n");
  SetEnvironmentVariableW(u"MFPTEST_WAB_BOOK", u"Eva\tFalk\t\t\t\t\t\t\t\t\t\t\n");
  struct Seen {
    std::vector<std::vector<std::u16string>> rows;
    std::u16string count;
    bool usable = false, front = false;
    std::vector<bool> commands;
  };
  Seen mapi, outlook, again;
  ExpectWindow([&](ui::DialogDriver& d) {
    HWND w = d.hwnd(), tree = d.Control(3000);
    auto look = [&](Seen& s) {
      s.rows = d.Rows(3001);
      s.count = CountText(w);
      s.usable = IsWindowEnabled(w);
      s.front = GetForegroundWindow() == w;
      for (UINT id : {32771u, 32772u, 32773u, 32774u, 32780u, 32778u}) s.commands.push_back(!Grey(w, id));
    };
    ASSERT_TRUE(SelectNode(tree, 1004));
    look(mapi);
    ASSERT_TRUE(SelectNode(tree, 1015));
    look(outlook);
    // From the file now: the reader without its script would refuse with a message.
    SetEnvironmentVariableW(u"MFPTEST_MAPI_BOOKS", nullptr);
    ASSERT_TRUE(SelectNode(tree, 1014));
    look(again);
  });
  EXPECT_EQ(1, plain_("", 0, ""));
  EXPECT_EQ((std::vector<std::vector<std::u16string>>{{u"Anna Berg", u"", u""}}), mapi.rows);
  EXPECT_EQ(u"Contacts 1/2000", mapi.count);
  EXPECT_TRUE(mapi.usable);
  EXPECT_TRUE(mapi.front);
  EXPECT_EQ(std::vector<bool>(6, false), mapi.commands);
  EXPECT_EQ((std::vector<std::vector<std::u16string>>{{u"Eva Falk", u"", u""}}), outlook.rows);
  EXPECT_EQ(u"Contacts 1/2000", outlook.count);
  EXPECT_TRUE(outlook.usable && outlook.front);
  EXPECT_EQ(mapi.rows, again.rows);
  EXPECT_TRUE(session_.MessageBoxes().empty());
  EXPECT_TRUE(OnDisk("MapiConDB") && OnDisk("OutlookConDB"));
}

TEST_F(BookSelection, AReaderWithoutABookLeavesTheListEmpty) {
  const struct {
    LPARAM node;
    std::u16string message;
    const char* book;
  } cases[] = {{1004, u"No MAPI address book is available.", "MapiConDB"},
               {1005, u"The Windows address book could not be read.", "OutlookConDB"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.book);
    std::size_t rows = 1;
    std::u16string count;
    bool usable = false;
    ExpectWindow([&](ui::DialogDriver& d) {
      session_.ExpectMessageBox(c.message, IDOK);
      ASSERT_TRUE(SelectNode(d.Control(3000), c.node));
      rows = d.Rows(3001).size();
      count = CountText(d.hwnd());
      usable = IsWindowEnabled(d.hwnd());
    });
    EXPECT_EQ(1, plain_("", 0, ""));
    EXPECT_EQ(0u, session_.PendingExpectations());
    EXPECT_EQ(0u, rows);
    EXPECT_EQ(u"Contacts 0/2000", count);
    EXPECT_TRUE(usable);
    EXPECT_FALSE(OnDisk(c.book));
  }
}

}  // namespace
