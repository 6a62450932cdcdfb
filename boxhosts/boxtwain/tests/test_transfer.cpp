// Transfers over the core with a scripted browser: the three mechanisms, the order of the
// browser's calls at the end of a series, cancel, reset and the fetch's failures.
#include <fstream>
#include <thread>

#include <win/commctrl.h>
#include <win/fileapi.h>

#include "source_fixture.h"

namespace {

using namespace twaintest;
namespace au = plat::automation;
using plat::testing::TakeTwainSourceMessages;
using plat::testing::TwainSourceMessage;

// Drives the source through its TWAIN calls and checks both what the application receives and what
// the scripted browser records. A test scripts pages and an end code, enables the source, takes
// the waiting page by memory, native or file transfer, and ends it with ENDXFER. The source works
// one page ahead: enabling fetches the first page and each ENDXFER fetches the next, so a failed
// fetch or a cancel shows up in those calls and not in the image call. States follow from this: 4
// when open, 6 with a page waiting, 5 once the series has ended, and back to 4 after DISABLEDS.
class TwainTransfer : public SourceTest {
 protected:
  // Messages sent while starting and opening are thrown away here, so that Sent() later reports
  // just those the test caused. If Start() fails, the assertion leaves before Open() and
  // googletest skips the test body.
  void SetUp() override {
    SourceTest::SetUp();
    ASSERT_TRUE(Start());
    Open();
    TakeTwainSourceMessages();
  }
  TW_UINT16 Enable() {
    TW_USERINTERFACE ui{1, 0, nullptr};
    return Call(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui);
  }
  // Ends the current page. The count comes back as 0 when the series is over and as 0xffff when
  // more pages follow.
  TW_UINT16 End(TW_UINT16* count) {
    TW_PENDINGXFERS p{};
    const TW_UINT16 rc = Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &p);
    *count = p.Count;
    return rc;
  }
  // After a native transfer the handle belongs to the application, so the block is copied and
  // freed here. The copy has the block's GlobalSize, which lets tests compare exact sizes. A null
  // handle gives an empty vector.
  std::vector<BYTE> Native(TW_UINT16* rc) {
    TW_HANDLE h = nullptr;
    *rc = Call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &h);
    std::vector<BYTE> out;
    if (h) {
      const auto* p = static_cast<const BYTE*>(GlobalLock(h));
      out.assign(p, p + GlobalSize(h));
      GlobalUnlock(h);
      GlobalFree(h);
    }
    return out;
  }
  // Sets a capability through a one-value container. The application owns the container in a
  // MSG_SET, so it is unlocked before the call and freed after it, whatever the result.
  TW_UINT16 SetOne(TW_UINT16 id, TW_UINT16 type, TW_UINT32 item) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(TW_ONEVALUE));
    auto* v = static_cast<TW_ONEVALUE*>(GlobalLock(h));
    v->ItemType = type;
    v->Item = item;
    GlobalUnlock(h);
    TW_CAPABILITY cap{id, TWON_ONEVALUE, h};
    const TW_UINT16 rc = Call(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &cap);
    GlobalFree(h);
    return rc;
  }
  // A message to the application, taken from PROCESSEVENT.
  TW_UINT16 NextEvent() {
    // The window message is left zeroed because just the source's answer matters. TWMessage starts
    // as MSG_NULL, which is what the caller sees if the source has nothing to report.
    MSG none{};
    TW_EVENT event{&none, MSG_NULL};
    Call(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event);
    return event.TWMessage;
  }
  std::vector<TW_UINT16> Sent() {
    std::vector<TW_UINT16> out;
    for (const auto& m : TakeTwainSourceMessages()) out.push_back(m.message);
    return out;
  }
};

