// The spooler's ANSI calls: the wide answers laid out again with texts in the ANSI code page
// (1252 here), device modes as DEVMODEA, sizes those of the ANSI records.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "mfptest/printer_builder.h"
#include "mfptest/root.h"
#include "plat/testing/identity.h"
#include "plat/testing/machine.h"
#include "win/winspool.h"

namespace {

using mfptest::FileContent;
using mfptest::PrinterBuilder;

// A null pointer becomes a visible marker, so a missing text fails the comparison with a readable
// message; building std::string from null would be undefined.
std::string Text(const char* p) { return p ? std::string(p) : std::string("<null>"); }

// Splits a list of null-terminated texts that ends with an empty one: each step skips one text and
// its terminator, so "a\0bc\0\0" gives {"a", "bc"}. Null or an immediately empty list gives an
// empty vector.
std::vector<std::string> MultiText(const char* p) {
  std::vector<std::string> out;
  for (; p && *p; p += std::strlen(p) + 1) out.emplace_back(p);
  return out;
}

// Every test starts with two printers: one whose texts hold accented letters, two bytes each in
// UTF-16 but one in code page 1252, and one left at the builder's defaults. A size or text carried
// over from the wide layout therefore shows up as a mismatch.
class SpoolerAnsi : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    TestRoot::SetUp();
    plat::SetMachineSetting("Administrators", u"tester");
    std::vector<BYTE> devmode = mfptest::MakeDevMode(u"B\u00fcro MFP", 4, 0x5A);
    // Writes only the low byte of the field, which is enough for a small value in little-endian
    // order. The offset is that of the wide record, since the printer is installed with a
    // DEVMODEW.
    devmode[offsetof(DEVMODEW, dmCopies)] = 3;
    const char16_t form[] = u"A4 \u00e9";
    // sizeof takes the terminator along: five UTF-16 units, ten bytes.
    std::memcpy(devmode.data() + offsetof(DEVMODEW, dmFormName), form, sizeof form);
    // This is the last public member of the record, so finding it again after conversion shows
    // that the fields behind the form name were carried over to the very end.
    devmode[offsetof(DEVMODEW, dmPanningHeight)] = 0x77;
    ASSERT_EQ(ERROR_SUCCESS, PrinterBuilder(u"B\u00fcro MFP")
                                 .Port(u"IP_10.1.2.3")
                                 .Driver(u"Caf\u00e9 Driver")
                                 .DriverFile(u"cafe.dll")
                                 .DependentFile(u"r\u00e9s.dll")
                                 .DependentFile(u"two.dll")
                                 .Comment(u"na\u00efve")
                                 .DevMode(devmode)
                                 .Data(u"Caf\u00e9", REG_SZ, u"cr\u00e8me")
                                 .Data(u"List", REG_MULTI_SZ, std::vector<std::u16string>{u"\u00e0", u"bc"})
                                 .Data(u"Memory", REG_DWORD, 0x01020304)
                                 .Install());
    ASSERT_EQ(ERROR_SUCCESS, PrinterBuilder(u"Plain").Install());
  }
  // The handle is closed and the impersonation dropped before the base class takes its environment
  // down.
  void TearDown() override {
    if (h_) ClosePrinter(h_);
    plat::SetThreadImpersonation(std::nullopt);
    TestRoot::TearDown();
  }
  // The fixture owns the returned handle, so tests must not close it, and a second call
  // invalidates the one before. Clearing h_ ahead of the open keeps TearDown from closing the old
  // handle twice if the open fails without writing it.
  HANDLE Open(const char* name) {
    if (h_) ClosePrinter(h_);
    h_ = nullptr;
    EXPECT_TRUE(OpenPrinterA(const_cast<char*>(name), &h_, nullptr)) << GetLastError();
    return h_;
  }
  // Size first (the call must fail with ERROR_INSUFFICIENT_BUFFER), then the block.
  template <class Call>
  static std::vector<BYTE> Query(Call&& call) {
    DWORD needed = 0;
    EXPECT_FALSE(call(nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // The records hold pointers into this very block. Returning the vector by move or elision
    // keeps its heap storage, so they stay valid in the caller; a copy would leave them pointing
    // into the old block.
    std::vector<BYTE> buf(needed);
    if (needed > 0) {
      // One byte short still fails and names the same size.
      DWORD again = 0;
      // Without the check for zero, needed - 1 would wrap around to the largest DWORD.
      EXPECT_FALSE(call(buf.data(), needed - 1, &again));
      EXPECT_EQ(again, needed);
    }
    EXPECT_TRUE(call(buf.data(), needed, &needed)) << GetLastError();
    return buf;
  }
  HANDLE h_ = nullptr;
};

TEST_F(SpoolerAnsi, PrinterLevelTwoInAnsiWithTheDeviceModeConverted) {
  HANDLE h = Open("B\xFCro MFP");
  auto buf = Query([&](LPBYTE b, DWORD cb, LPDWORD n) { return GetPrinterA(h, 2, b, cb, n); });
  const auto& p = *reinterpret_cast<const PRINTER_INFO_2A*>(buf.data());
  EXPECT_EQ(p.pServerName, nullptr);
  EXPECT_EQ(Text(p.pPrinterName), "B\xFCro MFP");
  EXPECT_EQ(Text(p.pPortName), "IP_10.1.2.3");
  EXPECT_EQ(Text(p.pDriverName), "Caf\xE9 Driver");
  EXPECT_EQ(Text(p.pComment), "na\xEFve");
  EXPECT_EQ(Text(p.pPrintProcessor), "winprint");
  EXPECT_EQ(p.Attributes, PRINTER_ATTRIBUTE_LOCAL);
  // Every text lies inside the caller's block.
  for (const char* t : {p.pPrinterName, p.pShareName, p.pPortName, p.pDriverName, p.pComment, p.pLocation, p.pSepFile,
                        p.pPrintProcessor, p.pDatatype, p.pParameters}) {
    // Share name, location and others that SetUp never sets must come back as empty texts, not as
    // null, unlike pServerName above.
    ASSERT_NE(t, nullptr);
    EXPECT_GE(reinterpret_cast<const BYTE*>(t), buf.data());
    EXPECT_LT(reinterpret_cast<const BYTE*>(t), buf.data() + buf.size());
  }
  ASSERT_NE(p.pDevMode, nullptr);
  const DEVMODEA& dm = *p.pDevMode;
  EXPECT_STREQ(reinterpret_cast<const char*>(dm.dmDeviceName), "B\xFCro MFP");
  EXPECT_STREQ(reinterpret_cast<const char*>(dm.dmFormName), "A4 \xE9");
  // DEVMODEA is 64 bytes smaller than DEVMODEW, as its two arrays of 32 characters take one byte
  // per character instead of two. Fields behind the device name therefore sit at other offsets,
  // which the checks on copies and panning height cover.
  EXPECT_EQ(dm.dmSize, sizeof(DEVMODEA));
  EXPECT_EQ(dm.dmSpecVersion, DM_SPECVERSION);
  EXPECT_EQ(dm.dmCopies, 3);
  EXPECT_EQ(dm.dmPanningHeight, 0x77u);
  // Must hold before the next lines read four bytes behind the record.
  ASSERT_EQ(dm.dmDriverExtra, 4);
  // The driver's private bytes begin at dmSize, so after conversion they have to move down to the
  // end of the shorter ANSI record, with their content untouched.
  const BYTE* priv = reinterpret_cast<const BYTE*>(&dm) + dm.dmSize;
  EXPECT_EQ(std::vector<BYTE>(priv, priv + 4), std::vector<BYTE>(4, 0x5A));
  EXPECT_LE(priv + 4, buf.data() + buf.size());
}

TEST_F(SpoolerAnsi, LevelsOneAndFourAndTheFailuresOfTheWideCall) {
  HANDLE h = Open("b\xDCro mfp");  // names compare without regard to case
  auto one = Query([&](LPBYTE b, DWORD cb, LPDWORD n) { return GetPrinterA(h, 1, b, cb, n); });
  const auto& p1 = *reinterpret_cast<const PRINTER_INFO_1A*>(one.data());
  EXPECT_EQ(Text(p1.pName), "B\xFCro MFP");
  // The text ends in a comma because nothing follows the driver name, even though this printer has
  // a comment: comments do not go into it.
  EXPECT_EQ(Text(p1.pDescription), "B\xFCro MFP,Caf\xE9 Driver,");
  auto four = Query([&](LPBYTE b, DWORD cb, LPDWORD n) { return GetPrinterA(h, 4, b, cb, n); });
  const auto& p4 = *reinterpret_cast<const PRINTER_INFO_4A*>(four.data());
  EXPECT_EQ(Text(p4.pPrinterName), "B\xFCro MFP");
  EXPECT_EQ(p4.pServerName, nullptr);

  DWORD needed = 0;
  EXPECT_FALSE(GetPrinterA(h, 3, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_LEVEL));
  // A null buffer is accepted as a size query only together with size 0; with any claimed size,
  // here 8, it is a different error from a short buffer.
  EXPECT_FALSE(GetPrinterA(h, 2, nullptr, 8, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_USER_BUFFER));
  EXPECT_FALSE(GetPrinterA(nullptr, 2, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

  // A separate handle, so that these attempts leave the fixture's h_ alone.
  HANDLE none = nullptr;
  EXPECT_FALSE(OpenPrinterA(const_cast<char*>("Nobody"), &none, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
  // The defaults' access reaches the wide call: a user who is no administrator may not administer.
  plat::SetMachineSetting("Administrators", u"");
  PRINTER_DEFAULTSA admin{nullptr, nullptr, PRINTER_ACCESS_ADMINISTER};
  EXPECT_FALSE(OpenPrinterA(const_cast<char*>("Plain"), &none, &admin));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  PRINTER_DEFAULTSA use{const_cast<char*>("RAW"), nullptr, PRINTER_ACCESS_USE};
  ASSERT_TRUE(OpenPrinterA(const_cast<char*>("Plain"), &none, &use));
  ClosePrinter(none);
}

TEST_F(SpoolerAnsi, EnumerationGivesEveryPrinterInAnsi) {
  DWORD count = 0;
  auto buf = Query(
      [&](LPBYTE b, DWORD cb, LPDWORD n) { return EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, b, cb, n, &count); });
  // Stops here on a wrong count, because items[1] is read below. The count comes from the last
  // call in Query, the one that succeeded.
  ASSERT_EQ(count, 2u);
  const auto* items = reinterpret_cast<const PRINTER_INFO_2A*>(buf.data());
  EXPECT_EQ(Text(items[0].pPrinterName), "B\xFCro MFP");
  EXPECT_EQ(Text(items[1].pPrinterName), "Plain");
  EXPECT_EQ(Text(items[1].pPortName), "LPT1:");
  // A printer installed without a device mode gives a null pointer, not an empty record.
  EXPECT_EQ(items[1].pDevMode, nullptr);
  auto four = Query(
      [&](LPBYTE b, DWORD cb, LPDWORD n) { return EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 4, b, cb, n, &count); });
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(Text(reinterpret_cast<const PRINTER_INFO_4A*>(four.data())[1].pPrinterName), "Plain");
  // Nothing to list: success with no records once there is a buffer.
  BYTE one = 0;
  // Starts at a value the call cannot leave by accident; count likewise still holds 2 from the
  // query above, so both zeros prove that the call wrote them.
  DWORD needed = 99;
  EXPECT_TRUE(EnumPrintersA(PRINTER_ENUM_CONNECTIONS, nullptr, 2, &one, 1, &needed, &count));
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(needed, 0u);
  EXPECT_FALSE(EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(EnumPrintersA(PRINTER_ENUM_NAME, const_cast<char*>("\\\\elsewhere"), 2, nullptr, 0, &needed, &count));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));
}

TEST_F(SpoolerAnsi, DriverFilesInAnsi) {
  HANDLE h = Open("B\xFCro MFP");
  auto three = Query([&](LPBYTE b, DWORD cb, LPDWORD n) { return GetPrinterDriverA(h, nullptr, 3, b, cb, n); });
  const auto& d = *reinterpret_cast<const DRIVER_INFO_3A*>(three.data());
  // SetUp names bare files, while the driver records give full paths, so each expected file gets
  // this prefix.
  const std::string dir = "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";
  EXPECT_EQ(d.cVersion, 3u);
  EXPECT_EQ(Text(d.pName), "Caf\xE9 Driver");
  EXPECT_EQ(Text(d.pEnvironment), "Windows x64");
  EXPECT_EQ(Text(d.pDriverPath), dir + "cafe.dll");
  EXPECT_EQ(Text(d.pConfigFile), dir + "mfpui.dll");
  EXPECT_EQ(MultiText(d.pDependentFiles), (std::vector<std::string>{dir + "r\xE9s.dll", dir + "two.dll"}));
  EXPECT_EQ(Text(d.pDefaultDataType), "RAW");
  auto two = Query([&](LPBYTE b, DWORD cb, LPDWORD n) {
    return GetPrinterDriverA(h, const_cast<char*>("Windows x64"), 2, b, cb, n);
  });
  // A null environment has to mean the same as "Windows x64", so both queries need equally many
  // bytes.
  EXPECT_EQ(two.size(),
            Query([&](LPBYTE b, DWORD cb, LPDWORD n) { return GetPrinterDriverA(h, nullptr, 2, b, cb, n); }).size());
  EXPECT_EQ(Text(reinterpret_cast<const DRIVER_INFO_2A*>(two.data())->pDataFile), dir + "mfpdrv.dat");
  DWORD needed = 0;
  EXPECT_FALSE(GetPrinterDriverA(h, const_cast<char*>("Windows 95"), 3, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_ENVIRONMENT));
  EXPECT_FALSE(GetPrinterDriverA(h, nullptr, 4, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_LEVEL));
}

TEST_F(SpoolerAnsi, PrinterDataTextsInAnsiBytesOthersUnchanged) {
  HANDLE h = Open("B\xFCro MFP");
  // The expected bytes are built with explicit lengths, because the terminators belong to the
  // value and a plain literal would stop at the first one. The REG_SZ text takes 6 bytes, five
  // letters and a null, where the wide value takes 12. The REG_DWORD keeps its 4 bytes, 0x01020304
  // lying in memory as 04 03 02 01.
  struct Case {
    const char* name;
    DWORD type;
    std::string bytes;
  } cases[] = {
      {"caf\xC9", REG_SZ, std::string("cr\xE8me\0", 6)},  // the name compares without case
      {"List", REG_MULTI_SZ, std::string("\xE0\0bc\0\0", 6)},
      {"Memory", REG_DWORD, std::string("\x04\x03\x02\x01", 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DWORD type = 0, needed = 0;
    // Unlike GetPrinterA, this call returns its error code directly, and a short buffer is
    // ERROR_MORE_DATA. Size and type are filled in all the same.
    EXPECT_EQ(GetPrinterDataA(h, const_cast<char*>(c.name), &type, nullptr, 0, &needed),
              static_cast<DWORD>(ERROR_MORE_DATA));
    EXPECT_EQ(needed, c.bytes.size());
    EXPECT_EQ(type, c.type);
    // The filler makes any byte the call fails to write stand out in the comparison.
    std::string out(needed, '?');
    EXPECT_EQ(
        GetPrinterDataA(h, const_cast<char*>(c.name), &type, reinterpret_cast<BYTE*>(out.data()), needed, &needed),
        static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(out, c.bytes);
  }
  // Begins nonzero, so the check below shows that a missing value resets the size.
  DWORD type = 0, needed = 7;
  BYTE buf[16];
  EXPECT_EQ(GetPrinterDataA(h, const_cast<char*>("Absent"), &type, buf, sizeof buf, &needed),
            static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(needed, 0u);
  EXPECT_EQ(GetPrinterDataExA(h, "", "Memory", &type, buf, sizeof buf, &needed),
            static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(GetPrinterDataExA(h, "PrinterDriverData", "Memory", &type, nullptr, 4, &needed),
            static_cast<DWORD>(ERROR_INVALID_USER_BUFFER));
  EXPECT_EQ(GetPrinterDataA(nullptr, const_cast<char*>("Memory"), &type, buf, sizeof buf, &needed),
            static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

}  // namespace
