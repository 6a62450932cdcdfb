// Started by the tests with "<event name> <mode>": mode "signal" sets the event when the
// program was started hidden, "quiet" ends without setting it, "sleep" sets it after 300 ms.
#include <chrono>
#include <string>
#include <thread>

#include "plat/codepage.h"
#include "win/handleapi.h"
#include "win/processthreadsapi.h"
#include "win/synchapi.h"
#include "win/winuser.h"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string mode = argv[2];
  if (mode == "quiet") return 0;
  STARTUPINFOW si{};
  GetStartupInfoW(&si);
  if (!(si.dwFlags & STARTF_USESHOWWINDOW) || si.wShowWindow != SW_HIDE) return 3;
  if (mode == "sleep") std::this_thread::sleep_for(std::chrono::milliseconds(300));
  HANDLE e = OpenEventW(EVENT_MODIFY_STATE, FALSE, plat::FromAnsi(argv[1]).c_str());
  if (!e) return 4;
  SetEvent(e);
  CloseHandle(e);
  return 0;
}
