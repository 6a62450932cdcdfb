// Passes of the automatic download against the simulated device: a recording window stands for
// the browser; files are checked with the real tools.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>
#include <sstream>

#include <boxservice/pages.h>
#include <mfptest/golden.h>
#include <plat/testing/clock.h>
#include <win/libloaderapi.h>
#include <win/processthreadsapi.h>
#include <win/synchapi.h>
#include <win/sysinfoapi.h>
#include <win/winuser.h>

#include "AutoDownload/engine.h"
#include "AutoDownload/logger.h"
#include "backend_fixture.h"
#include "boxbrowse/devices.h"
#include "boxbrowse/download.h"
#include "file_checks.h"

namespace {

constexpr int kW = 64, kH = 48;

std::vector<std::pair<int, LPARAM>> g_notes;
// Called for each notification on the window's thread, as the browser's handler would be.
std::function<void(int, LPARAM)> g_onNote;

// Posted to the window to run the stop command from its own message loop.
constexpr UINT kStopNow = WM_APP + 1;
std::atomic<int> g_stopReturned{0};
std::atomic<ULONGLONG> g_stopTick{0};  // the clock as the stop began

LRESULT CALLBACK RecordingProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == kStopNow) {
    g_stopTick = GetTickCount64();
    g_stopReturned = GetAutoDownload()->StopAutoDownload();
    return 0;
  }
  if (m == kAutoDownloadNotification) {
    g_notes.emplace_back(static_cast<int>(wp), lp);
    if (g_onNote) g_onNote(static_cast<int>(wp), lp);
  }
  return DefWindowProcW(w, m, wp, lp);
}

// One page: a black-and-white group 4 page (colour kind 2 on the device: "color": 1) or a
// colour JPEG page.
std::string PageJson(int no, bool colour, const std::string& file, size_t size) {
  return "{\"no\": " + std::to_string(no) + ", \"size\": " + std::to_string(size) + ", \"path\": \"/" + file +
         "\", \"format\": " + (colour ? "6" : "9") + ", \"color\": " + (colour ? "4" : "1") +
         ", \"source\": 2, \"mres\": 2000, \"sres\": 2000, \"mlen\": 64, \"slen\": 48}";
}

