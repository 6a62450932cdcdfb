// The status bar control: parts and their rectangles from the borders, texts with their
// types, the simple mode, owner-drawn parts, its place along the parent's bottom, and a
// picture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/pictures.h"
#include "mfptest/root.h"
#include "plat/testing/automation.h"
#include "win/commctrl.h"
#include "win/winuser.h"

namespace {

namespace ui = plat::automation;

// ParentProc has no way to reach the fixture, so it leaves what it was asked to draw here. Entries
// are in the order of the requests.
std::vector<std::string> g_drawn;

LRESULT ParentProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_DRAWITEM) {
    // For a status bar itemID is the part's index and itemData the value that was set in place of
    // a text, so part 0 set to 77 logs "part 0 data 77".
    auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(l);
    g_drawn.push_back("part " + std::to_string(di->itemID) + " data " + std::to_string(di->itemData));
    return TRUE;
  }
  return DefWindowProcW(h, m, w, l);
}

class StatusBarTest : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    TestRoot::SetUp();
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = ParentProc;
    // A class background may be a system colour index plus one instead of a real brush; the one
    // keeps index 0 apart from a null brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = u"StatusParent";
    RegisterClassExW(&wc);
    parent_ = CreateWindowExW(0, u"StatusParent", u"Status", WS_POPUP | WS_CAPTION | WS_VISIBLE, 10, 10, 400, 200,
                              nullptr, nullptr, nullptr, nullptr);
    // Emptied after the window exists, so that each test counts only what its own bar asks for.
    g_drawn.clear();
  }
  void TearDown() override {
    // The window goes first: a class cannot be unregistered while a window of it still exists.
    DestroyWindow(parent_);
    UnregisterClassW(u"StatusParent", nullptr);
    TestRoot::TearDown();
  }
  // Created with no size, since the bar works out its own place. A test that passes
  // CCS_NOPARENTALIGN and CCS_NORESIZE turns that off and must call MoveWindow itself.
  HWND Bar(DWORD style = 0) {
    return CreateWindowExW(0, STATUSCLASSNAMEW, u"first", WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, parent_,
                           reinterpret_cast<HMENU>(59393), nullptr, nullptr);
  }
  HWND parent_ = nullptr;
};

// Reads a part's text and its drawing type. Both replies pack the length in the low word and the
// type in the high word. The buffer has one more character for the terminator, which is cut off
// again at the end. It does not suit an owner-drawn part, whose SB_GETTEXTW reply is the caller's
// value and not a length.
std::u16string TextOf(HWND bar, int part, int* type) {
  const LRESULT info = SendMessageW(bar, SB_GETTEXTLENGTHW, static_cast<WPARAM>(part), 0);
  std::u16string s(LOWORD(info) + 1, u'\0');
  const LRESULT got = SendMessageW(bar, SB_GETTEXTW, static_cast<WPARAM>(part), reinterpret_cast<LPARAM>(s.data()));
  EXPECT_EQ(got, info);
  s.resize(LOWORD(info));
  *type = HIWORD(info);
  return s;
}

TEST_F(StatusBarTest, LiesAlongTheParentsBottomUnlessToldNotTo) {
  HWND bar = Bar();
  RECT pc, r;
  GetClientRect(parent_, &pc);
  GetWindowRect(bar, &r);
  // The parent's client origin on the screen. GetWindowRect answers in screen coordinates, so
  // subtracting it gives places within the parent.
  POINT o{0, 0};
  ClientToScreen(parent_, &o);
  EXPECT_EQ(r.left - o.x, 0);
  EXPECT_EQ(r.right - r.left, pc.right);
  EXPECT_EQ(r.bottom - o.y, pc.bottom);
  // A bar its owner places keeps the place it is given.
  HWND own = Bar(CCS_NOPARENTALIGN | CCS_NORESIZE);
  MoveWindow(own, 10, 50, 300, 20, FALSE);
  GetWindowRect(own, &r);
  EXPECT_EQ(r.left - o.x, 10);
  EXPECT_EQ(r.top - o.y, 50);
  EXPECT_EQ(r.right - r.left, 300);
}

