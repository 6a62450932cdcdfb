// The discovery dialog as a person uses it: the web link of a row (opened, refused, drawn in
// its colours), input that arrives while the search finishes, the manual selection with its
// refusals, what the workstation offers, and the NetWare client that decides IPX.
#include "dialog_fixture.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "mfpdevice/agent.h"
#include "plat/testing/machine.h"
#include "win/commctrl.h"

namespace disctest {
namespace {

// Each test queues handlers on a session with ExpectDialog, then calls an export through Discover
// or DiscoverFax. The handlers run while that call is still executing and copy what they see into
// locals, and the checks follow once it has returned. So expectations must be queued before the
// export is called, and whatever a handler captures by reference must outlive the call. BuildLab
// supplies the network and the simulated devices that answer the searches; with an empty list
// there is a network but nobody on it. The export answers 1 even though every dialog here is
// cancelled, so that value says the dialog ran, not that a device was chosen.
constexpr WORD kDiscoveryDialog = 15010, kSettingsDialog = 15011, kManualDialog = 102;
constexpr int kStart = 301, kDeviceList = 1022, kAdvanced = 3, kManual = 4, kStatus = 208, kLink = 600;
constexpr int kIpxSearch = 321;

// What the session reports becomes a non-fatal failure, so the rest of the test still runs.
auto Failing() {
  return [](const std::string& why) { ADD_FAILURE() << why; };
}

// Waits (bounded) until the dialog shows that its search is over.
bool WaitForSearchEnd(ui::DialogDriver& d) {
  // 600 polls of 50 ms give up after about 30 seconds. The caller stores the result instead of
  // asserting inside the handler, so the dialog is still cancelled after a timeout.
  for (int i = 0; i < 600; ++i) {
    if (d.Text(kStatus) == u"Search finished.") return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// How many pixels of the link control's place in the dialog's picture have `colour`.
int LinkPixels(ui::DialogDriver& d, COLORREF colour) {
  const plat::Image picture = d.Picture();
  // Both rectangles are in screen coordinates; taking off the frame's corner turns the link's
  // place into picture coordinates. With frame.left 100 and link.left 130 the scan starts at x =
  // 30.
  const RECT frame = ui::ScreenRect(d.hwnd()), link = ui::ScreenRect(d.Control(kLink));
  int n = 0;
  // The scan is clipped to the picture on all four sides, so a link partly outside it is counted
  // only where it is drawn. Only exact matches count, which leaves out blended edge pixels of the
  // text.
  for (int y = link.top - frame.top; y < link.bottom - frame.top && y < picture.height; ++y)
    for (int x = link.left - frame.left; x < link.right - frame.left && x < picture.width; ++x)
      if (x >= 0 && y >= 0 && picture.at(x, y) == colour) ++n;
  return n;
}

class Dialog : public DiscoveryRoot {
 protected:
  void TearDown() override {
    // The agents go before the lab, because they listen at placements the lab gave them, and both
    // go before the base fixture is taken down.
    agents_.clear();
    lab_.reset();
    // The environment belongs to the whole process; a version left set would reach the tests that
    // run later.
    unsetenv("NWFAKE_VERSION");
    DiscoveryRoot::TearDown();
  }
  void BuildLab(std::initializer_list<const char*> profiles) {
    lab_ = std::make_unique<mfpdevice::Lab>();
    for (const char* p : profiles) {
      mfpdevice::AgentOptions o;
      // Each agent answers on both address families, so an ordinary search lists one device as two
      // rows.
      o.listen = {"udp:161", "udp6:161"};
      o.placement = lab_->NextDevice();
      o.dir = Host(std::string("peers/") + p);
      agents_.push_back(std::make_unique<mfpdevice::Agent>(
          mfpdevice::Profile::Load(std::filesystem::path(DISC_PROFILES) / (std::string(p) + ".profile")), o));
    }
  }
  std::unique_ptr<mfpdevice::Lab> lab_;
  std::vector<std::unique_ptr<mfpdevice::Agent>> agents_;
};

TEST_F(Dialog, LinkOfARowOpensOnlyAsAnHttpAddress) {
  BuildLab({"varneth-18"});
  ui::Session session(Failing());
  std::vector<std::u16string> links;
  std::size_t opens_after_click = 0, beeps_after_refusal = 0;
  int blue = 0, purple_before = 0, purple = 0;
  session.ExpectDialog(kDiscoveryDialog, [&](ui::DialogDriver& d) {
    // The two clicks make one search together; the version-five test below counts a single
    // broadcast for the same pair. The rows are read straight after the second click, so that
    // click must not return before the list is filled.
    d.Click(kStart);
    d.Click(kStart);
    ASSERT_EQ(d.Rows(kDeviceList).size(), 2u);  // IPv4, then IPv6
    // The IPv6 row comes first so that the IPv4 row is the one selected when the link is clicked.
    // links[0] is therefore the IPv6 link and links[1] the IPv4 one.
    d.Choose(kDeviceList, 1);
    links.push_back(d.Text(kLink));
    d.Choose(kDeviceList, 0);
    links.push_back(d.Text(kLink));
    blue = LinkPixels(d, RGB(0, 0, 255));
    // Counted before the click as well, so that purple found afterwards can only come from the
    // click.
    purple_before = LinkPixels(d, RGB(128, 0, 128));
    d.Click(kLink);
    // The list of shell opens keeps growing, so its size is taken here; the same size at the end
    // shows that the later click added nothing.
    opens_after_click = ui::ShellOpens().size();
    purple = LinkPixels(d, RGB(128, 0, 128));
    ui::SavePicture(d.hwnd(), mfptest::PictureDir("discovery") / "discovery-dialog.png");
    // A device that no longer answers links to its name, which has a blank: a beep, no shell.
    agents_[0]->Stop();
    // Leaving the row and returning makes the dialog work the link out again, this time with the
    // agent stopped.
    d.Choose(kDeviceList, 1);
    d.Choose(kDeviceList, 0);
    links.push_back(d.Text(kLink));
    d.Click(kLink);
    beeps_after_refusal = ui::Beeps().size();
    d.Cancel();
  });
  ASSERT_EQ(DiscoverFax("prndisc", 24, "IP_192.0.2.17"), 1);
  ASSERT_EQ(links.size(), 3u);
  EXPECT_EQ(links[0].substr(0, 14), u"http://[fe80::");
  // The brackets keep the colons of the address apart from the one in front of the port.
  EXPECT_EQ(links[0].substr(links[0].size() - 6), u"]:8080");
  // The link-local answer's scope is in the link with its "%" encoded.
  ASSERT_NE(links[0].find(u'%'), std::u16string::npos);
  EXPECT_EQ(links[0].substr(links[0].find(u'%'), 3), u"%25");
  EXPECT_EQ(links[1], u"http://192.0.2.11:8080");
  EXPECT_EQ(links[2], u"http://Varneth 18");
  EXPECT_GT(blue, 0);
  EXPECT_EQ(purple_before, 0);
  EXPECT_GT(purple, 0);
  ASSERT_EQ(opens_after_click, 1u);
  const auto opens = ui::ShellOpens();
  ASSERT_EQ(opens.size(), 1u);  // the refused link never reached the shell
  EXPECT_EQ(opens[0].file, u"http://192.0.2.11:8080");
  EXPECT_EQ(opens[0].parameters, u"");
  EXPECT_EQ(beeps_after_refusal, 1u);
}

TEST_F(Dialog, InputQueuedDuringTheFinishingPumpDoesNothing) {
  BuildLab({"kestrin-15"});
  MakeKey("Discovery\\LastDiscovered");
  SetText("Discovery\\LastDiscovered", "0", "192.0.2.200");
  ui::Session session(Failing());
  std::vector<std::vector<std::u16string>> rows;
  // Each flag starts at the opposite of what is expected, so a handler that never ran fails the
  // test.
  bool finished = false, open = false, ok_enabled = true;
  session.ExpectDialog(kDiscoveryDialog, [&](ui::DialogDriver& d) {
    d.Click(kStart);
    // OK, Manual Selection and Start queued before the second Start: the search runs, and
    // the queued input waits for the finishing pump.
    const HWND w = d.hwnd();
    const auto command = [&](int id) {
      // PostMessageW only queues the command and returns, so all three are waiting when the search
      // begins. The control id goes in the low word and BN_CLICKED in the high word, as a real
      // button click sends it.
      PostMessageW(w, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(d.Control(id)));
    };
    // Any of these would show if it took effect: OK could close the dialog, and Manual Selection
    // would open one that the session does not expect.
    command(IDOK);
    command(kManual);
    command(kStart);
    d.Click(kStart);
    finished = WaitForSearchEnd(d);
    rows = d.Rows(kDeviceList);
    open = ui::IsVisible(w);
    ok_enabled = d.Enabled(IDOK);
    d.Cancel();
  });
  ASSERT_EQ(Discover("prndisc", 0), 1);
  EXPECT_TRUE(finished);
  EXPECT_TRUE(open);
  EXPECT_FALSE(ok_enabled);  // nothing selected
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].at(0), u"Kestrin 15");
  EXPECT_TRUE(Values("XQ-DocMon\\PrinterDiscovery").empty());
  // The record of the search: its addresses from "0", the older value gone.
  const auto last = Values("Discovery\\LastDiscovered");
  ASSERT_EQ(last.size(), 2u);
  // Devices are numbered from 1 here, so this is 192.0.2.11. Value "1" must match the address
  // column of the second row, converted because the registry text is read as ANSI.
  EXPECT_EQ(last.at("0"), Sz(mfpdevice::Lab::DeviceIPv4(1)));
  EXPECT_EQ(last.at("1"), Sz(plat::ToAnsi(rows[1].at(1))));
}

TEST_F(Dialog, PlatformVersionFiveSearchesNoIPv6) {
  // The same device gives two rows in the test above; a single row here shows that its IPv6 side
  // was not searched.
  plat::SetMachineSetting("OSVersion", u"5.1.2600");
  BuildLab({"kestrin-15"});
  ui::Session session(Failing());
  std::vector<std::vector<std::u16string>> rows;
  session.ExpectDialog(kDiscoveryDialog, [&](ui::DialogDriver& d) {
    d.Click(kStart);
    d.Click(kStart);
    rows = d.Rows(kDeviceList);
    d.Cancel();
  });
  ASSERT_EQ(Discover("prndisc", 0), 1);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at(1), u"192.0.2.11");
  // The broadcast and the four reads of the one identification, all over IPv4.
  EXPECT_EQ(agents_[0]->Requests().size(), 5u);
}

TEST_F(Dialog, LoopbackOnlyOffersNoManualSelection) {
  // No lab is built in this test, which leaves the machine with nothing but its loopback.
  ui::Session session(Failing());
  bool manual = true, start = false;
  session.ExpectDialog(kDiscoveryDialog, [&](ui::DialogDriver& d) {
    manual = d.Enabled(kManual);
    start = d.Enabled(kStart);
    d.Cancel();
  });
  ASSERT_EQ(Discover("twaindisc", 1), 1);
  EXPECT_FALSE(manual);
  EXPECT_TRUE(start);
}

// One pass through the manual dialog. The cases share one device list, so a case can depend on
// rows accepted before it.
struct ManualCase {
  const char* what;
  std::array<int, 4> ipv4;  // {-1}: left as the dialog shows it
  const char* ipv6;         // null: the IPv4 entry
  std::u16string name, location;
  const char16_t* refusal;  // part of the message, null when accepted
  int emptied = 0;          // the control emptied with the message
};

TEST_F(Dialog, ManualSelectionChecksAndAddsRows) {
  BuildLab({});
  // Order matters: each "again" case needs the accepted row before it. The repeated IPv6 address
  // is fe80::1 written out in full and in capitals, so duplicates must be found by value, not by
  // spelling. The long texts are one character over their limits, 33 against 32 and 65 against 64.
  const std::vector<ManualCase> cases = {
      {"shown address", {-1}, nullptr, u"A", u"", u"255.255.255.255 is not valid"},
      {"zero address", {0, 0, 0, 0}, nullptr, u"A", u"", u"0.0.0.0 is not valid"},
      {"blank name", {192, 0, 2, 50}, nullptr, u"   ", u"", u"Enter a name", 1000},
      {"long name", {192, 0, 2, 50}, nullptr, std::u16string(33, u'n'), u"", u"at most 32"},
      {"long location", {192, 0, 2, 50}, nullptr, u"A", std::u16string(65, u'l'), u"at most 64"},
      {"zeros only", {-1}, "::", u"A", u"", u"zeros only", 3014},
      {"two gaps", {-1}, "1::2::3", u"A", u"", u"IPv6 address is not valid", 3014},
      {"IPv6", {-1}, "fe80::1", u"Six", u"Lab", nullptr},
      {"IPv6 again", {-1}, "FE80:0000:0000:0000:0000:0000:0000:0001", u"Dup", u"", u"listed already"},
      {"IPv4", {192, 0, 2, 50}, nullptr, u"Four", u"Here", nullptr},
      {"IPv4 again", {192, 0, 2, 50}, nullptr, u"Again", u"", u"listed already"},
  };
  ui::Session session(Failing());
  std::vector<std::string> emptied_wrongly;
  for (const ManualCase& c : cases) {
    session.ExpectDialog(kManualDialog, [&c, &emptied_wrongly](ui::DialogDriver& m) {
      if (c.ipv6) {
        m.Click(3013);
        m.SetText(3014, plat::FromAnsi(c.ipv6));
      } else if (c.ipv4[0] >= 0) {
        SendMessageW(m.Control(1004), IPM_SETADDRESS, 0, MAKEIPADDRESS(c.ipv4[0], c.ipv4[1], c.ipv4[2], c.ipv4[3]));
      }
      m.SetText(1000, c.name);
      m.SetText(1002, c.location);
      m.Ok();
      // After most refusals the manual dialog stays open, so its field can be checked and it has
      // to be cancelled. A duplicate is refused with the dialog already finished, so it must not
      // be touched again.
      if (c.refusal && std::u16string(c.refusal) != u"listed already") {
        if (c.emptied && !m.Text(c.emptied).empty()) emptied_wrongly.push_back(c.what);
        m.Cancel();
      }
    });
    if (c.refusal) session.ExpectMessageBox(c.refusal, IDOK);
  }
  std::vector<std::vector<std::u16string>> rows;
  session.ExpectDialog(kDiscoveryDialog, [&](ui::DialogDriver& d) {
    // Expectations are met in the order they were queued, so click i opens the dialog for
    // cases[i].
    for (std::size_t i = 0; i < cases.size(); ++i) d.Click(kManual);
    rows = d.Rows(kDeviceList);
    d.Cancel();
  });
  ASSERT_EQ(Discover("abdisc", 26), 1);
  // Nothing left pending proves that every queued dialog and message box really appeared.
  EXPECT_EQ(session.PendingExpectations(), 0u);
  EXPECT_TRUE(emptied_wrongly.empty());
  EXPECT_EQ(rows, (std::vector<std::vector<std::u16string>>{{u"Six", u"fe80::1", u"Lab", u""},
                                                            {u"Four", u"192.0.2.50", u"Here", u""}}));
  for (const auto& box : session.MessageBoxes()) {
    EXPECT_EQ(box.caption, u"Discovery");
    EXPECT_TRUE(box.flags & MB_ICONERROR);
  }
}

TEST_F(Dialog, ManualSelectionRefusesAFullList) {
  BuildLab({});
  ui::Session session(Failing());
  for (int i = 0; i < 64; ++i) {
    session.ExpectDialog(kManualDialog, [i](ui::DialogDriver& m) {
      SendMessageW(m.Control(1004), IPM_SETADDRESS, 0, MAKEIPADDRESS(10, 0, 0, i + 1));
      m.SetText(1000, u"Device");
      m.Ok();
    });
  }
  session.ExpectMessageBox(u"list is full", IDOK);
  std::size_t rows = 0;
  session.ExpectDialog(kDiscoveryDialog, [&](ui::DialogDriver& d) {
    // The 65th click must bring the message alone: only 64 manual dialogs are expected, so one
    // more would be reported.
    for (int i = 0; i < 65; ++i) d.Click(kManual);
    rows = d.Rows(kDeviceList).size();
    d.Cancel();
  });
  ASSERT_EQ(Discover("prndisc6", 0), 1);
  EXPECT_EQ(rows, 64u);
  EXPECT_EQ(session.PendingExpectations(), 0u);
}

struct NetWareCase {
  const char* version;  // what the client reports ("fail": the query fails); null: no client
  bool ipx;             // IPX is offered
  bool warned;          // Advanced warns first
};

TEST_F(Dialog, NetWareClientDecidesIpx) {
  BuildLab({});
  // The case without a client has to come first, because neither the library nor the variable is
  // removed between passes. 4.59 and 4.60 sit on either side of the limit. Only the failed query
  // warns, being taken as version 0.0; 4.59 loses IPX without a message.
  const NetWareCase cases[] = {
      {nullptr, false, false}, {"4.59", false, false}, {"4.60", true, false},
      {"5.0", true, false},    {"fail", false, true},
  };
  for (const NetWareCase& c : cases) {
    SCOPED_TRACE(c.version ? c.version : "none");
    if (c.version) {
      mfptest::InstallLibrary("nwfake", u"C:\\Windows\\System32", u"CALWIN32.DLL");
      setenv("NWFAKE_VERSION", c.version, 1);
    }
    ui::Session session(Failing());
    // Starts wrong on purpose, so the settings handler must have run for the check to pass.
    bool ipx = !c.ipx;
    session.ExpectDialog(kDiscoveryDialog, [](ui::DialogDriver& d) {
      d.Click(kAdvanced);
      d.Cancel();
    });
    if (c.warned) session.ExpectMessageBox(u"The NetWare client 0.0 is older than the required version 4.60", IDOK);
    session.ExpectDialog(kSettingsDialog, [&](ui::DialogDriver& s) {
      ipx = s.Enabled(kIpxSearch);
      s.Cancel();
    });
    ASSERT_EQ(Discover("twaindisc", 1), 1);
    EXPECT_EQ(ipx, c.ipx);
    const auto boxes = session.MessageBoxes();
    EXPECT_EQ(boxes.size(), c.warned ? 1u : 0u);
    if (c.warned && !boxes.empty()) {
      EXPECT_EQ(boxes[0].caption, u"Warning");
      EXPECT_TRUE(boxes[0].flags & MB_ICONWARNING);
    }
  }
}

struct RangeCase {
  std::array<int, 4> from, to;
  std::vector<std::u16string> listed;  // names, in answer order sorted
};

TEST_F(Dialog, SpecifiedIPv4RangeAdmitsByteByByte) {
  BuildLab({"kestrin-15", "varneth-18", "family-20"});  // 192.0.2.11, .12, .13
  // In the last case the third byte, 2, lies within 1 to 3, but the last byte must lie within 12
  // to 12, which rules out 11 and 13.
  const RangeCase cases[] = {
      {{192, 0, 2, 11}, {192, 0, 2, 12}, {u"Kestrin 15", u"Varneth 18"}},
      {{192, 0, 2, 13}, {192, 0, 2, 255}, {u"Family 20"}},
      {{192, 0, 2, 14}, {192, 0, 2, 20}, {}},
      // .11 and .13 lie inside as numbers, but each byte is tested on its own: only .12 passes.
      {{192, 0, 1, 12}, {192, 0, 3, 12}, {u"Varneth 18"}},
  };
  for (const RangeCase& c : cases) {
    ui::Session session(Failing());
    std::vector<std::u16string> names;
    session.ExpectDialog(kDiscoveryDialog, [&](ui::DialogDriver& d) {
      // The settings are confirmed inside this click, so the range is in force before the search
      // starts.
      d.Click(kAdvanced);
      d.Click(kStart);
      d.Click(kStart);
      // The devices listen on IPv6 too, yet each expected name appears once, so a second row for
      // any device fails the comparison.
      for (const auto& r : d.Rows(kDeviceList)) names.push_back(r.at(0));
      d.Cancel();
    });
    session.ExpectDialog(kSettingsDialog, [&](ui::DialogDriver& s) {
      s.SetChecked(3006, false);
      s.Click(311);
      SendMessageW(s.Control(316), IPM_SETADDRESS, 0, MAKEIPADDRESS(c.from[0], c.from[1], c.from[2], c.from[3]));
      SendMessageW(s.Control(320), IPM_SETADDRESS, 0, MAKEIPADDRESS(c.to[0], c.to[1], c.to[2], c.to[3]));
      s.Ok();
    });
    ASSERT_EQ(Discover("twaindisc", 104), 1);
    // Devices may answer in any order, so the names are sorted to match the sorted lists in the
    // table.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, c.listed);
  }
}

}  // namespace
}  // namespace disctest
