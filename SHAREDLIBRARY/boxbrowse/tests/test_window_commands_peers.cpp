// The browser window's command states and status texts, on the window class itself: every
// command group of the mask with its menu item, caption, flags, button and tool-bar place,
// the check-mark rules, a missing submenu, and the status text's cut.
#include <gtest/gtest.h>

#include <plat/testing/automation.h>
#include <plat/testing/machine.h>

#include "backend_fixture.h"
#include "boxbrowse/browser.h"
#include "window_fixture.h"

namespace {

using namespace boxtest;

// Each test body runs as a callback inside the browser's modal loop, so it works on a live window,
// and the fixture closes the browser once the body returns.
class WindowCommands : public BrowserTest {
 protected:
  void SetUp() override {
    BrowserTest::SetUp();
    // The window class the library registers when it is loaded.
    ASSERT_TRUE(RegisterBrowserWindowClass(AfxGetInstanceHandle()));
    StartDevice();
    WindowTest::SetText(kTwainKey, "Last Selected IP", kDevice);
    WindowTest::SetText(kTwainKey, "Last Selected Name", "Office MFP");
  }
  // Runs the browser and `script` with it open, then closes it.
  void WithBrowser(int mode, const std::function<void(CSHLIBSharedLibrary&, au::DialogDriver&)>& script) {
    au::Session ui([](const std::string& why) { ADD_FAILURE() << why; });
    CSHLIBSharedLibrary browser(mode);
    // Registered before DoModal, which does not return until the dialog has ended. An ASSERT that
    // fails in `script` returns from that callback alone, so the Close click below still runs and
    // the modal loop can end.
    ui.ExpectDialog(4000, [&](au::DialogDriver& d) {
      script(browser, d);
      d.Click(4020);
    });
    EXPECT_EQ(browser.DoModal(), 0);
  }
};

// The item at a menu path: top-level menu, then positions.
au::MenuItem At(const std::vector<au::MenuItem>& bar, std::initializer_list<int> path) {
  // Follows pointers into `bar` without copying the levels, and returns a copy of the last item,
  // so a temporary from d.Menu() is enough as the argument. Path {2, 3, 0} takes top-level menu 2,
  // its item 3, then item 0 of that submenu. Every position must exist, as the index is not
  // checked; an empty path gives a default item.
  const std::vector<au::MenuItem>* items = &bar;
  au::MenuItem item;
  for (int p : path) {
    item = (*items)[static_cast<size_t>(p)];
    items = &(*items)[static_cast<size_t>(p)].items;
  }
  return item;
}

// What one bit of the command mask governs. `button` 0 and `tool` -1 mean that the command has no
// such control, and the checks for it are skipped.
struct Group {
  DWORD bit;
  std::initializer_list<int> path;
  UINT id;  // 0: a submenu
  const char16_t* caption;
  int button;
  int tool;
};

// The captions are those for mode 0 with a last argument of 1; other modes or levels change some
// of them. A submenu's row comes before the rows of its own items, such as 0x40 before 0x80.
const Group kGroups[] = {
    {0x1, {0, 0}, 32790, u"Save", 4006, -1},
    {0x2, {0, 2}, 32791, u"Delete", 4007, 0},
    {0x4, {0, 3}, 32789, u"&Properties", 0, 1},
    {0x8, {1, 0}, 32836, u"Select &All", 0, -1},
    {0x10, {2, 0}, 32821, u"&List", 0, 3},
    {0x20, {2, 1}, 32820, u"&Details", 0, 4},
    {0x40, {2, 2}, 0, u"Thumbnail &Size", 0, 5},
    {0x80, {2, 2, 0}, 32823, u"&64", 0, -1},
    {0x100, {2, 2, 1}, 32824, u"&128", 0, -1},
    {0x200, {2, 2, 2}, 32825, u"&256", 0, -1},
    {0x400, {2, 3}, 0, u"&Arrange Icons", 0, -1},
    {0x800, {2, 3, 0}, 32827, u"By &Name", 0, -1},
    {0x1000, {2, 3, 1}, 32828, u"By &Type", 0, -1},
    {0x2000, {2, 3, 2}, 32829, u"By &Size", 0, -1},
    {0x4000, {2, 3, 3}, 32830, u"Arrange by Date", 0, -1},
    {0x8000, {2, 5}, 32835, u"&Refresh", 0, 6},
    {0x10000, {0, 5}, 0, u"&Automatic Download", 0, -1},
    {0x80000, {1, 2}, 32783, u"Shrink To &Half", 0, -1},
    {0x20000, {3, 0}, 32832, u"&Find Devices...", 0, 8},
    {0x40000, {3, 1}, 32833, u"Device &List...", 0, 9},
    {0x100000, {0, 5, 0}, 32964, u"&Start", 0, -1},
    {0x200000, {0, 5, 1}, 32965, u"S&top", 0, -1},
    {0x400000, {0, 5, 2}, 32966, u"S&ummary...", 0, -1},
};

TEST_F(WindowCommands, EveryGroupSetsItsItemCaptionFlagsButtonAndToolPlace) {
  WithBrowser(0, [&](CSHLIBSharedLibrary& b, au::DialogDriver& d) {
    HWND tools = GetDlgItem(d.hwnd(), 19879);
    for (const Group& g : kGroups) {
      // Off first, then on: both directions are checked whatever the starting state, and each row
      // ends with its command enabled.
      for (BYTE enable : {0, 1}) {
        ASSERT_TRUE(b.EnableCommands(enable, g.bit, 1)) << g.bit;
        const au::MenuItem item = At(d.Menu(), g.path);
        EXPECT_EQ(item.enabled, enable != 0) << std::hex << g.bit;
        EXPECT_EQ(item.text, g.caption) << std::hex << g.bit;
        if (g.id) {
          EXPECT_EQ(item.id, g.id) << std::hex << g.bit;
        } else {
          EXPECT_TRUE(item.popup) << std::hex << g.bit;
        }
        if (g.button) EXPECT_EQ(d.Enabled(g.button), enable != 0) << g.bit;
        if (g.tool >= 0) {
          // Zeroed, so if the query fills in nothing the state reads as disabled and the enabled
          // round fails. TB_GETBUTTON takes the position on the bar, not a command id.
          TBBUTTON button{};
          SendMessageW(tools, TB_GETBUTTON, static_cast<WPARAM>(g.tool), reinterpret_cast<LPARAM>(&button));
          EXPECT_EQ((button.fsState & TBSTATE_ENABLED) != 0, enable != 0) << std::hex << g.bit;
        }
      }
    }
    // Enabling the automatic-download submenu enables Start, and disables Stop and Summary.
    b.EnableCommands(1, 0x600000, 1);
    // The call above switched Stop and Summary on (0x600000 is 0x200000 | 0x400000), so finding
    // them off afterwards shows that this bit did it.
    b.EnableCommands(1, 0x10000, 1);
    EXPECT_TRUE(At(d.Menu(), {0, 5, 0}).enabled);
    EXPECT_FALSE(At(d.Menu(), {0, 5, 1}).enabled);
    EXPECT_FALSE(At(d.Menu(), {0, 5, 2}).enabled);
    // Arrange by date takes its other caption from the folder level.
    b.EnableCommands(1, 0x4000, 0);
    EXPECT_EQ(At(d.Menu(), {2, 3, 3}).text, u"Arrange by Date (newest first)");
  });
}

TEST_F(WindowCommands, CheckMarksSelectAllKeepsItsOwnWhenEnabledShrinkFollowsTheSetting) {
  WithBrowser(0, [&](CSHLIBSharedLibrary& b, au::DialogDriver& d) {
    CMenu* bar = b.GetMenu();
    // The mark is set directly on the menu, so the next call has to read it from there: enabling
    // keeps it and copies it to m_bSelectAllChecked, disabling clears both.
    bar->CheckMenuItem(32836, MF_BYCOMMAND | MF_CHECKED);
    b.EnableCommands(1, 0x8, 1);
    EXPECT_TRUE(At(d.Menu(), {1, 0}).checked);
    EXPECT_TRUE(b.m_bSelectAllChecked);
    b.EnableCommands(0, 0x8, 1);
    EXPECT_FALSE(At(d.Menu(), {1, 0}).checked);
    EXPECT_FALSE(b.m_bSelectAllChecked);
    // Any other item loses its mark when it is re-captioned.
    bar->CheckMenuItem(32821, MF_BYCOMMAND | MF_CHECKED);
    b.EnableCommands(1, 0x10, 1);
    EXPECT_FALSE(At(d.Menu(), {2, 0}).checked);
    // All four pairs of setting and enable flag are tried, to show that the mark depends on
    // g_bShrinkToHalf alone.
    for (int shrink : {1, 0}) {
      g_bShrinkToHalf = shrink;
      for (BYTE enable : {0, 1}) {
        b.EnableCommands(enable, 0x80000, 1);
        EXPECT_EQ(At(d.Menu(), {1, 2}).checked, shrink != 0);
      }
    }
    // The loop ends with 0 and the variable is global, so it is set back to 1 for the tests that
    // follow in this process.
    g_bShrinkToHalf = 1;
  });
}

TEST_F(WindowCommands, AMissingSubmenuFailsWithTheEarlierBitsApplied) {
  WithBrowser(0, [&](CSHLIBSharedLibrary& b, au::DialogDriver& d) {
    b.GetMenu()->GetSubMenu(2)->DeleteMenu(3, MF_BYPOSITION);  // the arrange submenu
    // One bit before the missing submenu, one inside it and one after it. The call handles them
    // from the lowest up and stops at the first that fails, without undoing what it has done.
    EXPECT_FALSE(b.EnableCommands(0, 0x10 | 0x800 | 0x8000, 1));
    EXPECT_FALSE(At(d.Menu(), {2, 0}).enabled);  // list view, before it, applied
    EXPECT_TRUE(At(d.Menu(), {2, 4}).enabled);   // refresh, after it, untouched (now at 4)
  });
}

TEST_F(WindowCommands, HostedTheAutomaticDownloadBitsAreIgnored) {
  mfptest::InstallLibrary("boxlang", u"C:\\Windows\\twain_32\\ZKkvscan");
  WithBrowser(1, [&](CSHLIBSharedLibrary& b, au::DialogDriver& d) {
    const auto before = d.Menu()[0].items;
    // Ignored bits still count as success, so the return value alone proves nothing; the menu is
    // compared before and after.
    EXPECT_TRUE(b.EnableCommands(1, 0x10000 | 0x100000 | 0x200000 | 0x400000, 1));
    const auto after = d.Menu()[0].items;
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
      EXPECT_EQ(after[i].id, before[i].id);
      EXPECT_EQ(after[i].enabled, before[i].enabled);
    }
    // Bits outside that group still work when hosted, but the caption differs: bit 0x1 reads
    // "Transfer" here and "Save" in the table.
    EXPECT_TRUE(b.EnableCommands(1, 0x1, 1));
    EXPECT_EQ(At(d.Menu(), {0, 0}).text, u"Transfer");
  });
}

