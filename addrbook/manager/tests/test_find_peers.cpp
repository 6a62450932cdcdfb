// The find dialog's directory search against a real slapd: the server's stored settings, the
// escaped filter, and the dialog's directory worker reading the result file back into hits and
// deleting it. The worker runs on the test thread and hands its hits to a window standing in
// for the dialog.
#include <gtest/gtest.h>
#include <mfpdevice/netlab.h>
#include <mfpldap/directory.h>
#include <mfptest/libraries.h>
#include <mfptest/root.h>

#include <filesystem>
#include <functional>
#include <optional>

#include "abmanager/frame.h"
#include "find.h"
#include "finddialog.h"
#include "ldapservers.h"
#include "plat/testing/automation.h"
#include "plat/testing/machine.h"
#include "win/libloaderapi.h"
#include "win/winuser.h"

namespace {

// What the worker sent the dialog: the hits in the order inserted, whether it sorted them, and
// whether it ended the search.
struct WorkerMessages {
  std::vector<abmanager::FindHit> hits;
  bool sorted = false, ended = false;
};
WorkerMessages* g_messages = nullptr;

LRESULT CALLBACK DialogStandIn(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  namespace f = abmanager::findui;
  switch (message) {
    case f::kInsertHit: {
      std::unique_ptr<abmanager::FindHit> hit(reinterpret_cast<abmanager::FindHit*>(wparam));
      g_messages->hits.push_back(*hit);
      return 1;
    }
    case f::kSortHits: g_messages->sorted = true; return 0;
    case f::kSearchEnded: g_messages->ended = wparam == 1; return 0;
    case f::kEnableStop: return 0;
    default: return DefWindowProcW(window, message, wparam, lparam);
  }
}

class DirectorySearch : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    mfpdevice::EnterPrivateNetwork();
    TestRoot::SetUp();
    plat::SetMachineSetting("ACP", u"1252");
    for (const char* lib : {"ldapquery", "ablang"}) mfptest::InstallLibrary(lib, u"C:\\Windows\\System32");
    mfpldap::DirectoryOptions o;
    o.dir = Host("peers/slapd");
    o.ldaps = false;
    o.people_ldif = mfpldap::PersonLdif("Anna Berg", {{"sn", "Berg"}, {"mail", "anna@example.test"}, {"o", "Acme"}}) +
                    "\n" + mfpldap::PersonLdif("a*b", {{"sn", "Star"}, {"facsimileTelephoneNumber", "+1 555 0100"}}) +
                    "\n" + mfpldap::PersonLdif("aXb", {{"sn", "Cross"}}) + "\n" +
                    mfpldap::PersonLdif("Hans M\xC3\xBCller", {{"sn", "M\xC3\xBCller"}, {"o", "K\xC3\xB6ln"}}) + "\n" +
                    // "ソフト" and "日本": the first character's second Shift_JIS byte is 0x5C.
                    mfpldap::PersonLdif("\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88 \xE6\x97\xA5\xE6\x9C\xAC",
                                        {{"sn", "\xE6\x97\xA5\xE6\x9C\xAC"}});
    directory_ = std::make_unique<mfpldap::Directory>(o);
    abmanager::LdapServer s;
    s.name = "127.0.0.1";
    s.base = mfpldap::kBase;
    s.charset = "UTF-8";
    s.matches = 50;
    ASSERT_TRUE(abmanager::WriteServer(1, s));
    ASSERT_TRUE(abmanager::WriteServerCount(1));
    WNDCLASSW wc{};
    wc.lpfnWndProc = DialogStandIn;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = u"FindDialogStandIn";
    RegisterClassW(&wc);
    dialog_ = CreateWindowExW(0, u"FindDialogStandIn", u"find", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                              wc.hInstance, nullptr);
    ASSERT_NE(nullptr, dialog_);
  }
  void TearDown() override {
    DestroyWindow(dialog_);
    directory_.reset();
    TestRoot::TearDown();
  }
  // Runs the directory worker on `filter`; its hits, in the order it handed them over. A search
  // that finds nothing says so (text 212).
  std::vector<abmanager::FindHit> Search(const std::string& filter, bool expect_nothing = false) {
    abmanager::FindState state;
    state.dialog = dialog_;
    auto* job = new abmanager::DirectoryWorkerJob{&state, {}};
    EXPECT_TRUE(abmanager::ReadSearchJob(1, "127.0.0.1", &job->job));
    job->job.filter = filter;
    if (expect_nothing) session_.ExpectMessageBox(u"Nothing was found", IDOK);
    WorkerMessages messages;
    g_messages = &messages;
    abmanager::LdapSearchThread(job);
    g_messages = nullptr;
    EXPECT_TRUE(messages.sorted) << filter;
    EXPECT_TRUE(messages.ended) << filter;
    EXPECT_EQ(0u, session_.PendingExpectations()) << filter;
    return std::move(messages.hits);
  }
  std::unique_ptr<mfpldap::Directory> directory_;
  plat::automation::Session session_{[](const std::string& why) { ADD_FAILURE() << why; }};
  HWND dialog_ = nullptr;
};

