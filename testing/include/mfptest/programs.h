// Installing programs the build made into the test's system root.
#pragma once

#include <string>

#include <plat/identity.h>
#include <plat/testing/machine.h>
#include <win/handleapi.h>
#include <win/processthreadsapi.h>
#include <win/synchapi.h>

namespace mfptest {

// Copies the program "<build>/bin/<name>" into the Windows folder `windows_dir` as
// "<name>.exe" and returns its full Windows path (empty after a test failure).
std::u16string InstallProgram(const std::string& name, const std::u16string& windows_dir);

// Registers the vCard components as an administrator does: "regsvr32 /s CDOSYS.DLL" run as a
// child process while the test's user is an administrator. True when regsvr32 ends with 0.
bool RegisterVCardComponents();

// Registers the vCard components as an administrator does: `regsvr32` (its Windows path)
// run with "/s CDOSYS.DLL" as a child process while the process's user is an administrator.
// The program's exit code (1 when it did not run or end within 30 s).
inline DWORD RunRegsvr32AsAdministrator(const std::u16string& regsvr32) {
  plat::SetMachineSetting("Administrators", u"Administrator;" + plat::ProcessUser());
  std::u16string line = u"\"" + regsvr32 + u"\" /s CDOSYS.DLL";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  DWORD code = 1;
  if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    if (WaitForSingleObject(pi.hProcess, 30000) == WAIT_OBJECT_0) GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  plat::SetMachineSetting("Administrators", u"Administrator");
  return code;
}

}  // namespace mfptest
