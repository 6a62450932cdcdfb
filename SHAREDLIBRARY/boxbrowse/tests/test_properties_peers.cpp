// The property sheet's pages against the simulated device, and the bitmap-file reader of the
// page's picture.
#include <plat/testing/automation.h>
#include <plat/unicode.h>

#include <win/htmlhelp.h>
#include <win/prsht.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "backend_fixture.h"
#include <boxservice/pages.h>

#include "boxbrowse/browser_dialogs.h"
#include "boxbrowse/devices.h"
#include "boxbrowse/properties.h"

namespace au = plat::automation;

namespace {

// Boxes 7, 42 and 123, all named Scans, with the used disk and keeping period of the table
// below; box 2 protected with "12345".
std::string Profile() {
  // Box 7 keeps "preservation" 5 while its flag is 0, so a page that looked at the days alone
  // would wrongly show "5 days"; box 123 has the flag set but 0 days. The used sizes 9999 and
  // 10000 stand on either side of the change from KB to MB.
  return R"({"version": "V1.0", "session_id": 4711, "boxes": [
    {"no": 7, "name": "Scans", "used_disk": 9999, "preservation_flag": 0, "preservation": 5,
     "folders": [{"id": 3, "name": "Invoices", "created": 1600000100, "updated": 1600000200}],
     "documents": [{"id": 42, "name": "Report", "size_kb": 300, "source": 8, "color": 1,
                    "pages": [{"no": 1, "size": 1234, "path": "/pages/42-1.jpg", "thumb": "/thumb.jpg",
                               "mres": 6000, "sres": 3000, "mlen": 1000, "slen": 2000, "paper": 31}]}]},
    {"no": 42, "name": "Scans", "used_disk": 10000, "preservation_flag": 1, "preservation": 30,
     "warning": "Full soon"},
    {"no": 123, "name": "Scans", "used_disk": 12, "preservation_flag": 1, "preservation": 0},
    {"no": 2, "name": "Private", "password": "12345", "protected": 1}]})";
}

// The pages take what they show from g_ globals as well as from the device, so each test sets
// those globals before it builds its page. Only the state that SetUp and TearDown touch is renewed
// here; a test that changes another global which matters later has to put it back itself.
class Properties : public boxtest::BrowserTest {
 protected:
  // The device has to run with its profile before the connection is opened. A failed ASSERT_TRUE
  // here keeps the test body from running, though TearDown still runs.
  void SetUp() override {
    BrowserTest::SetUp();
    StartDevice(Profile());
    CSHLIBException e;
    ASSERT_TRUE(backend_->OpenConnection(boxtest::kDevice, &e));
    std::strcpy(g_szDeviceName, "MFP One");
    g_bListFocus = 0;
  }
  // g_pBoxEntries points into this fixture object, which is destroyed after each test, so the
  // pointer and its count are cleared before the base class takes down the rest.
  void TearDown() override {
    g_pBoxEntries = nullptr;
    g_nBoxCount = 0;
    BrowserTest::TearDown();
  }
  // The box list of the browser holding only `number` as its current box.
  void CurrentBox(std::uint32_t number, std::uint32_t is_protected = 0) {
    // The whole entry is reset first, since BoxPageValues calls this once per case and nothing of
    // the previous box may remain. List, count, index and number are then set together, so that
    // they agree on the one box at index 0.
    entry_ = BoxListEntry{};
    entry_.boxNumber = number;
    std::strcpy(entry_.boxName, "Scans");
    entry_.isProtected = is_protected;
    g_pBoxEntries = &entry_;
    g_nBoxCount = 1;
    g_nBoxIndex = 0;
    g_nBoxNumber = number;
  }
  // ADD_FAILURE records the failure without ending the test, which lets a session report from
  // inside a modal loop.
  static void Fail(const std::string& why) { ADD_FAILURE() << why; }
  // A sheet titled `title` holding `page`, run modally while `script` drives it.
  static INT_PTR RunSheet(const char16_t* title, CPropertyPage& page, au::SheetScript script) {
    // The script is registered before DoModal, because DoModal does not return until the sheet has
    // closed. The sheet is local and the page belongs to the caller, so the page outlives the
    // sheet that points to it.
    au::ExpectSheet(title, std::move(script));
    CSHLIBPropertySheet sheet(title, FALSE);
    sheet.AddPage(&page);
    return sheet.DoModal();
  }
  // Storage behind g_pBoxEntries; it is a member so that it lasts for the whole test and not just
  // for the call of CurrentBox.
  BoxListEntry entry_{};
};

