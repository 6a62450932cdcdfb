// CToolBar from a TOOLBAR resource in a dialog (button styles by index, clicks reaching the
// dialog's command handlers, tool tip texts from a TTN_NEEDTEXT handler bound for any id),
// CToolTipCtrl on a dialog's control, and the splash window.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "afx/afxcmn.h"
#include "afx/afxext.h"
#include "controls/pictures.h"
#include "libs/menutest.h"
#include "mfptest/root.h"
#include "plat/testing/automation.h"
#include "plat/testing/clock.h"
#include "plat/unicode.h"

namespace ui = plat::automation;

// Drives a toolbar, tool tips and a splash window with made-up mouse input and a clock that the
// tests move by hand. Dialog classes record what they are asked or told in counters and vectors,
// and scripts running inside DoModal compare those records after each step. Where a tip should
// appear the order is fixed: move the pointer, advance the clock by 500, pump messages, then look
// at the tip window. The splash test needs no dialog and uses the same clock to reach the exact
// moment of closing.
CWinApp theApp(u"AfxToolbarTest");

namespace {

class CBarDlg : public CDialog {
 public:
  CBarDlg() : CDialog(IDD_PLAIN_DLG) {}
  CToolBar bar;
  bool created = false;
  // Counts of the commands that reached the dialog; a click on a disabled button must leave them
  // alone.
  int opened = 0, saved = 0;
  std::vector<UINT> asked;      // the commands whose tips were asked for
  std::vector<WPARAM> prompts;  // the fly-by texts the bar asked for

  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    // Both extra CBRS styles matter to the tests: one gives the bar its tips, the other makes it
    // send the texts that OnSetMessageString records. LoadToolBar runs only if the window was
    // made.
    created = bar.CreateEx(this, TBSTYLE_FLAT | TBSTYLE_TRANSPARENT,
                           WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_TOOLTIPS | CBRS_FLYBY) &&
              bar.LoadToolBar(IDR_TOOLBAR);
    // At 200 wide the bar reaches well past its two 23-pixel buttons, which leaves bare ground at
    // x 150 for the fly-by test.
    if (created) bar.SetWindowPos(nullptr, 7, 12, 200, 27, SWP_NOZORDER);
    return TRUE;
  }
  void OnOpen() { ++opened; }
  void OnSave() { ++saved; }
  LRESULT OnSetMessageString(WPARAM w, LPARAM) {
    prompts.push_back(w);
    return 0;
  }
  BOOL OnToolTipText(UINT, NMHDR* n, LRESULT* result) {
    auto* tt = reinterpret_cast<TOOLTIPTEXTW*>(n);
    // Recorded before the id is checked, so a request that gets no text, as for Save, still shows
    // up in the list.
    asked.push_back(static_cast<UINT>(n->idFrom));
    // FALSE reports the notification as not handled, and the tip for that button stays hidden.
    if (n->idFrom != ID_FILE_OPEN) return FALSE;
    // sizeof counts the terminating null too: five char16_t units, 10 bytes, which fit the
    // 80-character szText buffer.
    std::memcpy(tt->szText, u"Open", sizeof(u"Open"));
    *result = 0;
    return TRUE;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CBarDlg, CDialog)
ON_COMMAND(ID_FILE_OPEN, &CBarDlg::OnOpen)
ON_COMMAND(ID_FILE_SAVE, &CBarDlg::OnSave)
ON_NOTIFY_EX(TTN_NEEDTEXT, 0, &CBarDlg::OnToolTipText)
ON_MESSAGE(WM_SETMESSAGESTRING, &CBarDlg::OnSetMessageString)
END_MESSAGE_MAP()

// A dialog with tips for its children, whose texts it gives by control id.
class CTipsDlg : public CDialog {
 public:
  CTipsDlg() : CDialog(IDD_TIPS_DLG) {}
  bool enabled = false;
  std::vector<int> asked;  // the controls whose tips were asked for

  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    enabled = EnableToolTips(TRUE);
    return TRUE;
  }
  BOOL OnToolTipText(UINT, NMHDR* n, LRESULT* result) {
    auto* tt = reinterpret_cast<TOOLTIPTEXTW*>(n);
    UINT_PTR id = n->idFrom;
    // With TTF_IDISHWND set, idFrom holds the child's window handle and not its control id. It has
    // to be translated before it is recorded or compared with IDC_TIP_BUTTON.
    if (tt->uFlags & TTF_IDISHWND) id = static_cast<UINT_PTR>(::GetDlgCtrlID(reinterpret_cast<HWND>(id)));
    asked.push_back(static_cast<int>(id));
    if (id != IDC_TIP_BUTTON) return FALSE;
    std::memcpy(tt->szText, u"Save it", sizeof(u"Save it"));
    *result = 0;
    return TRUE;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTipsDlg, CDialog)
ON_NOTIFY_EX(TTN_NEEDTEXT, 0, &CTipsDlg::OnToolTipText)
END_MESSAGE_MAP()

class AfxToolbarTest : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    TestRoot::SetUp();
    // The clock stands still from here on, so a tip's delay passes when a test advances the time
    // and does not depend on how fast the machine is.
    plat::SetFixedClock(SYSTEMTIME{2024, 3, 0, 1, 9, 0, 0, 0});
  }
  void TearDown() override {
    plat::ClearFixedClock();
    TestRoot::TearDown();
  }
};

