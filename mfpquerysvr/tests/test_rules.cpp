// The server's pure rules: the switch finder, the client texts and the address kinds.
#include <gtest/gtest.h>

#include <string>

#include "mfpquerysvr/module.h"
#include "mfpquerysvr/switches.h"
#include "mfpquerysvr/texts.h"

namespace {

using mfpsvr::Switch;

TEST(Switches, TheWholeRestAfterAMarkNamesTheSwitch) {
  const struct {
    const char16_t* line;
    Switch expected;
  } cases[] = {
      {u"mfpquerysvr.exe /RegServer", Switch::kRegister},
      {u"mfpquerysvr.exe -regserver", Switch::kRegister},
      {u"mfpquerysvr.exe -UnregServer", Switch::kUnregister},
      {u"mfpquerysvr.exe /UNREGSERVER", Switch::kUnregister},
      {u"mfpquerysvr.exe /RegServer /Silent", Switch::kServe},  // the rest must be the name exactly
      {u"mfpquerysvr.exe /RegServer ", Switch::kServe},
      {u"mfpquerysvr.exe -Embedding", Switch::kServe},
      {u"mfpquerysvr.exe", Switch::kServe},
      {u"", Switch::kServe},
      {u"C:\\My-Tools\\a/b\\mfpquerysvr.exe /RegServer", Switch::kRegister},  // marks in the path
      {u"\"C:\\x-RegServer\" -Embedding", Switch::kServe},
      {u"C:\\tools\\mfpquerysvr.exe-RegServer", Switch::kRegister},
      {u"/", Switch::kServe},
      {u"//RegServer", Switch::kRegister},  // the second mark's rest
      {u"-RegServe", Switch::kServe},
  };
  for (const auto& c : cases) EXPECT_EQ(mfpsvr::FindSwitch(c.line), c.expected) << std::u16string(c.line).size();
}

TEST(ExitCodes, ZeroExactlyWhenTheResultSucceeded) {
  EXPECT_EQ(mfpsvr::ExitCodeOf(S_OK), 0);
  EXPECT_EQ(mfpsvr::ExitCodeOf(S_FALSE), 0);
  EXPECT_EQ(mfpsvr::ExitCodeOf(E_ACCESSDENIED), 5);                    // 0x80070005
  EXPECT_EQ(mfpsvr::ExitCodeOf(static_cast<HRESULT>(0x80070100)), 1);  // low byte 0 still fails
}

TEST(ClientTexts, BytesUpToTheFirstZeroAndNothingTooLongForTheBuffers) {
  EXPECT_EQ(mfpsvr::NarrowText(nullptr), std::string());
  BSTR wide = SysAllocString(u"IP_1.2.3.4");  // UTF-16: the first character only
  EXPECT_EQ(mfpsvr::NarrowText(wide), std::string("I"));
  SysFreeString(wide);
  for (std::size_t n : {255u, 259u, 260u, 261u, 1024u, 65536u}) {
    const std::string text(n, 'a');
    BSTR b = SysAllocStringByteLen(text.c_str(), static_cast<UINT>(n));
    const auto read = mfpsvr::NarrowText(b);
    if (n < 260) {
      ASSERT_TRUE(read.has_value()) << n;
      EXPECT_EQ(*read, text);
    } else {
      EXPECT_FALSE(read.has_value()) << n;  // refused, never cut
    }
    SysFreeString(b);
  }
  // An odd byte length and a zero inside: the text ends at the zero.
  BSTR odd = SysAllocStringByteLen("abc\0def", 7);
  EXPECT_EQ(mfpsvr::NarrowText(odd), std::string("abc"));
  SysFreeString(odd);
  // A double-byte text cut mid-character stays the bytes it is.
  BSTR cut = SysAllocStringByteLen("\x82\xA0\x82", 3);
  EXPECT_EQ(mfpsvr::NarrowText(cut), std::string("\x82\xA0\x82"));
  SysFreeString(cut);
}

TEST(AddressKinds, ColonsThenLength) {
  using mfpq::Channel;
  const struct {
    const char* text;
    Channel kind;
  } cases[] = {
      {"::1", Channel::kUdp6},
      {"fe80::1", Channel::kUdp6},
      {"00000001:00c0a8010203", Channel::kIpx},  // 21 characters
      {"0000000a:0102030405", Channel::kIpx},    // 19
      {"192.168.100.200", Channel::kUdp4},       // 15
      {"printer-one.example.org", Channel::kUdp4},
      {"host:9100", Channel::kUdp4},
      {"", Channel::kUdp4},
  };
  for (const auto& c : cases) EXPECT_EQ(mfpsvr::ServerChannel(c.text), c.kind) << c.text;
}

TEST(DiscoveryLibraries, OnlyTheDiscoveryLibrariesByFullLocalPath) {
  const struct {
    const char* path;
    bool allowed;
  } cases[] = {
      {"C:\\Windows\\System32\\faxdisc.dll", true},
      {"c:/drivers/PRNDISC6.DLL", true},
      {"D:\\x\\prndisc.dll", true},
      {"faxdisc.dll", false},                        // no path: the search order would choose
      {".\\faxdisc.dll", false},
      {"\\\\server\\share\\faxdisc.dll", false},     // not local
      {"C:\\Windows\\System32\\evil.dll", false},
      {"C:\\Windows\\..\\faxdisc.dll", false},
      {"C:\\faxdisc.dll.so", false},
      {"C:\\dir\\xfaxdisc.dll", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(mfpsvr::IsDiscoveryLibraryPath(c.path), c.allowed) << c.path;
}

}  // namespace
