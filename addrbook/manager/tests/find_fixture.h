// The find dialog as the viewer runs it: "abmanager.dll" loaded by name, FindContact called with
// a request, the dialog answered by a script that waits for each search while it pumps.
#pragma once

#include <gtest/gtest.h>
#include <mfptest/libraries.h>
#include <mfptest/root.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "abmanager/find.h"
#include "plat/testing/automation.h"
#include "plat/testing/machine.h"
#include "win/commctrl.h"
#include "win/libloaderapi.h"
#include "win/winuser.h"

namespace findtest {

namespace ui = plat::automation;

// The dialog's controls.
inline constexpr int kSources = 1068, kTab = 1070, kFind = 1071, kStop = 1072, kNew = 1073, kAddToBook = 1074,
                     kClose = 1075, kHits = 1076, kSelect = 1206;

class FindDialogTest : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    TestRoot::SetUp();
    plat::SetMachineSetting("ACP", u"1252");
    std::filesystem::create_directories(Host("drive_c/Users/tester/abviewer"));
    for (const char* lib : {"abmanager", "ablang", "contactdb", "ldapquery"})
      mfptest::InstallLibrary(lib, u"C:\\Windows\\System32");
  }
  void TearDown() override {
    if (module_) FreeLibrary(module_);
    TestRoot::TearDown();
  }
  // Runs FindContact (ascending by display name) with `script` answering the dialog.
  // `closes`: the script ends the dialog itself.
  std::int32_t Run(abmanager::FindContactRequest* request, std::function<void(ui::DialogDriver&)> script,
                   bool closes = false) {
    if (!module_) module_ = LoadLibraryW(u"abmanager.dll");
    auto fn = reinterpret_cast<std::int32_t (*)(std::uint8_t, std::int32_t, abmanager::FindContactRequest*)>(
        GetProcAddress(module_, "FindContact"));
    EXPECT_NE(nullptr, fn);
    if (!fn) return -1;
    session_.ExpectDialog(1000, [script, closes](ui::DialogDriver& d) {
      script(d);
      if (!closes) d.Click(kClose);
    });
    return fn(1, 0, request);
  }
  // Starts a search and pumps until the worker has ended it.
  static void FindAndWait(ui::DialogDriver& d) {
    d.Click(kFind);
    WaitIdle(d);
  }
  static void WaitIdle(ui::DialogDriver& d) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!d.Enabled(kFind) || !d.Enabled(kClose)) {
      ui::Pump();
      if (std::chrono::steady_clock::now() > until) {
        ADD_FAILURE() << "the search did not end";
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  // A click on tab `index` of the tab control.
  static void ChooseTab(ui::DialogDriver& d, int index) {
    HWND tab = d.Control(kTab);
    RECT r{};
    SendMessageW(tab, TCM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
    ui::ClickAt(tab, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  }
  static ui::DialogDriver NamePage() { return ui::DialogDriver(ui::FindDialog(1003)); }
  static ui::DialogDriver ConditionPage() { return ui::DialogDriver(ui::FindDialog(1002)); }
  // The display names of the hit list, top first.
  static std::vector<std::u16string> Names(ui::DialogDriver& d) {
    std::vector<std::u16string> names;
    for (const auto& row : d.Rows(kHits)) names.push_back(row.size() > 1 ? row[1] : u"");
    return names;
  }

  ui::Session session_{[](const std::string& why) { ADD_FAILURE() << why; }};
  HMODULE module_ = nullptr;
};

}  // namespace findtest
