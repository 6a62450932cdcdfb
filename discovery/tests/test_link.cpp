// Which link texts are opened: plain http URLs of a host name or an address, nothing else.

#include <gtest/gtest.h>

#include <vector>

#include "link.h"
#include "mfptest/root.h"
#include "plat/testing/automation.h"

namespace disc {
namespace {

TEST(Link, OnlyPlainHttpUrlsOfAHostOpen) {
  struct Case {
    const char* link;
    bool opens;
  };
  const std::vector<Case> cases = {
      {"http://192.0.2.17:8080", true},
      {"http://[fd00:77::11]:8080", true},
      {"http://[fe80::44b3:27ff:fe3c:312f%252]:8080", true},  // scope 2, its "%" encoded
      {"http://[fe80::44b3:27ff:fe3c:312f%2]:8080", false},   // a bare "%" is no URL
      {"http://[fe80::1%25]:8080", false},
      {"http://printer-3.example", true},
      {"http://Kestrin15", true},
      {"http://", false},
      {"http://Kestrin 15", false},  // a name with a blank
      {"http://\"x\"", false},       // quotes
      {"http://a\"&calc", false},
      {"http://host/path", false},
      {"http://host:0", false},
      {"http://host:65536", false},
      {"http://host:80x", false},
      {"http://-host", false},
      {"http://host..example", false},
      {"http://[fd00::1", false},
      {"http://[fd00::1]junk", false},
      {"http://[::1%x]:80", false},
      {"https://192.0.2.17", false},
      {"file:///etc/passwd", false},
      {"HTTP://host", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsSafeHttpLink(c.link), c.opens) << c.link;
}

// The web address of a device that links to itself: IPv6 in brackets, a scope's "%" encoded.
TEST(Link, DeviceAddressesMakeSafeLinks) {
  struct Case {
    const char* address;
    const char* url;
  };
  const std::vector<Case> cases = {
      {"192.0.2.17", "http://192.0.2.17:8080"},
      {"fd00:77::11", "http://[fd00:77::11]:8080"},
      {"fe80::44b3:27ff:fe3c:312f%2", "http://[fe80::44b3:27ff:fe3c:312f%252]:8080"},
      {"fe80::1%12", "http://[fe80::1%2512]:8080"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DeviceLinkUrl(c.address), c.url);
    EXPECT_TRUE(IsSafeHttpLink(DeviceLinkUrl(c.address))) << c.address;
  }
}

class LinkClick : public mfptest::TestRoot {};

// The safe form of opening a device's link: only a plain http URL reaches the shell, as one
// argument; a name with blanks or quotes beeps and runs nothing.
TEST_F(LinkClick, OpensOnlySafeLinks) {
  namespace automation = plat::automation;
  automation::ClearShellOpens();
  automation::ClearBeeps();
  EXPECT_TRUE(OpenDeviceLink(nullptr, "http://192.0.2.17:8080"));
  EXPECT_TRUE(OpenDeviceLink(nullptr, "http://[fd00:77::11]:8080"));
  EXPECT_FALSE(OpenDeviceLink(nullptr, "http://Kestrin 15"));
  EXPECT_FALSE(OpenDeviceLink(nullptr, "http://\"a\" b"));
  EXPECT_FALSE(OpenDeviceLink(nullptr, ""));  // nothing at all
  const auto opens = automation::ShellOpens();
  ASSERT_EQ(opens.size(), 2u);
  EXPECT_EQ(opens[0].verb, u"open");
  EXPECT_EQ(opens[0].file, u"http://192.0.2.17:8080");
  EXPECT_EQ(opens[0].parameters, u"");
  EXPECT_EQ(opens[1].file, u"http://[fd00:77::11]:8080");
  EXPECT_EQ(automation::Beeps(), (std::vector<UINT>{0xFFFFFFFFu, 0xFFFFFFFFu}));
}

}  // namespace
}  // namespace disc
