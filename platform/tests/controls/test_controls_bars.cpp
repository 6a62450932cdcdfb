// Progress bars, scroll bars, trackbars and up-down controls: their messages, the answers and
// the notifications a parent hears, as code and a person drive them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mfptest/root.h"
#include "plat/testing/automation.h"
#include "plat/unicode.h"
#include "winsys/winsys.h"
#include "win/commctrl.h"
#include "win/winuser.h"

namespace {

namespace ui = plat::automation;

// Notifications in the order the parent received them, written as text so that a test can compare
// a whole sequence at once.
std::vector<std::string> g_log;
bool g_refuse = false;  // the parent refuses an up-down control's step

// Plays the part of an application's window: it records what the controls report, answers an
// up-down control's question, and moves scroll bars, which do not move themselves.
LRESULT ParentProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case WM_COMMAND: g_log.push_back("command " + std::to_string(HIWORD(w))); return 0;
    case WM_NOTIFY: {
      auto* nm = reinterpret_cast<NMHDR*>(l);
      if (nm->code == UDN_DELTAPOS) {
        auto* ud = reinterpret_cast<NMUPDOWN*>(l);
        // Holds the position before the step and the change asked for, since this message arrives
        // before the control moves.
        g_log.push_back("deltapos " + std::to_string(ud->iPos) + " " + std::to_string(ud->iDelta) + " #" +
                        std::to_string(nm->idFrom));
        // A nonzero answer forbids the step; zero lets it go ahead.
        return g_refuse ? TRUE : FALSE;
      }
      return 0;
    }
    case WM_HSCROLL:
    case WM_VSCROLL: {
      // "v 1 0 #300": the bar's direction, code, position and the sender's id.
      const int code = LOWORD(w);
      // The high word is read as a signed 16-bit number so that negative positions print
      // correctly. LPARAM is null when the message comes from a window's own bars, and the id is
      // then written as 0.
      g_log.push_back(std::string(m == WM_VSCROLL ? "v " : "h ") + std::to_string(code) + " " +
                      std::to_string(static_cast<short>(HIWORD(w))) + " #" +
                      std::to_string(l ? GetDlgCtrlID(reinterpret_cast<HWND>(l)) : 0));
      // A stepping parent: a scroll bar moves where its parent puts it.
      HWND bar = reinterpret_cast<HWND>(l);
      // Trackbars and up-down controls send the same messages but keep their own position, so just
      // the ScrollBar class is moved here.
      if (bar && plat::WindowClassName(bar) == u"ScrollBar") {
        SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
        GetScrollInfo(bar, SB_CTL, &si);
        int pos = si.nPos;
        // A bar without a page size steps by one on a page click.
        const int page = static_cast<int>(si.nPage ? si.nPage : 1);
        // Codes not named here, such as the end of scrolling, leave `pos` as it was read. With
        // position 40 and page 10, a page down gives 50.
        if (code == SB_LINEUP) pos -= 1;
        else if (code == SB_LINEDOWN) pos += 1;
        else if (code == SB_PAGEUP) pos -= page;
        else if (code == SB_PAGEDOWN) pos += page;
        else if (code == SB_THUMBPOSITION) pos = static_cast<short>(HIWORD(w));
        // SetScrollPos keeps the new position in range, so the steps above need no limits of their
        // own.
        SetScrollPos(bar, SB_CTL, pos, TRUE);
      }
      return 0;
    }
    default: return DefWindowProcW(h, m, w, l);
  }
}

