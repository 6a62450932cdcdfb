// UuidCreate gives distinct version-4 identifiers; UuidToStringW writes the platform's text.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "plat/unicode.h"
#include "win/rpcdce.h"

namespace {

TEST(UuidTest, IdentifiersAreRandomVersionFourAndWrittenAsText) {
  // A repeated identifier would leave the set with fewer than 64 entries.
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    UUID u{};
    ASSERT_EQ(RPC_S_OK, UuidCreate(&u));
    // The version is the top four bits: 0x4DEF & 0xF000 gives 0x4000.
    EXPECT_EQ(0x4000, u.Data3 & 0xF000) << "version 4";
    // The top two bits must be 10, so this byte lies between 0x80 and 0xBF.
    EXPECT_EQ(0x80, u.Data4[0] & 0xC0) << "the standard variant";
    RPC_WSTR text = nullptr;
    ASSERT_EQ(RPC_S_OK, UuidToStringW(&u, &text));
    const std::string s = plat::ToUtf8(text);
    ASSERT_EQ(RPC_S_OK, RpcStringFreeW(&text));
    EXPECT_EQ(nullptr, text);
    ASSERT_EQ(36u, s.size());
    // Eight digits, a dash, four digits and a dash fill indexes 0 to 13, so index 14 starts the
    // version group.
    EXPECT_EQ('4', s[14]);
    EXPECT_EQ(std::string::npos, s.find_first_not_of("0123456789abcdef-"));
    seen.insert(s);
  }
  EXPECT_EQ(64u, seen.size());
  UUID fixed{0x01234567, 0x89AB, 0x4DEF, {0x80, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07}};
  RPC_WSTR text = nullptr;
  ASSERT_EQ(RPC_S_OK, UuidToStringW(&fixed, &text));
  EXPECT_EQ("01234567-89ab-4def-8001-020304050607", plat::ToUtf8(text));
  RpcStringFreeW(&text);
  EXPECT_EQ(RPC_S_INVALID_ARG, UuidCreate(nullptr));
  EXPECT_EQ(RPC_S_INVALID_ARG, UuidToStringW(&fixed, nullptr));
}

}  // namespace
