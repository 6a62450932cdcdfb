// The font of a dialog template: made by the dialog, given to the dialog and to every control
// before WM_INITDIALOG, used for the dialog units and for the controls' text, and deleted
// with the dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dlgbuilder.h"
#include "mfptest/root.h"
#include "plat/testing/automation.h"
#include "plat/unicode.h"
#include "winsys/winsys.h"
#include "win/wingdi.h"
#include "win/winuser.h"

namespace {

constexpr int kText = 100, kEdit = 101, kCombo = 102, kList = 103, kCheck = 104;

std::vector<std::string> g_log;

INT_PTR LogProc(HWND dlg, UINT m, WPARAM w, LPARAM) {
  if (m == WM_SETFONT) g_log.push_back("setfont");
  if (m == WM_INITDIALOG) {
    // Every control has the dialog's font by now.
    const LRESULT f = SendMessageW(dlg, WM_GETFONT, 0, 0);
    for (int id : {kText, kEdit, kCombo, kList, kCheck})
      if (SendDlgItemMessageW(dlg, id, WM_GETFONT, 0, 0) != f || !f) g_log.push_back("control without the font");
    g_log.push_back("init");
    return TRUE;
  }
  (void)w;
  return FALSE;
}

dlgtest::Template Form(WORD point_size) {
  dlgtest::Template t(WS_POPUP | WS_CAPTION, 200, 120, u"Fonts", point_size);
  t.Add({0x82, {}, kText, WS_VISIBLE | SS_LEFT, 5, 5, 190, 30, u"Hg"})
      .Add({0x81, {}, kEdit, WS_VISIBLE | WS_BORDER | WS_TABSTOP, 5, 40, 80, 14, u"text"})
      .Add({0x85, {}, kCombo, WS_VISIBLE | CBS_DROPDOWNLIST, 90, 40, 80, 60, {}})
      .Add({0x83, {}, kList, WS_VISIBLE | WS_BORDER, 5, 60, 80, 40, {}})
      .Add({0x80, {}, kCheck, WS_VISIBLE | BS_AUTOCHECKBOX, 90, 60, 80, 12, u"Check"});
  return t;
}

class DialogFontTest : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    TestRoot::SetUp();
    g_log.clear();
  }
  void TearDown() override {
    for (HWND h : made_)
      if (IsWindow(h)) DestroyWindow(h);
    TestRoot::TearDown();
  }
  HWND Make(dlgtest::Template& t) {
    HWND h = CreateDialogIndirectParamW(nullptr, t.Build(), nullptr, LogProc, 0);
    made_.push_back(h);
    return h;
  }
  std::vector<HWND> made_;
};

TEST_F(DialogFontTest, TemplateFontReachesDialogAndControlsBeforeInitAndDiesWithTheDialog) {
  auto t = Form(8);
  HWND dlg = Make(t);
  ASSERT_NE(nullptr, dlg);
  EXPECT_EQ((std::vector<std::string>{"setfont", "init"}), g_log);
  auto font = reinterpret_cast<HFONT>(SendMessageW(dlg, WM_GETFONT, 0, 0));
  ASSERT_NE(nullptr, font);
  LOGFONTW lf{};
  ASSERT_EQ(static_cast<int>(sizeof lf), GetObjectW(font, sizeof lf, &lf));
  EXPECT_EQ(-11, lf.lfHeight);  // 8 points at 96 pixels per inch
  EXPECT_EQ(FW_NORMAL, lf.lfWeight);
  EXPECT_EQ(u"MS Shell Dlg", std::u16string(lf.lfFaceName));
  for (int id : {kText, kEdit, kCombo, kList, kCheck})
    EXPECT_EQ(reinterpret_cast<LRESULT>(font), SendDlgItemMessageW(dlg, id, WM_GETFONT, 0, 0)) << id;

  DestroyWindow(dlg);
  EXPECT_EQ(0, GetObjectW(font, sizeof lf, &lf)) << "the dialog deletes the font it made";
}

TEST_F(DialogFontTest, WithoutAFontNothingIsSentAndTheSystemUnitsApply) {
  auto t = Form(0);
  HWND dlg = Make(t);
  ASSERT_NE(nullptr, dlg);
  ASSERT_FALSE(g_log.empty());
  EXPECT_EQ("init", g_log.back());
  EXPECT_EQ(0, std::count(g_log.begin(), g_log.end(), "setfont"));
  EXPECT_EQ(0, SendMessageW(dlg, WM_GETFONT, 0, 0));
  RECT r{0, 0, 4, 8};
  ASSERT_TRUE(MapDialogRect(dlg, &r));
  EXPECT_EQ(plat::kSystemBaseX, r.right);
  EXPECT_EQ(plat::kSystemBaseY, r.bottom);
}

