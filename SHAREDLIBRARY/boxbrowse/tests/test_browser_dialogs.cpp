// The browser's small windows driven as a person would: the exit confirmation and its log
// viewer, the retry message on its own thread, the connecting window.
#include <gtest/gtest.h>
#include <unistd.h>

#include <mfptest/libraries.h>
#include <mfptest/root.h>
#include <plat/testing/automation.h>
#include <plat/unicode.h>

#include <win/handleapi.h>
#include <win/libloaderapi.h>
#include <win/processthreadsapi.h>
#include <win/synchapi.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "boxbrowse/app.h"
#include "boxbrowse/backend.h"
#include "boxbrowse/browser_dialogs.h"
#include "boxbrowse/dialogs.h"
#include "boxbrowse/download.h"
#include "dialog_fixture.h"

namespace au = plat::automation;
namespace fs = std::filesystem;

namespace {

class BrowserDialogs : public boxtest::DialogTest {
 protected:
  void TearDown() override {
    CloseLogFileEditor();
    ::unsetenv("ECHOARGS_OUT");
    ::unsetenv("ECHOARGS_SLEEP");
    DialogTest::TearDown();
  }
  static int TextWidth(HWND control) {
    char16_t text[257] = {};
    GetWindowTextW(control, text, 257);
    HDC dc = GetDC(control);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0)));
    SIZE size{};
    GetTextExtentPoint32W(dc, text, static_cast<int>(std::u16string_view(text).size()), &size);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return size.cx;
  }
  // The processes running the host file `program`.
  static int Running(const fs::path& program) {
    int n = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc", ec)) {
      std::error_code link_ec;
      const fs::path exe = fs::read_symlink(e.path() / "exe", link_ec);
      if (!link_ec && exe == program) ++n;
    }
    return n;
  }
  template <class Pred>
  static bool WaitFor(Pred&& done) {
    for (int i = 0; i < 500 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done();
  }
};

TEST_F(BrowserDialogs, ExitConfirmationTextsLayoutAndAnswers) {
  for (int answer : {IDOK, IDCANCEL}) {
    au::Session ui(Fail);
    ui.ExpectDialog(4381, [&](au::DialogDriver& d) {
      EXPECT_EQ(au::ReadText(d.hwnd()), u"Close Box Browser");
      EXPECT_EQ(d.Text(4264), u"An automatic download is running. Stop it and close the browser?");
      EXPECT_EQ(d.Text(IDOK), u"OK");
      EXPECT_EQ(d.Text(IDCANCEL), u"Cancel");
      EXPECT_EQ(d.Text(4263), u"View Log File");
      // The three buttons, as wide as each other, grew by the view-log text's width + 15 less
      // their template width, and keep their template spacing (58 dialog units apart).
      const RECT ok = Place(d.hwnd(), d.Control(IDOK)), cancel = Place(d.hwnd(), d.Control(IDCANCEL)),
                 view = Place(d.hwnd(), d.Control(4263));
      RECT width{0, 0, 50, 0}, spacing{0, 0, 58, 0};
      MapDialogRect(d.hwnd(), &width);
      MapDialogRect(d.hwnd(), &spacing);
      const int growth = TextWidth(d.Control(4263)) - width.right + 15;
      for (const RECT& r : {ok, cancel, view}) EXPECT_EQ(r.right - r.left, width.right + growth);
      EXPECT_EQ(cancel.left - ok.left, spacing.right + growth);
      EXPECT_EQ(view.left - cancel.left, spacing.right + growth);
      EXPECT_EQ(ok.top, cancel.top);
      EXPECT_EQ(view.top, cancel.top);
      d.Click(answer);
    });
    CExitConfirmDlg dialog;
    EXPECT_EQ(dialog.DoModal(), answer == IDOK ? 1 : 2);
  }
}

