// The automatic download inside the browser window, on the window class itself: the Start,
// Stop, Summary and Close commands, the timers that start the next pass, the retry message and
// Start with saved settings, against the simulated device, the clock fixed and advancing by
// itself whenever every thread waits (passes minutes apart run at once).
#include <gtest/gtest.h>

#include <boxservice/pages.h>
#include <mfptest/autodownload_script.h>
#include <plat/testing/automation.h>
#include <plat/testing/clock.h>
#include <win/commctrl.h>
#include <win/synchapi.h>
#include <win/sysinfoapi.h>
#include <win/winuser.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <algorithm>
#include <sstream>
#include <thread>

#include "AutoDownload/engine.h"
#include "AutoDownload/logger.h"
#include "AutoDownload/settings.h"
#include "AutoDownload/wizard_flow.h"
#include "backend_fixture.h"
#include "boxbrowse/browser.h"
#include "boxbrowse/browser_dialogs.h"
#include "boxbrowse/devices.h"
#include "boxbrowse/dialogs.h"
#include "boxbrowse/download.h"
#include "file_checks.h"
#include "window_fixture.h"

namespace {

using namespace boxtest;
namespace fs = std::filesystem;

constexpr const char* kAdKey = "SOFTWARE\\Korvath-vrel\\Korvath-vrel Client\\Automatic DownLoad";
constexpr int kW = 64, kH = 48;

// The office box: box 1 "Scans" with "old" (updated before the saved time 1700000200) and "new"
// (after it), one black-and-white page each; `with_box` false: the box has gone.
std::string Profile(bool with_box = true) {
  const std::string g4 = boxservice::G4Bars(kW, kH);
  auto doc = [&](int id, const char* name, int updated) {
    return "{\"id\": " + std::to_string(id) + ", \"name\": \"" + name + "\", \"updated\": " + std::to_string(updated) +
           ", \"num_pages\": 1, \"pages\": [{\"no\": 1, \"size\": " + std::to_string(g4.size()) +
           ", \"path\": \"/g4\", \"format\": 9, \"color\": 1, \"source\": 2, \"mres\": 2000, \"sres\": 2000, "
           "\"mlen\": 64, \"slen\": 48}]}";
  };
  const std::string box = R"({"no": 1, "name": "Scans", "documents": [)" + doc(10, "old", 1700000100) + ", " +
                          doc(11, "new", 1700000300) + "]}";
  return R"({"version": "V1.0", "session_id": 9,
    "engine": {"version": "ENGINE V2.0", "mac": "00:11:22:33:44:55", "time": 1700000500},
    "boxes": [)" +
         (with_box ? box : std::string(R"({"no": 7, "name": "Other", "documents": []})")) + "]}";
}

int g_wizardRuns = 0;
int g_pollingInterval = 5;
// The wizard finished as a person would finish it: box 1, PDF into C:\AD\, every `interval` minutes.
bool FinishedWizard(CWnd*) {
  ++g_wizardRuns;
  g_adSettings = AutoDownloadSettings{};
  g_adSettings.pollingInterval = g_pollingInterval;
  g_adSettings.boxNumber = 1;
  g_adSettings.boxText = "001 Scans";
  g_adSettings.targetFolder = "C:\\AD\\";
  g_adSettings.fileFormat = 3;
  g_adSettings.compression = 0;
  g_nBoxIndex = 0;
  g_nBoxNumber = 1;
  g_bFirstPass = 1;
  WindowTest::SetText(kAdKey, "Target Folder", "C:\\AD\\");
  return true;
}
bool CancelledWizard(CWnd*) {
  ++g_wizardRuns;
  return false;
}

// The commands the browser window sent itself (the refresh, 32835, among them).
std::vector<UINT> g_commands;
WNDPROC g_browserProc = nullptr;
LRESULT CALLBACK RecordCommands(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_COMMAND) g_commands.push_back(LOWORD(wp));
  return CallWindowProcW(g_browserProc, w, m, wp, lp);
}

// Status pane 1 tells when the next pass comes: a pass has ended.
bool NextText(HWND w) { return WindowTest::PaneText(w, 1).rfind(u"Next download in", 0) == 0; }

// Answers the window's messages until `done` (host time bounded). The thread waits in the
// layer meanwhile, so the clock jumps to the next timer whenever nothing else runs. Each new
// text of status pane 1 goes into `panes`.
bool Pump(HWND w, const std::function<bool()>& done, std::vector<std::u16string>* panes = nullptr) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  std::u16string last;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 1000, QS_ALLINPUT);
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (!IsDialogMessageW(w, &m)) DispatchMessageW(&m);
      const std::u16string pane = WindowTest::PaneText(w, 1);
      if (panes && pane != last) panes->push_back(pane);
      last = pane;
      if (done()) return true;
    }
  }
  return true;
}

