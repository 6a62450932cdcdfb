// The PDF and TIFF page writers and JPEG saving, checked byte for byte against files laid out
// from the format tables and with the real PDF and TIFF tools.
#include <gtest/gtest.h>
#include <win/winerror.h>

#include <cstring>

#include <win/errhandlingapi.h>
#include <win/fileapi.h>
#include <win/handleapi.h>

#include <mfptest/root.h>
#include <plat/testing/clock.h>
#include <plat/imaging.h>
#include <plat/testing/machine.h>

#include "file_checks.h"
#include "internal.h"

using namespace boxtest;
namespace im = plat::imaging;

namespace {

// Runs the page writers and JPEG saving on files in a test root and checks the bytes, the tools'
// reports or the error codes. A create call opens the file into an OutputFile, the add calls carry
// that same state from page to page, and the call whose last flag is 1 finishes the file and
// clears the handle. Pages are either a fake text, compared with golden files, or real encodings
// of the DIBs drawn here, which the PDF and TIFF tools must accept.
HGLOBAL Block(const std::string& bytes) {
  HGLOBAL h = GlobalAlloc(GHND, bytes.size());
  std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
  GlobalUnlock(h);
  return h;
}

std::string BlockText(HGLOBAL h) {
  std::string s(static_cast<const char*>(GlobalLock(h)), GlobalSize(h));
  GlobalUnlock(h);
  return s;
}

// A 1-bit DIB of black and white bars (index 0 black, 1 white).
HGLOBAL BarsDib(int w, int h) {
  HGLOBAL dib = im::CreateDib(w, h, 1);
  im::DibView v;
  im::ViewDib(dib, &v);
  // Only set bits are written, so the black cells rely on the new DIB's pixels being zero. Pixel
  // (16, 0) gives 1 + 0, odd, so byte 2 gets 0x80; pixel (16, 16) gives 2 and stays black.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if ((x / 16 + y / 16) % 2) v.Row(y)[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
  return dib;
}

std::string G4Of(int w, int h) {
  std::vector<unsigned char> g4;
  EXPECT_EQ(im::EncodeG4(BarsDib(w, h), &g4), im::kSuccess);  // the DIB leaks into the test only
  return std::string(g4.begin(), g4.end());
}

HGLOBAL ColourDib(int w, int h, int bits) {
  HGLOBAL dib = im::CreateDib(w, h, bits);
  im::DibView v;
  im::ViewDib(dib, &v);
  // The pattern runs over bytes, not pixels, so one loop serves 8 and 24 bits. Byte 40 of row 2 is
  // 40 * 7 + 2 * 3 = 286, masked to 30.
  for (int y = 0; y < h; ++y)
    for (size_t i = 0; i < v.stride; ++i) v.Row(y)[i] = static_cast<unsigned char>((i * 7 + y * 3) & 0xFF);
  return dib;
}

// Takes over the DIB and frees it, so callers can pass a freshly made one without keeping its
// handle.
std::string JpegOf(HGLOBAL dib) {
  std::vector<unsigned char> j;
  EXPECT_EQ(im::EncodeJpeg(dib, 50, &j), im::kSuccess);
  GlobalFree(dib);
  return std::string(j.begin(), j.end());
}

class Writers : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    TestRoot::SetUp();
    // Fixed so that a date written to a file is the same on every run. The bias is what must be
    // added to local time to reach UTC, so -330 puts 12:34:56 UTC at 18:04:56 local.
    SYSTEMTIME utc{2026, 3, 0, 1, 12, 34, 56, 0};
    plat::SetFixedClock(utc);
    plat::SetMachineSetting("TimeZoneBias", u"-330");
  }
  void TearDown() override {
    plat::ClearFixedClock();
    TestRoot::TearDown();
  }
  // Win and File name the same file: the first is the path given to the writers, the second the
  // host path that the checks read.
  std::string Win(const std::string& name) { return "C:\\Users\\tester\\" + name; }
  std::filesystem::path File(const std::string& name) { return Host("drive_c/Users/tester/" + name); }
  std::string Data(const std::string& name) { return Slurp(std::filesystem::path(BOXACCESS_TEST_DATA) / name); }
  std::string Log() { return Slurp(Host("drive_c/Users/tester/AppData/Local/Temp/Log_TWAINFD.txt")); }
};

const std::string kFake = "G4DATA-0123456789";  // the writers embed page bytes unchanged

