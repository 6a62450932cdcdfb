#include <cstring>

#include "fixture.h"
#include "plat/sysroot.h"
#include "plat/testing/automation.h"
#include "plat/unicode.h"
#include "prndriver/devmode.h"
#include "prndriver/utilities.h"
#include "prndriver/mediator_services.h"

namespace {

using drvtest::kDriverDir;

class FindDriverFileTest : public drvtest::DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    InstallAndOpen(mfptest::PrinterBuilder(u"P1")
                       .DriverFile(u"prndrvui.dll")
                       .DataFile(u"model.bin")
                       .HelpFile(u"prnhelp.hlp")
                       .ConfigFile(u"prnconf.dll")
                       .DependentFile(u"prnres.dll")
                       .DependentFile(u"model.XPI")
                       .DependentFile(u"prnres.dll.bak"));
  }
  std::u16string Find(std::u16string_view name, DWORD size_bytes = 520) {
    WCHAR buf[260];
    std::memset(buf, 0x55, sizeof(buf));
    std::u16string n(name);
    const BOOL r = FindDriverFile(printer_, n.c_str(), buf, size_bytes);
    std::u16string got(plat::U16View(buf));
    EXPECT_EQ(r != 0, !got.empty()) << plat::ToUtf8(name);
    return got;
  }
};

TEST_F(FindDriverFileTest, SearchOrderAndUpperCase) {
  struct Case {
    const char16_t* name;
    std::u16string expected;
  };
  const Case cases[] = {
      {u"prnres.dll", kDriverDir + u"PRNRES.DLL"},    // lower case in the list, returned upper
      {u"PrnRes.DLL", kDriverDir + u"PRNRES.DLL"},    // the wanted name is upper-cased too
      {u".xpi", kDriverDir + u"MODEL.XPI"},           // substring
      {u"MODEL", kDriverDir + u"MODEL.XPI"},          // dependent files before the data file
      {u"model.bin", kDriverDir + u"MODEL.BIN"},      // data file
      {u"prnhelp", kDriverDir + u"PRNHELP.HLP"},      // help-file-only hit
      {u"prnconf.dll", kDriverDir + u"PRNCONF.DLL"},  // configuration file
      {u"prndrvui.dll", u""},                         // the driver file itself never matches
      {u"absent.dll", u""},
      {u"", u""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, Find(c.name)) << plat::ToUtf8(c.name);
}

TEST_F(FindDriverFileTest, LimitsOfNameAndBuffer) {
  // The hit is cut to the buffer with its NUL; a buffer without room for a character is empty.
  EXPECT_EQ(kDriverDir.substr(0, 9), Find(u"prnres.dll", 20));
  EXPECT_EQ(u"", Find(u"prnres.dll", 2));
  // A wanted name of more than 127 characters finds nothing.
  EXPECT_EQ(u"", Find(std::u16string(128, u'A')));
}

// A driver record larger than the block the first read offers is read again at its size.
TEST_F(FindDriverFileTest, ALargeDriverRecordIsReadWhole) {
  mfptest::PrinterBuilder big(u"P2");
  big.DriverFile(u"prndrvui.dll").DataFile(u"model.bin").ConfigFile(u"prnconf.dll");
  for (int i = 0; i < 60; ++i)
    big.DependentFile(u"dependent-file-with-a-long-name-" + plat::FromUtf8(std::to_string(i)) + u".bin");
  big.DependentFile(u"last.dll");
  HANDLE printer = InstallAndOpen(big);
  WCHAR buf[260] = {};
  ASSERT_TRUE(FindDriverFile(printer, u"last.dll", buf, sizeof buf));
  EXPECT_EQ(kDriverDir + u"LAST.DLL", plat::U16View(buf));
  const auto paths = FindDriverFilePaths(printer, {u"last.dll", u"model.bin"});
  EXPECT_EQ(
      (std::vector<std::u16string>{plat::DriverDirectory() + u"\\last.dll", plat::DriverDirectory() + u"\\model.bin"}),
      paths);
}

TEST_F(FindDriverFileTest, InvalidHandleFindsNothing) {
  WCHAR buf[16] = {u'x'};
  EXPECT_FALSE(FindDriverFile(nullptr, u"prnres.dll", buf, sizeof(buf)));
  EXPECT_EQ(0, buf[0]);
}

}  // namespace

// The engine reaches the driver's files and the message box through the driver's services.
TEST_F(FindDriverFileTest, MediatorServicesOfTheDriver) {
  CDriverMediatorServices services;
  EXPECT_EQ(kDriverDir + u"PRNRES.DLL", services.FindDriverFile(printer_, u"prnres.dll"));
  EXPECT_EQ(kDriverDir + u"MODEL.XPI", services.FindDriverFile(printer_, u"MODEL"));
  EXPECT_EQ(u"", services.FindDriverFile(printer_, u"absent.dll"));
  EXPECT_EQ(u"", services.FindDriverFile(nullptr, u"prnres.dll"));

  plat::automation::Session ui([](const std::string& why) { ADD_FAILURE() << why; });
  ui.ExpectMessageBox(u"Control with ID 7", IDOK);
  services.ShowMessage(u"Control with ID 7 is not valid");
  const auto boxes = ui.MessageBoxes();
  ASSERT_EQ(1u, boxes.size());
  EXPECT_EQ(u"Control with ID 7 is not valid", boxes[0].text);
  EXPECT_EQ(u"", boxes[0].caption);
  EXPECT_EQ(UINT(MB_OK), boxes[0].flags);
}
