// The eight methods called in this process on an object made over the program's type library
// (so an untouched answer keeps the caller's VARIANT), against the real snmpd serving device
// profiles on loopback addresses of the test's own network namespace.
#include <snmpbase/status.h>
#include <snmpbase/testing.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "mfpdevice/netlab.h"
#include "mfpquerysvr/resolver.h"
#include "mfptest/libraries.h"
#include "plat/codepage.h"
#include "plat/testing/automation.h"
#include "peer_fixture.h"
#include "server_fixture.h"
#include "win/oleauto.h"
#include "win/winreg.h"

namespace {

using svrtest::Text;
constexpr const char* kP = "1.3.6.1.4.1.7261.2.3.50";
constexpr LONG kLocal = 0x40, kNetwork = 0x10;

std::string Option(const char* n) { return std::string(kP) + ".1.2.4.1." + n + ".1.1"; }

class Methods : public querytest::PeerRoot {
 protected:
  void SetUp() override {
    PeerRoot::SetUp();
    svrtest::InstallServer(*this, root());
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    info_ = svrtest::SnmpCallsTypeInfo();
    ASSERT_NE(info_, nullptr);
    ASSERT_EQ(mfpsvr::CreateSnmpCalls(info_, mfpsvr::IID_ISnmpCalls, reinterpret_cast<void**>(&calls_)), S_OK);
  }
  void TearDown() override {
    snmpbase_testing::SetIpxSessionStatus(std::nullopt);
    if (calls_) calls_->Release();
    if (info_) info_->Release();
    CoUninitialize();
    PeerRoot::TearDown();
  }
  // A device of family `family` with the option objects given, on `ip`, its printer's port
  // "IP_<ip>".
  mfpdevice::Agent& Family(const std::string& family, const std::string& ip,
                           const std::vector<std::pair<const char*, const char*>>& options) {
    mfpdevice::Profile p;
    p.Set("1.3.6.1.2.1.1.2.0", "oid", "1.3.6.1.4.1.7261.2.3." + family + ".1");
    for (const auto& [n, v] : options) p.Set(Option(n), "integer", v);
    return Device(p, "f" + ip, ip, std::u16string(ip.begin(), ip.end()));
  }
  std::string Code(const std::string& port, LONG attributes = kLocal) {
    VARIANT v;
    VariantInit(&v);
    EXPECT_EQ(calls_->PrintScanFaxBoardCheck(Text("x"), 0, Text(port), Text(""), attributes, &v), S_OK);
    std::string code = v.vt == VT_BSTR
                           ? std::string(reinterpret_cast<const char*>(v.bstrVal), SysStringByteLen(v.bstrVal))
                           : "vt " + std::to_string(v.vt);
    VariantClear(&v);
    return code;
  }

 public:
  // A long answer and its HRESULT; the VARIANT starts as VT_I4 77 so untouched shows.
  struct Long {
    HRESULT hr;
    VARTYPE vt;
    LONG value;
    bool operator==(const Long&) const = default;
  };

 protected:
  template <typename Call>
  static Long Ask(Call call) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = 77;
    const HRESULT hr = call(&v);
    return {hr, v.vt, v.lVal};
  }
  Long Validate(const std::string& code, const std::string& port, LONG attributes = kLocal) {
    return Ask(
        [&](VARIANT* v) { return calls_->DeptCodeValidation(Text(code), 0, Text(port), Text(""), attributes, v); });
  }
  ITypeInfo* info_ = nullptr;
  mfpsvr::ISnmpCalls* calls_ = nullptr;
};

std::ostream& operator<<(std::ostream& o, const Methods::Long& l) {
  return o << "{hr " << std::hex << l.hr << std::dec << ", vt " << l.vt << ", " << l.value << "}";
}

TEST_F(Methods, FaxAndMailCodesOfTheFamilies) {
  Family("15", "127.0.0.21", {{"30", "0"}, {"33", "0"}});                            // gate closed: both off
  Family("15", "127.0.0.22", {{"30", "3"}, {"12", "3"}, {"11", "1"}});               // gate open, no fax
  Family("17", "127.0.0.23", {{"30", "0"}, {"33", "0"}, {"12", "0"}, {"34", "1"}});  // mail from .34
  Family("17", "127.0.0.24", {{"30", "0"}, {"33", "0"}, {"12", "0"}, {"34", "0"}});
  Family("14", "127.0.0.25", {{"11", "1"}});  // group A: fax off
  Family("14", "127.0.0.26", {{"11", "3"}});
  Family("99", "127.0.0.27", {});  // not one of the families
  EXPECT_EQ(Code("IP_127.0.0.21"), "ffmf");
  EXPECT_EQ(Code("IP_127.0.0.22"), "ffmt");
  EXPECT_EQ(Code("IP_127.0.0.23"), "ffmt");
  EXPECT_EQ(Code("IP_127.0.0.24"), "ffmf");
  EXPECT_EQ(Code("IP_127.0.0.25"), "ffmt");
  EXPECT_EQ(Code("IP_127.0.0.26"), "ftmt");
  EXPECT_EQ(Code("IP_127.0.0.27"), "ftmt");
}