// The size arguments are length before width: 2200, 1728 here, and 48, 64 for a page 64 pixels
// wide.
TEST_F(Writers, OneAndTwoPageGroupFourPdfsAreLaidOutExactly) {
  OutputFile out{};
  ASSERT_EQ(kvCreatePDFFile(Win("one.pdf").c_str(), 0, &out), 0u);
  EXPECT_EQ(out.kind, 1u);
  HGLOBAL page = Block(kFake);
  EXPECT_EQ(kvAddPageToPDF(page, 6, 200, 200, 2200, 1728, 50, &out, 1, "Box Browser"), 0u);
  EXPECT_EQ(out.file, nullptr);
  EXPECT_EQ(out.offsets, nullptr);
  EXPECT_EQ(Slurp(File("one.pdf")), Data("one_page_g4.pdf"));

  out = {};
  ASSERT_EQ(kvCreatePDFFile(Win("two.pdf").c_str(), 0, &out), 0u);
  EXPECT_EQ(kvAddPageToPDF(page, 6, 200, 200, 2200, 1728, 50, &out, 0, "Box Browser"), 0u);
  EXPECT_NE(out.file, nullptr);
  EXPECT_EQ(kvAddPageToPDF(page, 6, 200, 100, 48, 64, 50, &out, 1, "Box Browser"), 0u);
  EXPECT_EQ(Slurp(File("two.pdf")), Data("two_page_g4.pdf"));
  GlobalFree(page);  // group 4 data stays the caller's
}

TEST_F(Writers, RealGroupFourAndJpegPagesPassTheToolsWithStreamsUnchanged) {
  const std::string g4a = G4Of(1728, 2200), g4b = G4Of(64, 48);
  const std::string colour = JpegOf(ColourDib(40, 30, 24)), grey = JpegOf(ColourDib(40, 30, 8));
  OutputFile out{};
  ASSERT_EQ(kvCreatePDFFile(Win("mix.pdf").c_str(), 1, &out), 0u);
  HGLOBAL a = Block(g4a), b = Block(g4b), c = Block(colour), d = Block(grey);
  EXPECT_EQ(kvAddPageToPDF(a, 6, 200, 200, 2200, 1728, 50, &out, 0, " "), 0u);
  EXPECT_EQ(kvAddPageToPDF(b, 6, 200, 200, 48, 64, 50, &out, 0, " "), 0u);
  // Kind 4 is a colour JPEG and kind 5 a grey one. The block already holds the finished JPEG, so
  // the file must give it back unchanged.
  EXPECT_EQ(kvAddPageToPDF(c, 4, 300, 300, 30, 40, 50, &out, 0, " "), 0u);
  EXPECT_EQ(kvAddPageToPDF(d, 5, 300, 300, 30, 40, 50, &out, 1, " "), 0u);
  for (HGLOBAL h : {a, b, c, d}) GlobalFree(h);
  auto report = CheckPdf(File("mix.pdf"));
  EXPECT_NE(report.info.find("Pages:           4"), std::string::npos) << report.info;
  ASSERT_EQ(report.streams.size(), 4u);
  EXPECT_EQ(report.streams[0], g4a);
  EXPECT_EQ(report.streams[1], g4b);
  EXPECT_EQ(report.streams[2], colour);
  EXPECT_EQ(report.streams[3], grey);
  std::string pdf = Slurp(File("mix.pdf"));
  // Page n has this array as object 4n + 2, which gives 10, 14 and 18 for pages 2 to 4.
  EXPECT_NE(pdf.find("10 0 obj\n[/PDF /ImageB]\n"), std::string::npos);  // page 2's group 4
  EXPECT_NE(pdf.find("14 0 obj\n[/PDF /ImageC]\n"), std::string::npos);  // page 3's colour JPEG
  EXPECT_NE(pdf.find("18 0 obj\n[/PDF /ImageB]\n"), std::string::npos);  // page 4's grey JPEG
}

