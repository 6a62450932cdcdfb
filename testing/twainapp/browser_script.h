// What the demo and the benchmark share to run the scanner source outside the tests: the
// shipped source, browser and language library installed in the source's folder, and the
// browser's script steps.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include <plat/sysroot.h>
#include <plat/testing/tree_automation.h>
#include <win/commctrl.h>
#include <win/winuser.h>

namespace twainapp {

inline constexpr const char16_t* kSourceFolder = u"C:\\Windows\\twain_32\\ZKkvscan";

// Copies "boxtwain.ds", "boxbrowse.dll" and "boxlang.dll" from the build's libraries in `lib`
// into the source's folder; false when one could not be copied.
inline bool InstallShippedSource(const std::filesystem::path& lib) {
  DWORD err = 0;
  const auto dir = plat::MapPath(kSourceFolder, plat::PathUse::Any, &err);
  if (!dir) return false;
  std::error_code ec;
  std::filesystem::create_directories(dir->host, ec);
  for (const auto& [from, to] : {std::pair{"boxtwain.so", "boxtwain.ds"}, std::pair{"boxbrowse.so", "boxbrowse.dll"},
                                 std::pair{"boxlang.so", "boxlang.dll"}}) {
    std::filesystem::copy_file(lib / from, dir->host / to, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) return false;
  }
  return true;
}

// Answers the browser's messages until its status pane says "Ready" (bounded).
inline void AwaitBrowserReady(HWND w, int seconds = 20) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    char16_t text[100] = {};
    SendMessageW(GetDlgItem(w, 59393), SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(text));
    if (std::u16string(text) == u"Ready" || std::chrono::steady_clock::now() > until) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Clicks the tree item of that text; false when there is none.
inline bool ClickTreeItemByText(HWND tree, const std::u16string& text) {
  for (const auto& i : plat::automation::TreeItems(tree))
    if (i.text == text) {
      SendMessageW(tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(i.item));
      plat::automation::ClickTreeItem(tree, i.item);
      return true;
    }
  return false;
}

}  // namespace twainapp
