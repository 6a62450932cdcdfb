// The find dialog's directory filters: every value escaped, the terms and their joins.
#include <gtest/gtest.h>

#include "find.h"

namespace {

using abmanager::Condition;
using abmanager::MatchKind;

// Were the asterisk replaced first, "*" would become "\2a" and then "\5c2a", because the backslash
// of the new escape would be escaped again.
TEST(FindFilter, ValuesAreEscapedBackslashFirst) {
  EXPECT_EQ("\\5c2a", abmanager::EscapeFilterValue("\\2a"));
  EXPECT_EQ("\\2a\\29\\28objectClass=\\2a", abmanager::EscapeFilterValue("*)(objectClass=*"));
  EXPECT_EQ("plain", abmanager::EscapeFilterValue("plain"));
}

// The outer asterisks are wildcards added by the filter, while a typed one becomes \2a. A single
// term stands bare, and two or more are wrapped in (&...). With all three fields empty there is no
// filter at all.
TEST(FindFilter, NamePageTermsAreJoinedInTheirOrder) {
  struct Case {
    const char *name, *fax, *mail, *filter;
  } const cases[] = {
      {"a*b", "", "", "(cn=*a\\2ab*)"},
      {"Anna", "", "x@y", "(&(cn=*Anna*)(mail=*x@y*))"},
      {"A", "12", "m", "(&(cn=*A*)(facsimileTelephoneNumber=*12*)(mail=*m*))"},
      {"", "(5)", "", "(facsimileTelephoneNumber=*\\285\\29*)"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.filter, abmanager::NamePageFilter(c.name, c.fax, c.mail)) << c.filter;
  EXPECT_FALSE(abmanager::NamePageFilter("", "", "").has_value());
}

TEST(FindFilter, ConditionLinesGiveOneAndOverTheirParts) {
  // One field can stand for several attributes, which are joined with "or". Unlike the name page,
  // even a single condition is wrapped in (&...).
  EXPECT_EQ("(&(|(o=Acme*)(company=Acme*)(companyname=Acme*)))",
            abmanager::ConditionFilter({{130, "Acme", MatchKind::kBeginsWith}}));
  // The match kind places the wildcard: none for kIs, in front for kEndsWith, on both sides for
  // kContains.
  EXPECT_EQ(
      "(&(sn=Berg)(|(ou=*Sales)(department=*Sales))(givenName=*A*))",
      abmanager::ConditionFilter(
          {{140, "Berg", MatchKind::kIs}, {141, "Sales", MatchKind::kEndsWith}, {139, "A", MatchKind::kContains}}));
  EXPECT_EQ("(&(cn=*x*)(facsimileTelephoneNumber=1*)(mail=m))",
            abmanager::ConditionFilter(
                {{119, "x", MatchKind::kContains}, {68, "1", MatchKind::kBeginsWith}, {69, "m", MatchKind::kIs}}));
  // An unknown field number yields no term, and with no other line there is no filter.
  EXPECT_FALSE(abmanager::ConditionFilter({{999, "x", MatchKind::kIs}}).has_value());
}

TEST(FindFilter, AFilterTooLongForItsFieldIsRefusedNotCut) {
  // Three company conditions of 256 escaped characters: far over 7,000 bytes.
  const std::string value(256, '*');
  // Each asterisk escapes to three bytes, so a value takes 768 and appears in three attributes.
  // One line makes a filter of 2,344 bytes, three lines one of 7,026.
  std::vector<Condition> lines(3, Condition{130, value, MatchKind::kContains});
  EXPECT_FALSE(abmanager::ConditionFilter(lines).has_value());
  lines.resize(1);
  auto one = abmanager::ConditionFilter(lines);
  ASSERT_TRUE(one.has_value());
  EXPECT_LT(one->size(), abmanager::kFilterBytes);
  // 2,400 brackets give 7,200 bytes plus 7 for "(cn=**)", which is refused. 2,300 give 6,907,
  // which still fits.
  EXPECT_FALSE(abmanager::NamePageFilter(std::string(2400, '('), "", "").has_value());
  EXPECT_TRUE(abmanager::NamePageFilter(std::string(2300, '('), "", "").has_value());
}

}  // namespace