TEST_F(Methods, APrinterWithNeitherBitIsNeverFoundAndNothingIsAsked) {
  auto& g2 = Device("dev-g2", "127.0.0.15", u"g2");
  EXPECT_EQ(Code("IP_127.0.0.15", 0), "ftmt");
  EXPECT_EQ(Ask([&](VARIANT* v) {
              return calls_->GetMFPAddrAndValidate(Text(""), 0, Text("IP_127.0.0.15"), Text(""), 0, v);
            }),
            (Long{S_OK, VT_I4, 0}));
  EXPECT_EQ(Validate("12345", "IP_127.0.0.15", 0), (Long{S_OK, VT_I4, -1}));
  EXPECT_TRUE(g2.Requests().empty());
  // With the bit, the same port is found.
  EXPECT_EQ(Ask([&](VARIANT* v) {
              return calls_->GetMFPAddrAndValidate(Text(""), 0, Text("IP_127.0.0.15"), Text(""), kLocal, v);
            }),
            (Long{S_OK, VT_I4, 1}));
}

TEST_F(Methods, DepartmentCodes) {
  auto& g2 = Device("dev-g2", "127.0.0.15", u"g2");
  Silent("127.0.0.40", u"silent");
  const std::string oid = std::string(kP) + ".1.3.21.4.1.2.1.";
  const struct {
    std::string code, port;
    LONG answer;
  } cases[] = {
      {"12345", "IP_127.0.0.15", 1},
      {"00042", "IP_127.0.0.15", 1},
      {"99999", "IP_127.0.0.15", 0},  // the device answers -1
      {"12345", "IP_127.0.0.40", 2},  // no answer
      // Anything but 0 to 5 digits is refused without a request.
      {"123456", "IP_127.0.0.15", 0},
      {"1.2", "IP_127.0.0.15", 0},
      {"12a", "IP_127.0.0.15", 0},
      {"1\n2", "IP_127.0.0.15", 0},
      {std::string(300, '1'), "IP_127.0.0.15", -1},  // too long for its buffer: refused
  };
  for (const auto& c : cases) EXPECT_EQ(Validate(c.code, c.port), (Long{S_OK, VT_I4, c.answer})) << c.code;
  EXPECT_EQ(1, g2.CountRequests("get", oid + "12345"));
  EXPECT_EQ(1, g2.CountRequests("get", oid + "99999"));
  for (const char* refused : {"123456", "1.2", "12a"}) EXPECT_EQ(0, g2.CountRequests("get", oid + refused)) << refused;
}

TEST_F(Methods, ModelAndEnforcementChecks) {
  Device("dev-g2", "127.0.0.15", u"g2");
  Device("dev-g1", "127.0.0.14", u"g1");
  Device("dev-unsupported", "127.0.0.16", u"other");
  auto model = [&](const std::string& port) {
    return Ask([&](VARIANT* v) { return calls_->RetrieveMFPModel(0, Text(port), Text(""), kLocal, v); });
  };
  auto dept = [&](const std::string& port) {
    return Ask([&](VARIANT* v) { return calls_->DeptCodeEnforcementCheck(0, Text(port), Text(""), kLocal, v); });
  };
  auto user = [&](const std::string& port) {
    return Ask([&](VARIANT* v) { return calls_->UserAccountEnforcementCheck(0, Text(port), Text(""), kLocal, v); });
  };
  EXPECT_EQ(model("IP_127.0.0.15"), (Long{S_OK, VT_I4, 1}));
  EXPECT_EQ(model("IP_127.0.0.14"), (Long{S_OK, VT_I4, 1}));
  EXPECT_EQ(model("IP_127.0.0.16"), (Long{S_OK, VT_I4, 0}));
  EXPECT_EQ(model("ipp://nowhere/ipp"), (Long{S_FALSE, VT_I4, 77}));  // not found: untouched
  EXPECT_EQ(dept("IP_127.0.0.15"), (Long{S_OK, VT_I4, 1}));
  EXPECT_EQ(dept("IP_127.0.0.14"), (Long{S_OK, VT_I4, 0}));   // "03" is not "3"
  EXPECT_EQ(dept("IP_127.0.0.16"), (Long{S_OK, VT_I4, 77}));  // no such object: untouched
  EXPECT_EQ(user("IP_127.0.0.15"), (Long{S_OK, VT_I4, 1}));
  EXPECT_EQ(user("IP_127.0.0.14"), (Long{S_FALSE, VT_I4, 77}));  // no such object, no IPX session
}

