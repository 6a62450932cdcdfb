// The loaded viewer's three entry points with printer names and result paths at the edges
// (0 to 65,536 bytes, double-byte text of code page 932 cut at every position, line breaks and
// separators), each held in a buffer of exactly its bytes and terminator: every call answers
// 1, opens the window only for a result path that can be written, and leaves the caller's
// texts as they were.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "mfptest/edge_texts.h"
#include "mfptest/libraries.h"
#include "mfptest/root.h"
#include "plat/testing/automation.h"
#include "plat/testing/machine.h"

namespace ui = plat::automation;

namespace {

using OpenPlain = std::int32_t (*)(const char*, std::int32_t, const char*);
using OpenNew = std::int32_t (*)(const char*, std::int32_t, const char*, std::int32_t, std::int32_t);
using OpenSuccess = std::int32_t (*)(const char*, std::int32_t, const char*, std::int32_t, std::int32_t, HWND);

constexpr WORD kMainWindow = 3000;
constexpr const char* kResultPath = "C:\\Users\\tester\\Fax\\FaxData";

struct HeldText {
  explicit HeldText(const std::string& text) : buffer(text.size() + 1, 0) {
    std::memcpy(buffer.data(), text.data(), text.size());
  }
  const char* c_str() { return buffer.data(); }
  mfptest::GuardedBuffer buffer;
};

class ViewerEdgeTexts : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    TestRoot::SetUp();
    plat::SetMachineSetting("ACP", u"932");
    for (const char* lib : {"ablang", "contactdb"}) mfptest::InstallLibrary(lib, u"C:\\Windows\\System32");
    std::filesystem::create_directories(Host("drive_c/Users/tester/Fax"));
    std::filesystem::create_directories(Host("drive_c/Users/tester/abviewer"));
    lib_ = std::make_unique<mfptest::LoadedLibrary>("abviewer");
  }
  void TearDown() override {
    lib_.reset();
    TestRoot::TearDown();
  }
  // The main windows opened since the last call: no script answers them, so each is cancelled
  // at once and reported here.
  int WindowsShown() {
    int n = 0;
    for (const std::string& why : reported_)
      if (why.find("unexpected dialog " + std::to_string(kMainWindow)) == 0) ++n;
    reported_.clear();
    return n;
  }
  std::unique_ptr<mfptest::LoadedLibrary> lib_;
  std::vector<std::string> reported_;
  ui::Session session_{[this](const std::string& why) { reported_.push_back(why); }};
};

TEST_F(ViewerEdgeTexts, PrinterNamesAndResultPathsOfEveryLength) {
  auto plain = lib_->Fn<OpenPlain>("OpenAddressViewer");
  auto with_flags = lib_->Fn<OpenNew>("OpenAddressViewerNew");
  auto success = lib_->Fn<OpenSuccess>("OpenAddressViewerSuccess");
  ASSERT_TRUE(plain && with_flags && success);
  for (const auto& text : mfptest::EdgeTexts()) {
    SCOPED_TRACE(text.label);
    // As the printer's name, with a result path that can be written: the window opens.
    {
      HeldText name(text.bytes);
      EXPECT_EQ(1, plain(name.c_str(), 10, kResultPath));
      EXPECT_EQ(1, with_flags(name.c_str(), 10, kResultPath, 1, 1));
      EXPECT_EQ(2, WindowsShown());
      EXPECT_FALSE(name.buffer.Overrun());
      EXPECT_EQ(text.bytes, std::string(name.c_str(), text.bytes.size()));
    }
    // As the result path, in the profile folder: a path of MAX_PATH or more opens no window.
    {
      const std::string path =
          "C:\\Users\\tester\\Fax\\" + text.bytes.substr(0, text.bytes.size() > 20 ? text.bytes.size() - 20 : 0);
      HeldText result(path);
      EXPECT_EQ(1, success("P1", 10, result.c_str(), 1, 1, nullptr));
      const int shown = WindowsShown();
      if (path.size() >= MAX_PATH) {
        EXPECT_EQ(0, shown);
      }
      EXPECT_FALSE(result.buffer.Overrun());
      EXPECT_EQ(path, std::string(result.c_str(), path.size()));
    }
  }
}

}  // namespace
