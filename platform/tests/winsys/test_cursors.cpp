// Cursors and icons: the system's by id, a module's by id with the size chosen from its group,
// drawing through mask and image, private and shared handles, the thread's cursor, and an
// icon static of a dialog template.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "mfptest/root.h"
#include "plat/testing/automation.h"
#include "win/errhandlingapi.h"
#include "win/libloaderapi.h"
#include "win/wingdi.h"
#include "win/winuser.h"

namespace {

constexpr WORD kHalves = 5;  // cursortest.rc: 32 x 32 left half red, 16 x 16 top half blue
constexpr WORD kIconsDialog = 10;
constexpr COLORREF kGreen = RGB(0, 255, 0);

// A 40 x 40 green picture to draw on.
class Canvas {
 public:
  Canvas() {
    dc_ = CreateCompatibleDC(nullptr);
    bm_ = CreateBitmap(40, 40, 1, 32, nullptr);
    old_ = SelectObject(dc_, bm_);
    RECT r{0, 0, 40, 40};
    HBRUSH b = CreateSolidBrush(kGreen);
    FillRect(dc_, &r, b);
    DeleteObject(b);
  }
  ~Canvas() {
    SelectObject(dc_, old_);
    DeleteObject(bm_);
    DeleteDC(dc_);
  }
  HDC dc() const { return dc_; }
  COLORREF at(int x, int y) const { return GetPixel(dc_, x, y); }

 private:
  HDC dc_;
  HBITMAP bm_;
  HGDIOBJ old_;
};

class CursorTest : public mfptest::TestRoot {};

TEST_F(CursorTest, SystemCursorsAndIconsAreSharedAndKnowTheirKind) {
  struct Case {
    LPCWSTR id;
    bool icon;
  };
  const Case cases[] = {{IDC_ARROW, false},  {IDC_SIZEWE, false},  {IDC_WAIT, false},       {IDC_IBEAM, false},
                        {IDC_SIZENS, false}, {IDC_HAND, false},    {IDI_INFORMATION, true}, {IDI_WARNING, true},
                        {IDI_ERROR, true},   {IDI_QUESTION, true}, {IDI_APPLICATION, true}};
  std::vector<HICON> seen;
  for (const Case& c : cases) {
    const auto n = reinterpret_cast<ULONG_PTR>(c.id);
    HICON h = c.icon ? LoadIconW(nullptr, c.id) : LoadCursorW(nullptr, c.id);
    ASSERT_NE(nullptr, h) << n;
    EXPECT_EQ(h, c.icon ? LoadIconW(nullptr, c.id) : LoadCursorW(nullptr, c.id)) << n;
    for (HICON other : seen) EXPECT_NE(other, h) << n;
    seen.push_back(h);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(h, &info)) << n;
    EXPECT_EQ(c.icon ? TRUE : FALSE, info.fIcon) << n;
    BITMAP bm{};
    ASSERT_TRUE(GetObjectW(info.hbmColor, sizeof bm, &bm));
    EXPECT_EQ(32, bm.bmWidth);
    EXPECT_EQ(32, bm.bmHeight);
    DeleteObject(info.hbmMask);
    DeleteObject(info.hbmColor);
    // A shared one outlives DestroyIcon.
    EXPECT_TRUE(DestroyIcon(h));
    EXPECT_TRUE(GetIconInfo(h, &info)) << n;
    DeleteObject(info.hbmMask);
    DeleteObject(info.hbmColor);
  }
  EXPECT_EQ(LoadIconW(nullptr, IDI_ASTERISK), LoadIconW(nullptr, IDI_INFORMATION));
  ICONINFO arrow{};
  ASSERT_TRUE(GetIconInfo(LoadCursorW(nullptr, IDC_ARROW), &arrow));
  EXPECT_LT(arrow.xHotspot, 4u);  // an arrow points with its tip
  DeleteObject(arrow.hbmMask);
  DeleteObject(arrow.hbmColor);

  SetLastError(0);
  EXPECT_EQ(nullptr, LoadCursorW(nullptr, MAKEINTRESOURCEW(12345)));
  EXPECT_EQ(static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND), GetLastError());
  EXPECT_EQ(nullptr, LoadIconW(nullptr, IDC_SIZEWE)) << "a cursor id is no icon";
}

// The module's group has a 16 x 16 and a 32 x 32 image: LoadIconW takes the system size;
// drawing leaves the ground where the mask (or the alpha channel) says so.
TEST_F(CursorTest, ModuleIconOfTheRightSizeDrawsThroughItsMask) {
  HINSTANCE self = GetModuleHandleW(nullptr);
  HICON big = LoadIconW(self, MAKEINTRESOURCEW(kHalves));
  ASSERT_NE(nullptr, big);
  EXPECT_EQ(big, LoadIconW(self, MAKEINTRESOURCEW(kHalves)));
  {
    Canvas c;
    ASSERT_TRUE(DrawIcon(c.dc(), 4, 4, big));
    EXPECT_EQ(RGB(255, 0, 0), c.at(4, 4));
    EXPECT_EQ(RGB(255, 0, 0), c.at(19, 35));
    EXPECT_EQ(kGreen, c.at(20, 4));
    EXPECT_EQ(kGreen, c.at(35, 35));
    EXPECT_EQ(kGreen, c.at(2, 2));
  }
  auto small = static_cast<HICON>(LoadImageW(self, MAKEINTRESOURCEW(kHalves), IMAGE_ICON, 16, 16, 0));
  ASSERT_NE(nullptr, small);
  EXPECT_NE(big, small);
  {
    Canvas c;
    ASSERT_TRUE(DrawIconEx(c.dc(), 0, 0, small, 0, 0, 0, nullptr, DI_NORMAL));
    EXPECT_EQ(RGB(0, 0, 255), c.at(15, 7));
    EXPECT_EQ(kGreen, c.at(15, 8));
    EXPECT_EQ(kGreen, c.at(16, 0));
  }
  EXPECT_TRUE(DestroyIcon(small));
  ICONINFO info{};
  SetLastError(0);
  EXPECT_FALSE(GetIconInfo(small, &info)) << "a private icon is gone once destroyed";
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_CURSOR_HANDLE), GetLastError());
  EXPECT_FALSE(DestroyIcon(small));

  SetLastError(0);
  EXPECT_EQ(nullptr, LoadIconW(self, MAKEINTRESOURCEW(77)));
  EXPECT_NE(0u, GetLastError());
}

