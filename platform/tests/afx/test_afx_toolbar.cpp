// CToolBar from a TOOLBAR resource in a dialog (button styles by index, clicks reaching the
// dialog's command handlers, tool tip texts from a TTN_NEEDTEXT handler bound for any id),
// CToolTipCtrl on a dialog's control, and the splash window.
#include <gtest/gtest.h>

#include <cstring>

#include "afx/afxcmn.h"
#include "afx/afxext.h"
#include "controls/pictures.h"
#include "libs/menutest.h"
#include "mfptest/root.h"
#include "plat/testing/automation.h"
#include "plat/testing/clock.h"
#include "plat/unicode.h"

namespace ui = plat::automation;

CWinApp theApp(u"AfxToolbarTest");

namespace {

class CBarDlg : public CDialog {
 public:
  CBarDlg() : CDialog(IDD_PLAIN_DLG) {}
  CToolBar bar;
  bool created = false;
  int opened = 0, saved = 0;
  std::vector<UINT> asked;  // the commands whose tips were asked for

  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    created = bar.CreateEx(this, TBSTYLE_FLAT | TBSTYLE_TRANSPARENT,
                           WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_TOOLTIPS | CBRS_FLYBY) &&
              bar.LoadToolBar(IDR_TOOLBAR);
    if (created) bar.SetWindowPos(nullptr, 7, 12, 200, 27, SWP_NOZORDER);
    return TRUE;
  }
  void OnOpen() { ++opened; }
  void OnSave() { ++saved; }
  BOOL OnToolTipText(UINT, NMHDR* n, LRESULT* result) {
    auto* tt = reinterpret_cast<TOOLTIPTEXTW*>(n);
    asked.push_back(static_cast<UINT>(n->idFrom));
    if (n->idFrom != ID_FILE_OPEN) return FALSE;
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
END_MESSAGE_MAP()

class AfxToolbarTest : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    TestRoot::SetUp();
    plat::SetFixedClock(SYSTEMTIME{2024, 3, 0, 1, 9, 0, 0, 0});
  }
  void TearDown() override {
    plat::ClearFixedClock();
    TestRoot::TearDown();
  }
};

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
    EXPECT_EQ(image, 1);
    EXPECT_EQ(bar.GetButtonStyle(1), static_cast<UINT>(TBBS_SEPARATOR));

    // Disabled through its style and back: a click on it reaches nobody while disabled.
    bar.SetButtonStyle(2, TBBS_DISABLED);
    EXPECT_EQ(bar.GetButtonStyle(2), static_cast<UINT>(TBBS_DISABLED));
    EXPECT_FALSE(bar.GetToolBarCtrl().IsButtonEnabled(ID_FILE_SAVE));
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
    plat::AdvanceFixedClock(500);
    ui::Pump();
    EXPECT_TRUE(::IsWindowVisible(tips));
    EXPECT_EQ(plat::ToUtf8(ui::ReadText(tips)), "Open");
    const POINT save = Centre(bar, 2);
    ::SendMessageW(bar.m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(save.x, save.y));
    plat::AdvanceFixedClock(500);
    ui::Pump();
    EXPECT_FALSE(::IsWindowVisible(tips));  // the handler gave no text for Save
    ASSERT_GE(dlg.asked.size(), 2u);
    EXPECT_EQ(dlg.asked.front(), static_cast<UINT>(ID_FILE_OPEN));
    EXPECT_EQ(dlg.asked.back(), static_cast<UINT>(ID_FILE_SAVE));
    d.Ok();
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
}

TEST_F(AfxToolbarTest, AToolBarWithoutItsResourceFailsToLoad) {
  ui::Session session([](const std::string& why) { ADD_FAILURE() << why; });
  session.ExpectDialog(IDD_PLAIN_DLG, [](ui::DialogDriver& d) {
    CToolBar bar;
    ASSERT_TRUE(bar.Create(CWnd::FromHandle(d.hwnd())));
    EXPECT_FALSE(bar.LoadToolBar(9999));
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
    ASSERT_TRUE(tips.AddTool(dlg, IDS_TIP_SAVE));
    EXPECT_EQ(tips.GetToolCount(), 1);
    CString text;
    tips.GetText(text, dlg);
    EXPECT_EQ(plat::ToUtf8(text.str()), "Save the file");
    tips.UpdateTipText(u"Anything", dlg);
    tips.GetText(text, dlg);
    EXPECT_EQ(plat::ToUtf8(text.str()), "Anything");
    MSG m{d.hwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(5, 5), 0, {5, 5}};
    tips.RelayEvent(&m);
    plat::AdvanceFixedClock(500);
    ui::Pump();
    EXPECT_TRUE(::IsWindowVisible(tips.m_hWnd));
    EXPECT_EQ(plat::ToUtf8(ui::ReadText(tips.m_hWnd)), "Anything");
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
  EXPECT_EQ(ui::Style(splash.m_hWnd) & (WS_POPUP | WS_CAPTION), static_cast<DWORD>(WS_POPUP));
  const RECT r = ui::ScreenRect(splash.m_hWnd);
  EXPECT_EQ(r.right - r.left, 120);
  EXPECT_EQ(r.bottom - r.top, 60);
  EXPECT_EQ(r.left, (::GetSystemMetrics(SM_CXSCREEN) - 120) / 2);
  const plat::Image pic = ui::Picture(splash.m_hWnd);
  ASSERT_FALSE(pic.pixels.empty());
  EXPECT_EQ(pic.at(60, 5), RGB(30, 60 + 30, 120 + 5));  // the bitmap's frame, top middle
  ui::SavePicture(splash.m_hWnd, mfptest::PlatformPicture("splash.png"));
  HWND h = splash.m_hWnd;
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
