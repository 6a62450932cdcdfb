// The HTML help recorder: calls kept with their arguments, help windows per help file that
// callers can keep and close.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "mfptest/root.h"
#include "plat/testing/automation.h"
#include "win/htmlhelp.h"
#include "win/processthreadsapi.h"
#include "win/winuser.h"

namespace {

namespace ui = plat::automation;

// Exercises the HTML Help entry points against a recorder: a call that opens help returns a window
// handle, and its arguments can be read back through HelpCalls. SetUp supplies the help file and
// empties the record, and TearDown closes the windows a test left open, so each test starts from a
// known state.
class HelpTest : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    TestRoot::SetUp();
    // The file has to exist, since a call naming a missing one returns null. The temporary stream
    // closes at the end of this statement, so the text is on disk before a test runs.
    std::ofstream(Host("drive_c/Windows/System32/prndrv.chm")) << "help";
    ui::ClearHelpCalls();
  }
  void TearDown() override {
    HtmlHelpW(nullptr, nullptr, HH_CLOSE_ALL, 0);
    TestRoot::TearDown();
  }
};

constexpr const char16_t* kFile = u"C:\\Windows\\System32\\prndrv.chm";

TEST_F(HelpTest, CallsAreRecordedWithTheirArguments) {
  HWND owner = CreateWindowExW(0, u"Static", u"owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  HWND a = HtmlHelpW(nullptr, kFile, HH_HELP_CONTEXT, 0x4000);
  HWND b = HtmlHelpA(owner, "C:\\Windows\\System32\\PRNDRV.CHM", HH_DISPLAY_INDEX, 0);
  HWND missing = HtmlHelpW(owner, u"C:\\Windows\\System32\\none.chm", HH_HELP_CONTEXT, 7);
  HWND topic = HtmlHelpW(nullptr, u"C:\\Windows\\System32\\prndrv.chm::/basic.htm>main", HH_DISPLAY_TOPIC, 0);
  ASSERT_NE(nullptr, a);
  EXPECT_EQ(a, b);      // one help window per file, whatever the case of its name
  EXPECT_EQ(a, topic);  // topic and window suffixes name the same file
  EXPECT_EQ(nullptr, missing);
  EXPECT_FALSE(IsWindowVisible(a));
  const auto calls = ui::HelpCalls();
  // The call for the missing file is recorded too, as entry 2. This must be an ASSERT because the
  // lines below index into the list.
  ASSERT_EQ(4u, calls.size());
  EXPECT_EQ(nullptr, calls[0].caller);
  EXPECT_EQ(kFile, calls[0].file);
  EXPECT_EQ(static_cast<UINT>(HH_HELP_CONTEXT), calls[0].command);
  EXPECT_EQ(0x4000u, calls[0].data);
  EXPECT_EQ(GetCurrentThreadId(), calls[0].thread);
  EXPECT_EQ(owner, calls[1].caller);
  EXPECT_EQ(u"C:\\Windows\\System32\\PRNDRV.CHM", calls[1].file);
  EXPECT_EQ(static_cast<UINT>(HH_DISPLAY_INDEX), calls[1].command);
  EXPECT_EQ(7u, calls[2].data);
  DestroyWindow(owner);
}

TEST_F(HelpTest, HelpWindowsCloseOnRequestAndAllAtOnce) {
  HWND w = HtmlHelpW(nullptr, kFile, HH_HELP_CONTEXT, 1);
  ASSERT_NE(nullptr, w);
  EXPECT_EQ(w, HtmlHelpW(nullptr, kFile, HH_GET_WIN_HANDLE, 0));
  SendMessageW(w, WM_CLOSE, 0, 0);  // as a caller that keeps the window closes it
  EXPECT_FALSE(IsWindow(w));
  // The query only looks up a window and does not open one, so it returns null once the window is
  // closed.
  EXPECT_EQ(nullptr, HtmlHelpW(nullptr, kFile, HH_GET_WIN_HANDLE, 0));
  HWND again = HtmlHelpW(nullptr, kFile, HH_HELP_CONTEXT, 2);
  ASSERT_NE(nullptr, again);
  // Null is the expected return here even though a window was open; the IsWindow check below shows
  // that it closed.
  EXPECT_EQ(nullptr, HtmlHelpW(nullptr, kFile, HH_CLOSE_ALL, 0));
  EXPECT_FALSE(IsWindow(again));
}

TEST_F(HelpTest, ASessionStartsWithAnEmptyRecord) {
  // Leaves one entry behind, so the empty record below comes from constructing the Session and not
  // from SetUp.
  HtmlHelpW(nullptr, kFile, HH_HELP_CONTEXT, 1);
  ui::Session s([](const std::string& why) { ADD_FAILURE() << why; });
  EXPECT_TRUE(ui::HelpCalls().empty());
}

}  // namespace
