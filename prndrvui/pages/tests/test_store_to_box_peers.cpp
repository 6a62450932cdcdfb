// The store-to-box dialog as the job start runs it, with the real device-query library asking
// the simulated device (snmpd in the test's own network namespace) for its boxes and for the
// box password.
#include <mfpdevice/agent.h>
#include <mfpdevice/netlab.h>

#include <memory>
#include <string>

#include "field_cut_cases.h"
#include "pages_picture.h"
#include "others_fixture.h"
#include "plat/codepage.h"
#include "prnhandlers/handlers.h"
#include "prnpages/job_options.h"
#include "win/winreg.h"

namespace {

using namespace otherstest;

constexpr int kPassword = 2232, kOk = 2233, kCancel = 2234, kBoxes = 2237, kPrint = 2238;

class StoreToBoxPeers : public PagesTest {
 protected:
  void SetUp() override {
    mfpdevice::EnterPrivateNetwork();  // before any thread exists
    PagesTest::SetUp();
  }
  void TearDown() override {
    PagesTest::TearDown();
    agent_.reset();
  }
  // The printer on the device of `profile` (SNMP on in its DeviceInfo unless `snmp` is false).
  void Device(const std::string& profile, bool snmp = true) {
    const std::string ip = "127.0.0.21";
    if (!agent_) {
      mfpdevice::AgentOptions o;
      o.listen = {"udp:" + ip + ":161"};
      o.dir = Host("peers/" + profile);
      agent_ = std::make_unique<mfpdevice::Agent>(
          mfpdevice::Profile::Load(std::string(PAGES_TEST_DATA) + "/../profiles/" + profile + ".txt"), o);
    }
    const std::u16string port = u"IP_" + plat::FromUtf8(ip);
    Install(PagesPrinter(u"P" + plat::FromUtf8(std::to_string(++printers_)), port));
    HKEY k = nullptr;
    const std::u16string key =
        u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports\\" + port;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr));
    const std::u16string address = plat::FromUtf8(ip);
    RegSetValueExW(k, u"IPAddress", 0, REG_SZ, reinterpret_cast<const BYTE*>(address.c_str()),
                   static_cast<DWORD>((address.size() + 1) * 2));
    RegCloseKey(k);
    SetDeviceInfo(snmp, true);
  }
  // Runs the job start's store-to-box step inside the sheet's context: its result, with the
  // driver block read right after (and `after` given the context then).
  int RunStep(std::function<void(UIContext*)> prepare = {}, std::function<void(UIContext*)> after = {}) {
    int result = -2;
    Run([&](ui::SheetDriver& d) {
      UIContext* c = ContextOf(d);
      if (prepare) prepare(c);
      result = CPrnJobIH::RunStoreToBoxDialog(c, c->ResourceLibrary);
      block_.assign(c->DriverBlock - kDriverBlockOffset, c->DriverBlock - kDriverBlockOffset + kPrivateDevmodeSize);
      if (after) after(c);
      d.Cancel();
    });
    EXPECT_EQ(0u, Session().PendingExpectations());
    return result;
  }
  std::vector<BYTE> Bytes(std::size_t at, std::size_t n) const {
    return std::vector<BYTE>(block_.begin() + static_cast<long>(at), block_.begin() + static_cast<long>(at + n));
  }
  static std::vector<BYTE> Wide(const std::u16string& text, std::size_t bytes) {
    std::vector<BYTE> out(bytes, 0);
    for (std::size_t i = 0; i < text.size(); ++i) out[2 * i] = static_cast<BYTE>(text[i]);
    return out;
  }
  ConstPrivateDevmode Block() const { return ConstPrivateDevmode(block_.data()); }

