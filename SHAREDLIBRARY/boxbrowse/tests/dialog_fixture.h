// The browser's dialogs without a device: boxlang installed in the system folder, a back end
// of the test's own, and where a control stands in its dialog.
#pragma once

#include <gtest/gtest.h>

#include <mfptest/libraries.h>
#include <mfptest/root.h>

#include <win/winuser.h>

#include <memory>

#include "boxbrowse/backend.h"

namespace boxtest {

class DialogTest : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    TestRoot::SetUp();
    mfptest::InstallLibrary("boxlang", u"C:\\Windows\\System32");
    backend_ = std::make_unique<CSHLIBBackEndData>(u"C:\\Windows\\System32\\");
    g_pBackEnd = backend_.get();
  }
  void TearDown() override {
    g_pBackEnd = nullptr;
    backend_.reset();
    TestRoot::TearDown();
  }
  // The control's rectangle in its dialog's client coordinates.
  static RECT Place(HWND dialog, HWND control) {
    RECT r;
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    return r;
  }
  static void Fail(const std::string& why) { ADD_FAILURE() << why; }
  std::unique_ptr<CSHLIBBackEndData> backend_;
};

}  // namespace boxtest
