// What each build leaves in the registry after its dialog (or the installer's silent run),
// read back with the ANSI calls: the device lists, the Last Selected values, the per-port
// address, and the failures that keep the dialog open.
#include "dialog_fixture.h"

#include <filesystem>

#include "mfpdevice/agent.h"
#include "mfptest/discovery_script.h"
#include "plat/identity.h"
#include "plat/testing/registry.h"

namespace disctest {
namespace {

using mfptest::discovery::ExpectSearch;
using mfptest::discovery::kDeviceList;
using mfptest::discovery::kDiscoveryDialog;
using mfptest::discovery::RowOf;

// Three agents run in one lab, started in a fixed order that the tests rely on: kestrin-15 is
// device 1, varneth-18 device 2 and family-20 device 3. Reordering the list in SetUp breaks the
// checks against Lab::DeviceIPv4.
class HandOver : public DiscoveryRoot {
 protected:
  void SetUp() override {
    DiscoveryRoot::SetUp();
    lab_ = std::make_unique<mfpdevice::Lab>();
    for (const char* p : {"kestrin-15", "varneth-18", "family-20"}) Start(p);
  }
  void TearDown() override {
    // The agents go first because each was placed in a device of the lab. The declaration order of
    // lab_ and agents_ gives the same order on destruction.
    agents_.clear();
    lab_.reset();
    DiscoveryRoot::TearDown();
  }
  mfpdevice::Agent& Start(const std::string& profile) {
    mfpdevice::AgentOptions o;
    o.listen = {"udp:161", "udp6:161"};
    o.placement = lab_->NextDevice();
    // The count of agents already started is part of the folder name, so a profile started twice
    // gets two folders.
    o.dir = Host("peers/" + profile + std::to_string(agents_.size()));
    agents_.push_back(std::make_unique<mfpdevice::Agent>(
        mfpdevice::Profile::Load(std::filesystem::path(DISC_PROFILES) / (profile + ".profile")), o));
    return *agents_.back();
  }
  // Copies the list as ANSI text, to compare with values read back through the ANSI registry
  // calls. The cells of a row are name, address, location, model, and the tests index them in that
  // order.
  static std::vector<std::vector<std::string>> AnsiRows(ui::DialogDriver& d) {
    std::vector<std::vector<std::string>> out;
    for (const auto& r : d.Rows(kDeviceList)) {
      out.emplace_back();
      for (const auto& cell : r) out.back().push_back(plat::ToAnsi(cell));
    }
    return out;
  }

