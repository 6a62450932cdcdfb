// The preview's hooks as the libraries below it meet them: with the table the preview installs
// the calls reach it; without it each call is an error that names the entry, sets
// ERROR_PROC_NOT_FOUND and answers as a failure.
#include <gtest/gtest.h>

#include <string>

#include "mfptest/root.h"
#include "prnengine/neighbours.h"
#include "prnhandlers/preview_hooks.h"
#include "prnpreview/register.h"
#include "win/errhandlingapi.h"
#include "win/winerror.h"

namespace {

class PreviewHooksTest : public mfptest::TestRoot {
 protected:
  void TearDown() override {
    RegisterPreviewServices();  // as the program's environment left it
    TestRoot::TearDown();
  }
};

TEST_F(PreviewHooksTest, AMissingEntryIsAnErrorNamingIt) {
  SetPreviewHooks(nullptr);
  WCHAR file[14] = {u'x'};
  ::SetLastError(0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(0, preview_hooks::FindOverlayFile(nullptr, u"name", file));
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(static_cast<DWORD>(ERROR_PROC_NOT_FOUND), ::GetLastError());
  EXPECT_NE(said.find("FindOverlayFile"), std::string::npos) << said;
  EXPECT_EQ(u'x', file[0]) << "nothing written";
  EXPECT_TRUE(preview_hooks::ListProfileNames(nullptr).empty());
  EXPECT_EQ(nullptr, preview_hooks::MakeProfileHandler());
  EXPECT_EQ(nullptr, preview_hooks::MakePreviewWindow());
}

TEST_F(PreviewHooksTest, TheInstalledTableIsReached) {
  RegisterPreviewServices();
  ::SetLastError(0);
  auto handler = preview_hooks::MakeProfileHandler();
  EXPECT_NE(nullptr, handler);
  EXPECT_EQ(0u, ::GetLastError());
}

}  // namespace