// Top-down colour picture: red top-left quadrant, other quadrants green, blue, white.
std::uint32_t Quadrants(int x, int y, int w, int h) {
  // Halves are integer divisions: for 30 x 1000 the left half is columns 0 to 14 and the top half
  // is rows 0 to 499.
  const bool left = x < w / 2, top = y < h / 2;
  if (top && left) return 0xff0000;  // R in the high byte: written B, G, R
  if (top) return 0x00ff00;
  if (left) return 0x0000ff;
  return 0xffffff;
}

// The scripted DIB holds its rows bottom-up in blue, green, red order, while a memory transfer has
// to deliver them top-down in red, green, blue. Four different corner colours make a missed row
// flip or a missed byte swap visible.
TEST_F(TwainTransfer, MemoryGivesTopRowsFirstInRedGreenBlue) {
  const int w = 30, h = 1000;
  Browser().end_code = 7;
  Browser().Choose({MakeDib(w, h, 24, -1, 7874, [&](int x, int y) { return Quadrants(x, y, w, h); })});
  ASSERT_EQ(Enable(), TWRC_SUCCESS);
  EXPECT_EQ(Sent(), std::vector<TW_UINT16>{MSG_XFERREADY});
  EXPECT_EQ(State(), 6);

  TW_IMAGEINFO info{};
  ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
  EXPECT_EQ(+info.XResolution.Whole, 200);  // 7874 per metre, rounded up
  // The unary plus turns the field into a temporary value, so EXPECT_EQ does not bind a reference
  // to a member of TWAIN's packed structures.
  EXPECT_EQ(+info.ImageWidth, w);
  EXPECT_EQ(+info.ImageLength, h);
  EXPECT_EQ(+info.BitsPerPixel, 24);
  EXPECT_EQ(+info.SamplesPerPixel, 3);
  EXPECT_EQ(+info.PixelType, TWPT_RGB);

  TW_SETUPMEMXFER setup{};
  ASSERT_EQ(Call(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup), TWRC_SUCCESS);
  const TW_UINT32 row = 92;  // 90 bytes of pixels, 2 of padding
  // The smallest buffer is one row (92 bytes), the largest the whole picture (92,000) and the
  // preferred one 100 rows (9,200).
  EXPECT_EQ(+setup.MinBufSize, row);
  EXPECT_EQ(+setup.MaxBufSize, row * h);
  EXPECT_EQ(+setup.Preferred, row * 100);

  std::vector<BYTE> buffer(setup.Preferred), image;
  std::vector<TW_UINT32> rows;
  TW_UINT16 rc = TWRC_SUCCESS;
  // Each call delivers the next strip; the last one answers TWRC_XFERDONE, which ends the loop.
  // The same buffer is reused, so the strip has to be appended to the image before the next call.
  while (rc == TWRC_SUCCESS) {
    TW_IMAGEMEMXFER x{};
    x.Memory = {TWMF_APPOWNS | TWMF_POINTER, setup.Preferred, buffer.data()};
    rc = Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &x);
    ASSERT_TRUE(rc == TWRC_SUCCESS || rc == TWRC_XFERDONE) << rc;
    // YOffset is the number of rows already delivered: with 100 rows a strip, the third call
    // reports 200.
    EXPECT_EQ(+x.YOffset, rows.size() * 100);
    EXPECT_EQ(+x.BytesPerRow, row);
    EXPECT_EQ(+x.Columns, TW_UINT32{w});
    rows.push_back(+x.Rows);
    image.insert(image.end(), buffer.begin(), buffer.begin() + x.BytesWritten);
  }
  // 1000 rows at 100 a strip make ten full strips, with no short or empty one at the end.
  EXPECT_EQ(rows, std::vector<TW_UINT32>(10, 100));
  ASSERT_EQ(image.size(), std::size_t{row} * h);
  auto px = [&](int x, int y) {
    const BYTE* p = image.data() + std::size_t{row} * y + x * 3;
    return std::vector<int>{p[0], p[1], p[2]};
  };
  EXPECT_EQ(px(0, 0), (std::vector<int>{255, 0, 0}));    // red top left
  EXPECT_EQ(px(29, 0), (std::vector<int>{0, 255, 0}));   // green top right
  EXPECT_EQ(px(0, 999), (std::vector<int>{0, 0, 255}));  // blue bottom left
  EXPECT_EQ(px(29, 999), (std::vector<int>{255, 255, 255}));

  // Starts at a value other than 0, so the check below shows that End() set it.
  TW_UINT16 count = 9;
  ASSERT_EQ(End(&count), TWRC_SUCCESS);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(State(), 5);
  EXPECT_EQ(NextEvent(), MSG_CLOSEDSREQ);
  EXPECT_EQ(Browser().calls, (std::vector<std::string>{"run 1", "unlock 0", "close"}));
}

