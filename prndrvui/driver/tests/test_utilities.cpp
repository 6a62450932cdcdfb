/*
 * Exercises the driver's helper functions against a simulated machine: user, administrators,
 * fonts, display, registry and a drive mapped to host folders. A typical test builds a printer,
 * installs and opens it through the fixture, calls a helper with that handle, then checks both the
 * return value and what is left on disk or in the registry. The installed printer outlives its
 * handle, so some tests close it and reopen it with other rights or from a child process. Tests
 * that need no printer work on plain buffers and records.
 */
#include "prndriver/utilities.h"
#include "prndriver/mediator_services.h"

#include <cstring>
#include <filesystem>
#include <fstream>

#include "driver_fixture.h"
#include "plat/testing/gdi.h"
#include "plat/identity.h"
#include "plat/testing/identity.h"
#include "plat/unicode.h"
#include "drvbase/xpi.h"
#include "win/fileapi.h"
#include "win/handleapi.h"
#include "win/libloaderapi.h"
#include "win/winreg.h"

namespace {

namespace fs = std::filesystem;
using drvtest::ContextPrinter;

// The work folder of a process of the system account whose thread impersonates "alice".
MFPTEST_CHILD(system_work_folder) {
  // Exit codes tell the parent what failed: 2 when the printer did not open, 1 when the folder
  // call failed, 0 on success.
  HANDLE printer = nullptr;
  WCHAR name[] = u"P1";
  if (!OpenPrinterW(name, &printer, nullptr)) return 2;
  // Impersonation covers the folder call alone; the printer is opened before it and closed after
  // it, both as the process user.
  plat::SetThreadImpersonation(u"alice");
  WCHAR folder[260] = {};
  const BOOL ok = GetUserWorkFolder(folder, printer);
  plat::SetThreadImpersonation(std::nullopt);
  ClosePrinter(printer);
  std::printf("%s\n", plat::ToUtf8(plat::U16View(folder)).c_str());
  return ok ? 0 : 1;
}

class UtilitiesTest : public drvtest::ContextTest {};

TEST_F(UtilitiesTest, WorkFolderOfTheProcessUser) {
  InstallAndOpen(ContextPrinter());
  WCHAR folder[260];
  // Filled with a nonzero byte so that the comparison below holds only if the call writes its own
  // terminating NUL.
  std::memset(folder, 0x55, sizeof(folder));
  ASSERT_TRUE(GetUserWorkFolder(folder, printer_));
  EXPECT_EQ(u"C:\\Users\\tester\\Korvath\\QTR-5165\\PS3", plat::U16View(folder));
  EXPECT_TRUE(fs::is_directory(Host("drive_c/Users/tester/Korvath/QTR-5165/PS3")));
  // A second call finds the folders in place.
  EXPECT_TRUE(GetUserWorkFolder(folder, printer_));
}

TEST_F(UtilitiesTest, WorkFolderOfTheSystemAccountIsTheImpersonatedUsers) {
  InstallAndOpen(ContextPrinter());
  // The child opens the printer by name for itself, so only the installation is needed here, not
  // this handle.
  Close();
  mfptest::ChildResult r = mfptest::RunChild("system_work_folder", {}, 30000, {"MFP_USER=SYSTEM"});
  ASSERT_EQ(0, r.exit_code) << r.output;
  EXPECT_NE(std::string::npos, r.output.find("C:\\Users\\alice\\Korvath\\QTR-5165\\PS3")) << r.output;
  EXPECT_TRUE(fs::is_directory(Host("drive_c/Users/alice/Korvath/QTR-5165/PS3")));
  // Finding the right folder is not enough: nothing may have been made in the system account's own
  // profile either.
  EXPECT_FALSE(fs::exists(Host("drive_c/Windows/system32/config/systemprofile/Korvath")));
}

TEST_F(UtilitiesTest, WorkFolderNeedsTheResourceLibrary) {
  InstallAndOpen(ContextPrinter({.resources = false}));
  WCHAR folder[260] = {};
  EXPECT_FALSE(GetUserWorkFolder(folder, printer_));
  // Checked at the topmost folder of the path, so a failure after creating only part of it would
  // show as well.
  EXPECT_FALSE(fs::exists(Host("drive_c/Users/tester/Korvath")));
}

TEST_F(UtilitiesTest, RegistryProbeLeavesNoKey) {
  EXPECT_EQ(0, CanWriteToRegistry());  // a user who does not administer the machine
  plat::SetMachineSetting("Administrators", u"tester");
  EXPECT_EQ(1, CanWriteToRegistry());
  HKEY key = nullptr;
  // Runs after one refused and one successful probe, so the key must be gone even when the probe
  // was able to create it.
  EXPECT_NE(ERROR_SUCCESS,
            RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\CanWrite2Registry",
                          0, KEY_READ, &key));
}

