// The find dialog over the private books: the search and its refusals, rows per group, the
// reading check, and Select writing the viewer's selection file.
#include <cstring>
#include <memory>

#include "abmanager/frame.h"
#include "contactdb/records.h"
#include "find_fixture.h"
#include "plat/testing/threads.h"
#include "win/objbase.h"
#include "win/inifile.h"

namespace {

using namespace findtest;
using abmanager::FindContactRequest;

// Fixture for tests on the private address book: it fills the book through the abmanager store
// calls, drives the dialog with source 0, and reads or seeds the selection file as an INI file.
// Contacts go in before the dialog runs, since the search reads the stored book.
class FindPrivate : public FindDialogTest {
 protected:
  // Stores a private contact, in the groups given (created when missing).
  void AddContact(const char* display, const char* fax, const char* mail, std::vector<int> groups = {}) {
    // Groups are stored before the contact, so that the group numbers passed below already exist;
    // number 3 gets the name "G3". FAIL and ASSERT_EQ leave only this helper, and they need a
    // function that returns void.
    for (int g : groups)
      if (!abmanager::StoreGroupInBook("ZKGrpDB", ("G" + std::to_string(g)).c_str(), g, "", "")) FAIL();
    // make_unique for an array zeroes the bytes, so every field not copied below is zero. The
    // buffer has the record's allocation size, not sizeof, and r only points into it; bytes keeps
    // the ownership.
    auto bytes = std::make_unique<std::uint8_t[]>(contactdb::kContactRecordAlloc);
    auto* r = reinterpret_cast<contactdb::ContactRecord*>(bytes.get());
    std::strcpy(r->display_name, display);
    std::strcpy(r->first_name, display);
    std::strcpy(r->first_fax, fax);
    std::strcpy(r->email, mail);
    // The first group goes in with mode 2 and each further group with mode 4, using the same
    // record buffer. For {3, 1, 2} that is group 3 with mode 2, then 1 and 2 with mode 4; a
    // contact without groups is stored once, under group 0.
    ASSERT_EQ(abmanager::kStored, abmanager::StoreContactInBook("ZKConDB", r, groups.empty() ? 0 : groups[0], 2));
    for (std::size_t i = 1; i < groups.size(); ++i)
      ASSERT_EQ(abmanager::kStored, abmanager::StoreContactInBook("ZKConDB", r, groups[i], 4));
  }
  // Static, so that the dialog lambdas can call it without capturing the fixture. FindAndWait
  // comes last, so callers can read the hit rows as soon as this returns.
  static void SearchPrivate(ui::DialogDriver& d, const std::u16string& name) {
    d.Choose(kSources, 0);
    NamePage().SetText(1084, name);
    FindAndWait(d);
  }
  std::u16string SelectionValue(int entry, const char16_t* key) {
    char16_t value[256] = {};
    // The section name is built from a single digit, so entry 3 gives "Entry3" and entry must stay
    // within 0 to 9.
    const std::u16string section = u"Entry" + std::u16string(1, static_cast<char16_t>(u'0' + entry));
    GetPrivateProfileStringW(section.c_str(), key, u"<none>", value, 256, u"C:\\Users\\tester\\TempSel.dat");
    return value;
  }
  // Seeds an entry as if an earlier Select had written it; only the "Image: " code varies. Contact
  // ID 1 is the ID that the first contact stored in a test receives, so the entry matches a
  // contact added just before.
  void WriteSelection(int entry, const std::u16string& code) {
    const std::u16string section = u"Entry" + std::u16string(1, static_cast<char16_t>(u'0' + entry));
    const std::pair<const char16_t*, const char16_t*> keys[] = {
        {u"Contact ID: ", u"1"},    {u"Address Book: ", u"Private Address Book"},
        {u"Image: ", code.c_str()}, {u"Group Name: ", u""},
        {u"Group Key: ", u"0"},     {u"DB File: ", u"ZKConDB"},
        {u"Removal Status: ", u"0"}};
    for (auto [k, v] : keys) WritePrivateProfileStringW(section.c_str(), k, v, u"C:\\Users\\tester\\TempSel.dat");
  }
};

TEST_F(FindPrivate, AContactInThreeGroupsGivesThreeRowsSortedAndAlternatelyPictured) {
  AddContact("Anna Berg", "+1 555 0100", "anna@example.test", {3, 1, 2});
  AddContact("Bob Stone", "123", "");
  FindContactRequest request{};
  EXPECT_EQ(0, Run(&request, [](ui::DialogDriver& d) {
              EXPECT_FALSE(d.Enabled(kStop));
              EXPECT_FALSE(d.Enabled(kSelect));
              EXPECT_FALSE(d.Enabled(kAddToBook));
              // Lower case on purpose: "anna" must find "Anna Berg", while "Bob Stone" must stay
              // out of the rows.
              SearchPrivate(d, u"anna");
              auto rows = d.Rows(kHits);
              ASSERT_EQ(3u, rows.size());
              std::vector<std::u16string> groups;
              for (const auto& row : rows) {
                EXPECT_EQ(u"Anna Berg", row[1]);
                EXPECT_EQ(u"+1 555 0100", row[2]);
                EXPECT_EQ(u"anna@example.test", row[3]);
                groups.push_back(row[0]);
              }
              // The three rows share one name, so their order among themselves is not part of the
              // check; sorting the group names makes the comparison independent of it.
              std::sort(groups.begin(), groups.end());
              EXPECT_EQ((std::vector<std::u16string>{u"G1", u"G2", u"G3"}), groups);
              for (int i = 0; i < 3; ++i) {
                LVITEMW item{};
                item.mask = LVIF_IMAGE;
                item.iItem = i;
                SendMessageW(d.Control(kHits), LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
                // The pictures alternate by row position: rows 0, 1 and 2 have images 2, 1 and 2.
                EXPECT_EQ(i % 2 == 1 ? 1 : 2, item.iImage) << i;
              }
              // A search of a book holds no directory hits: Add to book stays off.
              d.Choose(kHits, 0);
              EXPECT_TRUE(d.Enabled(kSelect) == false);  // the request allows neither kind
              EXPECT_FALSE(d.Enabled(kAddToBook));
            }));
}

TEST_F(FindPrivate, RowsAreSortedByTheViewersColumnAndAHeaderClickFlipsTheDirection) {
  for (const char* name : {"carl", "Anna", "bea"}) AddContact(name, "1", "");
  FindContactRequest request{};
  Run(&request, [](ui::DialogDriver& d) {
    // "a" stands at the start of only one of these names, so finding all three shows that the name
    // search also matches inside a name.
    SearchPrivate(d, u"a");
    EXPECT_EQ((std::vector<std::u16string>{u"Anna", u"bea", u"carl"}), Names(d));
    // Column 1 holds the display name, by which the rows are already sorted, so one click reverses
    // them.
    d.ClickColumn(kHits, 1);
    EXPECT_EQ((std::vector<std::u16string>{u"carl", u"bea", u"Anna"}), Names(d));
  });
}

TEST_F(FindPrivate, SearchesThatCannotStartSayWhyAndKeepWhatWasTyped) {
  AddContact("Anna", "1", "");
  struct Case {
    const char* what;
    std::function<void(ui::DialogDriver&)> fill;
    const char16_t* message;
  } const cases[] = {
      {"blank name", [](ui::DialogDriver& d) { d.Choose(kSources, 0), NamePage().SetText(1084, u"   "); },
       u"Enter a name"},
      {"no source", [](ui::DialogDriver&) { NamePage().SetText(1084, u"Anna"); }, u"Choose where to look"},
      {"no condition line",
       [](ui::DialogDriver& d) {
         // A source is chosen here so that the missing condition line is the only thing left to
         // refuse.
         d.Choose(kSources, 0);
         ChooseTab(d, 1);
       },
       u"Add a search condition"},
  };
  for (const Case& c : cases) {
    session_.ExpectMessageBox(c.message, IDOK);
    FindContactRequest request{};
    Run(&request, [&c](ui::DialogDriver& d) {
      c.fill(d);
      // A plain click, not FindAndWait: no search starts, so Find and New must be enabled as soon
      // as the message box is answered.
      d.Click(kFind);
      EXPECT_TRUE(d.Enabled(kFind)) << c.what;
      EXPECT_TRUE(d.Enabled(kNew)) << c.what;
      EXPECT_TRUE(d.Rows(kHits).empty()) << c.what;
    });
    EXPECT_EQ(0u, session_.PendingExpectations()) << c.what;
  }
  // The blank name was emptied.
  session_.ExpectMessageBox(u"Enter a name", IDOK);
  FindContactRequest request{};
  Run(&request, [](ui::DialogDriver& d) {
    d.Choose(kSources, 0);
    NamePage().SetText(1084, u"  ");
    d.Click(kFind);
    EXPECT_EQ(u"", NamePage().Text(1084));
  });
}

TEST_F(FindPrivate, ConditionLinesSearchTheBookAndAFourthIsRefused) {
  AddContact("Anna Berg", "555", "a@x");
  AddContact("Anna Stone", "666", "b@x");
  FindContactRequest request{};
  // Queued before Run because the box comes up inside the dialog callback, at the click that tries
  // to add the fourth line.
  session_.ExpectMessageBox(u"No more than three", IDOK);
  Run(&request, [](ui::DialogDriver& d) {
    d.Choose(kSources, 0);
    ChooseTab(d, 1);
    ui::DialogDriver page = ConditionPage();
    // Fills field, kind and value on the condition page and clicks 1082 to add the line to list
    // 1118. The condition tab must already be chosen.
    auto add = [&page](int field, int kind, const std::u16string& value) {
      page.Choose(1078, field);
      page.Choose(1079, kind);
      page.SetText(1080, value);
      page.Click(1082);
    };
    add(0, 2, u"Anna");  // display name begins with
    add(1, 3, u"555");   // fax is
    add(1, 3, u"555");   // the same line again: nothing added
    EXPECT_EQ(2u, page.Items(1118).size());
    add(2, 0, u"@");
    add(2, 1, u"a");  // a fourth line
    EXPECT_EQ(3u, page.Items(1118).size());
    EXPECT_EQ(u"", page.Text(1080));
    EXPECT_EQ(u"Display Name begins with Anna", page.Items(1118)[0]);
    FindAndWait(d);
    // All the lines must hold together: both contacts begin with "Anna" and have "@" in their
    // mail, but only Anna Berg has fax 555.
    EXPECT_EQ((std::vector<std::u16string>{u"Anna Berg"}), Names(d));
  });
}

TEST_F(FindPrivate, SelectWritesTheSelectionFileAndRaisesTheCounts) {
  AddContact("Anna", "555", "anna@x");
  session_.ExpectDialog(1016, [](ui::DialogDriver& t) {
    EXPECT_TRUE(t.Enabled(1210));
    EXPECT_TRUE(t.Enabled(1211));
    EXPECT_EQ(BST_CHECKED, t.CheckState(1210));  // "DestinationSelection" missing: e-mail
    // E-mail stays ticked and fax joins it, which gives code 7 in the file; 5 stands for fax alone
    // and 6 for e-mail alone.
    t.SetChecked(1211, true);
    t.Ok();
  });
  // Three entries are already counted, so the new one lands in section Entry3 and the count
  // becomes 4. With both destinations ticked, the fax count goes from 2 to 3 and the mail count
  // from 1 to 2.
  FindContactRequest request{3, 1, 1, 10, 3, 2, 1};
  EXPECT_EQ(2, Run(
                   &request,
                   [](ui::DialogDriver& d) {
                     SearchPrivate(d, u"Anna");
                     d.Choose(kHits, 0);
                     EXPECT_TRUE(d.Enabled(kSelect));
                     d.Click(kSelect);
                   },
                   true));
  EXPECT_EQ(u"1", SelectionValue(3, u"Contact ID: "));
  EXPECT_EQ(u"Private Address Book", SelectionValue(3, u"Address Book: "));
  EXPECT_EQ(u"7", SelectionValue(3, u"Image: "));
  EXPECT_EQ(u"ZKConDB", SelectionValue(3, u"DB File: "));
  EXPECT_EQ(u"0", SelectionValue(3, u"Removal Status: "));
  EXPECT_EQ(4, request.nEntryCount);
  EXPECT_EQ(4, request.nSelectedCount);
  EXPECT_EQ(3, request.nFaxCount);
  EXPECT_EQ(2, request.nMailCount);
}

// Destinations are merged into the stored code, and only a newly added one raises its count. With
// code 6 and both boxes ticked, e-mail is already there, so only fax goes from 1 to 2 and the code
// becomes 7. Unticking a destination does not remove it: code 7 with fax alone stays 7.
TEST_F(FindPrivate, SelectOfAnEntryChosenBeforeChangesOnlyItsCode) {
  AddContact("Anna", "555", "anna@x");
  struct Case {
    const char16_t* code;
    bool mail, fax;
    const char16_t* after;
    int fax_count, mail_count;
    bool before;
  } const cases[] = {
      {u"5", true, false, u"7", 1, 1, false},  // fax chosen before; e-mail now
      {u"6", true, true, u"7", 2, 0, false},   // e-mail chosen before; fax now
      {u"7", false, true, u"7", 1, 0, true},   // both chosen before
      {u"5", false, true, u"5", 1, 0, true},   // fax chosen before, fax again
  };
  for (const Case& c : cases) {
    const std::string what =
        "code " + std::string(1, static_cast<char>(c.code[0])) + (c.mail ? " mail" : "") + (c.fax ? " fax" : "");
    // Written anew for each case, since the pass before may have changed the code in Entry0.
    WriteSelection(0, c.code);
    session_.ExpectDialog(1016, [&c](ui::DialogDriver& t) {
      t.SetChecked(1210, c.mail);
      t.SetChecked(1211, c.fax);
      t.Ok();
    });
    // The notice is expected only where the ticked destinations add nothing new; a partly new
    // choice, such as the second case, goes through without it.
    if (c.before) session_.ExpectMessageBox(u"chosen before", IDOK);
    FindContactRequest request{1, 1, 1, 10, 1, 1, 0};
    EXPECT_EQ(2, Run(
                     &request,
                     [](ui::DialogDriver& d) {
                       SearchPrivate(d, u"Anna");
                       d.Choose(kHits, 0);
                       d.Click(kSelect);
                     },
                     true));
    EXPECT_EQ(c.after, SelectionValue(0, u"Image: ")) << what;
    // The contact already has its entry, so the entry count stays at 1 whatever is ticked.
    EXPECT_EQ(1, request.nEntryCount) << what;
    EXPECT_EQ(c.fax_count, request.nFaxCount) << what;
    EXPECT_EQ(c.mail_count, request.nMailCount) << what;
    EXPECT_EQ(0u, session_.PendingExpectations()) << what;
  }
}

TEST_F(FindPrivate, SelectBeyondTheMostDestinationsWarnsWithTheExcessAndWritesNothing) {
  AddContact("Anna", "555", "anna@x");
  session_.ExpectDialog(1016, [](ui::DialogDriver& t) {
    t.SetChecked(1210, false);
    t.SetChecked(1211, true);
    t.Ok();
  });
  session_.ExpectMessageBox(u"Remove 2 destinations", IDOK);
  // The limit is 3, with 3 faxes and 1 mail already counted. One more fax makes 5, which is 2
  // over, hence the number in the message.
  FindContactRequest request{0, 1, 1, 3, 0, 3, 1};
  EXPECT_EQ(2, Run(&request, [](ui::DialogDriver& d) {
              SearchPrivate(d, u"Anna");
              d.Choose(kHits, 0);
              d.Click(kSelect);
              EXPECT_TRUE(IsWindowVisible(d.hwnd()));  // the dialog stays open
            }));
  EXPECT_EQ(u"<none>", SelectionValue(0, u"Image: "));
  EXPECT_EQ(0, request.nEntryCount);
  EXPECT_EQ(3, request.nFaxCount);
  EXPECT_EQ(1, request.nMailCount);
}

// A search whose worker thread cannot start says so, and the dialog stays usable: it is not
// left searching (closing would be refused), and the next search runs.
TEST_F(FindPrivate, ASearchWhoseThreadCannotStartSaysSoAndLeavesTheDialogUsable) {
  AddContact("Anna", "1", "");
  session_.ExpectMessageBox(u"Not enough memory", IDOK);
  FindContactRequest request{};
  Run(&request, [](ui::DialogDriver& d) {
    d.Choose(kSources, 0);
    NamePage().SetText(1084, u"Anna");
    // Set just before the click and cleared right after it, so that only this search fails to
    // start and the one below gets its thread.
    plat::FailThreadStarts(1);
    d.Click(kFind);
    plat::FailThreadStarts(0);
    for (int id : {kFind, kNew, kClose, 9}) EXPECT_TRUE(d.Enabled(id)) << id;
    EXPECT_FALSE(d.Enabled(kStop));
    // The source and the name are not entered again: the second search runs on what the failed one
    // left in the dialog.
    FindAndWait(d);
    EXPECT_EQ((std::vector<std::u16string>{u"Anna"}), Names(d));
  });
  EXPECT_EQ(0u, session_.PendingExpectations());
}

// The hit list's picture needs COM on the caller's thread only while the dialog is up: the
// thread is left as it was, free to choose another apartment model.
TEST_F(FindPrivate, TheCallersThreadLeavesComAsItCame) {
  FindContactRequest request{};
  Run(&request, [](ui::DialogDriver&) {});
  // CoInitializeEx returns S_OK only on a thread where COM is not initialized. Had the dialog left
  // its own initialization behind, this would give S_FALSE or RPC_E_CHANGED_MODE.
  EXPECT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  CoUninitialize();
}

// Needs no dialog or address book: IsValidReading is called directly, and only the ANSI code page
// setting varies.
class FindReading : public mfptest::TestRoot {};

TEST_F(FindReading, OnlyFullWidthKatakanaDigitsTheLongMarkAndSpacesAreAReading) {
  struct Case {
    const char* text;
    // The same bytes are judged under each code page. Under 932 a lead byte and its trail byte
    // form one character, while under 1252 each byte stands alone, so the katakana text passes
    // only under 932. Spaces and the empty string pass under both.
    bool under932, under1252;
  } const cases[] = {
      {"\x83\x41\x83\x93\x83\x69 \x81\x5B\x82\x50", true, false},  // katakana, space, long mark, digit 1
      {"\xB1\xB2", false, false},                                  // half-width katakana
      {"\x83\x7F", false, false},                                  // the gap in the katakana block
      {"abc", false, false},
      {"   ", true, true},
      {"", true, true},
  };
  for (const char* acp : {"932", "1252"}) {
    // Set before the inner loop, because the result of IsValidReading depends on the code page in
    // force at the call.
    plat::SetMachineSetting("ACP", std::u16string(acp, acp + std::strlen(acp)));
    for (const Case& c : cases)
      EXPECT_EQ(std::strcmp(acp, "932") == 0 ? c.under932 : c.under1252, abmanager::IsValidReading(c.text))
          << acp << " " << c.text;
  }
}

}  // namespace
