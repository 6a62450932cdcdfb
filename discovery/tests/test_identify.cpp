// What an answering identifier names and which switch admits it, address kinds, the silent
// run's acceptance, device texts.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "identify.h"
#include "mfptest/root.h"
#include "plat/testing/machine.h"
#include "snmpbase/snmpbase.h"

namespace disc {
namespace {

// The kind goes by the shape of the text, not by whether the address is valid: printer has no
// colon and comes out as IPv4. One colon in at most 21 characters gives IPX, several colons IPv6,
// and one colon in 22 characters fits no kind.
TEST(Identify, AddressKindsByText) {
  struct Case {
    const char* text;
    AddressKind kind;
  };
  const std::vector<Case> cases = {
      {"192.0.2.17", AddressKind::IPv4},
      {"255.255.255.255", AddressKind::IPv4},
      {"fe80::1", AddressKind::IPv6},
      {"fd00:77:0:0:0:0:0:11", AddressKind::IPv6},
      {"0000000a:00aa00bb00cc", AddressKind::IPX},  // 21 characters
      {"0000000a:00aa00bb", AddressKind::IPX},
      {"0000000a:00aa00bb00cc0", AddressKind::None},  // 22 characters, one colon
      {"printer", AddressKind::IPv4},
  };
  for (const Case& c : cases) EXPECT_EQ(ClassifyAddress(c.text), c.kind) << c.text;
}

TEST(Identify, IdentifiersAndTheirSwitches) {
  // Ends in a dot, so each case adds the family number and what follows it. A family matches on
  // that whole number, with or without more behind it: 15 and 15.7 are F15, 150.1 is not. A
  // leading dot is accepted before the prefix, other text is not.
  const std::string e = "1.3.6.1.4.1.7261.2.3.";
  struct Case {
    std::string oid;
    Ident id;
  };
  const std::vector<Case> cases = {
      {e + "14.1", Ident::Brackton},
      {e + "14.2", Ident::Brackton},
      {e + "14.3", Ident::Unknown},  // Brackton needs the whole identifier
      {e + "14.1.1", Ident::Unknown},
      {e + "15", Ident::F15},
      {e + "15.7", Ident::F15},
      {"." + e + "15.7", Ident::F15},
      {e + "150.1", Ident::Unknown},  // another sub-identifier, not family 15
      {e + "16.1", Ident::F16},
      {e + "17.1", Ident::F17},
      {e + "18.1", Ident::F18},
      {e + "19.1", Ident::F19},
      {e + "20.1", Ident::F20},
      {e + "21.1", Ident::F21},
      {e + "22.1", Ident::F22},
      {e + "23.1", Ident::F23},
      {e + "24.1", Ident::F24},
      {e + "25.1", Ident::Unknown},
      {"1.3.6.1.4.1.9999.1.3.6.1.4.1.7261.2.3.15", Ident::Unknown},  // holds the text further on
      {"1.3.6.1.4.1.311.1.1.3.1.2", Ident::Windows},
      {"1.3.6.1.4.1.8072.3.2.10", Ident::NetSnmp},
      {"1.3.6.1.4.1.8072.3.2.10.1", Ident::Unknown},
      {"", Ident::Unknown},
  };
  for (const Case& c : cases) EXPECT_EQ(ClassifyIdentifier(c.oid), c.id) << c.oid;

  // .24 is family 21 in the TWAIN and address-book builds only; .23 family 22 in TWAIN only;
  // net-snmp PCs never pass by identifier.
  struct Sw {
    Ident id;
    Flavour f;
    // 0 means that no switch admits the identifier in that build.
    FamilySwitches want;
  };
  const std::vector<Sw> switches = {
      {Ident::F24, Flavour::Twain, kFamily21},
      {Ident::F24, Flavour::AddressBook, kFamily21},
      {Ident::F24, Flavour::Printer, 0},
      {Ident::F24, Flavour::Installer, 0},
      {Ident::F24, Flavour::Fax, 0},
      {Ident::F23, Flavour::Twain, kFamily22},
      {Ident::F23, Flavour::AddressBook, 0},
      {Ident::F23, Flavour::Printer64, 0},
      {Ident::Windows, Flavour::Printer, kXQ2},
      {Ident::NetSnmp, Flavour::Twain, 0},
      {Ident::Brackton, Flavour::Fax, kBrackton},
      {Ident::F15, Flavour::Installer, kKestrin},
      {Ident::Unknown, Flavour::Twain, 0},
  };
  for (const Sw& s : switches)
    EXPECT_EQ(SwitchOf(s.id, s.f), s.want) << static_cast<int>(s.id) << " " << static_cast<int>(s.f);
  // The link question is asked without a build: F24 links to its address even though three of the
  // builds above give it no switch.
  EXPECT_TRUE(LinksToAddress(Ident::F24));
  EXPECT_FALSE(LinksToAddress(Ident::F23));
  EXPECT_FALSE(LinksToAddress(Ident::Windows));
}

// Each identifier is tried with every code from -1 to 110, 112 in all, so a code missing from its
// list must be refused as well. An empty list means that the silent run accepts the device under
// none of them.
TEST(Identify, SilentRunAcceptsByCallerCode) {
  struct Case {
    Ident id;
    std::vector<int> codes;
  };
  // The lists don't nest: F22 accepts 103 but not 94, and F18 accepts 92, which F17 refuses.
  const std::vector<Case> cases = {
      {Ident::Brackton, {5, 94, 103}},
      {Ident::F15, {4, 94, 103}},
      {Ident::F16, {12, 94, 103}},
      {Ident::F17, {19, 93, 94, 102, 103}},
      {Ident::F18, {28, 92, 93, 94, 100, 101, 102, 103}},
      {Ident::F19, {88, 91, 92, 93, 94, 100, 101, 102, 103}},
      {Ident::F20, {89, 91, 92, 93, 94, 101, 102, 103}},
      {Ident::F22, {96, 100, 101, 102, 103}},
      {Ident::F21, {}},
      {Ident::F23, {}},
      {Ident::F24, {}},
      {Ident::Windows, {}},
      {Ident::NetSnmp, {}},
  };
  for (const Case& c : cases)
    for (int code = -1; code <= 110; ++code) {
      const bool listed = std::find(c.codes.begin(), c.codes.end(), code) != c.codes.end();
      EXPECT_EQ(SilentAccepts(c.id, code), listed) << static_cast<int>(c.id) << " code " << code;
    }
}

class DeviceTexts : public mfptest::TestRoot {};

// Texts are cut to 259 bytes without splitting a double-byte character.
TEST_F(DeviceTexts, CutToWholeCharacters) {
  Vb vb;
  vb.set_value(std::string(300, 'N').c_str());
  EXPECT_EQ(DeviceText(vb), std::string(259, 'N'));
  // Code page 932 makes 0x83 a lead byte, so each byte pair below is one character and the place
  // of the cut starts to matter.
  plat::SetMachineSetting("ACP", u"932");
  std::string wide;
  for (int i = 0; i < 150; ++i) wide += "\x83\x65";  // 300 bytes of double-byte characters
  vb.set_value(wide.c_str());
  // A cut at 259 bytes would keep the first half of the 130th character, so the text drops back to
  // 129 whole characters, 258 bytes.
  EXPECT_EQ(DeviceText(vb), wide.substr(0, 258));
  vb.set_value("Floor 2");
  EXPECT_EQ(DeviceText(vb), "Floor 2");
}

}  // namespace
}  // namespace disc