TEST_F(Methods, UserAccountsOverTheIpxSession) {
  Silent("127.0.0.40", u"silent");
  auto user = [&](const std::string& port) {
    return Ask([&](VARIANT* v) { return calls_->UserAccountEnforcementCheck(0, Text(port), Text(""), kLocal, v); });
  };
  const std::string ipx = "0000000a:0102030405";  // any other port: the address as it stands
  // No IPX session: a failed UDP request is S_FALSE; the IPX address's request has no session.
  EXPECT_EQ(user("IP_127.0.0.40"), (Long{S_FALSE, VT_I4, 77}));
  EXPECT_EQ(user(ipx), (Long{S_OK, VT_I4, 0}));
  snmpbase_testing::SetIpxSessionStatus(SNMP_CLASS_TIMEOUT);
  EXPECT_EQ(user(ipx), (Long{S_OK, VT_I4, -5}));
  snmpbase_testing::SetIpxSessionStatus(SNMP_CLASS_ERROR);
  EXPECT_EQ(user(ipx), (Long{S_OK, VT_I4, 0}));
}

TEST_F(Methods, NullOutPointersAndOverlongTexts) {
  Device("dev-g2", "127.0.0.15", u"g2");
  EXPECT_EQ(calls_->PrintScanFaxBoardCheck(nullptr, 0, Text("IP_127.0.0.15"), nullptr, kLocal, nullptr), E_POINTER);
  EXPECT_EQ(calls_->GetMFPAddrAndValidate(nullptr, 0, nullptr, nullptr, kLocal, nullptr), E_POINTER);
  EXPECT_EQ(calls_->RetrieveMFPModel(0, nullptr, nullptr, kLocal, nullptr), E_POINTER);
  EXPECT_EQ(calls_->UserAccountEnforcementCheck(0, nullptr, nullptr, kLocal, nullptr), E_POINTER);
  EXPECT_EQ(calls_->DeptCodeEnforcementCheck(0, nullptr, nullptr, kLocal, nullptr), E_POINTER);
  EXPECT_EQ(calls_->DeptCodeValidation(nullptr, 0, nullptr, nullptr, kLocal, nullptr), E_POINTER);
  for (std::size_t n : {260u, 1024u, 65536u}) {
    const std::string port = "IP_127.0.0.15" + std::string(n, ' ');
    EXPECT_EQ(Code(port), "ftmt") << n;
    EXPECT_EQ(
        Ask([&](VARIANT* v) { return calls_->GetMFPAddrAndValidate(nullptr, 0, Text(port), nullptr, kLocal, v); }),
        (Long{S_OK, VT_I4, 0}))
        << n;
    EXPECT_EQ(calls_->InvokeABV(Text(std::string(n, 'p')), 5, Text("C:\\r.txt"), 1, 1, 0), S_FALSE);
    EXPECT_EQ(calls_->LocalDiscoveryforFax(Text("p"), Text("C:\\" + std::string(n, 'd') + "\\faxdisc.dll")), S_FALSE);
  }
  // A UTF-16 port reaches the method as its first character: "I", any other port, found.
  BSTR wide = SysAllocString(u"IP_127.0.0.15");
  VARIANT v;
  VariantInit(&v);
  EXPECT_EQ(calls_->GetMFPAddrAndValidate(nullptr, 0, wide, nullptr, kLocal, &v), S_OK);
  EXPECT_EQ(v.lVal, 1);
  SysFreeString(wide);
}

TEST_F(Methods, FaxDiscoveryFindsWhatTheNextCheckUses) {
  const std::u16string faxdisc = mfptest::InstallLibrary("faxdisc_stub", u"C:\\Windows\\System32", u"faxdisc.dll");
  ASSERT_FALSE(faxdisc.empty());
  const std::string path = plat::ToAnsi(faxdisc);
  auto found = [&](const std::string& port) {
    return Ask([&](VARIANT* v) { return calls_->GetMFPAddrAndValidate(nullptr, 0, Text(port), nullptr, kLocal, v); });
  };
  EXPECT_EQ(found("ipp://printer/ipp"), (Long{S_OK, VT_I4, 0}));
  EXPECT_EQ(calls_->LocalDiscoveryforFax(Text("ipp://printer/ipp"), Text(path)), S_OK);
  EXPECT_EQ(found("ipp://printer/ipp"), (Long{S_OK, VT_I4, 1}));  // the stand-in stored 10.9.8.95
  // Any other library, or none, is S_FALSE.
  EXPECT_EQ(calls_->LocalDiscoveryforFax(Text("p"), Text("C:\\Windows\\System32\\prndisc.dll")), S_FALSE);
  EXPECT_EQ(calls_->LocalDiscoveryforFax(Text("p"), Text("faxdisc.dll")), S_FALSE);
  const std::u16string other = mfptest::InstallLibrary("faxdisc_stub", u"C:\\Windows\\System32", u"other.dll");
  EXPECT_EQ(calls_->LocalDiscoveryforFax(Text("p"), Text(plat::ToAnsi(other))), S_FALSE);
  // Without a viewer library the viewer is S_FALSE.
  EXPECT_EQ(calls_->InvokeABV(Text("p"), 5, Text("C:\\r.txt"), 1, 1, 0), S_FALSE);
}