  std::unique_ptr<mfpdevice::Lab> lab_;
  std::vector<std::unique_ptr<mfpdevice::Agent>> agents_;
};

auto Failing() {
  return [](const std::string& why) { ADD_FAILURE() << why; };
}

// The whole key is compared, so the stale Address7 must be gone too: old numbered values don't
// outlive a new list. Rows are numbered from 0 and carry a model, but there is no Last Selected
// Model.
TEST_F(HandOver, TwainListsEveryRowAndTheSecondAsChosen) {
  MakeKey("Twain");
  SetText("Twain", "Address7", "stale");
  ui::Session session(Failing());
  std::vector<std::vector<std::string>> rows;
  ExpectSearch(session, [&](ui::DialogDriver& d) {
    // The expected values are taken from the rows as shown, so the test doesn't depend on which
    // device lands in which row.
    rows = AnsiRows(d);
    d.Choose(kDeviceList, 1);
    d.Ok();
  });
  ASSERT_EQ(Discover("twaindisc", 104), 1);
  ASSERT_EQ(rows.size(), 3u);
  std::map<std::string, Value> want;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string n = std::to_string(i);
    want["Address" + n] = Sz(rows[i][1]);
    want["Name" + n] = Sz(rows[i][0]);
    want["Location" + n] = Sz(rows[i][2]);
    want["Model" + n] = Sz(rows[i][3]);
  }
  want["Last Selected IP"] = Sz(rows[1][1]);
  want["Last Selected Name"] = Sz(rows[1][0]);
  want["Last Selected Location"] = Sz(rows[1][2]);
  EXPECT_EQ(Values("Twain"), want);
}

TEST_F(HandOver, AddressBookAddsModelAndThePortTheDeviceReports) {
  ui::Session session(Failing());
  std::vector<std::vector<std::string>> rows;
  ExpectSearch(session, [&](ui::DialogDriver& d) {
    rows = AnsiRows(d);
    d.Choose(kDeviceList, RowOf(d, u"Kestrin 15"));
    d.Ok();
  });
  ASSERT_EQ(Discover("abdisc", 26), 1);
  const auto values = Values("Address Book Viewer");
  // Four values for each row and five Last Selected ones: three rows make 4 * 3 + 5 = 17.
  EXPECT_EQ(values.size(), 4 * rows.size() + 5);
  EXPECT_EQ(values.at("Last Selected IP"), Sz(mfpdevice::Lab::DeviceIPv4(1)));
  EXPECT_EQ(values.at("Last Selected Name"), Sz("Kestrin 15"));
  EXPECT_EQ(values.at("Last Selected Location"), Sz("Floor Kestrin 15"));
  EXPECT_EQ(values.at("Last Selected Model"), Sz("Model Kestrin 15"));
  EXPECT_EQ(values.at("Last Selected Port"), Sz("IP_port_Kestrin_15"));

  // The next dialog starts with the stored rows listed.
  ui::Session again(Failing());
  std::vector<std::vector<std::string>> shown;
  again.ExpectDialog(kDiscoveryDialog, [&](ui::DialogDriver& d) {
    shown = AnsiRows(d);
    d.Cancel();
  });
  ASSERT_EQ(Discover("abdisc", 92), 1);
  ASSERT_EQ(shown.size(), rows.size());
  // The stored rows come back in reverse: with three, shown[2] is rows[0] and shown[0] is rows[2].
  // The size check above keeps the index in range.
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(shown[rows.size() - 1 - i], rows[i]);
}

// The port name handed in becomes the value's name and the chosen device's address its data.
// Comparing the whole key shows that no list or Last Selected values are written and that another
// port's value is left alone.
TEST_F(HandOver, PrinterWritesOnlyThePortValue) {
  SetText("XQ-DocMon\\PrinterDiscovery", "IP_10.0.0.9", "10.0.0.9");
  ui::Session session(Failing());
  ExpectSearch(session, [&](ui::DialogDriver& d) {
    d.Choose(kDeviceList, RowOf(d, u"Family 20"));
    d.Ok();
  });
  ASSERT_EQ(DiscoverFax("prndisc", 85, "IP_192.0.2.17"), 1);
  EXPECT_EQ(Values("XQ-DocMon\\PrinterDiscovery"),
            (std::map<std::string, Value>{{"IP_10.0.0.9", Sz("10.0.0.9")},
                                          {"IP_192.0.2.17", Sz(mfpdevice::Lab::DeviceIPv4(3))}}));
}

// Three runs on the same key, each building on what the last one left. Address1 is there from the
// start and survives them all: this build's dialog writes and deletes Last Selected values but not
// the numbered ones.
TEST_F(HandOver, InstallerOkKeepsAnOlderPortAndCancelDeletesTheChoice) {
  Start("no-port");  // device 4
  SetText("Installer", "Address1", "192.0.2.99");
  {
    ui::Session session(Failing());
    ExpectSearch(session, [&](ui::DialogDriver& d) {
      d.Choose(kDeviceList, RowOf(d, u"Kestrin 15"));
      d.Ok();
    });
    ASSERT_EQ(Discover("instdisc", 4), 1);
  }
  EXPECT_EQ(Values("Installer"), (std::map<std::string, Value>{{"Address1", Sz("192.0.2.99")},
                                                               {"Last Selected IP", Sz(mfpdevice::Lab::DeviceIPv4(1))},
                                                               {"Last Selected Name", Sz("Kestrin 15")},
                                                               {"Last Selected Location", Sz("Floor Kestrin 15")},
                                                               {"Last Selected Model", Sz("Model Kestrin 15")},
                                                               {"Last Selected Port", Sz("IP_port_Kestrin_15")}}));
  {
    ui::Session session(Failing());
    ExpectSearch(session, [&](ui::DialogDriver& d) {
      d.Choose(kDeviceList, RowOf(d, u"No port"));
      d.Ok();
    });
    ASSERT_EQ(Discover("instdisc", 4), 1);
  }
  auto values = Values("Installer");
  // Ok with a device that reports no port replaces the name but doesn't clear the port, so the key
  // now pairs No port with the port text of Kestrin 15.
  EXPECT_EQ(values.at("Last Selected Name"), Sz("No port"));
  EXPECT_EQ(values.at("Last Selected Port"), Sz("IP_port_Kestrin_15"));  // the device has none
  {
    ui::Session session(Failing());
    // No search this time: Cancel alone removes the five Last Selected values stored by the
    // earlier runs.
    session.ExpectDialog(kDiscoveryDialog, [](ui::DialogDriver& d) { d.Cancel(); });
    ASSERT_EQ(Discover("instdisc", 4), 1);
  }
  EXPECT_EQ(Values("Installer"), (std::map<std::string, Value>{{"Address1", Sz("192.0.2.99")}}));
}

TEST_F(HandOver, AKeyThatCannotBeDeletedKeepsTheDialogOpen) {
  SetText("Twain", "Address0", "192.0.2.99");
  // A plain registry delete refuses a key that has subkeys, so Held makes clearing Twain fail.
  // Nothing may be written after that: Address0 must keep its old data.
  MakeKey("Twain\\Held");
  const auto before = Values("Twain");
  ui::Session session(Failing());
  bool open_after = false;
  ExpectSearch(session, [&](ui::DialogDriver& d) {
    d.Choose(kDeviceList, 0);
    d.Ok();
    // Sampled between Ok and Cancel, while the handler still has the dialog. The Cancel then ends
    // it so that Discover can return.
    open_after = ui::IsVisible(d.hwnd());
    d.Cancel();
  });
  session.ExpectMessageBox(u"could not be written", IDOK);
  ASSERT_EQ(Discover("twaindisc", 91), 1);
  EXPECT_TRUE(open_after);
  EXPECT_EQ(Values("Twain"), before);
  const auto boxes = session.MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, u"Discovery");
  EXPECT_TRUE(boxes[0].flags & MB_ICONERROR);
}

