// The stand-in raster library against the simulated device's box service on loopback.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include <win/handleapi.h>
#include <win/synchapi.h>

#include <boxservice/service.h>
#include <mfpdevice/netlab.h>
#include <mfptest/root.h>
#include <plat/imaging.h>

#include "pekLibW/pekLibW.h"

namespace im = plat::imaging;

namespace {

// Each test gets its own service on a loopback address and a server record pointing at it. A test
// calls Put to store a page and aim the record's path at it, then passes the record to a
// conversion, which fetches the page over HTTP.
class PekLibW : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    mfpdevice::EnterPrivateNetwork();
    TestRoot::SetUp();
    boxservice::Options o;
    o.dir = Host("peers/box");
    o.profile_json = R"({"version": "V1.0", "session_id": 1, "boxes": []})";
    // Port 0 lets the system choose a free port; the real number is read back below for the server
    // record.
    o.http = {"127.0.0.7:0"};
    service_ = std::make_unique<boxservice::Service>(o);
    std::strcpy(server_.host, "127.0.0.7");
    server_.port = static_cast<std::uint16_t>(service_->http_ports()[0]);
  }
  void TearDown() override {
    // The service goes before the base teardown, because it works in a directory obtained through
    // the base.
    service_.reset();
    TestRoot::TearDown();
  }
  // The stream is a temporary, closed at the end of its statement, so the bytes are in the file
  // before any conversion asks for it. The name, with its slash and terminator, must fit the
  // 256-byte path field.
  void Put(const std::string& name, const std::string& bytes) {
    std::filesystem::create_directories(service_->dir() / "files");
    std::ofstream(service_->dir() / "files" / name, std::ios::binary) << bytes;
    std::strcpy(server_.path, ("/" + name).c_str());
  }
  ImvoraServer server_{};
  std::unique_ptr<boxservice::Service> service_;
};

// A 16 x 4 black-and-white raster: the left 5 columns black, the rest white; 16-byte header.
std::string BwRaster() {
  std::string r(16, 'h');
  // 0xF8 is 11111000, hence five black columns. The braces build a string of two characters; a C
  // string would end at the zero byte. The file comes to 16 + 4 * 2 = 24 bytes.
  for (int y = 0; y < 4; ++y) r += std::string{static_cast<char>(0xF8), 0};
  return r;
}

int Bit(const im::DibView& v, int x, int y) { return (v.Row(y)[x / 8] >> (7 - x % 8)) & 1; }

TEST_F(PekLibW, BlackAndWhiteRasterIsRotatedHalvedAndReportsProgress) {
  Put("bw.raw", BwRaster());
  // Auto-reset and initially unsignalled, so the successful wait further down shows that the
  // conversion set it.
  HANDLE progress = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  // The code starts at 1, so that finding 0 afterwards proves the conversion wrote it.
  DWORD percentage = 0, code = 1;
  HGLOBAL dib = _ImvoraWConvertBWRectorToBmp(&server_, 0, 16, 4, 2000, 2000, 0, 0, nullptr, progress, &percentage, 0,
                                             80, 72, 16, &code, 0);
  ASSERT_NE(dib, nullptr) << code;
  EXPECT_EQ(code, 0u);
  // The fetch works up to 40, half of the range 0 to 80, and the finished DIB brings 80.
  EXPECT_EQ(percentage, 80u);
  EXPECT_EQ(WaitForSingleObject(progress, 0), WAIT_OBJECT_0);
  im::DibView v;
  ASSERT_TRUE(im::ViewDib(dib, &v));
  EXPECT_EQ(v.width, 16);
  EXPECT_EQ(v.bitCount, 1);
  // Columns 4 and 5 sit on either side of the black edge, so a shift by a single pixel would show.
  EXPECT_EQ(Bit(v, 4, 0), 1);  // the file's bits under {black, white}
  EXPECT_EQ(Bit(v, 5, 0), 0);
  GlobalFree(dib);
  // Rotated by 90 (clockwise) the black columns become the top rows; halved: 2 x 8.
  dib = _ImvoraWConvertBWRectorToBmp(&server_, 0, 16, 4, 2000, 2000, 90, 1, nullptr, nullptr, nullptr, 0, 80, 72, 16,
                                     &code, 0);
  ASSERT_NE(dib, nullptr) << code;
  ASSERT_TRUE(im::ViewDib(dib, &v));
  EXPECT_EQ(v.width, 2);
  EXPECT_EQ(v.height, 8);
  // The turned picture is 4 x 16 with rows 0 to 4 black. Halving keeps rows 0, 2, 4, 6 and so on,
  // so rows 0 to 2 are black and row 3, taken from row 6, is white.
  EXPECT_EQ(Bit(v, 0, 2), 1);
  EXPECT_EQ(Bit(v, 0, 3), 0);
  // 2000 is halved to 1000, which is 100 dots per inch, or 100 / 0.0254 = 3937 per metre.
  EXPECT_EQ(v.header->biXPelsPerMeter, 3937);  // 100 dpi after halving 200
  GlobalFree(dib);
  CloseHandle(progress);
}