TEST_F(Writers, DibPagesAreEncodedAndTakenOver) {
  OutputFile out{};
  ASSERT_EQ(kvCreatePDFFile(Win("dib.pdf").c_str(), 0, &out), 0u);
  // Kind 99 passes a DIB, and its depth decides the encoding: 1 bit gives group 4, 8 bits a grey
  // JPEG and 24 bits a colour one.
  HGLOBAL mono = BarsDib(64, 48), grey = ColourDib(32, 16, 8), colour = ColourDib(32, 16, 24);
  EXPECT_EQ(kvAddPageToPDF(mono, 99, 200, 200, 48, 64, 50, &out, 0, " "), 0u);
  EXPECT_EQ(kvAddPageToPDF(grey, 99, 200, 200, 16, 32, 50, &out, 0, " "), 0u);
  EXPECT_EQ(kvAddPageToPDF(colour, 99, 200, 200, 16, 32, 50, &out, 1, " "), 0u);
  // Ownership differs from the ready-made kinds: the test must not free these blocks again, and a
  // size of 0 shows that each handle is gone.
  for (HGLOBAL h : {mono, grey, colour}) EXPECT_EQ(GlobalSize(h), 0u) << "the writer frees a DIB page";
  auto report = CheckPdf(File("dib.pdf"));
  ASSERT_EQ(report.streams.size(), 3u);
  EXPECT_EQ(report.streams[0], G4Of(64, 48));
  std::string pdf = Slurp(File("dib.pdf"));
  EXPECT_NE(pdf.find("6 0 obj\n[/PDF /ImageB]\n"), std::string::npos);
  EXPECT_NE(pdf.find("10 0 obj\n[/PDF /ImageB]\n"), std::string::npos);  // the 8-bit page is a grey JPEG
  EXPECT_NE(pdf.find("14 0 obj\n[/PDF /ImageC]\n"), std::string::npos);
}

TEST_F(Writers, CreationDatesFollowTheBiasInEffectWithTwoDigitMinutes) {
  // The time is already local and comes out unchanged; the bias only adds the suffix, with its
  // sign turned round. -65 gives 65 / 60 = 1 hour and 5 minutes, written +01'05', and 545 gives 9
  // hours and 5 minutes, written -09'05'. A zero or absent bias leaves the suffix out.
  SYSTEMTIME t{2026, 3, 0, 1, 18, 4, 56, 0};
  struct Case {
    std::optional<LONG> bias;
    const char* text;
  } cases[] = {{-330, "D:20260301180456+05'30'"},  {300, "D:20260301180456-05'00'"}, {0, "D:20260301180456"},
               {std::nullopt, "D:20260301180456"}, {-65, "D:20260301180456+01'05'"}, {545, "D:20260301180456-09'05'"}};
  for (const auto& c : cases) EXPECT_EQ(boxaccess::PdfDateText(t, c.bias), c.text);
  TIME_ZONE_INFORMATION tz{};
  tz.Bias = 0;
  tz.DaylightBias = -60;
  EXPECT_EQ(boxaccess::EffectiveBias(tz, TIME_ZONE_ID_DAYLIGHT), -60);  // summer time: +01'00'
  EXPECT_EQ(boxaccess::EffectiveBias(tz, TIME_ZONE_ID_STANDARD), 0);
  EXPECT_EQ(boxaccess::PdfStringText("a(b)\\c\n"), "a\\(b\\)\\\\c\\012");
}

TEST_F(Writers, CreatorTextIsEscapedSoTheFileStaysValid) {
  OutputFile out{};
  ASSERT_EQ(kvCreatePDFFile(Win("creator.pdf").c_str(), 0, &out), 0u);
  HGLOBAL g4 = Block(G4Of(64, 48));
  // Unescaped, the first closing parenthesis would end the string and make /Evil a key of its own,
  // and the trailing backslash would escape the string's own closing parenthesis.
  EXPECT_EQ(kvAddPageToPDF(g4, 6, 200, 200, 48, 64, 50, &out, 1, "x) /Evil (y\\"), 0u);
  GlobalFree(g4);
  CheckPdf(File("creator.pdf"));
  EXPECT_NE(Slurp(File("creator.pdf")).find("/Creator (x\\) /Evil \\(y\\\\)\n"), std::string::npos);
}

TEST_F(Writers, MorePagesThanTheOldTableHeldAreWritten) {
  OutputFile out{};
  ASSERT_EQ(kvCreatePDFFile(Win("long.pdf").c_str(), 0, &out), 0u);
  HGLOBAL g4 = Block(G4Of(16, 16));
  const int pages = 2048;  // one past what a fixed table of 8,192 objects held
  // The last flag is true only for i == 2048, so one state and one open file carry all the pages.
  for (int i = 1; i <= pages; ++i) ASSERT_EQ(kvAddPageToPDF(g4, 6, 200, 200, 16, 16, 50, &out, i == pages, " "), 0u);
  GlobalFree(g4);
  auto report = CheckPdf(File("long.pdf"));
  EXPECT_NE(report.info.find("Pages:           2048"), std::string::npos);
  // Four objects for each page and four more give 4 * 2048 + 4 = 8196; 2047 pages would give 8192.
  EXPECT_NE(Slurp(File("long.pdf")).find("/Size 8196\n"), std::string::npos);
}

