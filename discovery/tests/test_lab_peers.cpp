// Every device profile and a stock agent in a bridge lab, IPv4 and IPv6, searched through the
// dialog of each build with one caller code of it (Start pressed twice, so the search begins
// at once): the rows it lists, the requests each kind of device costs, and the stock agent's
// model as snmpgetnext reads it.
#include "dialog_fixture.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "afx/afxcmn.h"
#include "mfpdevice/agent.h"
#include "mfpdevice/fault.h"
#include "win/commctrl.h"

namespace disctest {
namespace {

constexpr WORD kDiscoveryDialog = 15010, kSettingsDialog = 15011;
constexpr int kStart = 301, kDeviceList = 1022, kAdvanced = 3, kFold = 204, kFamilies = 3017;

enum class Kind { Family, Pc, Dropped };

// One device of the lab: its profile, the text its objects are built from, and how the
// identification treats it.
struct Device {
  const char* profile;
  const char* base;  // family devices: name "<base>"; PCs: "PC <base>"; location "Floor <base>"
  Kind kind;
  bool stock = false;  // a stock agent, the profile only below the maker's subtree
  bool twice = false;  // answers every request twice
};

const std::vector<Device> kDevices = {
    {"brackton-14-1", "Brackton 14.1", Kind::Family},
    {"brackton-14-2", "Brackton 14.2", Kind::Family},
    {"trap-14-3", "Trap 14.3", Kind::Dropped},
    {"trap-150-1", "Trap 150.1", Kind::Dropped},
    {"kestrin-15", "Kestrin 15", Kind::Family},
    {"dravo-16", "Dravo 16", Kind::Family, false, true},
    {"ustrel-mavo-17", "Ustrel Mavo 17", Kind::Family},
    {"varneth-18", "Varneth 18", Kind::Family},
    {"family-19", "Family 19", Kind::Family},
    {"family-20", "Family 20", Kind::Family},
    {"family-21", "Family 21", Kind::Family},
    {"family-22", "Family 22", Kind::Family},
    {"family-23", "Family 23", Kind::Family},
    {"family-24", "Family 24", Kind::Family},
    {"other-vendor", "Other vendor", Kind::Dropped},
    {"no-hr-table", "No table", Kind::Family},
    {"no-port", "No port", Kind::Family},
    {"long-texts", "Long", Kind::Family},
    {"pc-hv3310-a", "HV3310 A", Kind::Pc},
    {"pc-hv3310-b", "HV3310 B", Kind::Pc},
    {"pc-hv3320", "HV3320", Kind::Pc},
    {"pc-other", "XQ2 other", Kind::Pc},
    {"pc-no-model", "XQ2 bare", Kind::Pc},
    {"pc-fax-board", "XQ2 fax", Kind::Pc},
    {"pc-fax-none", "XQ2 no fax", Kind::Pc},
    {"stock-hv3310", "Stock HV3310", Kind::Pc, true},
};

struct Search {
  const char* library;
  int code;
  bool tick_hv3310;                 // the HV3310 entry is ticked in the settings first
  std::set<std::string> listed;     // profiles listed
  std::map<std::string, int> cost;  // requests per identification, for some profiles
};

// The devices each code lists, and what some answers cost: a dropped identifier 1 request, a
// PC whose model admits nothing 2, a family device 4, a PC controller 5 and in the address
// book one more for its fax board (the stock agent logs only the 4 its profile serves).
const std::set<std::string> kBK = {"brackton-14-1", "brackton-14-2", "kestrin-15",
                                   "no-hr-table",   "no-port",       "long-texts"};
std::set<std::string> With(std::set<std::string> a, std::initializer_list<const char*> more) {
  for (const char* m : more) a.insert(m);
  return a;
}

const std::vector<Search> kSearches = {
    {"instdisc",
     31,
     false,
     With(kBK, {"dravo-16", "ustrel-mavo-17", "varneth-18"}),
     {{"trap-14-3", 1}, {"kestrin-15", 4}, {"family-24", 1}, {"pc-other", 2}, {"pc-no-model", 2}}},
    {"twaindisc",
     104,
     false,
     With(kBK, {"dravo-16", "ustrel-mavo-17", "varneth-18", "family-19", "family-20", "family-21", "family-22",
                "family-23", "family-24"}),
     {{"family-23", 4}, {"family-24", 4}, {"trap-150-1", 1}}},
    {"abdisc",
     26,
     true,
     With(kBK, {"dravo-16", "ustrel-mavo-17", "varneth-18", "stock-hv3310"}),
     {{"stock-hv3310", 4}, {"pc-hv3310-a", 3}, {"pc-fax-board", 2}, {"family-24", 1}}},
    {"faxdisc",
     95,
     false,
     With(kBK, {"dravo-16", "varneth-18", "family-19", "family-20"}),
     {{"family-23", 1}, {"family-20", 4}}},
    {"prndisc", 0, false, kBK, {{"varneth-18", 1}, {"pc-hv3310-b", 2}}},
    {"prndisc6", 85, false, {"family-20"}, {{"family-20", 4}, {"kestrin-15", 1}}},
};

class Lab : public DiscoveryRoot {
 protected:
  void SetUp() override {
    DiscoveryRoot::SetUp();
    lab_ = std::make_unique<mfpdevice::Lab>();
    for (const Device& d : kDevices) {
      const auto profile =
          mfpdevice::Profile::Load(std::filesystem::path(DISC_PROFILES) / (d.profile + std::string(".profile")));
      if (d.twice) {
        mfpdevice::FaultOptions f;
        f.listen = {"0.0.0.0:161", "[::]:161"};
        f.mode = "twice";
        f.placement = lab_->NextDevice();
        f.dir = Host(std::string("peers/") + d.profile);
        faults_.push_back(std::make_unique<mfpdevice::FaultResponder>(profile, f));
        agents_.push_back(nullptr);
      } else {
        mfpdevice::AgentOptions o;
        o.listen = {"udp:161", "udp6:161"};
        o.placement = lab_->NextDevice();
        o.dir = Host(std::string("peers/") + d.profile);
        o.stock = d.stock;
        agents_.push_back(std::make_unique<mfpdevice::Agent>(profile, o));
      }
    }
  }
  void TearDown() override {
    agents_.clear();
    faults_.clear();
    lab_.reset();
    DiscoveryRoot::TearDown();
  }
  static int Number(const Device& d) { return static_cast<int>(&d - kDevices.data()) + 1; }
  std::size_t Served(const Device& d) const {
    const auto& a = agents_[static_cast<std::size_t>(Number(d) - 1)];
    return a ? a->Requests().size() : 0;
  }

