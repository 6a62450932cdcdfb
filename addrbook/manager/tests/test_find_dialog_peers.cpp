// The find dialog against a real slapd: a thousand hits through the directory worker, Stop
// while the hits are read, nothing found, and Add to book and Select of directory hits.
#include <mfpdevice/netlab.h>
#include <mfpldap/directory.h>
#include <mfptest/asan.h>

#include <cstdio>

#include "find_fixture.h"
#include "ldapservers.h"
#include "win/handleapi.h"
#include "win/inifile.h"
#include "win/synchapi.h"

namespace {

using namespace findtest;
using abmanager::FindContactRequest;

// A thousand entries; under the address sanitizer a hundred, whose INI reads are many times
// slower there.
#if MFPTEST_ASAN
constexpr int kPeople = 100;
#else
// Names carry four digits, so the largest count that keeps text order equal to number order is
// 9999.
constexpr int kPeople = 1000;
#endif

// Starts a slapd holding the generated people and registers it as server 1, so the dialog lists it
// after its books. The tests then drive the dialog and check the rows, the worker's result file
// and the contact book on disk.
class FindDirectory : public FindDialogTest {
 protected:
  // The network is made private before the directory starts, and the base SetUp runs before the
  // first use of Host and WriteServer.
  void SetUp() override {
    mfpdevice::EnterPrivateNetwork();
    FindDialogTest::SetUp();
    mfpldap::DirectoryOptions o;
    o.dir = Host("peers/slapd");
    o.ldaps = false;
    for (int i = 1; i <= kPeople; ++i) {
      char cn[32], fax[32];
      std::snprintf(cn, sizeof cn, "Person %04d", i);
      std::snprintf(fax, sizeof fax, "+1 555 %04d", i);
      o.people_ldif += mfpldap::PersonLdif(cn, {{"givenName", "Person"},
                                                {"sn", cn + 7},
                                                {"mail", std::string(cn + 7) + "@example.test"},
                                                {"facsimileTelephoneNumber", fax}}) +
                       "\n";
    }
    // Has neither fax nor mail, for the test that adds it to a book. Its name lacks "Person", so
    // it stays out of the counted searches.
    o.people_ldif += mfpldap::PersonLdif("Unreachable", {{"sn", "X"}});
    directory_ = std::make_unique<mfpldap::Directory>(o);
    abmanager::LdapServer s;
    s.name = "127.0.0.1";
    s.base = mfpldap::kBase;
    s.charset = "UTF-8";
    // Keep this at no less than kPeople, as the thousand-hit test expects every person back.
    s.matches = 1000;
    ASSERT_TRUE(abmanager::WriteServer(1, s));
    ASSERT_TRUE(abmanager::WriteServerCount(1));
  }
  // The directory goes first because its files lie under the root that the base class looks after.
  void TearDown() override {
    directory_.reset();
    FindDialogTest::TearDown();
  }
  bool ResultFileExists() { return std::filesystem::exists(Host("drive_c/Users/tester/ldap_127.0.0.1.dat")); }
  // Searches the server (the fifth source: four books, no import book) for a name.
  static void SearchServer(ui::DialogDriver& d, const std::u16string& name) {
    // The index counts from zero, and at() throws if the list is shorter than five.
    EXPECT_EQ(u"127.0.0.1", d.Items(kSources).at(4));
    d.Choose(kSources, 4);
    NamePage().SetText(1084, name);
    FindAndWait(d);
  }
  // Counts through the database library's own exports, independently of what the dialog shows. A
  // failed open gives -1, so it can't pass for an empty book.
  int StoredContacts(const char* book) {
    HMODULE db = LoadLibraryW(u"contactdb.dll");
    auto open = reinterpret_cast<std::int32_t (*)(const char*, char)>(GetProcAddress(db, "Open"));
    auto count = reinterpret_cast<std::int32_t (*)()>(GetProcAddress(db, "GetContactCount"));
    auto close = reinterpret_cast<void (*)()>(GetProcAddress(db, "Close"));
    int n = open(book, 'r') == 1 ? count() : -1;
    close();
    FreeLibrary(db);
    return n;
  }
  std::unique_ptr<mfpldap::Directory> directory_;
};

TEST_F(FindDirectory, AThousandHitsAreListedSortedAndTheResultFileGoes) {
  FindContactRequest request{};
  // The dialog results asserted in these tests are 0 when nothing was taken, 1 after an addition
  // to the book and 2 after Select.
  EXPECT_EQ(0, Run(&request, [this](ui::DialogDriver& d) {
              SearchServer(d, u"Person");
              const auto names = Names(d);
              // A failed ASSERT leaves only this lambda, not the test. It has to precede front()
              // and back(), which are undefined on an empty vector.
              ASSERT_EQ(static_cast<std::size_t>(kPeople), names.size()) << directory_->Log();
              EXPECT_EQ(u"Person 0001", names.front());
              EXPECT_EQ(kPeople == 1000 ? u"Person 1000" : u"Person 0100", names.back());
              EXPECT_EQ(u"+1 555 0001", d.ItemText(kHits, 0, 2));
              EXPECT_EQ(u"0001@example.test", d.ItemText(kHits, 0, 3));
              EXPECT_EQ(u"", d.ItemText(kHits, 0, 0));  // no group
              EXPECT_FALSE(ResultFileExists());
              EXPECT_FALSE(d.Enabled(kStop));
              EXPECT_TRUE(d.Enabled(kClose));
            }));
}

// Sets the stop event while the dialog takes in the third hit, as a person pressing Stop then.
WNDPROC g_dialog_proc = nullptr;
int g_inserted = 0;
// Forwards each message before counting, so the third hit is already in the list when the event is
// set.
LRESULT CALLBACK StopAtThird(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  const LRESULT r = CallWindowProcW(g_dialog_proc, w, m, wp, lp);
  if (m == WM_APP + 20 && ++g_inserted == 3) {
    // OpenEventW finds only an event that already exists, so this works just while the search
    // holds one under that name. Closing the handle here leaves the event to its other holders.
    HANDLE stop = OpenEventW(EVENT_ALL_ACCESS, FALSE, u"LDAPFindStopEvent");
    SetEvent(stop);
    CloseHandle(stop);
  }
  return r;
}

TEST_F(FindDirectory, StopWhileTheHitsAreReadKeepsTheRowsSoFarAndSaysNothing) {
  FindContactRequest request{};
  Run(&request, [this](ui::DialogDriver& d) {
    // The counter is global and would otherwise carry over from an earlier run in the same
    // process.
    g_inserted = 0;
    g_dialog_proc =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrW(d.hwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&StopAtThird)));
    SearchServer(d, u"Person");
    // Puts the dialog's own procedure back before the driver goes on, so that later messages
    // bypass the counter.
    SetWindowLongPtrW(d.hwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_dialog_proc));
    // Exactly three rows means the worker saw the event before it handed over a fourth hit.
    EXPECT_EQ(3u, d.Rows(kHits).size());
    EXPECT_FALSE(ResultFileExists());
    EXPECT_TRUE(d.Enabled(kFind));
  });
  // A stopped search must not be reported as one that found nothing.
  EXPECT_TRUE(session_.MessageBoxes().empty());
}

