// Device profiles and the agent configuration written from them.
#include <gtest/gtest.h>

#include <mfpdevice/profile.h>

namespace {

using mfpdevice::Profile;
using mfpdevice::ProfileError;

TEST(ProfileTest, ReadsObjectsRowsAndQuotedText) {
  Profile p = Profile::Parse(R"(
# a device
.1.3.6.1.2.1.1.2.0   oid      .1.3.6.1.4.1.7261.2.3.18.1
1.3.6.1.2.1.1.5.0    string   "  padded  "
1.3.6.1.4.1.7261.1.0 hex      00 4A ff
rows 1.3.6.1.4.1.7261.2.1 1 3 string Box {i} of 3
)");
  // Three single lines and the rows 1, 2 and 3 make six; the comment and the blank first line add
  // nothing.
  EXPECT_EQ(p.objects().size(), 6u);
  auto name = p.Get(Oid("1.3.6.1.2.1.1.5.0"));
  ASSERT_TRUE(name);
  EXPECT_EQ(name->second.value, "  padded  ");
  EXPECT_EQ(p.Get(Oid("1.3.6.1.4.1.7261.1.0"))->second.value, "004aff");
  EXPECT_EQ(p.Get(Oid("1.3.6.1.4.1.7261.2.1.2"))->second.value, "Box 2 of 3");
  // Ordered by sub-identifier: .2.0 < .5.0 < 7261...
  auto next = p.GetNext(Oid("1.3.6.1.2.1.1.2.0"));
  ASSERT_TRUE(next);
  EXPECT_STREQ(next->first.get_printable(), "1.3.6.1.2.1.1.5.0");
  // Row 3 is the last object in order, so nothing follows it.
  EXPECT_FALSE(p.GetNext(Oid("1.3.6.1.4.1.7261.2.1.3")));
  // What it writes, it reads back the same.
  EXPECT_EQ(Profile::Parse(p.ToText()).ToText(), p.ToText());
  Vb vb = Profile::ToVb(Oid("1.3.6.1.4.1.7261.1.0"), p.Get(Oid("1.3.6.1.4.1.7261.1.0"))->second);
  // The leading zero byte must survive the conversion to an octet string.
  EXPECT_STREQ(vb.get_printable_value(), "00 4A FF");
}

TEST(ProfileTest, ColumnDefaultAnswersUnlistedGetsOnly) {
  Profile p = Profile::Parse(R"(
1.3.6.1.4.1.7261.2.3.50.1.3.21.4.1.2.1.12345 integer 1
default 1.3.6.1.4.1.7261.2.3.50.1.3.21.4.1.2.1 integer -1
default 1.3.6.1.4.1.7261.2.3.50.1.3 integer 9
1.3.6.1.4.1.7261.2.3.50.2.0 integer 2
)");
  // A listed object wins over the defaults of both columns above it.
  EXPECT_EQ(p.Get(Oid("1.3.6.1.4.1.7261.2.3.50.1.3.21.4.1.2.1.12345"))->second.value, "1");
  auto unknown = p.Get(Oid("1.3.6.1.4.1.7261.2.3.50.1.3.21.4.1.2.1.99"));
  ASSERT_TRUE(unknown);
  EXPECT_STREQ(unknown->first.get_printable(), "1.3.6.1.4.1.7261.2.3.50.1.3.21.4.1.2.1.99");
  EXPECT_EQ(unknown->second.value, "-1");  // the longest column wins
  // This object lies outside the longer column, so only the shorter one applies.
  EXPECT_EQ(p.Get(Oid("1.3.6.1.4.1.7261.2.3.50.1.3.1"))->second.value, "9");
  EXPECT_FALSE(p.Get(Oid("1.3.6.1.4.1.7261.2.3.50.1.3")));  // the column itself is no object
  // Below neither column and not listed, so there is no answer at all.
  EXPECT_FALSE(p.Get(Oid("1.3.6.1.4.1.7261.2.3.50.9")));
  // Walks see only the listed objects.
  EXPECT_STREQ(p.GetNext(Oid("1.3.6.1.4.1.7261.2.3.50.1.3.21.4.1.2.1.12345"))->first.get_printable(),
               "1.3.6.1.4.1.7261.2.3.50.2.0");
  EXPECT_EQ(Profile::Parse(p.ToText()).ToText(), p.ToText());
}

TEST(ProfileTest, MistakesNameTheirLine) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"1.3.6.1.2.1.1.5.0 integer 12x", "line 1"},
      {"\n1.3.6.1.2.1.1.5.0 integer 4294967296", "line 2"},
      {"1.3.6.x string a", "not an object identifier"},
      {"1.3.6.1 colour red", "unknown type"},
      {"1.3.6.1 hex 0a0", "odd number"},
      {"1.3.6.1 ipaddress 192.0.2.256", "not an IPv4 address"},
      {"rows 1.3.6.1 5 2 string x", "bad row range"},
      {"1.3.6.1", "missing type"},
      {"default 1.3.6.1", "missing type"},
  };
  for (const Case& c : cases) {
    try {
      Profile::Parse(c.text);
      // Records a failure without leaving the loop, so the remaining cases still run.
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const ProfileError& e) {
      // The fragment may stand anywhere, because Parse puts the line number in front of the
      // message.
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

}  // namespace