// On the retry message's thread: answers its messages until the browser has ended it. The
// wait has no time-out of its own, so it never holds the clock.
void AwaitEnded(HWND dialog) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (IsWindowVisible(dialog) && std::chrono::steady_clock::now() < until) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_ALLINPUT);
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  }
}

class AutoDownloadWindow : public BrowserTest {
 protected:
  void SetUp() override {
    BrowserTest::SetUp();
    ASSERT_TRUE(RegisterBrowserWindowClass(AfxGetInstanceHandle()));
    StartDevice(Profile());
    std::filesystem::create_directories(service_->dir() / "files");
    std::ofstream(service_->dir() / "files" / "g4", std::ios::binary) << boxservice::G4Bars(kW, kH);
    WindowTest::SetText(kTwainKey, "Last Selected IP", kDevice);
    WindowTest::SetText(kTwainKey, "Last Selected Name", "Office MFP");
    fs::create_directories(Host("drive_c/AD"));
    g_bAutoDownloadOn = 0;
    g_nLastADSetting = 0;
    g_nLastADStatus = 0;
    g_bResumeAD = 0;
    g_bTimeQuerySupported = 1;
    g_bRetryListing = 0;
    g_nLastDownloadTime = 0;
    g_wizardRuns = 0;
    g_pollingInterval = 5;
    g_commands.clear();
    g_pfnAutoDownloadWizard = FinishedWizard;
    plat::SetFixedClock(SYSTEMTIME{2026, 12, 3, 16, 9, 0, 0, 0});
    plat::SetFixedClockAutoAdvance(true);
  }
  void TearDown() override {
    plat::ClearFixedClock();
    g_pfnAutoDownloadWizard = RunAutoDownloadWizard;
    ReleaseAutoDownload();
    CADLogger::Release();
    g_bAutoDownloadOn = 0;
    BrowserTest::TearDown();
  }

