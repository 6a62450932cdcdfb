// The resource library installed among a driver's files and loaded by full path, as the
// driver's user interface loads it.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "mfptest/libraries.h"
#include "mfptest/root.h"
#include "win/libloaderapi.h"

namespace prnrestest {

class Library : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    mfptest::TestRoot::SetUp();
    path_ = mfptest::InstallLibrary("prnres", u"C:\\Driver");
    module_ = LoadLibraryW(path_.c_str());
    ASSERT_NE(nullptr, module_);
  }
  void TearDown() override {
    if (module_) FreeLibrary(module_);
    mfptest::TestRoot::TearDown();
  }
  std::u16string path_;
  HMODULE module_ = nullptr;
};

}  // namespace prnrestest
