// Image-file requests and an IPv6 device.
#include "box_fixture.h"

#include <win/handleapi.h>
#include <win/synchapi.h>

using namespace boxtest;

namespace {

// Fetches image files from the simulated device with HttpGetFile, and opens a session with a
// device that listens on the IPv6 loopback. File contents are planted in the profile before the
// device starts; the tests then compare the returned block, the byte count and the error code with
// the path and query the device recorded.
class Files : public BoxTest {
 protected:
  void OpenWithFiles() {
    std::string big(300000, 'j');
    std::string profile = SampleProfile();
    // The 10 characters replaced are exactly the text searched for, and the new text ends with
    // them again, so the profile stays valid JSON with a "files" member added in front of the
    // first page list.
    profile.replace(profile.find(R"("pages": [)"), 10,
                    R"("files": {"/pages/42-1.jpg": ")" + big + R"(", "/pages/empty.jpg": ""}, "pages": [)");
    StartDevice(profile);
    ASSERT_EQ(Open(), 0u);
    ClearFailureLog();
  }
  void TearDown() override {
    if (c_.sessionId) kvBoxCloseConnection(&c_);
    BoxTest::TearDown();
  }
};

TEST_F(Files, ImageFourTimesTheExpectedSizeIsReceivedWholeWithProgress) {
  OpenWithFiles();
  HANDLE progress = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  DWORD percentage = 0, received = 0;
  // The expected size is 75000 but 300000 bytes arrive. The size is only a hint for progress: the
  // block grows to the real length, and the percentage ends at the upper limit of 60 instead of
  // running past it.
  HGLOBAL h = boxaccess::HttpGetFile(c_.connection, "/pages/42-1.jpg", 75000, nullptr, progress, &percentage, 10, 60,
                                     &received, c_.sslFlag);
  ASSERT_NE(h, nullptr) << GetLastError();
  EXPECT_EQ(GlobalSize(h), 300000u);
  EXPECT_EQ(received, 300000u);
  EXPECT_EQ(percentage, 60u);
  const char* data = static_cast<const char*>(GlobalLock(h));
  EXPECT_EQ(std::string(data, 300000), std::string(300000, 'j'));
  GlobalFree(h);
  CloseHandle(progress);
  EXPECT_EQ(Last().path, "/pages/42-1.jpg");
  EXPECT_EQ(Last().query, "");
}

TEST_F(Files, AbortEmptyMissingAndDevicePathsWithQueryText) {
  OpenWithFiles();
  // Manual reset and already signalled, so the abort is pending before the call starts and no byte
  // is counted as received.
  HANDLE abort = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  DWORD received = 0;
  EXPECT_EQ(boxaccess::HttpGetFile(c_.connection, "/pages/42-1.jpg", 0, abort, nullptr, nullptr, 0, 100, &received,
                                   c_.sslFlag),
            nullptr);
  EXPECT_EQ(GetLastError(), 995u);
  EXPECT_EQ(received, 0u);
  CloseHandle(abort);
  EXPECT_EQ(boxaccess::HttpGetFile(c_.connection, "/pages/empty.jpg", 0, nullptr, nullptr, nullptr, 0, 100, &received,
                                   c_.sslFlag),
            nullptr);
  EXPECT_EQ(GetLastError(), 13u);  // Content-Length 0
  EXPECT_EQ(boxaccess::HttpGetFile(c_.connection, "/pages/none.jpg", 0, nullptr, nullptr, nullptr, 0, 100, &received,
                                   c_.sslFlag),
            nullptr);
  EXPECT_EQ(GetLastError(), 2u);
  EXPECT_NE(FailureLog().find("\n==> _kvHttpGetFile Failed With ERROR - 2 : "), std::string::npos);
  // A device path cannot add query parameters to the request.
  boxaccess::HttpGetFile(c_.connection, "/pages/none.jpg?SID=1&x=y", 0, nullptr, nullptr, nullptr, 0, 100, &received,
                         c_.sslFlag);
  // The question mark is sent as %3F and so stays part of the path; the equals sign and ampersand
  // go as they are.
  EXPECT_EQ(Last().path, "/pages/none.jpg%3FSID=1&x=y");
  EXPECT_EQ(Last().query, "");
  EXPECT_EQ(boxaccess::HttpGetFile(c_.connection, std::string(300, 'p').c_str(), 0, nullptr, nullptr, nullptr, 0, 100,
                                   &received, c_.sslFlag),
            nullptr);
  // A path of 300 characters, here also without a leading slash, ends with 161.
  EXPECT_EQ(GetLastError(), 161u);
}

TEST_F(Files, DevicePathsAreAskedAsTheDeviceWroteThemWithBlanksEncoded) {
  std::string profile = SampleProfile();
  profile.replace(profile.find(R"("pages": [)"), 10, R"("files": {"/Data/a%20b%20c.jpg": "jpeg"}, "pages": [)");
  StartDevice(profile);
  ASSERT_EQ(Open(), 0u);
  DWORD received = 0;
  // The path mixes an encoded blank with a plain one. Both must reach the device as %20, so the
  // existing %20 must not be encoded again to %2520.
  HGLOBAL h = boxaccess::HttpGetFile(c_.connection, "/Data/a%20b c.jpg", 0, nullptr, nullptr, nullptr, 0, 100,
                                     &received, c_.sslFlag);
  EXPECT_EQ(Last().path, "/Data/a%20b%20c.jpg");
  ASSERT_NE(h, nullptr) << GetLastError();
  EXPECT_EQ(received, 4u);
  GlobalFree(h);
}

// Needs no TearDown of its own, since the test closes the session as one of its checks.
class Ipv6 : public BoxTest {};

TEST_F(Ipv6, DeviceOnIpv6LoopbackIsReachedThroughSnmpAndHttp) {
  boxservice::Options o;
  o.dir = Host("peers/box6");
  o.profile_json = SampleProfile();
  // Port 0 lets the system pick a free port, which the SNMP agent then publishes.
  o.http = {"[::1]:0"};
  service_ = std::make_unique<boxservice::Service>(o);
  mfpdevice::Profile profile;
  profile.Set(kHttpPortOid, "integer", std::to_string(service_->http_ports()[0]));
  profile.Set(kHttpsStateOid, "integer", "0");
  mfpdevice::AgentOptions a;
  a.listen = {"udp6:[::1]:161"};
  a.dir = Host("peers/agent6");
  agent_ = std::make_unique<mfpdevice::Agent>(profile, a);
  std::memset(&c_, 0, sizeof c_);
  std::strcpy(c_.host, "::1");
  // A wrong port on purpose: opening must replace it with the one read over SNMP.
  c_.currentPort = 8080;
  ASSERT_EQ(kvBoxOpenConnection(&c_), 0u);
  EXPECT_EQ(c_.currentPort, static_cast<std::uint32_t>(service_->http_ports()[0]));
  EXPECT_EQ(kvBoxCloseConnection(&c_), 0u);
  auto r = Requests();
  // Only the connect and the close reach the device, so the second request is the close.
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[1].query, "SID=00004711");
  bool traced = false;
  for (const auto& line : boxaccess::DebugLines())
    traced |= line == "http://[::1]:" + std::to_string(c_.httpPort) + "/StashfoldBox/boxnwConnect\n";
  EXPECT_TRUE(traced);
}

}  // namespace