class BarsTest : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    TestRoot::SetUp();
    g_log.clear();
    // Globals outlast a test, so a refusal set by one case would otherwise carry over into the
    // next.
    g_refuse = false;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = ParentProc;
    wc.lpszClassName = u"BarsParent";
    RegisterClassExW(&wc);
    parent_ = CreateWindowExW(0, u"BarsParent", u"", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr, nullptr,
                              nullptr);
    ASSERT_NE(nullptr, parent_);
  }
  void TearDown() override {
    // Destroys the child controls along with the parent, and must come before the class is
    // unregistered.
    DestroyWindow(parent_);
    UnregisterClassW(u"BarsParent", nullptr);
    TestRoot::TearDown();
  }
  // Makes a child of the test's parent. The id shows up as "#id" in the log, so tests with a
  // different id expect different strings.
  HWND Make(const char16_t* cls, DWORD style, int id = 300, int w = 100, int h = 20) {
    // The id travels in the menu parameter, as for any child window; the cast through INT_PTR
    // widens it to the size of a pointer first.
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
  // Most answers give the state before the message, while `pos` is the state after it. Moving by
  // -100 from 25 stops at the low end, 10. PBM_STEPIT wraps instead: 40 + 15 = 55 is 5 past the
  // top of 50, and those 5 are counted from 10, giving 15.
  const Step steps[] = {
      {PBM_GETPOS, 0, 0, 0, 0},
      {PBM_SETPOS, 40, 0, 0, 40},                                      // old position back
      {PBM_SETPOS, 250, 0, 40, 100},                                   // kept inside the default 0..100
      {PBM_SETRANGE, 0, MAKELPARAM(10, 50), MAKELRESULT(0, 100), 50},  // old range; position follows
      {PBM_SETPOS, 5, 0, 50, 10},
      {PBM_DELTAPOS, 15, 0, 10, 25},
      {PBM_DELTAPOS, static_cast<WPARAM>(-100), 0, 25, 10},
      {PBM_SETSTEP, 15, 0, 10, 10},  // old step: the default 10
      {PBM_STEPIT, 0, 0, 10, 25},
      {PBM_STEPIT, 0, 0, 25, 40},
      {PBM_STEPIT, 0, 0, 40, 15},  // 55 is past 50: starts again from 10
      {PBM_SETRANGE32, static_cast<WPARAM>(-1000), 200000, MAKELRESULT(10, 50), 15},
      {PBM_GETRANGE, TRUE, 0, -1000, 15},
      {PBM_GETRANGE, FALSE, 0, 200000, 15},
      {PBM_SETPOS, 150000, 0, 15, 150000},
      {PBM_SETPOS, static_cast<WPARAM>(-5000), 0, 150000, -1000},
  };
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    const Step& s = steps[i];
    EXPECT_EQ(s.result, SendMessageW(p, s.msg, s.w, s.l)) << "step " << i;
    EXPECT_EQ(s.pos, SendMessageW(p, PBM_GETPOS, 0, 0)) << "step " << i;
  }
  PBRANGE r{};
  // With a PBRANGE the message fills in both ends at full 32-bit width. The packed answer used
  // earlier has just 16 bits for each end, too few for 200000.
  SendMessageW(p, PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&r));
  EXPECT_EQ(-1000, r.iLow);
  EXPECT_EQ(200000, r.iHigh);
  // The answer is the previous colour, and CLR_DEFAULT means that none had been set.
  EXPECT_EQ(static_cast<LRESULT>(CLR_DEFAULT), SendMessageW(p, PBM_SETBARCOLOR, 0, RGB(0, 128, 0)));
  EXPECT_EQ(static_cast<LRESULT>(RGB(0, 128, 0)), SendMessageW(p, PBM_GETBARCOLOR, 0, 0));
  // A progress bar tells its parent nothing.
  EXPECT_TRUE(g_log.empty());
}

TEST_F(BarsTest, CommonControlsInitialisationChecksTheRecordSize) {
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_PROGRESS_CLASS | ICC_BAR_CLASSES | ICC_UPDOWN_CLASS};
  EXPECT_TRUE(InitCommonControlsEx(&icc));
  // The record must state its own size, which is 8 bytes, so 4 is refused.
  icc.dwSize = 4;
  EXPECT_FALSE(InitCommonControlsEx(&icc));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
  EXPECT_FALSE(InitCommonControlsEx(nullptr));
}

