// Opening documents through the shell: web addresses and files of the root are recorded and
// nothing runs; anything else fails as a missing file. Finding a file's program through its
// type's "open" command. Beeps are recorded.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../com/com_registry.h"
#include "mfptest/root.h"
#include "plat/testing/automation.h"
#include "plat/testing/machine.h"
#include "plat/unicode.h"
#include "win/errhandlingapi.h"
#include "win/shellapi.h"

namespace {

namespace ui = plat::automation;

// Exercises ShellExecuteW, FindExecutableW and MessageBeep against a small document folder built
// under the test root. SetUp makes three files in C:\Docs and empties the recorded opens and
// beeps, so the tests can count from zero. A test then makes shell calls and reads what they left
// through ui::ShellOpens and ui::Beeps. Success shows as a returned code above 32; a refusal shows
// as an SE_ERR code, usually checked together with GetLastError. The FindExecutableW tests also
// write class entries first, which needs the Administrators setting made in SetUp.
class ShellExecTest : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    TestRoot::SetUp();
    plat::SetMachineSetting("Administrators", u"tester");  // installing programs writes HKCR
    std::filesystem::create_directories(Host("drive_c/Docs"));
    std::ofstream(Host("drive_c/Docs/page.html")) << "<HTML></HTML>";
    std::ofstream(Host("drive_c/Docs/notes.txt")) << "x";
    std::ofstream(Host("drive_c/Docs/viewer.exe")) << "x";
    ui::ClearShellOpens();
    ui::ClearBeeps();
  }
};

// ShellExecuteW and FindExecutableW return a number dressed as an HINSTANCE. Turning it back into
// an integer lets it be compared with 32 and with the SE_ERR codes.
ULONG_PTR Code(HINSTANCE h) { return reinterpret_cast<ULONG_PTR>(h); }

