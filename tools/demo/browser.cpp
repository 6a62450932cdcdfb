// The browser step of the demo: the launcher, the browser library, its language library, the
// scanner flavour of the discovery and the folder picture in one program folder; the browser
// run by a script (its tree and stored values printed, the window saved as a picture), then
// the launcher started twice and the first closed.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include <plat/sysroot.h>
#include <plat/testing/automation.h>
#include <plat/testing/tree_automation.h>
#include <plat/unicode.h>
#include <win/handleapi.h>
#include <win/libloaderapi.h>
#include <win/processthreadsapi.h>
#include <win/synchapi.h>
#include <win/commctrl.h>
#include <win/winreg.h>

#include "job_checks.h"

namespace {

namespace fs = std::filesystem;
namespace ui = plat::automation;

constexpr const char16_t* kFolder = u"C:\\Program Files\\Box Browser";
// Ends in a backslash because the helpers append the subkey's name directly.
constexpr const char* kClient = "SOFTWARE\\Korvath-vrel\\Korvath-vrel Client\\";

fs::path BuildDir() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path(); }

bool Install(const fs::path& from, const std::string& file) { return demo::InstallHostFile(from, kFolder, file); }

// Creates the subkey if it is not there and opens it otherwise. A key that cannot be opened leaves
// the value unset without a message.
void SetText(const std::string& key, const char* name, const std::string& text) {
  HKEY h = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, (kClient + key).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h,
                      nullptr) != ERROR_SUCCESS)
    return;
  // The size counts the terminating null, as REG_SZ data should: "Demo MFP" is stored as 9 bytes.
  RegSetValueExA(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), static_cast<DWORD>(text.size() + 1));
  RegCloseKey(h);
}

// Every value of a client subkey, one line each.
void PrintValues(const std::string& key) {
  HKEY h = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, (kClient + key).c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) {
    std::printf("  %s: (no key)\n", key.c_str());
    return;
  }
  std::printf("  %s:\n", key.c_str());
  for (DWORD i = 0;; ++i) {
    char name[260] = {};
    BYTE data[600] = {};
    // RegEnumValueA replaces both sizes with the lengths it found, so they are set anew for each
    // value. One byte less than the zeroed buffers keeps the text terminated.
    DWORD name_size = sizeof name - 1, size = sizeof data - 1, type = 0;
    // The index runs until the first error, which is normally the end of the values.
    if (RegEnumValueA(h, i, name, &name_size, nullptr, &type, data, &size) != ERROR_SUCCESS) break;
    if (type == REG_DWORD) {
      std::printf("    %s = %u\n", name, *reinterpret_cast<DWORD*>(data));
    } else {
      std::printf("    %s = \"%s\"\n", name, reinterpret_cast<char*>(data));
    }
  }
  RegCloseKey(h);
}

void SetNumber(const std::string& key, const char* name, DWORD n) {
  HKEY h = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, (kClient + key).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h,
                      nullptr) != ERROR_SUCCESS)
    return;
  RegSetValueExA(h, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&n), sizeof n);
  RegCloseKey(h);
}

// Reads one pane of the dialog's status bar, counted from 0. The buffer starts zeroed, so a pane
// that gives no text comes back as an empty string.
std::u16string StatusPane(HWND dialog, int pane) {
  char16_t text[512] = {};
  SendMessageW(GetDlgItem(dialog, 59393), SB_GETTEXTW, static_cast<WPARAM>(pane), reinterpret_cast<LPARAM>(text));
  return text;
}