// The status text's cut, by pane width and text.
struct Cut {
  const char* name;
  int pane_width;
  std::u16string text;
  const char* os;
};

class StatusCut : public WindowCommands, public ::testing::WithParamInterface<Cut> {};

TEST_P(StatusCut, ShortensWithDotsAndKeepsTheWholeText) {
  const Cut& c = GetParam();
  // Set before the browser is created, so that it runs under this version from the start.
  plat::SetMachineSetting("OSVersion", plat::FromUtf8(c.os));
  WithBrowser(0, [&](CSHLIBSharedLibrary& b, au::DialogDriver& d) {
    UINT id = 0, style = 0;
    int width = 0;
    b.m_wndStatusBar.GetPaneInfo(0, id, style, width);
    // A stretching pane takes up the spare width of the bar, so the style is removed to make the
    // case's width count.
    b.m_wndStatusBar.SetPaneInfo(0, id, style & ~SBPS_STRETCH, c.pane_width);
    // A marker that no case uses as its text: finding it unchanged later shows that nothing was
    // stored, even for the empty text.
    g_strLastStatus = "\n";
    b.SetStatusText(c.text, 0);
    const std::u16string shown = WindowTest::PaneText(d.hwnd(), 0);
    RECT pane{};
    b.m_wndStatusBar.GetItemRect(0, &pane);
    // The expected outcome is measured here with the progress bar's font, rather than listed in
    // the table, so it does not depend on the fonts of the host.
    HDC dc = GetDC(b.m_wndProgressBar.GetSafeHwnd());
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(b.m_wndProgressBar.SendMessage(WM_GETFONT)));
    SIZE whole{};
    GetTextExtentPoint32W(dc, c.text.c_str(), static_cast<int>(c.text.size()), &whole);
    SelectObject(dc, old);
    ReleaseDC(b.m_wndProgressBar.GetSafeHwnd(), dc);
    // Only text strictly narrower than the pane stays whole; an equal width is already cut. The
    // full text is stored in g_strLastStatus only when it was cut.
    if (c.text.empty() || whole.cx < pane.right - pane.left) {
      EXPECT_EQ(shown, c.text);
      EXPECT_EQ(g_strLastStatus, "\n");
    } else {
      // Must stop the test here, as size() - 3 below would wrap round for a shorter string.
      ASSERT_GE(shown.size(), 3u);
      EXPECT_EQ(shown.substr(shown.size() - 3), u"...");
      EXPECT_EQ(c.text.compare(0, shown.size() - 3, shown, 0, shown.size() - 3), 0);
      // At least one character must have gone: 255 characters may leave at most 254 plus the three
      // dots, 257, which is below 258.
      EXPECT_LT(shown.size(), c.text.size() + 3);
      EXPECT_EQ(g_strLastStatus, plat::ToUtf8(c.text));
    }
  });
}

