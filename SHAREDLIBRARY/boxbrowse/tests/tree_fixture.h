// The browser window run in the test's own program over the shipped language library,
// against the simulated device: scripts on the window's thread, the loading worker awaited.
#pragma once

#include <gtest/gtest.h>

#include <plat/testing/automation.h>
#include <plat/testing/tree_automation.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>
#include <thread>

#include <win/commctrl.h>
#include <win/fileapi.h>

#include <boxservice/pages.h>

#include "backend_fixture.h"
#include "boxbrowse/browser.h"
#include "boxbrowse/browser_dialogs.h"
#include "boxbrowse/properties.h"
#include "window_fixture.h"

namespace boxtest {

// Box 1 "Scans": folder 3 "Invoices" holding document 43 (one page), and document 42
// "Report" with `pages` pages (page i: source 1, black and white (device value 1) unless
// `colours` gives its device value).
inline std::string PagesProfile(int pages, const std::vector<int>& colours = {}) {
  std::string list;
  for (int i = 1; i <= pages; ++i) {
    const int colour = i <= static_cast<int>(colours.size()) ? colours[i - 1] : 1;
    list +=
        std::string(i > 1 ? "," : "") + R"({"no": )" + std::to_string(i) +
        R"(, "size": 1025, "path": "/pages/p.raw", "thumb": "/thumbs/42.jpg", "format": 5, "mres": 2009, "sres": 1999,
             "slen": 30, "mlen": 40, "paper": 31, "source": 1, "color": )" +
        std::to_string(colour) + "}";
  }
  return R"({"version": "V1.0", "session_id": 4711,
  "boxes": [
    {"no": 1, "name": "Scans", "updated": 1700000000,
     "folders": [{"id": 3, "name": "Invoices", "created": 1600000100, "updated": 1600000200}],
     "documents": [
       {"id": 42, "name": "Report", "created": 1650000000, "updated": 1650000500, "source": 1, "color": 1,
        "thumb": "/thumbs/42.jpg", "pages": [)" +
         list + R"(]},
       {"id": 43, "folder": 3, "name": "Invoice", "created": 1660000000, "updated": 1660000000,
        "thumb": "/thumbs/42.jpg", "pages": [{"no": 1, "size": 10, "path": "/pages/p.raw", "thumb": "/thumbs/42.jpg",
        "format": 5, "source": 1, "color": 1}]}]},
    {"no": 2, "name": "Private", "password": "12345", "protected": 1, "documents": []}]
})";
}

class WindowTree : public BrowserTest {
 protected:
  void SetUp() override {
    BrowserTest::SetUp();
    ASSERT_TRUE(RegisterBrowserWindowClass(AfxGetInstanceHandle()));
    StartDevice();
    WindowTest::SetText(kTwainKey, "Last Selected IP", kDevice);
    WindowTest::SetText(kTwainKey, "Last Selected Name", "Office MFP");
    // The thumbnail view at 64 pixels.
    WindowTest::SetText(kLastKey, "Selected Device Name", "Office MFP");
    WindowTest::SetText(kLastKey, "Last Selected View", "Thumbnail");
    WindowTest::SetText(kLastKey, "Last Selected Device IP Address", kDevice);
    WindowTest::SetNumber(kLastKey, "Shrink To Half", 1);
    WindowTest::SetNumber(kLastKey, "Thumbnail Size", 1);
    g_nSortStyle = -1;
    g_bSortAscending = 0;
    // Document 42's thumbnail.
    std::filesystem::create_directories(service_->dir() / "files" / "thumbs");
    std::ofstream(service_->dir() / "files" / "thumbs" / "42.jpg", std::ios::binary)
        << boxservice::JpegQuadrants(80, 60, 444);
  }
  void WithBrowser(const std::function<void(CSHLIBSharedLibrary&, au::DialogDriver&)>& script) {
    CSHLIBSharedLibrary browser(0);
    ui_.ExpectDialog(4000, [&](au::DialogDriver& d) {
      script(browser, d);
      d.Click(4020);
    });
    EXPECT_EQ(browser.DoModal(), 0);
  }
  // Waits (bounded) until the loading worker has ended and its end message was handled. The
  // script runs on the window's thread: it answers the worker's messages meanwhile.
  static void AwaitWorker(CSHLIBSharedLibrary& b, int seconds = 20) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (b.m_bWorkerRunning && std::chrono::steady_clock::now() < until) {
      MSG m;
      while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    EXPECT_FALSE(b.m_bWorkerRunning);
  }
  static HTREEITEM ItemNamed(HWND tree, const std::u16string& text) {
    for (const auto& i : au::TreeItems(tree))
      if (i.text == text) return i.item;
    ADD_FAILURE() << "no tree item " << plat::ToUtf8(text);
    return nullptr;
  }
  static const au::TreeItem* Find(const std::vector<au::TreeItem>& items, const std::u16string& text) {
    for (const auto& i : items)
      if (i.text == text) return &i;
    return nullptr;
  }
  int Count(const std::string& operation) {
    int n = 0;
    for (const auto& r : Requests()) n += r.Operation() == operation;
    return n;
  }
  // A file of the browser's temporary folder exists.
  static bool TempFileExists(const std::string& name) {
    return GetFileAttributesW(plat::FromUtf8(g_strTempFolder + "\\" + name).c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  static const au::MenuItem* At(const std::vector<au::MenuItem>& items, UINT id) {
    for (const auto& i : items) {
      if (i.id == id && !i.popup) return &i;
      if (const au::MenuItem* in = At(i.items, id)) return in;
    }
    return nullptr;
  }
  au::Session ui_{[](const std::string& why) { ADD_FAILURE() << why; }};
};

}  // namespace boxtest
