// The box password dialog, the overwrite question and the progress dialog, driven as a
// person would, against the simulated device.
#include <plat/testing/automation.h>
#include <plat/unicode.h>

#include <win/commctrl.h>
#include <win/winreg.h>

#include "backend_fixture.h"
#include "boxbrowse/dialogs.h"

namespace au = plat::automation;

namespace {

// Puts the real password dialog behind the function pointer, so that AskBoxPassword opens it.
// Tests without a device call RunBoxPasswordDialog directly.
class Dialogs : public boxtest::BrowserTest {
 protected:
  void SetUp() override {
    BrowserTest::SetUp();
    g_pfnBoxPasswordDialog = RunBoxPasswordDialog;
  }
  // Makes box 2 the current one, the box that the simulated device opens with 12345. The
  // connection must stand first, since the dialog checks the password with the device.
  void ConnectToProtectedBox() {
    StartDevice();
    CSHLIBException e;
    ASSERT_TRUE(backend_->OpenConnection(boxtest::kDevice, &e));
    g_nBoxNumber = 2;
  }
  static void Fail(const std::string& why) { ADD_FAILURE() << why; }
};

TEST_F(Dialogs, PasswordTypingRemovesRejectedCharacters) {
  au::Session ui(Fail);
  ui.ExpectDialog(4029, [](au::DialogDriver& d) {
    EXPECT_FALSE(d.Enabled(IDOK));
    // The steps build on each other: typing adds to the text left by the step before, pasting
    // replaces it. So c after ab gives abc, and the empty paste clears the field for the eleven
    // letters, of which ten stay. A pasted text ends before its first rejected character, as p-q
    // becomes p.
    struct Step {
      bool paste;
      const char16_t* input;
      const char16_t* text;
      bool ok;
    } steps[] = {
        {false, u"ab.", u"ab", false}, {false, u"c", u"abc", true},    {true, u"a b", u"a", false},
        {true, u"x*y", u"x", false},   {true, u"", u"", true},         {false, u"abcdefghijk", u"abcdefghij", true},
        {true, u"p-q", u"p", false},   {true, u"Zz09", u"Zz09", true},
    };
    for (const auto& s : steps) {
      if (s.paste) d.SetText(4024, s.input);
      else d.Type(4024, s.input);
      EXPECT_EQ(d.Text(4024), s.text) << plat::ToUtf8(s.input);
      EXPECT_EQ(d.Enabled(IDOK), s.ok) << plat::ToUtf8(s.input);
    }
    d.Cancel();
  });
  // Set beforehand, so that the 0 after Cancel shows the dialog clearing it.
  g_bPasswordChanged = 1;
  EXPECT_EQ(RunBoxPasswordDialog(nullptr), 2);
  EXPECT_EQ(g_bPasswordChanged.load(), 0);
}

TEST_F(Dialogs, PasswordIsCheckedWithTheDeviceBeforeTheDialogCloses) {
  ConnectToProtectedBox();
  au::Session ui(Fail);
  // A refused password (device code 1216) shows its message and keeps the dialog open, empty.
  ui.ExpectMessageBox(plat::FromUtf8(backend_->LoadText(52)), IDOK);
  ui.ExpectDialog(4029, [](au::DialogDriver& d) {
    d.Type(4024, u"999");
    d.Ok();
    // Read straight after the refusal: the field is empty again, so the second password is typed
    // from the start and not behind 999.
    EXPECT_EQ(d.Text(4024), u"");
    EXPECT_FALSE(d.Enabled(IDOK));
    d.Type(4024, u"12345");
    d.Ok();
  });
  BoxListEntry entries[3] = {};
  // Box 2 is placed at index 1 on purpose, so that its number and its position differ and a mix-up
  // of the two shows below.
  entries[1].boxNumber = 2;
  entries[1].isProtected = 1;
  g_pBoxEntries = entries;
  g_nBoxCount = 3;
  g_nBoxIndex = 1;
  // The flags are global and may still be set from another test.
  for (auto& flag : g_abBoxChecked) flag = 0;
  int state = 0;
  CSHLIBException e;
  BoxProperty property{};
  EXPECT_TRUE(backend_->AskBoxPassword(1, &e, &state, &property));
  EXPECT_EQ(state, 1);
  EXPECT_STREQ(g_szBoxPassword, "12345");
  EXPECT_EQ(g_bPasswordChanged.load(), 1);
  // The flag of box 2 is at its position in the box list, 1, not at its number.
  EXPECT_EQ(g_abBoxChecked[1].load(), 1);
  EXPECT_EQ(g_abBoxChecked[2].load(), 0);
}

TEST_F(Dialogs, TimeOutEndsThePasswordDialogWith3) {
  ConnectToProtectedBox();
  // The device answers the box property request with 100 whatever is typed. The right password is
  // used below, so that only this answer can end the dialog.
  service_->SetFaults(R"([{"match": "boxnwGetBoxProperty", "action": "result", "value": 100}])");
  au::Session ui(Fail);
  ui.ExpectMessageBox(plat::FromUtf8(backend_->LoadText(319)), IDOK);
  ui.ExpectDialog(4029, [](au::DialogDriver& d) {
    d.Type(4024, u"12345");
    d.Ok();
  });
  EXPECT_EQ(RunBoxPasswordDialog(nullptr), 3);
}

TEST_F(Dialogs, HelpKeyOfThePasswordDialogOpensItsContext) {
  // Set before the dialog opens and put back to 0 once it has ended, as the variable is global.
  g_nHostMode = 1;
  au::Session ui(Fail);
  ui.ExpectDialog(4029, [](au::DialogDriver& d) {
    d.PressKey(4024, VK_F1);
    // The help key must leave the dialog open; Cancel then ends it.
    EXPECT_TRUE(IsWindow(d.hwnd()));
    d.Cancel();
  });
  EXPECT_EQ(RunBoxPasswordDialog(nullptr), 2);
  g_nHostMode = 0;
  boxtest::ExpectOneHelpCall(u"C:\\Windows\\twain_32\\ZKkvscan\\boxbrowse.chm", 12288u);
}

TEST_F(Dialogs, OverwriteQuestionAnswersWithItsButtons) {
  // The dialog returns the control id of the button pressed, and callers tell the answers apart by
  // it.
  for (int button : {3, 4, 4218, 4219}) {
    au::Session ui(Fail);
    ui.ExpectDialog(4352, [&](au::DialogDriver& d) {
      EXPECT_EQ(d.Text(4221), plat::FromUtf8(backend_->LoadText(353)));
      d.Click(button);
    });
    EXPECT_EQ(RunOverwriteQuestion("C:\\scan\\report - 2.tif"), button);
  }
  au::Session ui(Fail);
  // Closing the window presses none of the four buttons and gives 2.
  ui.ExpectDialog(4352, [](au::DialogDriver& d) { au::Close(d.hwnd()); });
  EXPECT_EQ(RunOverwriteQuestion("x"), 2);
}

TEST_F(Dialogs, DebugLogSwitchReadsTheDecimalOne) {
  // Only the text 1 turns the log on. The null stands for a value that is not in the registry at
  // all.
  const std::pair<const char16_t*, int> values[] = {{u"1", 1}, {u"2", 0}, {u"0", 0}, {nullptr, 0}};
  for (auto [text, on] : values) {
    // Removes the value of the round before; otherwise the last round would still find its 0.
    RegDeleteKeyW(HKEY_CURRENT_USER, plat::FromUtf8(kTwainClientKey).c_str());
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, plat::FromUtf8(kTwainClientKey).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                    &key, nullptr);
    // The size is in bytes and includes the terminating zero: the text 1 takes (1 + 1) * 2 = 4.
    if (text)
      RegSetValueExW(key, u"EnableLog", 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                     static_cast<DWORD>((std::char_traits<char16_t>::length(text) + 1) * 2));
    RegCloseKey(key);
    g_bEnableLog = 0;
    // The result says whether the value was found, not whether the log is on: the text 2 gives 1
    // here and leaves the switch at 0.
    EXPECT_EQ(ReadDebugLogSwitch(kTwainClientKey), text ? 1 : 0);
    EXPECT_EQ(g_bEnableLog.load(), on);
  }
}