TEST_F(ShellExecTest, WebAddressesWithHostNameCharactersAreOpened) {
  struct Case {
    const char16_t* file;
    bool opens;
  };
  // The accepted rows cover a port, a path with query and fragment, a capital scheme, and
  // bracketed IPv6 with and without a zone. Most refused web rows differ in one detail, such as a
  // space, a user part, a letter in the port, a leading hyphen or an unclosed bracket.
  const Case cases[] = {
      {u"http://192.168.1.20", true},
      {u"https://printer-3.example.com:8443/admin/index.html?x=1#top", true},
      {u"HTTP://Device.Local/", true},
      {u"http://[fe80::1%eth0]/", true},
      {u"http://[2001:db8::5]", true},
      {u"http://", false},
      {u"http://host name/", false},
      {u"http://user@host/", false},
      {u"http://host;rm -rf /", false},
      {u"http://host/a b", false},
      {u"http://host/\"x\"", false},
      {u"http://host:80x/", false},
      {u"http://-host/", false},
      {u"http://[::1", false},
      {u"http://[zz::1]/", false},
      {u"ftp://host/", false},
      {u"javascript:alert(1)", false},
      {u"192.168.1.20", false},  // no scheme and no such file
      {u"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(plat::ToUtf8(c.file));
    // Clearing for each row makes the count of one below belong to this address and not to an
    // earlier row.
    ui::ClearShellOpens();
    // Several refused rows follow one another, so without this reset an error left by the previous
    // row would satisfy the check.
    SetLastError(0);
    const ULONG_PTR r = Code(ShellExecuteW(nullptr, u"open", c.file, nullptr, nullptr, SW_SHOWNORMAL));
    if (c.opens) {
      EXPECT_GT(r, 32u);
      // This must be an ASSERT, because the next line indexes the first record.
      ASSERT_EQ(1u, ui::ShellOpens().size());
      EXPECT_EQ(c.file, ui::ShellOpens()[0].file);
    } else {
      EXPECT_EQ(static_cast<ULONG_PTR>(SE_ERR_FNF), r);
      EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
      EXPECT_TRUE(ui::ShellOpens().empty());
    }
  }
}

TEST_F(ShellExecTest, ExistingFilesOfTheRootAreOpenedWithTheirArguments) {
  HWND owner = CreateWindowExW(0, u"Static", u"owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  // A null verb is recorded as "open". The file on disk is page.html in Docs, so it is found
  // regardless of case, while the record keeps the caller's spelling.
  EXPECT_GT(Code(ShellExecuteW(owner, nullptr, u"C:\\docs\\PAGE.html", nullptr, nullptr, SW_SHOWMAXIMIZED)), 32u);
  // The bare name is looked up in the given directory, so viewer.exe with C:\Docs is recorded as
  // C:\Docs\viewer.exe. The verb is accepted with a capital letter too.
  EXPECT_GT(Code(ShellExecuteW(nullptr, u"Open", u"viewer.exe", u"[fe80::1]", u"C:\\Docs", SW_SHOWMAXIMIZED)), 32u);
  // A folder can be opened like a file.
  EXPECT_GT(Code(ShellExecuteW(nullptr, u"open", u"C:\\Docs", nullptr, nullptr, SW_SHOWNORMAL)), 32u);
  const auto opens = ui::ShellOpens();
  ASSERT_EQ(3u, opens.size());
  EXPECT_EQ(owner, opens[0].owner);
  EXPECT_EQ(u"open", opens[0].verb);
  EXPECT_EQ(u"C:\\docs\\PAGE.html", opens[0].file);
  EXPECT_EQ(SW_SHOWMAXIMIZED, opens[0].show);
  EXPECT_EQ(u"C:\\Docs\\viewer.exe", opens[1].file);
  EXPECT_EQ(u"[fe80::1]", opens[1].parameters);
  EXPECT_EQ(u"C:\\Docs", opens[1].directory);
  EXPECT_EQ(u"C:\\Docs", opens[2].file);
  DestroyWindow(owner);
}

TEST_F(ShellExecTest, MissingFilesAndOtherVerbsFail) {
  SetLastError(0);
  EXPECT_EQ(static_cast<ULONG_PTR>(SE_ERR_FNF),
            Code(ShellExecuteW(nullptr, u"open", u"C:\\Docs\\none.html", nullptr, nullptr, SW_SHOWNORMAL)));
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
  EXPECT_EQ(static_cast<ULONG_PTR>(SE_ERR_FNF),
            Code(ShellExecuteW(nullptr, u"open", u"\\\\server\\share\\x.html", nullptr, nullptr, SW_SHOWNORMAL)));
  EXPECT_EQ(static_cast<ULONG_PTR>(SE_ERR_FNF),
            Code(ShellExecuteW(nullptr, nullptr, nullptr, nullptr, nullptr, SW_SHOWNORMAL)));
  // The calls above left ERROR_FILE_NOT_FOUND behind; clearing it shows that the next call sets
  // its own error.
  SetLastError(0);
  // notes.txt exists, so this failure is about the verb and gives SE_ERR_NOASSOC instead of
  // SE_ERR_FNF.
  EXPECT_EQ(static_cast<ULONG_PTR>(SE_ERR_NOASSOC),
            Code(ShellExecuteW(nullptr, u"print", u"C:\\Docs\\notes.txt", nullptr, nullptr, SW_SHOWNORMAL)));
  EXPECT_EQ(static_cast<DWORD>(ERROR_NO_ASSOCIATION), GetLastError());
  EXPECT_TRUE(ui::ShellOpens().empty());
}

TEST_F(ShellExecTest, FindExecutableGivesTheProgramOfTheTypesOpenCommand) {
  // The two types are registered differently: .html names the class htmlfile, which holds the
  // command, while .txt carries its command directly.
  SetClassesRootText(u".html", u"htmlfile");
  // The quotes mark where the program ends, so the spaces in its path are kept and the arguments
  // after it are dropped.
  SetClassesRootText(u"htmlfile\\shell\\open\\command", u"\"C:\\Program Files\\Web Browser\\browse.exe\" -url \"%1\"");
  SetClassesRootText(u".txt\\shell\\open\\command", u"C:\\Windows\\notepad.exe %1");
  WCHAR result[MAX_PATH] = u"junk";
  EXPECT_GT(Code(FindExecutableW(u"page.html", u"C:\\Docs", result)), 32u);
  EXPECT_EQ(std::u16string(u"C:\\Program Files\\Web Browser\\browse.exe"), result);
  EXPECT_GT(Code(FindExecutableW(u"C:\\Docs\\notes.txt", nullptr, result)), 32u);
  EXPECT_EQ(std::u16string(u"C:\\Windows\\notepad.exe"), result);
  // A program is its own answer: this test registers no command for .exe.
  EXPECT_GT(Code(FindExecutableW(u"C:\\Docs\\viewer.exe", nullptr, result)), 32u);
  EXPECT_EQ(std::u16string(u"C:\\Docs\\viewer.exe"), result);

  std::ofstream(Host("drive_c/Docs/data.bin")) << "x";
  SetLastError(0);
  EXPECT_EQ(static_cast<ULONG_PTR>(SE_ERR_NOASSOC), Code(FindExecutableW(u"C:\\Docs\\data.bin", nullptr, result)));
  // The buffer still held viewer.exe's path from the call before, so a failure must empty it.
  EXPECT_EQ(u'\0', result[0]);
  EXPECT_EQ(static_cast<DWORD>(ERROR_NO_ASSOCIATION), GetLastError());
  EXPECT_EQ(static_cast<ULONG_PTR>(SE_ERR_FNF), Code(FindExecutableW(u"C:\\Docs\\none.html", nullptr, result)));
  EXPECT_EQ(u'\0', result[0]);
}

TEST_F(ShellExecTest, FindExecutableRefusesAProgramPathThatDoesNotFit) {
  // The program path is 3 + 300 + 4 = 307 characters, more than MAX_PATH allows. The call fails
  // with an empty result rather than giving a cut path that would name another file.
  SetClassesRootText(u".txt\\shell\\open\\command", u"C:\\" + std::u16string(300, u'a') + u".exe %1");
  WCHAR result[MAX_PATH];
  EXPECT_EQ(static_cast<ULONG_PTR>(SE_ERR_NOASSOC), Code(FindExecutableW(u"C:\\Docs\\notes.txt", nullptr, result)));
  EXPECT_EQ(u'\0', result[0]);
}

TEST_F(ShellExecTest, BeepsAreRecordedInOrder) {
  EXPECT_TRUE(MessageBeep(0xFFFFFFFFu));
  EXPECT_TRUE(MessageBeep(MB_ICONEXCLAMATION));
  EXPECT_EQ((std::vector<UINT>{0xFFFFFFFFu, MB_ICONEXCLAMATION}), ui::Beeps());
  {
    // The callback turns a problem reported by the session into a test failure. The two beeps
    // above are still on record when the session begins.
    ui::Session session([](const std::string& why) { ADD_FAILURE() << why; });
    EXPECT_TRUE(ui::Beeps().empty());  // a session starts with empty records
  }
}

}  // namespace