// Each case opens a sheet of its own on another box, so a value left over from the box before
// would show up as a mismatch.
TEST_F(Properties, BoxPageValues) {
  struct Case {
    std::uint32_t box;
    const char16_t* name;
    const char16_t* used;
    const char16_t* kept;
    // True where the profile gives the box a "warning"; it decides both the text of control 4072
    // and whether that control is enabled.
    bool notice;
  } cases[] = {
      {7, u"007 Scans", u"9999 KB", u"", false},  // the device's keeping flag off
      {42, u"042 Scans", u"10 MB", u"30 days", true},
      {123, u"123 Scans", u"12 KB", u"", false},  // kept for 0 days: no text
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.box);
    CurrentBox(c.box);
    au::Session ui(Fail);
    CBoxProperty box(nullptr);
    EXPECT_EQ(RunSheet(u"Box Properties", box,
                       [&](au::SheetDriver& s) {
                         EXPECT_EQ(s.PageTitle(0), u"General");
                         // Cancel and Apply are hidden but Cancel's window still exists, which is
                         // why its rectangle can be compared with that of OK below.
                         EXPECT_FALSE(s.ButtonVisible(IDCANCEL));
                         EXPECT_FALSE(s.ButtonVisible(ID_APPLY_NOW));
                         EXPECT_EQ(au::ReadText(GetDlgItem(s.hwnd(), IDOK)), u"OK");
                         EXPECT_EQ(au::ReadText(GetDlgItem(s.hwnd(), IDHELP)), u"&Help");
                         // OK stands where Cancel was.
                         EXPECT_EQ(au::ScreenRect(GetDlgItem(s.hwnd(), IDOK)).left,
                                   au::ScreenRect(GetDlgItem(s.hwnd(), IDCANCEL)).left);
                         au::DialogDriver page = s.Page();
                         EXPECT_EQ(page.Text(32811), c.name);
                         EXPECT_EQ(page.Text(32813), c.used);
                         EXPECT_EQ(page.Text(32814), c.kept);
                         // Box 7 is the one box in the profile with contents, one folder and one
                         // document. The words stay plural even for a count of one.
                         EXPECT_EQ(page.Text(32812),
                                   c.box == 7 ? u"1 folders, 1 documents" : u"0 folders, 0 documents");
                         EXPECT_EQ(page.Text(4070), u"No");
                         EXPECT_EQ(page.Text(32816), u"Normal");
                         EXPECT_EQ(page.Text(4072), c.notice ? u"Full soon" : u"");
                         EXPECT_EQ(page.Enabled(4072), c.notice);
                         EXPECT_EQ(page.Text(4104), u"Contents:");
                         s.Ok();
                       }),
              IDOK);
  }
}

// Number 0 gives the bare name. Other numbers are padded with zeros to at least three digits, so 9
// becomes 009, while 1000 keeps its four digits and is not cut.
TEST_F(Properties, BoxNumberAndNameText) {
  EXPECT_EQ(CBoxProperty::NumberAndName(0, "Public"), "Public");
  EXPECT_EQ(CBoxProperty::NumberAndName(9, "S"), "009 S");
  EXPECT_EQ(CBoxProperty::NumberAndName(10, "S"), "010 S");
  EXPECT_EQ(CBoxProperty::NumberAndName(99, "S"), "099 S");
  EXPECT_EQ(CBoxProperty::NumberAndName(100, "S"), "100 S");
  EXPECT_EQ(CBoxProperty::NumberAndName(1000, "S"), "1000 S");
}

