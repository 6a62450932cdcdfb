// The Configuration tab and the Drawer Settings dialog in the real device sheet, with the real
// device-configuration and device-query libraries asking the simulated device in the test's
// own network: Update Now, its failures, the automatic update and the port rule, a read-only
// user, Cancel and OK of the drawer dialog, and the records the apply stores.
#include <mfpdevice/agent.h>
#include <mfpdevice/fault.h>
#include <mfpdevice/netlab.h>

#include <chrono>
#include <thread>

#include "device_fixture.h"
#include "plat/unicode.h"
#include "prndriver/printer.h"
#include "prnpages/device_data.h"
#include "prnpages/device_tabs.h"
#include "win/winreg.h"

namespace devtest {
namespace {

constexpr int kConfiguration = 7;

// The device's objects (the device-configuration library's questions).
const std::string kPriv = "1.3.6.1.4.1.7261.2.3.50.";
const std::string kReach = kPriv + "1.3.7.1.1.2.1.1", kModel = kPriv + "1.2.4.1.3.1.1",
                  kMemory = "1.3.6.1.2.1.25.2.2.0";
std::string Kind(int i) { return kPriv + "1.3.5.1.1.4.1." + std::to_string(i); }
std::string Paper(int i) { return kPriv + "1.3.5.1.1.1.1." + std::to_string(i); }
std::string Media(int i) { return kPriv + "1.3.5.1.1.2.1." + std::to_string(i); }
std::string Attr(int i) { return kPriv + "1.3.5.1.1.6.1." + std::to_string(i); }

// Drawer1 (kind 3) with the device's A4 code and attribute 4, Drawer2 (kind 4) with a paper
// code the library does not know, the External LCF (kind 15) with A4 and media 4; 131072 KB.
mfpdevice::Profile DeviceProfile() {
  mfpdevice::Profile p;
  p.Set(kReach, "integer", "1").Set(kModel, "string", "Korvath QTR-5160 PS").Set(kMemory, "integer", "131072");
  const int trays[][5] = {{1, 3, 11, 3, 4}, {2, 4, 99, 3, 5}, {3, 15, 12, 4, 5}};
  for (const auto& t : trays) {
    p.Set(Kind(t[0]), "integer", std::to_string(t[1])).Set(Paper(t[0]), "integer", std::to_string(t[2]));
    p.Set(Media(t[0]), "integer", std::to_string(t[3])).Set(Attr(t[0]), "integer", std::to_string(t[4]));
  }
  return p;
}

// The progress dialog of the library is left to its worker.
ui::DialogScript LeaveToWorker() {
  return [](ui::DialogDriver& d) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (IsWindowVisible(d.hwnd()) && std::chrono::steady_clock::now() < end) {
      ui::Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  };
}

std::vector<BYTE> Info(uint32_t memory_mb, int16_t auto_update, int16_t snmp) {
  std::vector<BYTE> info(40, 0);
  std::memcpy(info.data(), &memory_mb, 4);
  std::memcpy(info.data() + 16, &auto_update, 2);
  std::memcpy(info.data() + 18, &snmp, 2);
  return info;
}

int32_t Field(const std::array<BYTE, 864>& config, std::size_t offset) { return RecordField(config.data(), offset); }

class ConfigurationPeers : public DeviceSheetTest {
 protected:
  void SetUp() override {
    mfpdevice::EnterPrivateNetwork();  // before any thread exists
    DeviceSheetTest::SetUp();
  }
  void TearDown() override {
    agent_.reset();
    slow_.reset();
    DeviceSheetTest::TearDown();
  }
  // A printer on a Standard TCP/IP port of 127.0.0.5 (`agent` starts the device there), or on
  // `port`; `config` is the stored configuration record.
  void InstallOn(std::u16string port, std::vector<BYTE> info, std::vector<BYTE> config = std::vector<BYTE>(864, 0),
                 bool with_devconfig = true) {
    mfptest::PrinterBuilder b = Printer(port);
    if (!with_devconfig) b.DependentFile(u"devconfig.dll", mfptest::FileContent::Text("not a library"));
    b.Data(u"DeviceInfo", REG_BINARY, std::move(info)).Data(u"PrinterData", REG_BINARY, std::move(config));
    Install(b);
    const std::u16string key =
        u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports\\" + port;
    HKEY k = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr));
    const std::u16string ip = u"127.0.0.5";
    RegSetValueExW(k, u"IPAddress", 0, REG_SZ, reinterpret_cast<const BYTE*>(ip.c_str()), DWORD((ip.size() + 1) * 2));
    RegCloseKey(k);
  }
  void StartDevice() {
    mfpdevice::AgentOptions o;
    o.listen = {"udp:127.0.0.5:161"};
    o.dir = Host("peers/agent");
    agent_ = std::make_unique<mfpdevice::Agent>(DeviceProfile(), o);
  }
  std::unique_ptr<mfpdevice::Agent> agent_;
  std::unique_ptr<mfpdevice::FaultResponder> slow_;
};

