// The link-local scope the FTP fetch appends: the first IPv4 adapter's IPv6 scope, through the
// built-in IP helper, in a private network the test makes.
#include <gtest/gtest.h>
#include <mfpdevice/netlab.h>
#include <mfptest/root.h>

#include <string>

#include "abmanager/fetch.h"

namespace {

class LinkLocalScope : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    TestRoot::SetUp();
    mfpdevice::EnterPrivateNetwork();
  }
  // A bridge of the test's network with the addresses given, up; its interface index.
  static int AddBridge(const std::string& name, const std::vector<std::string>& cidrs) {
    mfpdevice::RunOrThrow({"ip", "link", "add", name, "type", "bridge"});
    for (const std::string& c : cidrs) mfpdevice::RunOrThrow({"ip", "addr", "add", c, "dev", name, "nodad"});
    mfpdevice::RunOrThrow({"ip", "link", "set", name, "up"});
    std::string out;
    mfpdevice::RunProgram({"ip", "-o", "link", "show", name}, &out);
    return std::stoi(out);
  }
};

TEST_F(LinkLocalScope, WithoutAnAdapterBesideTheLoopbackItIsZero) { EXPECT_EQ(0, abmanager::GetLinkLocalScopeId()); }

TEST_F(LinkLocalScope, IsTheFirstIPv4AdaptersInterface) {
  const int v6_only = AddBridge("bra", {"fe80::7/64"});
  const int first = AddBridge("brb", {"192.0.2.60/24", "fe80::6/64"});
  AddBridge("brc", {"198.51.100.60/24", "fe80::8/64"});
  ASSERT_NE(v6_only, first);
  EXPECT_EQ(first, abmanager::GetLinkLocalScopeId());
}

}  // namespace