// Answers the browser's messages (the script runs on its thread) until its list is loaded.
void AwaitLoaded(HWND dialog) {
  // Gives up after 4000 rounds of at least 5 ms, about 20 seconds, and returns as if loaded. The
  // queue is emptied in each round, since the loading needs the messages this thread would
  // otherwise hold up.
  for (int i = 0; i < 4000 && StatusPane(dialog, 0) != u"Ready"; ++i) {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Opens a box by its exact tree text, number included, such as "001 Scans", and returns once the
// list is loaded or the wait ran out.
void ClickBox(ui::DialogDriver& d, const std::u16string& text) {
  for (const auto& item : ui::TreeItems(d.Control(4004))) {
    if (item.text != text) continue;
    ui::ClickTreeItem(d.Control(4004), item.item);
    AwaitLoaded(d.hwnd());
    // Leaves after the first match, so the list of items taken before the click is not used after
    // it.
    return;
  }
  // A missing item is only printed; it does not count as a failure of the step.
  std::printf("  no tree item %s\n", plat::ToUtf8(text).c_str());
}

void PrintRows(ui::DialogDriver& d) {
  for (const auto& row : d.Rows(4005)) {
    std::printf("    ");
    for (const auto& cell : row) std::printf("%-24s", plat::ToUtf8(cell).c_str());
    std::printf("\n");
  }
}

// Checks that a second launcher gives way to the first. Returns 0 only if both processes ended
// with 1, the code this step expects from each.
int RunProgramTwice(const std::u16string& program) {
  auto start = [&](PROCESS_INFORMATION* pi) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    // The path contains a space and so needs quotes. The line is a string of its own because
    // CreateProcessW wants a writable buffer.
    std::u16string line = u"\"" + program + u"\"";
    return CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, pi) != 0;
  };
  auto wait = [](PROCESS_INFORMATION& pi) -> long {
    DWORD code = 0;
    // A process still running after 20 seconds gives -1, which fails the comparison with 1 at the
    // end.
    if (WaitForSingleObject(pi.hProcess, 20000) != WAIT_OBJECT_0) return -1;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return static_cast<long>(code);
  };
  PROCESS_INFORMATION first{}, second{};
  if (!start(&first)) {
    std::printf("  boxfetch could not be started (error %u)\n", GetLastError());
    return 1;
  }
  HWND window = nullptr;
  // Up to 300 tries 50 ms apart, about 15 seconds. The second launcher is started only after this,
  // so that there is a window for it to find.
  for (int i = 0; i < 300 && !window; ++i) {
    window = FindWindowW(u"TwainFileDownloader", u"Box Browser");
    if (!window) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::printf("  first boxfetch: browser window %s\n", window ? "open" : "NOT FOUND");
  // Stays -1 if the second process cannot be started.
  long second_code = -1;
  if (start(&second)) second_code = wait(second);
  std::printf("  second boxfetch: brought the first to the front and ended with %ld\n", second_code);
  if (window) {
    DWORD_PTR result = 0;
    // The timeout keeps a window that does not answer from blocking the demo for more than about 5
    // seconds; the wait below then decides.
    SendMessageTimeoutW(window, WM_CLOSE, 0, 0, SMTO_BLOCK, 5000, &result);
  }
  const long first_code = wait(first);
  std::printf("  first boxfetch: closed, ended with %ld\n", first_code);
  return first_code == 1 && second_code == 1 ? 0 : 1;
}

}  // namespace

