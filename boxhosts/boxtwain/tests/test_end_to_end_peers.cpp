// End to end: the test application opens "TWAIN_32.DLL", which loads the shipped "boxtwain.ds"
// beside the shipped browser and language library; the browser, answered by a script, takes
// pages of the simulated device's document, and the application receives them natively, in
// memory or as files. Each case checks the pixels, the codes, the manager's record and the box
// service's requests from the lock on.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>

#include <boxservice/pages.h>
#include <plat/testing/clock.h>

#include "source_fixture.h"
#include "twainapp/twainapp.h"
#include "window_fixture.h"

namespace {

using plat::testing::TakeTwainSourceMessages;
namespace au = plat::automation;

constexpr const char16_t* kSourceFolder = u"C:\\Windows\\twain_32\\ZKkvscan";

enum class Kind { kBars, kColour, kGrey };
struct PageSpec {
  Kind kind;
  int width, height;
};

// Document 42 "Contract" of box 1: page 2 a colour page of 1,000 rows, page 5 the bars, page 7 a
// small colour page, the others bars.
const std::vector<PageSpec> kSeven = {{Kind::kBars, 64, 48},  {Kind::kColour, 80, 1000}, {Kind::kBars, 64, 48},
                                      {Kind::kBars, 64, 48},  {Kind::kBars, 64, 48},     {Kind::kBars, 64, 48},
                                      {Kind::kColour, 40, 30}};

enum class Mech { kNative = TWSX_NATIVE, kMemory = TWSX_MEMORY, kFile = TWSX_FILE };

// A page as the application received it, top row first.
struct Received {
  TW_IMAGEINFO info{};
  int bits = 0;
  std::vector<TW_UINT32> rows_per_call;
  std::function<std::uint32_t(int, int)> pixel;  // 0xRRGGBB for colour, 0 black / 1 white otherwise
};

// The layer's clock fixed at the host's time and run twenty times as fast, waits and sleeps
// on it, while the object lives.
class FastClock {
 public:
  FastClock() {
    SYSTEMTIME now{};
    GetSystemTime(&now);
    plat::SetFixedClock(now, GetTickCount64());
    plat::SetFixedClockWaits(true);
    ticker_ = std::thread([this] {
      while (!stop_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        plat::AdvanceFixedClock(20);
      }
    });
  }
  ~FastClock() {
    stop_ = true;
    ticker_.join();
    plat::ClearFixedClock();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread ticker_;
};

class TwainEndToEnd : public boxtest::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    TakeTwainSourceMessages();
  }

