// The contact and group sheets as the viewer runs them: "abmanager.dll" loaded by name with the
// private database beside it, a fresh address-book folder, code page 1252.
#pragma once

#include <gtest/gtest.h>
#include <mfptest/libraries.h>
#include <mfptest/root.h>

#include <filesystem>

#include "plat/testing/automation.h"
#include "plat/testing/machine.h"
#include "win/libloaderapi.h"

namespace sheettest {

class ManagerSheet : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    TestRoot::SetUp();
    plat::SetMachineSetting("ACP", u"1252");
    std::filesystem::create_directories(Host("drive_c/Users/tester/abviewer"));
    for (const char* lib : {"abmanager", "ablang", "contactdb"}) mfptest::InstallLibrary(lib, u"C:\\Windows\\System32");
    module_ = LoadLibraryW(u"abmanager.dll");
    ASSERT_NE(nullptr, module_);
  }
  void TearDown() override {
    if (module_) FreeLibrary(module_);
    TestRoot::TearDown();
  }

  plat::automation::Session session_{[](const std::string& why) { ADD_FAILURE() << why; }};
  HMODULE module_ = nullptr;
};

}  // namespace sheettest