TEST_F(UtilitiesTest, DeviceOptionsFileOpensInTheReaderLibrary) {
  struct Case {
    const char* name;
    // The damaged text lacks its closing Options tag and must fail to open just as a missing file
    // does.
    const char* xml;  // null: no "prndrvval.xml" among the driver files
    int opened;
    int valid;
  };
  const Case cases[] = {
      {"valid", "<Options><Valid>1</Valid><Memory>256</Memory></Options>", 1, 1},
      {"valid_zero", "<Options><Valid>0</Valid></Options>", 1, 0},
      {"damaged", "<Options><Valid>1</Valid>", 0, 0},
      {"missing", nullptr, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mediator_.reset();  // its libraries are unloaded before their files are written again
    mfptest::PrinterBuilder b = ContextPrinter();
    b.Replace();
    if (c.xml) b.DependentFile(u"prndrvval.xml", mfptest::FileContent::Text(c.xml));
    CMediator& mediator = Mediator(b);
    // Starts as a value that is neither null nor a real module, so the null check below proves
    // that a failed open clears it.
    HMODULE library = reinterpret_cast<HMODULE>(1);
    ASSERT_EQ(c.opened, OpenDeviceOptionsXml(printer_, &library, &mediator));
    if (!c.opened) {
      EXPECT_EQ(nullptr, library);
      continue;
    }
    ASSERT_NE(nullptr, library);
    auto get = reinterpret_cast<XmlGetValueFn>(GetProcAddress(library, "fnGetXmlVal"));
    ASSERT_NE(nullptr, get);
    EXPECT_EQ(c.valid, get(u"Valid"));
    // Memory is present only in the case whose Valid is 1, so it is not asked for otherwise.
    if (c.valid) {
      EXPECT_EQ(256, get(u"Memory"));
    }
    FreeLibrary(library);
  }
  HMODULE library = nullptr;
  EXPECT_EQ(0, OpenDeviceOptionsXml(nullptr, &library, mediator_.get()));
}

TEST_F(UtilitiesTest, PrinterDataHelpers) {
  plat::SetMachineSetting("Administrators", u"tester");
  InstallAndOpen(
      ContextPrinter().Data(u"FontSubAll", REG_MULTI_SZ, std::vector<std::u16string>{u"Arial", u"Helvetica"}));
  // The fixture's handle is replaced by one with full access, because writing printer data needs
  // administer rights; that is why the user was made an administrator first.
  Close();
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  WCHAR p1[] = u"P1";
  ASSERT_TRUE(OpenPrinterW(p1, &printer_, &all));
  std::unique_ptr<BYTE[]> subs;
  const WORD size = ReadFontSubAll(printer_, &subs);
  // Size in bytes: "Arial" and its NUL take 6 units, "Helvetica" and its NUL 10, the list's
  // closing NUL 1, so 17 units or 34 bytes. The second name therefore starts at byte 12.
  ASSERT_EQ(2u * (6 + 10 + 1), size);
  EXPECT_EQ(u"Helvetica", plat::U16View(reinterpret_cast<const char16_t*>(subs.get() + 12)));
  EXPECT_EQ(ERROR_SUCCESS, WriteOverlaysPrinterData(printer_, u"C:\\Overlays"));
  WCHAR value[32] = {};
  DWORD type = 0, needed = 0;
  WCHAR name[] = u"Overlays";
  ASSERT_EQ(ERROR_SUCCESS,
            GetPrinterDataW(printer_, name, &type, reinterpret_cast<LPBYTE>(value), sizeof(value), &needed));
  EXPECT_EQ(REG_SZ, type);
  EXPECT_EQ(2u * 12, needed);  // the NUL included
  Close();
  InstallAndOpen(ContextPrinter({}, u"P2"));
  // The buffer still holds the first printer's list, so this also shows that a read finding
  // nothing releases it and leaves null.
  EXPECT_EQ(0, ReadFontSubAll(printer_, &subs));
  EXPECT_EQ(nullptr, subs);
}

class FontsTest : public drvtest::ContextTest {
 protected:
  void SetUp() override {
    ContextTest::SetUp();
    // Arial has two character sets to provoke a duplicate, and System is a raster font, which the
    // enumeration leaves out; three families remain.
    plat::SetFontList({{u"Arial", TRUETYPE_FONTTYPE, {ANSI_CHARSET, SHIFTJIS_CHARSET}},
                       {u"Times New Roman (TrueType)", TRUETYPE_FONTTYPE, {ANSI_CHARSET}},
                       {u"Courier", DEVICE_FONTTYPE, {OEM_CHARSET}},
                       {u"System", RASTER_FONTTYPE, {ANSI_CHARSET}}});
  }
};

TEST_F(FontsTest, EnumerateFontsListsEachFamilyOnce) {
  HDC dc = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
  ASSERT_NE(nullptr, dc);
  std::unique_ptr<FontList> list = EnumerateFonts(dc);
  DeleteDC(dc);
  ASSERT_TRUE(list);
  ASSERT_EQ(3, list->total);
  EXPECT_EQ(u"Arial", list->Name(0));
  EXPECT_EQ(u"Courier", list->Name(2));
  EXPECT_EQ(kFontKindTrueType, list->kinds[0]);
  EXPECT_EQ(kFontKindDevice, list->kinds[2]);
  EXPECT_EQ(ANSI_CHARSET, GetFontCharset(list.get(), u"Arial"));
  EXPECT_EQ(OEM_CHARSET, GetFontCharset(list.get(), u"Courier"));
  // -2 means the face is not in the list. Names are matched with case, so "arial" is not found,
  // and a null list answers the same.
  EXPECT_EQ(-2, GetFontCharset(list.get(), u"System"));
  EXPECT_EQ(-2, GetFontCharset(list.get(), u"arial"));
  EXPECT_EQ(-2, GetFontCharset(nullptr, u"Arial"));
}

TEST_F(FontsTest, SubstitutionTextFromTheModelDescription) {
  InstallAndOpen(ContextPrinter());
  HANDLE xpi = OpenXpiFile(printer_);
  ASSERT_NE(INVALID_HANDLE_VALUE, xpi);
  auto d = ReadXpiDescription(xpi);
  // The description is used after its file is closed, so it must not depend on the handle.
  CloseHandle(xpi);
  ASSERT_TRUE(d);
  // The length is given because the text contains NULs: pairs of 16, 33 and 22 units plus the
  // closing NUL make 72. The face with the "(TrueType)" suffix is followed by a pair for its plain
  // name.
  const std::u16string expected(u"Arial\0Helvetica\0Times New Roman (TrueType)\0Times\0Times New Roman\0Times\0\0", 72);
  // With no buffer the call only measures, and the result is in bytes, not units.
  const DWORD size = BuildFontSubstitutionText(d.get(), nullptr, 0);
  EXPECT_EQ(expected.size() * 2, size);
  std::vector<WCHAR> text(size / 2 + 8, u'#');
  EXPECT_EQ(size, BuildFontSubstitutionText(d.get(), text.data(), DWORD(text.size() * 2)));
  EXPECT_EQ(expected, std::u16string(text.data(), expected.size()));
  // A buffer too small for every pair takes those that fit and never more.
  std::vector<WCHAR> small(20, u'#');
  // 36 bytes are 18 units. The first pair takes 16 and the closing NUL 1; the next pair needs 33
  // and is dropped whole. The return value is still the full size, so it does not tell how much
  // was written.
  EXPECT_EQ(size, BuildFontSubstitutionText(d.get(), small.data(), 36));
  EXPECT_EQ(std::u16string(u"Arial\0Helvetica\0\0", 17), std::u16string(small.data(), 17));
  EXPECT_EQ(u'#', small[18]);
  // Without a display nothing is made.
  plat::SetDisplayAvailable(false);
  EXPECT_EQ(0u, BuildFontSubstitutionText(d.get(), nullptr, 0));
  plat::SetDisplayAvailable(true);
}

TEST(SubstitutionPairTest, SameFaceIsAppendedOnce) {
  WCHAR buf[40] = {};
  // The arguments are the start of the text, its current end and the limit. The new end is 6 + 10
  // = 16 units on.
  WCHAR* end = AppendSubstitutionPair(buf, buf, buf + 39, u"Arial", u"Helvetica");
  EXPECT_EQ(buf + 16, end);
  // An unchanged end means nothing was added: the face is already listed, and its first substitute
  // stays even though another is offered.
  EXPECT_EQ(end, AppendSubstitutionPair(buf, end, buf + 39, u"Arial", u"Courier"));
  end = AppendSubstitutionPair(buf, end, buf + 39, u"Symbol", u"Courier");
  EXPECT_EQ(buf + 31, end);
  // This pair needs 10 + 8 = 18 units, but only 39 - 31 = 8 are left before the limit.
  EXPECT_EQ(end, AppendSubstitutionPair(buf, end, buf + 39, u"Wingdings", u"Courier"));  // does not fit
}

TEST(OutputPaperSizeTest, ByOutputSizeMode) {
  DevmodeBuffer dm;
  dm.Public()->dmPaperSize = 9;
  dm.Private().OutputPaperSize() = 8;
  // Mode 1 takes the private output size, modes 0 and 2 the public paper size, and the modes
  // outside that range give 0.
  const struct { int16_t mode, paper; } cases[] = {{0, 9}, {1, 8}, {2, 9}, {3, 0}, {-1, 0}};
  for (const auto& c : cases) {
    dm.Private().OutputSizeMode() = c.mode;
    EXPECT_EQ(c.paper, GetOutputPaperSize(dm.bytes.data())) << c.mode;
  }
}

class WatermarkFilesTest : public drvtest::ContextTest {
 protected:
  static void SetPath(std::vector<BYTE>& record, std::size_t offset, std::u16string_view path) {
    // Clearing the whole field first removes an older, longer path and supplies the NUL. The path
    // must be shorter than the field, as its length is not checked.
    std::memset(record.data() + offset, 0, kWatermarkPathChars * 2);
    std::memcpy(record.data() + offset, path.data(), path.size() * 2);
  }
  static uint32_t Flags(const std::vector<BYTE>& record) {
    uint32_t f;
    std::memcpy(&f, record.data(), 4);
    return f;
  }
};

TEST_F(WatermarkFilesTest, MarkRendered) {
  std::vector<BYTE> record(kWatermarkRecordSize, 0);
  MarkWatermarkRendered(nullptr, record.data());
  EXPECT_EQ(64u, Flags(record));
  SetPath(record, WatermarkData::kColorFile, u"C:\\x.CWM");
  MarkWatermarkRendered(nullptr, record.data());
  // The same record held 64 before, so the flag is replaced rather than added to: a colour path
  // gives 32, an empty one 64.
  EXPECT_EQ(32u, Flags(record));
  EXPECT_EQ(u"C:\\x.CWM", plat::U16View(reinterpret_cast<const char16_t*>(record.data() + WatermarkData::kColorFile)));
}

TEST_F(WatermarkFilesTest, DeletesOnlyRendererFilesInTheWorkFolder) {
  InstallAndOpen(ContextPrinter());
  WCHAR folder[260] = {};
  // This call also creates the folder, so it must come before the files are written into it.
  ASSERT_TRUE(GetUserWorkFolder(folder, printer_));
  const std::u16string work(plat::U16View(folder));
  const fs::path host = Host("drive_c/Users/tester/Korvath/QTR-5165/PS3");
  for (const char* f : {"0000ABCD.WM", "0000ABCD.CWM", "a.WM", "keep.txt", "0000ABCG.WM"})
    std::ofstream(host / f) << "x";
  std::ofstream(Host("drive_c/Users/tester/victim.WM")) << "x";
  struct Case {
    std::u16string path1, path2;
    int deleted;
  };
  const Case cases[] = {
      {work + u"\\0000ABCD.WM", work + u"\\0000abcd.cwm", 2},
      {work + u"\\keep.txt", u"", 0},               // not a renderer file
      {work + u"\\a.WM", u"", 0},                   // not a name the renderer is given
      {work + u"\\0000ABCG.WM", u"", 0},            // not eight hexadecimal digits
      {u"C:\\Users\\tester\\victim.WM", u"", 0},    // outside the work folder
      {work + u"\\..\\..\\..\\victim.WM", u"", 0},  // climbing out
      {work + u"\\missing.WM", u"", 0},
  };
  for (const Case& c : cases) {
    // A fresh zeroed record per case keeps flags and paths of one case out of the next.
    std::vector<BYTE> record(kWatermarkRecordSize, 0);
    SetPath(record, WatermarkData::kFile, c.path1);
    SetPath(record, WatermarkData::kColorFile, c.path2);
    EXPECT_EQ(c.deleted, DeleteRenderedWatermarkFiles(record.data(), printer_)) << plat::ToUtf8(c.path1);
  }
  // The counts alone would not show which files went, so the disk is checked too, including the
  // file that the climbing path resolves to.
  EXPECT_FALSE(fs::exists(host / "0000ABCD.WM"));
  EXPECT_FALSE(fs::exists(host / "0000ABCD.CWM"));
  EXPECT_TRUE(fs::exists(host / "a.WM"));
  EXPECT_TRUE(fs::exists(host / "0000ABCG.WM"));
  EXPECT_TRUE(fs::exists(host / "keep.txt"));
  EXPECT_TRUE(fs::exists(Host("drive_c/Users/tester/victim.WM")));
}

}  // namespace