  void StartDocument(const std::vector<PageSpec>& pages) {
    spec_ = pages;
    std::string list;
    std::vector<std::pair<std::string, std::string>> files;
    for (std::size_t i = 0; i < pages.size(); ++i) {
      const PageSpec& p = pages[i];
      std::string bytes = p.kind == Kind::kBars     ? boxservice::G4Bars(p.width, p.height)
                          : p.kind == Kind::kColour ? boxservice::JpegQuadrants(p.width, p.height, 444)
                                                    : boxservice::JpegGrey(p.width, p.height);
      const std::string name = "p" + std::to_string(i + 1) + (p.kind == Kind::kBars ? ".g4" : ".jpg");
      list += std::string(i ? ", " : "") + "{\"no\": " + std::to_string(i + 1) +
              ", \"size\": " + std::to_string(bytes.size()) + ", \"path\": \"/" + name +
              "\", \"thumb\": \"/thumbs/42.jpg\", \"format\": " + (p.kind == Kind::kBars ? "9" : "6") +
              ", \"color\": " +
              (p.kind == Kind::kColour ? "4"
               : p.kind == Kind::kGrey ? "2"
                                       : "1") +
              ", \"source\": 2, \"mres\": 2000, \"sres\": 2000, \"mlen\": " + std::to_string(p.width) +
              ", \"slen\": " + std::to_string(p.height) + "}";
      files.emplace_back(name, std::move(bytes));
    }
    StartDevice(R"({"version": "V1.0", "session_id": 4711, "boxes": [{"no": 1, "name": "Scans", "documents": [
        {"id": 42, "name": "Contract", "created": 1650000000, "updated": 1650000500, "source": 2, "color": 1,
         "thumb": "/thumbs/42.jpg", "pages": [)" +
                list + "]}]}]}");
    const std::filesystem::path dir = service_->dir() / "files";
    std::filesystem::create_directories(dir / "thumbs");
    std::ofstream(dir / "thumbs" / "42.jpg", std::ios::binary) << boxservice::JpegQuadrants(80, 60, 444);
    for (const auto& [name, bytes] : files) std::ofstream(dir / name, std::ios::binary) << bytes;
    mfptest::InstallLibrary("boxtwain", kSourceFolder, u"boxtwain.ds");
    mfptest::InstallLibrary("boxbrowse", kSourceFolder, u"boxbrowse.dll");
    mfptest::InstallLibrary("boxlang", kSourceFolder);
    SeedChosenDevice();
    SeedLastSelected();
  }

  // The browser's script: box "Scans" opened; `pages` (1-based) chosen in the document's page
  // view, or the document row itself when empty; Transfer answered with `answer`.
  // `more` adds the script's later expectations.
  // `changed`: the document changes on the device before the lock, so the lock answers 20, the
  // browser lists the pages again and the same pages are chosen once more.
  void ScriptBrowser(au::Session& ui, const std::vector<int>& pages, int answer, const std::function<void()>& more,
                     bool changed = false) {
    ui.ExpectDialog(4000, [this, &ui, pages, answer, more, changed](au::DialogDriver& d) {
      HWND w = d.hwnd(), tree = d.Control(4004);
      ClickItem(tree, u"001 Scans");
      AwaitLoaded(w);
      std::vector<int> rows;
      if (pages.empty()) {
        d.ChooseMenu(32820);
        AwaitLoaded(w);
        rows = {0};
      } else {
        ClickItem(tree, u"Contract");
        AwaitLoaded(w);
        d.ChooseMenu(32820);
        AwaitLoaded(w);
        for (int p : pages) rows.push_back(p - 1);
      }
      auto choose = [&] {
        for (std::size_t i = 0; i < rows.size(); ++i) d.Choose(4005, rows[i], i ? MK_CONTROL : 0);
        ui.ExpectPopupMenu(0u);
        d.RightClickItem(4005, rows[0]);
        ui.ExpectMessageBox(u"after the transfer?", answer);
      };
      choose();
      if (changed) {
        service_->SetChanges(R"([{"box": 1, "document": 42, "updated": 1650009999}])");
        ui.ExpectMessageBox(u"could not be fetched", IDOK);
        d.Click(4006);
        AwaitLoaded(w);
        choose();
      }
      if (more) more();
      d.Click(4006);
    });
  }

  // Opens the source through the manager, sets the mechanism (and the count), and enables it
  // with the browser answered by its script; the enable's result.
  TW_UINT16 Begin(twainapp::Application& app, au::Session& ui, Mech mech, const std::vector<int>& pages, int answer,
                  int xfercount = 0, const std::function<void()>& more = {}, bool changed = false) {
    if (!app.OpenManager() || app.OpenSource("Box Scanner Source") != TWRC_SUCCESS) return TWRC_FAILURE;
    EXPECT_EQ(app.SetOneValue(ICAP_XFERMECH, TWTY_UINT16, static_cast<TW_UINT32>(mech)), TWRC_SUCCESS);
    if (xfercount) {
      EXPECT_EQ(app.SetOneValue(CAP_XFERCOUNT, TWTY_INT16, xfercount), TWRC_SUCCESS);
    }
    ScriptBrowser(ui, pages, answer, more, changed);
    return app.Enable();
  }

  // One page received by `mech`; false when the transfer did not end with XFERDONE.
  bool Receive(twainapp::Application& app, Mech mech, Received* out, int index) {
    EXPECT_EQ(app.ImageInfo(&out->info), TWRC_SUCCESS);
    out->bits = out->info.BitsPerPixel;
    const int w = out->info.ImageWidth, h = out->info.ImageLength;
    if (mech == Mech::kMemory) {
      twainapp::MemoryImage m;
      if (app.MemoryTransfer(&m) != TWRC_XFERDONE) return false;
      out->rows_per_call = m.rows_per_call;
      const int bits = out->bits;
      const std::uint32_t stride = m.bytes_per_row;
      auto bytes = std::make_shared<std::vector<BYTE>>(std::move(m.bytes));
      out->pixel = [bytes, stride, bits](int x, int y) -> std::uint32_t {
        const BYTE* row = bytes->data() + static_cast<std::size_t>(y) * stride;
        if (bits == 24) return (row[x * 3] << 16) | (row[x * 3 + 1] << 8) | row[x * 3 + 2];
        if (bits == 8) return row[x];
        return (row[x / 8] >> (7 - x % 8)) & 1;
      };
      return true;
    }
    std::vector<BYTE> dib;
    if (mech == Mech::kNative) {
      if (app.NativeTransfer(&dib) != TWRC_XFERDONE) return false;
    } else {
      const std::string name = "C:\\page" + std::to_string(index) + ".bmp";
      EXPECT_EQ(app.SetFileName(name), TWRC_SUCCESS);
      if (app.FileTransfer() != TWRC_XFERDONE) return false;
      std::ifstream f(Host("drive_c/page" + std::to_string(index) + ".bmp"), std::ios::binary);
      std::vector<BYTE> file((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
      EXPECT_GT(file.size(), 14u);
      if (file.size() <= 14) return false;
      files_.push_back(file);
      dib.assign(file.begin() + 14, file.end());
    }
    BITMAPINFOHEADER bh{};
    std::memcpy(&bh, dib.data(), 40);
    EXPECT_EQ(bh.biWidth, w);
    EXPECT_EQ(std::abs(bh.biHeight), h);
    const int bits = bh.biBitCount;
    const std::size_t table = bits <= 8 ? std::size_t{1} << bits : 0;
    const std::size_t stride = ((bits * w + 31) / 32) * 4;
    EXPECT_EQ(dib.size(), 40 + table * 4 + stride * h) << "page " << index;
    auto copy = std::make_shared<std::vector<BYTE>>(std::move(dib));
    const bool bottom_up = bh.biHeight > 0;
    out->pixel = [copy, stride, bits, table, h, bottom_up](int x, int y) -> std::uint32_t {
      const BYTE* row = copy->data() + 40 + table * 4 + static_cast<std::size_t>(bottom_up ? h - 1 - y : y) * stride;
      if (bits == 24) return (row[x * 3 + 2] << 16) | (row[x * 3 + 1] << 8) | row[x * 3];
      const unsigned index = bits == 8 ? row[x] : (row[x / 8] >> (7 - x % 8)) & 1;
      const BYTE* entry = copy->data() + 40 + index * 4;
      return bits == 8 ? entry[0] : entry[0] > 127;  // grey level, or 1 for a white entry
    };
    return true;
  }

  // The page's pixels against its known picture.
  void CheckPixels(const Received& r, const PageSpec& p, Mech mech, int page) {
    ASSERT_EQ(TW_INT32{r.info.ImageWidth}, p.width) << "page " << page;
    ASSERT_EQ(TW_INT32{r.info.ImageLength}, p.height) << "page " << page;
    if (p.kind == Kind::kBars) {
      ASSERT_EQ(r.bits, 1);
      // In memory 0 is black (the pixel flavour); natively and in files the table says so.
      const std::uint32_t black = 0;
      int wrong = 0;
      for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) wrong += (r.pixel(x, y) == black) != boxservice::BarBlack(x, y);
      EXPECT_EQ(wrong, 0) << "page " << page;
      return;
    }
    if (p.kind == Kind::kGrey) {
      ASSERT_EQ(r.bits, 8);
      EXPECT_LT(r.pixel(0, 0), r.pixel(p.width - 1, 0)) << "page " << page;
      return;
    }
    ASSERT_EQ(r.bits, 24);
    int wrong = 0;
    for (int y = 2; y < p.height; y += 7)
      for (int x = 2; x < p.width; x += 5) {
        if (std::abs(x - p.width / 2) < 3 || std::abs(y - p.height / 2) < 3) continue;
        const std::uint32_t want = boxservice::QuadrantRgb(x, y, p.width, p.height), got = r.pixel(x, y);
        for (int s = 0; s < 24; s += 8)
          if (std::abs(static_cast<int>((want >> s) & 255) - static_cast<int>((got >> s) & 255)) > 40) {
            ++wrong;
            break;
          }
      }
    EXPECT_EQ(wrong, 0) << "page " << page;
    EXPECT_GT(r.pixel(2, 2) >> 16, 200u) << "red top left, page " << page;
  }

  // The box service's requests from the first lock on, one line each: the operation, with
  // the unlock's flag and the deletion's body.
  std::vector<std::string> LogFromLock() {
    std::vector<std::string> out;
    bool locked = false;
    const std::vector<boxservice::Request> requests = Requests();
    for (std::size_t i = 0; i < requests.size(); ++i) {
      const boxservice::Request& r = requests[i];
      const std::string op = r.Operation();
      locked = locked || op == "boxnwLockDoc";
      if (!locked) continue;
      std::string line = op.empty() ? r.path : op;
      if (op == "boxnwUnlockDoc") line += r.query.find("SDF=1") != std::string::npos ? " SDF=1" : " SDF=0";
      if (op == "boxnwDeletePages") {
        const auto at = r.body.find("TNP=");
        line += " " + (at == std::string::npos ? r.body : r.body.substr(at));
      }
      out.push_back(line);
    }
    return out;
  }
  static std::string Joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\n";
    return s;
  }
  static int Count(const std::vector<std::string>& log, const std::string& prefix) {
    int n = 0;
    for (const auto& l : log) n += l.rfind(prefix, 0) == 0;
    return n;
  }

  // The file of page 1 (bars, 64 x 48): its first 62 bytes against the golden file, and its
  // pixels as netpbm's reader sees them.
  void CheckFirstFile() {
    ASSERT_FALSE(files_.empty());
    const std::vector<BYTE>& file = files_[0];
    ASSERT_EQ(file.size(), 62u + 8 * 48);
    std::ifstream g(std::filesystem::path(BOXTWAIN_TEST_DATA) / "bars-64x48-head.bin", std::ios::binary);
    const std::vector<BYTE> golden((std::istreambuf_iterator<char>(g)), std::istreambuf_iterator<char>());
    EXPECT_EQ(std::vector<BYTE>(file.begin(), file.begin() + 62), golden);
    const std::string bmp = Host("drive_c/page1.bmp").string(), pbm = Host("page1.pbm").string();
    ASSERT_EQ(std::system(("bmptopnm '" + bmp + "' > '" + pbm + "' 2>/dev/null").c_str()), 0);
    std::ifstream in(pbm, std::ios::binary);
    std::string magic;
    int w = 0, h = 0;
    in >> magic >> w >> h;
    in.get();
    ASSERT_EQ(magic, "P4");
    ASSERT_EQ(w, 64);
    ASSERT_EQ(h, 48);
    const std::string bits((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bits.size(), 8u * 48);
    int wrong = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)  // in PBM a set bit is black
        wrong += ((static_cast<BYTE>(bits[y * 8 + x / 8]) >> (7 - x % 8)) & 1) != boxservice::BarBlack(x, y);
    EXPECT_EQ(wrong, 0);
  }

  // The series' ends the application sees, against the requests: whether it unlocked, with which
  // flag, deleted anything, and disconnected last.
  static void ExpectEnd(const std::vector<std::string>& log, const char* unlock, bool deleted) {
    SCOPED_TRACE(Joined(log));
    EXPECT_EQ(Count(log, "boxnwUnlockDoc"), 1);
    EXPECT_EQ(Count(log, unlock), 1);
    EXPECT_EQ(Count(log, "boxnwDelete") > 0, deleted);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "boxnwDisconnect");
  }