TEST_F(PekLibW, FailuresGiveTheirCodes) {
  Put("bw.raw", BwRaster());
  DWORD code = 0;
  // Signalled from the start, so the conversion stops at its first check in the read loop. The
  // page still has to exist, since the HTTP status is judged before that.
  HANDLE abort = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  EXPECT_EQ(_ImvoraWConvertBWRectorToBmp(&server_, 0, 16, 4, 2000, 2000, 0, 0, abort, nullptr, nullptr, 0, 80, 72, 16,
                                         &code, 0),
            nullptr);
  EXPECT_EQ(code, 995u);
  CloseHandle(abort);
  // Taller than the file holds.
  EXPECT_EQ(_ImvoraWConvertBWRectorToBmp(&server_, 0, 16, 5, 2000, 2000, 0, 0, nullptr, nullptr, nullptr, 0, 80, 72, 16,
                                         &code, 0),
            nullptr);
  // Five rows need 16 + 5 * 2 = 26 bytes, but the file has 24.
  EXPECT_EQ(code, 13u);
  // No file of this name was put, so the 404 becomes code 2 before the CMYK decoder runs.
  std::strcpy(server_.path, "/none.raw");
  EXPECT_EQ(_ImvoraWConvertCMYK1BitToBmp(&server_, 0, 16, 4, 2000, 2000, 0, 0, nullptr, nullptr, nullptr, 0, 90, 72,
                                         &code, 0),
            nullptr);
  EXPECT_EQ(code, 2u);
  // A table with the right signature but a count of 0. The raster has the full 16 * 4 = 64 bytes,
  // so only the table can cause the 13.
  const unsigned char bad_table[] = {'A', 'M', 'B', 'D', 0, 0};
  Put("amb.raw", std::string(64, '\0'));
  EXPECT_EQ(_ImvoraWConvertAmbToBmp(&server_, 0, bad_table, 16, 4, 2000, 2000, 0, 0, 0, nullptr, nullptr, nullptr, 0,
                                    80, 64, &code, 0),
            nullptr);
  EXPECT_EQ(code, 13u);
}

TEST_F(PekLibW, IndexedAndCmykRastersGiveTheirColours) {
  // Two colours: index 0 is red and index 1 is blue.
  const unsigned char table[] = {'A', 'M', 'B', 'D', 2, 0, 255, 0, 0, 0, 0, 255};
  Put("amb.raw", std::string(8, '\0') + std::string(8, '\1'));  // 8 x 2: red row, blue row
  DWORD code = 0;
  HGLOBAL dib = _ImvoraWConvertAmbToBmp(&server_, 0, table, 8, 2, 3000, 3000, 0, 0, 0, nullptr, nullptr, nullptr, 0, 80,
                                        16, &code, 0);
  ASSERT_NE(dib, nullptr) << code;
  im::DibView v;
  ASSERT_TRUE(im::ViewDib(dib, &v));
  EXPECT_EQ(v.Row(0)[2], 255);  // red (blue, green, red order)
  EXPECT_EQ(v.Row(1)[0], 255);  // blue
  GlobalFree(dib);
  // One pixel row of 8: cyan plane on pixel 0, black plane on pixel 1.
  Put("cmyk.raw", std::string{static_cast<char>(0x80), 0, 0, 0x40});
  // At 8 x 1 each plane is a single byte, so the four bytes are C, M, Y and K in turn. 0x80 marks
  // pixel 0 and 0x40 pixel 1.
  dib =
      _ImvoraWConvertCMYK1BitToBmp(&server_, 0, 8, 1, 3000, 3000, 0, 0, nullptr, nullptr, nullptr, 0, 90, 4, &code, 0);
  ASSERT_NE(dib, nullptr) << code;
  ASSERT_TRUE(im::ViewDib(dib, &v));
  const unsigned char* p = v.Row(0);
  // The bytes are packed in memory order, so the highest is blue and the lowest red, the reverse
  // of the usual notation.
  EXPECT_EQ(p[0] << 16 | p[1] << 8 | p[2], 0xFFFF00);  // cyan: blue 255, green 255, red 0
  EXPECT_EQ(p[3] << 16 | p[4] << 8 | p[5], 0);         // black
  EXPECT_EQ(p[6] << 16 | p[7] << 8 | p[8], 0xFFFFFF);  // paper
  GlobalFree(dib);
}

}  // namespace