  // Runs the stand-alone browser with `script`; the browser's end code.
  INT_PTR WithBrowser(au::Session& ui, const std::function<void(CSHLIBSharedLibrary&, au::DialogDriver&)>& script) {
    CSHLIBSharedLibrary browser(0);
    ui.ExpectDialog(4000, [&](au::DialogDriver& d) {
      g_browserProc = reinterpret_cast<WNDPROC>(
          SetWindowLongPtrW(d.hwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RecordCommands)));
      script(browser, d);
    });
    return browser.DoModal();
  }

  // Starts the automatic download and answers messages until `done`; `during` runs once while
  // the pass's progress window is up.
  bool StartAndPump(CSHLIBSharedLibrary& b, HWND w, const std::function<void()>& during,
                    const std::function<bool()>& done) {
    bool ran = false;
    au::ChooseMenuCommand(w, 32964);
    const bool ok = Pump(w, [&] {
      if (!ran && g_pDownloadProgress && b.m_pAutoDownload->State() == 1) {
        ran = true;
        during();
      }
      return ran && done();
    });
    EXPECT_TRUE(ran);
    return ok;
  }
  // Starts the automatic download from the menu and waits until its first pass has ended.
  bool StartAndAwaitPass(HWND w) {
    au::ChooseMenuCommand(w, 32964);
    return Pump(w, [&] { return NextText(w); });
  }
  // The Stop command with its status dialog answered.
  static void Stop(au::Session& ui, HWND w) {
    ui.ExpectDialog(135, [](au::DialogDriver& s) { s.Ok(); });
    au::ChooseMenuCommand(w, 32965);
  }
  int Requests(const std::string& operation) {
    int n = 0;
    for (auto& r : service_->Requests()) n += r.Operation() == operation;
    return n;
  }
  // The host path of a Windows path on drive C.
  fs::path HostPath(const std::string& windows) {
    std::string p = windows.substr(3);
    for (char& c : p)
      if (c == '\\') c = '/';
    return Host("drive_c/" + p);
  }
  std::string ReadLog() {
    std::ifstream in(HostPath(g_strTempFolder + "\\LogFile.txt"), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

TEST_F(AutoDownloadWindow, TheMinutesCountDownThenTheNextPassStarts) {
  au::Session ui(WindowTest::Fail);
  std::vector<std::u16string> panes;
  std::vector<ULONGLONG> ticks;
  ULONGLONG first_end = 0;
  WithBrowser(ui, [&](CSHLIBSharedLibrary& b, au::DialogDriver& d) {
    ASSERT_TRUE(StartAndAwaitPass(d.hwnd()));
    first_end = GetTickCount64();
    EXPECT_TRUE(fs::exists(Host("drive_c/AD/old.pdf")));
    EXPECT_TRUE(fs::exists(Host("drive_c/AD/new.pdf")));
    EXPECT_EQ(au::ReadText(d.hwnd()), u"Box Browser - 001 Scans");
    EXPECT_EQ(WindowTest::PaneText(d.hwnd(), 1), u"Next download in 5 minutes (001 Scans)");
    // Between passes Stop, Summary and Close answer; browsing stays locked.
    EXPECT_TRUE(IsWindowEnabled(d.hwnd()));
    EXPECT_TRUE(d.Enabled(4020));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d.hwnd(), 4004)));
    const auto menu = d.Menu();
    EXPECT_FALSE(menu[0].items[5].items[0].enabled);
    EXPECT_TRUE(menu[0].items[5].items[1].enabled);
    EXPECT_TRUE(menu[0].items[5].items[2].enabled);
    const int sessions = Requests("boxnwConnect");
    std::u16string last = WindowTest::PaneText(d.hwnd(), 1);
    ASSERT_TRUE(Pump(d.hwnd(), [&] {
      const std::u16string pane = WindowTest::PaneText(d.hwnd(), 1);
      if (pane != last) {
        panes.push_back(pane);
        ticks.push_back(GetTickCount64() - first_end);
        last = pane;
      }
      return Requests("boxnwConnect") > sessions && NextText(d.hwnd());
    }));
    EXPECT_EQ(b.m_nRetryCount, 0);
    Stop(ui, d.hwnd());
    d.Click(4020);
  });
  // Each minute's tick shows what is left, then the pass starts when the interval is over (the
  // fifth tick, due at the same moment, may show 0 just before it).
  const std::vector<std::pair<ULONGLONG, std::u16string>> expected = {
      {60'000, u"Next download in 4 minutes (001 Scans)"},
      {120'000, u"Next download in 3 minutes (001 Scans)"},
      {180'000, u"Next download in 2 minutes (001 Scans)"},
      {240'000, u"Next download in 1 minutes (001 Scans)"}};
  ASSERT_GE(panes.size(), expected.size() + 1);
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(ticks[i], expected[i].first) << i;
    EXPECT_EQ(panes[i], expected[i].second) << i;
  }
  size_t next = expected.size();
  if (panes[next] == u"Next download in 0 minutes (001 Scans)") ++next;
  ASSERT_LT(next, panes.size());
  EXPECT_EQ(panes[next], u"Automatic download is running.");
  EXPECT_EQ(ticks[next], 300'000u);
}

TEST_F(AutoDownloadWindow, SwitchedOffWhileTheNextPassPendsNoPassStarts) {
  au::Session ui(WindowTest::Fail);
  WithBrowser(ui, [&](CSHLIBSharedLibrary& b, au::DialogDriver& d) {
    ASSERT_TRUE(StartAndAwaitPass(d.hwnd()));
    const int sessions = Requests("boxnwConnect");
    const ULONGLONG now = GetTickCount64();
    g_bAutoDownloadOn = 0;
    ASSERT_TRUE(Pump(d.hwnd(), [&] { return GetTickCount64() >= now + 11 * 60'000; }));
    EXPECT_EQ(Requests("boxnwConnect"), sessions);
    EXPECT_EQ(b.m_pAutoDownload->State(), 2);
    g_bAutoDownloadOn = 1;
    Stop(ui, d.hwnd());
    d.Click(4020);
  });
}

TEST_F(AutoDownloadWindow, WithAPollingIntervalOfZeroNoNextPassIsSet) {
  g_pollingInterval = 0;
  au::Session ui(WindowTest::Fail);
  WithBrowser(ui, [&](CSHLIBSharedLibrary& b, au::DialogDriver& d) {
    au::ChooseMenuCommand(d.hwnd(), 32964);
    ASSERT_TRUE(Pump(d.hwnd(), [&] { return WindowTest::PaneText(d.hwnd(), 1) == u"The download is complete."; }));
    const int sessions = Requests("boxnwConnect");
    const ULONGLONG now = GetTickCount64();
    ASSERT_TRUE(Pump(d.hwnd(), [&] { return GetTickCount64() >= now + 3 * 60'000; }));
    EXPECT_EQ(Requests("boxnwConnect"), sessions);
    EXPECT_EQ(WindowTest::PaneText(d.hwnd(), 1), u"The download is complete.");
    EXPECT_EQ(b.m_pAutoDownload->State(), 2);
    Stop(ui, d.hwnd());
    d.Click(4020);
  });
}

// A pass that fails shows the retry message on a thread of its own; the next pass first ends
// that message and waits for its thread, and only then asks the device.
TEST_F(AutoDownloadWindow, TheRetryMessageIsEndedBeforeTheNextPass) {
  g_pollingInterval = 1;
  service_->SetProfile(Profile(false));  // the box has gone: retried
  au::Session ui(WindowTest::Fail);
  int requests_when_shown = -1, requests_when_ended = -1;
  ui.ExpectDialog(4362, [&](au::DialogDriver& r) {
    requests_when_shown = static_cast<int>(service_->Requests().size());
    EXPECT_EQ(r.Text(4242), u"The automatic download failed. It will be tried again.");
    service_->SetProfile(Profile());  // the box is back for the next pass
    AwaitEnded(r.hwnd());
    requests_when_ended = static_cast<int>(service_->Requests().size());
  });
  WithBrowser(ui, [&](CSHLIBSharedLibrary& b, au::DialogDriver& d) {
    au::ChooseMenuCommand(d.hwnd(), 32964);
    EXPECT_EQ(b.m_nRetryCount, 1);
    EXPECT_TRUE(d.Menu()[0].items[5].items[1].enabled);   // Stop
    EXPECT_FALSE(d.Menu()[0].items[5].items[0].enabled);  // Start
    ASSERT_TRUE(Pump(d.hwnd(), [&] { return fs::exists(Host("drive_c/AD/new.pdf")) && NextText(d.hwnd()); }));
    EXPECT_EQ(b.m_nRetryCount, 0);
    Stop(ui, d.hwnd());
    d.Click(4020);
  });
  EXPECT_GT(requests_when_shown, 0);
  EXPECT_EQ(requests_when_ended, requests_when_shown);
  EXPECT_GT(static_cast<int>(service_->Requests().size()), requests_when_ended);
}

// Four failed passes in a row are retried, each with its retry message; the fifth ends the
// automatic download: no failure message after the retries, the summary all the same, and the
// browser given back.
TEST_F(AutoDownloadWindow, TheFifthFailureInARowEndsItWithTheSummaryAndNoMessage) {
  g_pollingInterval = 1;
  service_->SetProfile(Profile(false));  // the box has gone
  au::Session ui(WindowTest::Fail);
  int retries = 0;
  for (int i = 0; i < 4; ++i)
    ui.ExpectDialog(4362, [&](au::DialogDriver& r) {
      ++retries;
      AwaitEnded(r.hwnd());
    });
  bool summary = false;
  ui.ExpectDialog(135, [&](au::DialogDriver& s) {
    summary = true;
    EXPECT_EQ(s.Text(4209), u": The automatic download has failed.");
    s.Ok();
  });
  WithBrowser(ui, [&](CSHLIBSharedLibrary& b, au::DialogDriver& d) {
    au::ChooseMenuCommand(d.hwnd(), 32964);
    ASSERT_TRUE(Pump(d.hwnd(), [&] { return summary && g_bAutoDownloadOn == 0; }));
    EXPECT_EQ(retries, 4);
    EXPECT_EQ(b.m_nRetryCount, 0);
    EXPECT_EQ(au::ReadText(d.hwnd()), u"Box Browser");
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d.hwnd(), 4004)));
    EXPECT_NE(std::find(g_commands.begin(), g_commands.end(), 32835u), g_commands.end());  // the refresh
    d.Click(4020);                                                                         // ended: no question
  });
  for (const auto& box : ui.MessageBoxes()) ADD_FAILURE() << plat::ToUtf8(box.text);
}

TEST_F(AutoDownloadWindow, SummaryDuringAPassDoesNothingBetweenPassesItShowsTheStatus) {
  au::Session ui(WindowTest::Fail);
  WithBrowser(ui, [&](CSHLIBSharedLibrary& b, au::DialogDriver& d) {
    bool pictured = false;
    ASSERT_TRUE(StartAndPump(
        b, d.hwnd(),
        [&] {
          SendMessageW(d.hwnd(), WM_COMMAND, 32966, 0);
          EXPECT_EQ(au::FindDialog(135), nullptr);
        },
        [&] {
          // The browser and its progress window once a page is on its way.
          if (!pictured && g_pDownloadProgress && g_pDownloadProgress->GetSafeHwnd()) {
            HWND progress = g_pDownloadProgress->GetSafeHwnd();
            if (au::ReadText(GetDlgItem(progress, 4033)).find(u"1/1") != std::u16string::npos) {
              pictured = true;
              au::SavePicture(d.hwnd(), WindowTest::PicturePath("autodownload-browser-pass.png"));
              au::SavePicture(progress, WindowTest::PicturePath("autodownload-progress.png"));
            }
          }
          return NextText(d.hwnd());
        }));
    EXPECT_TRUE(pictured);
    SendMessageW(d.hwnd(), WM_COMMAND, 32966, 0);
    HWND status = au::FindDialog(135);
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(au::ReadText(status), u"Automatic Download Status");
    EXPECT_EQ(au::ReadText(GetDlgItem(status, 4207)), u": 2 documents, 2 pages");
    au::Click(GetDlgItem(status, IDOK));
    EXPECT_FALSE(IsWindow(status));
    Stop(ui, d.hwnd());
    d.Click(4020);
  });
}

// Close asks first while a pass runs and while the engine waits for the next; Cancel keeps
// both the browser and the automatic download; OK ends them and keeps the run state.
TEST_F(AutoDownloadWindow, CloseAsksWhetherRunningOrIdleCancelKeepsItRunning) {
  au::Session ui(WindowTest::Fail);
  const INT_PTR end = WithBrowser(ui, [&](CSHLIBSharedLibrary& b, au::DialogDriver& d) {
    ASSERT_TRUE(StartAndPump(
        b, d.hwnd(),
        [&] {
          ui.ExpectDialog(4381, [](au::DialogDriver& q) { q.Cancel(); });
          SendMessageW(d.hwnd(), WM_COMMAND, 32795, 0);
          EXPECT_EQ(b.m_pAutoDownload->State(), 1);
          EXPECT_EQ(g_nLastADStatus.load(), 0);
        },
        [&] { return NextText(d.hwnd()); }));
    ui.ExpectDialog(4381, [](au::DialogDriver& q) { q.Cancel(); });
    d.Click(4020);
    EXPECT_EQ(b.m_pAutoDownload->State(), 2);
    EXPECT_EQ(g_bAutoDownloadOn.load(), 1);
    EXPECT_TRUE(IsWindow(d.hwnd()));
    ui.ExpectDialog(4381, [](au::DialogDriver& q) { q.Ok(); });
    d.Click(4020);
  });
  EXPECT_EQ(end, 0);
  EXPECT_EQ(WindowTest::Text(kAdKey, "Last AD Status"), "1");
  EXPECT_EQ(WindowTest::Text(kAdKey, "Last AD Setting"), "1");
  EXPECT_EQ(WindowTest::Text(kAdKey, "Last IP Selected"), kDevice);
  EXPECT_EQ(g_bAutoDownloadOn.load(), 0);
  EXPECT_EQ(GetAutoDownload()->State(), 0);
}

// Closing during a pass cancels it: the engine stops, its window goes, the browser ends and
// the run state says it was running.
TEST_F(AutoDownloadWindow, CloseDuringAPassStopsTheEngineAndKeepsTheRunState) {
  au::Session ui(WindowTest::Fail);
  const INT_PTR end = WithBrowser(ui, [&](CSHLIBSharedLibrary& b, au::DialogDriver& d) {
    ASSERT_TRUE(StartAndPump(
        b, d.hwnd(),
        [&] {
          ui.ExpectDialog(4381, [](au::DialogDriver& q) { q.Ok(); });
          SendMessageW(d.hwnd(), WM_COMMAND, 32795, 0);
        },
        [&] { return !IsWindowVisible(d.hwnd()); }));
    EXPECT_EQ(g_pDownloadProgress, nullptr);
    EXPECT_EQ(b.m_pAutoDownload->State(), 0);
  });
  EXPECT_EQ(end, 0);
  EXPECT_EQ(g_bAutoDownloadOn.load(), 0);
  EXPECT_EQ(WindowTest::Text(kAdKey, "Last AD Status"), "1");
}

TEST_F(AutoDownloadWindow, StopWritesTheStoppedLineShowsTheStatusAndReconnects) {
  // The text editor: a program that reports its command line and waits to be ended.
  const fs::path editor = Host("drive_c/Windows/Notepad.exe");
  fs::create_directories(editor.parent_path());
  fs::copy_file(mfptest::BuildDir() / "bin" / "echoargs", editor, fs::copy_options::overwrite_existing);
  ::setenv("ECHOARGS_OUT", Host("editor.txt").c_str(), 1);
  ::setenv("ECHOARGS_SLEEP", "1", 1);
  auto running = [&] {
    int n = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc", ec)) {
      std::error_code link;
      n += fs::read_symlink(e.path() / "exe", link) == editor;
    }
    return n;
  };
  au::Session ui(WindowTest::Fail);
  WithBrowser(ui, [&](CSHLIBSharedLibrary& b, au::DialogDriver& d) {
    ASSERT_TRUE(StartAndAwaitPass(d.hwnd()));
    g_commands.clear();
    ui.ExpectDialog(135, [&](au::DialogDriver& s) {
      EXPECT_EQ(au::ReadText(s.hwnd()), u"Automatic Download Summary");
      EXPECT_EQ(s.Text(4209), u": Stopped by the user.\n");
      const std::string log = ReadLog();
      EXPECT_NE(log.find("Stopped by the user."), std::string::npos) << log;
      // "View Log file" twice: the first editor is ended before the second starts.
      s.Click(1012);
      s.Click(1012);
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (running() != 1 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      EXPECT_EQ(running(), 1);
      s.Ok();
    });
    au::ChooseMenuCommand(d.hwnd(), 32965);
    EXPECT_NE(std::find(g_commands.begin(), g_commands.end(), 32835u), g_commands.end());  // the refresh
    EXPECT_EQ(g_bAutoDownloadOn.load(), 0);
    EXPECT_EQ(b.m_pAutoDownload->State(), 0);
    EXPECT_EQ(au::ReadText(d.hwnd()), u"Box Browser");
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d.hwnd(), 4004)));
    const auto menu = d.Menu();
    EXPECT_TRUE(menu[0].items[5].items[0].enabled);
    EXPECT_FALSE(menu[0].items[5].items[1].enabled);
    EXPECT_FALSE(menu[0].items[5].items[2].enabled);
    EXPECT_EQ(WindowTest::Text(kAdKey, "Last AD Status"), "0");
    d.Click(4020);  // stopped: no question
  });
  CloseLogFileEditor();
  ::unsetenv("ECHOARGS_OUT");
  ::unsetenv("ECHOARGS_SLEEP");
}

// Start with a saved configuration asks whether to use it: Yes lists the whole box again
// (the saved time is not used), No deletes it and runs the wizard.
TEST_F(AutoDownloadWindow, StartWithSavedSettingsYesListsTheWholeBoxNoRunsTheWizard) {
  for (const int answer : {IDYES, IDNO}) {
    SCOPED_TRACE(answer == IDYES ? "yes" : "no");
    fs::remove_all(Host("drive_c/AD"));
    WindowTest::SetText(kAdKey, "Target Folder", "C:\\AD\\");
    WindowTest::SetNumber(kAdKey, "File Format", 2);
    WindowTest::SetNumber(kAdKey, "Compression", 0);
    WindowTest::SetText(kAdKey, "Polling Interval", "1");
    WindowTest::SetNumber(kAdKey, "Delete after download", 0);
    WindowTest::SetNumber(kAdKey, "Last Selected Box ID", 1);
    WindowTest::SetNumber(kAdKey, "Last Selected Box num", 0);
    WindowTest::SetNumber(kAdKey, "Last Download Time", 1700000200);
    WindowTest::SetText(kAdKey, "Box Password", ProtectBoxPassword(""));
    WindowTest::SetText(kAdKey, "MFP Name", "Scans");
    WindowTest::SetNumber(kAdKey, "Last AD Setting", 1);
    WindowTest::SetNumber(kAdKey, "Last AD Status", 0);
    WindowTest::SetText(kAdKey, "Last IP Selected", kDevice);
    g_wizardRuns = 0;
    g_pfnAutoDownloadWizard = CancelledWizard;
    au::Session ui(WindowTest::Fail);
    ui.ExpectMessageBox(u"The automatic download is set up", answer);
    WithBrowser(ui, [&](CSHLIBSharedLibrary&, au::DialogDriver& d) {
      au::ChooseMenuCommand(d.hwnd(), 32964);
      if (answer == IDYES) {
        ASSERT_TRUE(Pump(d.hwnd(), [&] { return NextText(d.hwnd()); }));
        EXPECT_TRUE(fs::exists(Host("drive_c/AD/old.pdf")));
        EXPECT_TRUE(fs::exists(Host("drive_c/AD/new.pdf")));
        EXPECT_EQ(g_wizardRuns, 0);
        Stop(ui, d.hwnd());
      } else {
        EXPECT_EQ(g_wizardRuns, 1);
        EXPECT_FALSE(WindowTest::KeyExists(kAdKey));
        EXPECT_EQ(g_bAutoDownloadOn.load(), 0);
        EXPECT_TRUE(d.Menu()[0].items[5].items[0].enabled);
        // The browser shows its device and boxes again.
        EXPECT_FALSE(au::TreeItems(GetDlgItem(d.hwnd(), 4004)).empty());
      }
      d.Click(4020);
    });
    ReleaseAutoDownload();
  }
}

// The shipped library loaded by name: the question at start-up when an automatic download ran
// for this device as the browser last closed; Yes resumes it from the saved time.
class AutoDownloadShipped : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    StartDevice(DeviceProfile());
    std::filesystem::create_directories(service_->dir() / "files");
    std::ofstream(service_->dir() / "files" / "g4", std::ios::binary) << boxservice::G4Bars(kW, kH);
    SeedChosenDevice();
    SeedLastSelected();
    fs::create_directories(Host("drive_c/AD"));
    plat::SetFixedClock(SYSTEMTIME{2026, 12, 3, 16, 9, 0, 0, 0});
    plat::SetFixedClockAutoAdvance(true);
    Install();
  }
  void TearDown() override {
    plat::ClearFixedClock();
    WindowTest::TearDown();
  }
  virtual std::string DeviceProfile() { return Profile(); }
  // A complete configuration, saved for `address` with the run state `status` (none: -1).
  void SaveConfiguration(const std::string& address, int status) {
    SetText(kAdKey, "Target Folder", "C:\\AD\\");
    SetNumber(kAdKey, "File Format", 2);
    SetNumber(kAdKey, "Compression", 0);
    SetText(kAdKey, "Polling Interval", "1");
    SetNumber(kAdKey, "Delete after download", 0);
    SetNumber(kAdKey, "Last Selected Box ID", 1);
    SetNumber(kAdKey, "Last Selected Box num", 0);
    SetNumber(kAdKey, "Last Download Time", 1700000200);
    SetText(kAdKey, "Box Password", ProtectBoxPassword(""));
    SetText(kAdKey, "MFP Name", "Scans");
    SetNumber(kAdKey, "Last AD Setting", 1);
    if (status >= 0) SetNumber(kAdKey, "Last AD Status", static_cast<DWORD>(status));
    SetText(kAdKey, "Last IP Selected", address);
  }
};

TEST_F(AutoDownloadShipped, TheLastStateAtStartUpAsksOnlyForARunOfThisDevice) {
  struct Case {
    const char* name;
    std::string address;
    int status;
    int answer;  // 0: no question
    bool key_after;
  } cases[] = {{"another device", "127.0.0.9", 1, 0, false},
               {"not running", kDevice, 0, 0, true},
               {"no status", kDevice, -1, 0, true},
               {"this device, No", kDevice, 1, IDNO, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RegDeleteKeyA(HKEY_CURRENT_USER, kAdKey);
    SaveConfiguration(c.address, c.status);
    au::Session ui(Fail);
    if (c.answer) ui.ExpectMessageBox(u"was running when the browser closed", c.answer);
    ui.ExpectDialog(4000, [&](au::DialogDriver& d) {
      // The browser connected as usual and shows the device's boxes.
      EXPECT_FALSE(au::TreeItems(GetDlgItem(d.hwnd(), 4004)).empty());
      EXPECT_TRUE(d.Menu()[0].items[5].items[0].enabled);
      d.Click(4020);
    });
    EXPECT_EQ(Run(0), 0u);
    EXPECT_EQ(KeyExists(kAdKey), c.key_after);
    EXPECT_FALSE(fs::exists(Host("drive_c/AD/new.pdf")));
  }
}

TEST_F(AutoDownloadShipped, YesResumesFromTheSavedTimeAndClosingKeepsItRunning) {
  SaveConfiguration(kDevice, 1);
  au::Session ui(Fail);
  ui.ExpectMessageBox(u"was running when the browser closed", IDYES);
  ui.ExpectDialog(4000, [&](au::DialogDriver& d) {
    ASSERT_TRUE(Pump(d.hwnd(), [&] { return NextText(d.hwnd()); }));
    // Only what changed after the saved time.
    EXPECT_TRUE(fs::exists(Host("drive_c/AD/new.pdf")));
    EXPECT_FALSE(fs::exists(Host("drive_c/AD/old.pdf")));
    EXPECT_EQ(au::ReadText(d.hwnd()), u"Box Browser - 001 Scans");
    EXPECT_EQ(Text(kPublishedKey, "WndTitle"), "Box Browser - 001 Scans");
    ui.ExpectDialog(4381, [](au::DialogDriver& q) { q.Ok(); });
    d.Click(4020);
  });
  EXPECT_EQ(Run(0), 0u);
  EXPECT_EQ(Text(kAdKey, "Last AD Status"), "1");
  EXPECT_EQ(Text(kAdKey, "Last AD Setting"), "1");
  EXPECT_EQ(Text(kAdKey, "Last Download Time"), "1700000500");
}

// The wizard's own pages inside the shipped library: box 1 with Advanced and two of its three
// folders, a target made after the question, PDF, interval 1, Finish; one pass writes the box's
// own document and the chosen folders' ones, then Stop.
class AutoDownloadShippedWizard : public AutoDownloadShipped {
 protected:
  std::string DeviceProfile() override {
    const std::string g4 = boxservice::G4Bars(kW, kH);
    auto doc = [&](int id, int folder, const char* name) {
      return "{\"id\": " + std::to_string(id) + (folder ? ", \"folder\": " + std::to_string(folder) : "") +
             ", \"name\": \"" + name +
             "\", \"updated\": 1700000300, \"num_pages\": 1, \"pages\": [{\"no\": 1, "
             "\"size\": " +
             std::to_string(g4.size()) +
             ", \"path\": \"/g4\", \"format\": 9, \"color\": 1, \"source\": 2, \"mres\": 2000, \"sres\": 2000, "
             "\"mlen\": 64, \"slen\": 48}]}";
    };
    return R"({"version": "V1.0", "session_id": 9,
      "engine": {"version": "ENGINE V2.0", "mac": "00:11:22:33:44:55", "time": 1700000500},
      "boxes": [{"no": 1, "name": "Scans", "folders": [
        {"id": 1, "name": "Invoices"}, {"id": 2, "name": "Letters"}, {"id": 3, "name": "Drafts"}],
       "documents": [)" +
           doc(10, 0, "report") + ", " + doc(12, 1, "inv") + ", " + doc(13, 2, "letter") + ", " + doc(14, 3, "draft") +
           "]}]}";
  }
};

TEST_F(AutoDownloadShippedWizard, StartRunsTheWizardPagesAndOnePassWritesTheChosenFolders) {
  au::Session ui(Fail);
  std::vector<std::string> pages;
  mfptest::AutoDownloadAnswers answers;
  answers.box = u"001 Scans";
  answers.folders = {u"001 Invoices", u"002 Letters"};
  answers.target = u"C:\\AD\\Out\\";
  mfptest::AnswerAutoDownloadWizard(ui, answers, [&](HWND page, const char* name) {
    pages.push_back(name);
    if (std::string(name) == "summary") {
      EXPECT_EQ(au::ReadText(GetDlgItem(page, 4200)), u": C:\\AD\\Out\\");
      EXPECT_EQ(au::ReadText(GetDlgItem(page, 4201)), u": PDF");
      EXPECT_EQ(au::ReadText(GetDlgItem(page, 4204)), u": 1 minutes");
    }
  });
  std::string log;
  ui.ExpectDialog(4000, [&](au::DialogDriver& d) {
    au::ChooseMenuCommand(d.hwnd(), mfptest::kAutoDownloadStart);
    ASSERT_TRUE(mfptest::AwaitAutoDownloadPass(d.hwnd()));
    EXPECT_EQ(mfptest::BrowserPane(d.hwnd(), 1), u"Next download in 1 minutes (001 Scans)");
    mfptest::StopAutoDownload(ui, d.hwnd(), [&](HWND, const char* name) { pages.push_back(name); });
    log = mfptest::ReadAutoDownloadLog();
    d.Click(4020);
  });
  EXPECT_EQ(Run(0), 0u);
  EXPECT_EQ(pages, (std::vector<std::string>{"box", "folders", "target", "options", "summary", "status"}));
  for (const char* file : {"report.pdf", "Invoices/inv.pdf", "Letters/letter.pdf"}) {
    ASSERT_TRUE(fs::exists(Host(std::string("drive_c/AD/Out/") + file))) << file << "\n" << log;
    boxtest::CheckPdf(Host(std::string("drive_c/AD/Out/") + file));
  }
  EXPECT_FALSE(fs::exists(Host("drive_c/AD/Out/Drafts"))) << log;
  EXPECT_NE(log.find("Invoices\\inv -> Invoices\\inv.pdf: "), std::string::npos) << log;
  EXPECT_NE(log.find("Stopped by the user"), std::string::npos) << log;
  const std::pair<const char*, const char*> expected[] = {
      {"Last Selected Box ID", "1"},  {"MFP Name", "Scans"},
      {"Folders Selected", "2"},      {"Folder0", "1"},
      {"Name0", "Invoices"},          {"Folder1", "2"},
      {"Name1", "Letters"},           {"Target Folder", "C:\\AD\\Out\\"},
      {"File Format", "2"},           {"Polling Interval", "1"},
      {"Delete after download", "1"}, {"Last Download Time", "1700000500"},
      {"Last IP Selected", kDevice}};
  for (const auto& [name, value] : expected) EXPECT_EQ(Text(kAdKey, name), std::optional<std::string>(value)) << name;
  // Deleted after the download: the chosen folders' documents and the box's own, not the other folder's.
  int deleted = 0;
  for (auto& r : service_->Requests()) deleted += r.Operation() == "boxnwDeleteDoc";
  EXPECT_EQ(deleted, 3);
}

}  // namespace