  std::vector<PageSpec> spec_;
  std::vector<std::vector<BYTE>> files_;
};

// What goes wrong in a series: Cancel pressed while the next page is fetched slowly; the
// document changed on the device before the lock; the device out of reach for the next page
// (every send of it reset), then back for a second series of the whole document.
enum class Trouble { kNone, kCancelInSlowPage, kLockAnswers20, kDeviceLostAfterFirstPage };

struct Case {
  const char* name;
  Mech mech;
  std::vector<int> pages;  // empty: the whole document
  int answer;              // IDYES: delete after the transfer
  int xfercount;           // 0: all
  std::vector<int> want_pages;
  const char* want_delete;  // the request that deletes, or "" for none
  const char* want_unlock;
  const std::vector<PageSpec>* document = &kSeven;
  Trouble trouble = Trouble::kNone;
};

// A document of a grey page between two others, for the native 8-bit table.
const std::vector<PageSpec> kGreyBetween = {{Kind::kBars, 64, 48}, {Kind::kGrey, 40, 30}, {Kind::kColour, 40, 30}};

TEST_F(TwainEndToEnd, SeriesThroughTheManagerTheSourceAndTheBrowser) {
  const std::vector<Case> cases = {
      {"pages 2, 5, 7 in memory, Yes",
       Mech::kMemory,
       {2, 5, 7},
       IDYES,
       0,
       {2, 5, 7},
       "boxnwDeletePages TNP=3&PNO=2,5,7",
       "boxnwUnlockDoc SDF=1"},
      {"whole document natively, Yes",
       Mech::kNative,
       {},
       IDYES,
       0,
       {1, 2, 3, 4, 5, 6, 7},
       "boxnwDeleteDoc",
       "boxnwUnlockDoc SDF=0"},
      {"whole document in files, No", Mech::kFile, {}, IDNO, 0, {1, 2, 3, 4, 5, 6, 7}, "", "boxnwUnlockDoc SDF=0"},
      {"a grey page natively, No", Mech::kNative, {2}, IDNO, 0, {2}, "", "boxnwUnlockDoc SDF=0", &kGreyBetween},
      {"pages 2 and 5, XFERCOUNT 1, Yes", Mech::kMemory, {2, 5}, IDYES, 1, {2}, "", "boxnwUnlockDoc SDF=0"},
      {"pages 2 and 5 in memory, Yes, Cancel in the slow page 5",
       Mech::kMemory,
       {2, 5},
       IDYES,
       0,
       {2},
       "",
       "boxnwUnlockDoc SDF=0",
       &kSeven,
       Trouble::kCancelInSlowPage},
      {"pages 2 and 5 natively, Yes, the lock answering 20, chosen again",
       Mech::kNative,
       {2, 5},
       IDYES,
       0,
       {2, 5},
       "boxnwDeletePages TNP=2&PNO=2,5",
       "boxnwUnlockDoc SDF=1",
       &kSeven,
       Trouble::kLockAnswers20},
      {"pages 2, 5, 7 in memory, Yes, the device lost after page 2, then the whole document",
       Mech::kMemory,
       {2, 5, 7},
       IDYES,
       0,
       {2},
       "",
       "boxnwUnlockDoc SDF=0",
       &kSeven,
       Trouble::kDeviceLostAfterFirstPage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    service_.reset();
    agent_.reset();
    files_.clear();
    StartDocument(*c.document);
    if (c.trouble == Trouble::kCancelInSlowPage) {
      service_->SetFaults(R"([{"match": "/p5.g4", "action": "slow", "value": 100, "delay_ms": 100}])");
    } else if (c.trouble == Trouble::kDeviceLostAfterFirstPage) {
      // Every send of the page is reset; the device answers again afterwards.
      service_->SetFaults(R"([{"match": "/p5.g4", "action": "reset", "times": 7}])");
    }
    // The page's seven sends wait ten seconds between them: time runs fast for this case.
    std::optional<FastClock> fast;
    if (c.trouble == Trouble::kDeviceLostAfterFirstPage) fast.emplace();
    TakeTwainSourceMessages();
    twainapp::Application app;
    au::Session ui(Fail);
    ASSERT_EQ(Begin(app, ui, c.mech, c.pages, c.answer, c.xfercount, {}, c.trouble == Trouble::kLockAnswers20),
              TWRC_SUCCESS)
        << app.Condition();
    EXPECT_EQ(app.RunEvents(5000), std::vector<TW_UINT16>{MSG_XFERREADY});
    std::vector<int> got;
    TW_UINT16 pending = 1;
    for (std::size_t i = 0; pending && i < c.want_pages.size() + 1; ++i) {
      const int page = i < c.want_pages.size() ? c.want_pages[i] : 0;
      Received r;
      ASSERT_TRUE(Receive(app, c.mech, &r, page)) << "page " << page << " " << app.Condition();
      got.push_back(page);
      if (page) CheckPixels(r, spec_[page - 1], c.mech, page);
      if (c.mech == Mech::kMemory && page == 2) {
        EXPECT_EQ(r.rows_per_call, std::vector<TW_UINT32>(10, 100));  // 1,000 rows, 100 per call
      }
      std::thread person;
      if (c.trouble == Trouble::kCancelInSlowPage) {
        // A person presses Cancel while the next page comes in slowly.
        person = std::thread([] {
          HWND dialog = au::FindDialog(18000);
          for (int n = 0; n < 1000 && au::ReadText(GetDlgItem(dialog, 18006)) != u"Downloading page 2/2"; ++n)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
          std::this_thread::sleep_for(std::chrono::milliseconds(300));
          au::Click(GetDlgItem(dialog, IDCANCEL));
        });
      }
      if (c.trouble == Trouble::kDeviceLostAfterFirstPage) ui.ExpectMessageBox(u"could not be loaded", IDOK);
      const auto asked = std::chrono::steady_clock::now();
      ASSERT_EQ(app.EndTransfer(&pending), TWRC_SUCCESS);
      if (person.joinable()) {
        person.join();
        // The page's ten seconds were cut short.
        EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(8));
      }
    }
    EXPECT_EQ(got, c.want_pages);
    if (c.mech == Mech::kFile) CheckFirstFile();
    EXPECT_EQ(pending, 0);
    EXPECT_EQ(app.RunEvents(5000), std::vector<TW_UINT16>{MSG_CLOSEDSREQ});
    std::vector<TW_UINT16> record;
    for (const auto& m : TakeTwainSourceMessages()) {
      EXPECT_EQ(m.origin, app.source().Id);
      EXPECT_EQ(m.destination, app.identity().Id);
      record.push_back(m.message);
    }
    // The manager carries the ready message; the close request of a finished series comes
    // through the application's event check, that of a series cut short through the manager.
    const bool cut = c.trouble == Trouble::kCancelInSlowPage || c.trouble == Trouble::kDeviceLostAfterFirstPage;
    const std::vector<TW_UINT16> want_record =
        cut ? std::vector<TW_UINT16>{MSG_XFERREADY, MSG_CLOSEDSREQ} : std::vector<TW_UINT16>{MSG_XFERREADY};
    EXPECT_EQ(record, want_record);
    EXPECT_EQ(app.Disable(), TWRC_SUCCESS);

    std::vector<std::string> log = LogFromLock();
    {
      SCOPED_TRACE(Joined(log));
      EXPECT_EQ(Count(log, "boxnwLockDoc"), 1);
      EXPECT_EQ(Count(log, c.want_unlock), 1);
      EXPECT_EQ(Count(log, "boxnwUnlockDoc"), 1);
      EXPECT_EQ(Count(log, "boxnwDeletePages") + Count(log, "boxnwDeleteDoc"), *c.want_delete ? 1 : 0);
      if (*c.want_delete) {
        EXPECT_EQ(Count(log, c.want_delete), 1);
      }
      ASSERT_FALSE(log.empty());
      EXPECT_EQ(log.back(), "boxnwDisconnect");
    }
    if (c.trouble == Trouble::kDeviceLostAfterFirstPage) {
      // The device is back: the next series locks the document again and takes every page.
      const std::size_t before = log.size();
      au::Session again(Fail);
      ScriptBrowser(again, {}, IDNO, {});
      ASSERT_EQ(app.Enable(), TWRC_SUCCESS) << app.Condition();
      EXPECT_EQ(app.RunEvents(5000), std::vector<TW_UINT16>{MSG_XFERREADY});
      for (int page = 1; pending || page == 1; ++page) {
        Received r;
        ASSERT_TRUE(Receive(app, Mech::kMemory, &r, page)) << "page " << page << " " << app.Condition();
        CheckPixels(r, spec_[page - 1], Mech::kMemory, page);
        ASSERT_EQ(app.EndTransfer(&pending), TWRC_SUCCESS);
        ASSERT_LE(page, 7);
      }
      EXPECT_EQ(app.RunEvents(5000), std::vector<TW_UINT16>{MSG_CLOSEDSREQ});
      EXPECT_EQ(app.Disable(), TWRC_SUCCESS);
      log = LogFromLock();
      const std::vector<std::string> second(log.begin() + static_cast<long>(before), log.end());
      SCOPED_TRACE(Joined(second));
      EXPECT_EQ(Count(second, "boxnwLockDoc"), 1);
      ExpectEnd(second, "boxnwUnlockDoc SDF=0", false);
    }
    EXPECT_EQ(app.CloseSource(), TWRC_SUCCESS);
  }
}