TEST_F(ConfigurationPeers, UpdateNowFillsTheTabAndTheDrawers) {
  StartDevice();
  InstallOn(u"IP_127.0.0.5", Info(256, 0, 1));
  std::array<BYTE, 864> config{};
  uint32_t memory = 0;
  std::u16string memory_text, drawer1_paper, drawer1_type;
  int16_t box = -1;
  Run(
      [&](ui::SheetDriver& d) {
        d.ChoosePage(u"Configuration");
        UIContext* c = ContextOf(d);
        ui::DialogDriver t = Tab(c, kConfiguration);
        EXPECT_EQ(u"256MB", t.Text(18437)) << "the stored memory, not the model's default";
        t.Click(18139);
        config = c->DeviceInfo->config;
        memory = c->DeviceInfo->info.MemoryMB;
        box = c->DeviceInfo->info.BoxStorage;
        memory_text = t.Text(18437);
        EXPECT_TRUE(d.ButtonEnabled(ID_APPLY_NOW));
        t.Click(2138);  // the drawer dialog shows the fetched trays
        d.Ok();
      },
      [&](ui::Session& s) {
        s.ExpectDialog(8000, LeaveToWorker());
        s.ExpectDialog(155, [&](ui::DialogDriver& dlg) {
          drawer1_paper = dlg.Text(2207);
          drawer1_type = dlg.Text(2213);
          dlg.Cancel();
        });
      });
  EXPECT_EQ(128u, memory);
  EXPECT_EQ(u"128MB", memory_text);
  EXPECT_EQ(1, box) << "the device's box status (a device that does not say counts as having boxes)";
  // Drawer1: A4 shown as paper id 9; attribute 4 makes the media 13, which ends as media 1.
  EXPECT_EQ(9, Field(config, kTrayPaperOffset));
  EXPECT_EQ(1, Field(config, kTrayMediaOffset));
  EXPECT_EQ(4, Field(config, kTrayAttributeOffset));
  EXPECT_EQ(1, Field(config, kTrayPaperOffset + 8)) << "an unknown paper code is Letter";
  EXPECT_EQ(0, Field(config, kTrayPaperOffset + 4)) << "Bypass Tray";
  EXPECT_EQ(9, Field(config, kTrayPaperOffset + 24)) << "External LCF as the device gave it";
  EXPECT_EQ(107, Field(config, kTrayMediaOffset + 24));
  EXPECT_EQ(u"A4 (210 x 297mm)", drawer1_paper);
  EXPECT_EQ(u"Plain", drawer1_type);
  // OK stored the records: DeviceInfo without an address, PrinterData, Memory.
  const std::vector<BYTE> info = PrinterData(u"DeviceInfo"), stored = PrinterData(u"PrinterData");
  ASSERT_EQ(40u, info.size());
  ASSERT_EQ(864u, stored.size());
  EXPECT_EQ(128u, static_cast<uint32_t>(info[0] | info[1] << 8));
  for (int i = 8; i < 16; ++i) EXPECT_EQ(0, info[static_cast<std::size_t>(i)]);
  EXPECT_EQ(9, RecordField(stored.data(), kTrayPaperOffset));
  EXPECT_EQ(128 * 1024, RecordField(stored.data(), kConfigMemoryKbOffset));
  EXPECT_EQ((std::vector<BYTE>{128, 0, 0, 0}), PrinterData(u"Memory"));
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(ConfigurationPeers, FailuresAndTheirMessages) {
  enum Device { kNone, kAgent, kSlow };
  struct Case {
    const char* what;
    Device device;
    bool devconfig;
    int progress_answer;  // 0: left to the worker; IDCANCEL: the user cancels; -1: not shown
    std::u16string message;
  };
  const Case cases[] = {
      {"no agent", kNone, true, 0, u"Retrieval of printer configuration failed"},
      {"no device-configuration library", kAgent, false, -1, u"An unexpected error has occurred"},
      {"the user cancels the progress dialog", kSlow, true, IDCANCEL, u""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    TearDown();
    SetUp();
    if (k.device == kAgent) StartDevice();
    if (k.device == kSlow) {
      // The reachability answer comes late, so the user's Cancel comes first.
      mfpdevice::FaultOptions o;
      o.listen = {"127.0.0.5:161"};
      o.mode = "late-cell";
      o.late_cell = kReach;
      o.late_count = 1;
      o.delay_ms = 1500;
      o.dir = Host("peers/slow");
      slow_ = std::make_unique<mfpdevice::FaultResponder>(DeviceProfile(), o);
    }
    std::vector<BYTE> config(864, 0);
    SetRecordField(config.data(), kTrayPaperOffset, 1);
    InstallOn(u"IP_127.0.0.5", Info(256, 0, 1), config, k.devconfig);
    std::array<BYTE, 864> after{};
    uint32_t memory = 0;
    Run(
        [&](ui::SheetDriver& d) {
          d.ChoosePage(u"Configuration");
          UIContext* c = ContextOf(d);
          Tab(c, kConfiguration).Click(18139);
          after = c->DeviceInfo->config;
          memory = c->DeviceInfo->info.MemoryMB;
          d.Cancel();
        },
        [&](ui::Session& s) {
          if (k.progress_answer == 0) s.ExpectDialog(8000, LeaveToWorker());
          if (k.progress_answer == IDCANCEL) s.ExpectDialog(8000, [](ui::DialogDriver& d) { d.Click(IDCANCEL); });
          if (!k.message.empty()) s.ExpectMessageBox(k.message, IDOK);
        });
    EXPECT_EQ(256u, memory) << "nothing changes";
    EXPECT_EQ(1, Field(after, kTrayPaperOffset));
    ASSERT_EQ(k.message.empty() ? 0u : 1u, boxes_.size());
    if (!boxes_.empty()) {
      EXPECT_EQ(u"Error", boxes_[0].caption);
      EXPECT_EQ(static_cast<UINT>(MB_OK), boxes_[0].flags & 0xF);
    }
  }
}

TEST_F(ConfigurationPeers, AutomaticUpdateRunsOnceOnANetworkPortOnly) {
  struct Case {
    std::u16string port;
    bool network;
  };
  for (const Case& k : {Case{u"IP_127.0.0.5", true}, Case{u"LPT1:", false}}) {
    SCOPED_TRACE(plat::ToUtf8(k.port));
    TearDown();
    SetUp();
    StartDevice();
    InstallOn(k.port, Info(64, 1, 1));
    uint32_t memory = 0;
    bool update_enabled = true, radios_enabled = true;
    Run(
        [&](ui::SheetDriver& d) {
          d.ChoosePage(u"Configuration");
          d.ChoosePage(u"Fonts");
          d.ChoosePage(u"Configuration");  // a second activation asks nothing
          UIContext* c = ContextOf(d);
          memory = c->DeviceInfo->info.MemoryMB;
          ui::DialogDriver t = Tab(c, kConfiguration);
          update_enabled = t.Enabled(18139);
          radios_enabled = t.Enabled(2135) || t.Enabled(2136);
          d.Cancel();
        },
        [&](ui::Session& s) {
          if (k.network) s.ExpectDialog(8000, LeaveToWorker());
        });
    EXPECT_EQ(k.network ? 128u : 64u, memory);
    EXPECT_EQ(k.network, update_enabled);
    EXPECT_EQ(k.network, radios_enabled);
  }
}

}  // namespace
}  // namespace devtest