TEST_F(HandOver, SilentRunsStoreWhatTheirCodeAcceptsAndLeaveHigherNumbers) {
  ui::Session session(Failing());
  // None of the three families accepts code 21, yet the run returns 1 and the key stays empty. All
  // three accept 94.
  EXPECT_EQ(DiscoverSilently("instdisc", 21), 1);
  EXPECT_TRUE(Values("Installer").empty());
  EXPECT_EQ(DiscoverSilently("instdisc", 94), 1);
  auto values = Values("Installer");
  // Three devices, each over IPv4 and IPv6: six numbered sets.
  ASSERT_EQ(values.size(), 24u);
  std::set<std::string> names, ipv4;
  // Silent sets are numbered from 1 and hold Address, Name, Location and Model, hence 6 * 4 = 24
  // values. Both addresses of a device carry its name, so the six names collapse to three in the
  // set.
  for (int n = 1; n <= 6; ++n) {
    const std::string i = std::to_string(n);
    names.insert(values.at("Name" + i).data);
    if (values.at("Address" + i).data.find('.') != std::string::npos) ipv4.insert(values.at("Address" + i).data);
    EXPECT_EQ(values.at("Location" + i).data.substr(0, 6), "Floor ");
  }
  EXPECT_EQ(names.size(), 3u);
  EXPECT_EQ(ipv4, (std::set<std::string>{Sz(mfpdevice::Lab::DeviceIPv4(1)).data, Sz(mfpdevice::Lab::DeviceIPv4(2)).data,
                                         Sz(mfpdevice::Lab::DeviceIPv4(3)).data}));
  // Fewer devices next time: the numbers above this run's last stay as they were.
  agents_[2]->Stop();
  // With Family 20 stopped, two devices over two protocols fill sets 1 to 4. Sets 5 and 6 remain
  // from the first run, which keeps the total at 24.
  EXPECT_EQ(DiscoverSilently("instdisc", 94), 1);
  const auto after = Values("Installer");
  EXPECT_EQ(after.size(), 24u);
  for (const char* kept : {"Address5", "Name5", "Address6", "Model6"}) EXPECT_EQ(after.at(kept), values.at(kept));
  EXPECT_TRUE(session.MessageBoxes().empty());
}

struct ReadOnlyCase {
  const char* library;
  int code;
  const char* key;          // made read-only before the dialog
  const char16_t* message;  // null: the dialog stays open without one
};

// Each build gets a key it may read but not change. Ok must leave the dialog open and the stored
// values as they were; the fax build does so without a message box, the other three show one.
TEST_F(HandOver, AKeyThatCannotBeWrittenKeepsTheDialogOpen) {
  const ReadOnlyCase cases[] = {
      {"instdisc", 4, "Installer", u"could not be written"},
      {"twaindisc", 1, "Twain", u"could not be written"},
      {"abdisc", 2, "Address Book Viewer", u"could not be written"},
      {"faxdisc", 95, "XQ-DocMon\\PrinterDiscovery", nullptr},
  };
  for (const ReadOnlyCase& c : cases) {
    SCOPED_TRACE(c.library);
    // The seed must be written before the key becomes read-only, and it gives the comparison at
    // the end something to lose.
    SetText(c.key, "Kept", "old");
    const std::string path = Path(c.key);
    ASSERT_EQ(plat::SetRegistryKeyAccess(HKEY_CURRENT_USER, plat::FromAnsi(path), plat::EffectiveUser(),
                                         plat::RegistryAccess::ReadOnly),
              ERROR_SUCCESS);
    const auto before = Values(c.key);
    ui::Session session(Failing());
    bool open_after = false;
    ExpectSearch(session, [&](ui::DialogDriver& d) {
      d.Choose(kDeviceList, 0);
      d.Ok();
      open_after = ui::IsVisible(d.hwnd());
      d.Cancel();
    });
    if (c.message) session.ExpectMessageBox(c.message, IDOK);
    const bool by_port = std::string(c.library) == "faxdisc";
    ASSERT_EQ(by_port ? DiscoverFax(c.library, c.code, "IP_192.0.2.17") : Discover(c.library, c.code), 1);
    EXPECT_TRUE(open_after);
    EXPECT_EQ(Values(c.key), before);
    const auto boxes = session.MessageBoxes();
    ASSERT_EQ(boxes.size(), c.message ? 1u : 0u);
    if (c.message) {
      EXPECT_EQ(boxes[0].caption, u"Discovery");
    }
  }
}

}  // namespace
}  // namespace disctest
