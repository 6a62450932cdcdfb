// Device Setting end to end: the shipped manager runs the shipped address-book discovery, whose
// dialog searches a bridge lab in the test's own network (two simulated devices answering the
// discovery and SNMP) and is answered by script. OK on a found device stores the choice as the
// discovery stores it, drops the old device's book, rebuilds the device submenu with the mark
// on the chosen device, and the device book is then fetched from that device; Cancel changes
// nothing.
#include <mfpdevice/addressbook.h>
#include <mfpdevice/agent.h>
#include <mfpdevice/netlab.h>
#include <mfptest/discovery_script.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "probe.h"
#include "viewer_fixture.h"

using namespace viewertest;
using mfptest::discovery::ChooseRow;
using mfptest::discovery::ExpectSearch;
using mfptest::discovery::kDeviceList;

namespace {

constexpr const char* kSettings = "SOFTWARE\\Korvath-vrel\\Address Book Viewer Utility";
constexpr const char* kOldAddress = "192.0.2.99";  // on the lab's network, nobody there

std::string Sz(const std::string& text) { return text + std::string(1, '\0'); }

class DeviceChoice : public ViewerTest {
 protected:
  void SetUp() override {
    mfpdevice::EnterPrivateNetwork();
    ViewerTest::SetUp();
    for (const char* lib : {"abmanager", "absnmp", "abdisc", "abdisclg"})
      mfptest::InstallLibrary(lib, u"C:\\Windows\\System32");
    lab_ = std::make_unique<mfpdevice::Lab>();
    Start("kestrin-15", 0);  // device 1: found, never asked for a book
    Start("varneth-18", 3);  // device 2: a book of three contacts
    // The device chosen before: its book on disk and its entry in the submenu.
    SetUserText(kDevices, "Name0", "Old device");
    SetUserText(kDevices, "Address0", kOldAddress);
    SetUserText(kDevices, "Last Selected IP", kOldAddress);
    SetUserText(kDevices, "Last Selected Name", "Old device");
    SetUserText(kSettings, "Last RetName", "Old device");
    std::ofstream(ContactBook()) << "x";
    std::ofstream(GroupBook()) << "x";
  }
  void TearDown() override {
    agents_.clear();
    lab_.reset();
    ViewerTest::TearDown();
  }
  // A lab device of a discovery profile; with `contacts` > 0 it also serves a book of that size
  // with the identity the viewer's probe asks.
  void Start(const char* profile, int contacts) {
    auto p = mfpdevice::Profile::Load(std::filesystem::path(DISC_PROFILES) / (std::string(profile) + ".profile"));
    if (contacts > 0) {
      p.Set(abviewer::oids::kSysName, "string", profile);
      p.Set(abviewer::oids::kPrinterName, "string", "Office printer");
      mfpdevice::addressbook::AddGeneratedBook(p, contacts, 0, 0, true);
    }
    mfpdevice::AgentOptions o;
    o.listen = {"udp:161"};
    o.placement = lab_->NextDevice();
    o.dir = Host(std::string("peers/") + profile);
    agents_.push_back(std::make_unique<mfpdevice::Agent>(p, o));
  }
  std::filesystem::path ContactBook() { return Host("drive_c/Users/tester/abviewer/PublicConDB"); }
  std::filesystem::path GroupBook() { return Host("drive_c/Users/tester/abviewer/PublicGrpDB"); }

