// The browser window run as its hosts run it: boxbrowse.dll and boxlang.dll installed in one
// program folder, the library loaded by name and fnExportSharedLibrary called, against the
// simulated device on loopback in the test's private network.
#pragma once

#include <gtest/gtest.h>

#include <mfptest/libraries.h>
#include <mfptest/programs.h>
#include <plat/testing/automation.h>
#include <plat/testing/tree_automation.h>
#include <plat/unicode.h>
#include <win/commctrl.h>
#include <win/libloaderapi.h>
#include <win/winreg.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "box_fixture.h"

namespace boxtest {

namespace au = plat::automation;

// Drives a browser library loaded at run time and checks it from outside, through its windows and
// the current user's registry values. Install fills library_ and run_, so it has to succeed before
// Run is called; TearDown unloads the library again. The Seed methods write registry values
// through SetText and SetNumber, and Text and KeyExists read them back. The remaining static
// helpers take window handles and keep no state of their own: they pump messages, read status
// panes, measure controls and click tree items.
inline constexpr const char* kTwainKey = "SOFTWARE\\Korvath-vrel\\Korvath-vrel Client\\Twain";
inline constexpr const char* kLastKey = "SOFTWARE\\Korvath-vrel\\Korvath-vrel Client\\LastSelected";
inline constexpr const char* kPublishedKey = "SOFTWARE\\Korvath-vrel\\Korvath-vrel Client\\FileDownloader";
inline constexpr const char16_t* kProgramFolder = u"C:\\Program Files\\Box Browser";

class WindowTest : public BoxTest {
 public:
  void TearDown() override {
    // Unloaded before the base class tears down; the null test covers a test that never called
    // Install or whose load failed.
    if (library_) FreeLibrary(library_);
    library_ = nullptr;
    BoxTest::TearDown();
  }

  // Installs the deliverables (boxlang optional) and loads the browser library by name.
  void Install(bool with_language = true) {
    const std::u16string path = mfptest::InstallLibrary("boxbrowse", kProgramFolder);
    if (with_language) mfptest::InstallLibrary("boxlang", kProgramFolder);
    library_ = LoadLibraryW(path.c_str());
    // A failed ASSERT leaves only Install, not the calling test, and run_ then stays null.
    ASSERT_NE(library_, nullptr) << GetLastError();
    run_ = reinterpret_cast<DWORD (*)(DWORD)>(GetProcAddress(library_, "fnExportSharedLibrary"));
    ASSERT_NE(run_, nullptr);
  }

  DWORD Run(DWORD mode) { return run_(mode); }

  // Creates the key when it is missing and otherwise opens it, leaving its other values as they
  // are.
  static void SetText(const char* key, const char* name, const std::string& text) {
    HKEY h = nullptr;
    ASSERT_EQ(0, RegCreateKeyExA(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr));
    // A REG_SZ size counts the terminator: "Office MFP" has 10 characters and is stored as 11
    // bytes.
    RegSetValueExA(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>(text.size() + 1));
    RegCloseKey(h);
  }
  static void SetNumber(const char* key, const char* name, DWORD n) {
    HKEY h = nullptr;
    ASSERT_EQ(0, RegCreateKeyExA(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr));
    RegSetValueExA(h, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&n), sizeof n);
    RegCloseKey(h);
  }
  // A text or number value, or nothing when it is missing.
  static std::optional<std::string> Text(const char* key, const char* name) {
    HKEY h = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, key, 0, KEY_READ, &h) != 0) return std::nullopt;
    char buffer[600] = {};
    // One byte is held back, so the zero-filled buffer still ends in a terminator when the stored
    // text has none. A value over 599 bytes makes the query fail and reads as nothing.
    DWORD type = 0, size = sizeof buffer - 1;
    const LONG rc = RegQueryValueExA(h, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(h);
    if (rc != 0) return std::nullopt;
    // Numbers come back in decimal, so a DWORD 1 compares equal to "1".
    if (type == REG_DWORD) {
      DWORD n = 0;
      std::memcpy(&n, buffer, sizeof n);
      return std::to_string(n);
    }
    return std::string(buffer);
  }
  // True for a key without values too, where Text gives nothing for any name.
  static bool KeyExists(const char* key) {
    HKEY h = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, key, 0, KEY_READ, &h) != 0) return false;
    RegCloseKey(h);
    return true;
  }

  // The discovery's hand-over naming the simulated device.
  void SeedChosenDevice(const std::string& name = "Office MFP") {
    SetText(kTwainKey, "Last Selected IP", kDevice);
    SetText(kTwainKey, "Last Selected Name", name);
  }
  // A complete "LastSelected" key.
  void SeedLastSelected(const std::string& view = "Thumbnail", DWORD thumb = 1) {
    SetText(kLastKey, "Selected Device Name", "Office MFP");
    SetText(kLastKey, "Last Selected View", view);
    SetText(kLastKey, "Last Selected Device IP Address", kDevice);
    SetNumber(kLastKey, "Shrink To Half", 1);
    SetNumber(kLastKey, "Thumbnail Size", thumb);
  }

  static std::u16string PaneText(HWND dialog, int pane) {
    HWND bar = GetDlgItem(dialog, 59393);
    char16_t text[512] = {};
    SendMessageW(bar, SB_GETTEXTW, static_cast<WPARAM>(pane), reinterpret_cast<LPARAM>(text));
    return text;
  }
  // A control's rectangle in the dialog's client coordinates.
  static RECT Place(HWND dialog, int id) {
    RECT r{};
    GetWindowRect(GetDlgItem(dialog, id), &r);
    // A null source window means screen coordinates; the count 2 converts the rectangle's two
    // corners in one call.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    return r;
  }
  // Answers the window's messages until the list is loaded (status pane 0 back at "Ready").
  static void AwaitLoaded(HWND w) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Messages are handled once before the pane is first read, so a "Ready" from before that round
    // does not end the wait by itself. The 20-second limit turns a stuck load into a test failure.
    do {
      MSG m;
      while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (PaneText(w, 0) != u"Ready" && std::chrono::steady_clock::now() < until);
    EXPECT_EQ(PaneText(w, 0), u"Ready");
  }
  static void ClickItem(HWND tree, const std::u16string& text) {
    for (const auto& i : au::TreeItems(tree))
      if (i.text == text) {
        // Scrolls to the item, expanding its parents if needed, so that there is something visible
        // to click. With equal texts the first item listed is taken.
        SendMessageW(tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(i.item));
        au::ClickTreeItem(tree, i.item);
        return;
      }
    ADD_FAILURE() << "no tree item " << plat::ToUtf8(text);
  }
  static void Fail(const std::string& why) { ADD_FAILURE() << why; }

  static std::filesystem::path PicturePath(const std::string& name) { return mfptest::PictureDir("boxbrowse") / name; }

  HMODULE library_ = nullptr;
  DWORD (*run_)(DWORD) = nullptr;
};

}  // namespace boxtest