// The picture is 10 rows of 92 bytes, so lengths from 92 to 920 are accepted, and 91 and 921 are
// refused. A refusal does not use up the page: the third call still gets its first rows.
TEST_F(TwainTransfer, BufferRulesOfMemoryTransfer) {
  Browser().end_code = 7;
  Browser().Choose({MakeDib(30, 10, 24)});
  ASSERT_EQ(Enable(), TWRC_SUCCESS);
  std::vector<BYTE> buffer(92 * 10 + 1);
  TW_IMAGEMEMXFER x{};
  x.Memory = {TWMF_APPOWNS | TWMF_POINTER, 91, buffer.data()};  // one byte short of a row
  EXPECT_EQ(Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &x), TWRC_FAILURE);
  EXPECT_EQ(Status(), TWCC_BADVALUE);
  x.Memory.Length = 92 * 10 + 1;  // past the picture
  EXPECT_EQ(Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &x), TWRC_FAILURE);
  EXPECT_EQ(Status(), TWCC_BADVALUE);
  // A buffer of 3.5 rows holds 3; one the source allocates itself works the same.
  x = TW_IMAGEMEMXFER{};
  // 92 * 3 + 46 is 322 bytes, of which 276 are filled, since just whole rows are written. With no
  // flags and a null pointer the source has to provide the memory and return its address.
  x.Memory = {0, 92 * 3 + 46, nullptr};
  EXPECT_EQ(Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &x), TWRC_SUCCESS);
  EXPECT_EQ(+x.Rows, 3u);
  EXPECT_EQ(+x.BytesWritten, 92u * 3);
  EXPECT_NE(+x.Memory.TheMem, nullptr);
}

// A `colours` of -1 stands for the full table of the bit depth; another value is the number of
// colours the fetched bitmap declares.
struct NativeRow {
  const char* name;
  int bits, colours;
  std::size_t table;  // entries handed over
};

class TwainNative : public TwainTransfer, public ::testing::WithParamInterface<NativeRow> {};