// The real fax discovery in a bridge lab: its dialog, scripted, chooses the lab's device for an
// "ipp://" port, and the next check of that port finds the address the discovery stored.
class FaxDiscoveryLab : public Methods {
 protected:
  void SetUp() override {
    Methods::SetUp();  // enters the private network
    faxdisc_ = mfptest::InstallLibrary("faxdisc", u"C:\\Windows\\System32");
    mfptest::InstallLibrary("faxdisclg", u"C:\\Windows\\System32");
    lab_ = std::make_unique<mfpdevice::Lab>();
    mfpdevice::AgentOptions o;
    o.listen = {"udp:161", "udp6:161"};
    o.placement = lab_->NextDevice();
    o.dir = Host("peers/kestrin-15");
    lab_agents_.push_back(std::make_unique<mfpdevice::Agent>(
        mfpdevice::Profile::Load(std::filesystem::path(DISC_PROFILES) / "kestrin-15.profile"), o));
  }
  void TearDown() override {
    lab_agents_.clear();
    lab_.reset();
    Methods::TearDown();
  }
  // The address the discovery stored for `port` ("" when none).
  static std::string Stored(const std::string& port) {
    HKEY k = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, mfpsvr::kDiscoveryKey, 0, KEY_READ, &k) != ERROR_SUCCESS) return "";
    char value[256] = {};
    DWORD type = 0, size = sizeof value - 1;
    const LONG rc = RegQueryValueExA(k, port.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(k);
    return rc == ERROR_SUCCESS && type == REG_SZ ? std::string(value) : "";
  }
  std::u16string faxdisc_;
  std::unique_ptr<mfpdevice::Lab> lab_;
  std::vector<std::unique_ptr<mfpdevice::Agent>> lab_agents_;
};

TEST_F(FaxDiscoveryLab, TheChosenDeviceServesTheNextCheckOfThePort) {
  namespace ui = plat::automation;
  constexpr WORD kDiscoveryDialog = 15010, kSettingsDialog = 15011;
  constexpr int kStart = 301, kDeviceList = 1022, kAdvanced = 3, kIpv6 = 3006, kFamilies = 3017;
  const std::string port = "ipp://fax-printer/ipp";
  auto found = [&] {
    return Ask([&](VARIANT* v) { return calls_->GetMFPAddrAndValidate(nullptr, 0, Text(port), nullptr, kLocal, v); });
  };
  ASSERT_FALSE(faxdisc_.empty());
  EXPECT_EQ(found(), (Long{S_OK, VT_I4, 0}));

  ui::Session session([](const std::string& why) { ADD_FAILURE() << why; });
  std::vector<std::vector<std::u16string>> rows;
  std::vector<std::u16string> families;
  session.ExpectDialog(kDiscoveryDialog, [&](ui::DialogDriver& d) {
    d.Click(kAdvanced);
    d.Click(kStart);
    d.Click(kStart);
    rows = d.Rows(kDeviceList);
    int kestrin = -1;
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (!rows[i].empty() && rows[i][0] == u"Kestrin 15") kestrin = static_cast<int>(i);
    if (kestrin < 0) return d.Cancel();
    d.Choose(kDeviceList, kestrin);
    d.Ok();
  });
  session.ExpectDialog(kSettingsDialog, [&](ui::DialogDriver& s) {
    families = s.Items(kFamilies);
    s.SetChecked(kIpv6, false);  // one row for the device
    s.Ok();
  });
  ASSERT_EQ(calls_->LocalDiscoveryforFax(Text(port), Text(plat::ToAnsi(faxdisc_))), S_OK);
  // The folded family list is the one the fax caller code 95 starts with (any code outside the
  // fax build's table starts with Kestrin).
  EXPECT_EQ(families, (std::vector<std::u16string>{u"Family 20"}));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at(1), plat::FromAnsi(mfpdevice::Lab::DeviceIPv4(1)));
  EXPECT_EQ(Stored(port), mfpdevice::Lab::DeviceIPv4(1));
  EXPECT_EQ(found(), (Long{S_OK, VT_I4, 1}));
  EXPECT_TRUE(session.MessageBoxes().empty());
}

}  // namespace
