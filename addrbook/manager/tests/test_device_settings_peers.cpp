// GetDeviceSettings with the address-book discovery build installed as the viewer has it
// ("abdisc.dll" and its language library), inside a private network with a bridge lab: the
// discovery dialog opens, and stays shut while another discovery runs or a contact window is
// open.
#include <mfpdevice/netlab.h>

#include <memory>

#include "settings_fixture.h"
#include "win/handleapi.h"
#include "win/synchapi.h"
#include "win/winuser.h"

namespace {

using namespace settingstest;

constexpr WORD kDiscoveryDialog = 15010;

class DeviceSettings : public SettingsDialogs {
 protected:
  void SetUp() override {
    mfpdevice::EnterPrivateNetwork();
    SettingsDialogs::SetUp();
    lab_ = std::make_unique<mfpdevice::Lab>();  // the workstation gets 192.0.2.1/24
    for (const char* lib : {"abdisc", "abdisclg"}) mfptest::InstallLibrary(lib, u"C:\\Windows\\System32");
  }
  void TearDown() override {
    lab_.reset();
    SettingsDialogs::TearDown();
  }
  std::unique_ptr<mfpdevice::Lab> lab_;
  // A dialog nobody expects is a failure: a discovery that should not run is seen.
  ui::Session session_{[](const std::string& why) { ADD_FAILURE() << why; }};
};

TEST_F(DeviceSettings, TheDiscoveryDialogOpensUnlessAnotherRunsOrAContactIsOpen) {
  auto run = Export<void (*)()>("GetDeviceSettings");
  ASSERT_NE(nullptr, run);
  // The address-book build opens its dialog only for a caller code of its own.
  session_.ExpectDialog(kDiscoveryDialog, [](ui::DialogDriver& d) { d.Cancel(); });
  run();
  EXPECT_EQ(0u, session_.PendingExpectations());

  // Another discovery dialog is open.
  HANDLE open = CreateEventW(nullptr, FALSE, FALSE, u"LaunchLD");
  session_.ExpectMessageBox(u"discovery is not available", IDOK);
  run();
  CloseHandle(open);
  EXPECT_EQ(0u, session_.PendingExpectations());

  // A contact window is open: no discovery.
  HWND contact =
      CreateWindowExW(0, u"STATIC", u"Contact Properties", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(nullptr, contact);
  session_.ExpectMessageBox(u"Close the contact and group windows", IDOK);
  run();
  DestroyWindow(contact);
  EXPECT_EQ(0u, session_.PendingExpectations());
}

}  // namespace