  std::unique_ptr<mfpdevice::Agent> agent_;
  std::vector<BYTE> block_;
  int printers_ = 0;
};

TEST_F(StoreToBoxPeers, TheDevicesBoxesAndAnAcceptedPassword) {
  Device("boxes");
  Session().ExpectDialog(160, [](ui::DialogDriver& b) {
    EXPECT_EQ((std::vector<std::u16string>{u"Public Box", u"12:Sales", u"3:Eng"}), b.Items(kBoxes))
        << "the device's line breaks never reach the list";
    EXPECT_FALSE(b.Enabled(kPassword)) << "the public box is chosen first";
    b.Choose(kBoxes, u"12:Sales");
    EXPECT_TRUE(b.Enabled(kPassword));
    pagestest::SaveDialogPicture(b.hwnd(), "store-to-box-160.png");
    b.SetText(kPassword, u"1234a");
    EXPECT_EQ(u"1234", b.Text(kPassword));
    EXPECT_FALSE(b.Enabled(kOk));
    b.SetText(kPassword, u"54321");
    EXPECT_TRUE(b.Enabled(kOk));
    b.Click(kOk);
  });
  EXPECT_EQ(1, RunStep());
  EXPECT_EQ(Wide(u"12", 12), Bytes(2304, 12));
  EXPECT_EQ(Wide(u"54321", 20), Bytes(2316, 20)) << "accepted by the device as typed";
  EXPECT_EQ((std::vector<BYTE>{'S', 'a', 'l', 'e', 's', 0}), Bytes(2336, 6));
  EXPECT_EQ(5u, Block().PrintMode());
  EXPECT_EQ(1, Block().StoreToBox());
}

// The user who cancels the library's own password dialog stops the job.
TEST_F(StoreToBoxPeers, CancellingThePasswordCheckStopsTheJob) {
  Device("boxes");
  Session().ExpectDialog(160, [](ui::DialogDriver& b) {
    b.Choose(kBoxes, u"12:Sales");
    b.SetText(kPassword, u"11111");
    b.Click(kPrint);
    b.Click(kOk);
  });
  Session().ExpectDialog(4047, [](ui::DialogDriver& d) { d.Cancel(); });
  EXPECT_EQ(0, RunStep());
  EXPECT_EQ(1u, Block().PrintMode()) << "Print ticked: store and print";
}

TEST_F(StoreToBoxPeers, PublicBoxAndCancel) {
  Device("boxes");
  Session().ExpectDialog(160, [](ui::DialogDriver& b) { b.Click(kOk); });
  EXPECT_EQ(1, RunStep()) << "no password check for the public box";
  EXPECT_EQ(Wide(u"000", 12), Bytes(2304, 12));
  EXPECT_EQ(0, Block().BoxName().Get().size());
  Session().ExpectDialog(160, [](ui::DialogDriver& b) { b.Click(kCancel); });
  EXPECT_EQ(0, RunStep());
}

TEST_F(StoreToBoxPeers, ADeviceWithOnlyThePublicBox) {
  Device("public-box");
  Session().ExpectDialog(160, [](ui::DialogDriver& b) {
    EXPECT_EQ((std::vector<std::u16string>{u"Public Box"}), b.Items(kBoxes));
    b.Click(kCancel);
  });
  EXPECT_EQ(0, RunStep());
}

// SNMP off: the numbered list, on which the stored box number chooses its item.
TEST_F(StoreToBoxPeers, TheNumberedListWithoutSnmp) {
  Device("boxes", false);
  Session().ExpectDialog(160, [](ui::DialogDriver& b) {
    const auto items = b.Items(kBoxes);
    ASSERT_EQ(201u, items.size());
    EXPECT_EQ(u"001", items[1]);
    EXPECT_EQ(u"200", items[200]);
    EXPECT_EQ(std::vector<int>{7}, b.Selection(kBoxes));
    b.Click(kCancel);
  });
  EXPECT_EQ(0, RunStep([](UIContext* c) {
              const std::u16string seven = u"007";
              std::copy(seven.begin(), seven.end(), c->JobSettings->BoxNumber);
            }));
}

// The box the job settings name, looked up in the device's list for the summary's text.
TEST_F(StoreToBoxPeers, LookUpSelectedBox) {
  struct Case {
    const char* profile;
    std::u16string number;
    std::string name;
    int result;
    std::u16string shown;
  };
  const Case cases[] = {
      {"boxes", u"12", "Sales", 1, u"12:Sales"},
      {"boxes", u"12", "Other", 1, u"Public Box"},  // only the number matches
      {"boxes", u"3", "Eng", 1, u"3:Eng"},          // as listed, without the device's line break
      {"public-box", u"12", "Sales", 0, u""},       // no box but the public one: the caller's text
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(plat::ToUtf8(k.number) + " " + k.name);
    agent_.reset();
    Device(k.profile);
    int result = -2;
    std::u16string shown;
    Run([&](ui::SheetDriver& d) {
      UIContext* c = ContextOf(d);
      std::copy(k.number.begin(), k.number.end(), c->JobSettings->BoxNumber);
      std::copy(k.name.begin(), k.name.end(), c->JobSettings->BoxName);
      std::fill(std::begin(c->BoxNameText), std::end(c->BoxNameText), u'\0');
      result = LookUpSelectedBox(c);
      shown = plat::U16View(c->BoxNameText);
      d.Cancel();
    });
    EXPECT_EQ(k.result, result);
    EXPECT_EQ(k.shown, shown);
  }
}

// Under a double-byte ANSI code page the box name is cut to its 67 bytes at a character's
// boundary, so what the job settings and the device mode hold reads back as whole characters.
// The names are longer than the device's own list gives: a query library may fill the node's
// whole 68-byte field.
TEST_F(StoreToBoxPeers, ALongBoxNameIsCutAtACharactersBoundary) {
  Device("boxes");
  plat::SetMachineSetting("ACP", u"932");
  for (const drvtest::FieldCutCase& k : drvtest::FieldCutCases(67)) {
    SCOPED_TRACE(k.what);
    const std::u16string item = u"12:" + k.text;
    Session().ExpectDialog(160, [&](ui::DialogDriver& b) {
      ::SendDlgItemMessageW(b.hwnd(), kBoxes, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
      b.Choose(kBoxes, item);
      b.SetText(kPassword, u"54321");
      b.Click(kOk);
    });
    std::u16string job_name;
    EXPECT_EQ(1, RunStep({}, [&](UIContext* c) {
                job_name = AnsiFieldText(c->JobSettings->BoxName, sizeof c->JobSettings->BoxName);
              }));
    const std::string stored = Block().BoxName().Get();
    EXPECT_EQ(plat::ToAnsi(k.kept), stored);
    EXPECT_EQ(k.kept, plat::FromAnsi(stored)) << "no broken character at the end";
    EXPECT_EQ(k.kept, job_name);
  }
}

}  // namespace
