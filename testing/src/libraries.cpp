/*
 * Puts libraries and programs from the build into the test's Windows folder tree under Windows
 * file names, and loads libraries from there. Both install functions go through one copying
 * helper, which records a problem as a test failure and returns an empty path, so callers only
 * check for emptiness. LoadedLibrary ties installing, loading and freeing a module to its own
 * lifetime.
 */
#include "mfptest/libraries.h"
#include "mfptest/programs.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "mfptest/root.h"
#include "plat/sysroot.h"
#include "plat/unicode.h"
#include "win/errhandlingapi.h"
#include "plat/identity.h"
#include "plat/testing/machine.h"
#include "win/handleapi.h"
#include "win/libloaderapi.h"
#include "win/processthreadsapi.h"
#include "win/synchapi.h"

namespace fs = std::filesystem;

namespace mfptest {

namespace {

// Copies the build's file `from` into `windows_dir` as `file`; its Windows path, or empty after
// a test failure.
std::u16string InstallFile(const fs::path& from, const std::u16string& windows_dir, const std::u16string& file) {
  std::error_code ec;
  if (!fs::is_regular_file(from, ec)) {
    ADD_FAILURE() << "no build output " << from;
    return {};
  }
  DWORD err = 0;
  auto dir = plat::MapPath(windows_dir, plat::PathUse::Any, &err);
  if (!dir) {
    ADD_FAILURE() << "bad folder " << plat::ToUtf8(windows_dir) << " (error " << err << ")";
    return {};
  }
  fs::create_directories(dir->host, ec);
  const fs::path to = dir->host / plat::ToUtf8(file);
  ReplaceByCopy(from, to, ec);
  if (ec) {
    ADD_FAILURE() << "cannot copy " << from << " to " << to << ": " << ec.message();
    return {};
  }
  auto win = plat::WindowsPathOf(to);
  return win ? *win : std::u16string();
}

}  // namespace

// An empty file_name falls back to the library's own name: "mfpdrv" is read from lib/mfpdrv.so and
// lands as mfpdrv.dll.
std::u16string InstallLibrary(const std::string& name, const std::u16string& windows_dir,
                              const std::u16string& file_name) {
  return InstallFile(BuildDir() / "lib" / (name + ".so"), windows_dir,
                     file_name.empty() ? plat::FromUtf8(name) + u".dll" : file_name);
}

// The build's programs have no suffix, so "regsvr32" is read from bin/regsvr32 and lands as
// regsvr32.exe.
std::u16string InstallProgram(const std::string& name, const std::u16string& windows_dir) {
  return InstallFile(BuildDir() / "bin" / name, windows_dir, plat::FromUtf8(name) + u".exe");
}

bool RegisterVCardComponents() {
  const std::u16string program = InstallProgram("regsvr32", u"C:\\Windows\\System32");
  if (program.empty()) return false;
  const DWORD code = RunRegsvr32AsAdministrator(program);
  EXPECT_EQ(0u, code) << "regsvr32 CDOSYS.DLL";
  return code == 0;
}

// When the install fails, its failure is already recorded, so the constructor just leaves module_
// null.
LoadedLibrary::LoadedLibrary(const std::string& name) {
  if (InstallLibrary(name, u"C:\\Windows\\System32").empty()) return;
  module_ = LoadLibraryW(plat::FromUtf8(name + ".dll").c_str());
  EXPECT_NE(nullptr, module_) << name << ".dll (error " << GetLastError() << ")";
}

LoadedLibrary::~LoadedLibrary() {
  if (module_) FreeLibrary(module_);
}

// A null module_ and a missing export both give null and a test failure; the test runs on, so the
// caller must check before calling the result.
void* LoadedLibrary::Find(const char* export_name) const {
  void* f = module_ ? reinterpret_cast<void*>(GetProcAddress(module_, export_name)) : nullptr;
  EXPECT_NE(nullptr, f) << export_name;
  return f;
}

}  // namespace mfptest
