// Installing programs the build made into the test's system root.
#pragma once

#include <string>

namespace mfptest {

// Copies the program "<build>/bin/<name>" into the Windows folder `windows_dir` as
// "<name>.exe" and returns its full Windows path (empty after a test failure).
std::u16string InstallProgram(const std::string& name, const std::u16string& windows_dir);

// Registers the vCard components as an administrator does: "regsvr32 /s CDOSYS.DLL" run as a
// child process while the test's user is an administrator. True when regsvr32 ends with 0.
bool RegisterVCardComponents();

}  // namespace mfptest