TEST_F(FindDirectory, NothingFoundIsSaidAndTheResultFileGoes) {
  // Registered before Run, because the box appears while the search is still being driven.
  session_.ExpectMessageBox(u"Nothing was found", IDOK);
  FindContactRequest request{};
  Run(&request, [this](ui::DialogDriver& d) {
    // The filter characters in this name are searched for as plain text, and no entry's name
    // contains them.
    SearchServer(d, u"*)(objectClass=*");
    EXPECT_TRUE(d.Rows(kHits).empty());
    EXPECT_FALSE(ResultFileExists());
  });
}

TEST_F(FindDirectory, AddToBookStoresNamedHitsAndSelectHandsThemOver) {
  FindContactRequest request{};
  EXPECT_EQ(1, Run(&request, [](ui::DialogDriver& d) {
              // Matches by the shared prefix: "Person 0010" contains "Person 001" but not "Person
              // 000". The count is nine for either size of kPeople.
              SearchServer(d, u"Person 000");  // 0001 .. 0009
              ASSERT_EQ(9u, d.Rows(kHits).size());
              d.Choose(kHits, 0);
              // The control key adds the second row to the selection instead of replacing the
              // first.
              d.Choose(kHits, 1, MK_CONTROL);
              EXPECT_TRUE(d.Enabled(kAddToBook));
              d.Click(kAddToBook);
              EXPECT_FALSE(d.Enabled(kAddToBook));
            }));
  EXPECT_EQ(2, StoredContacts("LdapConDB"));

  // A hit without fax and e-mail is skipped; Select stores the others first.
  session_.ExpectDialog(1016, [](ui::DialogDriver& t) { t.Ok(); });  // e-mail
  request = FindContactRequest{0, 1, 1, 10, 0, 0, 0};
  EXPECT_EQ(2, Run(
                   &request,
                   [this](ui::DialogDriver& d) {
                     SearchServer(d, u"Unreachable");
                     d.Choose(kHits, 0);
                     d.Click(kAddToBook);
                     // Still the two contacts of the first run, so the hit without addresses added
                     // nothing.
                     EXPECT_EQ(2, StoredContacts("LdapConDB"));
                     SearchServer(d, u"Person 0003");
                     d.Choose(kHits, 0);
                     d.Click(kSelect);
                   },
                   true));
  // The two from the first run plus Person 0003, which Select stored before handing it over.
  EXPECT_EQ(3, StoredContacts("LdapConDB"));
  // Reads one key of the first entry in the selection file. A missing key gives an empty string,
  // which fails the comparisons below.
  auto selection = [](const char16_t* key) {
    char16_t value[64] = {};
    GetPrivateProfileStringW(u"Entry0", key, u"", value, 64, u"C:\\Users\\tester\\TempSel.dat");
    return std::u16string(value);
  };
  EXPECT_EQ(u"Directory Results", selection(u"Address Book: "));
  EXPECT_EQ(u"LdapConDB", selection(u"DB File: "));
  EXPECT_EQ(u"3", selection(u"Contact ID: "));
  EXPECT_EQ(u"6", selection(u"Image: "));
  EXPECT_EQ(1, request.nEntryCount);
  EXPECT_EQ(1, request.nMailCount);
}

// A server that cannot be reached is said to be so (text 146), not to have refused the logon.
TEST_F(FindDirectory, AnUnreachableServerIsSaidToBeUnreachable) {
  abmanager::LdapServer s;
  s.name = "127.0.0.2";
  s.port = "3999";  // nothing listens there
  s.base = mfpldap::kBase;
  s.charset = "UTF-8";
  ASSERT_TRUE(abmanager::WriteServer(2, s));
  // Server 1 stays registered, so the new server becomes the sixth source, at index 5.
  // SearchServer is tied to index 4, hence the steps written out below.
  ASSERT_TRUE(abmanager::WriteServerCount(2));
  session_.ExpectMessageBox(u"The directory server could not be reached.", IDOK);
  FindContactRequest request{};
  Run(&request, [](ui::DialogDriver& d) {
    EXPECT_EQ(u"127.0.0.2", d.Items(kSources).at(5));
    d.Choose(kSources, 5);
    NamePage().SetText(1084, u"Person");
    FindAndWait(d);
    EXPECT_TRUE(d.Rows(kHits).empty());
  });
  // Zero pending shows that the expected box really appeared.
  EXPECT_EQ(0u, session_.PendingExpectations());
}

}  // namespace