class AutoDownloadPass : public boxtest::BrowserTest {
 protected:
  void SetUp() override {
    BrowserTest::SetUp();
    g_notes.clear();
    g_onNote = nullptr;
    g_bAutoDownloadOn = 1;
    g_bTimeQuerySupported = 1;
    g_bFirstPass = 1;
    g_bRetryListing = 0;
    g_nLastDownloadTime = 0;
    g_nBoxIndex = 0;
    g_nBoxNumber = 42;  // the configured box, as the wizard or a restart leaves it
    std::snprintf(g_szDeviceAddress, sizeof g_szDeviceAddress, "%s", boxtest::kDevice);
    WNDCLASSW wc{};
    wc.lpfnWndProc = RecordingProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = u"RecordingBrowser";
    RegisterClassW(&wc);
    window_ = CreateWindowExW(0, u"RecordingBrowser", u"browser", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                              wc.hInstance, nullptr);
    std::filesystem::create_directories(Host("drive_c/AD"));
    std::filesystem::create_directories(Host("drive_c/T"));
    CADLogger::GetInstance("C:\\T\\", nullptr);
    settings_.boxNumber = 42;
    settings_.boxText = "042 Scans";
    settings_.targetFolder = "C:\\AD\\";
    settings_.fileFormat = 3;
    settings_.compression = 0;
    settings_.pollingInterval = 1;
    // The engine's pauses (2 s as its thread starts, 10 s between resent requests, the page
    // loop's waits) pass on the fixed clock: each jumps once every thread waits.
    plat::SetFixedClock(SYSTEMTIME{2026, 12, 3, 16, 9, 0, 0, 0});
    plat::SetFixedClockAutoAdvance(true);
  }
  void TearDown() override {
    plat::ClearFixedClock();
    g_onNote = nullptr;
    ReleaseAutoDownload();
    CADLogger::Release();
    DestroyWindow(window_);
    g_bAutoDownloadOn = 0;
    BrowserTest::TearDown();
  }
  // The office box: two "report" documents at the top, and the folders "Invoices", ".." and
  // "A:B?" with one document each.
  void StartOffice(const std::string& extra = "") {
    StartDevice(OfficeProfile(extra));
    std::filesystem::create_directories(service_->dir() / "files");
    std::ofstream(service_->dir() / "files" / "g4", std::ios::binary) << boxservice::G4Bars(kW, kH);
    std::ofstream(service_->dir() / "files" / "jpg", std::ios::binary) << boxservice::JpegQuadrants(kW, kH, 420);
  }
  // `time` is the device's clock; document 11 was last updated at `update11`.
  std::string OfficeProfile(const std::string& extra = "", int time = 1700000500, int update11 = 1700000100) {
    const std::string g4 = boxservice::G4Bars(kW, kH), jpeg = boxservice::JpegQuadrants(kW, kH, 420);
    const std::string two = PageJson(1, false, "g4", g4.size()) + ", " + PageJson(2, true, "jpg", jpeg.size());
    const std::string one = PageJson(1, false, "g4", g4.size());
    auto doc = [&](int id, int folder, const std::string& name, const std::string& pages, int count) {
      return "{\"id\": " + std::to_string(id) + (folder ? ", \"folder\": " + std::to_string(folder) : "") +
             ", \"name\": \"" + name + "\", \"updated\": " + std::to_string(id == 11 ? update11 : 1700000100) +
             ", \"num_pages\": " + std::to_string(count) + ", \"pages\": [" + pages + "]}";
    };
    return R"({"version": "V1.0", "session_id": 9,
      "engine": {"version": "ENGINE V2.0", "mac": "00:11:22:33:44:55", "time": )" +
           std::to_string(time) + R"(},
      "boxes": [{"no": 42, "name": "Scans", "folders": [
        {"id": 1, "name": "Invoices"}, {"id": 2, "name": ".."}, {"id": 3, "name": "A:B?"}],
       "documents": [)" +
           doc(10, 0, "report", two, 2) + ", " + doc(11, 0, "report", one, 1) + ", " + doc(12, 1, "inv", one, 1) +
           ", " + doc(13, 2, "up", one, 1) + ", " + doc(14, 3, "ab", one, 1) + extra + "]}]}";
  }
  // Runs one pass until its thread has ended, answering the sent notifications; the pass's
  // last end notification (7, 8 or 9), 0 without one, -1 when it did not start.
  int RunPass(int retry_count = 0) {
    CAutoDownload* engine = GetAutoDownload();
    if (!engine->StartAutoDownload(settings_, window_, retry_count)) return g_notes.empty() ? -1 : g_notes.back().first;
    HANDLE thread = g_hAutoDownloadThread.load();
    // Host time bounds the wait; the wait itself has no time-out, so it never holds the clock.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    MSG m;
    // A stop closes the thread's handle after the thread has ended.
    while (g_hAutoDownloadThread.load() == thread &&
           MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) {
      if (std::chrono::steady_clock::now() > until) return -2;
      while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    }
    int end = 0;
    for (auto& [code, value] : g_notes)
      if (code == 7 || code == 8 || code == 9) end = code;
    return end;
  }
  std::vector<int> Codes() const {
    std::vector<int> codes;
    for (auto& [code, value] : g_notes)
      if (code != 10) codes.push_back(code);
    return codes;
  }
  int Count(const std::string& operation) {
    int n = 0;
    for (auto& r : Requests()) n += r.Operation() == operation;
    return n;
  }
  // The log, and the device's requests after it.
  std::string Log() {
    std::ifstream in(Host("drive_c/T/LogFile.txt"), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    if (service_) {
      s << "\n--- requests:";
      for (auto& r : Requests()) s << " " << r.Operation() << "?" << r.query;
    }
    return s.str();
  }
  HWND window_ = nullptr;
  AutoDownloadSettings settings_;
};

TEST_F(AutoDownloadPass, OnePassWritesTheWholeBoxUnderTheTarget) {
  StartOffice();
  // The start banner as the browser's Start writes it, then the pass.
  StartBannerValues banner;
  banner.deviceName = "Office MFP";
  banner.deviceAddress = boxtest::kDevice;
  banner.boxText = settings_.boxText;
  banner.targetFolder = settings_.targetFolder;
  banner.fileFormat = settings_.fileFormat;
  banner.pollingInterval = settings_.pollingInterval;
  WriteStartBanner(banner);
  ASSERT_EQ(RunPass(), 7) << Log();
  // The device's order: the folders' documents first, then the box's own.
  EXPECT_EQ(Codes(), (std::vector<int>{0, 1, 2, 3, 4, 6, 5, 3, 4, 6, 5, 3, 4, 6, 5, 3, 4, 6, 6, 5, 3, 4, 6, 5, 7}))
      << Log();
  for (const char* file : {"report.pdf", "report-1.pdf", "Invoices/inv.pdf", "__/up.pdf", "A_B_/ab.pdf"}) {
    ASSERT_TRUE(std::filesystem::exists(Host(std::string("drive_c/AD/") + file))) << file << "\n" << Log();
    boxtest::CheckPdf(Host(std::string("drive_c/AD/") + file));
  }
  EXPECT_EQ(boxtest::CheckPdf(Host("drive_c/AD/report.pdf")).streams.size(), 2u);
  EXPECT_FALSE(std::filesystem::exists(Host("drive_c/up.pdf")));
  EXPECT_EQ(GetAutoDownload()->Documents(), 5);
  EXPECT_EQ(GetAutoDownload()->Pages(), 6);
  EXPECT_EQ(g_nLastDownloadTime.load(), 1700000500u);
  EXPECT_EQ(Count("boxnwDeleteDoc"), 0);
  EXPECT_EQ(Count("boxnwUnlockDoc"), 5);
  EXPECT_EQ(Count("boxnwDisconnect"), 1);
  const std::string log = Log();
  EXPECT_NE(log.find("report -> report-1.pdf: "), std::string::npos) << log;
  EXPECT_NE(log.find("__\\up -> __\\up.pdf: "), std::string::npos) << log;
  EXPECT_EQ(GetAutoDownload()->State(), 2);
  // The whole file: its times come from the fixed clock, its texts from the shipped language
  // library, the sizes from the writers' output of the same pages; nothing is masked.
  std::ifstream in(Host("drive_c/T/LogFile.txt"), std::ios::binary);
  std::stringstream file;
  file << in.rdbuf();
  mfptest::ExpectMatchesGolden(std::filesystem::path(BOXBROWSE_TEST_DATA) / "one_pass_log.txt", file.str());
}

// A folder whose number reads as the box's own (0) lists the box again, itself included: it is
// kept without being listed again, and the rest of the box is written as always.
TEST_F(AutoDownloadPass, AFolderListedInsideItselfIsListedOnce) {
  std::string profile = OfficeProfile();
  const std::string folders = "\"folders\": [";
  ASSERT_NE(profile.find(folders), std::string::npos);
  profile.insert(profile.find(folders) + folders.size(), "{\"id\": 0, \"name\": \"Self\"}, ");
  StartDevice(profile);
  std::filesystem::create_directories(service_->dir() / "files");
  std::ofstream(service_->dir() / "files" / "g4", std::ios::binary) << boxservice::G4Bars(kW, kH);
  std::ofstream(service_->dir() / "files" / "jpg", std::ios::binary) << boxservice::JpegQuadrants(kW, kH, 420);
  ASSERT_EQ(RunPass(), 7) << Log();
  EXPECT_EQ(Count("boxnwGetFolderDocList"), 4) << Log();  // the box and folders 1 to 3
  for (const char* file : {"report.pdf", "Invoices/inv.pdf", "A_B_/ab.pdf"})
    EXPECT_TRUE(std::filesystem::exists(Host(std::string("drive_c/AD/") + file))) << file << "\n" << Log();
}

TEST_F(AutoDownloadPass, FormatsOneAndFourWriteOneFilePerPage) {
  StartOffice();
  settings_.fileFormat = 4;
  settings_.advanced = 1;
  settings_.folderNumbers = {3};
  settings_.folderKinds = {0};
  ASSERT_EQ(RunPass(), 7) << Log();
  // A black-and-white page is a TIFF file in the JPEG format; only the chosen folder is
  // written, documents of the box itself always are.
  for (const char* file : {"report-P1.tif", "report-P2.jpg", "report-P1-1.tif", "A_B_/ab-P1.tif"})
    EXPECT_TRUE(std::filesystem::exists(Host(std::string("drive_c/AD/") + file))) << file << "\n" << Log();
  boxtest::CheckTiff(Host("drive_c/AD/report-P1.tif"));
  EXPECT_FALSE(std::filesystem::exists(Host("drive_c/AD/Invoices")));
  EXPECT_FALSE(std::filesystem::exists(Host("drive_c/AD/__")));
}

TEST_F(AutoDownloadPass, DeleteAfterDownloadDeletesCompleteDocumentsOnly) {
  // Document 15 counts two pages but lists one: its PDF stays unfinished, is removed, and the
  // document stays on the device.
  const std::string g4 = boxservice::G4Bars(kW, kH);
  StartOffice(", {\"id\": 15, \"name\": \"short\", \"updated\": 1700000100, \"num_pages\": 2, \"pages\": [" +
              PageJson(1, false, "g4", g4.size()) + "]}");
  settings_.deleteAfterDownload = 1;
  ASSERT_EQ(RunPass(), 7) << Log();
  EXPECT_EQ(Count("boxnwDeleteDoc"), 5) << Log();
  EXPECT_NE(Log().find("Deleted from the device: Invoicesinv"), std::string::npos) << Log();
  EXPECT_FALSE(std::filesystem::exists(Host("drive_c/AD/short.pdf")));
  EXPECT_NE(Log().find("short -> short.pdf: not downloaded. "), std::string::npos) << Log();
}

TEST_F(AutoDownloadPass, UnreachableDeviceIsRetriedThenEnds) {
  // The device answers SNMP but its box service has gone (its port refuses): four retries,
  // then the end with the stop banner. (With no agent either, each pass would only add the
  // SNMP library's own host-time wait before the same refused connection.)
  StartDevice(OfficeProfile());
  service_.reset();
  for (int retry = 0; retry < 4; ++retry) {
    g_notes.clear();
    EXPECT_EQ(RunPass(retry), 9) << retry;
    EXPECT_EQ(GetAutoDownload()->State(), 2);
  }
  g_notes.clear();
  EXPECT_EQ(RunPass(4), 8);
  EXPECT_EQ(GetAutoDownload()->State(), -1);
  EXPECT_EQ(CADLogger::Current(), nullptr);
  const std::string log = Log();
  EXPECT_NE(log.find(std::string(77, '*') + "\nStopped: "), std::string::npos) << log;
}

TEST_F(AutoDownloadPass, EmptyBoxEndsWithoutTheNewDocumentsLine) {
  StartDevice(R"({"version": "V1.0", "session_id": 9, "engine": {"time": 5},
      "boxes": [{"no": 42, "name": "Scans", "documents": []}]})");
  ASSERT_EQ(RunPass(), 7);
  EXPECT_EQ(Codes(), (std::vector<int>{0, 1, 2, 7}));
  EXPECT_EQ(Log().find("No new documents."), std::string::npos);
}

TEST_F(AutoDownloadPass, FailingDocumentIsSkippedUnlessItIsTheLast) {
  const std::string g4 = boxservice::G4Bars(kW, kH);
  // "bad" pages are refused by the device: document 15 fails before 16, document 17 is last.
  auto page = [&](const char* file) { return PageJson(1, false, file, g4.size()); };
  StartDevice(R"({"version": "V1.0", "session_id": 9, "engine": {"time": 5}, "boxes": [{"no": 42, "name": "Scans",
      "documents": [{"id": 15, "name": "first", "updated": 9, "num_pages": 2, "pages": [)" +
              page("g4") + ", " + PageJson(2, false, "bad", g4.size()) +
              R"(]}, {"id": 16, "name": "second", "updated": 9, "pages": [)" + page("g4") + "]}]}]}");
  std::filesystem::create_directories(service_->dir() / "files");
  std::ofstream(service_->dir() / "files" / "g4", std::ios::binary) << g4;
  service_->SetFaults(R"([{"match": "bad", "action": "status", "value": 404}])");
  EXPECT_EQ(RunPass(), 7) << Log();
  // The half-written PDF of the failed document is removed; it is logged and not counted.
  EXPECT_FALSE(std::filesystem::exists(Host("drive_c/AD/first.pdf")));
  EXPECT_TRUE(std::filesystem::exists(Host("drive_c/AD/second.pdf")));
  EXPECT_NE(Log().find("first -> first.pdf: not downloaded. "), std::string::npos) << Log();
  EXPECT_EQ(GetAutoDownload()->Documents(), 1);
  EXPECT_EQ(Count("boxnwUnlockDoc"), 2);

  // The same failure in the last document makes the pass retry with a whole listing (the same
  // device given the new box).
  NewBackEnd();
  g_notes.clear();
  service_->SetProfile(R"({"version": "V1.0", "session_id": 9, "engine": {"time": 5}, "boxes": [{"no": 42,
      "name": "Scans", "documents": [{"id": 16, "name": "second", "updated": 9, "pages": [)" +
                       page("g4") + R"(]}, {"id": 15, "name": "first", "updated": 9, "pages": [)" + page("bad") +
                       "]}]}]}");
  EXPECT_EQ(RunPass(), 9) << Log();
  EXPECT_EQ(g_bRetryListing.load(), 1);
}

TEST_F(AutoDownloadPass, CancelInsideAPdfLeavesNoFileAndKeepsTheDocument) {
  StartOffice(", {\"id\": 15, \"name\": \"three\", \"updated\": 9, \"pages\": [" +
              PageJson(1, false, "g4", boxservice::G4Bars(kW, kH).size()) + ", " +
              PageJson(2, false, "g4", boxservice::G4Bars(kW, kH).size()) + ", " +
              PageJson(3, false, "g4", boxservice::G4Bars(kW, kH).size()) + "]}");
  settings_.deleteAfterDownload = 1;
  // The browser's close during page 2 of "three": the cancel request, then the stop's state.
  int documents = 0;
  g_onNote = [&](int code, LPARAM value) {
    if (code == 3) ++documents;
    if (code == 6 && value == 2 && documents == 6) {
      GetAutoDownload()->m_bCancelRequest = 1;
      GetAutoDownload()->m_nState.exchange(0);
    }
  };
  EXPECT_EQ(RunPass(), 0) << Log();
  EXPECT_FALSE(std::filesystem::exists(Host("drive_c/AD/three.pdf"))) << Log();
  EXPECT_NE(Log().find("three -> three.pdf: not downloaded. Stopped by the user."), std::string::npos) << Log();
  EXPECT_EQ(Count("boxnwDeleteDoc"), 5);  // the five complete documents before it
  for (auto& r : Requests())
    if (r.Operation() == "boxnwDeleteDoc") {
      EXPECT_EQ(r.query.find("D0000015"), std::string::npos);
    }
  EXPECT_EQ(Count("boxnwUnlockDoc"), 6);
}

TEST_F(AutoDownloadPass, PathOverTheLimitEndsTheRunAndTheNextStartClearsTheTotals) {
  StartDevice(R"({"version": "V1.0", "session_id": 9, "engine": {"time": 5}, "boxes": [{"no": 42, "name": "Scans",
      "documents": [{"id": 16, "name": ")" +
              std::string(251, 'n') + R"(", "updated": 9, "pages": []}]}]})");
  EXPECT_EQ(RunPass(), 8) << Log();
  EXPECT_EQ(GetAutoDownload()->State(), -1);
  EXPECT_EQ(GetAutoDownload()->m_bResetOnNextStart.load(), 1);
  EXPECT_NE(Log().find("-->could not be written\n"), std::string::npos) << Log();
  EXPECT_EQ(Count("boxnwGetPageList"), 0);
}

TEST_F(AutoDownloadPass, WhatTheNextPassListsAfterTheDeviceChanged) {
  struct Case {
    int time_query, retry_listing;
    int fetched;  // documents the second pass fetches
  } cases[] = {{1, 0, 1}, {1, 1, 5}, {0, 0, 5}};
  StartOffice();
  for (const Case& c : cases) {
    g_bTimeQuerySupported = 1;
    g_bFirstPass = 1;  // as the wizard's Finish leaves it
    g_bRetryListing = 0;
    g_notes.clear();
    ASSERT_EQ(RunPass(), 7) << Log();
    EXPECT_EQ(g_bFirstPass.load(), 0);
    EXPECT_EQ(g_nLastDownloadTime.load(), 1700000500u);
    // Document 11 changes after the first pass; the device's clock moves on.
    service_->SetProfile(OfficeProfile("", 1700000700, 1700000600));
    const size_t before = Requests().size();
    g_bTimeQuerySupported = c.time_query;
    g_bRetryListing = c.retry_listing;
    ASSERT_EQ(RunPass(), 7) << Log();
    int fetched = 0;
    const auto requests = Requests();
    for (size_t i = before; i < requests.size(); ++i) fetched += requests[i].Operation() == "boxnwGetPageList";
    EXPECT_EQ(fetched, c.fetched) << c.time_query << c.retry_listing;
    EXPECT_EQ(g_nLastDownloadTime.load(), c.time_query ? 1700000700u : 1700000500u);
    EXPECT_EQ(g_bRetryListing.load(), 0);
    if (c.fetched == 1) {
      EXPECT_TRUE(std::filesystem::exists(Host("drive_c/AD/report-2.pdf")));
    }
    // The next case starts from the same device as it was.
    ReleaseAutoDownload();
    NewBackEnd();
    service_->SetProfile(OfficeProfile());
    std::filesystem::remove_all(Host("drive_c/AD"));
    std::filesystem::create_directories(Host("drive_c/AD"));
  }
}

TEST_F(AutoDownloadPass, StopDuringAPassAnswersTheNotificationsInFlight) {
  StartOffice();
  g_stopReturned = 0;
  // The stop command arrives while the engine is inside its third document: the engine keeps
  // sending notifications while the window's thread waits for it to end.
  int documents = 0;
  g_onNote = [&](int code, LPARAM) {
    if (code == 3 && ++documents == 3) PostMessageW(window_, kStopNow, 0, 0);
  };
  EXPECT_EQ(RunPass(), 0) << Log();
  EXPECT_EQ(g_stopReturned.load(), 1);
  EXPECT_EQ(GetAutoDownload()->State(), 0);
  EXPECT_EQ(g_hAutoDownloadThread.load(), nullptr);
  EXPECT_LT(GetAutoDownload()->Documents(), 5);
  // Every lock taken was given back, and the session was closed.
  EXPECT_EQ(Count("boxnwLockDoc"), Count("boxnwUnlockDoc"));
  EXPECT_EQ(Count("boxnwDisconnect"), 1);
}

TEST_F(AutoDownloadPass, StopDuringAStalledLockClosesTheSessionAfterTheTwelfthSlice) {
  StartOffice();
  // The first lock is never answered while the device goes on accepting, so the request
  // engine's watchdog finds it alive and would wait for the lock's two-hour time-out.
  service_->SetFaults(R"([{"match": "boxnwLockDoc", "action": "hang", "times": 1}])");
  g_stopReturned = 0;
  g_stopTick = 0;
  std::atomic<int> slices{0};
  g_onNote = [&](int code, LPARAM) { slices += code == 11; };
  // The lock's send holds the auto-advance still; the clock is advanced by hand through the
  // stop's twelve slices, then left. The request's watchdog waits in 30-second slices that end
  // with every sixth of the stop's, so each advance waits for the stop's own wait (the stop runs
  // on this thread's window): the earliest pending end alone may be the watchdog's while the
  // stop has not yet begun its next slice, and an advance then would put that slice off by one.
  std::atomic<bool> advanced{false};
  const DWORD stopper = GetCurrentThreadId();
  std::thread hand([&] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Count("boxnwLockDoc") == 0 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    plat::SetFixedClockAutoAdvance(false);
    PostMessageW(window_, kStopNow, 0, 0);
    while (g_stopTick == 0 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (int slice = 1; slice <= 12; ++slice) {
      if (!plat::WaitForFixedClockParked(g_stopTick + 5000ull * slice, stopper)) break;
      plat::AdvanceFixedClock(5000);
      advanced = slice == 12;
    }
    // A stop that does not end the request would wait for ever: the device is taken away and
    // the clock runs on by itself (the engine's retries of the lost request sleep on it).
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (g_stopReturned == 0 && std::chrono::steady_clock::now() < bound)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (g_stopReturned != 0) return;
    plat::SetFixedClockAutoAdvance(true);
    service_.reset();
  });
  const int end = RunPass();
  hand.join();
  EXPECT_EQ(end, 0) << Log();
  ASSERT_TRUE(advanced) << Log();
  EXPECT_EQ(g_stopReturned.load(), 1);
  // The pass ended inside the thirteenth slice, by itself: the layer has no way to terminate
  // a thread, and the clock stood still after the twelfth slice.
  EXPECT_EQ(slices.load(), 12);
  EXPECT_EQ(GetTickCount64(), g_stopTick + 60000);
  EXPECT_EQ(GetAutoDownload()->State(), 0);
  EXPECT_EQ(g_hAutoDownloadThread.load(), nullptr);
  EXPECT_EQ(GetAutoDownload()->m_bSessionOpened.load(), 0);
  EXPECT_EQ(GetAutoDownload()->Documents(), 0);
  // Nothing written: the first document's folder was made before its lock, no file in it.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(Host("drive_c/AD")))
    EXPECT_FALSE(entry.is_regular_file()) << entry.path();
  EXPECT_EQ(Count("boxnwLockDoc"), 1);
  EXPECT_EQ(Count("boxnwGetPageBmp") + Count("boxnwUnlockDoc"), 0) << Log();
  // The engine's own end after the failed lock: the document logged as not downloaded.
  EXPECT_NE(Log().find("Invoices\\inv -> Invoices\\inv.pdf: not downloaded. "), std::string::npos) << Log();
}

}  // namespace