TEST_F(TwainEndToEnd, APageTheDeviceDoesNotHaveFailsTheEnable) {
  StartDocument(kSeven);
  service_->SetFaults(R"([{"match": "/p2.jpg", "action": "status", "value": 404}])");
  twainapp::Application app;
  au::Session ui(Fail);
  EXPECT_EQ(Begin(app, ui, Mech::kMemory, {2, 5}, IDYES, 0,
                  [&] { ui.ExpectMessageBox(u"The list could not be loaded from the device.", IDOK); }),
            TWRC_FAILURE);
  EXPECT_EQ(app.RunEvents(5000), std::vector<TW_UINT16>{MSG_CLOSEDSREQ});
  ExpectEnd(LogFromLock(), "boxnwUnlockDoc SDF=0", false);
}

TEST_F(TwainEndToEnd, ABufferBelowARowIsRefusedAndTheNextOneFilled) {
  StartDocument(kSeven);
  twainapp::Application app;
  au::Session ui(Fail);
  ASSERT_EQ(Begin(app, ui, Mech::kMemory, {5}, IDNO), TWRC_SUCCESS);
  EXPECT_EQ(app.RunEvents(5000), std::vector<TW_UINT16>{MSG_XFERREADY});
  Received r;
  twainapp::MemoryImage short_buffer;
  EXPECT_EQ(app.ImageInfo(&r.info), TWRC_SUCCESS);
  EXPECT_EQ(app.MemoryTransfer(&short_buffer, 7), TWRC_FAILURE);  // a row of 64 pixels is 8 bytes
  EXPECT_EQ(app.Condition(), TWCC_BADVALUE);
  ASSERT_TRUE(Receive(app, Mech::kMemory, &r, 5));
  CheckPixels(r, kSeven[4], Mech::kMemory, 5);
  TW_UINT16 pending = 9;
  EXPECT_EQ(app.EndTransfer(&pending), TWRC_SUCCESS);
  EXPECT_EQ(pending, 0);
  EXPECT_EQ(app.RunEvents(5000), std::vector<TW_UINT16>{MSG_CLOSEDSREQ});
  ExpectEnd(LogFromLock(), "boxnwUnlockDoc SDF=0", false);
}

TEST_F(TwainEndToEnd, AResetInStateSixEndsTheSeriesWithoutDeleting) {
  StartDocument(kSeven);
  twainapp::Application app;
  au::Session ui(Fail);
  ASSERT_EQ(Begin(app, ui, Mech::kMemory, {2, 5}, IDYES), TWRC_SUCCESS);
  EXPECT_EQ(app.RunEvents(5000), std::vector<TW_UINT16>{MSG_XFERREADY});
  TW_UINT16 pending = 9;
  EXPECT_EQ(app.ResetTransfers(&pending), TWRC_SUCCESS);
  EXPECT_EQ(pending, 0);
  EXPECT_EQ(app.RunEvents(5000), std::vector<TW_UINT16>{MSG_CLOSEDSREQ});
  ExpectEnd(LogFromLock(), "boxnwUnlockDoc SDF=0", false);
}

}  // namespace
