// GetProtocolSettings and GetDeviceSettings as the viewer calls them.
#include <functional>

#include "settings_fixture.h"
#include "win/winuser.h"

namespace {

using namespace settingstest;

const std::string kProtocol = kSettingsKey + "\\ProtocolSetting";

class ProtocolSettings : public SettingsDialogs {
 protected:
  // The dialog opens inside fn(), so its script has to be queued first. The zero count at the end
  // proves that the dialog, and any message box the test queued before, really appeared. The
  // ASSERT leaves only this helper, so after a missing export the calling test still goes on.
  void Run(std::function<void(ui::DialogDriver&)> script) {
    auto fn = Export<void (*)()>("GetProtocolSettings");
    ASSERT_NE(nullptr, fn);
    session_.ExpectDialog(1008, script);
    fn();
    EXPECT_EQ(0u, session_.PendingExpectations());
  }
  // The arguments go name, password, name, password, but the control ids do not: 1171 and 1172
  // hold the names, 1173 and 1174 the passwords.
  static void Logons(ui::DialogDriver& d, std::u16string pu, std::u16string pp, std::u16string su, std::u16string sp) {
    d.SetText(1171, pu);
    d.SetText(1173, pp);
    d.SetText(1172, su);
    d.SetText(1174, sp);
  }
  ui::Session session_{[](const std::string& why) { ADD_FAILURE() << why; }};
};

TEST_F(ProtocolSettings, FtpLogonsAreStoredProtectedAndShownAgain) {
  // Without this value the dialog reports unreadable settings in a message box, which this test
  // does not queue.
  SetDwordValue(kProtocol, "Is IPX", 0);
  Run([](ui::DialogDriver& d) {
    // No protocol is stored yet, so SNMP (1169) is preselected and the logon fields stay disabled
    // until FTP (1170) is clicked.
    EXPECT_EQ(BST_CHECKED, d.CheckState(1169));
    EXPECT_FALSE(d.Enabled(1171));
    d.Click(1170);
    EXPECT_TRUE(d.Enabled(1171));
    EXPECT_TRUE(d.Enabled(1174));
    Logons(d, u"admin", u"Ftp-Pass-1", u"backup", u"Ftp-Pass-2");
    d.Ok();
  });
  EXPECT_EQ(1u, Dword(kProtocol, "Protocol Selected"));
  EXPECT_EQ("admin", Text(kProtocol, "Primary UserName"));
  EXPECT_EQ("backup", Text(kProtocol, "Secondary UserName"));
  ASSERT_TRUE(Binary(kProtocol, "Primary Password").has_value());
  ASSERT_TRUE(Binary(kProtocol, "Secondary Password").has_value());
  // A password stored as plain text would also pass the has_value checks, so the raw registry
  // bytes are searched for both.
  const std::string disk = RegistryBytes();
  EXPECT_EQ(std::string::npos, disk.find("Ftp-Pass-1"));
  EXPECT_EQ(std::string::npos, disk.find("Ftp-Pass-2"));

  // The second run starts from what the first one stored, so the protected passwords must come
  // back readable.
  Run([](ui::DialogDriver& d) {
    EXPECT_EQ(BST_CHECKED, d.CheckState(1170));
    EXPECT_EQ(u"admin", d.Text(1171));
    EXPECT_EQ(u"Ftp-Pass-1", d.Text(1173));
    EXPECT_EQ(u"Ftp-Pass-2", d.Text(1174));
    // Choosing SNMP empties the stored logons.
    d.Click(1169);
    EXPECT_FALSE(d.Enabled(1173));
    d.Ok();
  });
  EXPECT_EQ(0u, Dword(kProtocol, "Protocol Selected"));
  EXPECT_EQ("", Text(kProtocol, "Primary UserName"));
  // An absent value would not equal an empty string here: the password must still exist, with no
  // bytes in it.
  EXPECT_EQ(std::string(), Binary(kProtocol, "Primary Password"));
}

TEST_F(ProtocolSettings, ChecksRunInOrderAndKeepTheDialogOpen) {
  SetDwordValue(kProtocol, "Is IPX", 0);
  // Each row gets past the checks of the rows above it and fails the next one. The third gives a
  // secondary name, so the rule against wholly empty logons cannot be what stops it; the last has
  // valid names and fails only on its blank secondary password.
  struct Case {
    std::u16string pu, pp, su, sp;
    std::u16string message;
    int focus;
  } const cases[] = {
      {u"", u"", u"", u"", u"Enter a user name.", 1171},
      {u"  ", u"", u"", u"", u"primary user name cannot be only blanks", 1171},
      {u"", u"pw", u"b", u"", u"primary user name for the primary password", 1171},
      {u"a", u" ", u"", u"", u"primary password cannot be only blanks", 1173},
      {u"a", u"", u" ", u"", u"secondary user name cannot be only blanks", 1172},
      {u"a", u"", u"", u"pw", u"secondary user name for the secondary password", 1172},
      {u"a", u"", u"b", u"  ", u"secondary password cannot be only blanks", 1174},
  };
  for (const Case& c : cases) {
    // The box comes up while the script is inside Ok, so it must be queued before Run.
    session_.ExpectMessageBox(c.message, IDOK);
    Run([&c](ui::DialogDriver& d) {
      d.Click(1170);
      Logons(d, c.pu, c.pp, c.su, c.sp);
      d.Ok();
      // A refused OK leaves the window open with the focus in the field at fault. The script must
      // then cancel, or the dialog would stay open and Run would not return.
      EXPECT_TRUE(IsWindow(d.hwnd()));
      EXPECT_EQ(d.Control(c.focus), GetFocus());
      d.Cancel();
    });
  }
  // No value at all, rather than 0, shows that none of the refused attempts wrote the selection.
  EXPECT_FALSE(Dword(kProtocol, "Protocol Selected").has_value());
  // Only a secondary logon is accepted; the primary values are stored empty.
  Run([](ui::DialogDriver& d) {
    d.Click(1170);
    Logons(d, u"", u"", u"second", u"pw2");
    d.Ok();
  });
  EXPECT_EQ(1u, Dword(kProtocol, "Protocol Selected"));
  EXPECT_EQ("", Text(kProtocol, "Primary UserName"));
  EXPECT_EQ("second", Text(kProtocol, "Secondary UserName"));
}

TEST_F(ProtocolSettings, MissingKeyOrIpxDeviceShowsSnmp) {
  // Nothing has been written under the key yet, so reading it fails and is reported; OK then
  // creates the values, with SNMP selected and the logons empty.
  session_.ExpectMessageBox(u"could not be read or written", IDOK);
  Run([](ui::DialogDriver& d) {
    EXPECT_EQ(BST_CHECKED, d.CheckState(1169));
    d.Ok();
  });
  EXPECT_EQ(0u, Dword(kProtocol, "Protocol Selected"));
  EXPECT_EQ("", Text(kProtocol, "Secondary UserName"));
  EXPECT_EQ(std::string(), Binary(kProtocol, "Secondary Password"));

  // FTP is stored as the choice on purpose: for an IPX device SNMP must be shown all the same,
  // with FTP disabled.
  SetDwordValue(kProtocol, "Is IPX", 1);
  SetDwordValue(kProtocol, "Protocol Selected", 1);
  Run([](ui::DialogDriver& d) {
    EXPECT_FALSE(d.Enabled(1170));
    EXPECT_EQ(BST_CHECKED, d.CheckState(1169));
    d.Cancel();
  });
}

TEST_F(ProtocolSettings, UnreadableIpxValueShowsSnmpWithoutTheStoredLogons) {
  SetDwordValue(kProtocol, "Is IPX", 0);
  // Logons are stored first, so that the empty fields checked later mean they were held back, not
  // that there were none.
  Run([](ui::DialogDriver& d) {
    d.Click(1170);
    Logons(d, u"admin", u"pw1", u"backup", u"pw2");
    d.Ok();
  });
  ASSERT_EQ(1u, Dword(kProtocol, "Protocol Selected"));
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, kProtocol.c_str(), 0, KEY_ALL_ACCESS, &key));
  // Only this one value goes. The key, the FTP selection and the logons remain, which sets this
  // case apart from the missing key.
  ASSERT_EQ(ERROR_SUCCESS, RegDeleteValueA(key, "Is IPX"));
  RegCloseKey(key);
  session_.ExpectMessageBox(u"could not be read or written", IDOK);
  Run([](ui::DialogDriver& d) {
    EXPECT_EQ(BST_CHECKED, d.CheckState(1169));
    EXPECT_EQ(BST_UNCHECKED, d.CheckState(1170));
    // Unlike with an IPX device, FTP can still be chosen here.
    EXPECT_TRUE(d.Enabled(1170));
    for (int id : {1171, 1172, 1173, 1174}) {
      EXPECT_FALSE(d.Enabled(id)) << id;
      EXPECT_EQ(u"", d.Text(id)) << id;
    }
    d.Cancel();
  });
  EXPECT_EQ(1u, Dword(kProtocol, "Protocol Selected"));  // kept until OK
}

// The discovery itself, its lock and the contact windows: test_device_settings_peers.cpp, with
// the real address-book build. The exact caller code the viewer passes is seen only here, by the
// stand-in that records it: the real build opens the same dialog for 83 and 92.
TEST_F(ProtocolSettings, DeviceSettingsCallsTheDiscoveryWithTheViewersCode) {
  auto run = Export<void (*)()>("GetDeviceSettings");
  ASSERT_NE(nullptr, run);
  const std::string client = "Software\\Korvath-vrel\\Korvath-vrel Client\\Address Book Viewer";
  // No discovery library.
  session_.ExpectMessageBox(u"discovery is not available", IDOK);
  run();
  EXPECT_EQ(0u, session_.PendingExpectations());
  EXPECT_EQ(u"Korvath Norv AddressBook", session_.MessageBoxes().back().caption);

  // The same function pointer is called again after the library appears, so an earlier failure to
  // find it must not be remembered.
  mfptest::InstallLibrary("abdisc_stub", u"C:\\Windows\\System32", u"abdisc.dll");
  run();
  EXPECT_EQ(92u, Dword(client, "Caller"));
}

}  // namespace
