// The device book as the window shows it: probed and fetched over SNMP from the simulated
// device in the test's own network through the shipped manager and engine, then listed from
// the files the fetch left; a book the device marks for FTP fetched from a real vsftpd; no
// device chosen gives its warning and fetches nothing.
#include <mfpdevice/addressbook.h>
#include <mfpdevice/agent.h>
#include <mfpdevice/netlab.h>
#include <mfpftp/server.h>
#include <mfptest/backup_documents.h>

#include <algorithm>
#include <memory>

#include "probe.h"
#include "viewer_fixture.h"

using namespace viewertest;

namespace {

constexpr const char* kDevice = "127.0.0.7";

void SetClientText(const char* name, const std::string& value) { SetUserText(kDevices, name, value); }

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

// A device that marks its book for FTP and reports 400 contacts (FTPContact's default): the
// window's fetch goes through the manager's FTP road to the device's vsftpd, the backup is
// converted into the device's books and listed; SNMP only asks the probe's and the backup's
// objects.
TEST_F(DeviceBook, ABookMarkedForFtpIsFetchedFromTheDevicesServer) {
  mfpftp::ServerOptions so;
  so.dir = Host("peers/ftp");
  so.address = kDevice;
  so.files = {{"UTW/ADRCSV/BACKUP_ADDR.tbf",
               backuptest::Document({backuptest::Contact(11, "Berg", "Anna", "111"),
                                     backuptest::Contact(12, "Lind", "Bo", "222")},
                                    {backuptest::Group(7, "Team", "tm", 70)},
                                    {backuptest::Member(70, 11, 1), backuptest::Member(70, 12, 1)})}};
  mfpftp::Server server(so);
  mfpdevice::Profile p;
  p.Set(abviewer::oids::kSysObjectId, "oid", mfpdevice::addressbook::kFamilyObjectId);
  p.Set(abviewer::oids::kSysName, "string", "mfp-7");
  p.Set(abviewer::oids::kPrinterName, "string", "Office printer");
  p.Set(abviewer::oids::kDeviceDescr, "string", "Office device");
  p.Set(abviewer::oids::kFtpBook, "integer", "1");
  p.Set(abviewer::oids::kContactCount, "integer", "400");
  p.Set(abviewer::oids::kGroupCount, "integer", "1");
  p.Set("1.3.6.1.4.1.7261.2.3.50.1.3.22.1.1.39.1.1", "integer", "0");  // a backup is there
  p.Set("1.3.6.1.4.1.7261.2.3.50.1.6.1.4.15.1.1.2.1.1", "string", server.user());
  p.Set("1.3.6.1.4.1.7261.2.3.50.1.6.1.4.15.1.1.3.1.1", "string", server.password());
  mfpdevice::AgentOptions o;
  o.listen = {std::string("udp:") + kDevice + ":161"};
  o.dir = Host("peers/agent");
  agent_ = std::make_unique<mfpdevice::Agent>(p, o);
  SetClientText("Name0", "mfp-7");
  SetClientText("Address0", kDevice);
  std::vector<std::vector<std::u16string>> rows;
  std::vector<std::vector<std::u16string>> groups;
  bool enabled_after = false;
  ExpectWindow([&](ui::DialogDriver& d) {
    ASSERT_TRUE(SelectNode(d.Control(3000), 1003));
    rows = d.Rows(3001);
    enabled_after = IsWindowEnabled(d.hwnd()) != FALSE;
    ASSERT_TRUE(SelectNode(d.Control(3000), 1009));  // the device book's groups folder
    groups = d.Rows(3001);
  });
  EXPECT_EQ(1, plain_("", 0, ""));
  ASSERT_EQ(2u, rows.size()) << server.Log();
  std::vector<std::u16string> names;
  for (const auto& r : rows) names.push_back(r.at(0));
  std::sort(names.begin(), names.end());
  EXPECT_EQ((std::vector<std::u16string>{u"Anna Berg", u"Bo Lind"}), names);
  ASSERT_EQ(1u, groups.size());
  EXPECT_EQ(u"Team", groups[0].at(0));
  EXPECT_TRUE(enabled_after);
  const std::string log = server.Log();
  EXPECT_NE(std::string::npos, log.find("RETR BACKUP_ADDR.tbf")) << log;
  for (const char* gone : {"BACKUP_ADDR.tbf", "FTPABV.dat", "FTPGRPABV.dat"})
    EXPECT_FALSE(std::filesystem::exists(Host(std::string("drive_c/Users/tester/") + gone))) << gone;
  EXPECT_TRUE(session_.MessageBoxes().empty());
}

}  // namespace
