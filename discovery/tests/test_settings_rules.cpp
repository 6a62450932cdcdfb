// The Discovery Settings dialog's family list per build and code, and its OK checks in their
// order with their messages and focus.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "settings_rules.h"

namespace disc {
namespace {

// Checks the rules behind the settings dialog without opening a window. The list functions are
// asked directly by build and code. For the OK checks, Form supplies input that passes, a case
// alters what it is about, and the check returns either nothing, meaning accepted, or a message
// with its text, caption, icon and focus. The range check also writes to the form it is given,
// putting IPv6 ends into full form or emptying them, so each step starts from a fresh form.
TEST(SettingsRules, FoldedAndUnfoldedEntries) {
  struct Case {
    Flavour f;
    int code;
    Family folded;
    std::vector<Family> unfolded;
  };
  // For a code the build doesn't know, the folded entry is still Kestrin but the unfolded list is
  // empty, as with fax code 85.
  const std::vector<Case> cases = {
      {Flavour::Installer, 4, kKestrin, {kKestrin}},
      {Flavour::Installer, 21, kDravo, {kDravo, kKestrin, kBrackton}},
      {Flavour::Installer, 88, kFamily19, {kFamily20}},
      {Flavour::Installer, 96, kFamily22, {kFamily20}},
      {Flavour::Twain, 25, kVarneth, {kVarneth, kUstrelMavo, kDravo, kKestrin, kBrackton}},
      {Flavour::Twain,
       104,
       kFamily22,
       {kFamily22, kFamily21, kFamily20, kFamily19, kVarneth, kUstrelMavo, kDravo, kKestrin, kBrackton}},
      {Flavour::AddressBook, 2, kKestrin, {kKestrin, kBrackton, kHV3310}},
      {Flavour::AddressBook, 92, kFamily20, {kFamily20, kFamily19, kVarneth, kDravo, kKestrin, kBrackton}},
      {Flavour::Fax, 22, kUstrelMavo, {kUstrelMavo, kDravo, kKestrin, kBrackton}},
      {Flavour::Fax, 85, kKestrin, {}},  // not a fax code
      {Flavour::Printer, 0, kKestrin, {kKestrin, kBrackton}},
      {Flavour::Printer64, 93, kFamily20, {kFamily20}},
      {Flavour::Printer, 7, kBrackton, {kBrackton}},
      {Flavour::Printer, 92, kKestrin, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.f)) + " code " + std::to_string(c.code));
    EXPECT_EQ(FoldedEntry(c.f, c.code), c.folded);
    // Compares the vectors element by element, so the order of the entries counts.
    EXPECT_EQ(UnfoldedEntries(c.f, c.code), c.unfolded);
  }
  EXPECT_EQ(FamilyEntryString(kFamily21), 129);
  EXPECT_EQ(FamilyEntryString(kHV3310), 56);
  EXPECT_TRUE(UnfoldingGrowsList(Flavour::Fax));
  EXPECT_FALSE(UnfoldingGrowsList(Flavour::Printer64));
  EXPECT_FALSE(UnfoldingGrowsList(Flavour::Installer));
}

// A form that both checks accept. Range mode is on because otherwise the range check would accept
// anything, and the refusals expected below would never come.
SettingsForm Form() {
  SettingsForm f;
  f.offer.ipv4 = f.offer.ipv6 = f.offer.tcpip = true;
  f.state.ip_search = f.state.ipv4_chosen = f.state.ipv6_chosen = true;
  f.state.families = kKestrin;
  f.state.ipv4_from = "10.0.0.1";
  f.state.ipv4_to = "10.0.0.9";
  f.state.ipv6_from = "fe80::1";
  f.state.ipv6_to = "fe80::9";
  f.range_mode = true;
  return f;
}

TEST(SettingsRules, ChoiceChecksInOrder) {
  struct Case {
    const char* what;
    // A plain function pointer is enough, as the lambdas capture nothing.
    void (*change)(SettingsForm&);
    std::optional<int> text;
  };
  const std::vector<Case> cases = {
      {"accepted", [](SettingsForm&) {}, std::nullopt},
      {"no protocol", [](SettingsForm& f) { f.state.ip_search = false; }, 98},
      {"IPX off where only IPX is offered",
       [](SettingsForm& f) {
         // A fresh Workstation drops the IP offer made by Form, leaving IPX as the only protocol,
         // and that one is not switched on.
         f.offer = Workstation{};
         f.offer.ipx = true;
         f.state.ip_search = false;
       },
       98},
      {"no family (and no protocol: 98 first)",
       [](SettingsForm& f) {
         // Breaks two rules at once. Getting 98 and not 111 shows that the protocol is checked
         // before the families.
         f.state.families = 0;
         f.state.ip_search = false;
       },
       98},
      {"no family", [](SettingsForm& f) { f.state.families = 0; }, 111},
      {"no IP kind", [](SettingsForm& f) { f.state.ipv4_chosen = f.state.ipv6_chosen = false; }, 136},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SettingsForm f = Form();
    c.change(f);
    const auto m = CheckSettingsChoice(f);
    // Fatal, so a missing message is never dereferenced below.
    ASSERT_EQ(m.has_value(), c.text.has_value());
    if (!m) continue;
    EXPECT_EQ(m->text, *c.text);
    EXPECT_EQ(m->caption, 46);
    EXPECT_EQ(m->icon, MessageIcon::Error);
    // The choice checks put the focus on OK and not on the control at fault.
    EXPECT_EQ(m->focus, kIdcOk);
  }
}

