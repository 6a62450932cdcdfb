// What the browser test and the demo share to run the automatic download through the shipped
// browser: the wizard's pages answered by a script, Start, one pass awaited, Stop with its
// status dialog, and the run's log found in the browser's session folder.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <plat/sysroot.h>
#include <plat/testing/automation.h>
#include <win/commctrl.h>
#include <win/fileapi.h>
#include <win/synchapi.h>
#include <win/winuser.h>

namespace mfptest {

// The answers to the wizard: the box's row text (and its password when protected), the folder
// rows checked after Advanced (none: Advanced not pressed), the target folder as typed, whether
// the question to make it comes, the file format's row and the interval in minutes.
struct AutoDownloadAnswers {
  std::u16string box;
  std::u16string password;
  std::vector<std::u16string> folders;
  std::u16string target;
  bool make_target = true;
  int format = 2;  // PDF
  std::u16string interval = u"1";
};

// Called with each page the script has filled in, before it moves on: the box, folders,
// target, options and summary page by those names.
using AutoDownloadPicture = std::function<void(HWND page, const char* name)>;

inline constexpr UINT kAutoDownloadStart = 32964, kAutoDownloadStop = 32965;

// Queues the answers to the wizard's five pages; Finish on the summary.
inline void AnswerAutoDownloadWizard(plat::automation::Session& ui, const AutoDownloadAnswers& a,
                                     const AutoDownloadPicture& picture = {}) {
  namespace au = plat::automation;
  auto shot = [picture](HWND page, const char* name) {
    if (picture) picture(page, name);
  };
  ui.ExpectDialog(102, [a, shot](au::DialogDriver& d) {
    const auto rows = d.Rows(1000);
    for (size_t i = 0; i < rows.size(); ++i)
      if (!rows[i].empty() && rows[i][0] == a.box) d.Choose(1000, static_cast<int>(i));
    if (!a.password.empty()) d.Type(1010, a.password);
    shot(d.hwnd(), "box");
    if (a.folders.empty()) d.Click(1011);
    else d.Click(4253);  // Advanced
  });
  if (!a.folders.empty()) {
    ui.ExpectDialog(4363, [a, shot](au::DialogDriver& d) {
      const auto rows = d.Rows(4243);
      for (size_t i = 0; i < rows.size(); ++i)
        for (const auto& f : a.folders)
          if (!rows[i].empty() && rows[i][0] == f) d.CheckItem(4243, static_cast<int>(i), true);
      shot(d.hwnd(), "folders");
      d.Click(1011);
    });
  }
  ui.ExpectDialog(134, [a, shot](au::DialogDriver& d) {
    d.SetText(4164, u"");
    d.Type(4164, a.target);
    shot(d.hwnd(), "target");
    d.Click(1011);
  });
  if (a.make_target) ui.ExpectMessageBox(u"does not exist", IDYES);
  ui.ExpectDialog(132, [a, shot](au::DialogDriver& d) {
    d.Choose(4043, a.format);
    d.SetText(1003, u"");
    d.Type(1003, a.interval);
    shot(d.hwnd(), "options");
    d.Click(1011);
  });
  ui.ExpectDialog(135, [shot](au::DialogDriver& d) {
    shot(d.hwnd(), "summary");
    d.Click(4184);  // Finish
  });
}

// The text of the browser's status pane.
inline std::u16string BrowserPane(HWND browser, int pane) {
  char16_t text[512] = {};
  SendMessageW(GetDlgItem(browser, 59393), SB_GETTEXTW, static_cast<WPARAM>(pane), reinterpret_cast<LPARAM>(text));
  return text;
}

// Answers the browser's messages until status pane 1 tells when the next pass comes (a pass
// has ended); false when none ended within `seconds` of host time.
inline bool AwaitAutoDownloadPass(HWND browser, int seconds = 90) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (BrowserPane(browser, 1).rfind(u"Next download in", 0) != 0) {
    if (std::chrono::steady_clock::now() > until) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 1000, QS_ALLINPUT);
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
      if (!IsDialogMessageW(browser, &m)) DispatchMessageW(&m);
  }
  return true;
}

// Stop from the menu; the status dialog it shows is passed to `picture` as "status", then OK.
inline void StopAutoDownload(plat::automation::Session& ui, HWND browser, const AutoDownloadPicture& picture = {}) {
  ui.ExpectDialog(135, [picture](plat::automation::DialogDriver& s) {
    if (picture) picture(s.hwnd(), "status");
    s.Ok();
  });
  plat::automation::ChooseMenuCommand(browser, kAutoDownloadStop);
}

// The newest "LogFile.txt" in a session folder of the browser under the user's temporary
// folder; empty when there is none (the browser removes its folder as it closes).
inline std::string ReadAutoDownloadLog() {
  char16_t temp[MAX_PATH + 1] = {};
  if (!GetTempPathW(MAX_PATH + 1, temp)) return {};
  DWORD err = 0;
  const auto dir = plat::MapPath(temp, plat::PathUse::Any, &err);
  if (!dir) return {};
  std::filesystem::path newest;
  std::filesystem::file_time_type when{};
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir->host, ec)) {
    const auto log = e.path() / "LogFile.txt";
    if (e.path().filename().string().rfind("Folder", 0) != 0 || !std::filesystem::exists(log, ec)) continue;
    const auto t = std::filesystem::last_write_time(log, ec);
    if (newest.empty() || t > when) newest = log, when = t;
  }
  if (newest.empty()) return {};
  std::ifstream in(newest, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace mfptest