TEST_F(BrowserDialogs, ViewLogEndsTheEditorItStartedBeforeTheNextOne) {
  // The text editor: a program that reports its command line and waits to be ended.
  const fs::path editor = Host("drive_c/Windows/Notepad.exe");
  fs::create_directories(editor.parent_path());
  fs::copy_file(mfptest::BuildDir() / "bin" / "echoargs", editor, fs::copy_options::overwrite_existing);
  const fs::path out = Host("editor-command.txt");
  ::setenv("ECHOARGS_OUT", out.c_str(), 1);
  ::setenv("ECHOARGS_SLEEP", "1", 1);
  g_strTempFolder = "C:\\Users\\tester\\AppData\\Local\\Temp\\Folder one";

  au::Session ui(Fail);
  ui.ExpectDialog(4381, [&](au::DialogDriver& d) {
    d.Click(4263);
    ASSERT_TRUE(WaitFor([&] { return fs::exists(out); }));
    std::ifstream in(out, std::ios::binary);
    std::string line;
    std::getline(in, line, '\0');
    EXPECT_EQ(line, "Notepad.exe \"C:\\Users\\tester\\AppData\\Local\\Temp\\Folder one\\LogFile.txt\"");
    std::string program, argument;
    for (int i = 0; i < 3; ++i) std::getline(in, line, '\0');  // show, cwd, dir
    std::getline(in, program, '\0');
    std::getline(in, argument, '\0');
    EXPECT_EQ(argument, "C:\\Users\\tester\\AppData\\Local\\Temp\\Folder one\\LogFile.txt");  // one argument
    in.close();
    fs::remove(out);
    EXPECT_EQ(Running(editor), 1);
    d.Click(4263);  // again: the first editor is ended, a second one runs
    ASSERT_TRUE(WaitFor([&] { return fs::exists(out); }));
    EXPECT_TRUE(WaitFor([&] { return Running(editor) == 1; }));
    d.Cancel();
  });
  CExitConfirmDlg dialog;
  EXPECT_EQ(dialog.DoModal(), 2);
  CloseLogFileEditor();
  EXPECT_TRUE(WaitFor([&] { return Running(editor) == 0; }));
}

TEST_F(BrowserDialogs, RetryMessageRunsOnItsOwnThreadUntilTheBrowserClosesIt) {
  std::atomic<CRetryMsgThread*> slot{nullptr};
  auto* thread = new CRetryMsgThread(nullptr, g_pBackEnd->GetLanguageModule(), &slot);
  slot = thread;
  ASSERT_TRUE(thread->CreateThread());
  ASSERT_TRUE(WaitFor([&] { return thread->DialogWindow() != nullptr; }));
  HWND dialog = thread->DialogWindow();
  char16_t text[257] = {};
  GetDlgItemTextW(dialog, 4242, text, 257);
  EXPECT_EQ(std::u16string(text), u"The automatic download failed. It will be tried again.");
  GetWindowTextW(dialog, text, 257);
  EXPECT_EQ(std::u16string(text), u"Error");
  EXPECT_NE(GetWindowThreadProcessId(dialog, nullptr), GetCurrentThreadId());
  // The browser's thread goes on meanwhile; its message ends the dialog, the thread and the
  // object, which clears the browser's pointer.
  PostMessageW(dialog, WM_BOX_USER_10, 0, 0);
  EXPECT_TRUE(WaitFor([&] { return slot.load() == nullptr; }));
  EXPECT_FALSE(IsWindow(dialog));
}

TEST_F(BrowserDialogs, ConnectingWindowShowsItsText) {
  CConnectionDialog window;
  ASSERT_TRUE(window.Create());
  window.ShowWindow(SW_SHOW);
  char16_t text[64] = {};
  GetDlgItemTextW(window.GetSafeHwnd(), 4257, text, 64);
  EXPECT_EQ(std::u16string(text), u" Connecting...");
  window.DestroyWindow();
}