// --- Scroll bar --------------------------------------------------------------------------------

TEST_F(BarsTest, ScrollInfoKeepsPageAndPositionInRange) {
  HWND b = Make(u"ScrollBar", SBS_HORZ, 301, 200, 17);
  // The mask chooses which fields count; a field outside the mask is ignored, and the zeros there
  // are just filler.
  struct Case {
    UINT mask;
    int min, max;
    UINT page;
    int pos;
    int want_pos;  // SetScrollInfo's answer and the position afterwards
    UINT want_page;
  };
  // The rows build on one another. With range 0..50 and page 10 the highest position is 50 - 10 +
  // 1 = 41. A page of 80 is cut to the 51 positions of the range, which leaves 0 as the one
  // possible position. Without a page, the position may reach the maximum itself, as with 25
  // becoming 20.
  const Case cases[] = {
      {SIF_RANGE | SIF_POS, 0, 50, 0, 30, 30, 0},
      {SIF_PAGE, 0, 0, 10, 0, 30, 10},
      {SIF_POS, 0, 0, 0, 60, 41, 10},  // highest: max - page + 1
      {SIF_POS, 0, 0, 0, -5, 0, 10},
      {SIF_PAGE, 0, 0, 80, 0, 0, 51},  // the page is at most the whole range
      {SIF_RANGE | SIF_PAGE | SIF_POS, -20, 20, 0, 25, 20, 0},
      {SIF_RANGE, 10, 5, 0, 0, 10, 0},  // a range upside down shrinks to its minimum
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCROLLINFO si{sizeof si, c.mask, c.min, c.max, c.page, c.pos, 0};
    // SetScrollInfo answers with the position after it was brought into range, which need not be
    // the one passed in.
    EXPECT_EQ(c.want_pos, SetScrollInfo(b, SB_CTL, &si, TRUE)) << "case " << i;
    SCROLLINFO got{sizeof got, SIF_ALL, 0, 0, 0, 0, 0};
    ASSERT_TRUE(GetScrollInfo(b, SB_CTL, &got));
    EXPECT_EQ(c.want_pos, got.nPos) << "case " << i;
    EXPECT_EQ(c.want_page, got.nPage) << "case " << i;
  }
  EXPECT_TRUE(SetScrollRange(b, SB_CTL, 0, 200, FALSE));
  // SetScrollPos answers with the old position instead: 10, left by the last row above and still
  // inside the new range.
  EXPECT_EQ(10, SetScrollPos(b, SB_CTL, 150, TRUE));
  EXPECT_EQ(150, GetScrollPos(b, SB_CTL));
  int lo = -1, hi = -1;
  EXPECT_TRUE(GetScrollRange(b, SB_CTL, &lo, &hi));
  EXPECT_EQ(0, lo);
  EXPECT_EQ(200, hi);
  EXPECT_EQ(150, SendMessageW(b, SBM_GETPOS, 0, 0));

  // A bad record size, a window without bars, SB_CTL on a window that is no scroll bar.
  SCROLLINFO bad{12, SIF_ALL, 0, 0, 0, 0, 0};
  EXPECT_FALSE(GetScrollInfo(b, SB_CTL, &bad));
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
  EXPECT_FALSE(GetScrollInfo(parent_, SB_VERT, &si));
  EXPECT_EQ(static_cast<DWORD>(ERROR_NO_SCROLLBARS), GetLastError());
  EXPECT_FALSE(GetScrollInfo(parent_, SB_CTL, &si));
  // A window's own bars, once set, keep their own values.
  si = {sizeof si, SIF_RANGE | SIF_POS, 0, 9, 0, 4, 0};
  // Setting values gives the plain window a vertical bar. The horizontal one is still missing, as
  // the check two lines down shows.
  EXPECT_EQ(4, SetScrollInfo(parent_, SB_VERT, &si, FALSE));
  EXPECT_EQ(4, GetScrollPos(parent_, SB_VERT));
  EXPECT_FALSE(GetScrollInfo(parent_, SB_HORZ, &si));
  // The bar's position changed many times above, but changes made by code send the parent nothing.
  EXPECT_TRUE(g_log.empty());
}