  std::unique_ptr<mfpdevice::Lab> lab_;
  std::vector<std::unique_ptr<mfpdevice::Agent>> agents_;
};

TEST_F(DeviceChoice, OkOnAFoundDeviceStoresItMarksItAndItsBookIsFetchedFromIt) {
  HWND viewer = nullptr;
  bool hidden_while_choosing = false;
  std::vector<std::vector<std::u16string>> found;
  ExpectSearch(session_, [&](ui::DialogDriver& d) {
    hidden_while_choosing = !ui::IsVisible(viewer);
    found = d.Rows(kDeviceList);
    ChooseRow(d, u"Varneth 18");
    d.Ok();
  });
  std::vector<DeviceEntry> entries;
  bool book_dropped = false, visible_after = false;
  std::vector<std::vector<std::u16string>> rows;
  std::size_t other_before = 0, other_after = 0, chosen_before = 0, chosen_after = 0;
  ExpectWindow([&](ui::DialogDriver& d) {
    viewer = d.hwnd();
    ui::ChooseMenuCommand(d.hwnd(), 32795);
    visible_after = ui::IsVisible(d.hwnd());
    entries = DeviceEntries(d);
    book_dropped = !std::filesystem::exists(ContactBook()) && !std::filesystem::exists(GroupBook());
    other_before = agents_[0]->Requests().size();
    chosen_before = agents_[1]->Requests().size();
    ASSERT_TRUE(SelectNode(d.Control(kTree), 1003));
    rows = d.Rows(kList);
    other_after = agents_[0]->Requests().size();
    chosen_after = agents_[1]->Requests().size();
  });
  EXPECT_EQ(1, plain_("", 0, ""));
  EXPECT_EQ(0u, session_.PendingExpectations());
  EXPECT_TRUE(hidden_while_choosing);
  EXPECT_TRUE(visible_after);
  EXPECT_TRUE(book_dropped) << "another device: the old device's book is gone";

  const std::string chosen_ip = mfpdevice::Lab::DeviceIPv4(2);
  EXPECT_EQ(Sz(chosen_ip), UserText(kDevices, "Last Selected IP").value_or("none"));
  EXPECT_EQ(Sz("Varneth 18"), UserText(kDevices, "Last Selected Name").value_or("none"));
  // The submenu lists the devices as the discovery stored them, the chosen one marked.
  ASSERT_GE(found.size(), 2u);
  std::vector<DeviceEntry> want;
  for (std::size_t i = 0; i < found.size(); ++i) {
    EXPECT_EQ(Sz(plat::ToAnsi(found[i].at(0))), UserText(kDevices, ("Name" + std::to_string(i)).c_str()));
    want.emplace_back(found[i].at(0), true, found[i].at(0) == u"Varneth 18");
  }
  EXPECT_EQ(want, entries);

  // The device book comes from the chosen device, the other one is not asked.
  EXPECT_EQ(3u, rows.size());
  EXPECT_GT(chosen_after, chosen_before);
  EXPECT_EQ(other_before, other_after);
  EXPECT_TRUE(std::filesystem::exists(ContactBook()));
}

TEST_F(DeviceChoice, CancelAfterChoosingARowChangesNothing) {
  bool searched = false;
  ExpectSearch(session_, [&](ui::DialogDriver& d) {
    ChooseRow(d, u"Varneth 18");
    searched = d.Rows(kDeviceList).size() >= 2;
    d.Cancel();
  });
  std::vector<DeviceEntry> before, after;
  bool book_kept = false;
  ExpectWindow([&](ui::DialogDriver& d) {
    before = DeviceEntries(d);
    ui::ChooseMenuCommand(d.hwnd(), 32795);
    after = DeviceEntries(d);
    book_kept = std::filesystem::exists(ContactBook()) && std::filesystem::exists(GroupBook());
  });
  EXPECT_EQ(1, plain_("", 0, ""));
  EXPECT_EQ(0u, session_.PendingExpectations());
  EXPECT_TRUE(searched);
  EXPECT_EQ((std::vector<DeviceEntry>{{u"Old device", true, true}}), before);
  EXPECT_EQ(before, after);
  EXPECT_TRUE(book_kept);
  EXPECT_EQ(Sz(kOldAddress), UserText(kDevices, "Last Selected IP").value_or("none"));
  EXPECT_EQ(Sz("Old device"), UserText(kDevices, "Last Selected Name").value_or("none"));
  EXPECT_FALSE(UserText(kDevices, "Name1").has_value());
}

}  // namespace
