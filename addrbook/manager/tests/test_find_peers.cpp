// The find dialog's directory search against a real slapd: the server's stored settings, the
// escaped filter, the result file read back into hits and deleted.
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
#include "ldapservers.h"
#include "plat/testing/machine.h"

namespace {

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
  }
  void TearDown() override {
    directory_.reset();
    TestRoot::TearDown();
  }
  std::vector<abmanager::FindHit> Search(const std::string& filter, std::int32_t* result) {
    abmanager::Language language;
    abmanager::LdapSearchJob job;
    EXPECT_TRUE(abmanager::ReadSearchJob(1, "127.0.0.1", &job));
    job.filter = filter;
    std::vector<abmanager::FindHit> hits;
    *result = abmanager::RunDirectorySearch(language, job, &hits);
    return hits;
  }
  std::unique_ptr<mfpldap::Directory> directory_;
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
    std::int32_t result = -1;
    auto hits = Search(*filter, &result);
    std::vector<std::string> names;
    for (const auto& h : hits) names.push_back(h.display);
    EXPECT_EQ(static_cast<std::int32_t>(c.found.size()), result) << *filter << directory_->Log();
    EXPECT_EQ(c.found, names) << *filter;
    EXPECT_FALSE(std::filesystem::exists(Host("drive_c/Users/tester/ldap_127.0.0.1.dat")));
  }
}

TEST_F(DirectorySearch, ConditionFilterFindsByCompanyAndHitsCarryTheirFields) {
  std::int32_t result = -1;
  auto hits = Search(*abmanager::ConditionFilter({{130, "Ac", abmanager::MatchKind::kBeginsWith}}), &result);
  ASSERT_EQ(1, result) << directory_->Log();
  ASSERT_EQ(1u, hits.size());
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
      {u"1252", [] { return abmanager::ConditionFilter({{130, "K\xF6ln", MatchKind::kIs}}); }, "Hans M\xFCller"},
      {u"932", [&] { return abmanager::NamePageFilter(soft, "", ""); }, soft + " " + japan},
      {u"932", [&] { return abmanager::ConditionFilter({{140, japan, MatchKind::kIs}}); }, soft + " " + japan},
  };
  for (const Case& c : cases) {
    plat::SetMachineSetting("ACP", c.acp);
    const std::optional<std::string> filter = c.filter();
    ASSERT_TRUE(filter.has_value());
    std::int32_t result = -1;
    auto hits = Search(*filter, &result);
    ASSERT_EQ(1, result) << *filter << directory_->Log();
    ASSERT_EQ(1u, hits.size());
    EXPECT_EQ(c.found, hits[0].display) << *filter;
  }
}

}  // namespace