// A 24-bit bitmap passes through byte for byte, but one of 1 or 8 bits always leaves with 2 or 256
// table entries. With 8 bits and 16 colours the fetched pixels start at 40 + 64 = 104, and in the
// result they start at 40 + 1024 = 1064.
TEST_P(TwainNative, HandsOverABitmapWithAFullTable) {
  const NativeRow& r = GetParam();
  const int w = 64, h = 48;
  const std::vector<BYTE> fetched =
      MakeDib(w, h, r.bits, r.colours, 3937, [](int x, int y) { return (x + y) % 2 ? 0xffffffu : 0u; });
  Browser().end_code = 7;
  Browser().Choose({fetched});
  ASSERT_EQ(Enable(), TWRC_SUCCESS);
  TW_UINT16 rc;
  const std::vector<BYTE> dib = Native(&rc);
  EXPECT_EQ(rc, TWRC_XFERDONE);
  if (r.bits > 8) {
    EXPECT_EQ(dib, fetched);  // handed over as fetched
    return;
  }
  // Rows are padded to 4 bytes: 64 pixels take 8 bytes at 1 bit and 64 bytes at 8 bits, so 48 rows
  // make 384 or 3072 bytes.
  const std::size_t row = ((r.bits * w + 31) / 32) * 4, size = row * h;
  ASSERT_EQ(dib.size(), 40 + r.table * 4 + size);
  BITMAPINFOHEADER hd;
  std::memcpy(&hd, dib.data(), 40);
  EXPECT_EQ(hd.biSize, 40u);
  EXPECT_EQ(hd.biBitCount, r.bits);
  EXPECT_EQ(hd.biSizeImage, size);
  // In a bitmap header 0 means the full table for the bit depth, so both values describe the same
  // table.
  EXPECT_TRUE(hd.biClrUsed == 0 || hd.biClrUsed == r.table) << hd.biClrUsed;
  const std::size_t declared = r.colours >= 0 ? r.colours : r.table;
  // The declared colours as fetched, the rest zero; the pixels as fetched.
  const std::size_t fetched_table = r.colours >= 0 ? r.colours : (r.bits <= 8 ? std::size_t{1} << r.bits : 0);
  // With 16 declared colours, entries 0 to 15 must equal the fetched ones and entries 16 to 255
  // must be zero. Reading the fetched bitmap past entry 15 would take pixels for colours.
  for (std::size_t i = 0; i < r.table; ++i) {
    const std::vector<BYTE> got(dib.begin() + 40 + i * 4, dib.begin() + 44 + i * 4);
    const std::vector<BYTE> want = i < declared && i < fetched_table
                                       ? std::vector<BYTE>(fetched.begin() + 40 + i * 4, fetched.begin() + 44 + i * 4)
                                       : std::vector<BYTE>(4, 0);
    EXPECT_EQ(got, want) << i;
  }
  // Compared from the end, because the pixels start at different offsets when the table has been
  // filled up.
  EXPECT_TRUE(std::equal(dib.end() - size, dib.end(), fetched.end() - size));
  TW_UINT16 count;
  EXPECT_EQ(End(&count), TWRC_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(Rows, TwainNative,
                         ::testing::Values(NativeRow{"OneBit", 1, -1, 2}, NativeRow{"OneBitOneColour", 1, 1, 2},
                                           NativeRow{"EightBit", 8, -1, 256},
                                           NativeRow{"EightBitSixteenColours", 8, 16, 256},
                                           NativeRow{"Colour", 24, -1, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Checks the file byte for byte, so a change to the headers, the colour table or the row order
// shows here. The mechanism and the file name are both set before the source is enabled.
TEST_F(TwainTransfer, FileTransferWritesABitmapFile) {
  const int w = 64, h = 48;
  Browser().end_code = 7;
  Browser().Choose({MakeDib(w, h, 1, -1, 7874, [](int x, int y) { return x < 8 ? 1u : 0u; })});
  ASSERT_EQ(SetOne(ICAP_XFERMECH, TWTY_UINT16, TWSX_FILE), TWRC_SUCCESS);
  TW_SETUPFILEXFER setup{};
  std::strcpy(setup.FileName, "C:\\Users\\tester\\page.bmp");
  ASSERT_EQ(Call(DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &setup), TWRC_SUCCESS);
  // A name that does not end within its field is refused and the old one kept.
  TW_SETUPFILEXFER bad{};
  std::memset(bad.FileName, 'x', sizeof(bad.FileName));
  EXPECT_EQ(Call(DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &bad), TWRC_FAILURE);
  EXPECT_EQ(Status(), TWCC_BADVALUE);
  ASSERT_EQ(Enable(), TWRC_SUCCESS);
  EXPECT_EQ(Call(DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr), TWRC_XFERDONE);
  std::ifstream in(Host("drive_c/Users/tester/page.bmp"), std::ios::binary);
  const std::vector<BYTE> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // 14 bytes of file header, 40 of bitmap header and two 4-byte colours make 62; 48 rows of 8
  // bytes add 384, 446 in all.
  ASSERT_EQ(file.size(), 62u + 8 * 48);
  // The first 62 bytes: file header, bitmap header, two colours.
  const std::vector<BYTE> golden = {
      'B',  'M',  0xbe, 0x01, 0,    0,    0,   0, 0,    0,    0x3e, 0, 0, 0,  // size 446, offset 62
      40,   0,    0,    0,    64,   0,    0,   0, 48,   0,    0,    0, 1, 0,
      1,    0,    0,    0,    0,    0,  // 64 x 48, 1 plane, 1 bit
      0x80, 0x01, 0,    0,    0xc2, 0x1e, 0,   0, 0xc2, 0x1e, 0,    0, 0, 0,
      0,    0,    0,    0,    0,    0,  // 384 bytes, 7874 ppm
      0,    0,    0,    0,    255,  255,  255, 0};
  EXPECT_EQ(std::vector<BYTE>(file.begin(), file.begin() + 62), golden);
  EXPECT_EQ(file[62], 0xff);  // the first 8 pixels of the bottom row are set
  TW_UINT16 count;
  EXPECT_EQ(End(&count), TWRC_SUCCESS);
}

// A failed file transfer must leave the page pending, so the application can still take it another
// way without ending the series.
TEST_F(TwainTransfer, FileThatCannotBeMadeIsNoTransfer) {
  Browser().end_code = 7;
  Browser().Choose({MakeDib(8, 8, 8)});
  TW_SETUPFILEXFER setup{};
  std::strcpy(setup.FileName, "C:\\No Such Folder\\page.bmp");
  ASSERT_EQ(Call(DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &setup), TWRC_SUCCESS);
  ASSERT_EQ(Enable(), TWRC_SUCCESS);
  EXPECT_EQ(Call(DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr), TWRC_FAILURE);
  EXPECT_EQ(Status(), TWCC_OPERATIONERROR);
  // The picture is still there for another mechanism.
  TW_UINT16 rc;
  // 40 bytes of header, 256 colours of 4 bytes and 8 rows of 8 pixels.
  EXPECT_EQ(Native(&rc).size(), 40u + 1024 + 64);
  EXPECT_EQ(rc, TWRC_XFERDONE);
}

struct SeriesRow {
  const char* name;
  DWORD end_code;
  DWORD whole_document;
  int xfer_count;  // 0: left at all pages
  std::size_t pages;
  std::vector<std::string> calls;  // after the browser's run
  int transfers;
};

class TwainSeries : public TwainTransfer, public ::testing::WithParamInterface<SeriesRow> {};

// Takes pages until the source reports none left, then compares the browser's calls. Those depend
// on the end code, on whether a whole document was chosen and on whether the series reached its
// last page.
TEST_P(TwainSeries, EndsInTheBrowsersOrder) {
  const SeriesRow& r = GetParam();
  Browser().end_code = r.end_code;
  Browser().whole_document = r.whole_document;
  Browser().delete_result = 1;
  std::vector<std::vector<BYTE>> pages(r.pages, MakeDib(8, 8, 8));
  Browser().Choose(pages);
  if (r.xfer_count) {
    ASSERT_EQ(SetOne(CAP_XFERCOUNT, TWTY_INT16, static_cast<TW_UINT32>(r.xfer_count)), TWRC_SUCCESS);
  }
  ASSERT_EQ(Enable(), TWRC_SUCCESS);
  int transfers = 0;
  TW_UINT16 count = 1;
  // The limit of 20 stops a source that keeps reporting more pages from hanging the test.
  while (count != 0 && transfers < 20) {
    TW_UINT16 rc;
    Native(&rc);
    ASSERT_EQ(rc, TWRC_XFERDONE);
    ++transfers;
    ASSERT_EQ(End(&count), TWRC_SUCCESS);
    if (count) {
      // 0xffff is -1 in 16 bits, TWAIN's value for more pages in an unknown number.
      EXPECT_EQ(count, 0xffff);
    }
  }
  EXPECT_EQ(transfers, r.transfers);
  std::vector<std::string> calls = Browser().calls;
  // Needed before the erase below, which is undefined on an empty vector.
  ASSERT_FALSE(calls.empty());
  calls.erase(calls.begin());
  EXPECT_EQ(calls, r.calls);
  EXPECT_EQ(State(), 5);
  EXPECT_EQ(NextEvent(), MSG_CLOSEDSREQ);
  // The progress dialog must be gone once the series has ended.
  EXPECT_EQ(au::FindDialog(18000), nullptr);
}

// The order differs by kind: chosen pages are deleted before the unlock, a whole document after
// it. The last row limits the transfer count to 1 of 3 pages, and although its end code is 6,
// nothing is deleted.
INSTANTIATE_TEST_SUITE_P(
    Rows, TwainSeries,
    ::testing::Values(SeriesRow{"PagesYes", 6, 0, 0, 3, {"delete", "unlock 1", "close"}, 3},
                      SeriesRow{"PagesNo", 7, 0, 0, 3, {"unlock 0", "close"}, 3},
                      SeriesRow{"WholeDocumentYes", 6, 1, 0, 2, {"unlock 0", "delete", "close"}, 2},
                      SeriesRow{"WholeDocumentNo", 7, 1, 0, 2, {"unlock 0", "close"}, 2},
                      SeriesRow{"OneOfThreeYesDeletesNothing", 6, 0, 1, 3, {"unlock 0", "close"}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The first page is fetched while enabling, so its failure is the result of that call. The source
// returns to state 4 without ever announcing a transfer, and the browser is unlocked and closed
// with nothing deleted despite end code 6.
TEST_F(TwainTransfer, AFetchThatFailsShowsTheMessageAndRefusesTheEnable) {
  Browser().end_code = 6;
  Browser().Choose({{}});  // no bitmap
  // Has to exist before Enable(), because the message box opens and is answered inside that call.
  au::Session ui(Fail);
  ui.ExpectMessageBox(u"could not", IDOK);
  EXPECT_EQ(Enable(), TWRC_FAILURE);
  EXPECT_EQ(Status(), TWCC_OPERATIONERROR);
  EXPECT_EQ(State(), 4);
  EXPECT_EQ(Sent(), std::vector<TW_UINT16>{MSG_CLOSEDSREQ});
  EXPECT_EQ(Browser().calls, (std::vector<std::string>{"run 1", "unlock 0", "close"}));
  ASSERT_EQ(ui.MessageBoxes().size(), 1u);
  EXPECT_EQ(ui.MessageBoxes()[0].caption, u"Box Browser");
}

TEST_F(TwainTransfer, ABitmapLargerThanItsBlockIsRefused) {
  std::vector<BYTE> dib = MakeDib(16, 16, 24);
  // 16 rows of 48 bytes and the 40-byte header need 808 bytes; the block has 807.
  dib.resize(dib.size() - 1);  // the last pixel byte is missing
  std::vector<BYTE> core = MakeDib(16, 16, 24);
  std::memset(core.data(), 0, 4);  // a header size that is neither 12 nor at least 40
  Browser().end_code = 7;
  // Both bitmaps go through one open source, so this also shows that a refused enable leaves it
  // ready for another.
  for (const auto& page : {dib, core}) {
    Browser().Choose({page});
    au::Session ui(Fail);
    ui.ExpectMessageBox(u"", IDOK);
    EXPECT_EQ(Enable(), TWRC_FAILURE);
  }
}

// The second page is fetched inside End(), whose own page was delivered, so it still succeeds and
// reports a count of 0. The third page is never offered.
TEST_F(TwainTransfer, APageLostMidSeriesEndsItAndTheNextSeriesRuns) {
  Browser().end_code = 6;
  Browser().Choose({MakeDib(8, 8, 8), {}, MakeDib(8, 8, 8)});  // the device is lost after page 1
  ASSERT_EQ(Enable(), TWRC_SUCCESS);
  TW_UINT16 rc;
  Native(&rc);
  ASSERT_EQ(rc, TWRC_XFERDONE);
  {
    au::Session ui(Fail);
    ui.ExpectMessageBox(u"could not", IDOK);
    TW_UINT16 count = 9;
    EXPECT_EQ(End(&count), TWRC_SUCCESS);
    EXPECT_EQ(count, 0);
  }
  EXPECT_EQ(State(), 5);
  EXPECT_EQ(Sent(), (std::vector<TW_UINT16>{MSG_XFERREADY, MSG_CLOSEDSREQ}));
  EXPECT_EQ(Browser().calls, (std::vector<std::string>{"run 1", "unlock 0", "close"}));  // nothing deleted
  // The source is still enabled in state 5 and has to be disabled before a new series can be
  // enabled.
  TW_USERINTERFACE ui{0, 0, nullptr};
  ASSERT_EQ(Call(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui), TWRC_SUCCESS);

  // The next series is whole again and deletes after its last page.
  Browser().calls.clear();
  Browser().Choose({MakeDib(8, 8, 8), MakeDib(8, 8, 8)});
  ASSERT_EQ(Enable(), TWRC_SUCCESS);
  TW_UINT16 count = 1;
  for (int i = 0; i < 2; ++i) {
    Native(&rc);
    EXPECT_EQ(rc, TWRC_XFERDONE);
    ASSERT_EQ(End(&count), TWRC_SUCCESS);
  }
  EXPECT_EQ(count, 0);
  EXPECT_EQ(Browser().calls, (std::vector<std::string>{"run 1", "delete", "unlock 1", "close"}));
}

// Resetting drops the page in hand and the one not yet fetched. As the series was not completed,
// nothing is deleted although the end code is 6.
TEST_F(TwainTransfer, ResetInSixEndsTheSeries) {
  Browser().end_code = 6;
  Browser().Choose({MakeDib(8, 8, 8), MakeDib(8, 8, 8)});
  ASSERT_EQ(Enable(), TWRC_SUCCESS);
  // Count starts at 7 so that the 0 checked below must have been written by the source.
  TW_PENDINGXFERS p{7, 0};
  EXPECT_EQ(Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &p), TWRC_SUCCESS);
  EXPECT_EQ(+p.Count, 0);
  EXPECT_EQ(State(), 5);
  EXPECT_EQ(NextEvent(), MSG_CLOSEDSREQ);
  EXPECT_EQ(Browser().calls, (std::vector<std::string>{"run 1", "unlock 0", "close"}));
  TW_USERINTERFACE ui{0, 0, nullptr};
  EXPECT_EQ(Call(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui), TWRC_SUCCESS);
  EXPECT_EQ(State(), 4);
}

TEST_F(TwainTransfer, CancelDuringASlowPage) {
  Browser().end_code = 6;
  Browser().Choose({MakeDib(8, 8, 8), MakeDib(8, 8, 8)});
  // Counted from 0, so this is the second page, the one fetched inside End().
  Browser().slow_page = 1;
  ASSERT_EQ(Enable(), TWRC_SUCCESS);
  TW_UINT16 rc;
  Native(&rc);
  ASSERT_EQ(rc, TWRC_XFERDONE);
  HWND dialog = au::FindDialog(18000);
  ASSERT_NE(dialog, nullptr);
  // A person presses Cancel while the second page is fetched.
  std::thread person([&] {
    // Waits up to 400 * 10 ms, about 4 seconds, for the second page's text; after that it clicks
    // anyway, so the thread always finishes.
    for (int i = 0; i < 400 && au::ReadText(GetDlgItem(dialog, 18006)) != u"Downloading page 2/2"; ++i) Sleep(10);
    Sleep(50);
    au::Click(GetDlgItem(dialog, IDCANCEL));
  });
  TW_UINT16 count = 9;
  // EXPECT and not ASSERT: returning before the join would destroy a running std::thread, which
  // terminates the program.
  EXPECT_EQ(End(&count), TWRC_SUCCESS);
  person.join();
  EXPECT_EQ(count, 0);
  EXPECT_EQ(State(), 5);
  EXPECT_EQ(Browser().calls, (std::vector<std::string>{"run 1", "unlock 0", "close"}));  // nothing deleted
  EXPECT_EQ(Sent(), (std::vector<TW_UINT16>{MSG_XFERREADY, MSG_CLOSEDSREQ}));
}

TEST_F(TwainTransfer, ProgressDialogPicture) {
  Browser().end_code = 7;
  Browser().Choose({MakeDib(8, 8, 8), MakeDib(8, 8, 8), MakeDib(8, 8, 8)});
  ASSERT_EQ(Enable(), TWRC_SUCCESS);
  HWND dialog = au::FindDialog(18000);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(au::ReadText(dialog), u"Downloading");
  EXPECT_EQ(au::ReadText(GetDlgItem(dialog, 18006)), u"Downloading page 1/3");
  EXPECT_EQ(au::ReadText(GetDlgItem(dialog, 18009)), u"Contract\\Scans");
  EXPECT_EQ(au::ReadText(GetDlgItem(dialog, IDCANCEL)), u"Cancel");
  // Each page counts 100 steps. The first page is already fetched when Enable() returns, so the
  // bar stands at 100 of 300.
  EXPECT_EQ(SendDlgItemMessageW(dialog, 18000, PBM_GETPOS, 0, 0), 100);
  EXPECT_EQ(SendDlgItemMessageW(dialog, 18000, PBM_GETRANGE, FALSE, 0), 300);
  EXPECT_TRUE(au::SavePicture(dialog, mfptest::PictureDir("boxtwain") / "progress.png"));
}

// 700 pages need a range of 70,000, which the 16-bit limits of PBM_SETRANGE cannot hold; cut to 16
// bits it would be 4,464.
TEST_F(TwainTransfer, TheBarsRangeHoldsManyPages) {
  Browser().end_code = 7;
  Browser().Choose(std::vector<std::vector<BYTE>>(700, MakeDib(4, 4, 8)));
  ASSERT_EQ(Enable(), TWRC_SUCCESS);
  HWND dialog = au::FindDialog(18000);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(SendDlgItemMessageW(dialog, 18000, PBM_GETRANGE, FALSE, 0), 70000);  // past 16 bits
  EXPECT_EQ(au::ReadText(GetDlgItem(dialog, 18006)), u"Downloading page 1/700");
}

// The field has 256 bytes, so index 255 is the last place where the ending zero can stand.
TEST_F(TwainTransfer, FileNamesUpToTheirField) {
  TW_SETUPFILEXFER setup{};
  std::memset(setup.FileName, 'a', 255);  // 255 characters and the zero
  EXPECT_EQ(Call(DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &setup), TWRC_SUCCESS);
  setup.FileName[255] = 'a';  // no zero within the field
  EXPECT_EQ(Call(DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &setup), TWRC_FAILURE);
  EXPECT_EQ(Status(), TWCC_BADVALUE);
}

// The limit decides when to shorten but is not a strict bound on the result. A text that fits is
// unchanged; otherwise the head gives way first, down to "..." alone, and the tail is cut just
// when it is longer than the limit itself. With limit 12, a tail of 15 characters keeps 9 and gets
// three dots, 16 characters in all with the head. Two empty parts give an empty text without a
// backslash.
TEST(TwainPathText, FitsHeadAndTail) {
  EXPECT_EQ(FitPathText(u"Contract", u"Scans", 40), u"Contract\\Scans");
  EXPECT_EQ(FitPathText(u"ABCDEFGH", u"12345678", 12), u"ABC...\\12345678");  // 15 characters
  EXPECT_EQ(FitPathText(u"AB", u"123456789012345", 12), u"...\\123456789...");
  EXPECT_EQ(FitPathText(u"", u"Scans", 3), u"...\\...");
  EXPECT_EQ(FitPathText(u"", u"", 0), u"");
}

}  // namespace