// The page closes the sheet after its message; the script lets the posted end arrive.
void WaitForTheSheetToEnd(au::SheetDriver& s) {
  // The loop is bounded to 100 pumps, so a sheet that never closes ends in a failed expectation
  // and not in a hang.
  for (int i = 0; i < 100 && s.IsOpen(); ++i) au::Pump();
  EXPECT_FALSE(s.IsOpen());
}

TEST_F(Properties, ARefusedPasswordShowsText300AndEndsTheSheet) {
  // Box 2 has the password "12345" in the profile; marking the entry as protected and storing
  // "wrong" makes the device turn the page down.
  CurrentBox(2, 1);
  std::strcpy(g_szBoxPassword, "wrong");
  au::Session ui(Fail);
  ui.ExpectMessageBox(u"The password was not accepted by the device.\n", IDOK);
  CBoxProperty box(nullptr);
  // The script presses no button, so IDCANCEL has to come from the page ending the sheet on its
  // own. The message box is announced beforehand because it appears while DoModal is still
  // running.
  EXPECT_EQ(RunSheet(u"Box Properties", box, WaitForTheSheetToEnd), IDCANCEL);
  ASSERT_EQ(ui.MessageBoxes().size(), 1u);
  EXPECT_EQ(ui.MessageBoxes()[0].caption, u"Box Browser");
}

TEST_F(Properties, FolderAndDocumentPages) {
  CurrentBox(7);
  // The id matches the folder that the profile puts in box 7. The location text is then put
  // together from the device name set in SetUp and the name of the box.
  g_nFolderId = 3;
  g_strFolderName = "Invoices";
  au::Session ui(Fail);
  CSHLIBFolderProperty folder(nullptr);
  EXPECT_EQ(RunSheet(u"Folder Properties", folder,
                     [&](au::SheetDriver& s) {
                       au::DialogDriver page = s.Page();
                       EXPECT_EQ(page.Text(32811), u"Invoices");
                       EXPECT_EQ(page.Text(32812), u"MFP One in Scans");
                       EXPECT_EQ(page.Text(32814), u"Normal");
                       s.Ok();
                     }),
            IDOK);
  // The document at the top level of the box: the location names no folder; without a name
  // the device's address stands for it.
  g_nFolderId = 0;
  g_nDocumentId = 42;
  g_szDeviceName[0] = '\0';
  std::strcpy(g_szDeviceAddress, "127.0.0.7");
  CDocumentProperty document(nullptr);
  EXPECT_EQ(RunSheet(u"Document Properties", document,
                     [&](au::SheetDriver& s) {
                       au::DialogDriver page = s.Page();
                       EXPECT_EQ(page.Text(4078), u"Report");
                       EXPECT_EQ(page.Text(4093), u"127.0.0.7 in Scans");
                       EXPECT_EQ(page.Text(4095), u"1");
                       s.Ok();
                     }),
            IDOK);
}

TEST_F(Properties, DocumentPicturesBySourceKind) {
  // A kind without a picture, here 5, yields 0 and not some default resource, so a caller can tell
  // that there is nothing to load.
  const std::pair<std::uint32_t, UINT> kinds[] = {{0, 4277}, {1, 4102}, {2, 4280}, {3, 4103}, {10, 4108}, {5, 0}};
  for (const auto& [kind, picture] : kinds) EXPECT_EQ(CDocumentProperty::PictureOf(kind), picture) << kind;
}