TEST_F(CursorTest, IconFromBitmapsDrawsAsMadeAndTheCursorIsTheThreads) {
  const BYTE mask_bits[2 * 8] = {0x0F, 0, 0x0F, 0, 0x0F, 0, 0x0F, 0, 0x0F, 0, 0x0F, 0, 0x0F, 0, 0x0F, 0};
  HBITMAP mask = CreateBitmap(8, 8, 1, 1, mask_bits);  // right half: the ground shows
  std::vector<DWORD> colour(64, 0);                    // left half blue (BGRx), black under the mask
  for (int i = 0; i < 64; ++i)
    if (i % 8 < 4) colour[static_cast<std::size_t>(i)] = 0x000000FFu;
  HBITMAP image = CreateBitmap(8, 8, 1, 32, colour.data());
  ICONINFO ii{TRUE, 0, 0, mask, image};
  HICON icon = CreateIconIndirect(&ii);
  ASSERT_NE(nullptr, icon);
  DeleteObject(mask);
  DeleteObject(image);
  Canvas c;
  ASSERT_TRUE(DrawIconEx(c.dc(), 10, 10, icon, 16, 16, 0, nullptr, DI_NORMAL));  // stretched twice
  EXPECT_EQ(RGB(0, 0, 255), c.at(10, 10));
  EXPECT_EQ(RGB(0, 0, 255), c.at(17, 25));
  EXPECT_EQ(kGreen, c.at(18, 10));
  EXPECT_EQ(kGreen, c.at(9, 9));
  EXPECT_TRUE(DestroyIcon(icon));

  // A monochrome cursor: one bitmap, the AND mask above the XOR image. AND 1 with XOR 1
  // inverts the ground; AND 0 with XOR 1 is white.
  const BYTE mono_bits[2 * 16] = {0xF0, 0, 0xF0, 0, 0xF0, 0, 0xF0, 0, 0xF0, 0, 0xF0, 0, 0xF0, 0, 0xF0, 0,
                                  0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0};
  HBITMAP both = CreateBitmap(8, 16, 1, 1, mono_bits);
  ICONINFO mi{FALSE, 2, 3, both, nullptr};
  HCURSOR mono = CreateIconIndirect(&mi);
  DeleteObject(both);
  ASSERT_NE(nullptr, mono);
  ICONINFO back{};
  ASSERT_TRUE(GetIconInfo(mono, &back));
  EXPECT_EQ(FALSE, back.fIcon);
  EXPECT_EQ(2u, back.xHotspot);
  EXPECT_EQ(3u, back.yHotspot);
  EXPECT_EQ(nullptr, back.hbmColor);
  BITMAP bm{};
  ASSERT_TRUE(GetObjectW(back.hbmMask, sizeof bm, &bm));
  EXPECT_EQ(16, bm.bmHeight);
  DeleteObject(back.hbmMask);
  Canvas m;
  ASSERT_TRUE(DrawIconEx(m.dc(), 0, 0, mono, 0, 0, 0, nullptr, DI_NORMAL));
  EXPECT_EQ(RGB(255, 0, 255), m.at(0, 0));
  EXPECT_EQ(RGB(255, 255, 255), m.at(7, 7));
  EXPECT_TRUE(DestroyCursor(mono));

  HCURSOR wait = LoadCursorW(nullptr, IDC_WAIT);
  HCURSOR before = SetCursor(wait);
  EXPECT_EQ(wait, GetCursor());
  EXPECT_EQ(wait, SetCursor(before));
  EXPECT_EQ(before, GetCursor());
}

// The template's icon static shows the module's icon: red on its left, the ground on its right.
TEST_F(CursorTest, IconStaticOfATemplateShowsTheModulesIcon) {
  HWND dlg = CreateDialogParamW(
      GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kIconsDialog), nullptr,
      [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
  ASSERT_NE(nullptr, dlg);
  ShowWindow(dlg, SW_SHOWNA);
  HWND st = GetDlgItem(dlg, 100);
  EXPECT_EQ(reinterpret_cast<LRESULT>(LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kHalves))),
            SendMessageW(st, STM_GETICON, 0, 0));
  const plat::Image img = plat::automation::Picture(st);
  ASSERT_GE(img.width, 24);
  EXPECT_EQ(RGB(255, 0, 0), img.at(2, 2));
  EXPECT_EQ(GetSysColor(COLOR_BTNFACE), img.at(20, 2));
  DestroyWindow(dlg);
}

}  // namespace
