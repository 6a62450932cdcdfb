// The viewer's Find command through the shipped manager's find dialog against a real slapd in
// the test's private network: hits stored by Add to book are shown in the directory-results
// book; hits handed over by Select reach the Destinations dialog and the result file, with the
// viewer's counts handed to the dialog and back.
#include <mfpdevice/netlab.h>
#include <mfpldap/directory.h>

#include <chrono>
#include <thread>

#include "ldapservers.h"
#include "viewer_fixture.h"

using namespace viewertest;

namespace {

constexpr UINT kFindCommand = 32782;
constexpr int kSources = 1068, kFind = 1071, kAddToBook = 1074, kClose = 1075, kHits = 1076, kSelect = 1206;
constexpr WORD kFindDialog = 1000, kNamePage = 1003, kDestinationType = 1016;
constexpr LPARAM kAllContacts = 1013, kResultsBook = 1006;

class FindPeers : public ViewerTest {
 protected:
  void SetUp() override {
    mfpdevice::EnterPrivateNetwork();
    ViewerTest::SetUp();
    for (const char* lib : {"abmanager", "ldapquery"}) mfptest::InstallLibrary(lib, u"C:\\Windows\\System32");
    mfpldap::DirectoryOptions o;
    o.dir = Host("peers/slapd");
    o.ldaps = false;
    o.people_ldif = mfpldap::PersonLdif("Anna Berg", {{"givenName", "Anna"},
                                                      {"sn", "Berg"},
                                                      {"mail", "anna@example.test"},
                                                      {"facsimileTelephoneNumber", "+1 555 0101"}}) +
                    "\n" +
                    mfpldap::PersonLdif("Carl Berg",
                                        {{"givenName", "Carl"}, {"sn", "Berg"}, {"facsimileTelephoneNumber", "+1 555 0102"}}) +
                    "\n" +
                    mfpldap::PersonLdif("Dora Cole", {{"givenName", "Dora"},
                                                      {"sn", "Cole"},
                                                      {"mail", "dora@example.test"},
                                                      {"facsimileTelephoneNumber", "+1 555 0103"}});
    directory_ = std::make_unique<mfpldap::Directory>(o);
    abmanager::LdapServer s;
    s.name = "127.0.0.1";
    s.base = mfpldap::kBase;
    s.charset = "UTF-8";
    ASSERT_TRUE(abmanager::WriteServer(1, s));
    ASSERT_TRUE(abmanager::WriteServerCount(1));
  }
  void TearDown() override {
    directory_.reset();
    ViewerTest::TearDown();
  }
  // In the find dialog: the server (after the four books) searched for `name`, waiting while
  // the worker runs; the hits' display names, top first.
  std::vector<std::u16string> Search(ui::DialogDriver& d, const std::u16string& name) {
    EXPECT_EQ(u"127.0.0.1", d.Items(kSources).at(4));
    d.Choose(kSources, 4);
    ui::DialogDriver(ui::FindDialog(kNamePage)).SetText(1084, name);
    d.Click(kFind);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((!d.Enabled(kFind) || !d.Enabled(kClose)) && std::chrono::steady_clock::now() < until) {
      ui::Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::vector<std::u16string> names;
    for (const auto& row : d.Rows(kHits)) names.push_back(row.size() > 1 ? row[1] : u"");
    return names;
  }
  // The private book's first row (Ann Berg) chosen as a fax destination.
  static void ChooseAnnsFax(ui::DialogDriver& d) {
    ASSERT_TRUE(SelectNode(d.Control(kTree), kAllContacts));
    ui::Choose(d.Control(kList), 0);
    Command(d, kSelectFax);
  }
  static LPARAM CaretData(HWND tree) {
    TVITEMW it{};
    it.mask = TVIF_HANDLE | TVIF_PARAM;
    it.hItem = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
    SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
    return it.lParam;
  }
  std::string Result() const {
    std::ifstream in(Host("drive_c/Users/tester/Fax/FaxData"), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::unique_ptr<mfpldap::Directory> directory_;
};

// Add to book (result 1): the viewer shows the directory-results book with the stored hits.
TEST_F(FindPeers, StoredHitsAreShownInTheDirectoryResultsBook) {
  std::vector<std::u16string> hits;
  LPARAM caret = 0;
  std::vector<std::vector<std::u16string>> rows;
  session_.ExpectDialog(kFindDialog, [&](ui::DialogDriver& f) {
    hits = Search(f, u"Berg");
    ASSERT_EQ(2u, hits.size()) << directory_->Log();
    f.Choose(kHits, 0);
    f.Choose(kHits, 1, MK_CONTROL);
    f.Click(kAddToBook);
    f.Click(kClose);
  });
  ExpectWindow([&](ui::DialogDriver& d) {
    Command(d, kFindCommand);
    caret = CaretData(d.Control(kTree));
    rows = d.Rows(kList);
    ui::SavePicture(d.hwnd(), mfptest::PictureDir("abviewer") / "main_window_directory_results.png");
  });
  EXPECT_EQ(1, plain_("", 0, ""));
  EXPECT_EQ((std::vector<std::u16string>{u"Anna Berg", u"Carl Berg"}), hits);
  EXPECT_EQ(kResultsBook, caret);
  EXPECT_EQ((std::vector<std::vector<std::u16string>>{{u"Anna Berg", u"+1 555 0101", u"anna@example.test"},
                                                      {u"Carl Berg", u"+1 555 0102", u""}}),
            rows);
  EXPECT_EQ(2, BookCount("LdapConDB"));
  EXPECT_TRUE(session_.MessageBoxes().empty());
}

// Select (result 2): the dialog writes after the viewer's own entry and raises the counts it
// was handed; the viewer takes them back and opens the Destinations dialog with both. Back in
// the viewer the hit's row shows its choice, and with the maximum of two reached its fax is
// refused; the Destinations dialog's OK then writes one e-mail and one fax destination.
TEST_F(FindPeers, SelectedHitsJoinTheChosenDestinationsWithTheCountsHandedBack) {
  ASSERT_TRUE(AddContacts("ZKConDB", {Contact("Ann", "Berg", "5550000", "")}));
  IniSections chosen;
  std::vector<std::vector<std::u16string>> destinations;
  std::vector<int> images, images_after_refusal;
  std::size_t destinations_again = 0;
  session_.ExpectDialog(kFindDialog, [&](ui::DialogDriver& f) {
    ASSERT_EQ(1u, Search(f, u"Cole").size()) << directory_->Log();
    f.Choose(kHits, 0);
    session_.ExpectDialog(kDestinationType, [](ui::DialogDriver& t) {
      EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(t.hwnd(), 1210)) << "e-mail, as \"DestinationSelection\" 1 says";
      t.Ok();
    });
    f.Click(kSelect);  // closes the dialog
  });
  session_.ExpectDialog(kDestinations, [&](ui::DialogDriver& dd) {
    chosen = ReadIni(u"C:\\Users\\tester\\TempSel.dat");
    destinations = dd.Rows(kDestList);
    dd.Cancel();
  });
  session_.ExpectDialog(kDestinations, [&](ui::DialogDriver& dd) {
    destinations_again = dd.Rows(kDestList).size();
    dd.Ok();
  });
  ExpectWindow([&](ui::DialogDriver& d) {
    ChooseAnnsFax(d);
    Command(d, kFindCommand);
    ASSERT_TRUE(SelectNode(d.Control(kTree), kResultsBook));
    images = RowImages(d.Control(kList));
    session_.ExpectMessageBox(u"Too many destinations are chosen.\nRemove 1 destinations first.", IDOK);
    ui::Choose(d.Control(kList), 0);
    Command(d, kSelectFax);
    images_after_refusal = RowImages(d.Control(kList));
    Command(d, kSelection);
  });
  EXPECT_EQ(1, new_("Office", 2, kResultPath, 1, 1));
  EXPECT_EQ((IniSections{{"Entry0", ContactEntry(1, "Private Address Book", 2, "", 0, "ZKConDB")},
                         {"Entry1", ContactEntry(1, "Directory Results", 6, "", 0, "LdapConDB")}}),
            chosen);
  ASSERT_EQ(2u, destinations.size());
  EXPECT_EQ((std::vector<std::u16string>{u"Dora Cole", u"", u"", u"+1 555 0103", u"dora@example.test"}), destinations[0]);
  EXPECT_EQ(u"Ann Berg", destinations[1][0]);
  EXPECT_EQ(std::vector<int>{6}, images) << "e-mail chosen, the fax not";
  EXPECT_EQ(std::vector<int>{6}, images_after_refusal);
  EXPECT_EQ(2u, destinations_again);
  const std::string bytes = Result();
  ASSERT_EQ(kCountsSize + kMailRecord + kFaxRecord, bytes.size());
  EXPECT_EQ(1u, U32At(bytes, 0)) << "e-mail";
  EXPECT_EQ(1u, U32At(bytes, 4)) << "fax";
  EXPECT_EQ(u"dora@example.test", TextAt(bytes, kCountsSize + kAddressAt));
  EXPECT_EQ(u"5550000", TextAt(bytes, kCountsSize + kMailRecord + kAddressAt));
  EXPECT_EQ(0u, session_.PendingExpectations());
}

// The maximum and the fax already chosen reach the dialog: a second destination is refused
// with the excess and nothing is written. Select had set the result to 2, so the viewer still
// opens the Destinations dialog, with the one destination chosen before.
TEST_F(FindPeers, TheViewersMaximumAndCountsBoundTheDialogsSelect) {
  ASSERT_TRUE(AddContacts("ZKConDB", {Contact("Ann", "Berg", "5550000", "")}));
  IniSections chosen;
  std::size_t destinations = 0;
  session_.ExpectDialog(kFindDialog, [&](ui::DialogDriver& f) {
    ASSERT_EQ(1u, Search(f, u"Cole").size()) << directory_->Log();
    f.Choose(kHits, 0);
    session_.ExpectDialog(kDestinationType, [](ui::DialogDriver& t) { t.Ok(); });
    session_.ExpectMessageBox(u"Too many destinations are chosen.\nRemove 1 destinations first.", IDOK);
    f.Click(kSelect);
    EXPECT_TRUE(IsWindow(f.hwnd())) << "the dialog stays open";
    chosen = ReadIni(u"C:\\Users\\tester\\TempSel.dat");
    f.Click(kClose);
  });
  session_.ExpectDialog(kDestinations, [&](ui::DialogDriver& dd) {
    destinations = dd.Rows(kDestList).size();
    dd.Cancel();
  });
  ExpectWindow([&](ui::DialogDriver& d) {
    ChooseAnnsFax(d);
    Command(d, kFindCommand);
  });
  EXPECT_EQ(1, new_("Office", 1, kResultPath, 1, 1));
  EXPECT_EQ((IniSections{{"Entry0", ContactEntry(1, "Private Address Book", 2, "", 0, "ZKConDB")}}), chosen);
  EXPECT_EQ(1u, destinations);
  EXPECT_EQ(0u, session_.PendingExpectations());
}

}  // namespace
