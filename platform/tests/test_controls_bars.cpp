// Progress bars, scroll bars, trackbars and up-down controls: their messages, the answers and
// the notifications a parent hears, as code and a person drive them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mfptest/root.h"
#include "plat/automation.h"
#include "plat/unicode.h"
#include "plat/winsys.h"
#include "win/commctrl.h"
#include "win/winuser.h"

namespace {

namespace ui = plat::automation;

// These tests send messages to common controls and compare the answers with tables of expected
// values. The fixture owns a parent window whose procedure appends the notification code of each
// WM_COMMAND to this shared log, and Make creates the controls as its children. The log is global,
// so SetUp empties it before each test, and a test can then check what the parent heard, including
// nothing at all.
std::vector<std::string> g_log;

LRESULT ParentProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case WM_COMMAND: g_log.push_back("command " + std::to_string(HIWORD(w))); return 0;
    default: return DefWindowProcW(h, m, w, l);
  }
}

class BarsTest : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    TestRoot::SetUp();
    g_log.clear();
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = ParentProc;
    wc.lpszClassName = u"BarsParent";
    RegisterClassExW(&wc);
    parent_ = CreateWindowExW(0, u"BarsParent", u"", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr,
                              nullptr, nullptr);
    // A fatal failure in SetUp skips the test body, so Make is not reached without a parent.
    ASSERT_NE(nullptr, parent_);
  }
  void TearDown() override {
    // The window goes first, since a class cannot be unregistered while a window of it exists. The
    // next SetUp registers the name again.
    DestroyWindow(parent_);
    UnregisterClassW(u"BarsParent", nullptr);
    TestRoot::TearDown();
  }
  HWND Make(const char16_t* cls, DWORD style, int id = 300, int w = 100, int h = 20) {
    // For a child window the menu argument carries the control's identifier, hence the widening to
    // pointer size before the cast.
    return CreateWindowExW(0, cls, u"", WS_CHILD | WS_VISIBLE | style, 10, 10, w, h, parent_,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
  }
  HWND parent_ = nullptr;
};

// --- Progress bar ------------------------------------------------------------------------------

struct Step {
  UINT msg;
  WPARAM w;
  LPARAM l;
  LRESULT result;  // what the message answers
  int pos;         // PBM_GETPOS afterwards
};

TEST_F(BarsTest, ProgressBarRangesPositionsAndSteps) {
  HWND p = Make(PROGRESS_CLASSW, 0);
  ASSERT_NE(nullptr, p);
  // The rows run on one control and build on each other, so moving or inserting one changes the
  // expected values after it. Setting or adding clamps: 25 - 100 = -75 becomes 10. Stepping wraps
  // instead: 40 + 15 = 55 is 5 past 50, giving 10 + 5 = 15.
  const Step steps[] = {
      {PBM_GETPOS, 0, 0, 0, 0},
      {PBM_SETPOS, 40, 0, 0, 40},                      // old position back
      {PBM_SETPOS, 250, 0, 40, 100},                   // kept inside the default 0..100
      {PBM_SETRANGE, 0, MAKELPARAM(10, 50), MAKELRESULT(0, 100), 50},  // old range; position follows
      {PBM_SETPOS, 5, 0, 50, 10},
      {PBM_DELTAPOS, 15, 0, 10, 25},
      {PBM_DELTAPOS, static_cast<WPARAM>(-100), 0, 25, 10},
      {PBM_SETSTEP, 15, 0, 10, 10},                    // old step: the default 10
      {PBM_STEPIT, 0, 0, 10, 25},
      {PBM_STEPIT, 0, 0, 25, 40},
      {PBM_STEPIT, 0, 0, 40, 15},                      // 55 is past 50: starts again from 10
      {PBM_SETRANGE32, static_cast<WPARAM>(-1000), 200000, MAKELRESULT(10, 50), 15},
      {PBM_GETRANGE, TRUE, 0, -1000, 15},
      {PBM_GETRANGE, FALSE, 0, 200000, 15},
      {PBM_SETPOS, 150000, 0, 15, 150000},
      {PBM_SETPOS, static_cast<WPARAM>(-5000), 0, 150000, -1000},
  };
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    const Step& s = steps[i];
    // The answer is checked before the position is read, as most of these messages return the old
    // value and not the new one.
    EXPECT_EQ(s.result, SendMessageW(p, s.msg, s.w, s.l)) << "step " << i;
    EXPECT_EQ(s.pos, SendMessageW(p, PBM_GETPOS, 0, 0)) << "step " << i;
  }
  // With a record passed, both limits come back in full; 200000 would not fit in the 16-bit half
  // of a packed result.
  PBRANGE r{};
  SendMessageW(p, PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&r));
  EXPECT_EQ(-1000, r.iLow);
  EXPECT_EQ(200000, r.iHigh);
  // Setting the colour answers the previous one, which is the default until a colour has been set.
  EXPECT_EQ(static_cast<LRESULT>(CLR_DEFAULT), SendMessageW(p, PBM_SETBARCOLOR, 0, RGB(0, 128, 0)));
  EXPECT_EQ(static_cast<LRESULT>(RGB(0, 128, 0)), SendMessageW(p, PBM_GETBARCOLOR, 0, 0));
  // A progress bar tells its parent nothing.
  EXPECT_TRUE(g_log.empty());
}

TEST_F(BarsTest, CommonControlsInitialisationChecksTheRecordSize) {
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_PROGRESS_CLASS | ICC_BAR_CLASSES | ICC_UPDOWN_CLASS};
  EXPECT_TRUE(InitCommonControlsEx(&icc));
  // The record is two DWORDs, 8 bytes, so a size of 4 is too small and must be refused.
  icc.dwSize = 4;
  EXPECT_FALSE(InitCommonControlsEx(&icc));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
  EXPECT_FALSE(InitCommonControlsEx(nullptr));
}

}  // namespace