struct ScrollCase {
  const char* name;
  DWORD style;
  int code;  // what the person does (automation::Scroll)
  int arg;
  // The complete log expected, in the form that ParentProc writes.
  std::vector<std::string> heard;
  int pos_after;  // after the stepping parent moved the bar
};

// BarsTest already brings in the test base class, so the parameter comes through
// WithParamInterface; TestWithParam would add that base a second time.
class ScrollBarClicks : public BarsTest, public ::testing::WithParamInterface<ScrollCase> {};

TEST_P(ScrollBarClicks, APersonsClickReachesTheParentThenTheBarMoves) {
  const ScrollCase& c = GetParam();
  // SBS_HORZ is zero and can't be tested for, so the direction is read from the SBS_VERT bit.
  const bool vert = (c.style & SBS_VERT) != 0;
  HWND b = Make(u"ScrollBar", c.style, 302, vert ? 17 : 200, vert ? 200 : 17);
  // Each case starts at 40 in 0..100 with a page of 10, so a line up ends at 39 and a page up at
  // 30.
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 100, 10, 40, 0};
  SetScrollInfo(b, SB_CTL, &si, TRUE);
  ui::Scroll(b, c.code, c.arg);
  EXPECT_EQ(c.heard, g_log);
  EXPECT_EQ(c.pos_after, GetScrollPos(b, SB_CTL));
}