TEST(SettingsRules, RangeChecksWithMessagesAndFocus) {
  struct Case {
    const char* v4_from;
    const char* v4_to;
    const char* v6_from;
    const char* v6_to;
    std::optional<int> text;
    // Caption and focus are 0 in accepted rows, where they are not looked at.
    int caption;
    int focus;
  };
  const std::vector<Case> cases = {
      {"10.0.0.1", "10.0.0.9", "fe80::1", "FE80::0009", std::nullopt, 0, 0},
      {"0.0.0.0", "0.0.0.0", "fe80::1", "fe80::9", 54, 46, kIdcIpv4From},
      {"255.255.255.255", "255.255.255.255", "fe80::1", "fe80::9", 24, 46, kIdcIpv4From},
      {"10.0.0.1", "10.0.0.9", "fe80::1%4", "fe80::9", 138, 26, kIdcIpv6From},
      {"10.0.0.1", "10.0.0.9", "fe80::1", "1::2::3", 138, 26, kIdcIpv6To},
      {"10.0.0.1", "10.0.0.9", "::", "fe80::9", 137, 46, kIdcIpv6From},
      {"10.0.0.1", "10.0.0.9", "fe80::1", "0::0", 137, 46, kIdcIpv6To},
      {"10.0.0.1", "10.0.0.9", "fe80::9", "fe80::1", 138, 26, kIdcIpv6From},  // To below From
      {"10.0.0.1", "10.0.0.9", "::ffff:192.168.1.20", "::ffff:192.168.1.3", 138, 26, kIdcIpv6From},
      {"10.0.0.1", "10.0.0.9", "::ffff:192.168.1.3", "::ffff:192.168.1.20", std::nullopt, 0, 0},
      {"10.0.1.5", "10.0.2.1", "fe80::1", "fe80::9", 24, 26, kIdcIpv4From},   // octet-wise order
      {"10.0.0.9", "9.0.0.1", "fe80::1", "fe80::9", 24, 26, kIdcIpv4From},
      {"10.0.0.1", "11.0.0.0", "fe80::1", "fe80::9", std::nullopt, 0, 0},  // first octet larger
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.v4_from) + " " + c.v4_to + " " + c.v6_from + " " + c.v6_to);
    SettingsForm f = Form();
    f.state.ipv4_from = c.v4_from;
    f.state.ipv4_to = c.v4_to;
    f.state.ipv6_from = c.v6_from;
    f.state.ipv6_to = c.v6_to;
    const auto m = CheckSettingsRanges(f);
    ASSERT_EQ(m.has_value(), c.text.has_value());
    if (!m) continue;
    EXPECT_EQ(m->text, *c.text);
    EXPECT_EQ(m->caption, c.caption);
    // The icon follows the caption: 26 goes with a warning and 46 with an error.
    EXPECT_EQ(m->icon, c.caption == 26 ? MessageIcon::Warning : MessageIcon::Error);
    EXPECT_EQ(m->focus, c.focus);
    // Each range message asks for the list to be folded back.
    EXPECT_TRUE(m->fold_list);
  }
  // Accepted IPv6 ends keep their full lower-case form; equal spellings pass.
  SettingsForm f = Form();
  f.state.ipv6_from = "fe80::1";
  f.state.ipv6_to = "FE80::0001";
  EXPECT_FALSE(CheckSettingsRanges(f).has_value());
  EXPECT_EQ(f.state.ipv6_from, "fe80:0000:0000:0000:0000:0000:0000:0001");
  EXPECT_EQ(f.state.ipv6_to, f.state.ipv6_from);
  // Ends with an embedded IPv4 part are kept in the same full form the search compares.
  f = Form();
  f.state.ipv6_from = "::ffff:192.168.1.0";
  f.state.ipv6_to = "::FFFF:192.168.1.255";
  EXPECT_FALSE(CheckSettingsRanges(f).has_value());
  // 192.168 is c0a8 in hexadecimal and 1.0 is 0100; in the other end 1.255 is 01ff.
  EXPECT_EQ(f.state.ipv6_from, "0000:0000:0000:0000:0000:ffff:c0a8:0100");
  EXPECT_EQ(f.state.ipv6_to, "0000:0000:0000:0000:0000:ffff:c0a8:01ff");
  // An all-zero end is emptied.
  f = Form();
  f.state.ipv6_from = "::";
  // The returned message is ignored here, as the table above already covers it. What counts is the
  // change to the form, which is made even though the range is refused.
  CheckSettingsRanges(f);
  EXPECT_EQ(f.state.ipv6_from, "");
  // Without range mode nothing of the ranges is checked.
  f = Form();
  f.range_mode = false;
  // Both ends would be refused in range mode, and so would the junk IPv6 start.
  f.state.ipv4_from = f.state.ipv4_to = "0.0.0.0";
  f.state.ipv6_from = "junk";
  EXPECT_FALSE(CheckSettingsRanges(f).has_value());
}

}  // namespace
}  // namespace disc