TEST_F(DirectorySearch, EscapedValuesMatchOnlyThemselves) {
  struct Case {
    std::string name;
    std::vector<std::string> found;
  } const cases[] = {
      {"a*b", {"a*b"}},          // not aXb: the asterisk is a character
      {"*)(objectClass=*", {}},  // one value: nothing has it
      {"Berg", {"Anna Berg"}},
  };
  for (const Case& c : cases) {
    auto filter = abmanager::NamePageFilter(c.name, "", "");
    ASSERT_TRUE(filter.has_value());
    auto hits = Search(*filter, c.found.empty());
    std::vector<std::string> names;
    for (const auto& h : hits) names.push_back(h.display);
    EXPECT_EQ(c.found, names) << *filter << directory_->Log();
    EXPECT_FALSE(std::filesystem::exists(Host("drive_c/Users/tester/ldap_127.0.0.1.dat")));
  }
}

TEST_F(DirectorySearch, ConditionFilterFindsByCompanyAndHitsCarryTheirFields) {
  auto hits = Search(*abmanager::ConditionFilter({{130, "Ac", abmanager::MatchKind::kBeginsWith}}));
  ASSERT_EQ(1u, hits.size()) << directory_->Log();
  EXPECT_EQ("Anna Berg", hits[0].display);
  EXPECT_EQ("Berg", hits[0].last);
  EXPECT_EQ("anna@example.test", hits[0].mail);
  EXPECT_EQ("Acme", hits[0].company);
  EXPECT_EQ(0, hits[0].contact_key);
  EXPECT_EQ("", hits[0].group);
}

// Values typed in the ANSI code page find the directory's UTF-8 values, under a single-byte and
// a double-byte code page, from the name page and from a condition line.
TEST_F(DirectorySearch, NonAsciiValuesMatchUnderTheirCodePage) {
  using abmanager::MatchKind;
  const std::string soft = "\x83\x5C\x83\x74\x83\x67", japan = "\x93\xFA\x96\x7B";
  struct Case {
    const char16_t* acp;
    std::function<std::optional<std::string>()> filter;  // built under the code page
    std::string found;
  } const cases[] = {
      {u"1252", [] { return abmanager::NamePageFilter("M\xFCller", "", ""); }, "Hans M\xFCller"},
      {u"1252",
       [] {
         return abmanager::ConditionFilter({{130, "K\xF6ln", MatchKind::kIs}});
       },
       "Hans M\xFCller"},
      {u"932", [&] { return abmanager::NamePageFilter(soft, "", ""); }, soft + " " + japan},
      {u"932",
       [&] {
         return abmanager::ConditionFilter({{140, japan, MatchKind::kIs}});
       },
       soft + " " + japan},
  };
  for (const Case& c : cases) {
    plat::SetMachineSetting("ACP", c.acp);
    const std::optional<std::string> filter = c.filter();
    ASSERT_TRUE(filter.has_value());
    auto hits = Search(*filter);
    ASSERT_EQ(1u, hits.size()) << *filter << directory_->Log();
    EXPECT_EQ(c.found, hits[0].display) << *filter;
  }
}

}  // namespace
