// The new control kinds in a dialog built from a template of the test resource library: a
// modeless status dialog that code drives, and a modal one a script answers as a person.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "libs/dlgtest.h"
#include "mfptest/libraries.h"
#include "mfptest/root.h"
#include "plat/testing/automation.h"
#include "plat/unicode.h"
#include "winsys/winsys.h"
#include "win/commctrl.h"
#include "win/libloaderapi.h"
#include "win/winuser.h"

namespace {

namespace ui = plat::automation;

struct Chosen {
  std::string job;
  int copies = -1;
  int level = -1;
  int stepper = -1;
};
Chosen g_chosen;
HBRUSH g_static_brush = nullptr;  // the dialog's answer to WM_CTLCOLORSTATIC

// The status dialog: two-column job list, copies with a spin button (1 to 99), a level
// trackbar and a stepping scroll bar (0 to 10) that the dialog moves itself.
INT_PTR CALLBACK StatusProc(HWND dlg, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case WM_INITDIALOG: {
      const INT stops[] = {60};
      SendDlgItemMessageW(dlg, IDC_JOBS, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(stops));
      for (const char16_t* t : {u"Report\t3 pages", u"Letter\t1 page", u"Invoice\t2 pages"})
        SendDlgItemMessageW(dlg, IDC_JOBS, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
      SendDlgItemMessageW(dlg, IDC_COPIES_SPIN, UDM_SETRANGE32, 1, 99);
      SendDlgItemMessageW(dlg, IDC_COPIES_SPIN, UDM_SETPOS32, 0, 1);
      SendDlgItemMessageW(dlg, IDC_LEVEL, TBM_SETRANGE, TRUE, MAKELPARAM(0, 10));
      SetScrollRange(GetDlgItem(dlg, IDC_STEPPER), SB_CTL, 0, 10, TRUE);
      return TRUE;
    }
    case WM_CTLCOLORSTATIC:
      // A dialog procedure answers with the brush itself.
      return reinterpret_cast<INT_PTR>(g_static_brush);
    case WM_HSCROLL: {
      HWND from = reinterpret_cast<HWND>(l);
      if (from == GetDlgItem(dlg, IDC_STEPPER)) {
        int pos = GetScrollPos(from, SB_CTL);
        if (LOWORD(w) == SB_LINERIGHT) ++pos;
        if (LOWORD(w) == SB_LINELEFT) --pos;
        if (LOWORD(w) == SB_THUMBPOSITION) pos = static_cast<short>(HIWORD(w));
        SetScrollPos(from, SB_CTL, pos, TRUE);
      }
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(w) == IDOK) {
        const auto i = SendDlgItemMessageW(dlg, IDC_JOBS, LB_GETCURSEL, 0, 0);
        WCHAR buf[64] = {};
        if (i >= 0)
          SendDlgItemMessageW(dlg, IDC_JOBS, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf));
        g_chosen.job = plat::ToUtf8(buf);
        g_chosen.copies = static_cast<int>(SendDlgItemMessageW(dlg, IDC_COPIES_SPIN, UDM_GETPOS32, 0, 0));
        g_chosen.level = static_cast<int>(SendDlgItemMessageW(dlg, IDC_LEVEL, TBM_GETPOS, 0, 0));
        g_chosen.stepper = GetScrollPos(GetDlgItem(dlg, IDC_STEPPER), SB_CTL);
        EndDialog(dlg, IDOK);
        return TRUE;
      }
      if (LOWORD(w) == IDCANCEL) {
        EndDialog(dlg, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    default: return FALSE;
  }
}

class ControlsDialogTest : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    TestRoot::SetUp();
    g_chosen = {};
    mfptest::InstallLibrary("dlgtest", u"C:\\Windows\\System32");
    res_ = LoadLibraryW(u"dlgtest.dll");
    ASSERT_NE(nullptr, res_);
  }
  void TearDown() override {
    if (res_) FreeLibrary(res_);
    TestRoot::TearDown();
  }
  HINSTANCE res_ = nullptr;
};

