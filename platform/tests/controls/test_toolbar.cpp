// The tool bar control (images from a bitmap resource, layout, states, clicks on plain, check,
// check-group and drop-down buttons) and the tool tip control (tools, texts given, from
// resources and asked for in both character forms, the tip shown on the fixed clock).
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "controls/parent_window.h"
#include "controls/pictures.h"
#include "libs/menutest.h"
#include "mfptest/root.h"
#include "plat/testing/automation.h"
#include "plat/unicode.h"
#include "plat/testing/clock.h"
#include "win/commctrl.h"
#include "win/libloaderapi.h"
#include "win/winuser.h"

namespace {

namespace ui = plat::automation;

// What the parent was told, in order of arrival. The tests compare the whole vector, so an extra,
// missing or swapped notification fails them.
std::vector<std::string> g_log;

// Plays the owner of the bar: it logs commands and clicks, and answers the tips' requests for text
// in three ways, one for each of three buttons. Requests it does not know get no text, and a test
// relies on that for ID_SORT_DATE.
LRESULT ParentProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_COMMAND) {
    g_log.push_back("command " + std::to_string(LOWORD(w)));
    return 0;
  }
  if (m == WM_NOTIFY) {
    auto* n = reinterpret_cast<NMHDR*>(l);
    if (n->code == NM_CLICK) {
      g_log.push_back("click " + std::to_string(reinterpret_cast<NMMOUSE*>(l)->dwItemSpec));
    } else if (n->code == TBN_DROPDOWN) {
      g_log.push_back("dropdown " + std::to_string(reinterpret_cast<NMTOOLBARW*>(l)->iItem));
    } else if (n->code == TTN_GETDISPINFOW && n->idFrom == ID_FILE_OPEN) {
      auto* di = reinterpret_cast<NMTTDISPINFOW*>(l);
      // The size of the literal counts its terminator, so the copied text is complete.
      std::memcpy(di->szText, u"Open a file", sizeof(u"Open a file"));
    } else if (n->code == TTN_GETDISPINFOA && n->idFrom == ID_FILE_SAVE) {
      // Only the narrow request is answered for this button. The wide one passes through without a
      // text, so the tip can show "Save it" only if the control asks again in the other form.
      std::strcpy(reinterpret_cast<NMTTDISPINFOA*>(l)->szText, "Save it");
    } else if (n->code == TTN_GETDISPINFOW && n->idFrom == ID_VIEW_LIST) {
      auto* di = reinterpret_cast<NMTTDISPINFOW*>(l);
      // A text given as a resource id needs the module that holds it, so hinst is set along with
      // lpszText.
      di->hinst = GetModuleHandleW(nullptr);
      di->lpszText = MAKEINTRESOURCEW(IDS_TIP_SAVE);
    } else if (n->code == TTN_SHOW || n->code == TTN_POP) {
      g_log.push_back(n->code == TTN_SHOW ? "show" : "pop");
    }
    return 0;
  }
  return DefWindowProcW(h, m, w, l);
}

