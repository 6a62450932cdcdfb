// The splitter bar of the shipped viewer: the stored offset read at start within its limits,
// drags that move the tree's and the list's edges and store the offset, the tracking lines on
// the screen while dragging, the sizing cursor and the bar's colours.
#include "splitter.h"
#include "viewer_fixture.h"

using namespace viewertest;

namespace {

constexpr const char* kKey = "SOFTWARE\\Korvath-vrel\\Address Book Viewer Utility\\SplitterOffset";

void StoreOffset(const char* text) {
  HKEY k = nullptr;
  ASSERT_EQ(ERROR_SUCCESS,
            RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &k, nullptr));
  // The size includes the terminator, as REG_SZ data should.
  RegSetValueExA(k, "SplitOffset", 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                 static_cast<DWORD>(strlen(text) + 1));
  RegCloseKey(k);
}

// Window rectangles are in screen coordinates. Mapping both corners from the screen (the null
// window) to the client area makes layouts of separate runs comparable, wherever the window
// opened.
RECT InClient(HWND window, HWND control) {
  RECT r{};
  GetWindowRect(control, &r);
  MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

struct Layout {
  int bar_left = 0, bar_width = 0, tree_right = 0, list_left = 0, place_left = 0, tree_width = 0;
};

// The controls exist only while the window is open, so this has to run inside an ExpectWindow
// callback.
Layout Read(HWND window) {
  Layout l;
  const RECT bar = InClient(window, SplitterBar(window));
  const RECT tree = InClient(window, GetDlgItem(window, 3000));
  const RECT list = InClient(window, GetDlgItem(window, 3001));
  const RECT place = InClient(window, GetDlgItem(window, 3027));
  l.bar_left = bar.left;
  l.bar_width = bar.right - bar.left;
  l.tree_right = tree.right;
  l.list_left = list.left;
  l.place_left = place.left;
  l.tree_width = tree.right - tree.left;
  return l;
}

class Splitter : public ViewerTest {
 protected:
  // The callback is registered first and fills the layout while the window opened by the plain_
  // call is up, so the layout is valid only after that call.
  Layout Start() {
    Layout l;
    ExpectWindow([&](ui::DialogDriver& d) { l = Read(d.hwnd()); });
    EXPECT_EQ(1, plain_("", 0, ""));
    return l;
  }
};

TEST_F(Splitter, TheStoredOffsetCountsOnlyWithinItsLimits) {
  // Nothing is stored yet, so this is the layout at offset 0 that the cases are measured against.
  const Layout plain = Start();
  EXPECT_EQ(5, plain.bar_width);
  EXPECT_EQ(plain.place_left, plain.bar_left);
  // The limits come from the tree's width: a third of it to the right and half of it to the left.
  // With a width of 300, 100 and -150 count, while 101 and -151 are treated as 0 and not moved to
  // the limit. Text is read up to its first non-digit, so "40px" gives 40 and "abc" gives 0.
  const int w = plain.tree_width;
  ASSERT_GT(w, 0);
  const struct {
    std::string stored;
    int offset;
  } cases[] = {{std::to_string(w / 3), w / 3},
               {std::to_string(w / 3 + 1), 0},
               {std::to_string(-(w / 2)), -(w / 2)},
               {std::to_string(-(w / 2) - 1), 0},
               {"-100", -100},
               {"abc", 0},
               {"40px", 40}};
  for (const auto& c : cases) {
    StoreOffset(c.stored.c_str());
    const Layout l = Start();
    EXPECT_EQ(plain.bar_left + c.offset, l.bar_left) << c.stored;
    EXPECT_EQ(plain.tree_right + c.offset, l.tree_right) << c.stored;
    EXPECT_EQ(plain.list_left + c.offset, l.list_left) << c.stored;
  }
}

// Unlike a stored offset, a drag past a limit stops at it: a drag by the full width w ends at w /
// 3, and one by -w at -(w / 2).
TEST_F(Splitter, DragsMoveTheEdgesStopAtTheLimitsAndStoreTheOffset) {
  const Layout plain = Start();
  const int w = plain.tree_width;
  const struct {
    int dx;
    int offset;
  } cases[] = {{40, 40}, {0, 0}, {w, w / 3}, {-w, -(w / 2)}, {-7, -7}};
  for (const auto& c : cases) {
    // Removes the offset stored by the previous case, so each drag starts from the plain layout.
    RegDeleteKeyA(HKEY_CURRENT_USER, kKey);
    Layout after;
    std::vector<COLORREF> screen;
    ExpectWindow([&](ui::DialogDriver& d) {
      DragSplitter(SplitterBar(d.hwnd()), c.dx, &screen);
      after = Read(d.hwnd());
      if (c.dx == 40) ui::SavePicture(d.hwnd(), mfptest::PictureDir("abviewer") / "main_window_bar_moved.png");
    });
    EXPECT_EQ(1, plain_("", 0, ""));
    // The value is read back with its terminator, hence the extra zero character in the expected
    // text.
    EXPECT_EQ(std::to_string(c.offset) + std::string(1, '\0'), UserText(kKey, "SplitOffset").value_or("none")) << c.dx;
    EXPECT_EQ(plain.bar_left + c.offset, after.bar_left) << c.dx;
    EXPECT_EQ(plain.tree_right + c.offset, after.tree_right) << c.dx;
    EXPECT_EQ(plain.list_left + c.offset, after.list_left) << c.dx;
    // The tracking line shows on the screen during the drag and is gone after it.
    ASSERT_EQ(3u, screen.size());
    EXPECT_NE(screen[0], screen[1]) << c.dx;
    EXPECT_EQ(screen[0], screen[2]) << c.dx;
  }
}

TEST_F(Splitter, TheSizingCursorAndTheBarsColours) {
  ExpectWindow([&](ui::DialogDriver& d) {
    HWND bar = SplitterBar(d.hwnd());
    // Sends the message a mouse move over the bar would cause, so the test needs no real pointer
    // there.
    SendMessageW(bar, WM_SETCURSOR, reinterpret_cast<WPARAM>(bar), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(LoadCursorW(nullptr, IDC_SIZEWE), GetCursor());
    const plat::Image picture = ui::Picture(bar);
    // Fatal, since the pixels below are read by column. With a width of 5, column 2 is the middle
    // and column 0 the left edge.
    ASSERT_EQ(5, picture.width);
    EXPECT_EQ(RGB(200, 220, 220), picture.at(2, 10));
    EXPECT_EQ(RGB(200, 200, 200), picture.at(1, 10));
    EXPECT_EQ(GetSysColor(COLOR_ACTIVEBORDER), picture.at(0, 10));
  });
  EXPECT_EQ(1, plain_("", 0, ""));
}

}  // namespace
