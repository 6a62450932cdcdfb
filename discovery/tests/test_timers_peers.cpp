// The discovery dialog's timers on a fixed clock: Start waits 3,000 ms (animating every
// 250 ms) before it searches, and the search ends with a pump of 101 ms.
#include "dialog_fixture.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "mfpdevice/agent.h"
#include "plat/testing/clock.h"

namespace disctest {
namespace {

constexpr WORD kDiscoveryDialog = 15010;
constexpr int kStart = 301, kDeviceList = 1022, kStatus = 208, kAnimation = 307;

std::u16string TextOf(HWND w) {
  char16_t text[256] = {};
  SendMessageW(w, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(text));
  return text;
}

class Timers : public DiscoveryRoot {
 protected:
  void SetUp() override {
    DiscoveryRoot::SetUp();
    lab_ = std::make_unique<mfpdevice::Lab>();
    mfpdevice::AgentOptions o;
    o.listen = {"udp:161", "udp6:161"};
    o.placement = lab_->NextDevice();
    o.dir = Host("peers/kestrin");
    agent_ = std::make_unique<mfpdevice::Agent>(
        mfpdevice::Profile::Load(std::filesystem::path(DISC_PROFILES) / "kestrin-15.profile"), o);
    plat::SetFixedClock(SYSTEMTIME{2026, 12, 2, 15, 9, 0, 0, 0});
  }
  void TearDown() override {
    plat::ClearFixedClock();
    agent_.reset();
    lab_.reset();
    DiscoveryRoot::TearDown();
  }
  std::unique_ptr<mfpdevice::Lab> lab_;
  std::unique_ptr<mfpdevice::Agent> agent_;
};

// The animation's place in the dialog's picture.
std::vector<COLORREF> AnimationPixels(ui::DialogDriver& d) {
  const plat::Image picture = d.Picture();
  const RECT frame = ui::ScreenRect(d.hwnd()), place = ui::ScreenRect(d.Control(kAnimation));
  std::vector<COLORREF> out;
  for (int y = place.top - frame.top; y < place.top - frame.top + 31 && y < picture.height; ++y)
    for (int x = place.left - frame.left; x < place.left - frame.left + 31 && x < picture.width; ++x)
      if (x >= 0 && y >= 0) out.push_back(picture.at(x, y));
  return out;
}

TEST_F(Timers, StartWaitsTheDelayThenSearchesAndPumpsFor101Ms) {
  ui::Session session([](const std::string& why) { ADD_FAILURE() << why; });
  std::u16string waiting, during_pump, still_pumping;
  std::size_t requests_before_delay = 99;
  bool animated = false, buttons_off = false;
  std::vector<std::vector<std::u16string>> rows;
  std::u16string after;
  session.ExpectDialog(kDiscoveryDialog, [&](ui::DialogDriver& d) {
    const auto idle = AnimationPixels(d);
    d.Click(kStart);
    waiting = d.Text(kStatus);
    buttons_off = !d.Enabled(3) && !d.Enabled(4) && !d.Enabled(IDOK) && !d.Enabled(IDCANCEL) && d.Enabled(kStart);
    plat::AdvanceFixedClock(250);
    ui::Pump();
    const auto first = AnimationPixels(d);
    plat::AdvanceFixedClock(250);
    ui::Pump();
    animated = first != idle && AnimationPixels(d) != first;
    plat::AdvanceFixedClock(2499);  // 2,999 ms since Start
    ui::Pump();
    requests_before_delay = agent_->Requests().size();
    // The last millisecond starts the search; its end is watched from another thread, which
    // reaches the dialog only once the finishing pump runs.
    std::thread watcher([&] {
      HWND status = d.Control(kStatus);
      // Answered at once while the delay is still pending, then only by the finishing pump.
      for (int i = 0; i < 500 && (during_pump = TextOf(status)) == u"Waiting to search..."; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      plat::AdvanceFixedClock(100);
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      still_pumping = TextOf(status);
      plat::AdvanceFixedClock(1);
    });
    plat::AdvanceFixedClock(1);
    ui::Pump();
    watcher.join();
    after = d.Text(kStatus);
    rows = d.Rows(kDeviceList);
    d.Cancel();
  });
  ASSERT_EQ(Discover("prndisc", 0), 1);
  EXPECT_EQ(waiting, u"Waiting to search...");
  EXPECT_TRUE(buttons_off);
  EXPECT_TRUE(animated);
  EXPECT_EQ(requests_before_delay, 0u);
  EXPECT_EQ(during_pump, u"Finishing the search...");
  EXPECT_EQ(still_pumping, u"Finishing the search...");
  EXPECT_EQ(after, u"Search finished.");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].at(0), u"Kestrin 15");
}

// With neither IP nor IPX searched (IP search stored off, no NetWare client), Start empties the
// list, here the address book's stored rows, and starts nothing: no delay, no request.
TEST_F(Timers, StartWithNothingToSearchOnlyEmptiesTheList) {
  SetDword("XQ-DocMon", "DoIpDiscovery", 0);
  SetText("Address Book Viewer", "Name0", "Stored device");
  SetText("Address Book Viewer", "Address0", "192.0.2.77");
  ui::Session session([](const std::string& why) { ADD_FAILURE() << why; });
  std::size_t rows_before = 0, rows_after = 9, rows_later = 9;
  std::u16string start_text, status;
  bool buttons_on = false;
  session.ExpectDialog(kDiscoveryDialog, [&](ui::DialogDriver& d) {
    rows_before = d.Rows(kDeviceList).size();
    d.Click(kStart);
    rows_after = d.Rows(kDeviceList).size();
    start_text = d.Text(kStart);
    status = d.Text(kStatus);
    buttons_on = d.Enabled(3) && d.Enabled(IDCANCEL) && d.Enabled(kStart);
    plat::AdvanceFixedClock(3001);
    ui::Pump();
    rows_later = d.Rows(kDeviceList).size();
    d.Cancel();
  });
  ASSERT_EQ(Discover("abdisc", 2), 1);
  EXPECT_EQ(rows_before, 1u);
  EXPECT_EQ(rows_after, 0u);
  EXPECT_EQ(rows_later, 0u);
  EXPECT_EQ(start_text, u"&Start Discovery");
  EXPECT_EQ(status, u"Press Start Discovery to search the network for devices.");
  EXPECT_TRUE(buttons_on);
  EXPECT_EQ(agent_->Requests().size(), 0u);
}

}  // namespace
}  // namespace disctest
