// The refresh of the device book and the device book's folders against simulated devices in
// the test's own network: a device that moved is found again by its name through the hosts
// file, one that did not is chosen again through Device Setting, the book is deleted and
// fetched anew, and a refresh that fails leaves the next selection checking the device again.
#include <mfpdevice/addressbook.h>
#include <mfpdevice/agent.h>
#include <mfpdevice/netlab.h>

#include <algorithm>
#include <memory>

#include "address.h"
#include "plat/testing/faults.h"
#include "probe.h"
#include "viewer_fixture.h"

using namespace viewertest;

namespace {

constexpr UINT kRefresh = 32775;
constexpr const char* kOld = "127.0.0.7";
constexpr const char* kNew = "127.0.0.8";

void SetClientText(const char* name, const std::string& value) { SetUserText(kDevices, name, value); }

class RefreshPeers : public ViewerTest {
 protected:
  void SetUp() override {
    mfpdevice::EnterPrivateNetwork();
    ViewerTest::SetUp();
    mfptest::InstallLibrary("abmanager", u"C:\\Windows\\System32");
    mfptest::InstallLibrary("absnmp", u"C:\\Windows\\System32");
    // Device Setting's discovery leaves the choice as it was and records its caller.
    mfptest::InstallLibrary("abdisc_stub", u"C:\\Windows\\System32", u"abdisc.dll");
    std::filesystem::create_directories(Host("drive_c/Windows/System32/drivers/etc"));
    SetClientText("Name0", "mfp-7");
    SetClientText("Address0", kOld);
    SetClientText("Last Selected IP", kOld);
  }
  void Hosts(const std::string& lines) {
    std::ofstream(Host("drive_c/Windows/System32/drivers/etc/hosts")) << "# test network\n" << lines;
  }
  // A device that answers every probe request, with a generated book; or one that no longer
  // identifies itself (its identity objects gone).
  mfpdevice::Agent& StartDevice(const char* address, int contacts, int groups = 0, bool identifies = true) {
    mfpdevice::Profile p;
    p.Set(abviewer::oids::kSysObjectId, "oid", mfpdevice::addressbook::kFamilyObjectId);
    if (identifies) {
      p.Set(abviewer::oids::kSysName, "string", "mfp-7");
      p.Set(abviewer::oids::kPrinterName, "string", "Office printer");
      p.Set(abviewer::oids::kDeviceDescr, "string", "Office device");
      mfpdevice::addressbook::AddGeneratedBook(p, contacts, groups, groups ? 1 : 0, true);
    }
    mfpdevice::AgentOptions o;
    o.listen = {std::string("udp:") + address + ":161"};
    o.dir = Host(std::string("peers/agent-") + address);
    agents_.push_back(std::make_unique<mfpdevice::Agent>(p, o));
    return *agents_.back();
  }
  std::filesystem::path Book(const char* name) { return Host(std::string("drive_c/Users/tester/abviewer/") + name); }
  std::vector<std::unique_ptr<mfpdevice::Agent>> agents_;
};

TEST_F(RefreshPeers, HostAddressResolution) {
  Hosts("127.0.0.8 mfp-7 mfp-alias\n");
  const struct {
    const char* host;
    int result;
    std::string address;
  } cases[] = {
      {"mfp-7", 1, kNew},  {"MFP-ALIAS", 1, kNew}, {"10.1.2.3", 1, "10.1.2.3"},
      {"no-such-host", 0, ""}, {"10.1.2", 0, ""},
  };
  for (const auto& c : cases) {
    char out[16] = "unchanged";
    EXPECT_EQ(c.result, abviewer::ResolveHostAddress(c.host, out, sizeof out)) << c.host;
    if (c.result) EXPECT_EQ(c.address, out) << c.host;
    else EXPECT_STREQ("unchanged", out) << c.host;
  }
  // The raw socket refused: no result even for a known name.
  plat::CallFaultScope faults;
  plat::FailNthCall(plat::FaultCall::SocketCreate, 1);
  char out[16] = {};
  EXPECT_EQ(0, abviewer::ResolveHostAddress("mfp-7", out, sizeof out));
  EXPECT_TRUE(plat::CallFaultHit());
}

// The stored address no longer answers, the name now resolves to an address that does: the
// new address is stored and the book is fetched from there.
TEST_F(RefreshPeers, AMovedDeviceIsFoundByItsNameAndFetchedFromItsNewAddress) {
  Hosts("127.0.0.8 mfp-7\n");
  StartDevice(kOld, 0, 0, /*identifies=*/false);
  mfpdevice::Agent& moved = StartDevice(kNew, 3);
  ASSERT_TRUE(AddContacts("PublicConDB", {Contact("Old", "Entry", "999", "")}));
  std::size_t before = 0, after = 0;
  bool unlocked = false;
  ExpectWindow([&](ui::DialogDriver& d) {
    ASSERT_TRUE(SelectNode(d.Control(3000), 1003));
    before = d.Rows(3001).size();
    Command(d, kRefresh);
    after = d.Rows(3001).size();
    unlocked = Unlocked(d.hwnd());
  });
  EXPECT_EQ(1, plain_("", 0, ""));
  EXPECT_EQ(1u, before);
  EXPECT_EQ(3u, after);
  EXPECT_TRUE(unlocked);
  EXPECT_EQ(std::string(kNew) + '\0', UserText(kDevices, "Address0").value_or(""));
  EXPECT_FALSE(moved.Requests().empty());
  EXPECT_FALSE(UserDword(kDevices, "Caller")) << "no Device Setting";
  EXPECT_TRUE(session_.MessageBoxes().empty());
}

// The name resolves to the stored address, which does not answer: Device Setting runs, the
// address and the book stay.
TEST_F(RefreshPeers, ADeviceThatDidNotMoveIsChosenAgainAndNothingIsDeleted) {
  Hosts("127.0.0.7 mfp-7\n");
  StartDevice(kOld, 0, 0, /*identifies=*/false);
  ASSERT_TRUE(AddContacts("PublicConDB", {Contact("Old", "Entry", "999", "")}));
  std::size_t after = 0;
  bool unlocked = false, visible = false;
  ExpectWindow([&](ui::DialogDriver& d) {
    ASSERT_TRUE(SelectNode(d.Control(3000), 1003));
    Command(d, kRefresh);
    after = d.Rows(3001).size();
    unlocked = Unlocked(d.hwnd());
    visible = IsWindowVisible(d.hwnd()) != FALSE;
  });
  EXPECT_EQ(1, plain_("", 0, ""));
  EXPECT_EQ(92u, UserDword(kDevices, "Caller").value_or(0)) << "the manager ran the discovery";
  EXPECT_EQ(1u, after);
  EXPECT_TRUE(std::filesystem::exists(Book("PublicConDB")));
  EXPECT_EQ(std::string(kOld) + '\0', UserText(kDevices, "Address0").value_or(""));
  EXPECT_TRUE(unlocked);
  EXPECT_TRUE(visible);
}

// A device that answers at its address: the book on disk is deleted and fetched again, from a
// group node of the device book too.
TEST_F(RefreshPeers, TheDeviceBookIsDeletedAndFetchedAgain) {
  StartDevice(kOld, 3, 2);
  ASSERT_TRUE(AddContacts("PublicConDB", {Contact("Old", "Entry", "999", "")}));
  std::vector<std::vector<std::u16string>> rows;
  int group_nodes = 0;
  bool unlocked = false;
  ExpectWindow([&](ui::DialogDriver& d) {
    ASSERT_TRUE(SelectNode(d.Control(3000), 1003));
    ASSERT_EQ(1u, d.Rows(3001).size());
    Command(d, kRefresh);
    rows = d.Rows(3001);
    group_nodes = static_cast<int>(ChildLabels(d.Control(3000), 1009).size());
    unlocked = Unlocked(d.hwnd());
  });
  EXPECT_EQ(1, plain_("", 0, ""));
  ASSERT_EQ(3u, rows.size());
  for (const auto& r : rows) EXPECT_NE(u"Old Entry", r.at(0));
  EXPECT_EQ(2, group_nodes);
  EXPECT_TRUE(unlocked);
  EXPECT_TRUE(session_.MessageBoxes().empty());
}

// A refresh whose book cannot be deleted ends with its message and leaves no refresh behind:
// the next selection checks the device again (which now refuses: Device Setting) instead of
// fetching at once.
TEST_F(RefreshPeers, AFailedRefreshLeavesTheChecksToTheNextSelection) {
  StartDevice(kOld, 3);
  ASSERT_TRUE(AddContacts("PublicConDB", {Contact("Old", "Entry", "999", "")}));
  std::filesystem::create_directories(Book("PublicGrpDB") / "in-use");  // cannot be deleted as a file
  bool unlocked_after_error = false, unlocked_after_check = false;
  std::optional<DWORD> caller_after_error;
  ExpectWindow([&](ui::DialogDriver& d) {
    ASSERT_TRUE(SelectNode(d.Control(3000), 1003));
    session_.ExpectMessageBox(u"The address book file cannot be opened.", IDOK);
    Command(d, kRefresh);
    unlocked_after_error = Unlocked(d.hwnd());
    caller_after_error = UserDword(kDevices, "Caller");
    EXPECT_EQ(0u, session_.PendingExpectations());
    std::filesystem::remove_all(Book("PublicGrpDB"));
    agents_.clear();
    StartDevice(kOld, 0, 0, /*identifies=*/false);
    ASSERT_TRUE(SelectNode(d.Control(3000), 1001));
    ASSERT_TRUE(SelectNode(d.Control(3000), 1003));
    unlocked_after_check = Unlocked(d.hwnd());
  });
  EXPECT_EQ(1, plain_("", 0, ""));
  EXPECT_TRUE(unlocked_after_error);
  EXPECT_FALSE(caller_after_error);
  EXPECT_EQ(92u, UserDword(kDevices, "Caller").value_or(0)) << "the check ran and refused";
  EXPECT_TRUE(unlocked_after_check);
  EXPECT_FALSE(std::filesystem::exists(Book("PublicConDB"))) << "nothing fetched";
}

// The name resolves to another address, where the device does not answer either: Device
// Setting, and the stored address stays.
TEST_F(RefreshPeers, ANewAddressIsStoredOnlyWhenTheDeviceAnswersThere) {
  Hosts("127.0.0.8 mfp-7\n");
  StartDevice(kOld, 0, 0, /*identifies=*/false);
  StartDevice(kNew, 0, 0, /*identifies=*/false);
  ASSERT_TRUE(AddContacts("PublicConDB", {Contact("Old", "Entry", "999", "")}));
  std::size_t after = 0;
  ExpectWindow([&](ui::DialogDriver& d) {
    ASSERT_TRUE(SelectNode(d.Control(3000), 1003));
    Command(d, kRefresh);
    after = d.Rows(3001).size();
    EXPECT_TRUE(Unlocked(d.hwnd()));
  });
  EXPECT_EQ(1, plain_("", 0, ""));
  EXPECT_EQ(92u, UserDword(kDevices, "Caller").value_or(0));
  EXPECT_EQ(std::string(kOld) + '\0', UserText(kDevices, "Address0").value_or(""));
  EXPECT_EQ(1u, after);
  EXPECT_TRUE(std::filesystem::exists(Book("PublicConDB")));
}

// The groups folder and the one-touch folder fetch a book that is not on disk; outside a
// refresh it is listed as the book node lists it, and the group nodes are loaded.
TEST_F(RefreshPeers, TheDeviceBooksFoldersFetchAMissingBook) {
  StartDevice(kOld, 3, 2);
  for (LPARAM folder : {1009, 1018}) {
    std::filesystem::remove(Book("PublicConDB"));
    std::filesystem::remove(Book("PublicGrpDB"));
    std::size_t rows = 0;
    int group_nodes = 0;
    bool unlocked = false;
    ExpectWindow([&](ui::DialogDriver& d) {
      ASSERT_TRUE(SelectNode(d.Control(3000), folder));
      rows = d.Rows(3001).size();
      group_nodes = static_cast<int>(ChildLabels(d.Control(3000), 1009).size());
      unlocked = Unlocked(d.hwnd());
    });
    EXPECT_EQ(1, plain_("", 0, ""));
    EXPECT_EQ(3u, rows) << folder;
    EXPECT_EQ(2, group_nodes) << folder;
    EXPECT_TRUE(unlocked) << folder;
    EXPECT_TRUE(std::filesystem::exists(Book("PublicConDB"))) << folder;
  }
  EXPECT_TRUE(session_.MessageBoxes().empty());
}

// A device that does not identify itself when its book is first needed: Device Setting, no
// fetch, the window usable again, and the count text the fetch showed (the compact model's
// book holds 375).
TEST_F(RefreshPeers, ARefusedProbeOffersDeviceSettingInsteadOfFetching) {
  StartDevice(kOld, 0, 0, /*identifies=*/false);
  const struct {
    DWORD compact;
    std::u16string count;
  } cases[] = {{0, u"Contacts 0/1000"}, {1, u"Contacts 0/375"}};
  for (const auto& c : cases) {
    HKEY k = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Korvath-vrel\\Address Book Viewer Utility", 0,
                                             nullptr, 0, KEY_SET_VALUE, nullptr, &k, nullptr));
    RegSetValueExA(k, "KelvaDorn", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&c.compact), sizeof c.compact);
    RegCloseKey(k);
    bool unlocked = false;
    std::u16string count;
    ExpectWindow([&](ui::DialogDriver& d) {
      ASSERT_TRUE(SelectNode(d.Control(3000), 1003));
      unlocked = Unlocked(d.hwnd());
      char16_t text[256] = {};
      SendMessageW(GetDlgItem(d.hwnd(), 2121), SB_GETTEXTW, 1, reinterpret_cast<LPARAM>(text));
      count = text;
      EXPECT_TRUE(d.Rows(3001).empty());
    });
    EXPECT_EQ(1, plain_("", 0, ""));
    EXPECT_EQ(92u, UserDword(kDevices, "Caller").value_or(0));
    EXPECT_TRUE(unlocked);
    EXPECT_EQ(c.count, count);
    EXPECT_FALSE(std::filesystem::exists(Book("PublicConDB")));
  }
}

}  // namespace