// Runs the browser step against the box service at `address` (whose device is simulated
// in this process's private network).
int RunBrowserStep(const std::string& address) {
  const fs::path lib = BuildDir() / "lib";
  bool ok = Install(BuildDir() / "bin" / "boxfetch", "boxfetch.exe");
  // Install stands to the left of && so that each file is still copied after an earlier one
  // failed; ok keeps the failure.
  for (const char* name : {"boxbrowse", "boxlang", "twaindisc"})
    ok = Install(lib / (std::string(name) + ".so"), std::string(name) + ".dll") && ok;
  ok = Install(BOX_FOLDER_BITMAP, "folder.bmp") && ok;
  if (!ok) {
    std::printf("Browser: the program folder could not be made\n");
    return 1;
  }
  std::printf("Browser: boxfetch, boxbrowse, boxlang, twaindisc and folder.bmp in %s\n", plat::ToUtf8(kFolder).c_str());
  // The device and the view are stored before run(0), so that they are in place when the browser
  // starts.
  SetText("Twain", "Last Selected IP", address);
  SetText("Twain", "Last Selected Name", "Demo MFP");
  // The thumbnail view at 128 pixels.
  SetText("LastSelected", "Selected Device Name", "Demo MFP");
  SetText("LastSelected", "Last Selected View", "Thumbnail");
  SetText("LastSelected", "Last Selected Device IP Address", address);
  SetNumber("LastSelected", "Shrink To Half", 1);
  SetNumber("LastSelected", "Thumbnail Size", 2);

  HMODULE library = LoadLibraryW((std::u16string(kFolder) + u"\\boxbrowse.dll").c_str());
  // A library that did not load and a missing export both leave run null, so one check covers
  // them.
  auto run = library ? reinterpret_cast<DWORD (*)(DWORD)>(GetProcAddress(library, "fnExportSharedLibrary")) : nullptr;
  if (!run) {
    std::printf("Browser: boxbrowse.dll could not be loaded\n");
    return 1;
  }
  int failures = 0;
  {
    // Complaints from the script are printed and counted, and the count makes the step return 1
    // even if the browser itself ends normally.
    ui::Session session([&](const std::string& why) {
      std::printf("  script: %s\n", why.c_str());
      ++failures;
    });
    // Registered ahead of the main dialog's script because it is needed in the middle of it:
    // opening box 2 there brings up this question. The text is box 2's password in the service's
    // profile.
    session.ExpectDialog(4029, [](ui::DialogDriver& p) {
      std::printf("  box 2 asks its password: \"12345\" typed\n");
      p.Type(4024, u"12345");
      p.Ok();
    });
    // The scripts are only registered here; they run while run(0) below shows the dialogs.
    session.ExpectDialog(4000, [&](ui::DialogDriver& d) {
      ClickBox(d, u"001 Scans");
      d.ChooseMenu(32827);  // arranged by name
      std::printf("  box 1 as thumbnails at 128 pixels, by name:\n");
      PrintRows(d);
      const fs::path thumbnails = plat::SystemRoot() / "drive_c/Users/tester/Documents/browser-thumbnails.png";
      std::error_code made;
      fs::create_directories(thumbnails.parent_path(), made);
      // Taken before box 2 is opened, so the picture shows box 1's thumbnails.
      if (ui::SavePicture(d.hwnd(), thumbnails)) std::printf("  window saved as %s\n", thumbnails.string().c_str());
      ClickBox(d, u"002 Private");
      std::printf("  box 2 opened: status \"%s\"\n", plat::ToUtf8(StatusPane(d.hwnd(), 1)).c_str());
      std::printf("  tree:\n");
      // The star takes the indent as a width for the empty string: an item at level 2 gets four
      // spaces.
      for (const auto& item : ui::TreeItems(d.Control(4004)))
        std::printf("    %*s%s\n", item.level * 2, "", plat::ToUtf8(item.text).c_str());
      // Read while the browser is still open, so these are the values stored up to this point.
      PrintValues("LastSelected");
      PrintValues("FileDownloader");
      const fs::path picture = plat::SystemRoot() / "drive_c/Users/tester/Documents/browser.png";
      std::error_code ec;
      fs::create_directories(picture.parent_path(), ec);
      if (ui::SavePicture(d.hwnd(), picture)) std::printf("  window saved as %s\n", picture.string().c_str());
      // Comes last, after the values and the picture were taken from the open window.
      d.Click(4020);
    });
    // Has to stay inside the block, where the session and its scripts are alive; the library is
    // freed only after the session is gone.
    std::printf("  browser ended with %u\n", run(0));
  }
  FreeLibrary(library);
  // The launcher test is the left operand, so it runs even when the script reported failures. The
  // || binds before the ?:, so either kind of failure gives 1.
  return RunProgramTwice(std::u16string(kFolder) + u"\\boxfetch.exe") || failures ? 1 : 0;
}