TEST_F(Properties, TheBoxPictureIsDrawnWithMagentaTransparent) {
  CurrentBox(7);
  au::Session ui(Fail);
  CBoxProperty box(nullptr);
  EXPECT_EQ(RunSheet(u"Box Properties", box,
                     [&](au::SheetDriver& s) {
                       au::DialogDriver page = s.Page();
                       const auto image = au::Picture(page.hwnd());
                       // ASSERT_GT leaves just this lambda. If no picture could be taken, the
                       // pixel checks and s.Ok() are skipped.
                       ASSERT_GT(image.width, 0);
                       // The picture's place in the page, at (10, 30) of control 4124.
                       POINT at{10, 30};
                       // The offset is relative to control 4124 but the picture was taken of the
                       // whole page, so the point has to be moved into the page's coordinates
                       // before it can index a pixel.
                       MapWindowPoints(page.Control(4124), page.hwnd(), &at, 1);
                       // The box's body is drawn, its magenta ground is not: the page shows through.
                       EXPECT_EQ(image.at(at.x + 16, at.y + 16), RGB(200, 140, 70));
                       // One pixel inside the picture's corner is compared with one three pixels
                       // to the left of the picture on the same row. Equal colours prove that the
                       // page itself shows there, which the check against magenta alone would not.
                       const COLORREF ground = image.at(at.x + 1, at.y + 1);
                       EXPECT_NE(ground, RGB(255, 0, 255));
                       EXPECT_EQ(ground, image.at(at.x - 3, at.y + 1));
                       s.Ok();
                     }),
            IDOK);
}

// The profile names /thumb.jpg for the page, but this test puts no such file in the device's
// folder, so fetching the thumbnail fails.
TEST_F(Properties, APageWithoutItsThumbnailShowsText90AndEndsTheSheet) {
  CurrentBox(7);
  g_nFolderId = 0;
  g_nDocumentId = 42;
  // The index counts from 0: it picks the page whose "no" is 1.
  g_nPropertyPageIndex = 0;
  g_strTempFolder = "C:\\Users\\tester\\AppData\\Local\\Temp";
  au::Session ui(Fail);
  ui.ExpectMessageBox(u"The page thumbnail could not be read.", IDOK);
  CSHLIBPageProperty page;
  // The temporary folder is given without a closing backslash, so the path has to gain one before
  // the file name.
  EXPECT_EQ(page.PicturePath(), "C:\\Users\\tester\\AppData\\Local\\Temp\\Property.bmp");
  EXPECT_EQ(RunSheet(u"Page Properties", page,
                     [&](au::SheetDriver& s) {
                       // The title is read first, while the sheet is still open; the wait
                       // afterwards lets the page's message and the end of the sheet come through.
                       EXPECT_EQ(s.PageTitle(0), u"Page");
                       WaitForTheSheetToEnd(s);
                     }),
            IDCANCEL);
}