TEST_F(StatusBarTest, PartsTheirRectanglesAndTheBorders) {
  HWND bar = Bar(CCS_NOPARENTALIGN | CCS_NORESIZE);
  MoveWindow(bar, 0, 0, 300, 20, FALSE);
  int borders[3] = {-1, -1, -1};
  ASSERT_TRUE(SendMessageW(bar, SB_GETBORDERS, 0, reinterpret_cast<LPARAM>(borders)));
  EXPECT_EQ(borders[0], 0);
  EXPECT_EQ(borders[1], 2);
  EXPECT_EQ(borders[2], 2);
  // Each entry is a part's right edge, not its width; -1 runs to the end of the bar, which is 300
  // here.
  int rights[3] = {100, 250, -1};
  ASSERT_TRUE(SendMessageW(bar, SB_SETPARTS, 3, reinterpret_cast<LPARAM>(rights)));
  // Room for four, to show that the reply is the number of parts and not the size of the array.
  int got[4] = {};
  EXPECT_EQ(SendMessageW(bar, SB_GETPARTS, 4, reinterpret_cast<LPARAM>(got)), 3);
  EXPECT_EQ(got[2], -1);
  struct Case {
    int part;
    RECT expected;
  };
  // A part starts one gap (borders[2]) after the edge before it: 100 + 2 = 102 and 250 + 2 = 252.
  // The vertical border (borders[1]) comes off both ends: 2 and 20 - 2 = 18.
  for (const Case& c : {Case{0, {0, 2, 100, 18}}, Case{1, {102, 2, 250, 18}}, Case{2, {252, 2, 300, 18}}}) {
    RECT r{};
    ASSERT_TRUE(SendMessageW(bar, SB_GETRECT, static_cast<WPARAM>(c.part), reinterpret_cast<LPARAM>(&r))) << c.part;
    EXPECT_EQ(r.left, c.expected.left) << c.part;
    EXPECT_EQ(r.top, c.expected.top) << c.part;
    EXPECT_EQ(r.right, c.expected.right) << c.part;
    EXPECT_EQ(r.bottom, c.expected.bottom) << c.part;
  }
  RECT r;
  // The parts are 0 to 2, so 3 is the first index out of range.
  EXPECT_FALSE(SendMessageW(bar, SB_GETRECT, 3, reinterpret_cast<LPARAM>(&r)));
  EXPECT_FALSE(SendMessageW(bar, SB_SETPARTS, 0, reinterpret_cast<LPARAM>(rights)));
  // One more than the 256 parts a bar may have.
  EXPECT_FALSE(SendMessageW(bar, SB_SETPARTS, 257, reinterpret_cast<LPARAM>(rights)));
  EXPECT_FALSE(SendMessageW(bar, SB_SETPARTS, 2, 0));
  EXPECT_EQ(SendMessageW(bar, SB_GETPARTS, 0, 0), 3);  // refusals change nothing
}

TEST_F(StatusBarTest, TextsKeepTheirTypesAndTheSimpleModeHasItsOwn) {
  HWND bar = Bar();
  int rights[2] = {150, -1};
  SendMessageW(bar, SB_SETPARTS, 2, reinterpret_cast<LPARAM>(rights));
  int type = -1;
  EXPECT_EQ(TextOf(bar, 0, &type), u"first");  // the window's text is part 0's
  // The part's index is in the low byte and the drawing type in the bits above it, so both travel
  // in one WPARAM.
  ASSERT_TRUE(SendMessageW(bar, SB_SETTEXTW, 1 | SBT_POPOUT, reinterpret_cast<LPARAM>(u"192.0.2.7")));
  EXPECT_EQ(TextOf(bar, 1, &type), u"192.0.2.7");
  EXPECT_EQ(type, static_cast<int>(SBT_POPOUT));
  EXPECT_FALSE(SendMessageW(bar, SB_SETTEXTW, 2, reinterpret_cast<LPARAM>(u"no such part")));
  SendMessageW(bar, SB_SIMPLE, TRUE, 0);
  EXPECT_TRUE(SendMessageW(bar, SB_ISSIMPLE, 0, 0));
  // SB_SIMPLEID names the simple mode's own text, which is kept apart from the parts' texts.
  SendMessageW(bar, SB_SETTEXTW, SB_SIMPLEID, reinterpret_cast<LPARAM>(u"Loading"));
  EXPECT_EQ(TextOf(bar, SB_SIMPLEID, &type), u"Loading");
  SendMessageW(bar, SB_SIMPLE, FALSE, 0);
  EXPECT_EQ(TextOf(bar, 1, &type), u"192.0.2.7");  // the parts' texts come back
  // With SBT_OWNERDRAW the LPARAM is a plain value that the bar hands back and never reads as a
  // string.
  SendMessageW(bar, SB_SETTEXTW, 0 | SBT_OWNERDRAW, 77);
  EXPECT_EQ(SendMessageW(bar, SB_GETTEXTW, 0, 0), 77);
  // Taken only to make the bar paint, which sends the parent one WM_DRAWITEM for part 0; the image
  // is dropped.
  ui::Picture(parent_);
  EXPECT_EQ(g_drawn, std::vector<std::string>{"part 0 data 77"});
}

TEST_F(StatusBarTest, Picture) {
  HWND bar = Bar(SBARS_SIZEGRIP);
  int rights[3] = {160, 320, -1};
  SendMessageW(bar, SB_SETPARTS, 3, reinterpret_cast<LPARAM>(rights));
  SendMessageW(bar, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(u"Ready"));
  // One leading tab centres the text in its part and two push it to the right.
  SendMessageW(bar, SB_SETTEXTW, 1, reinterpret_cast<LPARAM>(u"\t192.0.2.7"));
  SendMessageW(bar, SB_SETTEXTW, 2 | SBT_POPOUT, reinterpret_cast<LPARAM>(u"\t\tOK"));
  EXPECT_TRUE(ui::SavePicture(parent_, mfptest::PlatformPicture("status_bar.png")));
}

}  // namespace
