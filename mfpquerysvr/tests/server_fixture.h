// The automation server's tests: the program installed into the root, run by its switches or
// started by the object model, and the class's object made in this process over the program's
// own type library.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <mfptest/root.h>

#include "mfpquerysvr/snmpcalls.h"
#include "plat/testing/machine.h"
#include "plat/testing/processes.h"
#include "win/handleapi.h"
#include "win/objbase.h"
#include "win/processthreadsapi.h"
#include "win/synchapi.h"

namespace svrtest {

inline constexpr const char16_t* kServerPath = u"C:\\Program Files\\mfpquery\\mfpquerysvr.exe";

// A narrow text in a BSTR, as the server's clients pack it.
class Text {
 public:
  Text(const std::string& s) : b_(SysAllocStringByteLen(s.data(), static_cast<UINT>(s.size()))) {}  // NOLINT
  ~Text() { SysFreeString(b_); }
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;
  operator BSTR() const { return b_; }  // NOLINT

 private:
  BSTR b_;
};

inline void InstallServer(const mfptest::TestRoot& /*unused*/, const std::filesystem::path& root) {
  const auto dir = root / "drive_c/Program Files/mfpquery";
  std::filesystem::create_directories(dir);
  std::filesystem::copy_file(mfptest::BuildDir() / "bin" / "mfpquerysvr", dir / "mfpquerysvr.exe",
                             std::filesystem::copy_options::overwrite_existing);
}

// Runs the installed program with `arguments` to its end; its exit code (-1 when it had not
// ended in time, and was ended then).
inline int RunProgram(const std::u16string& arguments, int timeout_ms = 20000) {
  return plat::RunProgramToEnd(kServerPath, arguments, {}, static_cast<DWORD>(timeout_ms));
}

// The type information of ISnmpCalls from the installed program's resource.
inline ITypeInfo* SnmpCallsTypeInfo() {
  ITypeLib* lib = nullptr;
  ITypeInfo* info = nullptr;
  if (SUCCEEDED(LoadTypeLib(kServerPath, &lib))) {
    lib->GetTypeInfoOfGuid(mfpsvr::IID_ISnmpCalls, &info);
    lib->Release();
  }
  return info;
}

}  // namespace svrtest
