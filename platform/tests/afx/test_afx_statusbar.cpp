// CStatusBar panes by indicator id (texts from the resources, widths, the stretching pane,
// the spacing between panes) and CPaneStatusBar's picture pane and progress display.
#include <gtest/gtest.h>

#include "afx/afxext.h"
#include "controls/pictures.h"
#include "libs/menutest.h"
#include "mfptest/root.h"
#include "plat/testing/automation.h"
#include "plat/testing/gdi.h"
#include "plat/unicode.h"

namespace ui = plat::automation;

// Checks panes, pictures and progress on a bar that lives inside a modal dialog. OnInitDialog
// builds the bar and leaves the outcome in a flag; a script registered with the session beforehand
// then runs while DoModal is blocking, asserts that flag and works on the same bar through a
// reference. The script fixes the pane widths first, because the later pixel checks reuse the
// measured pane rectangles. A second test puts a bare bar on the dialog's handle and checks calls
// that must be refused.
CWinApp theApp(u"AfxStatusTest");

namespace {

class CBarDlg : public CDialog {
 public:
  CBarDlg() : CDialog(IDD_PLAIN_DLG) {}
  CPaneStatusBar bar;
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    static const UINT ids[] = {IDS_PANE_STATUS, ID_SEPARATOR, ID_INDICATOR_NUM};
    // SetIndicators runs only once the bar has a window. The result is kept because a fatal gtest
    // assertion needs a void function, so the script asserts it instead.
    created = bar.Create(this) && bar.SetIndicators(ids, 3);
    return TRUE;
  }
  bool created = false;
};

using AfxStatusBarTest = mfptest::TestRoot;

TEST_F(AfxStatusBarTest, PanesByIndicatorPictureAndProgress) {
  ui::Session session([](const std::string& why) { ADD_FAILURE() << why; });
  CBarDlg dlg;
  session.ExpectDialog(IDD_PLAIN_DLG, [&](ui::DialogDriver& d) {
    ASSERT_TRUE(dlg.created);
    CPaneStatusBar& bar = dlg.bar;
    EXPECT_EQ(bar.GetCount(), 3);
    EXPECT_EQ(plat::ToUtf8(bar.GetPaneText(0).str()), "Ready");
    EXPECT_EQ(plat::ToUtf8(bar.GetPaneText(2).str()), "NUM");
    EXPECT_EQ(bar.CommandToIndex(ID_INDICATOR_NUM), 2);
    // An id that no pane has must give -1, since 0 is a real pane index.
    EXPECT_EQ(bar.CommandToIndex(12345), -1);
    int h = 0, v = 0, spacing = 0;
    ASSERT_TRUE(bar.GetStatusBarCtrl().GetBorders(h, v, spacing));
    EXPECT_EQ(spacing, 2);
    // The owner places the bar and sizes its panes, as a dialog's layout does.
    RECT c;
    ::GetClientRect(d.hwnd(), &c);
    // The third argument is a width: the bar starts at x 10 and is c.right - 10 wide, so it ends
    // at the dialog's client edge. That width is what the last pane's right edge is compared with
    // below.
    bar.MoveWindow(10, c.bottom - 20, c.right - 10, 20);
    bar.SetPaneInfo(0, IDS_PANE_STATUS, SBPS_NORMAL, 60);
    bar.SetPaneInfo(1, ID_SEPARATOR, SBPS_STRETCH, 0);
    bar.SetPaneInfo(2, ID_INDICATOR_NUM, SBPS_NORMAL, 45);
    RECT r0, r1, r2;
    bar.GetItemRect(0, &r0);
    bar.GetItemRect(1, &r1);
    bar.GetItemRect(2, &r2);
    EXPECT_EQ(r0.right - r0.left, 60);
    EXPECT_EQ(r1.left, r0.right + 2);
    EXPECT_EQ(r2.right - r2.left, 45);
    EXPECT_EQ(r2.right, c.right - 10);  // the stretching pane took the rest
    bar.SetPaneText(1, u"192.0.2.7");
    EXPECT_EQ(plat::ToUtf8(bar.GetStatusBarCtrl().GetText(1).str()), "192.0.2.7");
    // A red picture in pane 2 and the progress display half way.
    HBITMAP red = nullptr;
    HDC mdc = plat::CreateBitmapDC(12, 12, &red);
    RECT all{0, 0, 12, 12};
    HBRUSH brush = ::CreateSolidBrush(RGB(255, 0, 0));
    ::FillRect(mdc, &all, brush);
    ::DeleteObject(brush);
    ::DeleteDC(mdc);
    ASSERT_TRUE(bar.SetPanePicture(2, red));
    EXPECT_EQ(bar.GetPanePicture(2), red);
    bar.StartProgress(0, 40, 10);
    bar.StepProgress();
    bar.StepProgress();
    // Two steps of 10 from 0 make 20, half of the range of 40.
    EXPECT_EQ(bar.ProgressPos(), 20);
    const plat::Image pic = ui::Picture(bar.m_hWnd);
    ASSERT_FALSE(pic.pixels.empty());
    const COLORREF hi = ::GetSysColor(COLOR_HIGHLIGHT);
    // Pane 0 is 60 wide, so half way lies near its middle; samples 4 pixels from either end are
    // well inside the filled and the empty part.
    EXPECT_EQ(pic.at(r0.left + 4, 10), hi);                           // the filled half of the progress
    EXPECT_NE(pic.at(r0.right - 4, 10), hi);                          // the half still to come
    EXPECT_EQ(pic.at((r2.left + r2.right) / 2, 10), RGB(255, 0, 0));  // the picture, centred
    ui::SavePicture(d.hwnd(), mfptest::PlatformPicture("status_bar_panes.png"));
    bar.EndProgress();
    EXPECT_FALSE(bar.ProgressShown());
    ::DeleteObject(red);
    d.Ok();
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
}

TEST_F(AfxStatusBarTest, AnIndicatorWithoutItsTextFails) {
  ui::Session session([](const std::string& why) { ADD_FAILURE() << why; });
  session.ExpectDialog(IDD_PLAIN_DLG, [](ui::DialogDriver& d) {
    CStatusBar bar;
    ASSERT_TRUE(bar.Create(CWnd::FromHandle(d.hwnd())));
    static const UINT ids[] = {IDS_PANE_STATUS, IDS_PANE_MISSING};
    // The first id has a text and the second has none, so one bad entry is enough to fail the
    // call.
    EXPECT_FALSE(bar.SetIndicators(ids, 2));
    EXPECT_FALSE(bar.SetIndicators(ids, 0));
    d.Ok();
  });
  CDialog dlg(IDD_PLAIN_DLG);
  EXPECT_EQ(dlg.DoModal(), IDOK);
}

}  // namespace
