// Page images against the simulated device: every page kind becomes the known picture, the
// raw bytes, thumbnails, the colour swap and whole documents through the writers.
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <boxservice/pages.h>
#include <mfptest/libraries.h>
#include <mfptest/sweep.h>
#include <plat/imaging.h>

#include <win/handleapi.h>
#include <win/synchapi.h>

#include "box_fixture.h"
#include "file_checks.h"

namespace im = plat::imaging;

namespace {

// Builds small pages with known patterns, serves them from the simulated device and compares what
// the box calls return with the pattern or the original bytes. SamplePages gives the pages,
// Profile describes them as JSON, and Start launches the device, writes the files and opens the
// session. Pages then fetches the page records that the bitmap, raw and thumbnail calls take as
// input. The later tests download whole documents into files and check that a failed download
// leaves an earlier file as it was.
constexpr int kW = 64, kH = 48;

// One page as the device will describe and serve it. The name doubles as the path, and decode is
// the path of a companion data file, left empty for pages that need none.
struct PageFile {
  int format, color, source;
  std::string name, bytes;
  int mres = 2000, sres = 2000, w = kW, h = kH;
  std::string decode;
};

// The tests pick pages by position: 0 is group 4, 1 and 2 are colour JPEGs, 3 is grey, 4 is the
// black and white raster and 6 is the indexed page. A new kind belongs at the end.
std::vector<PageFile> SamplePages() {
  namespace bs = boxservice;
  return {
      {9, 1, 2, "g4.raw", bs::G4Bars(kW, kH)},
      {7, 4, 2, "q444.jpg", bs::JpegQuadrants(kW, kH, 444)},
      {6, 4, 2, "q420.jpg", bs::JpegQuadrants(kW, kH, 420, false)},
      {8, 2, 2, "grey.jpg", bs::JpegGrey(kW, kH)},
      {5, 1, 8, "bw.raw", bs::BwRasterBars(kW, kH, 16)},
      {4, 4, 8, "cmyk.raw", bs::CmykQuadrants(kW, kH)},
      {1, 4, 1, "amb.raw", bs::IndexedQuadrants(kW, kH), 2000, 2000, kW, kH, "/amb.dat"},
      {11, 4, 2, "tjpg.raw", bs::TjpegQuadrants(kW, kH)},
  };
}

// The size is taken from the real bytes, so the listed size agrees with the file served. Names go
// in unescaped and must hold no quotes.
std::string PageJson(int no, const PageFile& p) {
  return "{\"no\": " + std::to_string(no) + ", \"size\": " + std::to_string(p.bytes.size()) + ", \"path\": \"/" +
         p.name + "\", \"format\": " + std::to_string(p.format) + ", \"color\": " + std::to_string(p.color) +
         ", \"source\": " + std::to_string(p.source) + ", \"mres\": " + std::to_string(p.mres) +
         ", \"sres\": " + std::to_string(p.sres) + ", \"mlen\": " + std::to_string(p.w) +
         ", \"slen\": " + std::to_string(p.h) + ", \"decode\": \"" + p.decode + "\", \"thumb\": \"/thumb.jpg\"}";
}

// One box with document 50 holding `pages`.
std::string Profile(const std::vector<PageFile>& pages, const std::string& version = "V1.0") {
  std::string list;
  // Page numbers start at 1, while the vector starts at 0.
  for (size_t i = 0; i < pages.size(); ++i) list += (i ? ", " : "") + PageJson(static_cast<int>(i + 1), pages[i]);
  return R"({"version": ")" + version + R"(", "session_id": 7,
  "boxes": [{"no": 1, "name": "Scans", "documents": [{"id": 50, "name": "Pages", "pages": [)" +
         list + "]}]}]}";
}

// The colour of a DIB pixel as 0xRRGGBB, through the colour table for 1 and 8 bits.
std::uint32_t Rgb(const im::DibView& v, int x, int y) {
  const unsigned char* row = v.Row(y);
  // A 24-bit DIB stores blue, green, red, hence the reversed offsets.
  if (v.bitCount == 24) return row[3 * x + 2] << 16 | row[3 * x + 1] << 8 | row[3 * x];
  // In a 1-bit row the highest bit is the leftmost pixel: x = 10 is in byte 1, shifted down by 7 -
  // 2 = 5.
  int index = v.bitCount == 8 ? row[x] : (row[x / 8] >> (7 - x % 8)) & 1;
  const RGBQUAD& c = v.colours[index];
  return c.rgbRed << 16 | c.rgbGreen << 8 | c.rgbBlue;
}

// Returns the largest difference in a single channel, not the sum: 0x102030 against 0x102838 gives
// 8.
int Distance(std::uint32_t a, std::uint32_t b) {
  int d = 0;
  for (int s = 0; s < 24; s += 8)
    d = std::max(d, std::abs(static_cast<int>(a >> s & 255) - static_cast<int>(b >> s & 255)));
  return d;
}

class BoxPages : public boxtest::BoxTest {
 protected:
  void SetUp() override {
    BoxTest::SetUp();
    mfptest::InstallLibrary("pekLibW", u"C:\\Windows\\System32");
  }
  // The device with `pages` (their files under the service's folder) and an open session.
  void Start(const std::vector<PageFile>& pages, const std::string& version = "V1.0") {
    StartDevice(Profile(pages, version));
    // The files go under the service's own folder, which is known only once the device has
    // started.
    for (auto& p : pages) Put(p.name, p.bytes);
    Put("amb.dat", boxservice::IndexedDecodeData());
    Put("thumb.jpg", boxservice::JpegQuadrants(16, 12, 420));
    ASSERT_EQ(Open(), 0u);
  }
  void Put(const std::string& name, const std::string& bytes) {
    std::filesystem::create_directories(service_->dir() / "files");
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before a request can ask for it.
    std::ofstream(service_->dir() / "files" / name, std::ios::binary) << bytes;
  }
  std::vector<PageProperty> Pages() {
    int count = 0;
    PageProperty* list = nullptr;
    HGLOBAL h = kvBoxGetPagePropertyList(&c_, 1, "", 0, 50, &count, &list);
    // A fatal assertion cannot be used in a function that returns a value, so a failure is only
    // recorded here.
    EXPECT_NE(h, nullptr) << GetLastError();
    // The list points into the block, so the records are copied out before the block is freed.
    std::vector<PageProperty> out(list, list + count);
    GlobalUnlock(h);
    GlobalFree(h);
    return out;
  }
  std::string Bytes(HGLOBAL h) {
    return std::string(reinterpret_cast<char*>(boxaccess::BlockData(h)), boxaccess::BlockSize(h));
  }
};

TEST_F(BoxPages, EveryPageKindGivesTheKnownPicture) {
  auto files = SamplePages();
  Start(files);
  auto pages = Pages();
  ASSERT_EQ(pages.size(), files.size());
  // Group 4 and our rasters are exact; JPEG within a tolerance, sampled away from the edges.
  for (size_t i = 0; i < pages.size(); ++i) {
    SCOPED_TRACE(files[i].name);
    // A copy, because the bitmap call may change the size and resolution in the record it is
    // given.
    PageProperty page = pages[i];
    DWORD percentage = 0;
    HGLOBAL dib = kvBoxGetPageBmp(&c_, &page, 0, nullptr, nullptr, &percentage);
    ASSERT_NE(dib, nullptr) << GetLastError();
    EXPECT_EQ(GetLastError(), 0u);
    im::DibView v;
    ASSERT_TRUE(im::ViewDib(dib, &v));
    ASSERT_EQ(v.width, kW);
    ASSERT_EQ(v.height, kH);
    bool jpeg = (files[i].format >= 6 && files[i].format <= 8) || files[i].format == 11;
    bool bars = files[i].format == 9 || files[i].format == 5;
    int worst = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        // Leaves out x from 29 to 35 and y from 21 to 27, the band where the quadrants meet and
        // JPEG blurs one colour into the next.
        if (jpeg && (std::abs(x - kW / 2) < 4 || std::abs(y - kH / 2) < 4)) continue;
        // Bars are black or white, the grey page is a ramp and the rest are four coloured
        // quadrants. Multiplying by 0x010101 copies a grey into the three channels: 0x40 becomes
        // 0x404040.
        std::uint32_t want = bars ? (boxservice::BarBlack(x, y) ? 0 : 0xFFFFFF)
                             : files[i].format == 8
                                 ? 0x010101u * static_cast<std::uint32_t>(boxservice::RampGrey(x, kW))
                                 : boxservice::QuadrantRgb(x, y, kW, kH);
        worst = std::max(worst, Distance(Rgb(v, x, y), want));
      }
    // JPEG pages may be off by 24 in a channel; the other kinds must match exactly.
    EXPECT_LE(worst, jpeg ? 24 : 0);
    GlobalFree(dib);
  }
}

TEST_F(BoxPages, MonochromeJpegComesBackInverted) {
  auto files = SamplePages();
  files[3].color = 1;  // the grey page marked monochrome
  Start({files[3]});
  PageProperty page = Pages()[0];
  ASSERT_EQ(page.colourKind, 2u);
  HGLOBAL dib = kvBoxGetPageBmp(&c_, &page, 0, nullptr, nullptr, nullptr);
  ASSERT_NE(dib, nullptr);
  im::DibView v;
  ASSERT_TRUE(im::ViewDib(dib, &v));
  ASSERT_EQ(v.bitCount, 8);
  // Compares the stored bytes, not the colours from the table: a source grey g must come back as
  // 255 - g, give or take 6 for the JPEG loss.
  for (int x : {0, 20, 63}) EXPECT_NEAR(v.Row(5)[x], 255 - boxservice::RampGrey(x, kW), 6) << x;
  GlobalFree(dib);
}

TEST_F(BoxPages, HalvingAndOddSizesChangeTheCallersRecord) {
  auto files = SamplePages();
  PageFile odd = files[6];
  odd.w = kW + 1;
  // The bytes are made again for the new width, since the raster must fit the size the record
  // states.
  odd.bytes = boxservice::IndexedQuadrants(kW + 1, kH);
  Start({files[4], odd});
  auto pages = Pages();
  PageProperty bw = pages[0];
  HGLOBAL dib = kvBoxGetPageBmp(&c_, &bw, 1, nullptr, nullptr, nullptr);
  ASSERT_NE(dib, nullptr) << GetLastError();
  // The third argument asks for half size: 64 by 48 becomes 32 by 24 and a resolution of 2000
  // becomes 1000. The caller's record is changed to agree with the returned bitmap.
  EXPECT_EQ(bw.width, 32u);
  EXPECT_EQ(bw.height, 24u);
  EXPECT_EQ(bw.horizontalResolution, 1000u);
  EXPECT_EQ(bw.verticalResolution, 1000u);
  im::DibView v;
  ASSERT_TRUE(im::ViewDib(dib, &v));
  EXPECT_EQ(v.width, 32);
  GlobalFree(dib);
  PageProperty amb = pages[1];
  ASSERT_EQ(amb.width, 65u);
  dib = kvBoxGetPageBmp(&c_, &amb, 0, nullptr, nullptr, nullptr);
  ASSERT_NE(dib, nullptr) << GetLastError();
  // The width of 65 is cut to an even 64 in the record and in the bitmap.
  EXPECT_EQ(amb.width, 64u);
  ASSERT_TRUE(im::ViewDib(dib, &v));
  EXPECT_EQ(v.width, 64);
  GlobalFree(dib);
}

TEST_F(BoxPages, NewerMajorVersionRefusesBitmapsButNotRawPages) {
  auto files = SamplePages();
  Start({files[1]});
  PageProperty page = Pages()[0];
  service_->SetFaults(R"([{"match": "boxnwGetBoxProperty", "action": "version", "value": "V3.0"}])");
  EXPECT_EQ(kvBoxGetPageBmp(&c_, &page, 0, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), 1605u);
  // The box property is the last request sent, so the version is checked before the image is asked
  // for. The raw call below succeeds with the same rule still in force.
  EXPECT_EQ(Requests().back().Operation(), "boxnwGetBoxProperty");
  HGLOBAL raw = kvBoxGetPageRaw(&c_, &page, nullptr, nullptr, nullptr);
  ASSERT_NE(raw, nullptr) << GetLastError();
  EXPECT_EQ(Bytes(raw), files[1].bytes);
  GlobalFree(raw);
}

TEST_F(BoxPages, RawPagesGainTheJfifSegmentWithTheirDensities) {
  auto files = SamplePages();
  files[2].mres = files[2].sres = 6000;
  Start({files[2], files[0]});
  auto pages = Pages();
  HGLOBAL raw = kvBoxGetPageRaw(&c_, &pages[0], nullptr, nullptr, nullptr);
  ASSERT_NE(raw, nullptr) << GetLastError();
  const std::string& old = files[2].bytes;
  // The sample must lack a JFIF segment, or the call would have nothing to add.
  ASSERT_NE(old.substr(6, 4), "JFIF");
  // Start marker, then an APP0 segment of length 16: JFIF, version 1.2, unit 1 for dots per inch
  // and both densities 0x0258 = 600, from the listed 6000. The comparison drops the first two
  // bytes of the old file because this head already brings the start marker.
  const unsigned char app0[] = {0xFF, 0xD8, 0xFF, 0xE0, 0,    16,   'J',  'F',  'I', 'F',
                                0,    1,    2,    1,    0x02, 0x58, 0x02, 0x58, 0,   0};
  EXPECT_EQ(Bytes(raw), std::string(reinterpret_cast<const char*>(app0), sizeof app0) + old.substr(2));
  GlobalFree(raw);
  // Group 4 bytes (colour kind 2) come unchanged.
  raw = kvBoxGetPageRaw(&c_, &pages[1], nullptr, nullptr, nullptr);
  ASSERT_NE(raw, nullptr);
  EXPECT_EQ(Bytes(raw), files[0].bytes);
  GlobalFree(raw);
}

TEST_F(BoxPages, RawColourPageOfSourceKindOneIsRefusedBeforeAnyRequest) {
  auto files = SamplePages();
  files[1].source = 8;
  Start({files[1]});
  PageProperty page = Pages()[0];
  size_t sent = Requests().size();
  EXPECT_EQ(kvBoxGetPageRaw(&c_, &page, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), 50u);
  // The refusal rests on the page record alone. The same JPEG with source 2 is fetched raw without
  // trouble in the version test.
  EXPECT_EQ(Requests().size(), sent);
}

TEST_F(BoxPages, AbortInASlowBodyGives995AndPercentagesRise) {
  auto files = SamplePages();
  // A larger picture gives a longer body to spread over the slow pieces; the listed width and
  // height stay as they were.
  files[3].bytes = boxservice::JpegGrey(kW * 8, kH * 8);
  Start({files[3]});
  PageProperty page = Pages()[0];
  HANDLE progress = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE abort = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // Slow: the percentages seen rise to 100.
  service_->SetFaults(R"([{"match": "grey.jpg", "action": "slow", "value": 6, "delay_ms": 50, "times": 1}])");
  std::atomic<DWORD> percentage{0};
  DWORD shared = 0;
  std::vector<DWORD> seen;
  std::atomic<bool> done{false};
  std::thread watcher([&] {
    while (!done) {
      // The wait is short so that the loop soon sees done. The event resets itself, so one signal
      // lets one reading through.
      if (WaitForSingleObject(progress, 20) == WAIT_OBJECT_0) seen.push_back(percentage = shared);
    }
  });
  HGLOBAL dib = kvBoxGetPageBmp(&c_, &page, 0, nullptr, progress, &shared);
  done = true;
  // Joined before the next assertion: a fatal failure would leave the function with a running
  // thread and end the program. It also makes the vector ready to read.
  watcher.join();
  ASSERT_NE(dib, nullptr) << GetLastError();
  GlobalFree(dib);
  ASSERT_GE(seen.size(), 3u);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  // The value rests at 90 when the bitmap call returns.
  EXPECT_EQ(shared, 90u);
  // Aborted once the first piece is in.
  service_->SetFaults(R"([{"match": "grey.jpg", "action": "slow", "value": 6, "delay_ms": 200}])");
  // The first progress signal shows that the transfer has begun, so the abort lands inside the
  // body and not before the request.
  std::thread aborter([&] {
    WaitForSingleObject(progress, 5000);
    SetEvent(abort);
  });
  EXPECT_EQ(kvBoxGetPageBmp(&c_, &page, 0, abort, progress, &shared), nullptr);
  EXPECT_EQ(GetLastError(), 995u);
  // The thread uses both handles, so it must end before they are closed.
  aborter.join();
  CloseHandle(progress);
  CloseHandle(abort);
}

TEST_F(BoxPages, ThumbnailsAndTheColourSwap) {
  auto files = SamplePages();
  Start({files[1]});
  PageProperty page = Pages()[0];
  HGLOBAL thumb = kvBoxGetThumbnailBmp(&c_, &page);
  ASSERT_NE(thumb, nullptr) << GetLastError();
  im::DibView v;
  ASSERT_TRUE(im::ViewDib(thumb, &v));
  EXPECT_EQ(v.width, 16);
  std::uint32_t before = Rgb(v, 2, 2);
  EXPECT_LE(Distance(before, 0xFF0000), 24);
  EXPECT_EQ(kvBoxChangePixelColorOrder(thumb), 0u);
  // The swap works in place, so the same view now shows the red corner as blue.
  EXPECT_LE(Distance(Rgb(v, 2, 2), 0x0000FF), 24);
  GlobalFree(thumb);
  // An 8-bit DIB is refused and left as it was.
  HGLOBAL grey = im::CreateDib(4, 4, 8);
  ASSERT_TRUE(im::ViewDib(grey, &v));
  // A marker value, to show that the refused call did not write to the pixels.
  v.Row(0)[0] = 77;
  EXPECT_EQ(kvBoxChangePixelColorOrder(grey), 13u);
  EXPECT_EQ(v.Row(0)[0], 77);
  GlobalFree(grey);
  std::strcpy(page.thumbnailPath, "/none.jpg");
  EXPECT_EQ(kvBoxGetThumbnailBmp(&c_, &page), nullptr);
  EXPECT_NE(GetLastError(), 0u);
}

TEST_F(BoxPages, WholeDocumentsGoThroughTheWriters) {
  auto files = SamplePages();
  // Two group 4 pages and a colour JPEG page, fetched raw; a raster page made a bitmap.
  PageFile second = files[0];
  second.name = "g4b.raw";
  Start({files[0], second, files[1], files[4]});
  // Kind 4 writes a PDF, 2 and 3 a TIFF, 1 a bitmap and 5 a JPEG. The last two hold a single
  // picture, that of the last page.
  struct Case {
    std::uint32_t kind;
    const char* file;
  } cases[] = {{4, "doc.pdf"}, {2, "doc2.tif"}, {3, "doc3.tif"}, {1, "last.bmp"}, {5, "last.jpg"}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.file);
    DownloadRequest r{};
    r.box = 1;
    r.document = 50;
    r.outputKind = k.kind;
    std::string path = "C:\\Users\\tester\\" + std::string(k.file);
    std::strcpy(r.outputPath, path.c_str());
    DWORD rc = kvBoxDownloadDocument(&c_, &r, nullptr, nullptr, nullptr, "tests");
    // The call fills in the page count in the caller's request, which began as zeros.
    EXPECT_EQ(r.pageCount, 4u);
    auto host = Host(std::string("drive_c/Users/tester/") + k.file);
    if (k.kind == 5) {
      // The last page is a raster, made a bitmap and encoded: kvSaveBmpToJpeg keeps others.
      EXPECT_EQ(rc, 0u);
      EXPECT_EQ(boxtest::Slurp(host).substr(0, 2), "\xFF\xD8");
      continue;
    }
    ASSERT_EQ(rc, 0u);
    if (k.kind == 1) {
      std::string bmp = boxtest::Slurp(host);
      ASSERT_GT(bmp.size(), 62u);
      EXPECT_EQ(bmp.substr(0, 2), "BM");
      // Bytes 10 to 13 of a bitmap file give the offset of the pixels: 14 for the file header, 40
      // for the info header and 2 colours of 4 bytes make 62.
      EXPECT_EQ(static_cast<unsigned char>(bmp[10]), 62);  // 1-bit: header and two colours
      continue;
    }
    if (k.kind == 4) {
      auto report = boxtest::CheckPdf(host);
      ASSERT_EQ(report.streams.size(), 4u);
      // The group 4 and JPEG bytes go into the PDF unchanged. The fourth page was made into a
      // bitmap, so only its presence is checked.
      EXPECT_EQ(report.streams[0], files[0].bytes);
      EXPECT_EQ(report.streams[1], files[0].bytes);
      EXPECT_EQ(report.streams[2], files[1].bytes);
      size_t at = report.info.find("Pages:");
      ASSERT_NE(at, std::string::npos);
      EXPECT_EQ(std::atoi(report.info.c_str() + at + 6), 4) << report.info;
    } else {
      auto report = boxtest::CheckTiff(host);
      size_t dirs = 0;
      // Stepping on by one after a hit keeps the search from finding the same directory again.
      for (size_t at = 0; (at = report.info.find("TIFF Directory", at)) != std::string::npos; ++at) ++dirs;
      EXPECT_EQ(dirs, 4u) << report.info;
    }
  }
}

TEST_F(BoxPages, FailedPageEndsTheDownloadWithItsCode) {
  auto files = SamplePages();
  Start({files[0], files[1]});
  // Removed after the start, so the page is still listed but its fetch fails once the first page
  // has already been handled.
  std::filesystem::remove(service_->dir() / "files" / files[1].name);
  DownloadRequest r{};
  r.box = 1;
  r.document = 50;
  r.outputKind = 4;
  std::strcpy(r.outputPath, "C:\\Users\\tester\\broken.pdf");
  DWORD rc = kvBoxDownloadDocument(&c_, &r, nullptr, nullptr, nullptr, "tests");
  EXPECT_NE(rc, 0u);
  EXPECT_EQ(GetLastError(), rc);
  // The unfinished file was written beside the path and goes; an earlier file stays whole.
  EXPECT_FALSE(std::filesystem::exists(Host("drive_c/Users/tester/broken.pdf")));
  EXPECT_TRUE(mfptest::StrayTemporaries(Host("drive_c/Users/tester")).empty());
  // The second run starts with a finished file at the same path, which the failed download must
  // not touch.
  std::ofstream(Host("drive_c/Users/tester/broken.pdf"), std::ios::binary) << "earlier";
  EXPECT_NE(kvBoxDownloadDocument(&c_, &r, nullptr, nullptr, nullptr, "tests"), 0u);
  EXPECT_EQ(boxtest::Slurp(Host("drive_c/Users/tester/broken.pdf")), "earlier");
}

// A PDF and a TIFF download over an earlier file, failed at any of its file calls (a torn
// write among them): the earlier file stays as it was, or the new one is whole; nothing else
// is left beside it.
TEST_F(BoxPages, DownloadsFailedAtAnyFileCallLeaveTheEarlierFileWhole) {
  auto files = SamplePages();
  Start({files[0], files[1]});
  const auto host = Host("drive_c/Users/tester/doc.out");
  for (std::uint32_t kind : {4u, 2u}) {
    SCOPED_TRACE(kind);
    DownloadRequest r{};
    r.box = 1;
    r.document = 50;
    r.outputKind = kind;
    // Both kinds write to the same path, so the format follows from outputKind and not from the
    // file extension.
    std::strcpy(r.outputPath, "C:\\Users\\tester\\doc.out");
    DWORD rc = 0;
    // The first lambda puts the earlier file back, the second runs the download and the third
    // judges the outcome. The code is kept in rc outside them, because the check needs it after
    // the run.
    const auto report = mfptest::SweepCalls(
        kind == 4 ? "PDF download" : "TIFF download",
        [&] { std::ofstream(host, std::ios::binary | std::ios::trunc) << "earlier"; },
        [&] { return (rc = kvBoxDownloadDocument(&c_, &r, nullptr, nullptr, nullptr, "tests")) == 0; },
        [&](const mfptest::SweptCall&, bool ok) {
          if (ok) {
            if (kind == 4) EXPECT_EQ(boxtest::CheckPdf(host).streams.size(), 2u);
            else EXPECT_NE(boxtest::CheckTiff(host).info.find("TIFF Directory"), std::string::npos);
          } else {
            EXPECT_NE(rc, 0u);
            EXPECT_EQ(boxtest::Slurp(host), "earlier");
          }
          EXPECT_TRUE(mfptest::StrayTemporaries(Host("drive_c/Users/tester")).empty());
        },
        {mfptest::kFileCalls});
    // Guards against a sweep in which no download failed, since the checks on the earlier file
    // would then never have run.
    EXPECT_GT(report.road_failed, 0u);
  }
}

}  // namespace