TEST_F(Properties, ThePagePageShowsItsThumbnailFramed) {
  std::filesystem::create_directories(service_->dir() / "files");
  // The stream is a temporary that closes at the end of this statement, so the whole thumbnail is
  // on disk before the page asks the device for it.
  std::ofstream(service_->dir() / "files" / "thumb.jpg", std::ios::binary) << boxservice::JpegQuadrants(16, 12, 444);
  CurrentBox(7);
  g_nFolderId = 0;
  g_nDocumentId = 42;
  g_nPropertyPageIndex = 0;
  g_strTempFolder = "C:\\Users\\tester\\AppData\\Local\\Temp";
  // The same file as the one the page writes below g_strTempFolder, named by its path on the host
  // so that std::filesystem can look for it.
  const auto picture_file = Host("drive_c/Users/tester/AppData/Local/Temp/Property.bmp");
  au::Session ui(Fail);
  {
    // The page lives in this inner block so that its destructor has run before the last
    // expectation looks for the picture file.
    CSHLIBPageProperty page;
    EXPECT_EQ(RunSheet(u"Page Properties", page,
                       [&](au::SheetDriver& s) {
                         au::DialogDriver p = s.Page();
                         EXPECT_TRUE(std::filesystem::exists(picture_file));
                         EXPECT_EQ(p.Text(4086), u"A6");    // the device's paper code 31
                         // The size is rounded up: 1,234 bytes are about 1.2 KB, and rounding to
                         // the nearest would show 1 KB.
                         EXPECT_EQ(p.Text(4087), u"2 KB");  // 1,234 bytes
                         const auto image = au::Picture(p.hwnd());
                         ASSERT_GT(image.width, 0);
                         // The 16 x 12 picture centred in frame 4145, a black line left of it and
                         // right of it, the picture's own colours inside.
                         HWND frame = p.Control(4145);
                         RECT area;
                         GetClientRect(frame, &area);
                         // The same centring as the page is expected to do: in a frame of 100 x 80
                         // the 16 x 12 picture would start at (42, 34).
                         POINT at{(area.right - 16) / 2, (area.bottom - 12) / 2};
                         MapWindowPoints(frame, p.hwnd(), &at, 1);
                         EXPECT_EQ(image.at(at.x - 1, at.y + 6), RGB(0, 0, 0));
                         // The picture covers columns 0 to 15 from its left edge, so column 16 is
                         // the first one outside it, just as -1 is on the other side.
                         EXPECT_EQ(image.at(at.x + 16, at.y + 6), RGB(0, 0, 0));
                         EXPECT_EQ(image.at(at.x + 6, at.y - 1), RGB(0, 0, 0));
                         // The point (3, 3) lies well within the first 8 x 6 quarter of the
                         // picture. Its exact colour is not compared; it must merely differ from
                         // the line and from the ground around it.
                         const COLORREF inside = image.at(at.x + 3, at.y + 3);
                         EXPECT_NE(inside, RGB(0, 0, 0));
                         EXPECT_NE(inside, image.at(at.x - 4, at.y + 6));  // not the frame's ground
                         s.Ok();
                       }),
              IDOK);
  }
  // The picture file goes with the page.
  EXPECT_FALSE(std::filesystem::exists(picture_file));
}

TEST_F(Properties, HelpOfTheSheetInsideTheScannerSource) {
  CurrentBox(7);
  // Host mode 1 makes the help come from the folder below twain_32. The mode is a global, so it is
  // put back to 0 once the sheet has closed.
  g_nHostMode = 1;
  au::Session ui(Fail);
  CBoxProperty box(nullptr);
  EXPECT_EQ(RunSheet(u"Box Properties", box,
                     [&](au::SheetDriver& s) {
                       // Help leaves the sheet open, so the script still has to press OK to end
                       // it.
                       s.Help();
                       s.Ok();
                     }),
            IDOK);
  g_nHostMode = 0;
  boxtest::ExpectOneHelpCall(u"C:\\Windows\\twain_32\\ZKkvscan\\boxbrowse.chm", 16384u);
}

// ------------------------------------------------------------------------------------ CDib

std::string Bmp(std::uint32_t offset, std::int32_t width, std::int32_t height, std::uint16_t bits,
                std::uint32_t colours, size_t pixel_bytes) {
  // 54 bytes are the 14 of the file header and the 40 of the info header; fields not set below
  // stay zero.
  std::string f(54, '\0');
  // The fields are copied with memcpy because several of them, such as the one at 10, are not
  // aligned for their size. This relies on a little-endian host, as bitmap fields are stored low
  // byte first.
  auto put32 = [&](size_t at, std::uint32_t v) { std::memcpy(&f[at], &v, 4); };
  auto put16 = [&](size_t at, std::uint16_t v) { std::memcpy(&f[at], &v, 2); };
  f[0] = 'B';
  f[1] = 'M';
  // The offset is written as given, without a check against the real layout, so that a case can
  // ask for a file that contradicts itself.
  put32(10, offset);
  put32(14, 40);
  // The casts keep the bit pattern, so a height of -2, meaning rows stored from the top down,
  // reaches the file as a negative number.
  put32(18, static_cast<std::uint32_t>(width));
  put32(22, static_cast<std::uint32_t>(height));
  put16(26, 1);
  put16(28, bits);
  put32(46, colours);
  // Four bytes per colour, the first of them rising by 0x40: four colours give 0, 0x40, 0x80 and
  // 0xC0, so entries that change places are noticed.
  for (std::uint32_t c = 0; c < colours; ++c) f += std::string{static_cast<char>(c * 0x40), 0, 0, 0};
  // The file is padded up to the pixel offset but never shortened: an offset of 53 leaves the 54
  // header bytes whole.
  f.resize(std::max<size_t>(f.size(), offset), '\0');
  // Pixel bytes count up from 1, so a reader that starts a byte too early or too late compares
  // unequal.
  for (size_t i = 0; i < pixel_bytes; ++i) f += static_cast<char>(i + 1);
  // The file size goes in last, when nothing more is added.
  put32(2, static_cast<std::uint32_t>(f.size()));
  return f;
}