// The middle of a button in the bar's own client coordinates, so the point must be used with the
// bar's handle. A rectangle from 0 to 23 by 0 to 22 gives 11, 11.
POINT Centre(CToolBar& bar, int index) {
  RECT r;
  bar.GetItemRect(index, &r);
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

TEST_F(AfxToolbarTest, ButtonsFromTheResourceStylesByIndexClicksAndTips) {
  ui::Session session([](const std::string& why) { ADD_FAILURE() << why; });
  CBarDlg dlg;
  session.ExpectDialog(IDD_PLAIN_DLG, [&](ui::DialogDriver& d) {
    ASSERT_TRUE(dlg.created);
    CToolBar& bar = dlg.bar;
    // Open, a separator, Save; 16 by 15 pictures on 23 by 22 buttons.
    ASSERT_EQ(bar.GetCount(), 3);
    EXPECT_EQ(bar.GetItemID(0), static_cast<UINT>(ID_FILE_OPEN));
    EXPECT_EQ(bar.GetItemID(1), static_cast<UINT>(ID_SEPARATOR));
    EXPECT_EQ(bar.CommandToIndex(ID_FILE_SAVE), 2);
    EXPECT_EQ(bar.GetToolBarCtrl().GetButtonSize(), CSize(23, 22));
    UINT id = 0, style = 0;
    int image = -1;
    bar.GetButtonInfo(2, id, style, image);
    EXPECT_EQ(id, static_cast<UINT>(ID_FILE_SAVE));
    EXPECT_EQ(style, static_cast<UINT>(TBBS_BUTTON));
    // The separator takes up index 1 but no picture, so the button at index 2 shows picture 1.
    EXPECT_EQ(image, 1);
    EXPECT_EQ(bar.GetButtonStyle(1), static_cast<UINT>(TBBS_SEPARATOR));

    // Disabled through its style and back: a click on it reaches nobody while disabled.
    bar.SetButtonStyle(2, TBBS_DISABLED);
    EXPECT_EQ(bar.GetButtonStyle(2), static_cast<UINT>(TBBS_DISABLED));
    EXPECT_FALSE(bar.GetToolBarCtrl().IsButtonEnabled(ID_FILE_SAVE));
    // The same click is repeated after the style is cleared, which shows that the disabled state,
    // and not a wrong point, kept this one from the handler.
    ui::ClickAt(bar.m_hWnd, Centre(bar, 2));
    EXPECT_EQ(dlg.saved, 0);
    ui::SavePicture(d.hwnd(), mfptest::PlatformPicture("toolbar_dialog.png"));
    bar.SetButtonStyle(2, 0);
    EXPECT_TRUE(bar.GetToolBarCtrl().IsButtonEnabled(ID_FILE_SAVE));
    ui::ClickAt(bar.m_hWnd, Centre(bar, 2));
    ui::ClickAt(bar.m_hWnd, Centre(bar, 0));
    EXPECT_EQ(dlg.saved, 1);
    EXPECT_EQ(dlg.opened, 1);

    // The tips: the handler bound for id 0 is asked with the button's command.
    HWND tips = bar.GetToolBarCtrl().GetToolTips();
    ASSERT_NE(tips, nullptr);
    const POINT open = Centre(bar, 0);
    ::SendMessageW(bar.m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(open.x, open.y));
    // Lets the tip's delay run out; the Pump that follows delivers what has become due.
    plat::AdvanceFixedClock(500);
    ui::Pump();
    EXPECT_TRUE(::IsWindowVisible(tips));
    EXPECT_EQ(plat::ToUtf8(ui::ReadText(tips)), "Open");
    const POINT save = Centre(bar, 2);
    ::SendMessageW(bar.m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(save.x, save.y));
    plat::AdvanceFixedClock(500);
    ui::Pump();
    EXPECT_FALSE(::IsWindowVisible(tips));  // the handler gave no text for Save
    // A lower bound, as the tip control may ask more than once for a button. That is why the
    // checks below look at the first and last entries instead of the whole list.
    ASSERT_GE(dlg.asked.size(), 2u);
    EXPECT_EQ(dlg.asked.front(), static_cast<UINT>(ID_FILE_OPEN));
    EXPECT_EQ(dlg.asked.back(), static_cast<UINT>(ID_FILE_SAVE));
    d.Ok();
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
}

TEST_F(AfxToolbarTest, FlyByTextsFollowTheButtonUnderThePointer) {
  ui::Session session([](const std::string& why) { ADD_FAILURE() << why; });
  CBarDlg dlg;
  session.ExpectDialog(IDD_PLAIN_DLG, [&](ui::DialogDriver& d) {
    ASSERT_TRUE(dlg.created);
    CToolBar& bar = dlg.bar;
    RECT sep;
    bar.GetItemRect(1, &sep);
    // The point between the buttons takes its x from the separator and its y from the button row,
    // so that it lies on the bar at the same height as the others.
    const POINT open = Centre(bar, 0), save = Centre(bar, 2), between{(sep.left + sep.right) / 2, open.y};
    // Five moves but four expected prompts: the second point is one pixel to the right inside
    // Open, so the button under the pointer has not changed.
    for (POINT p : {open, POINT{open.x + 1, open.y}, between, save, POINT{150, open.y}}) ui::HoverAt(bar.m_hWnd, p);
    // Once per change: Open, the idle text over the separator, Save, the idle text past the
    // buttons.
    EXPECT_EQ(dlg.prompts, (std::vector<WPARAM>{ID_FILE_OPEN, AFX_IDS_IDLEMESSAGE, ID_FILE_SAVE, AFX_IDS_IDLEMESSAGE}));
    // Without the style the owner hears nothing.
    bar.SetBarStyle(bar.GetBarStyle() & ~CBRS_FLYBY);
    // The pointer was last past the buttons, so this move onto Open is a change that would have
    // added a fifth prompt with the style still set.
    ui::HoverAt(bar.m_hWnd, open);
    EXPECT_EQ(dlg.prompts.size(), 4u);
    d.Ok();
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
}

TEST_F(AfxToolbarTest, ADialogsTipsAreAskedOfItWithTheHandleOfTheChildUnderThePointer) {
  ui::Session session([](const std::string& why) { ADD_FAILURE() << why; });
  CTipsDlg dlg;
  session.ExpectDialog(IDD_TIPS_DLG, [&](ui::DialogDriver& d) {
    ASSERT_TRUE(dlg.enabled);
    HWND button = ::GetDlgItem(d.hwnd(), IDC_TIP_BUTTON), check = ::GetDlgItem(d.hwnd(), IDC_TIP_CHECK);
    // Rests the pointer on a window long enough for a tip: move, let 500 pass, then pump. The
    // point is relative to the window given.
    auto rest = [](HWND w, POINT p) {
      ui::HoverAt(w, p);
      plat::AdvanceFixedClock(500);
      ui::Pump();
    };
    rest(button, POINT{5, 5});
    // The dialog does not hand out its tip window, so it is looked up by class and by the text
    // that the handler supplied.
    HWND tip = ui::FindTopWindow(TOOLTIPS_CLASSW, u"Save it");
    ASSERT_NE(tip, nullptr);
    EXPECT_TRUE(::IsWindowVisible(tip));
    // Being owned by the dialog is what makes the tip window go when the dialog is destroyed, as
    // the last check of this test confirms.
    EXPECT_EQ(::GetWindow(tip, GW_OWNER), d.hwnd());
    EXPECT_EQ(dlg.asked, std::vector<int>{IDC_TIP_BUTTON});
    // A static without an id is no tool: the tip goes and nobody is asked.
    HWND label = nullptr;
    // GetDlgItem cannot pick out a control that has no id of its own, so the children are walked
    // and matched by text.
    for (HWND c = ::GetWindow(d.hwnd(), GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT))
      if (plat::ToUtf8(ui::ReadText(c)) == "Label") label = c;
    ASSERT_NE(label, nullptr);
    rest(label, POINT{2, 2});
    EXPECT_FALSE(::IsWindowVisible(tip));
    EXPECT_EQ(dlg.asked.size(), 1u);
    // The check box is asked for and gives no text: no tip.
    rest(check, POINT{3, 3});
    EXPECT_EQ(dlg.asked.back(), IDC_TIP_CHECK);
    EXPECT_FALSE(::IsWindowVisible(tip));
    // The dialog's own ground is no tool either.
    rest(d.hwnd(), POINT{150, 40});
    EXPECT_EQ(dlg.asked.size(), 2u);
    // Turned off, nothing is asked.
    dlg.EnableToolTips(FALSE);
    rest(button, POINT{5, 5});
    EXPECT_FALSE(::IsWindowVisible(tip));
    EXPECT_EQ(dlg.asked.size(), 2u);
    dlg.EnableToolTips(TRUE);
    // One pixel away from the earlier resting point, so the pointer really moves before the tip is
    // expected again.
    rest(button, POINT{6, 6});
    EXPECT_TRUE(::IsWindowVisible(tip));
    d.Ok();
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(ui::FindTopWindow(TOOLTIPS_CLASSW, u"Save it"), nullptr);  // gone with the dialog
}

TEST_F(AfxToolbarTest, AToolTipSeesItsToolsMouseMessagesWithoutRelaysUntilTheLastToolGoes) {
  ui::Session session([](const std::string& why) { ADD_FAILURE() << why; });
  session.ExpectDialog(IDD_PLAIN_DLG, [](ui::DialogDriver& d) {
    CWnd* dlg = CWnd::FromHandle(d.hwnd());
    // The window procedure before any tool exists. Comparing against it later shows whether the
    // tip control is still hooked into the dialog.
    const LONG_PTR own = ::GetWindowLongPtrW(d.hwnd(), GWLP_WNDPROC);
    CToolTipCtrl tips;
    ASSERT_TRUE(tips.Create(dlg));
    // Two separate areas on one window, told apart by the tool ids 1 and 2. The point 45, 5 used
    // below lies in the second area only.
    RECT left{0, 0, 20, 20}, right{40, 0, 60, 20};
    ASSERT_TRUE(tips.AddTool(dlg, u"Left", &left, 1));
    ASSERT_TRUE(tips.AddTool(dlg, u"Right", &right, 2));
    // The window's own messages reach the control.
    ::SendMessageW(d.hwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(45, 5));
    plat::AdvanceFixedClock(500);
    ui::Pump();
    EXPECT_TRUE(::IsWindowVisible(tips.m_hWnd));
    EXPECT_EQ(plat::ToUtf8(ui::ReadText(tips.m_hWnd)), "Right");
    ::SendMessageW(d.hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(45, 5));
    EXPECT_FALSE(::IsWindowVisible(tips.m_hWnd));  // a click takes the tip away
    ::SendMessageW(d.hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(45, 5));
    tips.DelTool(dlg, 2);
    EXPECT_NE(::GetWindowLongPtrW(d.hwnd(), GWLP_WNDPROC), own);  // "Left" still watches
    tips.DelTool(dlg, 1);
    EXPECT_EQ(::GetWindowLongPtrW(d.hwnd(), GWLP_WNDPROC), own);
    // A control destroyed with its tools gives the window back as well.
    ASSERT_TRUE(tips.AddTool(dlg, u"Left", &left, 1));
    // The hook must be in place again here, or the check after DestroyWindow would prove nothing.
    EXPECT_NE(::GetWindowLongPtrW(d.hwnd(), GWLP_WNDPROC), own);
    tips.DestroyWindow();
    EXPECT_EQ(::GetWindowLongPtrW(d.hwnd(), GWLP_WNDPROC), own);
    d.Ok();
  });
  CDialog dlg(IDD_PLAIN_DLG);
  EXPECT_EQ(dlg.DoModal(), IDOK);
}

TEST_F(AfxToolbarTest, AToolBarWithoutItsResourceFailsToLoad) {
  ui::Session session([](const std::string& why) { ADD_FAILURE() << why; });
  session.ExpectDialog(IDD_PLAIN_DLG, [](ui::DialogDriver& d) {
    CToolBar bar;
    ASSERT_TRUE(bar.Create(CWnd::FromHandle(d.hwnd())));
    EXPECT_FALSE(bar.LoadToolBar(9999));
    // The bar's window exists, so this shows that a failed load leaves it without buttons.
    EXPECT_EQ(bar.GetCount(), 0);
    d.Ok();
  });
  CDialog dlg(IDD_PLAIN_DLG);
  EXPECT_EQ(dlg.DoModal(), IDOK);
}

TEST_F(AfxToolbarTest, AToolTipOnAWholeWindowWithAResourceText) {
  ui::Session session([](const std::string& why) { ADD_FAILURE() << why; });
  session.ExpectDialog(IDD_PLAIN_DLG, [](ui::DialogDriver& d) {
    CWnd* dlg = CWnd::FromHandle(d.hwnd());
    CToolTipCtrl tips;
    ASSERT_TRUE(tips.Create(dlg));
    // No rectangle and no id, so the tool is the whole window; GetText, UpdateTipText and DelTool
    // below name it by the window alone.
    ASSERT_TRUE(tips.AddTool(dlg, IDS_TIP_SAVE));
    EXPECT_EQ(tips.GetToolCount(), 1);
    CString text;
    tips.GetText(text, dlg);
    EXPECT_EQ(plat::ToUtf8(text.str()), "Save the file");
    tips.UpdateTipText(u"Anything", dlg);
    tips.GetText(text, dlg);
    EXPECT_EQ(plat::ToUtf8(text.str()), "Anything");
    // Built by hand because no message loop passes this move to the control; the coordinates are
    // packed in the lParam.
    MSG m{d.hwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(5, 5), 0, {5, 5}};
    tips.RelayEvent(&m);
    plat::AdvanceFixedClock(500);
    ui::Pump();
    EXPECT_TRUE(::IsWindowVisible(tips.m_hWnd));
    EXPECT_EQ(plat::ToUtf8(ui::ReadText(tips.m_hWnd)), "Anything");
    // Removing the tool while its tip is showing must also hide the tip.
    tips.DelTool(dlg);
    EXPECT_EQ(tips.GetToolCount(), 0);
    EXPECT_FALSE(::IsWindowVisible(tips.m_hWnd));
    tips.DestroyWindow();
    d.Ok();
  });
  CDialog dlg(IDD_PLAIN_DLG);
  EXPECT_EQ(dlg.DoModal(), IDOK);
}

TEST_F(AfxToolbarTest, TheSplashShowsItsBitmapCentredAndGoesAfterItsTime) {
  CSplashWnd splash;
  ASSERT_TRUE(splash.Create(IDB_SPLASH, nullptr, 1000));
  EXPECT_TRUE(::IsWindowVisible(splash.m_hWnd));
  // The mask keeps the popup and caption bits; equality with WS_POPUP alone means that there is no
  // caption.
  EXPECT_EQ(ui::Style(splash.m_hWnd) & (WS_POPUP | WS_CAPTION), static_cast<DWORD>(WS_POPUP));
  const RECT r = ui::ScreenRect(splash.m_hWnd);
  EXPECT_EQ(r.right - r.left, 120);
  EXPECT_EQ(r.bottom - r.top, 60);
  // Centred on the screen when no parent is given: on a 1024-wide screen the left edge would be
  // (1024 - 120) / 2 = 452.
  EXPECT_EQ(r.left, (::GetSystemMetrics(SM_CXSCREEN) - 120) / 2);
  const plat::Image pic = ui::Picture(splash.m_hWnd);
  ASSERT_FALSE(pic.pixels.empty());
  EXPECT_EQ(pic.at(60, 5), RGB(30, 60 + 30, 120 + 5));  // the bitmap's frame, top middle
  ui::SavePicture(splash.m_hWnd, mfptest::PlatformPicture("splash.png"));
  // Copied now because the checks below need the handle after the window has gone.
  HWND h = splash.m_hWnd;
  // One unit short of the 1000 given to Create, so the window must still stand; the single unit
  // added afterwards makes the time complete.
  plat::AdvanceFixedClock(999);
  ui::Pump();
  EXPECT_TRUE(::IsWindow(h));
  plat::AdvanceFixedClock(1);
  ui::Pump();
  EXPECT_FALSE(::IsWindow(h));

  CSplashWnd none;
  EXPECT_FALSE(none.Create(9999));
  EXPECT_EQ(none.m_hWnd, nullptr);
}

}  // namespace