// Dialog units follow the font: a larger font makes larger controls, each placed where
// MapDialogRect puts its template rectangle.
TEST_F(DialogFontTest, DialogUnitsComeFromTheFont) {
  int unit_x[2] = {}, unit_y[2] = {};
  const WORD sizes[2] = {8, 16};
  for (int k = 0; k < 2; ++k) {
    auto t = Form(sizes[k]);
    HWND dlg = Make(t);
    ASSERT_NE(nullptr, dlg);
    RECT unit{0, 0, 4, 8};
    ASSERT_TRUE(MapDialogRect(dlg, &unit));
    unit_x[k] = unit.right;
    unit_y[k] = unit.bottom;
    RECT want{5, 40, 85, 54};
    MapDialogRect(dlg, &want);
    RECT got{};
    GetWindowRect(GetDlgItem(dlg, kEdit), &got);
    MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&got), 2);
    EXPECT_EQ(want.left, got.left) << sizes[k];
    EXPECT_EQ(want.top, got.top) << sizes[k];
    EXPECT_EQ(want.right, got.right) << sizes[k];
    EXPECT_EQ(want.bottom, got.bottom) << sizes[k];
  }
  EXPECT_GT(unit_x[1], unit_x[0]);
  EXPECT_GT(unit_y[1], unit_y[0] * 3 / 2);
}

// The static's text is drawn with the dialog's font: its ink is taller with a larger one.
TEST_F(DialogFontTest, ControlsDrawTheirTextWithTheFont) {
  auto ink_height = [&](WORD points) {
    auto t = Form(points);
    HWND dlg = Make(t);
    ShowWindow(dlg, SW_SHOWNA);
    HWND text = GetDlgItem(dlg, kText);
    const plat::Image img = plat::automation::Picture(text);
    int top = -1, bottom = -1;
    for (int y = 0; y < img.height; ++y)
      for (int x = 0; x < img.width; ++x)
        if (img.at(x, y) == GetSysColor(COLOR_WINDOWTEXT)) {
          if (top < 0) top = y;
          bottom = y;
        }
    DestroyWindow(dlg);
    return top < 0 ? 0 : bottom - top + 1;
  };
  const int small = ink_height(8), large = ink_height(20);
  EXPECT_GT(small, 5);
  EXPECT_GT(large, small * 2);
}

}  // namespace

namespace {

// Templates are laid out for the platform's dialog faces, whose letters average one dialog base
// unit across (6 pixels at 8 points): the dialog face's letters are that wide, so a label fits
// the width its template gives it ("Number of copies:" in 62 units, 93 pixels).
TEST_F(DialogFontTest, TheDialogFaceIsAsWideAsTheTemplatesAssume) {
  auto t = Form(8);
  HWND dlg = Make(t);
  ASSERT_NE(nullptr, dlg);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(dlg, WM_GETFONT, 0, 0)));
  const std::u16string letters = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  SIZE all{}, label{};
  GetTextExtentPoint32W(dc, letters.c_str(), static_cast<int>(letters.size()), &all);
  GetTextExtentPoint32W(dc, u"Number of copies:", 17, &label);
  // The controls without a font of their own use the same face.
  SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  SIZE gui{};
  GetTextExtentPoint32W(dc, letters.c_str(), static_cast<int>(letters.size()), &gui);
  SelectObject(dc, old);
  DeleteDC(dc);
  const double average = static_cast<double>(all.cx) / static_cast<double>(letters.size());
  EXPECT_GE(average, plat::kDialogBaseX - 0.5);
  EXPECT_LE(average, plat::kDialogBaseX + 0.5);
  EXPECT_LE(label.cx, 62 * plat::kDialogBaseX / 4);
  EXPECT_EQ(all.cx, gui.cx);
}

// Dialogs have the three-dimensional look: a control the template gives a flat border
// (WS_BORDER) gets a sunken edge instead, two pixels of shadow and light around its client.
TEST_F(DialogFontTest, BorderedControlsOfADialogAreSunken) {
  auto t = Form(8);
  HWND dlg = Make(t);
  ASSERT_NE(nullptr, dlg);
  for (int id : {kEdit, kList}) {
    HWND c = GetDlgItem(dlg, id);
    EXPECT_EQ(0, GetWindowLongW(c, GWL_STYLE) & static_cast<LONG>(WS_BORDER)) << id;
    EXPECT_NE(0, GetWindowLongW(c, GWL_EXSTYLE) & static_cast<LONG>(WS_EX_CLIENTEDGE)) << id;
    RECT w, cl;
    GetWindowRect(c, &w);
    GetClientRect(c, &cl);
    EXPECT_EQ(4, (w.right - w.left) - cl.right) << id;
  }
  ShowWindow(dlg, SW_SHOWNA);
  const plat::Image img = plat::automation::Picture(GetDlgItem(dlg, kEdit));
  EXPECT_EQ(GetSysColor(COLOR_BTNSHADOW), img.at(5, 0));
  EXPECT_EQ(GetSysColor(COLOR_3DDKSHADOW), img.at(5, 1));
  EXPECT_EQ(GetSysColor(COLOR_BTNHIGHLIGHT), img.at(5, img.height - 1));
}

}  // namespace
