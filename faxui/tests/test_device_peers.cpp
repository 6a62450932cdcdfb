// The fax pages' device check with the real device-query library: the simulated device's
// SNMP agent on a loopback address of the test's own network namespace, one device profile
// for each answer of the check, and the direct-dial dialog offering what the device accepts.
#include <mfpdevice/agent.h>
#include <mfpdevice/netlab.h>

#include "sheet_fixture.h"
#include "win/winreg.h"

namespace {

namespace ui = plat::automation;

constexpr const char* kOptions = "1.3.6.1.4.1.7261.2.3.50.1.2.4.1.";

class FaxDevicePeers : public faxtest::FaxSheetTest {
 protected:
  void SetUp() override {
    mfpdevice::EnterPrivateNetwork();  // before any thread exists
    FaxSheetTest::SetUp();
  }
  void TearDown() override {
    device_.reset();
    FaxSheetTest::TearDown();
  }
  // The fax printer on the device at 127.0.0.15 that answers from `profile`, with the real
  // "mfpquery.dll" among its driver files.
  void Start(const mfpdevice::Profile& profile) {
    device_.reset();
    mfpdevice::AgentOptions o;
    o.listen = {"udp:127.0.0.15:161"};
    o.dir = Host("peers/fax-device");
    device_ = std::make_unique<mfpdevice::Agent>(profile, o);
    faxtest::FaxPieces p;
    p.port = u"IP_127.0.0.15";
    mfptest::PrinterBuilder b = faxtest::FaxPrinter(p);
    b.DependentFile(u"mfpquery.dll", faxtest::Built("mfpquery"));
    b.DependentFile(u"dtpicker.dll", faxtest::Built("dtpicker"));
    Reinstall(b);
    HKEY key = nullptr;
    const std::u16string path =
        u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports\\IP_127.0.0.15";
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
    const std::u16string ip = u"127.0.0.15";
    RegSetValueExW(key, u"IPAddress", 0, REG_SZ, reinterpret_cast<const BYTE*>(ip.c_str()),
                   static_cast<DWORD>((ip.size() + 1) * sizeof(char16_t)));
    RegCloseKey(key);
  }
  std::unique_ptr<mfpdevice::Agent> device_;
};

// The device's family and options decide the answer (the query library's own rules): both
// kinds, e-mail only, fax only, none; the dialog offers what is allowed, and with nothing
// allowed message 1614 stands in its place.
TEST_F(FaxDevicePeers, TheDirectDialDialogOffersWhatTheDeviceAccepts) {
  const auto profile = [](const char* name) {
    return mfpdevice::Profile::Load(std::filesystem::path(MFPQ_PROFILES) / (std::string(name) + ".txt"));
  };
  const struct {
    const char* name;
    mfpdevice::Profile profile;
    bool opens, fax_on, mail_on;
  } cases[] = {
      {"ftmt: family 15, gate open, option 34 on", profile("dev-g2"), true, true, true},
      {"ffmt: family 14, option 11 not 3", profile("dev-g1"), true, false, true},
      {"ftmf: family 15, option 34 off", profile("dev-g2").Set(std::string(kOptions) + "34.1.1", "integer", "0"), true,
       true, false},
      {"ffmf: family 15, options 30 and 33 closed",
       profile("dev-g2")
           .Set(std::string(kOptions) + "30.1.1", "integer", "1")
           .Set(std::string(kOptions) + "33.1.1", "integer", "0"),
       false, false, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    Start(k.profile);
    if (k.opens) {
      session_->ExpectDialog(17075, [&](ui::DialogDriver& dd) {
        EXPECT_EQ(k.fax_on, dd.Enabled(fax::ids::kFaxRadio));
        EXPECT_EQ(k.mail_on, dd.Enabled(fax::ids::kMailRadio));
        EXPECT_EQ(k.fax_on, dd.Enabled(fax::ids::kFaxEdit));
        dd.Cancel();
      });
    } else {
      session_->ExpectMessageBox(u"neither fax numbers nor e-mail", IDOK);
    }
    RunDocument([](ui::SheetDriver& d, fax::FaxSheetContext* c) {
      d.Page().Click(fax::ids::kAdd);
      EXPECT_EQ(0, c->device_check_due);
      d.Cancel();
    });
    EXPECT_GT(device_->CountRequests("get", "1.3.6.1.2.1.1.2.0"), 0) << "the device was asked its family";
  }
}

}  // namespace
