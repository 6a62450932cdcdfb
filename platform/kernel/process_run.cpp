// A program run to its end (plat/testing/processes.h).
#include "plat/testing/processes.h"

#include <chrono>
#include <thread>

#include "plat/unicode.h"
#include "win/handleapi.h"
#include "win/processthreadsapi.h"
#include "win/synchapi.h"

namespace plat {
namespace {

// The limit is the caller's, in host time, whatever clock the machine runs on.
bool EndedWithin(HANDLE process, DWORD timeout_ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (WaitForSingleObject(process, 0) != WAIT_OBJECT_0) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace

int RunProgramToEnd(const std::u16string& program, const std::u16string& arguments, const std::u16string& user,
                    DWORD timeout_ms) {
  std::u16string line = u"\"" + program + u"\" " + arguments;
  // The environment block: this process's user is handed on unless the block names another.
  std::u16string env;
  if (!user.empty()) env = u"MFP_USER=" + user + std::u16string(2, u'\0');
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE,
                      env.empty() ? 0 : CREATE_UNICODE_ENVIRONMENT, env.empty() ? nullptr : env.data(), nullptr, &si,
                      &pi))
    return -2;
  DWORD code = static_cast<DWORD>(-1);
  if (EndedWithin(pi.hProcess, timeout_ms)) {
    GetExitCodeProcess(pi.hProcess, &code);
  } else {
    TerminateProcess(pi.hProcess, 9);
    EndedWithin(pi.hProcess, 5000);
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return static_cast<int>(code);
}

}  // namespace plat
