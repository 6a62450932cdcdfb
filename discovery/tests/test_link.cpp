// Which link texts are opened: plain http URLs of a host name or an address, nothing else.

#include <gtest/gtest.h>

#include <vector>

#include "link.h"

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
      {"http://[fe80::44b3:27ff:fe3c:312f%2]:8080", true},
      {"http://printer-3.example", true},
      {"http://Kestrin15", true},
      {"http://", false},
      {"http://Kestrin 15", false},               // a name with a blank
      {"http://\"x\"", false},                    // quotes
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

}  // namespace
}  // namespace disc
