// The loaded library's export GetLDAPData against a real slapd on the private loopback, with
// each of its texts (server, user, password, base, filter, character set) at the edges: 0 to
// 65,536 bytes, double-byte text of code page 932 cut at every position, line breaks and
// separators. Each call answers a count or one of the export's errors and leaves no temporary
// of the result file behind.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "mfpdevice/netlab.h"
#include "mfpldap/directory.h"
#include "mfptest/edge_texts.h"
#include "mfptest/libraries.h"
#include "mfptest/root.h"
#include "mfptest/sweep.h"
#include "plat/testing/automation.h"
#include "plat/testing/machine.h"

namespace ui = plat::automation;

namespace {

using GetLdapDataFn = std::int32_t (*)(const char*, const char*, const char*, const char*, const char*, std::int32_t,
                                       std::uint8_t, std::int32_t, std::int32_t, std::uint8_t, const char*);

struct Args {
  std::string server = "127.0.0.1", user, password, base = mfpldap::kBase, filter = "(cn=*)", charset = "UTF-8";
};

class EdgeTextsPeers : public mfptest::TestRoot {
 protected:
  static void SetUpTestSuite() {
    mfpdevice::EnterPrivateNetwork();  // before any thread exists
    dir_ = std::filesystem::temp_directory_path() / ("ldapquery-edge-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir_);
    mfpldap::DirectoryOptions o;
    o.dir = dir_;
    o.people_ldif = mfpldap::PersonLdif("Ann Golden", {{"sn", "Golden"}, {"mail", "ann@example.test"}});
    o.ldaps = false;
    directory_ = new mfpldap::Directory(o);
  }
  static void TearDownTestSuite() {
    delete directory_;
    directory_ = nullptr;
    std::filesystem::remove_all(dir_);
  }
  void SetUp() override {
    TestRoot::SetUp();
    plat::SetMachineSetting("ACP", u"932");
    std::filesystem::create_directories(Host("drive_c/Users/tester/abviewer"));
    mfptest::InstallLibrary("ablang", u"C:\\Windows\\System32");
    lib_ = std::make_unique<mfptest::LoadedLibrary>("ldapquery");
  }
  void TearDown() override {
    lib_.reset();
    TestRoot::TearDown();
  }
  static std::filesystem::path dir_;
  static mfpldap::Directory* directory_;
  std::unique_ptr<mfptest::LoadedLibrary> lib_;
};
std::filesystem::path EdgeTextsPeers::dir_;
mfpldap::Directory* EdgeTextsPeers::directory_ = nullptr;

TEST_F(EdgeTextsPeers, EveryTextOfTheQueryAtItsEdges) {
  auto get = lib_->Fn<GetLdapDataFn>("GetLDAPData");
  ASSERT_NE(nullptr, get);
  const std::function<void(Args&, const std::string&)> fields[] = {
      [](Args& a, const std::string& t) { a.server = t; },
      [](Args& a, const std::string& t) { a.user = t, a.password = t; },
      [](Args& a, const std::string& t) { a.user = mfpldap::kReaderDn, a.password = t; },
      [](Args& a, const std::string& t) { a.base = t; },
      [](Args& a, const std::string& t) { a.filter = t; },
      [](Args& a, const std::string& t) { a.filter = "(cn=" + t + ")"; },
      [](Args& a, const std::string& t) { a.charset = t; },
  };
  const char* names[] = {"server", "user", "password", "base", "filter", "filter value", "charset"};
  ui::Session s([](const std::string&) {});
  // A whole query first: the directory answers.
  Args whole;
  EXPECT_EQ(1, get(whole.server.c_str(), "", "", whole.base.c_str(), "(cn=Ann Golden)", 389, 0, 1, 100, 0, "UTF-8"));
  for (const auto& text : mfptest::EdgeTexts()) {
    for (std::size_t f = 0; f < std::size(fields); ++f) {
      // An empty filter: the directory answers a protocol error, and the directory client
      // library keeps the messages it read then (a leak in that library, not in the query).
      if (f == 4 && text.bytes.empty()) continue;
      SCOPED_TRACE(std::string(names[f]) + " " + text.label);
      Args a;
      fields[f](a, text.bytes);
      const std::int32_t r = get(a.server.c_str(), a.user.c_str(), a.password.c_str(), a.base.c_str(), a.filter.c_str(),
                                 389, 0, 1, 100, 0, a.charset.c_str());
      EXPECT_TRUE(r >= 0 || (r >= -406 && r <= -401)) << r;
      EXPECT_TRUE(mfptest::StrayTemporaries(Host("drive_c/Users/tester")).empty());
    }
  }
}

}  // namespace
