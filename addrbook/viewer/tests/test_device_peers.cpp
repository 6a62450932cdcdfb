// The device book as the window shows it: probed and fetched over SNMP from the simulated
// device in the test's own network through the shipped manager and engine, then listed from
// the files the fetch left; no device chosen gives its warning and fetches nothing.
#include <mfpdevice/addressbook.h>
#include <mfpdevice/agent.h>
#include <mfpdevice/netlab.h>

#include <memory>

#include "probe.h"
#include "viewer_fixture.h"

using namespace viewertest;

namespace {

constexpr const char* kDevice = "127.0.0.7";

void SetClientText(const char* name, const char* value) {
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS,
            RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Korvath-vrel\\Korvath-vrel Client\\Address Book Viewer", 0,
                            nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
  RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                 static_cast<DWORD>(std::strlen(value) + 1));
  RegCloseKey(key);
}

class DeviceBook : public ViewerTest {
 protected:
  void SetUp() override {
    mfpdevice::EnterPrivateNetwork();
    ViewerTest::SetUp();
    for (const char* lib : {"abmanager", "absnmp"}) mfptest::InstallLibrary(lib, u"C:\\Windows\\System32");
  }
  void StartDevice(int contacts) {
    mfpdevice::Profile p;
    p.Set(abviewer::oids::kSysObjectId, "oid", mfpdevice::addressbook::kFamilyObjectId);
    p.Set(abviewer::oids::kSysName, "string", "mfp-7");
    p.Set(abviewer::oids::kPrinterName, "string", "Office printer");
    p.Set(abviewer::oids::kDeviceDescr, "string", "Office device");
    mfpdevice::addressbook::AddGeneratedBook(p, contacts, 0, 0, true);
    mfpdevice::AgentOptions o;
    o.listen = {std::string("udp:") + kDevice + ":161"};
    o.dir = Host("peers/agent");
    agent_ = std::make_unique<mfpdevice::Agent>(p, o);
  }
  std::unique_ptr<mfpdevice::Agent> agent_;
};

TEST_F(DeviceBook, FetchedOverSnmpThenListedWithoutAsking) {
  StartDevice(3);
  SetClientText("Name0", "mfp-7");
  SetClientText("Address0", kDevice);
  std::size_t rows = 0, again = 0;
  bool enabled_after = false;
  std::size_t requests_after_fetch = 0;
  ExpectWindow([&](ui::DialogDriver& d) {
    ASSERT_TRUE(SelectNode(d.Control(3000), 1003));
    rows = d.Rows(3001).size();
    enabled_after = IsWindowEnabled(d.hwnd()) != FALSE;
    ui::SavePicture(d.hwnd(), mfptest::PictureDir("abviewer") / "main_window_device_book.png");
    requests_after_fetch = agent_->Requests().size();
    ASSERT_TRUE(SelectNode(d.Control(3000), 1001));
    ASSERT_TRUE(SelectNode(d.Control(3000), 1003));
    again = d.Rows(3001).size();
  });
  EXPECT_EQ(1, plain_("", 0, ""));
  EXPECT_EQ(3u, rows);
  EXPECT_EQ(3u, again);
  EXPECT_TRUE(enabled_after);
  EXPECT_EQ(requests_after_fetch, agent_->Requests().size()) << "the second listing reads the files only";
  EXPECT_TRUE(std::filesystem::exists(Host("drive_c/Users/tester/abviewer/PublicConDB")));
}

TEST_F(DeviceBook, NoDeviceChosenWarnsAndFetchesNothing) {
  bool enabled_after = false;
  ExpectWindow([&](ui::DialogDriver& d) {
    session_.ExpectMessageBox(u"No device is selected", IDOK);
    ASSERT_TRUE(SelectNode(d.Control(3000), 1003));
    enabled_after = IsWindowEnabled(d.hwnd()) != FALSE;
    EXPECT_TRUE(d.Rows(3001).empty());
  });
  EXPECT_EQ(1, plain_("", 0, ""));
  EXPECT_TRUE(enabled_after);
  EXPECT_FALSE(std::filesystem::exists(Host("drive_c/Users/tester/abviewer/PublicConDB")));
}

}  // namespace