TEST_F(Writers, RefusedCallsAddNoPage) {
  OutputFile out{};
  ASSERT_EQ(kvCreatePDFFile(Win("r.pdf").c_str(), 0, &out), 0u);
  HGLOBAL g4 = Block(kFake);
  // The first four rows fail on their arguments: an empty creator, a null creator, null data and a
  // zero resolution. Kind 7 gets past those checks and ends with 50, ERROR_NOT_SUPPORTED.
  struct Case {
    HGLOBAL data;
    DWORD kind, dpi;
    int last;
    const char* creator;
    DWORD code;
  } cases[] = {{g4, 6, 200, 0, "", ERROR_INVALID_PARAMETER},
               {g4, 6, 200, 0, nullptr, ERROR_INVALID_PARAMETER},
               {nullptr, 6, 200, 0, " ", ERROR_INVALID_PARAMETER},
               {g4, 6, 0, 0, " ", ERROR_INVALID_PARAMETER},
               {g4, 7, 200, 0, " ", 50}};
  for (const auto& c : cases)
    EXPECT_EQ(kvAddPageToPDF(c.data, c.kind, c.dpi, c.dpi, 8, 8, 50, &out, c.last, c.creator), c.code);
  EXPECT_EQ(out.pageCount, 1u);  // only the unsupported kind was counted
  EXPECT_EQ(kvAddPageToTiff(g4, 6, 200, 200, 8, 8, 50, &out, 0), ERROR_INVALID_PARAMETER)
      << "a PDF state is not a TIFF's";
  // Null data together with the last flag is not refused with 87 as it was without the flag. It
  // ends the file, so the handle and the offset table go, and the result is 995.
  EXPECT_EQ(kvAddPageToPDF(nullptr, 6, 200, 200, 8, 8, 50, &out, 1, " "), 995u);
  EXPECT_EQ(out.file, nullptr);
  EXPECT_EQ(out.offsets, nullptr);
  // The state has no open file any more, so even good data is refused.
  EXPECT_EQ(kvAddPageToPDF(g4, 6, 200, 200, 8, 8, 50, &out, 1, " "), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(kvAddPageToPDF(g4, 6, 200, 200, 8, 8, 50, nullptr, 1, " "), ERROR_INVALID_PARAMETER);
  GlobalFree(g4);
  EXPECT_NE(Log().find("\n==> kvAddPageToPDF  Failed With ERROR - 87"), std::string::npos);
}

TEST_F(Writers, TwoPageGroupFourTiffIsLaidOutExactlyAndReadsBack) {
  OutputFile out{};
  ASSERT_EQ(kvCreateTiffFile(Win("two.tif").c_str(), 0, &out), 0u);
  EXPECT_EQ(out.kind, 0u);
  HGLOBAL a = Block(kFake), b = Block(kFake.substr(0, 5));
  EXPECT_EQ(kvAddPageToTiff(a, 6, 200, 200, 2200, 1728, 50, &out, 0), 0u);
  EXPECT_EQ(kvAddPageToTiff(b, 6, 200, 100, 48, 64, 50, &out, 1), 0u);
  EXPECT_EQ(out.file, nullptr);
  GlobalFree(a);
  GlobalFree(b);
  std::string golden = Data("two_page_g4.tif");
  EXPECT_EQ(Slurp(File("two.tif")), golden);
  EXPECT_EQ(golden.substr(254, kFake.size()), kFake);  // the first page's data at 8 + 30 + 216

  // Real group 4 pages; the second directory sits at an odd offset.
  int height = 2200;
  while (G4Of(1728, height).size() % 2 == 0) ++height;
  // The first page's data starts at 254, an even number, so the odd length found by the loop puts
  // the second directory, which follows without padding, at an odd offset.
  const std::string g4a = G4Of(1728, height), g4b = G4Of(64, 48);
  out = {};
  ASSERT_EQ(kvCreateTiffFile(Win("real.tif").c_str(), 0, &out), 0u);
  a = Block(g4a);
  b = Block(g4b);
  EXPECT_EQ(kvAddPageToTiff(a, 6, 200, 200, height, 1728, 50, &out, 0), 0u);
  EXPECT_EQ(kvAddPageToTiff(b, 6, 200, 200, 48, 64, 50, &out, 1), 0u);
  GlobalFree(a);
  GlobalFree(b);
  auto report = CheckTiff(File("real.tif"));
  EXPECT_NE(report.info.find("Image Width: 1728 Image Length: " + std::to_string(height)), std::string::npos)
      << report.info;
  EXPECT_NE(report.info.find("Image Width: 64 Image Length: 48"), std::string::npos);
  EXPECT_NE(report.dump.find("Directory 0: offset 8 (0x8) next " + std::to_string(254 + g4a.size())), std::string::npos)
      << report.dump;
  const auto copy =
      Tool({"tiffcp", "-c", "none", File("real.tif").string(), File("plain.tif").string()}, File("real.tif"));
  EXPECT_EQ(copy.exit_code, 0) << copy.out << copy.err;  // decodes every strip
}

TEST_F(Writers, JpegTiffPagesHaveTheirEntriesAndSampling) {
  const std::string grey = JpegOf(ColourDib(40, 30, 8)), colour = JpegOf(ColourDib(40, 30, 24));
  OutputFile out{};
  ASSERT_EQ(kvCreateTiffFile(Win("j.tif").c_str(), 0, &out), 0u);
  HGLOBAL a = Block(grey), b = Block(colour);
  EXPECT_EQ(kvAddPageToTiff(a, 5, 300, 300, 30, 40, 50, &out, 0), 0u);
  EXPECT_EQ(kvAddPageToTiff(b, 3, 300, 300, 30, 40, 50, &out, 1), 0u);
  GlobalFree(a);
  GlobalFree(b);
  std::string file = Slurp(File("j.tif"));
  // The first directory starts at offset 8 with its entry count, low byte first.
  EXPECT_EQ(static_cast<unsigned char>(file[8]), 17);  // grey: no subsampling entry
  // The first page takes 8 + 30 bytes, 17 entries of 12 bytes and its data; the second directory
  // starts right there.
  const size_t second = 8 + 30 + 12 * 17 + grey.size();
  EXPECT_EQ(static_cast<unsigned char>(file[second]), 18);
  auto report = CheckTiff(File("j.tif"));
  EXPECT_NE(report.dump.find("YCbCrSubsampling (530) SHORT (3) 2<2 2>"), std::string::npos) << report.dump;
  EXPECT_NE(report.dump.find("BitsPerSample (258) SHORT (3) 3<8 8 8>"), std::string::npos);
  EXPECT_NE(report.dump.find("Photometric (262) SHORT (3) 1<1>"), std::string::npos);

  out = {};
  ASSERT_EQ(kvCreateTiffFile(Win("j444.tif").c_str(), 0, &out), 0u);
  // The same JPEG bytes go in as kind 4 instead of 3, and the entry changes from 2 2 to 1 1: it
  // follows the kind given, not the data.
  b = Block(colour);
  EXPECT_EQ(kvAddPageToTiff(b, 4, 300, 300, 30, 40, 50, &out, 1), 0u);
  GlobalFree(b);
  EXPECT_NE(CheckTiff(File("j444.tif")).dump.find("YCbCrSubsampling (530) SHORT (3) 2<1 1>"), std::string::npos);
}

TEST_F(Writers, ExistingFilesAreKeptWithoutOverwrite) {
  OutputFile out{};
  ASSERT_EQ(kvCreateTiffFile(Win("x.tif").c_str(), 0, &out), 0u);
  CloseHandle(out.file);
  OutputFile again{};
  // 80 is ERROR_FILE_EXISTS; the failed open leaves no handle in the state.
  EXPECT_EQ(kvCreateTiffFile(Win("x.tif").c_str(), 0, &again), 80u);
  EXPECT_EQ(again.file, nullptr);
  EXPECT_NE(Log().find("\n==> kvCreateTiffFile - CreateFile Failed With ERROR - 80"), std::string::npos);
  EXPECT_EQ(kvCreateTiffFile(Win("x.tif").c_str(), 1, &again), 0u);
  CloseHandle(again.file);
}

TEST_F(Writers, PathsAreInTheAnsiCodePage) {
  plat::SetMachineSetting("ACP", u"1252");
  const std::string name = "caf\xE9";  // "café" in code page 1252
  OutputFile pdf{};
  ASSERT_EQ(kvCreatePDFFile(Win(name + ".pdf").c_str(), 0, &pdf), 0u);
  CloseHandle(pdf.file);
  EXPECT_TRUE(std::filesystem::exists(File("caf\u00e9.pdf")));
  OutputFile tiff{};
  ASSERT_EQ(kvCreateTiffFile(Win(name + ".tif").c_str(), 0, &tiff), 0u);
  CloseHandle(tiff.file);
  EXPECT_TRUE(std::filesystem::exists(File("caf\u00e9.tif")));
  HGLOBAL j = Block(JpegOf(ColourDib(8, 8, 24)));
  EXPECT_EQ(kvSaveBmpToJpeg(j, Win(name + ".jpg").c_str(), 50, 0), 0u);
  GlobalFree(j);
  EXPECT_TRUE(std::filesystem::exists(File("caf\u00e9.jpg")));
}

TEST_F(Writers, EachOpenLogsUnderItsOwnName) {
  // Both opens share one signature, so one table runs them. Each must log its own name, which
  // catches a text copied from one writer to the other.
  const struct {
    DWORD (*open)(const char*, int, OutputFile*);
    const char* file;
    const char* line;
  } cases[] = {{kvCreatePDFFile, "p.pdf", "\n==> kvCreatePDFFile - CreateFile Failed With ERROR - 80"},
               {kvCreateTiffFile, "t.tif", "\n==> kvCreateTiffFile - CreateFile Failed With ERROR - 80"}};
  for (const auto& c : cases) {
    OutputFile out{};
    ASSERT_EQ(c.open(Win(c.file).c_str(), 0, &out), 0u);
    CloseHandle(out.file);
    OutputFile again{};
    EXPECT_EQ(c.open(Win(c.file).c_str(), 0, &again), 80u);
    EXPECT_NE(Log().find(c.line), std::string::npos) << c.line;
  }
}

// A PDF left unfinished (its last page never written) keeps its offset table in the state; a
// new file opened with the same state lets go of it (the sanitizer build sees a leak).
TEST_F(Writers, OpeningAgainFreesAnUnfinishedPdfsTable) {
  OutputFile out{};
  ASSERT_EQ(kvCreatePDFFile(Win("left.pdf").c_str(), 0, &out), 0u);
  HGLOBAL g4 = Block(kFake);
  ASSERT_EQ(kvAddPageToPDF(g4, 6, 200, 200, 100, 100, 50, &out, 0, "tests"), 0u);
  GlobalFree(g4);
  // Without a table here, the check after the second open would prove nothing.
  ASSERT_NE(out.offsets, nullptr);
  CloseHandle(out.file);
  ASSERT_EQ(kvCreatePDFFile(Win("next.pdf").c_str(), 0, &out), 0u);
  EXPECT_EQ(out.offsets, nullptr);
  EXPECT_EQ(out.capacity, 0u);
  CloseHandle(out.file);
}

TEST_F(Writers, SaveBmpToJpegKeepsJpegBytesAndEncodesDibs) {
  const std::string jpeg = JpegOf(ColourDib(20, 10, 24));
  HGLOBAL j = Block(jpeg);
  EXPECT_EQ(kvSaveBmpToJpeg(j, Win("a.jpg").c_str(), 50, 0), 0u);
  EXPECT_EQ(Slurp(File("a.jpg")), jpeg);
  EXPECT_EQ(BlockText(j), jpeg) << "the caller keeps its block";
  // 82 is ERROR_CANNOT_MAKE: an existing file without the overwrite flag gives a different code
  // here from the 80 of the PDF and TIFF opens.
  EXPECT_EQ(kvSaveBmpToJpeg(j, Win("a.jpg").c_str(), 50, 0), 82u);
  GlobalFree(j);
  HGLOBAL dib = ColourDib(20, 10, 24);
  EXPECT_EQ(kvSaveBmpToJpeg(dib, Win("b.jpg").c_str(), 15, 1), 0u);
  std::string b = Slurp(File("b.jpg"));
  HGLOBAL back = nullptr;
  EXPECT_EQ(im::DecodeJpeg(reinterpret_cast<const unsigned char*>(b.data()), b.size(), &back), im::kSuccess);
  GlobalFree(back);
  // Unlike a DIB page given to the PDF writer, this DIB stays the caller's.
  GlobalFree(dib);
}

}  // namespace
