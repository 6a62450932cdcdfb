// New Contact at the private book's limits through the shipped viewer and manager: one below
// the limit the contact sheet opens and its contact fills the book or the group; then the book
// (2,000 contacts) or the group (400 members) is full, the viewer says so with a warning and
// the sheet does not open.
#include "viewer_fixture.h"

using namespace viewertest;

namespace {

constexpr UINT kNewContact = 32771;
constexpr int kFirstName = 1005, kLastName = 1008, kFax = 1114, kMail = 1116;
constexpr LPARAM kGroupsFolder = 1008, kAllContacts = 1013, kTeam = 1;

std::u16string CountText(HWND window) {
  char16_t text[256] = {};
  SendMessageW(GetDlgItem(window, 2121), SB_GETTEXTW, 1, reinterpret_cast<LPARAM>(text));
  return text;
}

struct LimitCase {
  const char* name;
  bool group;          // the private group "Team" holds the contacts, else the book alone
  LPARAM node;         // where New Contact is chosen
  bool focus_row;      // the group's row of the groups folder focused first
  const char16_t* count;  // the status text once the sheet's contact is stored
};

class Limits : public ViewerTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(Limits, OneBelowTheSheetOpensThenFullIsRefusedWithAWarning) {
  const LimitCase& c = GetParam();
  std::vector<contactdb::ContactRecord> people;
  const int before = c.group ? 399 : 1999;
  for (int i = 0; i < before; ++i)
    people.push_back(Contact(("P" + std::to_string(i)).c_str(), "Lee", ("555" + std::to_string(i)).c_str(), ""));
  ASSERT_TRUE(c.group ? AddGroupWithMembers("Team", kTeam, people) : AddContacts("ZKConDB", people));
  mfptest::InstallLibrary("abmanager", u"C:\\Windows\\System32");

  int sheets = 0;
  std::size_t rows_full = 0, rows_refused = 0;
  std::u16string count;
  ExpectWindow([&](ui::DialogDriver& d) {
    HWND tree = d.Control(3000), list = d.Control(3001);
    auto choose = [&] {
      ASSERT_TRUE(SelectNode(tree, c.node));
      if (c.focus_row) ui::Choose(list, 0);
    };
    choose();
    ui::ExpectSheet(u"New Contact", [&](ui::SheetDriver& s) {
      ++sheets;
      ui::DialogDriver page = s.Page();
      page.SetText(kFirstName, u"Last");
      page.SetText(kLastName, u"One");
      page.SetText(kFax, u"5559999");
      page.SetText(kMail, u"");
      s.Ok();
    });
    Command(d, kNewContact);
    count = CountText(d.hwnd());
    rows_full = d.Rows(3001).size();
    session_.ExpectMessageBox(u"The address book is full.", IDOK);
    choose();
    Command(d, kNewContact);
    rows_refused = d.Rows(3001).size();
  });
  EXPECT_EQ(1, plain_("", 0, ""));
  EXPECT_EQ(1, sheets) << "the sheet opens below the limit only";
  EXPECT_EQ(c.count, count);
  EXPECT_EQ(static_cast<std::size_t>(before + 1), rows_full);
  if (!c.focus_row) {
    EXPECT_EQ(rows_full, rows_refused) << "nothing added when full";
  }
  const auto boxes = session_.MessageBoxes();
  ASSERT_EQ(1u, boxes.size());
  EXPECT_EQ(u"The address book is full.", boxes[0].text);
  EXPECT_EQ(u"Address Book Viewer", boxes[0].caption);
  EXPECT_EQ(static_cast<UINT>(MB_ICONWARNING), boxes[0].flags & MB_ICONMASK);
  EXPECT_EQ(before + 1, BookCount("ZKConDB"));
  if (c.group) {
    EXPECT_EQ(400, BookCount("ZKGrpDB", kTeam));
  }
}

INSTANTIATE_TEST_SUITE_P(
    NewContact, Limits,
    ::testing::Values(LimitCase{"Book", false, kAllContacts, false, u"Contacts 2000/2000"},
                      LimitCase{"GroupNode", true, kTeam, false, u"Members 400/400"},
                      LimitCase{"GroupRowOfTheFolder", true, kGroupsFolder, true, u"Members 400/400"}),
    [](const ::testing::TestParamInfo<LimitCase>& i) { return std::string(i.param.name); });

}  // namespace