class ToolbarTest : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    TestRoot::SetUp();
    // Set before any window exists, so that every delay in a test is measured on a clock that
    // moves only when the test moves it.
    plat::SetFixedClock(SYSTEMTIME{2024, 3, 0, 1, 9, 0, 0, 0});
    // Held in an optional so that the window is made after TestRoot::SetUp and destroyed before
    // TestRoot::TearDown, not with the fixture object.
    parent_window_.emplace(u"BarParent", ParentProc, WS_POPUP | WS_CAPTION | WS_VISIBLE, 300, 120);
    parent_ = parent_window_->hwnd();
    // Whatever the parent received while it was being created does not count.
    g_log.clear();
  }
  void TearDown() override {
    parent_window_.reset();
    plat::ClearFixedClock();
    TestRoot::TearDown();
  }
  // Open (image 0), a separator, Save (image 1), a check button, a check group of two and a
  // drop-down button.
  HWND Bar(DWORD style = TBSTYLE_FLAT) {
    HWND tb = CreateWindowExW(0, TOOLBARCLASSNAMEW, nullptr, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, parent_,
                              reinterpret_cast<HMENU>(19879), nullptr, nullptr);
    // Tells the bar which size of TBBUTTON the caller uses. It has to come before any bitmap or
    // button is added.
    SendMessageW(tb, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    TBADDBITMAP ab{GetModuleHandleW(nullptr), IDR_TOOLBAR};
    // The reply is the index of the first image added. It must be 0, because the table below names
    // its pictures as 0 and 1.
    EXPECT_EQ(0, SendMessageW(tb, TB_ADDBITMAP, 2, reinterpret_cast<LPARAM>(&ab)));
    // The order matters to the tests, which use indexes as well as commands: Open is 0, the
    // separator 1, Save 2, the check button 3 and the drop-down button 6. The two check-group
    // buttons stand side by side, which makes them one group, and ID_SORT_NAME starts as the
    // checked one.
    TBBUTTON b[] = {
        {0, ID_FILE_OPEN, TBSTATE_ENABLED, BTNS_BUTTON, {}, 0, 0},
        {0, 0, 0, BTNS_SEP, {}, 0, 0},
        {1, ID_FILE_SAVE, TBSTATE_ENABLED, BTNS_BUTTON, {}, 0, 0},
        {0, ID_VIEW_LIST, TBSTATE_ENABLED, BTNS_CHECK, {}, 0, 0},
        {1, ID_SORT_NAME, TBSTATE_ENABLED | TBSTATE_CHECKED, BTNS_CHECKGROUP, {}, 0, 0},
        {0, ID_SORT_DATE, TBSTATE_ENABLED, BTNS_CHECKGROUP, {}, 0, 0},
        {1, ID_EDIT_COPY, TBSTATE_ENABLED, BTNS_DROPDOWN, {}, 0, 0},
    };
    EXPECT_TRUE(SendMessageW(tb, TB_ADDBUTTONSW, std::size(b), reinterpret_cast<LPARAM>(b)));
    return tb;
  }
  // The middle of a button in the bar's client coordinates, found by command and not by index. Ask
  // again after buttons were added, removed or hidden, as the layout has moved by then. An unknown
  // command fails the test.
  static POINT Centre(HWND tb, int command) {
    RECT r{};
    EXPECT_TRUE(SendMessageW(tb, TB_GETRECT, static_cast<WPARAM>(command), reinterpret_cast<LPARAM>(&r)));
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  std::optional<mfptest::ParentWindow> parent_window_;
  HWND parent_ = nullptr;
};

// Takes an index, where Centre takes a command. The -1 values remain if the bar refuses the
// request, so a failed call cannot pass for a real button's rectangle.
RECT ItemRect(HWND tb, int index) {
  RECT r{-1, -1, -1, -1};
  SendMessageW(tb, TB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
  return r;
}

// RECT is a plain C structure without a comparison of its own.
bool operator==(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST_F(ToolbarTest, ButtonsLieInARowAndKeepTheirStates) {
  HWND tb = Bar();
  EXPECT_EQ(7, SendMessageW(tb, TB_BUTTONCOUNT, 0, 0));
  // The bar lies along its parent's top at its buttons' height.
  RECT client;
  GetClientRect(parent_, &client);
  EXPECT_EQ(client.right, ui::ScreenRect(tb).right - ui::ScreenRect(tb).left);
  // The width is in the low word and the height in the high word.
  EXPECT_EQ(MAKELONG(23, 22), SendMessageW(tb, TB_GETBUTTONSIZE, 0, 0));
  // The second pair of parentheses keeps the macro from taking the commas inside RECT{...} as
  // separators of its arguments. Buttons start 2 below the bar's top, so the bottom is 2 + 22 =
  // 24.
  EXPECT_TRUE((ItemRect(tb, 0) == RECT{0, 2, 23, 24}));
  EXPECT_TRUE((ItemRect(tb, 1) == RECT{23, 2, 31, 24}));  // a separator is 8 wide
  EXPECT_TRUE((ItemRect(tb, 2) == RECT{31, 2, 54, 24}));

  EXPECT_EQ(2, SendMessageW(tb, TB_COMMANDTOINDEX, ID_FILE_SAVE, 0));
  EXPECT_EQ(-1, SendMessageW(tb, TB_COMMANDTOINDEX, 12345, 0));
  // Save covers 31 to 54 and the separator 23 to 31, so 40 and 26 fall inside them. Five more
  // buttons of 23 end at 146, so 290 is past them all. Only a real button gives an index of 0 or
  // more.
  POINT on_save{40, 10}, on_sep{26, 10}, beyond{290, 10};
  EXPECT_EQ(2, SendMessageW(tb, TB_HITTEST, 0, reinterpret_cast<LPARAM>(&on_save)));
  EXPECT_EQ(-2, SendMessageW(tb, TB_HITTEST, 0, reinterpret_cast<LPARAM>(&on_sep)));
  EXPECT_EQ(-1, SendMessageW(tb, TB_HITTEST, 0, reinterpret_cast<LPARAM>(&beyond)));

  EXPECT_TRUE(SendMessageW(tb, TB_ENABLEBUTTON, ID_FILE_SAVE, FALSE));
  EXPECT_EQ(0, SendMessageW(tb, TB_ISBUTTONENABLED, ID_FILE_SAVE, 0));
  EXPECT_EQ(1, SendMessageW(tb, TB_ISBUTTONENABLED, ID_FILE_OPEN, 0));
  EXPECT_TRUE(SendMessageW(tb, TB_CHECKBUTTON, ID_SORT_DATE, TRUE));  // the group lets go of the other
  EXPECT_EQ(0, SendMessageW(tb, TB_ISBUTTONCHECKED, ID_SORT_NAME, 0));
  EXPECT_EQ(TBSTATE_ENABLED | TBSTATE_CHECKED, SendMessageW(tb, TB_GETSTATE, ID_SORT_DATE, 0));
  // A hidden button takes no room: the ones after it move up.
  EXPECT_TRUE(SendMessageW(tb, TB_HIDEBUTTON, ID_FILE_SAVE, TRUE));
  EXPECT_EQ(1, SendMessageW(tb, TB_ISBUTTONHIDDEN, ID_FILE_SAVE, 0));
  // Index 3 used to start at 54 and now takes the place Save had. Hiding changes places but not
  // indexes: the hidden button is still number 2.
  EXPECT_TRUE((ItemRect(tb, 3) == RECT{31, 2, 54, 24}));
  // A hidden button has no rectangle to give; `client` only serves as a place to write to.
  EXPECT_FALSE(SendMessageW(tb, TB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&client)));

  // Unknown commands and indexes fail cleanly.
  EXPECT_FALSE(SendMessageW(tb, TB_ENABLEBUTTON, 12345, TRUE));
  // -1 tells an unknown command apart from a button that is merely unchecked, which gives 0.
  EXPECT_EQ(-1, SendMessageW(tb, TB_ISBUTTONCHECKED, 12345, 0));
  EXPECT_FALSE(SendMessageW(tb, TB_DELETEBUTTON, 99, 0));
  TBBUTTON b{};
  // The hidden button still counts, so the valid indexes are 0 to 6 and 7 is one too many.
  EXPECT_FALSE(SendMessageW(tb, TB_GETBUTTON, 7, reinterpret_cast<LPARAM>(&b)));
  ASSERT_TRUE(SendMessageW(tb, TB_GETBUTTON, 6, reinterpret_cast<LPARAM>(&b)));
  EXPECT_EQ(ID_EDIT_COPY, b.idCommand);
  EXPECT_EQ(BTNS_DROPDOWN, b.fsStyle);
  EXPECT_TRUE(SendMessageW(tb, TB_DELETEBUTTON, 0, 0));
  EXPECT_EQ(-1, SendMessageW(tb, TB_COMMANDTOINDEX, ID_FILE_OPEN, 0));
}

// One click and what must follow from it. `log` is the complete list of notifications, so an empty
// one means that the parent hears nothing. `checked_after` names only the buttons whose check
// matters to the case.
struct ClickCase {
  const char* name;
  int command;
  bool disable_first;
  std::vector<std::string> log;
  std::vector<std::pair<int, bool>> checked_after;
};

class ToolbarClick : public ToolbarTest, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(ToolbarClick, GivesTheParentItsNotifications) {
  const ClickCase& c = GetParam();
  HWND tb = Bar();
  if (c.disable_first) SendMessageW(tb, TB_ENABLEBUTTON, static_cast<WPARAM>(c.command), FALSE);
  // A press and a release at the same point, so the button sees a whole click.
  ui::ClickAt(tb, Centre(tb, c.command));
  EXPECT_EQ(c.log, g_log);
  for (auto [command, checked] : c.checked_after)
    EXPECT_EQ(checked ? 1 : 0, SendMessageW(tb, TB_ISBUTTONCHECKED, static_cast<WPARAM>(command), 0)) << command;
  // Whatever the button's kind, it must not stay down after the click.
  EXPECT_EQ(0, SendMessageW(tb, TB_ISBUTTONPRESSED, static_cast<WPARAM>(c.command), 0));
}

// The numbers in the expected texts are the values of the command ids, so they have to change
// along with those. A click on the group's checked button still notifies the parent but cannot
// clear the check. The drop-down button sends its own notification in place of a click and a
// command. Each name becomes part of a test's name, so it must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToolbarClick,
    ::testing::Values(
        ClickCase{"Plain", ID_FILE_OPEN, false, {"click 40001", "command 40001"}, {}},
        ClickCase{"Disabled", ID_FILE_SAVE, true, {}, {}},
        ClickCase{"CheckTurnsOn", ID_VIEW_LIST, false, {"click 40010", "command 40010"}, {{ID_VIEW_LIST, true}}},
        ClickCase{"GroupMovesTheCheck",
                  ID_SORT_DATE,
                  false,
                  {"click 40021", "command 40021"},
                  {{ID_SORT_DATE, true}, {ID_SORT_NAME, false}}},
        ClickCase{"GroupKeepsItsCheck", ID_SORT_NAME, false, {"click 40020", "command 40020"}, {{ID_SORT_NAME, true}}},
        ClickCase{"DropDownOnThePress", ID_EDIT_COPY, false, {"dropdown 40030"}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ToolbarTest, APressLetGoOffTheButtonDoesNothing) {
  HWND tb = Bar();
  const POINT p = Centre(tb, ID_VIEW_LIST);
  // Sent as single messages, because the state between press and release is what is tested here.
  SendMessageW(tb, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
  EXPECT_EQ(1, SendMessageW(tb, TB_ISBUTTONPRESSED, ID_VIEW_LIST, 0));
  // 250 lies past the last button, which ends at 146. The button comes up as soon as the pointer
  // leaves it, before the release.
  SendMessageW(tb, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(250, 10));
  EXPECT_EQ(0, SendMessageW(tb, TB_ISBUTTONPRESSED, ID_VIEW_LIST, 0));
  SendMessageW(tb, WM_LBUTTONUP, 0, MAKELPARAM(250, 10));
  EXPECT_TRUE(g_log.empty());
  EXPECT_EQ(0, SendMessageW(tb, TB_ISBUTTONCHECKED, ID_VIEW_LIST, 0));
  // The release must give the mouse back even though it hit no button.
  EXPECT_EQ(nullptr, GetCapture());
}

TEST_F(ToolbarTest, AHeldButtonStaysHeldWhenButtonsBeforeItComeAndGo) {
  HWND tb = Bar();
  POINT p = Centre(tb, ID_VIEW_LIST);
  SendMessageW(tb, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
  // The pressed button was number 3. This deletion makes it number 2 and the two insertions below
  // make it number 4, so the bar has to move its record of the held button along.
  ASSERT_TRUE(SendMessageW(tb, TB_DELETEBUTTON, 0, 0));
  TBBUTTON extra{};
  extra.idCommand = 40099;
  extra.fsState = TBSTATE_ENABLED;
  ASSERT_TRUE(SendMessageW(tb, TB_INSERTBUTTONW, 0, reinterpret_cast<LPARAM>(&extra)));
  ASSERT_TRUE(SendMessageW(tb, TB_INSERTBUTTONW, 0, reinterpret_cast<LPARAM>(&extra)));
  // The button now covers 77 to 100, where it used to cover 54 to 77. Its old middle, 65, would
  // now be on Save, so the release needs a new point.
  p = Centre(tb, ID_VIEW_LIST);
  SendMessageW(tb, WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
  EXPECT_EQ((std::vector<std::string>{"click 40010", "command 40010"}), g_log);
  EXPECT_EQ(1, SendMessageW(tb, TB_ISBUTTONCHECKED, ID_VIEW_LIST, 0));
}

// The tip of whatever the pointer rests on, once the clock has moved `ms` on.
std::u16string TipAfter(HWND tips, std::int64_t ms) {
  // The fixed clock does not run by itself. Moving it makes the timers due and pumping then
  // delivers them, so the order counts.
  plat::AdvanceFixedClock(ms);
  ui::Pump();
  // A hidden tip reads as an empty text, which lets one comparison check both that the tip shows
  // and what it says.
  return IsWindowVisible(tips) ? ui::ReadText(tips) : u"";
}

TEST_F(ToolbarTest, TipsShowAfterTheDelayWithTheParentsTextInEitherForm) {
  HWND tb = Bar(TBSTYLE_FLAT | TBSTYLE_TOOLTIPS);
  // The bar made this control itself because of TBSTYLE_TOOLTIPS, with one tool for each button.
  HWND tips = reinterpret_cast<HWND>(SendMessageW(tb, TB_GETTOOLTIPS, 0, 0));
  ASSERT_NE(nullptr, tips);
  EXPECT_EQ(6, SendMessageW(tips, TTM_GETTOOLCOUNT, 0, 0));  // the buttons, not the separator

  const POINT open = Centre(tb, ID_FILE_OPEN);
  SendMessageW(tb, WM_MOUSEMOVE, 0, MAKELPARAM(open.x, open.y));
  // The first tip is due after 500 ms: 499 must show nothing, and the one more below must bring it
  // up.
  EXPECT_EQ(u"", TipAfter(tips, 499));
  EXPECT_EQ(u"Open a file", TipAfter(tips, 1));
  EXPECT_EQ((std::vector<std::string>{"show"}), g_log);
  RECT bar = ui::ScreenRect(tb), tip = ui::ScreenRect(tips);
  // open.y is in the bar's client coordinates; adding the bar's top makes it a screen position
  // like tip.top.
  EXPECT_GT(tip.top, bar.top + open.y);  // below the pointer

  // On to the next tool: the old tip goes, the new one comes after the reshow delay; this
  // parent answers only the narrow request for Save.
  const POINT save = Centre(tb, ID_FILE_SAVE);
  SendMessageW(tb, WM_MOUSEMOVE, 0, MAKELPARAM(save.x, save.y));
  EXPECT_FALSE(IsWindowVisible(tips));
  EXPECT_EQ(u"Save it", TipAfter(tips, 100));
  // A text by resource id.
  const POINT list = Centre(tb, ID_VIEW_LIST);
  SendMessageW(tb, WM_MOUSEMOVE, 0, MAKELPARAM(list.x, list.y));
  // The tip's text comes from the string resource that ParentProc named by its id.
  EXPECT_EQ(u"Save the file", TipAfter(tips, 100));
  // A press hides it; it goes by itself after the pop-down time as well.
  SendMessageW(tb, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(list.x, list.y));
  EXPECT_FALSE(IsWindowVisible(tips));
  SendMessageW(tb, WM_LBUTTONUP, 0, MAKELPARAM(list.x, list.y));
  SendMessageW(tb, WM_MOUSEMOVE, 0, MAKELPARAM(open.x, open.y));
  // After a press the full 500 ms apply again, not the 100 ms of moving from one tip straight to
  // the next.
  EXPECT_EQ(u"Open a file", TipAfter(tips, 500));
  EXPECT_EQ(u"", TipAfter(tips, 5000));
  // A tool that gets no text shows no tip.
  const POINT date = Centre(tb, ID_SORT_DATE);
  SendMessageW(tb, WM_MOUSEMOVE, 0, MAKELPARAM(date.x, date.y));
  // The wait is the full delay, so the tip is missing for want of a text and not because it is
  // early.
  EXPECT_EQ(u"", TipAfter(tips, 500));
}

TEST_F(ToolbarTest, AShortToolInfoWithoutParamIsNeitherReadNorWrittenPastItsSize) {
  HWND tips = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP, 0, 0, 0, 0, parent_, nullptr, nullptr, nullptr);
  ASSERT_NE(nullptr, tips);
  // The older TOOLINFO ends before lParam; what lies there is the caller's other memory.
  TTTOOLINFOW shorter{};
  // cbSize is how the control learns which form it was given; this value ends the structure just
  // before lParam.
  shorter.cbSize = offsetof(TTTOOLINFOW, lParam);
  shorter.hwnd = parent_;
  shorter.uId = 3;
  shorter.rect = {0, 0, 10, 10};
  shorter.lpszText = const_cast<LPWSTR>(u"Three");
  // A mark outside the size stated above. If the control reads it, it shows up in the tool read
  // back below.
  shorter.lParam = 0x5A5A;
  ASSERT_TRUE(SendMessageW(tips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&shorter)));
  TTTOOLINFOW whole{};
  whole.cbSize = sizeof whole;
  whole.hwnd = parent_;
  whole.uId = 3;
  // Set to something other than 0, so that the 0 expected below must have been written by the
  // control. The window and uId are what find the tool.
  whole.lParam = 77;
  ASSERT_TRUE(SendMessageW(tips, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&whole)));
  EXPECT_EQ(0, whole.lParam) << "the short form's lParam was not its own";
  whole.lParam = 0x1234;
  // Gives the stored tool a value that differs from the mark. If the control then wrote lParam
  // into the short form, 0x5A5A would be replaced and the last check would see it.
  SendMessageW(tips, TTM_SETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&whole));
  shorter.lParam = 0x5A5A;
  shorter.lpszText = nullptr;  // no text asked for
  ASSERT_TRUE(SendMessageW(tips, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&shorter)));
  EXPECT_EQ(0x5A5A, shorter.lParam) << "written past the caller's size";
  DestroyWindow(tips);
}

TEST_F(ToolbarTest, ToolTipToolsByRectangleOrWindowWithTheirTexts) {
  HWND tips = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP, 0, 0, 0, 0, parent_, nullptr, nullptr, nullptr);
  ASSERT_NE(nullptr, tips);
  TTTOOLINFOW ti{};
  ti.cbSize = sizeof ti;
  ti.hwnd = parent_;
  ti.uId = 7;
  ti.rect = {0, 0, 50, 20};
  ti.lpszText = const_cast<LPWSTR>(u"Seven");
  ASSERT_TRUE(SendMessageW(tips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti)));
  TTTOOLINFOW whole{};
  whole.cbSize = sizeof whole;
  // With this flag uId is a window's handle and the tool is that whole window, so no rectangle is
  // set.
  whole.uFlags = TTF_IDISHWND;
  whole.hwnd = parent_;
  whole.uId = reinterpret_cast<UINT_PTR>(parent_);
  whole.hinst = GetModuleHandleW(nullptr);
  whole.lpszText = MAKEINTRESOURCEW(IDS_TIP_SAVE);
  ASSERT_TRUE(SendMessageW(tips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&whole)));
  EXPECT_EQ(2, SendMessageW(tips, TTM_GETTOOLCOUNT, 0, 0));

  WCHAR buf[80] = {};
  TTTOOLINFOW q = ti;
  q.lpszText = buf;
  // The reply counts the characters copied, without the terminator.
  EXPECT_EQ(5, SendMessageW(tips, TTM_GETTEXTW, 80, reinterpret_cast<LPARAM>(&q)));
  EXPECT_EQ(std::u16string(u"Seven"), buf);
  // Room for 4 characters holds 3 and the terminator.
  EXPECT_EQ(3, SendMessageW(tips, TTM_GETTEXTW, 4, reinterpret_cast<LPARAM>(&q)));  // cut to the buffer
  EXPECT_EQ(std::u16string(u"Sev"), buf);
  q = whole;
  q.lpszText = buf;
  // The stored text was a resource id; what comes back is the string loaded from it.
  SendMessageW(tips, TTM_GETTEXTW, 80, reinterpret_cast<LPARAM>(&q));
  EXPECT_EQ(std::u16string(u"Save the file"), buf);

  ti.lpszText = const_cast<LPWSTR>(u"Seventh");
  // Replaces the text of the tool with the same window and uId; no tool is added.
  SendMessageW(tips, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&ti));
  q = ti;
  q.lpszText = buf;
  SendMessageW(tips, TTM_GETTEXTW, 80, reinterpret_cast<LPARAM>(&q));
  EXPECT_EQ(std::u16string(u"Seventh"), buf);

  // Hit tests: the rectangle tool inside it; the whole-window tool elsewhere in the window.
  TTHITTESTINFOW hi{};
  hi.hwnd = parent_;
  // This point lies in both tools, in the 50 by 20 rectangle and in the whole window. The
  // rectangle's tool is the one expected.
  hi.pt = {10, 10};
  hi.ti.cbSize = sizeof hi.ti;
  ASSERT_TRUE(SendMessageW(tips, TTM_HITTESTW, 0, reinterpret_cast<LPARAM>(&hi)));
  EXPECT_EQ(7u, hi.ti.uId);

  // A tool that is not there: nothing found, nothing changed.
  TTTOOLINFOW none = ti;
  none.uId = 99;
  none.lpszText = buf;
  EXPECT_FALSE(SendMessageW(tips, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&none)));
  EXPECT_EQ(0, SendMessageW(tips, TTM_GETTEXTW, 80, reinterpret_cast<LPARAM>(&none)));
  // Gives no reply to check, so the count below shows that nothing was removed.
  SendMessageW(tips, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&none));
  EXPECT_EQ(2, SendMessageW(tips, TTM_GETTOOLCOUNT, 0, 0));
  SendMessageW(tips, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
  EXPECT_EQ(1, SendMessageW(tips, TTM_GETTOOLCOUNT, 0, 0));
  // The same point again: with the rectangle's tool gone, the one for the whole window is found.
  EXPECT_TRUE(SendMessageW(tips, TTM_HITTESTW, 0, reinterpret_cast<LPARAM>(&hi)));
  EXPECT_EQ(reinterpret_cast<UINT_PTR>(parent_), hi.ti.uId);

  // Relayed moves on an inactive control show nothing.
  SendMessageW(tips, TTM_ACTIVATE, FALSE, 0);
  // The point is still over the remaining tool, so an active control would have a tip to show.
  MSG m{parent_, WM_MOUSEMOVE, 0, MAKELPARAM(10, 10), 0, {10, 10}};
  SendMessageW(tips, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&m));
  // Twice the 500 ms of the first delay, so a tip cannot just be late.
  plat::AdvanceFixedClock(1000);
  ui::Pump();
  EXPECT_FALSE(IsWindowVisible(tips));
  DestroyWindow(tips);
}