TEST_F(Dialogs, ProgressRangeHoldsManyPages) {
  StartDevice();
  CSHLIBException e;
  ASSERT_TRUE(backend_->OpenConnection(boxtest::kDevice, &e));
  g_nChosenPageCount = 700;  // past the 16-bit range of 655 pages
  g_pChosenPages = nullptr;
  g_strSavePath = "C:\\Users\\tester\\none";
  g_strSaveExtension = "pdf";
  CSHLIBDownLoadInProgress dialog(nullptr);
  ASSERT_TRUE(dialog.Create(4082, nullptr));
  HWND bar = GetDlgItem(dialog.GetSafeHwnd(), 4099);
  // Each page has 100 steps, so 700 pages make 70000, more than the 65535 that 16 bits hold. With
  // FALSE the message returns the upper limit.
  EXPECT_EQ(SendMessageW(bar, PBM_GETRANGE, FALSE, 0), 70000);
  dialog.ShowCounter(3, 5);
  char expected[64];
  std::snprintf(expected, sizeof expected, backend_->LoadText(479).c_str(), 3, 5);
  EXPECT_EQ(au::ReadText(GetDlgItem(dialog.GetSafeHwnd(), 4033)), plat::FromUtf8(expected));
  dialog.SetFolderName("Invoices");
  dialog.ShowDocument("May");
  EXPECT_EQ(au::ReadText(GetDlgItem(dialog.GetSafeHwnd(), 4078)), u"Invoices\\May");
  // Too long for the line: the folder shrinks to three dots and the name is cut and ends in three
  // dots.
  dialog.ShowDocument(std::string(300, 'n'));
  std::u16string shown = au::ReadText(GetDlgItem(dialog.GetSafeHwnd(), 4078));
  EXPECT_EQ(shown.rfind(u"...\\", 0), 0u) << plat::ToUtf8(shown);
  EXPECT_TRUE(shown.ends_with(u"...")) << plat::ToUtf8(shown);
  // The clip of the library's resources plays until the dialog goes.
  HWND clip = GetDlgItem(dialog.GetSafeHwnd(), 4225);
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(dialog.Animation(), clip);
  EXPECT_TRUE(SendMessageW(clip, ACM_ISPLAYING, 0, 0));
  dialog.DestroyWindow();
  // The dialog must forget the clip's window when it is destroyed, or callers would be handed a
  // dead handle.
  EXPECT_EQ(dialog.Animation(), nullptr);
}

}  // namespace
