// The data source's core in the test's own process, with a scripted browser behind its nine
// calls: the browser's end code, the chosen pages (bitmaps made here) and a log of the calls.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <mfptest/libraries.h>
#include <mfptest/root.h>
#include <plat/testing/automation.h>
#include <plat/testing/twain.h>
#include <win/synchapi.h>
#include <win/winuser.h>
#include <win/memoryapi.h>
#include <win/wingdi.h>

#include "boxtwain/source.h"

namespace twaintest {

constexpr const char16_t* kSystem = u"C:\\Windows\\System32";

// A packed bitmap: 40-byte header, `colours` table entries, rows bottom-up. Pixel (x, y) from
// the top gets `pixel(x, y)` as its bytes (B, G, R for 24 bits; the index byte otherwise).
inline std::vector<BYTE> MakeDib(int width, int height, int bits, int colours = -1, LONG ppm = 7874,
                                 std::function<std::uint32_t(int, int)> pixel = {}) {
  const int table = colours >= 0 ? colours : bits <= 8 ? 1 << bits : 0;
  const int row = ((bits * width + 31) / 32) * 4;
  std::vector<BYTE> dib(40 + static_cast<std::size_t>(table) * 4 + static_cast<std::size_t>(row) * height, 0);
  BITMAPINFOHEADER h{};
  h.biSize = 40;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = static_cast<WORD>(bits);
  h.biXPelsPerMeter = h.biYPelsPerMeter = ppm;
  h.biClrUsed = colours >= 0 ? static_cast<DWORD>(colours) : 0;
  std::memcpy(dib.data(), &h, 40);
  for (int i = 0; i < table; ++i) {
    const BYTE g = static_cast<BYTE>(table > 1 ? i * 255 / (table - 1) : 0);
    dib[40 + i * 4] = dib[40 + i * 4 + 1] = dib[40 + i * 4 + 2] = g;
  }
  BYTE* pixels = dib.data() + 40 + table * 4;
  for (int y = 0; y < height && pixel; ++y) {
    BYTE* r = pixels + static_cast<std::size_t>(height - 1 - y) * row;
    for (int x = 0; x < width; ++x) {
      const std::uint32_t v = pixel(x, y);
      if (bits == 24) {
        r[x * 3] = static_cast<BYTE>(v);
        r[x * 3 + 1] = static_cast<BYTE>(v >> 8);
        r[x * 3 + 2] = static_cast<BYTE>(v >> 16);
      } else if (bits == 8) {
        r[x] = static_cast<BYTE>(v);
      } else if (bits == 1 && v) {
        r[x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
      }
    }
  }
  return dib;
}

// The browser as the source sees it.
struct FakeBrowser {
  DWORD end_code = 0;                    // what the browser's run returns
  std::vector<std::vector<BYTE>> pages;  // the chosen pages' bitmaps (empty: the fetch fails)
  DWORD whole_document = 0;
  DWORD delete_result = 1;
  DWORD unlock_result = 1;
  int slow_page = -1;  // this page waits for the abort event
  std::vector<std::string> calls;
  std::vector<SelectedPageNode> nodes;
  std::function<void()> on_run;  // runs inside the browser's run

  void Choose(std::vector<std::vector<BYTE>> p) {
    pages = std::move(p);
    nodes.assign(pages.size(), SelectedPageNode{});
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      nodes[i].pageNumber = static_cast<std::uint32_t>(i + 1);
      nodes[i].next = i + 1 < nodes.size() ? &nodes[i + 1] : nullptr;
    }
  }
};

inline FakeBrowser& Browser() {
  static FakeBrowser b;
  return b;
}

inline BrowserCalls FakeCalls() {
  BrowserCalls c;
  c.ExportSharedLibrary = [](DWORD mode) -> DWORD {
    Browser().calls.push_back("run " + std::to_string(mode));
    if (Browser().on_run) Browser().on_run();
    return Browser().end_code;
  };
  c.DeleteDoc = []() -> DWORD {
    Browser().calls.push_back("delete");
    return Browser().delete_result;
  };
  c.PageDownLoadingBmp = [](SelectedPageNode* node, HANDLE abort_event, HANDLE progress, DWORD* percent) -> HGLOBAL {
    FakeBrowser& b = Browser();
    const std::size_t i = node->pageNumber - 1;
    if (static_cast<int>(i) == b.slow_page) {
      *percent = 40;
      SetEvent(progress);
      if (WaitForSingleObject(abort_event, 20000) == WAIT_OBJECT_0) return nullptr;
    }
    if (i >= b.pages.size() || b.pages[i].empty()) return nullptr;
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, b.pages[i].size());
    std::memcpy(GlobalLock(h), b.pages[i].data(), b.pages[i].size());
    GlobalUnlock(h);
    return h;
  };
  c.GetSelectedPages = []() -> SelectedPageNode* { return Browser().nodes.empty() ? nullptr : Browser().nodes.data(); };
  c.GetTotalPages = []() -> DWORD { return static_cast<DWORD>(Browser().nodes.size()); };
  c.UnLockDocument = [](DWORD changed) -> DWORD {
    Browser().calls.push_back("unlock " + std::to_string(changed));
    return Browser().unlock_result;
  };
  c.CloseConnection = []() -> DWORD {
    Browser().calls.push_back("close");
    return 1;
  };
  c.GetDocAndFolderName = [](char** document, char** folder) -> DWORD {
    auto copy = [](const char* t) {
      char* p = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, std::strlen(t) + 1));
      std::strcpy(p, t);
      return p;
    };
    *document = copy("Contract");
    *folder = copy("Scans");
    return 1;
  };
  c.IsDoc = []() -> DWORD { return Browser().whole_document; };
  return c;
}