  std::unique_ptr<mfpdevice::Lab> lab_;
  std::vector<std::unique_ptr<mfpdevice::Agent>> agents_;
  std::vector<std::unique_ptr<mfpdevice::FaultResponder>> faults_;
};

struct Row {
  std::string name, address, location, model;
  int icon = -1;
};

std::vector<Row> ReadRows(ui::DialogDriver& d) {
  std::vector<Row> rows;
  HWND list = d.Control(kDeviceList);
  const auto cells = d.Rows(kDeviceList);
  for (std::size_t i = 0; i < cells.size(); ++i) {
    Row r;
    r.name = plat::ToAnsi(cells[i].at(0));
    r.address = plat::ToAnsi(cells[i].at(1));
    r.location = plat::ToAnsi(cells[i].at(2));
    r.model = plat::ToAnsi(cells[i].at(3));
    LVITEMW item = {};
    item.mask = LVIF_IMAGE;
    item.iItem = static_cast<int>(i);
    SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    r.icon = item.iImage;
    rows.push_back(r);
  }
  return rows;
}

TEST_F(Lab, EveryBuildListsWhatItsCodeAdmits) {
  const std::string stock_model =
      mfpdevice::SnmpGetNextValue(mfpdevice::Lab::DeviceIPv4(Number(*std::find_if(
                                      kDevices.begin(), kDevices.end(), [](auto& d) { return d.stock; }))),
                                  "1.3.6.1.2.1.25.3.2.1.3", Host("tools"), 1)
          .out;
  ASSERT_FALSE(stock_model.empty());
  for (const Search& s : kSearches) {
    SCOPED_TRACE(s.library);
    std::vector<std::size_t> before;
    for (const Device& d : kDevices) before.push_back(Served(d));
    ui::Session session([](const std::string& why) { ADD_FAILURE() << why; });
    std::vector<Row> rows;
    session.ExpectDialog(kDiscoveryDialog, [&](ui::DialogDriver& d) {
      if (s.tick_hv3310) d.Click(kAdvanced);
      d.Click(kStart);
      d.Click(kStart);
      rows = ReadRows(d);
      d.Cancel();
    });
    if (s.tick_hv3310) {
      session.ExpectDialog(kSettingsDialog, [&](ui::DialogDriver& st) {
        st.Click(kFold);
        const auto items = st.Items(kFamilies);
        const auto at = std::find(items.begin(), items.end(), u"HV3310");
        ASSERT_NE(at, items.end());
        st.Choose(kFamilies, static_cast<int>(at - items.begin()));
        st.PressKey(kFamilies, VK_SPACE);
        st.Ok();
      });
    }
    ASSERT_EQ(Discover(s.library, s.code), 1);

    // Each listed device answers over IPv4 and IPv6: two rows, the IPv6 one compressed.
    std::map<std::string, std::vector<Row>> by_name;
    for (const Row& r : rows) by_name[r.name].push_back(r);
    std::set<std::string> listed;
    for (const Device& d : kDevices) {
      SCOPED_TRACE(d.profile);
      const bool family = d.kind == Kind::Family;
      std::string name = family ? d.base : std::string(d.stock ? "" : "PC ") + d.base;
      std::string location = "Floor " + std::string(d.base), model = "Model " + std::string(d.base);
      if (std::string(d.profile) == "long-texts") {
        name = std::string(259, 'N');
        location = std::string(259, 'L');
        model = std::string(259, 'M');
      }
      if (std::string(d.profile) == "no-hr-table") model = "Printer name after the table";
      if (d.stock) {
        location = "Server room 2";
        model = stock_model;
      }
      const auto it = by_name.find(name);
      if (it == by_name.end()) continue;
      listed.insert(d.profile);
      ASSERT_EQ(it->second.size(), 2u);
      EXPECT_EQ(it->second[0].address, mfpdevice::Lab::DeviceIPv4(Number(d)));
      EXPECT_EQ(it->second[1].address.substr(0, 6), "fe80::");
      EXPECT_EQ(it->second[1].address.find("0000"), std::string::npos);
      for (const Row& r : it->second) {
        EXPECT_EQ(r.location, location);
        EXPECT_EQ(r.model, model);
        EXPECT_EQ(r.icon, family ? 3 : 2);
      }
    }
    EXPECT_EQ(listed, s.listed);
    EXPECT_EQ(rows.size(), 2 * s.listed.size());
    for (const auto& [profile, cost] : s.cost) {
      SCOPED_TRACE(profile);
      const auto d = std::find_if(kDevices.begin(), kDevices.end(), [&profile = profile](auto& x) { return x.profile == profile; });
      ASSERT_NE(d, kDevices.end());
      // The two broadcasts (which the stock agent answers itself), then two identifications:
      // one per protocol.
      const std::size_t broadcasts = d->stock ? 0 : 2;
      EXPECT_EQ(Served(*d) - before[static_cast<std::size_t>(d - kDevices.begin())], broadcasts + 2u * cost);
    }
  }
}

}  // namespace
}  // namespace disctest
