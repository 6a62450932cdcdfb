// The fax job header with the real device-query library: GuiStartJob asks the simulated
// device (its SNMP agent on a loopback address of the test's own network namespace) whether
// accounts or department codes are enforced, and the header follows its answers.
#include <mfpdevice/agent.h>
#include <mfpdevice/netlab.h>

#include "destinations.h"
#include "fax_fixture.h"
#include "faxdriver.h"
#include "plat/testing/automation.h"
#include "win/winreg.h"

namespace {

using StartJobFn = int (*)(DEVMODEW*, char*, int*, BYTE*);
using ConvertFn = BOOL (*)(LPWSTR, PDEVMODEW, PDEVMODEW, LONG*, DWORD);

class FaxJobPeers : public faxtest::FaxTest {
 protected:
  void SetUp() override {
    mfpdevice::EnterPrivateNetwork();  // before any thread exists
    FaxTest::SetUp();
    ::unsetenv("MFPQUERY_STUB");
  }
  void TearDown() override {
    device_.reset();
    FaxTest::TearDown();
  }
  // The printer `name` on the device of `profile` at 127.0.0.15, with the real "mfpquery.dll".
  void Start(const std::string& profile, const std::u16string& name) {
    device_.reset();
    mfpdevice::AgentOptions o;
    o.listen = {"udp:127.0.0.15:161"};
    o.dir = Host("peers/" + profile);
    device_ = std::make_unique<mfpdevice::Agent>(
        mfpdevice::Profile::Load(std::filesystem::path(MFPQ_PROFILES) / (profile + ".txt")), o);
    faxtest::FaxPieces p;
    p.port = u"IP_127.0.0.15";
    p.name = name;
    mfptest::PrinterBuilder b = faxtest::FaxPrinter(p);
    b.DependentFile(u"mfpquery.dll", faxtest::Built("mfpquery"));
    b.DependentFile(u"ipquery.dll", faxtest::Built("ipquery"));
    Install(b);
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExW(HKEY_LOCAL_MACHINE,
                              u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports\\"
                              u"IP_127.0.0.15",
                              0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
    const std::u16string ip = u"127.0.0.15";
    RegSetValueExW(key, u"IPAddress", 0, REG_SZ, reinterpret_cast<const BYTE*>(ip.c_str()),
                   static_cast<DWORD>((ip.size() + 1) * sizeof(char16_t)));
    RegCloseKey(key);
    devmode_.assign(fax::kDevmodeSize, 0);
    LONG size = static_cast<LONG>(fax::kDevmodeSize);
    ASSERT_TRUE(Fn<ConvertFn>("DrvConvertDevMode")(name_.data(), nullptr, reinterpret_cast<DEVMODEW*>(devmode_.data()),
                                                   &size, 0));
    fax::RecipientNode list;
    fax::AppendRecipient(list, fax::MakeFaxEntry(u"", u"0301234"), nullptr);
    ASSERT_TRUE(fax::WriteSenderInfoAppl(list, printer_));
  }
  int StartJob(std::string* header) {
    std::vector<char> buffer(8192, 0);
    int size = 8192;
    BYTE record[150] = {};
    const WCHAR* name = name_.c_str();
    std::memcpy(record + 2, &name, sizeof name);
    const int rc =
        Fn<StartJobFn>("GuiStartJob")(reinterpret_cast<DEVMODEW*>(devmode_.data()), buffer.data(), &size, record);
    header->assign(buffer.data());
    return rc;
  }
  std::unique_ptr<mfpdevice::Agent> device_;
  std::vector<BYTE> devmode_;
};

// A device that enforces accounts takes the code as it stands; one that enforces neither leaves
// the code to the local check (five digits or none), which refuses "1234" with message 1506.
TEST_F(FaxJobPeers, TheHeaderFollowsWhatTheDeviceEnforces) {
  const struct {
    const char* what;
    std::string profile;
    std::u16string code;
    int result;
    bool message;
  } cases[] = {
      {"accounts enforced", "dev-g2", u"12", 1, false},
      {"neither: five digits pass", "dev-g1", u"12345", 1, false},
      {"neither: four digits are refused", "dev-g1", u"1234", -1, true},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Start(c.profile, u"Fax" + std::u16string(1, static_cast<char16_t>(u'1' + n++)));
    fax::FaxSettingsBlock::Of(devmode_.data()).AccessCode().Set(c.code);
    plat::automation::Session ui([](const std::string& why) { ADD_FAILURE() << why; });
    if (c.message) ui.ExpectMessageBox(u"five digits", IDOK);
    std::string header;
    EXPECT_EQ(c.result, StartJob(&header));
    if (c.result == 1) {
      EXPECT_NE(std::string::npos, header.find("ACCESSCODE=" + std::string(c.code.begin(), c.code.end()) + "\r\n"))
          << header;
      EXPECT_NE(std::string::npos, header.find("FAX PHONE=M0301234;;;OFF\r\n")) << header;
    }
    EXPECT_FALSE(device_->Requests().empty()) << "the device was asked";
  }
}

}  // namespace
