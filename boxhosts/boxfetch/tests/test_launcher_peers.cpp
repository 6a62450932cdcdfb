// The launcher: its start run in the test's process for what it shows (messages, splash,
// the browser), and the program itself started in the system root for its single-instance
// behaviour and exit codes.
#include <gtest/gtest.h>

#include <afx/afxwin.h>
#include <win/handleapi.h>
#include <win/processthreadsapi.h>
#include <win/synchapi.h>

#include <chrono>
#include <thread>

#include "boxfetch/launcher.h"
#include "window_fixture.h"

namespace {

using namespace boxtest;

constexpr const char16_t* kSystem = u"C:\\Windows\\System32";

// The launcher with the process's end recorded instead of taken.
class TestLauncher : public CFDFileDownLoaderApp {
 public:
  int ended = -1;
  bool splash_shown = false;

 protected:
  void EndProcess(UINT code) override { ended = static_cast<int>(code); }
  void HoldSplash(CWnd& splash) override {
    splash_shown = true;
    au::SavePicture(splash.GetSafeHwnd(), WindowTest::PicturePath("splash.png"));
  }
};

class Launcher : public WindowTest {
 protected:
  // Installs the browser library (or a stand-in under its name) in the system directory.
  static void InstallBrowser(const std::string& library = "boxbrowse", bool language = true) {
    mfptest::InstallLibrary(library, kSystem, u"boxbrowse.dll");
    if (language) mfptest::InstallLibrary("boxlang", kSystem);
  }
};

// The launcher's messages when the browser library cannot be used, as a table.
struct Refusal {
  const char* name;
  const char* library;  // installed as boxbrowse.dll; nullptr: none
  const char16_t* text;
  int ended;  // the process end asked for, -1 none
};

class LauncherRefusals : public Launcher, public ::testing::WithParamInterface<Refusal> {};

TEST_P(LauncherRefusals, ShowItsMessageAndEnd) {
  const Refusal& r = GetParam();
  if (r.library) InstallBrowser(r.library, false);
  au::Session ui(Fail);
  ui.ExpectMessageBox(r.text, IDOK);
  TestLauncher app;
  EXPECT_FALSE(app.InitInstance());
  EXPECT_EQ(app.ended, r.ended);
  EXPECT_EQ(app.ExitInstance(), 1);
  const auto boxes = ui.MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, r.text);
  EXPECT_EQ(boxes[0].caption, u"Error");
  EXPECT_EQ(boxes[0].flags & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
}

const Refusal kRefusals[] = {
    {"NoLibrary", nullptr, u"Unable to load SharedLibrary dll", 0},
    // A library without any of the browser's exports.
    {"NoExports", "boxlang", u"Could not get address of SharedLibrary \t\t\t\t\tfunction", -1},
    {"NoRunExport", "boxbrowse_standin", u"Could not get address of SharedLibrary function\t\t\t", -1},
};

INSTANTIATE_TEST_SUITE_P(Table, LauncherRefusals, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Launcher, AHeldMutexEndsTheStartWithoutLoadingAnything) {
  InstallBrowser();
  HANDLE held = CreateMutexW(nullptr, TRUE, kLauncherMutex);
  ASSERT_NE(held, nullptr);
  au::Session ui(Fail);
  TestLauncher app;
  EXPECT_FALSE(app.InitInstance());
  EXPECT_EQ(app.ended, -1);
  EXPECT_TRUE(ui.MessageBoxes().empty());
  EXPECT_EQ(GetModuleHandleW(u"boxbrowse.dll"), nullptr);
  app.ExitInstance();
  CloseHandle(held);
}

TEST_F(Launcher, AWindowWithTheBrowserTitleIsBroughtUpAndTheStartEndsWithOne) {
  InstallBrowser();
  CWnd other;
  ASSERT_TRUE(other.CreateEx(0, u"Static", u"Box Browser", WS_POPUP | WS_VISIBLE, CRect(0, 0, 100, 50), nullptr, 0));
  au::Session ui(Fail);
  TestLauncher app;
  EXPECT_FALSE(app.InitInstance());
  EXPECT_EQ(app.ended, 1);
  EXPECT_EQ(GetForegroundWindow(), other.GetSafeHwnd());
  app.ExitInstance();
  other.DestroyWindow();
}

TEST_F(Launcher, ShowsTheSplashRunsTheBrowserAndEndsWithOne) {
  StartDevice();
  InstallBrowser();
  SeedChosenDevice();
  SeedLastSelected();
  au::Session ui(Fail);
  bool browsed = false;
  ui.ExpectDialog(4000, [&](au::DialogDriver& d) {
    browsed = true;
    EXPECT_EQ(au::TreeItems(d.Control(4004)).size(), 3u);
    d.Click(4020);
  });
  TestLauncher app;
  EXPECT_TRUE(app.InitInstance());
  EXPECT_TRUE(app.splash_shown);
  EXPECT_TRUE(browsed);
  EXPECT_EQ(app.ended, -1);
  // No main window: the program ends at once, with 1.
  EXPECT_EQ(app.Run(), 1);
  EXPECT_TRUE(ui.MessageBoxes().empty());
}

TEST_F(Launcher, WithoutTheLanguageLibraryTheBrowserRunsWithoutTheTitleCheck) {
  InstallBrowser("boxbrowse", false);
  CWnd other;
  ASSERT_TRUE(other.CreateEx(0, u"Static", u"Box Browser", WS_POPUP, CRect(0, 0, 100, 50), nullptr, 0));
  au::Session ui(Fail);
  ui.ExpectMessageBox(u"Error In Loading the String", IDOK);
  ui.ExpectMessageBox(u"Loading boxlang.dll is failed", IDOK);
  ui.ExpectDialog(4000, [&](au::DialogDriver& d) { d.Click(4020); });
  TestLauncher app;
  EXPECT_TRUE(app.InitInstance());
  EXPECT_EQ(app.ended, -1);
  app.ExitInstance();
  other.DestroyWindow();
}

// The program started in the root, as a person starts it.
struct Program {
  PROCESS_INFORMATION pi{};
  bool Start(const std::u16string& path) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    std::u16string line = u"\"" + path + u"\"";
    return CreateProcessW(path.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
  }
  // The exit code, or -1 when it is still running after `ms`.
  int Wait(DWORD ms) {
    if (WaitForSingleObject(pi.hProcess, ms) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    return static_cast<int>(code);
  }
  ~Program() {
    if (pi.hProcess) CloseHandle(pi.hProcess);
    if (pi.hThread) CloseHandle(pi.hThread);
  }
};

// WM_CLOSE to the program's browser window, answered by that program.
void CloseBrowser(HWND window) {
  DWORD_PTR result = 0;
  SendMessageTimeoutW(window, WM_CLOSE, 0, 0, SMTO_BLOCK, 5000, &result);
}

HWND WaitForBrowser() {
  for (int i = 0; i < 300; ++i) {
    if (HWND w = FindWindowW(u"TwainFileDownloader", u"Box Browser")) return w;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return nullptr;
}

TEST_F(Launcher, TheProgramRunsOnceASecondStartEndsWithOneAndCloseEndsWithOne) {
  StartDevice();
  const std::u16string folder = u"C:\\Program Files\\Box Browser";
  const std::u16string program = mfptest::InstallProgram("boxfetch", folder);
  mfptest::InstallLibrary("boxbrowse", folder);
  mfptest::InstallLibrary("boxlang", folder);
  SeedChosenDevice();
  SeedLastSelected();
  Program first;
  ASSERT_TRUE(first.Start(program)) << GetLastError();
  HWND browser = WaitForBrowser();
  ASSERT_NE(browser, nullptr);
  // The second finds the first's window and ends without a browser of its own.
  Program second;
  ASSERT_TRUE(second.Start(program));
  EXPECT_EQ(second.Wait(20000), 1);
  EXPECT_TRUE(IsWindow(browser));
  CloseBrowser(browser);
  EXPECT_EQ(first.Wait(20000), 1);
  // The mutex went with the first: a third start runs the browser again.
  Program third;
  ASSERT_TRUE(third.Start(program));
  HWND again = WaitForBrowser();
  ASSERT_NE(again, nullptr);
  CloseBrowser(again);
  EXPECT_EQ(third.Wait(20000), 1);
}

TEST_F(Launcher, ASecondStartRestoresTheFirstsMinimisedBrowser) {
  StartDevice();
  const std::u16string folder = u"C:\\Program Files\\Box Browser";
  const std::u16string program = mfptest::InstallProgram("boxfetch", folder);
  mfptest::InstallLibrary("boxbrowse", folder);
  mfptest::InstallLibrary("boxlang", folder);
  SeedChosenDevice();
  SeedLastSelected();
  Program first;
  ASSERT_TRUE(first.Start(program)) << GetLastError();
  HWND browser = WaitForBrowser();
  ASSERT_NE(browser, nullptr);
  ShowWindow(browser, SW_MINIMIZE);  // carried out by the first program on its window
  ASSERT_TRUE(IsIconic(browser));
  Program second;
  ASSERT_TRUE(second.Start(program));
  EXPECT_EQ(second.Wait(20000), 1);
  EXPECT_FALSE(IsIconic(browser));
  EXPECT_TRUE(IsWindow(browser));
  CloseBrowser(browser);
  EXPECT_EQ(first.Wait(20000), 1);
}

// The first launcher's browser shows a message box; a second start, a process of its own, asks
// the top-level windows with 9998, finds the browser answering through the box's loop and
// brings it to the front, ending with 1.
TEST_F(Launcher, ASecondStartFindsTheBrowserByItsAnswerWhileAMessageBoxIsOpen) {
  StartDevice();
  SeedChosenDevice();
  SeedLastSelected();
  Install();
  const std::u16string program = mfptest::InstallProgram("boxfetch", kProgramFolder);
  // Held as the first launcher holds it while its browser runs.
  HANDLE held = CreateMutexW(nullptr, TRUE, kLauncherMutex);
  ASSERT_NE(held, nullptr);
  au::Session ui(Fail);
  HWND browser = nullptr, front_before = nullptr, front_after = nullptr;
  int second_code = -2;
  ui.ExpectMessageBox(u"The device could not be reached.", [&](HWND box) {
    SetForegroundWindow(box);
    front_before = GetForegroundWindow();
    Program second;
    if (!second.Start(program)) {
      ADD_FAILURE() << GetLastError();
      return IDOK;
    }
    // The box's thread answers what other threads and processes send, as the box's loop does.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (WaitForSingleObject(second.pi.hProcess, 0) != WAIT_OBJECT_0 && std::chrono::steady_clock::now() < until) {
      MSG m;
      while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
      MsgWaitForMultipleObjects(1, &second.pi.hProcess, FALSE, 20, QS_ALLINPUT);
    }
    second_code = second.Wait(0);
    front_after = GetForegroundWindow();
    return IDOK;
  });
  ui.ExpectDialog(4000, [&](au::DialogDriver& d) {
    browser = d.hwnd();
    service_->SetFaults(R"([{"match": "boxnwConnect", "action": "result", "value": 214}])");
    d.ChooseMenu(32835);  // Refresh: the connection refused, its message box
    d.Click(4020);
  });
  EXPECT_EQ(Run(0), 0u);
  CloseHandle(held);
  EXPECT_EQ(ui.PendingExpectations(), 0u);
  ASSERT_NE(browser, nullptr);
  EXPECT_NE(front_before, browser);
  EXPECT_EQ(second_code, 1);
  EXPECT_EQ(front_after, browser);
}

TEST_F(Launcher, TheProgramWithoutTheBrowserLibraryEndsWithZero) {
  const std::u16string program = mfptest::InstallProgram("boxfetch", u"C:\\Program Files\\Box Browser");
  Program p;
  ASSERT_TRUE(p.Start(program));
  EXPECT_EQ(p.Wait(20000), 0);
}

}  // namespace
