// Tests of the box browser against the simulated device: boxlang installed in the system
// folder, a back end of the test's own and the current selection reset.
#pragma once

#include <mfptest/libraries.h>
#include <plat/testing/automation.h>
#include <win/htmlhelp.h>

#include "box_fixture.h"
#include "boxbrowse/backend.h"

namespace boxtest {

// The browser's help was opened once, at `context` of `file`.
inline void ExpectOneHelpCall(const std::u16string& file, DWORD context) {
  const auto calls = plat::automation::HelpCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].file, file);
  EXPECT_EQ(calls[0].command, static_cast<UINT>(HH_HELP_CONTEXT));
  EXPECT_EQ(calls[0].data, context);
}

class BrowserTest : public BoxTest {
 protected:
  void SetUp() override {
    BoxTest::SetUp();
    mfptest::InstallLibrary("boxlang", u"C:\\Windows\\System32");
    NewBackEnd();
    g_nBoxNumber = 1;
    g_szBoxPassword[0] = '\0';
    g_nFolderId = 0;
    g_nDocumentId = 42;
    g_pBoxEntries = nullptr;
    g_nBoxCount = 0;
    g_nBoxIndex = 0;
    g_nListLevel = 0;
    g_bShrinkToHalf = 1;
    g_bWholeDocument = 0;
    g_bTransferConnectionLost = 0;
    g_pfnBoxPasswordDialog = nullptr;
    g_bDeviceConnectionValid = 1;
  }
  void TearDown() override {
    CSHLIBBackEndData::FreeChosenPages(g_pChosenPages);
    g_pChosenPages = nullptr;
    g_pBackEnd = nullptr;
    backend_.reset();
    BoxTest::TearDown();
  }
  void NewBackEnd() {
    backend_ = std::make_unique<CSHLIBBackEndData>(u"C:\\Windows\\System32\\");
    g_pBackEnd = backend_.get();
  }
  std::unique_ptr<CSHLIBBackEndData> backend_;
};

}  // namespace boxtest
