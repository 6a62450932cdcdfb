// Binary raster operations: each of the sixteen mixes of a pen with the pixels it draws over,
// for lines and shapes; fills and state.
#include <gtest/gtest.h>

#include "mfptest/root.h"
#include "plat/testing/gdi.h"
#include "win/errhandlingapi.h"
#include "win/wingdi.h"

namespace {

// With pen 0xCC (11001100) over 0xAA (10101010), the bit pairs cover all four combinations of pen
// and ground, so each of the sixteen operations gives a different byte.
constexpr COLORREF kGround = RGB(0xAA, 0xAA, 0xAA);

// Each test draws on its own 8 by 8 bitmap, painted with kGround and still in the default mix
// mode. pen_ stays null until UsePen is called, and TearDown relies on that.
class Rop2 : public mfptest::TestRoot {
 protected:
  void SetUp() override {
    TestRoot::SetUp();
    dc_ = plat::CreateBitmapDC(8, 8, &bitmap_);
    ASSERT_NE(dc_, nullptr);
    RECT all{0, 0, 8, 8};
    HBRUSH ground = CreateSolidBrush(kGround);
    FillRect(dc_, &all, ground);
    DeleteObject(ground);
  }
  void TearDown() override {
    // Selecting the original pen back returns the test's pen, which is then out of the context and
    // can be deleted.
    if (pen_) DeleteObject(SelectObject(dc_, old_pen_));
    DeleteDC(dc_);
    DeleteObject(bitmap_);
    TestRoot::TearDown();
  }
  // The first call keeps the context's original pen for TearDown; a later call deletes the pen it
  // replaces, which this fixture made.
  void UsePen(COLORREF c) {
    HPEN pen = CreatePen(PS_SOLID, 1, c);
    HGDIOBJ old = SelectObject(dc_, pen);
    if (pen_) DeleteObject(old);
    else old_pen_ = old;
    pen_ = pen;
  }
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HPEN pen_ = nullptr;
  HGDIOBJ old_pen_ = nullptr;
};

// Pen 0xCC over 0xAA in every channel: each operation's result by its definition.
struct Mix {
  int rop;
  BYTE result;
};
// Row order matters, because the test expects SetROP2 to return the previous row's operation.
// Example: R2_MASKPENNOT is pen & ~ground, 0xCC & 0x55 = 0x44.
constexpr Mix kMixes[] = {
    {R2_BLACK, 0x00},      {R2_NOTMERGEPEN, 0x11}, {R2_MASKNOTPEN, 0x22}, {R2_NOTCOPYPEN, 0x33},
    {R2_MASKPENNOT, 0x44}, {R2_NOT, 0x55},         {R2_XORPEN, 0x66},     {R2_NOTMASKPEN, 0x77},
    {R2_MASKPEN, 0x88},    {R2_NOTXORPEN, 0x99},   {R2_NOP, 0xAA},        {R2_MERGENOTPEN, 0xBB},
    {R2_COPYPEN, 0xCC},    {R2_MERGEPENNOT, 0xDD}, {R2_MERGEPEN, 0xEE},   {R2_WHITE, 0xFF},
};

TEST_F(Rop2, EachOperationMixesThePenWithThePixelsUnderALine) {
  UsePen(RGB(0xCC, 0xCC, 0xCC));
  int y = 0;
  for (const Mix& m : kMixes) {
    SCOPED_TRACE(m.rop);
    EXPECT_EQ(SetROP2(dc_, m.rop), y == 0 ? R2_COPYPEN : kMixes[y - 1].rop);
    EXPECT_EQ(GetROP2(dc_), m.rop);
    // Sixteen operations share eight rows, so y = 9 draws on row 1 again.
    const int row = y % 8;
    MoveToEx(dc_, 0, row, nullptr);
    // LineTo leaves out its end point, so ending at x = 8 still covers pixels 0 to 7.
    LineTo(dc_, 8, row);
    EXPECT_EQ(GetPixel(dc_, 3, row), RGB(m.result, m.result, m.result));
    // The next operation draws on fresh ground.
    RECT line{0, row, 8, row + 1};
    HBRUSH ground = CreateSolidBrush(kGround);
    // FillRect ignores the mix mode, so this restores plain ground whichever operation is current.
    FillRect(dc_, &line, ground);
    DeleteObject(ground);
    ++y;
  }
}

TEST_F(Rop2, NotXorTwiceLeavesThePixelsAsTheyWereAndFillsAreNotMixed) {
  UsePen(RGB(200, 200, 200));
  EXPECT_EQ(SetROP2(dc_, R2_NOTXORPEN), R2_COPYPEN);
  MoveToEx(dc_, 2, 0, nullptr);
  LineTo(dc_, 2, 8);
  const COLORREF once = GetPixel(dc_, 2, 4);
  EXPECT_EQ(once, RGB(0x9D, 0x9D, 0x9D));  // ~(0xC8 ^ 0xAA)
  MoveToEx(dc_, 2, 0, nullptr);
  LineTo(dc_, 2, 8);
  // The second pass undoes the first: ~(0xC8 ^ 0x9D) = ~0x55 = 0xAA.
  EXPECT_EQ(GetPixel(dc_, 2, 4), kGround);
  // A shape's outline and brush mix too; FillRect does not.
  HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  HGDIOBJ old_brush = SelectObject(dc_, white);
  SetROP2(dc_, R2_XORPEN);
  // Right and bottom edges are excluded, so the shape covers x 4 to 7 and y 0 to 3: (4, 0) is
  // outline and (6, 2) is interior.
  Rectangle(dc_, 4, 0, 8, 4);
  EXPECT_EQ(GetPixel(dc_, 4, 0), RGB(200 ^ 0xAA, 200 ^ 0xAA, 200 ^ 0xAA));
  EXPECT_EQ(GetPixel(dc_, 6, 2), RGB(0x55, 0x55, 0x55));
  RECT r{4, 4, 8, 8};
  // These rows are still ground; a mixed fill would leave 0x55 here instead of 255.
  FillRect(dc_, &r, white);
  EXPECT_EQ(GetPixel(dc_, 5, 5), RGB(255, 255, 255));
  SelectObject(dc_, old_brush);
  // The mode is part of the saved state.
  const int saved = SaveDC(dc_);
  SetROP2(dc_, R2_BLACK);
  RestoreDC(dc_, saved);
  EXPECT_EQ(GetROP2(dc_), R2_XORPEN);
}

TEST_F(Rop2, OperationsOutsideTheSixteenAndBadContextsAreRefused) {
  // Valid codes run from 1 to 16, which leaves 0 free as the failure result.
  for (int bad : {0, 17, -1}) {
    SetLastError(0);
    EXPECT_EQ(SetROP2(dc_, bad), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  // A refused call leaves the mode as it was.
  EXPECT_EQ(GetROP2(dc_), R2_COPYPEN);
  EXPECT_EQ(SetROP2(reinterpret_cast<HDC>(0x1234), R2_XORPEN), 0);
  EXPECT_EQ(GetROP2(reinterpret_cast<HDC>(0x1234)), 0);
}

}  // namespace