// Each test: a fresh root with the language library beside the program, the core started.
class SourceTest : public mfptest::TestRoot {
 protected:
  void SetUp() override;
  void TearDown() override;
  static void Fail(const std::string& why) { ADD_FAILURE() << why; }
  // Starts the core (after the root is ready); false when it refused.
  bool Start(bool language = true);
  TW_UINT16 Call(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* data);
  TW_UINT16 Status();
  // Opens the source as the test's application (protocol major.minor).
  void Open(TW_UINT16 minor = 9, TW_UINT16 major = 1);
  int State();  // the source state, as the triplets show it

  TW_IDENTITY app_{};
  TW_IDENTITY source_{};
  bool started_ = false;
  HWND parent_ = nullptr;
};

inline void SourceTest::SetUp() {
  TestRoot::SetUp();
  Browser() = FakeBrowser{};
  plat::testing::TakeTwainSourceMessages();
}

inline void SourceTest::TearDown() {
  if (started_) TwainSourceStop();
  started_ = false;
  if (app_.Id) {
    HWND parent = parent_;
    DSM_Entry(&app_, nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &parent);
  }
  if (parent_) DestroyWindow(parent_);
  plat::testing::TakeTwainSourceMessages();
  TestRoot::TearDown();
}

inline bool SourceTest::Start(bool language) {
  if (language) mfptest::InstallLibrary("boxlang", kSystem);
  started_ = TwainSourceStart(nullptr, FakeCalls());
  return started_;
}

inline TW_UINT16 SourceTest::Call(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* data) {
  return TwainSourceEntry(&app_, dg, dat, msg, data);
}

inline TW_UINT16 SourceTest::Status() {
  TW_STATUS status{};
  EXPECT_EQ(Call(DG_CONTROL, DAT_STATUS, MSG_GET, &status), TWRC_SUCCESS);
  return status.ConditionCode;
}

// The application opens the manager (which records the source's messages to it) and then
// the source, as the manager would pass it on.
inline void SourceTest::Open(TW_UINT16 minor, TW_UINT16 major) {
  app_ = TW_IDENTITY{};
  app_.ProtocolMajor = major;
  app_.ProtocolMinor = minor;
  std::strcpy(app_.ProductName, "core test");
  parent_ = CreateWindowExW(0, u"STATIC", u"parent", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  HWND parent = parent_;
  ASSERT_EQ(DSM_Entry(&app_, nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &parent), TWRC_SUCCESS);
  TW_IDENTITY id{};
  ASSERT_EQ(Call(DG_CONTROL, DAT_IDENTITY, MSG_GET, &id), TWRC_SUCCESS);
  source_ = id;
  source_.Id = 77;
  ASSERT_EQ(Call(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &source_), TWRC_SUCCESS);
}

inline int SourceTest::State() { return TwainSourceState(); }

}  // namespace twaintest
