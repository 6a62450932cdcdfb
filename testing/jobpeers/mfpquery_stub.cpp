// A scriptable stand-in of the device-query library for the job path's tests. The script is
// the environment variable MFPQUERY_STUB, words "name=answer,answer,..." separated by blanks:
//
//   MFPQUERY_STUB="ua=1 dc=1,0 valid=1:54321,2"
//
// ua answers IsUserAccountenforced, dc IsDeptCodeEnforced, valid IsValidDeptCodeBrk (an answer
// "1:54321" also writes that code back into the caller's buffer), boxes GetBoxInfo (its count;
// no box is handed out), faxaddr GetControllerAddressforFax (an answer "1:<address>" also
// writes the address), discovery PnpFaxLocalDiscovery, check AbvPrinterCheck (the answer text
// written, nothing when the list is empty), model GetMFPModel. While GetBoxInfo runs the mouse moves over the caller's
// windows: the arrow cursor is set, every top-level window of the calling thread is sent WM_SETCURSOR, and the cursor
// that then shows is logged ("cursor=wait" or "cursor=other"). The n-th call of an export takes the n-th answer, the
// last one once they are used up; a missing list answers 0. Every load, free and call is appended to the file
// MFPQUERY_STUB_LOG names, one line each, which also counts the calls across loads of the library:
//
//   attach / detach / IsUserAccountenforced printer=<name> family=<code> handle=<1 or 0>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "win/libloaderapi.h"
#include "win/processthreadsapi.h"
#include "win/windef.h"
#include "win/winuser.h"

namespace {

void Log(const std::string& line) {
  const char* path = std::getenv("MFPQUERY_STUB_LOG");
  if (!path) return;
  std::ofstream(path, std::ios::app) << line << "\n";
}

// Calls of `name` logged so far.
int CallsSoFar(const std::string& name) {
  const char* path = std::getenv("MFPQUERY_STUB_LOG");
  if (!path) return 0;
  std::ifstream in(path);
  int n = 0;
  for (std::string line; std::getline(in, line);)
    if (line.rfind(name + " ", 0) == 0) ++n;
  return n;
}

// The answer of this call of `name` from the script's list `key`.
std::string Answer(const std::string& key, const std::string& name) {
  const char* script = std::getenv("MFPQUERY_STUB");
  std::istringstream words(script ? script : "");
  std::vector<std::string> answers;
  for (std::string word; words >> word;) {
    if (word.rfind(key + "=", 0) != 0) continue;
    std::istringstream list(word.substr(key.size() + 1));
    for (std::string a; std::getline(list, a, ',');) answers.push_back(a);
  }
  if (answers.empty()) return "0";
  const std::size_t i = static_cast<std::size_t>(CallsSoFar(name));
  return answers[i < answers.size() ? i : answers.size() - 1];
}

std::string Call(const char* name, const char* printer, const char* family, HANDLE handle) {
  return std::string(name) + " printer=" + (printer ? printer : "(null)") + " family=" + (family ? family : "(null)") +
         " handle=" + (handle ? "1" : "0");
}

// The cursor the caller's windows show while the mouse moves over them.
std::string CursorWhileMoving() {
  SetCursor(LoadCursorW(nullptr, IDC_ARROW));
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND w, LPARAM) -> BOOL {
        SendMessageW(w, WM_SETCURSOR, reinterpret_cast<WPARAM>(w), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        return TRUE;
      },
      0);
  return GetCursor() == LoadCursorW(nullptr, IDC_WAIT) ? "wait" : "other";
}

}  // namespace

PLAT_EXPORT BOOL DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) Log("attach");
  if (reason == DLL_PROCESS_DETACH) Log("detach");
  return TRUE;
}

PLAT_EXPORT int IsUserAccountenforced(const char* printer, const char* family, HANDLE handle) {
  const std::string a = Answer("ua", "IsUserAccountenforced");
  Log(Call("IsUserAccountenforced", printer, family, handle));
  return std::atoi(a.c_str());
}

PLAT_EXPORT int IsDeptCodeEnforced(const char* printer, const char* family, HANDLE handle) {
  const std::string a = Answer("dc", "IsDeptCodeEnforced");
  Log(Call("IsDeptCodeEnforced", printer, family, handle));
  return std::atoi(a.c_str());
}

PLAT_EXPORT int IsValidDeptCodeBrk(const char* printer, const char* family, char* code, HANDLE handle) {
  const std::string a = Answer("valid", "IsValidDeptCodeBrk");
  Log(Call("IsValidDeptCodeBrk", printer, family, handle) +
      " code=" + (code ? std::string(code, strnlen(code, 6)) : ""));
  const std::size_t colon = a.find(':');
  if (colon != std::string::npos && code) {
    std::memset(code, 0, 6);
    std::memcpy(code, a.data() + colon + 1, std::min<std::size_t>(5, a.size() - colon - 1));
  }
  return std::atoi(a.c_str());
}

PLAT_EXPORT int GetBoxInfo(const char* printer, int family, void** first, HANDLE handle) {
  const std::string a = Answer("boxes", "GetBoxInfo");
  Log(Call("GetBoxInfo", printer, std::to_string(family).c_str(), handle) + " cursor=" + CursorWhileMoving());
  if (first) *first = nullptr;
  return std::atoi(a.c_str());
}

PLAT_EXPORT int GetControllerAddressforFax(int family, char* address, const char* printer, HANDLE handle) {
  const std::string a = Answer("faxaddr", "GetControllerAddressforFax");
  Log(Call("GetControllerAddressforFax", printer, std::to_string(family).c_str(), handle));
  const std::size_t colon = a.find(':');
  if (colon != std::string::npos && address) std::snprintf(address, 260, "%s", a.c_str() + colon + 1);
  return std::atoi(a.c_str());
}

PLAT_EXPORT int PnpFaxLocalDiscovery(const char* printer, HANDLE handle) {
  const std::string a = Answer("discovery", "PnpFaxLocalDiscovery");
  Log(Call("PnpFaxLocalDiscovery", printer, "", handle));
  return std::atoi(a.c_str());
}

PLAT_EXPORT void AbvPrinterCheck(const char* printer, const char* family, char* answer, HANDLE handle) {
  const std::string a = Answer("check", "AbvPrinterCheck");
  Log(Call("AbvPrinterCheck", printer, family, handle));
  if (answer && a != "0") std::snprintf(answer, 5, "%s", a.c_str());
}

PLAT_EXPORT int GetMFPModel(const char* printer, const char* family, HANDLE handle) {
  const std::string a = Answer("model", "GetMFPModel");
  Log(Call("GetMFPModel", printer, family, handle));
  return std::atoi(a.c_str());
}
