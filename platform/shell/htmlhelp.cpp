// The HTML help recorder (win/htmlhelp.h): calls are kept with their arguments, help windows
// are hidden windows that stand for the help viewer.
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "plat/unicode.h"
#include "winsys/winsys.h"
#include "winsys/automation_hooks.h"
#include "win/fileapi.h"
#include "win/htmlhelp.h"
#include "win/processthreadsapi.h"
#include "win/winnls.h"
#include "shell/classes.h"

namespace {

// The one map of open help windows, shared by all threads under mu. HtmlHelpW adds to it through
// OpenWindow, reads it through FindWindowOf and empties it through CloseAll. The lock covers map
// access only, not the creating or destroying of windows.
struct Recorder {
  std::mutex mu;
  std::unordered_map<std::u16string, HWND> windows;  // by the help file's upper-case path
};

Recorder& Rec() {
  // Never deleted, so the map and its mutex stay usable while static objects are destroyed at
  // exit.
  static auto* r = new Recorder;
  return *r;
}

// The help file of "file.chm::/topic.htm>window".
std::u16string HelpFile(std::u16string_view spec) {
  std::u16string f(spec);
  const auto sep = f.find(u"::");
  if (sep != std::u16string::npos) f.resize(sep);
  // Needed for a spec without a topic: "a.chm>main" has no "::" and is cut here to "a.chm".
  const auto win = f.find(u'>');
  if (win != std::u16string::npos) f.resize(win);
  return f;
}

std::u16string Key(const std::u16string& file) {
  std::u16string k;
  for (char16_t c : file) k += plat::UpperChar(c);
  return k;
}

HWND OpenWindow(const std::u16string& file) {
  const std::u16string key = Key(file);
  {
    std::lock_guard<std::mutex> l(Rec().mu);
    auto it = Rec().windows.find(key);
    // An entry can outlive its window, because closing one window does not erase it. A dead handle
    // is passed over here and overwritten below.
    if (it != Rec().windows.end() && IsWindow(it->second)) return it->second;
  }
  HWND w = CreateWindowExW(0, u"MfpHelpWindow", file.c_str(), WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr, nullptr,
                           nullptr, nullptr);
  if (w) {
    std::lock_guard<std::mutex> l(Rec().mu);
    Rec().windows[key] = w;
  }
  return w;
}

HWND FindWindowOf(const std::u16string& file) {
  std::lock_guard<std::mutex> l(Rec().mu);
  auto it = Rec().windows.find(Key(file));
  return it != Rec().windows.end() && IsWindow(it->second) ? it->second : nullptr;
}

void CloseAll() {
  // The handles are copied out and the map cleared under the lock, so windows are closed without
  // holding it.
  std::vector<HWND> open;
  {
    std::lock_guard<std::mutex> l(Rec().mu);
    for (auto& [k, w] : Rec().windows) open.push_back(w);
    Rec().windows.clear();
  }
  for (HWND w : open) {
    if (!IsWindow(w)) continue;
    // A window can be destroyed only by the thread that created it. Others get a posted WM_CLOSE,
    // so they may still exist when this returns.
    if (plat::IsOwnWindow(w)) DestroyWindow(w);
    else PostMessageW(w, WM_CLOSE, 0, 0);
  }
}

}  // namespace

void plat::shell::RegisterHelpWindowClass() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;  // WM_CLOSE destroys it
  wc.lpszClassName = u"MfpHelpWindow";
  plat::RegisterSystemClass(wc);
}

HWND HtmlHelpW(HWND hwndCaller, LPCWSTR pszFile, UINT uCommand, DWORD_PTR dwData) {
  const std::u16string spec = pszFile ? std::u16string(plat::U16View(pszFile)) : std::u16string();
  // Recorded before any check, with the topic and window parts still in the spec, so calls that
  // return null are kept too.
  plat::automation::RecordHelpCall({hwndCaller, spec, uCommand, dwData, GetCurrentThreadId()});
  const std::u16string file = HelpFile(spec);
  switch (uCommand) {
    case HH_DISPLAY_TOPIC:
    case HH_DISPLAY_TOC:
    case HH_DISPLAY_INDEX:
    case HH_DISPLAY_SEARCH:
    case HH_HELP_CONTEXT: {
      const DWORD a = file.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(file.c_str());
      if (a == INVALID_FILE_ATTRIBUTES || (a & FILE_ATTRIBUTE_DIRECTORY)) return nullptr;
      return OpenWindow(file);
    }
    case HH_GET_WIN_HANDLE: return FindWindowOf(file);
    case HH_CLOSE_ALL: CloseAll(); return nullptr;
    default: return nullptr;
  }
}

HWND HtmlHelpA(HWND hwndCaller, LPCSTR pszFile, UINT uCommand, DWORD_PTR dwData) {
  std::u16string wide;
  if (pszFile) {
    const int n = MultiByteToWideChar(CP_ACP, 0, pszFile, -1, nullptr, 0);
    if (n > 0) {
      wide.resize(static_cast<std::size_t>(n));
      MultiByteToWideChar(CP_ACP, 0, pszFile, -1, wide.data(), n);
      // With length -1 the count includes the terminating NUL: "abc" gives n = 4, trimmed here to
      // 3.
      wide.resize(static_cast<std::size_t>(n - 1));
    }
  }
  return HtmlHelpW(hwndCaller, pszFile ? wide.c_str() : nullptr, uCommand, dwData);
}
