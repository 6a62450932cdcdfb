// Image lists: adding with masks and key colours, drawing styles, replacing, counts, icons,
// files, dead and bogus handles, and the class library's CImageList over them.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "afx/afxcmn.h"
#include "bmpfile.h"
#include "mfptest/root.h"
#include "plat/testing/gdi.h"
#include "win/commctrl.h"
#include "win/errhandlingapi.h"

namespace {

// kKey is the colour that Make and most tests turn transparent, so a square meant to be visible
// must use another one.
constexpr COLORREF kRed = RGB(255, 0, 0), kBlue = RGB(0, 0, 255), kGreen = RGB(0, 255, 0), kWhite = RGB(255, 255, 255),
                   kBlack = RGB(0, 0, 0), kKey = RGB(255, 0, 255);

// A memory DC over a 32-bit bitmap filled with `ground`.
struct Canvas {
  HBITMAP bm = nullptr;
  HDC dc = nullptr;
  HGDIOBJ old = nullptr;
  // The bitmap stays selected in the DC from here until Take or the destructor, so Fill and At
  // work on it directly.
  Canvas(int w, int h, COLORREF ground) {
    dc = plat::CreateBitmapDC(w, h, &bm);
    Fill(0, 0, w, h, ground);
  }
  // The DC goes first, because a bitmap cannot be deleted while it is selected. After Take both
  // handles are null and nothing is left to free.
  ~Canvas() {
    DeleteDC(dc);
    DeleteObject(bm);
  }
  void Fill(int x, int y, int w, int h, COLORREF c) const {
    HBRUSH b = CreateSolidBrush(c);
    // FillRect leaves out the right and bottom edges, so exactly w by h pixels are painted.
    const RECT r{x, y, x + w, y + h};
    FillRect(dc, &r, b);
    DeleteObject(b);
  }
  COLORREF At(int x, int y) const { return GetPixel(dc, x, y); }
  // Hands the bitmap over (it must not stay selected to be added to a list).
  HBITMAP Take() {
    // Deleting the DC releases the bitmap. The caller owns the result and must delete it, and the
    // canvas can no longer be drawn on or read.
    DeleteDC(dc);
    dc = nullptr;
    HBITMAP b = bm;
    bm = nullptr;
    return b;
  }
};

// A strip of 8x8 images, each a key-coloured ground with a 4x4 square of its colour at (2, 2).
HBITMAP Strip(const std::vector<COLORREF>& colours, COLORREF ground = kKey) {
  Canvas c(static_cast<int>(colours.size()) * 8, 8, ground);
  // The square of image i covers x from 8i + 2 to 8i + 5. That is why the tests sample (3, 3) for
  // the image colour and (0, 0) for the ground.
  for (std::size_t i = 0; i < colours.size(); ++i) c.Fill(static_cast<int>(i) * 8 + 2, 2, 4, 4, colours[i]);
  return c.Take();
}

// A square monochrome mask whose left half is set (transparent).
HBITMAP LeftHalfMask(int size) {
  HBITMAP mask = CreateBitmap(size, size, 1, 1, nullptr);
  HDC m = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(m, mask);
  // A bitmap created without bits has undefined contents, so all of it is first made black
  // (opaque). White then marks the left half: columns 0 to 3 for size 8.
  PatBlt(m, 0, 0, size, size, BLACKNESS);
  PatBlt(m, 0, 0, size / 2, size, WHITENESS);
  // Selecting the old bitmap back frees the mask, so that the caller can add it to a list or an
  // icon.
  SelectObject(m, old);
  DeleteDC(m);
  return mask;
}

// made_ holds the lists that are to be destroyed after the test. Lists made without Make are
// pushed there by the test itself.
class ImageListTest : public mfptest::TestRoot {
 protected:
  void TearDown() override {
    for (HIMAGELIST h : made_) ImageList_Destroy(h);
    TestRoot::TearDown();
  }
  // The list starts with room for two images and grows by two, so a longer strip also exercises
  // growth. In a list without ILC_MASK the key colour stays as ordinary pixels.
  HIMAGELIST Make(UINT flags, const std::vector<COLORREF>& colours) {
    HIMAGELIST h = ImageList_Create(8, 8, flags, 2, 2);
    // Recorded before anything is added, so the list is destroyed even if a later check ends the
    // test.
    made_.push_back(h);
    HBITMAP b = Strip(colours);
    // Adding returns the index of the first new image, which is 0 in an empty list however many
    // images the strip holds.
    EXPECT_EQ(0, ImageList_AddMasked(h, b, kKey));
    DeleteObject(b);
    return h;
  }
  std::vector<HIMAGELIST> made_;
};

TEST_F(ImageListTest, DrawStylesShowTheGroundTheBackgroundColourOrTheMask) {
  HIMAGELIST masked = Make(ILC_COLOR24 | ILC_MASK, {kBlue, kGreen});
  HIMAGELIST plain = Make(ILC_COLOR24, {kBlue});
  ASSERT_EQ(2, ImageList_GetImageCount(masked));
  struct Case {
    const char* what;
    HIMAGELIST list;
    COLORREF list_bk;  // ImageList_SetBkColor
    UINT style;
    COLORREF corner, middle;  // at (0, 0) and (3, 3) of the drawn image, on a white ground
  } cases[] = {
      {"transparent", masked, CLR_NONE, ILD_TRANSPARENT, kWhite, kBlue},
      {"normal without background colour", masked, CLR_NONE, ILD_NORMAL, kWhite, kBlue},
      {"normal with background colour", masked, kRed, ILD_NORMAL, kRed, kBlue},
      {"transparent over a background colour", masked, kRed, ILD_TRANSPARENT, kWhite, kBlue},
      {"mask", masked, CLR_NONE, ILD_MASK, kWhite, kBlack},
      {"image alone", masked, CLR_NONE, ILD_IMAGE, kBlack, kBlue},  // transparent pixels are black
      {"no mask", plain, CLR_NONE, ILD_TRANSPARENT, kKey, kBlue},
  };
  for (const Case& c : cases) {
    // The cases share one masked list and the background colour sticks to it, so every case sets
    // its own.
    ImageList_SetBkColor(c.list, c.list_bk);
    Canvas canvas(20, 20, kWhite);
    ASSERT_TRUE(ImageList_Draw(c.list, 0, canvas.dc, 4, 4, c.style)) << c.what;
    // The image is drawn at (4, 4), so canvas pixel (4, 4) is its corner and (7, 7) is its pixel
    // (3, 3).
    EXPECT_EQ(c.corner, canvas.At(4, 4)) << c.what;
    EXPECT_EQ(c.middle, canvas.At(7, 7)) << c.what;
    // The 8x8 image ends at pixel 11.
    EXPECT_EQ(kWhite, canvas.At(13, 13)) << c.what;  // nothing past the image
  }
  // DrawEx cuts the image to dx, dy.
  Canvas canvas(20, 20, kWhite);
  // The last masked case left the list at CLR_NONE, so the red corner comes from the colour passed
  // to this call. With a size of 3 by 3, pixel (2, 2) is the last one drawn.
  ASSERT_TRUE(ImageList_DrawEx(masked, 1, canvas.dc, 0, 0, 3, 3, kRed, CLR_NONE, ILD_NORMAL));
  EXPECT_EQ(kRed, canvas.At(0, 0));
  EXPECT_EQ(kGreen, canvas.At(2, 2));
  EXPECT_EQ(kWhite, canvas.At(3, 3));
  // Two images make 0 and 1 the valid indices; the first index past them and a negative one are
  // both refused.
  EXPECT_FALSE(ImageList_Draw(masked, 2, canvas.dc, 0, 0, ILD_NORMAL));
  EXPECT_FALSE(ImageList_Draw(masked, -1, canvas.dc, 0, 0, ILD_NORMAL));
}

TEST_F(ImageListTest, BlendingMixesTheHighlightIntoTheOpaquePixelsOnly) {
  HIMAGELIST h = Make(ILC_COLOR24 | ILC_MASK, {kBlue});
  Canvas canvas(10, 10, kWhite);
  // A width and height of zero mean the full image size.
  ASSERT_TRUE(ImageList_DrawEx(h, 0, canvas.dc, 0, 0, 0, 0, CLR_NONE, kRed, ILD_BLEND50));
  // Half of 255 red and half of 255 blue, rounded down, give 127 each. The corner is transparent
  // and takes no highlight.
  EXPECT_EQ(RGB(127, 0, 127), canvas.At(3, 3));
  EXPECT_EQ(kWhite, canvas.At(0, 0));
  ASSERT_TRUE(ImageList_DrawEx(h, 0, canvas.dc, 0, 0, 0, 0, CLR_NONE, kRed, ILD_BLEND25));
  // A quarter of red is 63 and three quarters of blue are 191. The blend starts from the image's
  // own blue, not from the purple that the first draw left on the canvas.
  EXPECT_EQ(RGB(63, 0, 191), canvas.At(3, 3));
}

TEST_F(ImageListTest, ImagesLieFourToARowAndMoveUpWhenOneIsRemoved) {
  HIMAGELIST h = Make(ILC_COLOR32 | ILC_MASK, {kRed, kGreen, kBlue, kWhite, kBlack, kGreen});
  ASSERT_EQ(6, ImageList_GetImageCount(h));
  IMAGEINFO info{};
  // With four images to a row, index 5 is the second image of the second row: left 8, top 8, right
  // 16.
  ASSERT_TRUE(ImageList_GetImageInfo(h, 5, &info));
  EXPECT_EQ(8, info.rcImage.left);
  EXPECT_EQ(8, info.rcImage.top);
  EXPECT_EQ(16, info.rcImage.right);
  EXPECT_NE(nullptr, info.hbmImage);
  EXPECT_NE(nullptr, info.hbmMask);
  int cx = 0, cy = 0;
  ASSERT_TRUE(ImageList_GetIconSize(h, &cx, &cy));
  EXPECT_EQ(8, cx);
  EXPECT_EQ(8, cy);

  // Draws one image on a fresh white canvas and returns its centre colour, so each check shows
  // what an index holds at that moment.
  auto middle = [&](int i) {
    Canvas c(8, 8, kWhite);
    EXPECT_TRUE(ImageList_Draw(h, i, c.dc, 0, 0, ILD_TRANSPARENT));
    return c.At(3, 3);
  };
  ASSERT_TRUE(ImageList_Remove(h, 1));  // green goes; blue and the rest move up
  // The order is now red, blue, white, black, green.
  EXPECT_EQ(5, ImageList_GetImageCount(h));
  EXPECT_EQ(kRed, middle(0));
  EXPECT_EQ(kBlue, middle(1));
  EXPECT_EQ(kBlack, middle(3));
  EXPECT_EQ(kGreen, middle(4));
  // Five images are left, so index 5 has just gone out of range.
  EXPECT_FALSE(ImageList_Remove(h, 5));

  // Exchanging two images, and copying one over another.
  ASSERT_TRUE(ImageList_Copy(h, 0, h, 1, ILCF_SWAP));
  EXPECT_EQ(kBlue, middle(0));
  EXPECT_EQ(kRed, middle(1));
  // The destination comes first: image 0, now blue, overwrites the green at index 4. The source
  // stays where it is, and so does the count.
  ASSERT_TRUE(ImageList_Copy(h, 4, h, 0, ILCF_MOVE));
  EXPECT_EQ(kBlue, middle(4));
  EXPECT_EQ(5, ImageList_GetImageCount(h));

  // Overlay images are drawn over the image the style names.
  HBITMAP dot = Strip({kRed});
  // The five remaining images hold indices 0 to 4, so the dot becomes image 5.
  ASSERT_EQ(5, ImageList_AddMasked(h, dot, kKey));
  DeleteObject(dot);
  ASSERT_TRUE(ImageList_SetOverlayImage(h, 5, 1));
  // Overlay number 16 is out of range and is refused, although the image index is valid.
  EXPECT_FALSE(ImageList_SetOverlayImage(h, 5, 16));
  Canvas c(8, 8, kWhite);
  ASSERT_TRUE(ImageList_Draw(h, 0, c.dc, 0, 0, ILD_TRANSPARENT | INDEXTOOVERLAYMASK(1)));
  // Image 0 is blue here, so red at the centre can only come from the overlay.
  EXPECT_EQ(kRed, c.At(3, 3));
  ASSERT_TRUE(ImageList_RemoveAll(h));
  EXPECT_EQ(0, ImageList_GetImageCount(h));
}

TEST_F(ImageListTest, SetImageCountMakesBlackSlotsThatReplaceFills) {
  HIMAGELIST h = Make(ILC_COLOR24, {kRed});
  // The count goes from one to nine, which adds slots 1 to 8; the last of them is drawn below.
  ASSERT_TRUE(ImageList_SetImageCount(h, 9));
  EXPECT_EQ(9, ImageList_GetImageCount(h));
  Canvas c(8, 8, kWhite);
  ASSERT_TRUE(ImageList_Draw(h, 8, c.dc, 0, 0, ILD_NORMAL));
  EXPECT_EQ(kBlack, c.At(3, 3));
  // Replace takes the bitmap's first image only.
  HBITMAP two = Strip({kGreen, kBlue}, kWhite);
  // The strip is 16 wide, but only its left 8 columns go into slot 8. Its ground is white and no
  // key colour is involved, so the corner comes out white.
  ASSERT_TRUE(ImageList_Replace(h, 8, two, nullptr));
  ASSERT_TRUE(ImageList_Draw(h, 8, c.dc, 0, 0, ILD_NORMAL));
  EXPECT_EQ(kGreen, c.At(3, 3));
  EXPECT_EQ(kWhite, c.At(0, 0));
  // Replacing does not append: index 9 is one past the last slot.
  EXPECT_FALSE(ImageList_Replace(h, 9, two, nullptr));
  DeleteObject(two);
  // The first image is still there; fewer images drop the last ones.
  ASSERT_TRUE(ImageList_SetImageCount(h, 1));
  EXPECT_EQ(1, ImageList_GetImageCount(h));
  ASSERT_TRUE(ImageList_Draw(h, 0, c.dc, 0, 0, ILD_NORMAL));
  EXPECT_EQ(kRed, c.At(3, 3));
  // A new size empties the list.
  ASSERT_TRUE(ImageList_SetIconSize(h, 16, 16));
  EXPECT_EQ(0, ImageList_GetImageCount(h));
  // A zero width is refused.
  EXPECT_FALSE(ImageList_SetIconSize(h, 0, 16));
}

TEST_F(ImageListTest, AMaskBitmapAndTheTopLeftColourBothGiveTransparency) {
  HIMAGELIST h = ImageList_Create(8, 8, ILC_COLOR24 | ILC_MASK, 1, 1);
  made_.push_back(h);
  // A blue image whose left half the mask makes transparent.
  Canvas image(8, 8, kBlue);
  HBITMAP mask = LeftHalfMask(8);
  // Take releases the bitmap from its DC, as adding it requires.
  HBITMAP img = image.Take();
  ASSERT_EQ(0, ImageList_Add(h, img, mask));
  DeleteObject(img);
  DeleteObject(mask);
  // CLR_DEFAULT takes the top-left pixel (the key ground of the strip) as the mask colour.
  HBITMAP s = Strip({kGreen});
  // The strip follows the image added with the mask bitmap, so its index is 1.
  ASSERT_EQ(1, ImageList_AddMasked(h, s, CLR_DEFAULT));
  DeleteObject(s);
  Canvas c(16, 8, kWhite);
  ASSERT_TRUE(ImageList_Draw(h, 0, c.dc, 0, 0, ILD_TRANSPARENT));
  ASSERT_TRUE(ImageList_Draw(h, 1, c.dc, 8, 0, ILD_TRANSPARENT));
  // Pixels 1 and 6 fall in the transparent and the opaque half of the first image. The second is
  // drawn from x = 8, so (8, 0) is its key ground and (11, 3) its green square.
  EXPECT_EQ(kWhite, c.At(1, 1));
  EXPECT_EQ(kBlue, c.At(6, 1));
  EXPECT_EQ(kWhite, c.At(8, 0));
  EXPECT_EQ(kGreen, c.At(11, 3));
}

TEST_F(ImageListTest, IconsGoInAndComeOutWithTheirMask) {
  HIMAGELIST h = ImageList_Create(8, 8, ILC_COLOR32 | ILC_MASK, 1, 1);
  made_.push_back(h);
  // A 16x16 icon, red with a transparent left half: scaled to 8x8.
  Canvas colour(16, 16, kRed);
  // An icon's colour bits are combined with the screen by XOR where the mask is set. Black there
  // leaves the background as it is; red would show up as inverted colours.
  colour.Fill(0, 0, 8, 16, kBlack);
  HBITMAP mask = LeftHalfMask(16);
  HBITMAP cb = colour.Take();
  ICONINFO ii{TRUE, 0, 0, mask, cb};
  HICON icon = CreateIconIndirect(&ii);
  // The icon has its own copies of both bitmaps, so the originals can be deleted at once.
  DeleteObject(cb);
  DeleteObject(mask);
  ASSERT_NE(nullptr, icon);
  ASSERT_EQ(0, ImageList_AddIcon(h, icon));
  // Replacing returns the index it wrote, 0 here. The list holds a single image, so index 3 fails
  // with -1.
  ASSERT_EQ(0, ImageList_ReplaceIcon(h, 0, icon));
  EXPECT_EQ(-1, ImageList_ReplaceIcon(h, 3, icon));
  // The list draws from its own copy, which the checks below show after the icon is gone.
  DestroyIcon(icon);
  Canvas c(8, 8, kGreen);
  ASSERT_TRUE(ImageList_Draw(h, 0, c.dc, 0, 0, ILD_TRANSPARENT));
  // Scaled to half size, the transparent part covers columns 0 to 3 and the red part 4 to 7.
  // Columns 1 and 6 keep clear of the border between them.
  EXPECT_EQ(kGreen, c.At(1, 4));
  EXPECT_EQ(kRed, c.At(6, 4));
  // The icon made from the image draws the same.
  HICON back = ImageList_GetIcon(h, 0, ILD_NORMAL);
  ASSERT_NE(nullptr, back);
  Canvas d(8, 8, kGreen);
  ASSERT_TRUE(DrawIconEx(d.dc, 0, 0, back, 8, 8, 0, nullptr, DI_NORMAL));
  EXPECT_EQ(kGreen, d.At(1, 4));
  EXPECT_EQ(kRed, d.At(6, 4));
  DestroyIcon(back);
}

TEST_F(ImageListTest, ListsLoadFromBitmapFiles) {
  // The file is written through its host path and loaded below as C:\strip.bmp. Its left half is
  // all key colour and its right half blue.
  mfptest::WriteBmp(Host("drive_c/strip.bmp"), 16, 8, [](int x, int) { return x < 8 ? kKey : kBlue; });
  HIMAGELIST h = ImageList_LoadImageW(nullptr, u"C:\\strip.bmp", 8, 1, kKey, IMAGE_BITMAP, LR_LOADFROMFILE);
  made_.push_back(h);
  ASSERT_NE(nullptr, h);
  // The bitmap is 16 wide and each image 8, which makes two images.
  EXPECT_EQ(2, ImageList_GetImageCount(h));
  Canvas c(16, 8, kWhite);
  ASSERT_TRUE(ImageList_Draw(h, 0, c.dc, 0, 0, ILD_NORMAL));
  ASSERT_TRUE(ImageList_Draw(h, 1, c.dc, 8, 0, ILD_NORMAL));
  EXPECT_EQ(kWhite, c.At(3, 3));  // the key colour is transparent
  EXPECT_EQ(kBlue, c.At(11, 3));
  EXPECT_EQ(nullptr, ImageList_LoadImageW(nullptr, u"C:\\missing.bmp", 8, 1, kKey, IMAGE_BITMAP, LR_LOADFROMFILE));
  // The file exists, so it is the image width of zero that makes this load fail.
  EXPECT_EQ(nullptr, ImageList_LoadImageW(nullptr, u"C:\\strip.bmp", 0, 1, kKey, IMAGE_BITMAP, LR_LOADFROMFILE));
}

TEST_F(ImageListTest, DestroyedAndBogusHandlesFailWithoutReachingAnotherList) {
  HIMAGELIST dead = ImageList_Create(8, 8, ILC_MASK, 1, 1);
  ASSERT_TRUE(ImageList_Destroy(dead));
  HIMAGELIST alive = Make(ILC_COLOR24 | ILC_MASK, {kBlue});
  // If the new list had been given the dead handle's value, the calls below would act on the live
  // list.
  ASSERT_NE(dead, alive);
  Canvas c(8, 8, kWhite);
  HBITMAP b = Strip({kRed});
  IMAGEINFO info{};
  int cx = 0, cy = 0;
  // Each entry turns its function's own failure value (FALSE, -1, zero or null) into false, so one
  // loop can check them all.
  const std::vector<std::pair<const char*, std::function<bool(HIMAGELIST)>>> calls = {
      {"Destroy", [](HIMAGELIST h) { return ImageList_Destroy(h) != FALSE; }},
      {"GetImageCount", [](HIMAGELIST h) { return ImageList_GetImageCount(h) != 0; }},
      {"SetImageCount", [](HIMAGELIST h) { return ImageList_SetImageCount(h, 3) != FALSE; }},
      {"Add", [&](HIMAGELIST h) { return ImageList_Add(h, b, nullptr) != -1; }},
      {"AddMasked", [&](HIMAGELIST h) { return ImageList_AddMasked(h, b, kKey) != -1; }},
      {"Replace", [&](HIMAGELIST h) { return ImageList_Replace(h, 0, b, nullptr) != FALSE; }},
      {"Remove", [](HIMAGELIST h) { return ImageList_Remove(h, 0) != FALSE; }},
      {"Draw", [&](HIMAGELIST h) { return ImageList_Draw(h, 0, c.dc, 0, 0, ILD_NORMAL) != FALSE; }},
      {"GetIconSize", [&](HIMAGELIST h) { return ImageList_GetIconSize(h, &cx, &cy) != FALSE; }},
      {"GetImageInfo", [&](HIMAGELIST h) { return ImageList_GetImageInfo(h, 0, &info) != FALSE; }},
      {"SetOverlayImage", [](HIMAGELIST h) { return ImageList_SetOverlayImage(h, 0, 1) != FALSE; }},
      {"GetIcon", [](HIMAGELIST h) { return ImageList_GetIcon(h, 0, 0) != nullptr; }},
      {"Duplicate", [](HIMAGELIST h) { return ImageList_Duplicate(h) != nullptr; }},
      {"Copy", [](HIMAGELIST h) { return ImageList_Copy(h, 0, h, 0, ILCF_MOVE) != FALSE; }},
  };
  // A destroyed list, null, a value 16 above the live handle, and an arbitrary number.
  const HIMAGELIST bogus[] = {dead, nullptr, reinterpret_cast<HIMAGELIST>(reinterpret_cast<std::uintptr_t>(alive) + 16),
                              reinterpret_cast<HIMAGELIST>(static_cast<std::uintptr_t>(0x12345678))};
  for (HIMAGELIST h : bogus)
    for (const auto& [name, call] : calls) {
      // Cleared before each call, so that an error left by the previous one cannot satisfy the
      // check.
      SetLastError(0);
      EXPECT_FALSE(call(h)) << name;
      EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError()) << name;
    }
  DeleteObject(b);
  // Checked outside the table because this function returns a colour, and its failure value is
  // CLR_NONE.
  EXPECT_EQ(CLR_NONE, ImageList_SetBkColor(dead, kRed));
  // The live list was untouched throughout.
  EXPECT_EQ(1, ImageList_GetImageCount(alive));
  ASSERT_TRUE(ImageList_Draw(alive, 0, c.dc, 0, 0, ILD_TRANSPARENT));
  EXPECT_EQ(kBlue, c.At(3, 3));
  // Sizes out of range make no list.
  EXPECT_EQ(nullptr, ImageList_Create(0, 8, 0, 1, 1));
  EXPECT_EQ(nullptr, ImageList_Create(8, 5000, 0, 1, 1));
  // The size is valid here; the negative initial count makes the call fail.
  EXPECT_EQ(nullptr, ImageList_Create(8, 8, 0, -1, 1));
}