// The lengths lie around 255 and 260, at 1024, and at 65536, which no longer fits a 16-bit count.
// The 40 double-byte characters take 120 bytes in UTF-8, so the stored text is checked for
// conversion too.
const Cut kCuts[] = {
    {"FitsWhole", 300, u"Ready", "5.1"},
    {"Empty", 300, u"", "5.1"},
    {"LongXp", 200, std::u16string(255, u'x'), "5.1"},
    {"LongVista", 200, std::u16string(260, u'x'), "6.1"},
    {"Kilo", 200, std::u16string(1024, u'w'), "5.1"},
    {"Huge", 200, std::u16string(65536, u'm'), "6.0"},
    // Too narrow for a single character: the dots alone, never a negative count.
    {"NarrowPane", 4, u"Connecting to the device", "5.1"},
    {"DoubleByte", 120, std::u16string(40, u'\u6587'), "5.1"},
};

// The case name becomes the end of the test name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, StatusCut, ::testing::ValuesIn(kCuts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowCommands, WhileMinimisedNothingIsStored) {
  WithBrowser(0, [&](CSHLIBSharedLibrary& b, au::DialogDriver& d) {
    ShowWindow(d.hwnd(), SW_MINIMIZE);
    b.SetStatusText(u"Lost", 0);
    ShowWindow(d.hwnd(), SW_RESTORE);
    // The pane keeps its earlier text: what was set while minimised is dropped, not held back
    // until the window is restored.
    EXPECT_EQ(WindowTest::PaneText(d.hwnd(), 0), u"Ready");
  });
}

}  // namespace