class Dib : public mfptest::TestRoot {};

TEST_F(Dib, ReadsWholeBitmapsAndRefusesWhatDoesNotFit) {
  // Rows are padded to four bytes: three 24-bit pixels take 9 bytes, stored as 12, so two rows
  // need 24. With 8 bits a colour count of 0 stands for 256 entries, for which pixels at 54 leave
  // no room. The file with offset 53 has bytes enough for its rows, so the offset alone must get
  // it refused.
  struct Case {
    const char* what;
    std::string file;
    bool read;
  } cases[] = {
      {"24-bit, pixels at 54", Bmp(54, 3, 2, 24, 0, 24), true},
      {"1-bit with two colours, pixels at 62", Bmp(62, 8, 2, 1, 2, 8), true},
      {"8-bit, four colours", Bmp(54 + 16, 4, 1, 8, 4, 4), true},
      {"top-down rows", Bmp(54, 3, -2, 24, 0, 24), true},
      {"pixel offset below 54", Bmp(53, 3, 2, 24, 0, 25), false},
      {"pixel offset past the file", Bmp(54, 3, 2, 24, 0, 24).replace(10, 4, std::string("\xff\x00\x00\x00", 4)),
       false},
      {"rows missing", Bmp(54, 3, 2, 24, 0, 12), false},
      {"colour table missing", Bmp(54, 4, 1, 8, 0, 4), false},
      {"not a bitmap", "XY" + Bmp(54, 3, 2, 24, 0, 24).substr(2), false},
      {"file header only", Bmp(54, 3, 2, 24, 0, 24).substr(0, 14), false},
      {"no width", Bmp(54, 0, 2, 24, 0, 24), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      // The block closes the stream, and so writes everything out, before the file is read. Each
      // case reuses the same name, hence the truncation.
      std::ofstream out(Host("drive_c/Users/tester/picture.bmp"), std::ios::binary | std::ios::trunc);
      out << c.file;
    }
    CDib dib;
    const DWORD n = dib.Read(u"C:\\Users\\tester\\picture.bmp");
    // Read returns the size of the whole file, headers included, or 0 for a refusal, after which
    // Info() must be null as well.
    EXPECT_EQ(n, c.read ? c.file.size() : 0u);
    EXPECT_EQ(dib.Info() != nullptr, c.read);
    // A refused file has no header to look at, and the checks below would go through a null
    // pointer.
    if (!c.read) continue;
    std::uint32_t offset;
    std::memcpy(&offset, &c.file[10], 4);
    EXPECT_EQ(dib.Info()->bmiHeader.biSize, 40u);
    // The colour table is whatever lies between the headers and the pixels: 8 bytes for the
    // two-colour file with offset 62, and none where the offset is 54.
    EXPECT_EQ(std::memcmp(dib.Info()->bmiColors, &c.file[54], offset - 54), 0);
    EXPECT_EQ(std::memcmp(dib.Bits(), &c.file[offset], c.file.size() - offset), 0);
  }
}

}  // namespace
