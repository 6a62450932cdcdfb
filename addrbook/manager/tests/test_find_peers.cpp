// The find dialog's directory search against a real slapd: the server's stored settings, the
// escaped filter, the result file read back into hits and deleted.
#include <gtest/gtest.h>
#include <mfpdevice/netlab.h>
#include <mfpldap/directory.h>
#include <mfptest/libraries.h>
#include <mfptest/root.h>

#include <filesystem>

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
                    "\n" + mfpldap::PersonLdif("aXb", {{"sn", "Cross"}});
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

}  // namespace
