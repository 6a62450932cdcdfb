// The pages' drawing helpers on real device contexts: a bitmap keyed with pure red drawn over
// a coloured target, pixel by pixel; a control sized to a bitmap.
#include <gtest/gtest.h>

#include "mfptest/libraries.h"
#include "mfptest/root.h"
#include "prndriver/page_tab.h"
#include "win/libloaderapi.h"
#include "win/wingdi.h"

namespace {

constexpr int kKeyedBitmap = 300;  // 4 x 2: red, blue, red, green / white, red, black, red
constexpr COLORREF kRed = RGB(255, 0, 0), kBlue = RGB(0, 0, 255), kGreen = RGB(0, 255, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255), kBlack = RGB(0, 0, 0), kGrey = RGB(128, 128, 128);

class DrawingTest : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    mfptest::TestRoot::SetUp();
    const std::u16string path = mfptest::InstallLibrary("prnres_test", u"C:\\Driver", u"prnres.dll");
    context_.ResourceLibrary = LoadLibraryW(path.c_str());
    ASSERT_NE(nullptr, context_.ResourceLibrary);
    context_.PreviewPane = &pane_;
    target_ = CreateCompatibleDC(nullptr);
    target_bitmap_ = CreateBitmap(8, 4, 1, 32, nullptr);
    old_ = SelectObject(target_, target_bitmap_);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 8; ++x) SetPixel(target_, x, y, kGrey);
  }
  void TearDown() override {
    SelectObject(target_, old_);
    DeleteObject(target_bitmap_);
    DeleteDC(target_);
    if (context_.ResourceLibrary) FreeLibrary(context_.ResourceLibrary);
    context_.ResourceLibrary = nullptr;
    mfptest::TestRoot::TearDown();
  }
  HBITMAP Keyed() { return LoadBitmapW(context_.ResourceLibrary, MAKEINTRESOURCEW(kKeyedBitmap)); }

  ContextDialog pane_;
  UIContext context_;
  HDC target_ = nullptr;
  HBITMAP target_bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
};

// Drawn at (2, 1): the red pixels leave the grey target, the others are painted; nothing
// outside the drawn rectangle changes.
TEST_F(DrawingTest, TransparentBitmapKeepsTheTargetWhereRed) {
  HBITMAP keyed = Keyed();
  ASSERT_NE(nullptr, keyed);
  DrawTransparentBitmap(target_, 2, 1, 4, 2, keyed, 0, 0, kRed, &context_);
  const COLORREF expected[4][8] = {
      {kGrey, kGrey, kGrey, kGrey, kGrey, kGrey, kGrey, kGrey},
      {kGrey, kGrey, kGrey, kBlue, kGrey, kGreen, kGrey, kGrey},
      {kGrey, kGrey, kWhite, kGrey, kBlack, kGrey, kGrey, kGrey},
      {kGrey, kGrey, kGrey, kGrey, kGrey, kGrey, kGrey, kGrey},
  };
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(expected[y][x], GetPixel(target_, x, y)) << x << "," << y;
  DeleteObject(keyed);
}

// From source (1, 0), two pixels wide: blue and the red that stays transparent.
TEST_F(DrawingTest, TransparentBitmapFromASourceOffset) {
  HBITMAP keyed = Keyed();
  DrawTransparentBitmap(target_, 0, 0, 2, 1, keyed, 1, 0, kRed, &context_);
  EXPECT_EQ(kBlue, GetPixel(target_, 0, 0));
  EXPECT_EQ(kGrey, GetPixel(target_, 1, 0));
  EXPECT_EQ(kGrey, GetPixel(target_, 0, 1));
  DeleteObject(keyed);
}

// Before the preview pane exists nothing is drawn.
TEST_F(DrawingTest, NothingWithoutThePreviewPane) {
  HBITMAP keyed = Keyed();
  context_.PreviewPane = nullptr;
  DrawTransparentBitmap(target_, 0, 0, 4, 2, keyed, 0, 0, kRed, &context_);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(kGrey, GetPixel(target_, x, 0)) << x;
  DeleteObject(keyed);
}

// A control takes the bitmap's size and keeps its corner; a missing bitmap, control or
// library changes nothing.
TEST_F(DrawingTest, ControlSizedToItsBitmap) {
  HWND dialog = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 10, 10, 200, 100, nullptr, nullptr, nullptr, nullptr);
  HWND control =
      CreateWindowExW(0, u"STATIC", u"", WS_CHILD, 7, 5, 50, 40, dialog, reinterpret_cast<HMENU>(21), nullptr, nullptr);
  ASSERT_NE(nullptr, control);
  CWnd wnd;
  wnd.Attach(dialog);
  auto rect = [&] {
    RECT r{};
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    return r;
  };
  SizeControlToBitmap(&wnd, 21, 999, &context_);           // no such bitmap
  SizeControlToBitmap(&wnd, 22, kKeyedBitmap, &context_);  // no such control
  RECT r = rect();
  EXPECT_EQ(50, r.right - r.left);
  SizeControlToBitmap(&wnd, 21, kKeyedBitmap, &context_);
  r = rect();
  EXPECT_EQ(7, r.left);
  EXPECT_EQ(5, r.top);
  EXPECT_EQ(4, r.right - r.left);
  EXPECT_EQ(2, r.bottom - r.top);
  wnd.Detach();
  DestroyWindow(dialog);
}

}  // namespace