TEST_F(BrowserDialogs, AboutBoxTextsAndPicturesByHost) {
  for (BOOL hosted : {FALSE, TRUE}) {
    SCOPED_TRACE(hosted ? "hosted" : "stand-alone");
    au::Session ui(Fail);
    ui.ExpectDialog(4053, [&](au::DialogDriver& d) {
      EXPECT_EQ(au::ReadText(d.hwnd()), hosted ? u"About Box Browser (Scanner)" : u"About Box Browser");
      const struct {
        int control;
        const char16_t* text;
      } texts[] = {
          {4057, u"Box Browser"},
          {4120, u"Version 1.0.0"},
          {4121, u"Copyright (C)   2026"},
          {4258, u"Lists the boxes of a device and downloads their documents."},
          {4262, u"The pictures are read with the box service's raster library."},
          {4259, u"Pages are saved as PDF, TIFF or JPEG files."},
          {4122, u"Copyright (C) All rights reserved.  2026"},
          {IDOK, u"OK"},
      };
      for (const auto& t : texts) EXPECT_EQ(d.Text(t.control), t.text) << t.control;
      // Window coordinates of a point of the dialog's client area.
      POINT origin{0, 0};
      ClientToScreen(d.hwnd(), &origin);
      const RECT window = au::ScreenRect(d.hwnd());
      const RECT area = Place(d.hwnd(), d.Control(4117)), label = Place(d.hwnd(), d.Control(4119));
      const int dx = origin.x - window.left, dy = origin.y - window.top;
      const auto image = d.Picture();
      ASSERT_GT(image.width, 0);
      const int cx = dx + (area.left + area.right) / 2, cy = dy + (area.top + area.bottom) / 2;
      // The card's colour in the middle (above its white band), the red margin transparent.
      EXPECT_EQ(image.at(cx, cy - 6), hosted ? RGB(0, 144, 64) : RGB(0, 64, 192));
      EXPECT_NE(image.at(cx - 23, cy - 6), RGB(255, 0, 0));
      // The logo at the label's left edge, halfway above it.
      const int logo_top = (label.top - 16) / 2;
      EXPECT_EQ(image.at(dx + label.left + 8, dy + logo_top + 8), RGB(32, 32, 32));
      EXPECT_NE(image.at(dx + label.left, dy + logo_top), RGB(255, 0, 0));
      d.Ok();
    });
    CSHLIBAboutFileDownLoader about(hosted);
    EXPECT_EQ(about.DoModal(), IDOK);
  }
}

TEST_F(BrowserDialogs, LoadingTheLibraryMakesItsWindowClassAndBackEnd) {
  const std::u16string path = mfptest::InstallLibrary("boxbrowse", u"C:\\Program Files\\Box Browser");
  mfptest::InstallLibrary("boxlang", u"C:\\Program Files\\Box Browser");
  HMODULE library = LoadLibraryW(path.c_str());
  ASSERT_NE(library, nullptr) << GetLastError();
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  EXPECT_TRUE(GetClassInfoExW(library, u"TwainFileDownloader", &wc));
  // The back end made at load found the language library beside the library.
  using GetLanguage = HMODULE (*)();
  auto get_language = reinterpret_cast<GetLanguage>(GetProcAddress(library, "fnSHLIBGetLoadLibrary"));
  ASSERT_NE(get_language, nullptr);
  EXPECT_NE(get_language(), nullptr);
  EXPECT_TRUE(FreeLibrary(library));
}

// A dialog of the library's resources hosting the browser's status bar.
class CBarHost : public CDialog {
 public:
  CBarHost() : CDialog(4362) {}
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    static const UINT ids[] = {ID_SEPARATOR, ID_SEPARATOR};
    created = bar.Create(this) && bar.SetIndicators(ids, 2);
    return TRUE;
  }
  CCustomStatusBar bar;
  bool created = false;
};

TEST_F(BrowserDialogs, StatusBarSpacingPanesAndItsOwnDestroy) {
  EXPECT_EQ(g_strLastStatus, "\n");
  au::Session ui(Fail);
  CBarHost host;
  ui.ExpectDialog(4362, [&](au::DialogDriver& d) {
    ASSERT_TRUE(host.created);
    int h = 0, v = 0, spacing = -1;
    ASSERT_TRUE(host.bar.GetStatusBarCtrl().GetBorders(h, v, spacing));
    EXPECT_EQ(host.bar.GetPaneSpacing(), spacing);
    // A text set without an update reaches the control with the texts' update.
    host.bar.SetPaneText(1, u"192.0.2.7", FALSE);
    host.bar.UpdatePanes(FALSE, TRUE);
    EXPECT_EQ(plat::ToUtf8(host.bar.GetStatusBarCtrl().GetText(1).str()), "192.0.2.7");
    d.Ok();
  });
  EXPECT_EQ(host.DoModal(), IDOK);
  EXPECT_EQ(host.bar.GetSafeHwnd(), nullptr);  // gone with its dialog
}

// The page counter's language text is filled by substitution, never used as a printf format: a
// translation with "%s" or with more conversions than numbers shows them as they stand.
TEST(PageCounterText, FillsTheFirstTwoIntegerConversions) {
  struct Case {
    const char* format;
    const char* shown;
  } cases[] = {
      {"%d/%d", "3/5"},       {"Page %i of %u", "Page 3 of 5"},
      {"%s/%d", "%s/3"},      {"%d/%d/%d %n", "3/5/%d %n"},
      {"100%% %d", "100% 3"}, {"%", "%"},
      {"none", "none"},
  };
  for (const Case& c : cases) EXPECT_EQ(PageCounterText(c.format, 3, 5), c.shown) << c.format;
}

}  // namespace
