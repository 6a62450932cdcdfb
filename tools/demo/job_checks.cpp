// The job start's device checks in the demo: the device-query library among the demo
// printer's driver files, asked as the printer driver asks it at the start of a job, against
// a simulated device (the real snmpd with a small profile) in a private network of the demo's
// own. The printer's port is found through the per-user discovery value the device's
// discovery would have stored.
#include "job_checks.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <mfpdevice/agent.h>
#include <mfpdevice/netlab.h>
#include <mfptest/libraries.h>

#include "demoprinter/demo_printer.h"
#include "plat/sysroot.h"
#include "plat/unicode.h"
#include "win/libloaderapi.h"
#include "win/winreg.h"
#include "win/winspool.h"

namespace demo {
namespace {

// Becomes true only when EnterPrivateNetwork returned without an exception. RunJobStartChecks and
// LabAvailable read it, while StartLabDevice asks mfpdevice itself.
bool g_lab = false;

// The driver file of the printer whose name is `file` (ignoring case), with its path.
std::u16string DriverFile(HANDLE printer, const std::u16string& file) {
  // The first call only asks for the size; a size of 0 means there is no driver record to read.
  DWORD needed = 0;
  GetPrinterDriverW(printer, nullptr, 3, nullptr, 0, &needed);
  if (!needed) return {};
  std::vector<BYTE> block(needed);
  if (!GetPrinterDriverW(printer, nullptr, 3, block.data(), needed, &needed)) return {};
  const auto& d = *reinterpret_cast<const DRIVER_INFO_3W*>(block.data());
  // The list is a run of zero-terminated strings closed by an empty one. For "a.dll" the step is 5
  // + 1 characters. The strings lie inside block, so the match is returned as a copy.
  for (const WCHAR* p = d.pDependentFiles; p && *p; p += plat::U16Len(p) + 1) {
    const std::u16string path(p);
    const std::size_t slash = path.find_last_of(u'\\');
    // Only the part behind the last backslash is compared; a path without one is compared whole.
    if (plat::CompareNoCase(path.substr(slash == std::u16string::npos ? 0 : slash + 1), file) == 0) return path;
  }
  return {};
}

}  // namespace

// A failure is printed and not passed on, so the demo continues and the steps that need the lab
// skip themselves.
void EnterLab() {
  try {
    mfpdevice::EnterPrivateNetwork();
    g_lab = true;
  } catch (const std::exception& e) {
    std::printf("Lab network: not available (%s)\n", e.what());
  }
}

bool LabAvailable() { return g_lab; }

// The device lives as long as the returned pointer, so a caller must hold it while it asks
// questions.
std::unique_ptr<mfpdevice::Agent> StartLabDevice(const char* run_dir) {
  if (!mfpdevice::InPrivateNetwork()) {
    std::printf("  (no private network: no device is asked)\n");
    return nullptr;
  }
  mfpdevice::AgentOptions o;
  o.listen = {"udp:127.0.0.1:161"};
  o.dir = plat::SystemRoot() / "run" / run_dir;
  try {
    auto device = std::make_unique<mfpdevice::Agent>(demoprinter::LabDevice(), o);
    // Reached only when the Agent's constructor did not throw, so no address is stored for a
    // device that failed to start.
    demoprinter::StoreDeviceAddress(u"IP_127.0.0.1", u"127.0.0.1");
    return device;
  } catch (const std::exception& e) {
    std::printf("  (the lab's device did not start: %s)\n", e.what());
    return nullptr;
  }
}

void RunJobStartChecks(const char16_t* printer_name, const char16_t* port) {
  std::printf("Job start checks:\n");
  if (!g_lab) {
    std::printf("  (skipped: no private network for the lab's device)\n");
    return;
  }
  auto device = StartLabDevice("lab");
  if (!device) return;
  demoprinter::StoreDeviceAddress(port, u"127.0.0.1");
  HANDLE printer = nullptr;
  std::u16string name(printer_name);
  if (!OpenPrinterW(name.data(), &printer, nullptr)) {
    std::printf("  (the demo printer does not open)\n");
    return;
  }
  const std::u16string path = DriverFile(printer, u"mfpquery.dll");
  HMODULE library = path.empty() ? nullptr : LoadLibraryW(path.c_str());
  if (!library) {
    std::printf("  (mfpquery.dll is not among the demo printer's files or does not load)\n");
    ClosePrinter(printer);
    return;
  }
  std::printf("  Device-query library: %s\n", plat::ToUtf8(path).c_str());
  using Check = int (*)(const char*, const char*, HANDLE);
  auto user = reinterpret_cast<Check>(GetProcAddress(library, "IsUserAccountenforced"));
  auto dept = reinterpret_cast<Check>(GetProcAddress(library, "IsDeptCodeEnforced"));
  auto valid =
      reinterpret_cast<int (*)(const char*, const char*, char*, HANDLE)>(GetProcAddress(library, "IsValidDeptCodeBrk"));
  auto time = reinterpret_cast<int (*)(char*)>(GetProcAddress(library, "GetCurrentTimePJL"));
  // The code is a writable array because the library takes it as char*. The zeroed stamp reads as
  // empty if GetCurrentTimePJL is not found.
  char code[6] = "12345", stamp[16] = {};
  // The value -99 marks a question that was not asked, here because the function is not exported.
  const int accounts = user ? user("", "7", printer) : -99;
  const int enforced = dept ? dept("", "7", printer) : -99;
  // The code is checked only when the device enforces department codes, that is, when the answer
  // before was exactly 1; otherwise known is -99 and ACCESSCODE stays empty below.
  const int known = enforced == 1 && valid ? valid("", "7", code, printer) : -99;
  if (time) time(stamp);
  std::printf("  IsUserAccountenforced = %d\n  IsDeptCodeEnforced = %d\n  IsValidDeptCodeBrk(12345) = %d\n", accounts,
              enforced, known);
  std::printf("  Job header:\n");
  std::printf("    @PJL JOB NAME=\"demo\"\n");
  std::printf("    @PJL COMMENT KOVD PRINT ACCESSCODE=%s\n", known == 1 ? code : "");
  std::printf("    @PJL COMMENT KOVD PRINT SUBMISSIONLOC=127.0.0.1\n");
  // The first character of the stamp is left out, and an empty stamp prints nothing.
  std::printf("    @PJL COMMENT KOVD PRINT TIME=%s\n", stamp[0] ? stamp + 1 : "");
  std::printf("    @PJL SET RESOLUTION=600\n");
  std::printf("  Requests the device answered: %zu\n", device->Requests().size());
  FreeLibrary(library);
  ClosePrinter(printer);
}

bool ReplaceByCopy(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code ec;
  mfptest::ReplaceByCopy(from, to, ec);
  return !ec;
}

// MapPath turns the Windows folder into its place on the host. The error of create_directories is
// not looked at, since the copy fails in turn if the folder is not there.
bool InstallHostFile(const std::filesystem::path& from, const std::u16string& windows_dir, const std::string& file) {
  DWORD err = 0;
  const auto dir = plat::MapPath(windows_dir, plat::PathUse::Any, &err);
  if (!dir) return false;
  std::error_code ec;
  std::filesystem::create_directories(dir->host, ec);
  return ReplaceByCopy(from, dir->host / file);
}

// Goes up two levels from the running program: /b/bin/demo leads to /b/lib/abviewer.so for the
// name abviewer. The program must therefore run from its place in the build.
bool InstallBuildLibrary(const std::string& name, const std::u16string& windows_dir, const std::string& file) {
  return InstallHostFile(
      std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "lib" / (name + ".so"), windows_dir,
      file);
}

}  // namespace demo