TEST_F(ControlsDialogTest, AModelessStatusDialogShowsItsProgress) {
  HWND dlg = CreateDialogParamW(res_, MAKEINTRESOURCEW(IDD_STATUS), nullptr, StatusProc, 0);
  ASSERT_NE(nullptr, dlg);
  ShowWindow(dlg, SW_SHOW);
  struct Expect {
    int id;
    const char16_t* cls;
  };
  for (const Expect& e :
       {Expect{IDC_PROGRESS, PROGRESS_CLASSW}, Expect{IDC_JOBS, u"ListBox"}, Expect{IDC_COPIES_SPIN, UPDOWN_CLASSW},
        Expect{IDC_LEVEL, TRACKBAR_CLASSW}, Expect{IDC_STEPPER, u"ScrollBar"}}) {
    HWND c = GetDlgItem(dlg, e.id);
    ASSERT_NE(nullptr, c) << e.id;
    EXPECT_EQ(std::u16string(e.cls), plat::WindowClassName(c));
  }
  // The spin button found the edit box before it and shows the position there.
  EXPECT_EQ(GetDlgItem(dlg, IDC_COPIES),
            reinterpret_cast<HWND>(SendDlgItemMessageW(dlg, IDC_COPIES_SPIN, UDM_GETBUDDY, 0, 0)));
  EXPECT_EQ(u"1", ui::ReadText(GetDlgItem(dlg, IDC_COPIES)));

  // Code drives the progress bar as a job runs; the fill follows.
  HWND bar = GetDlgItem(dlg, IDC_PROGRESS);
  SendMessageW(bar, PBM_SETRANGE32, 0, 40);
  SendMessageW(bar, PBM_SETSTEP, 10, 0);
  RECT client;
  GetClientRect(bar, &client);
  const COLORREF fill = GetSysColor(COLOR_HIGHLIGHT);
  std::vector<int> filled;
  for (int k = 0; k < 4; ++k) {
    SendMessageW(bar, PBM_STEPIT, 0, 0);
    const plat::Image img = ui::Picture(bar);
    int n = 0;
    for (int x = 0; x < img.width; ++x) n += img.at(x, img.height / 2) == fill;
    filled.push_back(n);
  }
  EXPECT_GT(filled[0], 0);
  for (int k = 1; k < 4; ++k) EXPECT_GT(filled[k], filled[k - 1]);
  EXPECT_NEAR(filled[3], client.right - 2, 1);  // full inside the one-pixel edge
  // The "Progress" label sits on the dialog's ground until the dialog gives it a brush.
  HWND label = ChildWindowFromPoint(dlg, POINT{12, 10});
  ASSERT_NE(nullptr, label);
  EXPECT_EQ(u"Progress", ui::ReadText(label));
  EXPECT_EQ(GetSysColor(COLOR_BTNFACE), ui::Picture(label).at(0, 0));
  HBRUSH yellow = CreateSolidBrush(RGB(250, 250, 0));
  g_static_brush = yellow;
  EXPECT_EQ(RGB(250, 250, 0), ui::Picture(label).at(0, 0));
  g_static_brush = nullptr;
  DeleteObject(yellow);
  if (const char* dir = std::getenv("MFP_TEST_PICTURES")) ui::SavePicture(dlg, std::string(dir) + "/status.png");
  DestroyWindow(dlg);
}

TEST_F(ControlsDialogTest, AScriptAnswersTheModalDialogAsAPersonWould) {
  ui::Session session([](const std::string& why) { ADD_FAILURE() << why; });
  session.ExpectDialog(IDD_STATUS, [](ui::DialogDriver& d) {
    EXPECT_EQ(3u, d.Items(IDC_JOBS).size());
    d.Choose(IDC_JOBS, u"Letter\t1 page");
    d.Scroll(IDC_COPIES_SPIN, SB_LINEUP);
    d.Scroll(IDC_COPIES_SPIN, SB_LINEUP);
    d.PressKey(IDC_COPIES, VK_UP);  // the spin button listens to its buddy's arrows
    d.Scroll(IDC_LEVEL, SB_THUMBPOSITION, 7);
    d.Scroll(IDC_LEVEL, SB_LINEUP);
    d.Scroll(IDC_STEPPER, SB_LINEDOWN);
    d.Scroll(IDC_STEPPER, SB_LINEDOWN);
    EXPECT_EQ((std::vector<int>{1}), d.Selection(IDC_JOBS));
    // The script sees the dialog as a person would: the chosen job is highlighted.
    HWND jobs = d.Control(IDC_JOBS);
    RECT item{};
    SendMessageW(jobs, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&item));
    const plat::Image list = ui::Picture(jobs);
    // The item's rectangle is in client coordinates; the picture has the list's sunken edge.
    POINT client{0, 0};
    ClientToScreen(jobs, &client);
    const RECT outer = ui::ScreenRect(jobs);
    OffsetRect(&item, client.x - outer.left, client.y - outer.top);
    EXPECT_EQ(GetSysColor(COLOR_HIGHLIGHT), list.at(item.right - 3, item.top + 1));
    EXPECT_GT(d.Picture().width, list.width);
    d.Ok();
  });
  EXPECT_EQ(IDOK, DialogBoxParamW(res_, MAKEINTRESOURCEW(IDD_STATUS), nullptr, StatusProc, 0));
  EXPECT_EQ("Letter\t1 page", g_chosen.job);
  EXPECT_EQ(4, g_chosen.copies);
  EXPECT_EQ(6, g_chosen.level);
  EXPECT_EQ(2, g_chosen.stepper);
}

}  // namespace