TEST_F(ImageListTest, ADuplicateIsAListOfItsOwn) {
  HIMAGELIST h = Make(ILC_COLOR24 | ILC_MASK, {kBlue, kGreen});
  ImageList_SetBkColor(h, kRed);
  HIMAGELIST copy = ImageList_Duplicate(h);
  made_.push_back(copy);
  ASSERT_NE(nullptr, copy);
  // The blue image is removed from the original only; the copy must still hold both images and
  // draw blue first.
  ASSERT_TRUE(ImageList_Remove(h, 0));
  EXPECT_EQ(2, ImageList_GetImageCount(copy));
  EXPECT_EQ(kRed, ImageList_GetBkColor(copy));
  Canvas c(8, 8, kWhite);
  ASSERT_TRUE(ImageList_Draw(copy, 0, c.dc, 0, 0, ILD_NORMAL));
  EXPECT_EQ(kBlue, c.At(3, 3));
  // The copied background colour fills the transparent corner in a normal draw.
  EXPECT_EQ(kRed, c.At(0, 0));
}

TEST_F(ImageListTest, CImageListOwnsWhatItMadeAndWrapsWhatItWasHanded) {
  // The plain handle is kept outside the block, so that the list can be probed after its
  // CImageList is gone.
  HIMAGELIST made;
  {
    CImageList list;
    ASSERT_TRUE(list.Create(8, 8, ILC_COLOR24 | ILC_MASK, 4, 4));
    made = list;
    // While the object owns the list, both lookups return that very object instead of a wrapper.
    EXPECT_EQ(&list, CImageList::FromHandle(made));
    EXPECT_EQ(&list, CImageList::FromHandlePermanent(made));
    CBitmap strip;
    // The CBitmap takes over the strip and deletes it at the end of the block.
    strip.Attach(Strip({kBlue, kGreen}));
    EXPECT_EQ(0, list.Add(&strip, kKey));
    EXPECT_EQ(2, list.GetImageCount());
    CImageList copy;
    ASSERT_TRUE(copy.Create(&list));
    EXPECT_EQ(2, copy.GetImageCount());
    // Different handles show that the copy is a list of its own, so each object can destroy what
    // it holds.
    EXPECT_NE(copy.m_hImageList, list.m_hImageList);
  }
  // The object's end destroyed its list.
  EXPECT_EQ(0, ImageList_GetImageCount(made));
  EXPECT_EQ(nullptr, CImageList::FromHandlePermanent(made));

  // A list no object owns gets a temporary wrapper per thread that leaves it alone.
  HIMAGELIST h = Make(ILC_COLOR24, {kRed});
  CImageList* t = CImageList::FromHandle(h);
  ASSERT_NE(nullptr, t);
  // A second lookup on the same thread finds the wrapper made by the first.
  EXPECT_EQ(t, CImageList::FromHandle(h));
  EXPECT_EQ(nullptr, CImageList::FromHandlePermanent(h));
  CImageList* other = nullptr;
  // The thread is joined before other is read. The pointer is only compared, not followed, because
  // its thread has ended.
  std::thread([&] { other = CImageList::FromHandle(h); }).join();
  EXPECT_NE(t, other);
  CImageList::DeleteTempMap();
  // The temporary wrappers are gone, so t must not be used from here on, but the list itself still
  // has its image.
  EXPECT_EQ(1, ImageList_GetImageCount(h));
  // Attach takes ownership, Detach gives it back.
  {
    CImageList owner;
    ASSERT_TRUE(owner.Attach(h));
    // An object that already holds a list refuses another Attach.
    EXPECT_FALSE(owner.Attach(h));
    EXPECT_EQ(&owner, CImageList::FromHandle(h));
    // Detach has to come before the end of the block; otherwise the destructor would destroy the
    // list, which made_ still holds for TearDown.
    EXPECT_EQ(h, owner.Detach());
  }
  EXPECT_EQ(1, ImageList_GetImageCount(h));
  EXPECT_EQ(nullptr, CImageList::FromHandle(nullptr));
}

}  // namespace