TEST_F(ToolbarTest, ButtonTextsFromTheBarsListOrTheirOwnGrowTheButtonsAndShowUnderThePictures) {
  HWND tb = Bar();
  // Measured before any text is added, to compare with the grown buttons later.
  const RECT plain = ItemRect(tb, 0);
  EXPECT_EQ(plain.bottom - plain.top, 22);
  // Texts added by list, then from a string resource; bad requests add nothing.
  EXPECT_EQ(SendMessageW(tb, TB_ADDSTRINGW, 0, reinterpret_cast<LPARAM>(u"Open\0Save\0")), 0);
  // The reply is the index of the first text added. The list above took 0 and 1, so this one is 2.
  EXPECT_EQ(SendMessageW(tb, TB_ADDSTRINGW, reinterpret_cast<WPARAM>(GetModuleHandleW(nullptr)), IDS_TIP_SAVE), 2);
  EXPECT_EQ(SendMessageW(tb, TB_ADDSTRINGW, reinterpret_cast<WPARAM>(GetModuleHandleW(nullptr)), 9999), -1);
  // A list that starts with its own end holds no texts, so it is refused like the null pointer
  // below.
  EXPECT_EQ(SendMessageW(tb, TB_ADDSTRINGW, 0, reinterpret_cast<LPARAM>(u"\0")), -1);
  EXPECT_EQ(SendMessageW(tb, TB_ADDSTRINGW, 0, 0), -1);
  // A button naming text 2 by index; one with a text of its own.
  TBBUTTON extra{0, ID_HELP_ABOUT, TBSTATE_ENABLED, BTNS_BUTTON, {}, 0, 2};
  // Index 7 is just past the seven buttons, so this one goes to the end. Its last field, 2, picks
  // the text loaded from the resource.
  ASSERT_TRUE(SendMessageW(tb, TB_INSERTBUTTONW, 7, reinterpret_cast<LPARAM>(&extra)));
  TBBUTTONINFOW set{};
  set.cbSize = sizeof set;
  // Only the fields named in the mask are read, so the button's picture, state and style stay as
  // they are. The button is found by its command.
  set.dwMask = TBIF_TEXT;
  set.pszText = const_cast<LPWSTR>(u"Store");
  EXPECT_TRUE(SendMessageW(tb, TB_SETBUTTONINFOW, ID_FILE_SAVE, reinterpret_cast<LPARAM>(&set)));
  // Reads a button's text through a buffer said to hold `cch` characters, the terminator included.
  // The buffer starts as "?", so a call that writes nothing is seen in the comparison. The reply
  // is the button's index, and a negative one means that no such button was found.
  auto text = [&](int command, int cch) {
    char16_t buf[64] = u"?";
    TBBUTTONINFOW get{};
    get.cbSize = sizeof get;
    get.dwMask = TBIF_TEXT;
    get.pszText = buf;
    get.cchText = cch;
    EXPECT_GE(SendMessageW(tb, TB_GETBUTTONINFOW, static_cast<WPARAM>(command), reinterpret_cast<LPARAM>(&get)), 0);
    return plat::ToUtf8(buf);
  };
  EXPECT_EQ(text(ID_FILE_OPEN, 64), "Open");  // iString 0: the first text of the list
  EXPECT_EQ(text(ID_FILE_SAVE, 64), "Store");
  EXPECT_EQ(text(ID_FILE_SAVE, 3), "St");  // cut to the buffer, terminated
  EXPECT_EQ(text(ID_HELP_ABOUT, 64), "Save the file");
  TBBUTTON got{};
  ASSERT_TRUE(SendMessageW(tb, TB_GETBUTTON, 2, reinterpret_cast<LPARAM>(&got)));
  // For a button with its own text iString holds a pointer to it; for the others it is an index
  // into the bar's list.
  EXPECT_EQ(plat::ToUtf8(reinterpret_cast<const char16_t*>(got.iString)), "Store");
  // Every button is as wide as the widest text and a row of text taller.
  const RECT grown = ItemRect(tb, 0);
  EXPECT_GT(grown.bottom - grown.top, 22);
  EXPECT_GT(grown.right - grown.left, plain.right - plain.left);
  EXPECT_EQ(ItemRect(tb, 7).right - ItemRect(tb, 7).left, grown.right - grown.left);
  RECT bar;
  GetWindowRect(tb, &bar);
  EXPECT_GE(bar.bottom - bar.top, grown.bottom);  // the bar grew with them
  // The text is drawn in the button's last row, below the picture.
  const auto pic = ui::Picture(tb);
  ASSERT_GT(pic.width, 0);
  int dark = 0;
  // Looks at the 13 rows above the button's bottom line and counts the points in exactly the text
  // colour. Asking only for more than 5 keeps the check independent of the letters' shapes.
  for (int y = grown.bottom - 14; y < grown.bottom - 1; ++y)
    for (int x = grown.left; x < grown.right; ++x) dark += pic.at(x, y) == GetSysColor(COLOR_BTNTEXT);
  EXPECT_GT(dark, 5);
  EXPECT_TRUE(ui::SavePicture(parent_, mfptest::PlatformPicture("toolbar_texts.png")));
}

TEST_F(ToolbarTest, Picture) {
  HWND tb = Bar();
  // One disabled and one checked button, beside the group's check from the start, put the
  // different states into one picture.
  SendMessageW(tb, TB_ENABLEBUTTON, ID_FILE_SAVE, FALSE);
  SendMessageW(tb, TB_CHECKBUTTON, ID_VIEW_LIST, TRUE);
  const auto pic = ui::Picture(parent_);
  // Shows only that something was drawn; the look itself is left to whoever opens the file.
  EXPECT_GT(pic.width, 0);
  EXPECT_TRUE(ui::SavePicture(parent_, mfptest::PlatformPicture("toolbar.png")));
}

}  // namespace