// Each action ends with code 8, the end of scrolling. Dragging the thumb sends the tracking code 5
// and then the final code 4, both with the position 70; the line and page codes carry 0 and leave
// the arithmetic to the parent.
INSTANTIATE_TEST_SUITE_P(
    Parts, ScrollBarClicks,
    ::testing::Values(
        ScrollCase{"LineUp", SBS_VERT, SB_LINEUP, 0, {"v 0 0 #302", "v 8 0 #302"}, 39},
        ScrollCase{"LineDown", SBS_VERT, SB_LINEDOWN, 0, {"v 1 0 #302", "v 8 0 #302"}, 41},
        ScrollCase{"PageUp", SBS_VERT, SB_PAGEUP, 0, {"v 2 0 #302", "v 8 0 #302"}, 30},
        ScrollCase{"PageDownHorizontal", SBS_HORZ, SB_PAGEDOWN, 0, {"h 3 0 #302", "h 8 0 #302"}, 50},
        ScrollCase{"ThumbDragged", SBS_HORZ, SB_THUMBPOSITION, 70, {"h 5 70 #302", "h 4 70 #302", "h 8 0 #302"}, 70}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BarsTest, ScrollBarKeysAndDisabledArrows) {
  HWND b = Make(u"ScrollBar", SBS_VERT | WS_TABSTOP, 303, 17, 120);
  ui::PressKey(b, VK_NEXT);
  ui::PressKey(b, VK_HOME);
  // Page Down arrives as code 3 and Home as code 6, each followed by its own end of scrolling.
  EXPECT_EQ((std::vector<std::string>{"v 3 0 #303", "v 8 0 #303", "v 6 0 #303", "v 8 0 #303"}), g_log);
  g_log.clear();
  EXPECT_TRUE(EnableScrollBar(b, SB_CTL, ESB_DISABLE_UP));
  ui::Scroll(b, SB_LINEUP);
  EXPECT_TRUE(g_log.empty());  // the arrow is dead
  // Just the up arrow was disabled, so the down arrow must still reach the parent.
  ui::Scroll(b, SB_LINEDOWN);
  EXPECT_EQ((std::vector<std::string>{"v 1 0 #303", "v 8 0 #303"}), g_log);
}

// --- Trackbar ------------------------------------------------------------------------------------

TEST_F(BarsTest, TrackbarRangeSizesAndTicks) {
  HWND t = Make(TRACKBAR_CLASSW, TBS_AUTOTICKS, 304, 200, 30);
  EXPECT_EQ(0, SendMessageW(t, TBM_GETRANGEMIN, 0, 0));
  EXPECT_EQ(100, SendMessageW(t, TBM_GETRANGEMAX, 0, 0));
  EXPECT_EQ(20, SendMessageW(t, TBM_GETPAGESIZE, 0, 0));  // a fifth of the range
  SendMessageW(t, TBM_SETRANGE, TRUE, MAKELPARAM(-10, 10));
  EXPECT_EQ(-10, SendMessageW(t, TBM_GETRANGEMIN, 0, 0));
  // The new range reaches from -10 to 10, so the starting position 0 stays valid and is kept.
  EXPECT_EQ(0, SendMessageW(t, TBM_GETPOS, 0, 0));
  SendMessageW(t, TBM_SETPOS, TRUE, 50);
  // 50 is brought down to the maximum of 10; lowering the maximum to 5 below then pulls the thumb
  // along with it.
  EXPECT_EQ(10, SendMessageW(t, TBM_GETPOS, 0, 0));
  SendMessageW(t, TBM_SETRANGEMAX, TRUE, 5);
  EXPECT_EQ(5, SendMessageW(t, TBM_GETPOS, 0, 0));
  SendMessageW(t, TBM_SETRANGEMIN, TRUE, 0);
  SendMessageW(t, TBM_SETTICFREQ, 2, 0);
  // Both ends have a tick whatever the spacing, so the last gap, from 4 to 5, is shorter than the
  // others.
  EXPECT_EQ(4, SendMessageW(t, TBM_GETNUMTICS, 0, 0));  // 0 and 5, with 2 and 4 between
  EXPECT_EQ(1, SendMessageW(t, TBM_SETLINESIZE, 0, 2));
  EXPECT_EQ(2, SendMessageW(t, TBM_GETLINESIZE, 0, 0));
  // The page size followed the range until now: 5 / 5 = 1. The answer is that old value, and the 3
  // set here replaces it.
  EXPECT_EQ(1, SendMessageW(t, TBM_SETPAGESIZE, 0, 3));  // the fifth of 0..5
  EXPECT_EQ(3, SendMessageW(t, TBM_GETPAGESIZE, 0, 0));
  EXPECT_TRUE(g_log.empty());  // code moves it without a word
}

struct TrackCase {
  const char* name;
  DWORD style;
  int code;
  int arg;
  // Where the control has put its own thumb; unlike a scroll bar, it does not wait for the parent
  // to move it.
  int pos_after;
  std::vector<std::string> heard;
};

class TrackbarMoves : public BarsTest, public ::testing::WithParamInterface<TrackCase> {};

TEST_P(TrackbarMoves, ThePersonMovesTheThumbAndTheParentHears) {
  const TrackCase& c = GetParam();
  const bool vert = (c.style & TBS_VERT) != 0;
  // The long side follows the direction of the bar, so both directions have the same length to
  // move along.
  HWND t = Make(TRACKBAR_CLASSW, c.style | WS_TABSTOP, 305, vert ? 30 : 216, vert ? 216 : 30);
  SendMessageW(t, TBM_SETRANGE, FALSE, MAKELPARAM(0, 200));
  SendMessageW(t, TBM_SETPOS, FALSE, 100);
  SendMessageW(t, TBM_SETLINESIZE, 0, 5);
  SendMessageW(t, TBM_SETPAGESIZE, 0, 30);
  g_log.clear();
  ui::Scroll(t, c.code, c.arg);
  EXPECT_EQ(c.pos_after, SendMessageW(t, TBM_GETPOS, 0, 0));
  EXPECT_EQ(c.heard, g_log);
}

// Up lowers the position, in vertical bars too: 100 - 5 = 95. Just the two thumb codes carry a
// position; the others send 0 in that place, so a parent has to ask the trackbar where it is.
INSTANTIATE_TEST_SUITE_P(
    Moves, TrackbarMoves,
    ::testing::Values(
        TrackCase{"LineDownKey", 0, SB_LINEDOWN, 0, 105, {"h 1 0 #305", "h 8 0 #305"}},
        TrackCase{"LineUpKeyVertical", TBS_VERT, SB_LINEUP, 0, 95, {"v 0 0 #305", "v 8 0 #305"}},
        TrackCase{"PageUpClick", 0, SB_PAGEUP, 0, 70, {"h 2 0 #305", "h 8 0 #305"}},
        TrackCase{"PageDownClickVertical", TBS_VERT, SB_PAGEDOWN, 0, 130, {"v 3 0 #305", "v 8 0 #305"}},
        TrackCase{"EndKey", 0, SB_BOTTOM, 0, 200, {"h 7 0 #305", "h 8 0 #305"}},
        TrackCase{"ThumbDragged", 0, SB_THUMBPOSITION, 150, 150, {"h 5 150 #305", "h 4 150 #305", "h 8 0 #305"}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Up-down --------------------------------------------------------------------------------------

class UpDownTest : public BarsTest {
 protected:
  // An edit box with a spin button that takes it as its buddy and writes numbers into it.
  HWND Pair(DWORD extra_style) {
    // The edit box has to be made first: UDS_AUTOBUDDY picks the window just before the up-down
    // control in the z-order.
    edit_ = CreateWindowExW(0, u"Edit", u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_NUMBER, 10, 40, 80, 20, parent_,
                            reinterpret_cast<HMENU>(1001), nullptr, nullptr);
    return CreateWindowExW(0, UPDOWN_CLASSW, u"", WS_CHILD | WS_VISIBLE | UDS_AUTOBUDDY | UDS_SETBUDDYINT | extra_style,
                           0, 0, 16, 20, parent_, reinterpret_cast<HMENU>(1002), nullptr, nullptr);
  }
  std::string EditText() const { return plat::ToUtf8(ui::ReadText(edit_)); }
  HWND edit_ = nullptr;
};

TEST_F(UpDownTest, RangesPositionsAndTheBuddysText) {
  HWND u = Pair(UDS_ALIGNRIGHT);
  EXPECT_EQ(edit_, reinterpret_cast<HWND>(SendMessageW(u, UDM_GETBUDDY, 0, 0)));
  // The low word is the upper end and the high word the lower end, so this pair reads as upper 0
  // and lower 100.
  EXPECT_EQ(MAKELRESULT(0, 100), SendMessageW(u, UDM_GETRANGE, 0, 0));  // the default runs from 100 down to 0
  // The spin button sits at the buddy's right edge, which gives up the room.
  RECT er, ur;
  GetWindowRect(edit_, &er);
  GetWindowRect(u, &ur);
  // The edit box was made 80 wide and gave 16 to the spin button.
  EXPECT_EQ(64, er.right - er.left);
  EXPECT_EQ(er.right, ur.left);
  EXPECT_EQ(er.top, ur.top);

  SendMessageW(u, UDM_SETRANGE32, 0, 5000);
  // Setting a position answers with the old one. The new one is written into the buddy at once,
  // with a thousands separator.
  EXPECT_EQ(0, SendMessageW(u, UDM_SETPOS32, 0, 1234));
  EXPECT_EQ("1,234", EditText());
  EXPECT_EQ(1234, SendMessageW(u, UDM_SETPOS32, 0, 9999));  // kept inside the range
  EXPECT_EQ(5000, SendMessageW(u, UDM_GETPOS32, 0, 0));
  int lo = -1, hi = -1;
  SendMessageW(u, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lo), reinterpret_cast<LPARAM>(&hi));
  EXPECT_EQ(0, lo);
  EXPECT_EQ(5000, hi);

  // What a person typed is read back; a text that is no number in range is an error.
  struct Typed {
    const char16_t* text;
    int pos;
    BOOL error;
  };
  // The texts are tried in order on one control. Each refused text reports 2500, the last number
  // that was accepted, and sets the error flag.
  const Typed typed[] = {
      {u"42", 42, FALSE}, {u"2,500", 2500, FALSE}, {u"abc", 2500, TRUE}, {u"6000", 2500, TRUE}, {u"", 2500, TRUE}};
  for (const Typed& t : typed) {
    SetWindowTextW(edit_, t.text);
    // Starts at a value that is neither TRUE nor FALSE, so the check fails if the control does not
    // write the flag.
    BOOL error = -1;
    EXPECT_EQ(t.pos, SendMessageW(u, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&error))) << plat::ToUtf8(t.text);
    EXPECT_EQ(t.error, error) << plat::ToUtf8(t.text);
    // The 16-bit form of the question reports the error in its high word, where the 32-bit form
    // uses a pointer.
    EXPECT_EQ(t.error ? 1 : 0, HIWORD(SendMessageW(u, UDM_GETPOS, 0, 0))) << plat::ToUtf8(t.text);
  }
  // The low word is the upper end, so this sets -20..20, and the position of 2500 is pulled down
  // to 20.
  SendMessageW(u, UDM_SETRANGE, 0, MAKELPARAM(20, -20));
  EXPECT_EQ(20, SendMessageW(u, UDM_GETPOS32, 0, 0));
  // The answer is the old base, 10. The buddy's text is rewritten in base 16, where 20 is 0x14.
  EXPECT_EQ(10, SendMessageW(u, UDM_SETBASE, 16, 0));
  EXPECT_EQ("0x14", EditText());
  // Just 10 and 16 are accepted as bases; an answer of 0 means that nothing was changed.
  EXPECT_EQ(0, SendMessageW(u, UDM_SETBASE, 8, 0));
  // Another buddy: the old one comes back.
  EXPECT_EQ(edit_, reinterpret_cast<HWND>(SendMessageW(u, UDM_SETBUDDY, reinterpret_cast<WPARAM>(parent_), 0)));
}

struct SpinCase {
  const char* name;
  DWORD style;
  // `lower` may be greater than `upper`, which reverses the direction of the arrows.
  int lower, upper, start;
  std::vector<int> codes;  // SB_LINEUP / SB_LINEDOWN clicks, or VK_UP / VK_DOWN + 1000 keys in the buddy
  bool refuse;
  std::string text;
  std::vector<std::string> heard;
};

// The buddy edit box tells the parent of its new text before the spin button's scroll message.
const std::string kEdit = "command " + std::to_string(EN_UPDATE);
// EN_CHANGE follows EN_UPDATE for the same change of text, so kEdit and kEdit2 together mark one
// rewriting of the buddy.
const std::string kEdit2 = "command " + std::to_string(EN_CHANGE);

class UpDownSteps : public UpDownTest, public ::testing::WithParamInterface<SpinCase> {};

TEST_P(UpDownSteps, AskTheParentThenMoveThenTell) {
  const SpinCase& c = GetParam();
  HWND u = Pair(c.style);
  SendMessageW(u, UDM_SETRANGE32, static_cast<WPARAM>(c.lower), c.upper);
  SendMessageW(u, UDM_SETPOS32, 0, c.start);
  // Setting the range and position has already written to the buddy and so to the log; clearing it
  // here leaves just the person's steps.
  g_log.clear();
  g_refuse = c.refuse;
  for (int code : c.codes) {
    // Scroll codes are small numbers, so adding 1000 to a key code keeps the two kinds apart in
    // one list.
    if (code >= 1000) ui::PressKey(edit_, code - 1000);
    else ui::Scroll(u, code);
  }
  EXPECT_EQ(c.text, EditText());
  EXPECT_EQ(c.heard, g_log);
}

// A step that is allowed runs in a fixed order: the question with the old position and the change,
// the buddy's two notifications, then codes 4 and 8 with the new position. At the end of the range
// the parent is still asked and the buddy rewritten, though the number stays 0. In a reversed
// range, Up moves towards the upper end, so the change is -1. A refusal leaves just the question
// and code 8 with the old position.
INSTANTIATE_TEST_SUITE_P(
    Steps, UpDownSteps,
    ::testing::Values(SpinCase{"Up",
                               0,
                               0,
                               10,
                               5,
                               {SB_LINEUP},
                               false,
                               "6",
                               {"deltapos 5 1 #1002", kEdit, kEdit2, "v 4 6 #1002", "v 8 6 #1002"}},
                      SpinCase{"DownStopsAtTheEnd",
                               0,
                               0,
                               10,
                               0,
                               {SB_LINEDOWN},
                               false,
                               "0",
                               {"deltapos 0 -1 #1002", kEdit, kEdit2, "v 4 0 #1002", "v 8 0 #1002"}},
                      SpinCase{"WrapsRound",
                               UDS_WRAP,
                               0,
                               10,
                               10,
                               {SB_LINEUP},
                               false,
                               "0",
                               {"deltapos 10 1 #1002", kEdit, kEdit2, "v 4 0 #1002", "v 8 0 #1002"}},
                      SpinCase{"ReversedRangeUpGoesDown",
                               0,
                               10,
                               0,
                               5,
                               {SB_LINEUP},
                               false,
                               "4",
                               {"deltapos 5 -1 #1002", kEdit, kEdit2, "v 4 4 #1002", "v 8 4 #1002"}},
                      SpinCase{
                          "ParentRefuses", 0, 0, 10, 5, {SB_LINEUP}, true, "5", {"deltapos 5 1 #1002", "v 8 5 #1002"}},
                      SpinCase{"HorizontalRightArrowIsUp",
                               UDS_HORZ,
                               0,
                               10,
                               5,
                               {SB_LINEUP},
                               false,
                               "6",
                               {"deltapos 5 1 #1002", kEdit, kEdit2, "h 4 6 #1002", "h 8 6 #1002"}},
                      SpinCase{"ArrowKeysInTheBuddy",
                               UDS_ARROWKEYS,
                               0,
                               10,
                               5,
                               {1000 + VK_UP, 1000 + VK_UP, 1000 + VK_DOWN},
                               false,
                               "6",
                               {"command " + std::to_string(EN_SETFOCUS), "deltapos 5 1 #1002", kEdit, kEdit2,
                                "v 4 6 #1002", "v 8 6 #1002", "deltapos 6 1 #1002", kEdit, kEdit2, "v 4 7 #1002",
                                "v 8 7 #1002", "deltapos 7 -1 #1002", kEdit, kEdit2, "v 4 6 #1002", "v 8 6 #1002"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpDownTest, ATypedNumberIsWhereTheNextStepStarts) {
  HWND u = Pair(0);
  SendMessageW(u, UDM_SETRANGE32, 0, 100);
  // Selects the whole text, so that the typed digits replace it and are not added to it.
  SendMessageW(edit_, EM_SETSEL, 0, -1);  // what was there goes as the person types
  ui::Type(edit_, u"41");
  ui::Scroll(u, SB_LINEUP);
  // The step starts from the 41 in the buddy and not from the position the control held before, so
  // one click gives 42.
  EXPECT_EQ("42", EditText());
  EXPECT_EQ(42, SendMessageW(u, UDM_GETPOS32, 0, 0));
}

}  // namespace
